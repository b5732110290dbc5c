// A programme that a guide lets run past the start of the next one on its channel ends at that start, wherever the
// two stand: in one chunk, across a chunk boundary, or listed out of time order.
#include "ImportThreadHarness.h"

namespace {

// Channel "a.tv" or "b.tv"; times are the hhmm of 2030-06-02 (the day after the test's now), written with zone (or
// without it when empty).
QByteArray Programme(const char* channel, const char* title, const char* start, const char* stop, const char* zone = "")
{
    return QByteArray("<programme start=\"20300602") + start + "00" + zone + "\" stop=\"20300602" + stop + "00" + zone +
           "\" channel=\"" + channel + "\"><title>" + title + "</title></programme>\n";
}

struct TOverlapCase
{
    const char* Name;
    int ChunkSize; // a chunk is sent when it holds more programmes than this
    QByteArray Guide;
    QStringList Delivered; // "title start-stop", in the order of the documents
    int Ended;             // the count of "Programmes ended at the start of the next"
};

QString Delivered(const QString& programme)
{
    const auto time = [&](const char* name) { return AttributeOf(programme, QString::fromLatin1(name)).mid(8); };
    return ChildText(programme, QStringLiteral("title")) + u' ' + time("start") + u'-' + time("stop");
}

class OverlapsInGuide : public ImportThreadTest, public ::testing::WithParamInterface<TOverlapCase>
{
};

TEST_P(OverlapsInGuide, RunsUntilTheNextStart)
{
    const TOverlapCase& c = GetParam();
    settings.XMLShunkSize = c.ChunkSize;
    WritePairings(
        {{QStringLiteral("a.tv"), 562954319130058, QString()}, {QStringLiteral("b.tv"), 562954319130059, QString()}});
    Run({WriteGuide(QStringLiteral("guide.xml"), c.Guide)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    QStringList delivered;
    for (const QString& programme : AllProgrammes())
        delivered << Delivered(programme);
    EXPECT_EQ(delivered.join(QStringLiteral(", ")).toStdString(), c.Delivered.join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(LoggedCount(QStringLiteral("Programmes ended at the start of the next: ")), c.Ended)
        << Log().toStdString();
    EXPECT_EQ(LoggedCount(QStringLiteral("Programmes left out as duplicates: ")), 0);
}

const TOverlapCase OverlapCases[] = {
    {"InOneChunk",
     1000,
     Programme("a.tv", "A1", "0600", "0710") + Programme("a.tv", "A2", "0700", "0800") +
         Programme("a.tv", "A3", "0800", "0900"),
     {"A1 060000-070000", "A2 070000-080000", "A3 080000-090000"},
     1},
    // Chunks of two: A1 goes in the first, which waits while the second, with A2, is written.
    {"FromTheNextChunk",
     1,
     Programme("a.tv", "A1", "0600", "0710") + Programme("b.tv", "B1", "0600", "0700") +
         Programme("b.tv", "B2", "0700", "0800") + Programme("a.tv", "A2", "0700", "0800") +
         Programme("b.tv", "B3", "0800", "0900"),
     {"A1 060000-070000", "B1 060000-070000", "B2 070000-080000", "A2 070000-080000", "B3 080000-090000"},
     1},
    // The later one in the file is the earlier in time: it ends where the one listed before it starts.
    {"OutOfTimeOrder",
     1000,
     Programme("a.tv", "A2", "0700", "0800") + Programme("a.tv", "A1", "0600", "0730"),
     {"A2 070000-080000", "A1 060000-070000"},
     1},
    // One that runs over two that follow ends at the first of them.
    {"OverTwo",
     1000,
     Programme("a.tv", "A1", "0600", "0900") + Programme("a.tv", "A2", "0700", "0800") +
         Programme("a.tv", "A3", "0800", "0900"),
     {"A1 060000-070000", "A2 070000-080000", "A3 080000-090000"},
     1},
    // A programme without duration is a marker: it takes no time and cuts nothing.
    {"MarkerInside",
     1000,
     Programme("a.tv", "A1", "0600", "0700") + Programme("a.tv", "M", "0630", "0630") +
         Programme("a.tv", "A2", "0700", "0800"),
     {"A1 060000-070000", "M 063000-063000", "A2 070000-080000"},
     0},
    // The next start written without a zone (UTC, as the PC's zone here): the same time. The programme of the
    // other channel written after the first is ended in its own place.
    {"NextStartWrittenOtherwise",
     1000,
     Programme("a.tv", "A1", "0600", "0710") + Programme("b.tv", "B1", "0600", "0730") +
         Programme("a.tv", "A2", "0700", "0800", "") + Programme("b.tv", "B2", "0700", "0800"),
     {"A1 060000-070000", "B1 060000-070000", "A2 070000-080000", "B2 070000-080000"},
     2},
    {"MeetingProgrammesUntouched",
     1000,
     Programme("a.tv", "A1", "0600", "0700") + Programme("a.tv", "A2", "0700", "0800") +
         Programme("b.tv", "B1", "0630", "0900"),
     {"A1 060000-070000", "A2 070000-080000", "B1 063000-090000"},
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, OverlapsInGuide, ::testing::ValuesIn(OverlapCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

// Guides damaged in a programme, or cut short, imported with every reading engine: the damaged programme costs
// that programme alone (one warning line, a counter in the statistics), every other one reaches the server,
// including those read after the last full chunk; a file cut short delivers all its complete programmes and then
// fails the import.
#include "ImportThreadHarness.h"

#include "xmltv/USAX.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

const qint64 FirstEPGID = 562954319130058;
const char* const Channels[] = {"a.tv", "b.tv", "c.tv"};
constexpr int ProgrammeCount = 40;

// Programme i: channel i % 3, half hours from 2 June 2030 00:00 UTC, title "P<i>"; with a stop time unless the
// stops are to be derived. Written one a line from line 3 on.
QByteArray ProgrammeLine(int i, const QByteArray& title, bool withStop = true)
{
    const QDateTime start = QDateTime(QDate(2030, 6, 2), QTime(0, 0), QTimeZone::utc()).addSecs(qint64(i / 3) * 1800);
    const auto time = [](const QDateTime& t) -> QByteArray {
        return t.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + " +0000";
    };
    QByteArray line = "<programme start=\"" + time(start) + "\"";
    if (withStop)
        line += " stop=\"" + time(start.addSecs(1800)) + "\"";
    return line + " channel=\"" + Channels[i % 3] + "\"><title>" + title + "</title></programme>\n";
}

QByteArray Title(int i)
{
    return "P" + QByteArray::number(i);
}

// The guide with the given titles written as they stand (damage included).
QByteArray GuideBody(const QMap<int, QByteArray>& damaged, bool withStops = true)
{
    QByteArray body;
    for (int i = 0; i < ProgrammeCount; ++i)
        body += ProgrammeLine(i, damaged.value(i, Title(i)), withStops);
    return body;
}

class DamagedGuides : public ImportThreadTest, public ::testing::WithParamInterface<std::pair<TXMLTVEngine, bool>>
{
protected:
    void SetUp() override
    {
        ImportThreadTest::SetUp();
        job.XMLTVEngine = GetParam().first;
        job.StrictXML = GetParam().second;
        // Chunks of 11 programmes: 40 programmes make three full chunks and a last one of 7.
        settings.XMLShunkSize = 10;
        WritePairings({{QStringLiteral("a.tv"), FirstEPGID, QString()},
                       {QStringLiteral("b.tv"), FirstEPGID + 1, QString()},
                       {QStringLiteral("c.tv"), FirstEPGID + 2, QString()}});
    }
    bool Lenient() const { return GetParam().first == TXMLTVEngine::xeOXml && !GetParam().second; }

    QStringList DeliveredTitles() const
    {
        QStringList titles;
        for (const QString& programme : AllProgrammes())
            titles << ChildText(programme, QStringLiteral("title"));
        return titles;
    }
    QStringList LinesStartingWith(const QString& start) const
    {
        QStringList lines;
        for (const QString& line : recorder.Lines) {
            if (line.startsWith(start))
                lines << line;
        }
        return lines;
    }
    static QStringList Titles(int from, int to, const QList<int>& without = {})
    {
        QStringList titles;
        for (int i = from; i < to; ++i) {
            if (!without.contains(i))
                titles << QString::fromLatin1(Title(i));
        }
        return titles;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, DamagedGuides,
                         ::testing::Values(std::pair(TXMLTVEngine::xeIE, true),
                                           std::pair(TXMLTVEngine::xeEasyXML, true),
                                           std::pair(TXMLTVEngine::xeOXml, true),
                                           std::pair(TXMLTVEngine::xeOXml, false)),
                         [](const auto& info) {
                             return std::to_string(int(info.param.first)) + (info.param.second ? "Strict" : "Lenient");
                         });

// One programme of the fourth chunk damaged: the other 39 arrive, the last partial chunk with them.
TEST_P(DamagedGuides, OneDamagedProgrammeCostsThatProgrammeAlone)
{
    // Programme 35 of channel c.tv (line 38) has an unescaped "&".
    Run({WriteGuide(QStringLiteral("guide.xml"), GuideBody({{35, "Tom & Jerry"}}))});

    EXPECT_EQ(ErrorType.load(), 0) << Log().toStdString();
    const QStringList lines = recorder.Lines;
    if (Lenient()) {
        // The lenient reading repairs it (the "&" is dropped) and says so.
        QStringList expected = Titles(0, ProgrammeCount);
        expected[35] = QStringLiteral("Tom  Jerry");
        EXPECT_EQ(DeliveredTitles(), expected) << Log().toStdString();
        EXPECT_EQ(LinesStartingWith(QStringLiteral("WARNING: guide.xml")),
                  QStringList({QStringLiteral("WARNING: guide.xml, line 38: the programme of channel \"c.tv\" starting "
                                              "20300602053000 is imported as the lenient reading repaired it: "
                                              "xmlParseEntityRef: no name"),
                               QStringLiteral("WARNING: guide.xml: 1 repair by the lenient reading")}))
            << Log().toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Damaged programmes left out: 0"))) << Log().toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Repairs by the lenient reading: 1"))) << Log().toStdString();
        return;
    }
    EXPECT_EQ(DeliveredTitles(), Titles(0, ProgrammeCount, {35})) << Log().toStdString();
    // Four chunks: the last holds the programmes read after the third, the damaged one's neighbours among them.
    EXPECT_EQ(server->Documents.size(), 4);
    EXPECT_TRUE(lines.contains(QStringLiteral("Chunks Sent: 4"))) << Log().toStdString();
    EXPECT_EQ(LinesStartingWith(QStringLiteral("WARNING: guide.xml")),
              QStringList({QStringLiteral("WARNING: guide.xml, line 38: the programme of channel \"c.tv\" starting "
                                          "20300602053000 is left out: xmlParseEntityRef: no name"),
                           QStringLiteral("WARNING: guide.xml: 1 damaged programme left out")}))
        << Log().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Damaged programmes left out: 1"))) << Log().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Repairs by the lenient reading: 0"))) << Log().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("WARNING: The guides were not read in full: 1 damaged programme was "
                                              "left out (see the WARNING lines above)")))
        << Log().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Paired <programme> items found: 39"))) << Log().toStdString();
}

// Many damaged programmes: the first ten get a line each, then one line says more follow, and the file's total
// counts them all.
TEST_P(DamagedGuides, WarningsStopAfterTenAndTheTotalCountsAll)
{
    // Twelve titles followed by an end tag without its ">": no reading repairs that.
    QMap<int, QByteArray> damaged;
    for (int i = 3; i < 3 + 12 * 2; i += 2)
        damaged[i] = Title(i) + "</programme";
    Run({WriteGuide(QStringLiteral("guide.xml"), GuideBody(damaged))});

    EXPECT_EQ(ErrorType.load(), 0) << Log().toStdString();
    EXPECT_EQ(DeliveredTitles(), Titles(0, ProgrammeCount, damaged.keys())) << Log().toStdString();
    const QStringList warnings = LinesStartingWith(QStringLiteral("WARNING: guide.xml"));
    ASSERT_EQ(warnings.size(), 12) << Log().toStdString();
    for (int n = 0; n < 10; ++n) {
        const int i = damaged.keys().at(n);
        EXPECT_TRUE(warnings.at(n).startsWith(QStringLiteral("WARNING: guide.xml, line %1: the programme of channel "
                                                             "\"%2\" starting ")
                                                  .arg(3 + i)
                                                  .arg(QLatin1String(Channels[i % 3]))))
            << warnings.at(n).toStdString();
    }
    EXPECT_EQ(warnings.at(10),
              QStringLiteral("WARNING: guide.xml: more damage follows; it is not listed line by line"));
    EXPECT_EQ(warnings.at(11), QStringLiteral("WARNING: guide.xml: 12 damaged programmes left out"));
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Damaged programmes left out: 12"))) << Log().toStdString();
}

// A file cut in the middle of programme 36: the 36 complete programmes before it arrive, the last three of them
// in a chunk of their own, and the import fails with the file, the line and the count.
TEST_P(DamagedGuides, FileCutShortDeliversEveryCompleteProgrammeAndFails)
{
    const QByteArray full = GuideBody({});
    const QByteArray cut = full.left(full.indexOf("<title>P36<") + 9);
    WriteFile(DataFolder() + QStringLiteral("guide.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + cut);
    Run({DataFolder() + QStringLiteral("guide.xml")});

    EXPECT_EQ(ErrorType.load(), XMLErrorType) << Log().toStdString();
    EXPECT_EQ(DeliveredTitles(), Titles(0, 36)) << Log().toStdString();
    EXPECT_EQ(server->Documents.size(), 4);
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR TYPE: File is not a legal XML file"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("EXCEPTION MESSAGE---EGuideTruncated:Error reading file \"%1\", line 39: "
                                            "truncated after programme 36 (")
                                 .arg(DataFolder() + QStringLiteral("guide.xml"))))
        << log.toStdString();
    // The last full chunk of 11 waits while the next is written; both go after the failure.
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Sending the 14 programme elements read before the failure")))
        << log.toStdString();
    // As after every failure, no statistics block; what was sent is said.
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Chunks Sent: 4"))) << log.toStdString();
}

// With stop times derived from the next start, the first pass reads the damaged file as the import does: it
// leaves the damaged programme out without failing, and the start of that programme still ends the one before
// it on its channel.
TEST_P(DamagedGuides, StartTimePassAgreesWithTheImport)
{
    job.CalculateMissingStopTimes = true;
    job.MaxDurationIs = false;
    // Programme 31 of b.tv, starting at 05:00, has an unescaped "<"; no programme has a stop time.
    Run({WriteGuide(QStringLiteral("guide.xml"), GuideBody({{31, "A < B"}}, false))});

    EXPECT_EQ(ErrorType.load(), 0) << Log().toStdString();
    // Each channel's last programme (37, 38, 39) has no next start: it is not imported.
    QStringList expected = Titles(0, 37);
    if (Lenient())
        expected[31] = QStringLiteral("A  B");
    else
        expected.removeAt(31);
    EXPECT_EQ(DeliveredTitles(), expected) << Log().toStdString();
    // A stop time is derived for each of the 37 programmes as its start tag is read, the damaged one's too.
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Normal: 37"))) << Log().toStdString();
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Ignored (The very last item): 3"))) << Log().toStdString();
    // Programme 28 of b.tv ends where the damaged 31 begins.
    bool found = false;
    for (const QString& programme : AllProgrammes()) {
        if (ChildText(programme, QStringLiteral("title")) == u"P28") {
            found = true;
            EXPECT_TRUE(programme.contains(QStringLiteral("stop=\"20300602050000\""))) << programme.toStdString();
        }
    }
    EXPECT_TRUE(found);
}

} // namespace

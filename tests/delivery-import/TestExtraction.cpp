// The rules by which the import turns a guide's programmes into programme elements: icon items, reviews,
// time windows and shifts, the current time, chunks per file and derived stop times.
#include "ImportThreadHarness.h"

namespace {

// Paired station ids: the tests compare them with the channel attribute of the programme elements
// delivered, and two ids let one guide channel be paired twice with different shifts.
const qint64 ChannelA = 562954319130058;
const qint64 ChannelB = 562954319130059;

// A programme of channel a.tv on 2 June 2030 (UTC), after the test's "now".
QByteArray Programme(const char* start, const char* stop, const QByteArray& children, const char* channel = "a.tv")
{
    // The start is inserted verbatim, so tests can pass malformed times; a null stop leaves out
    // the attribute, and an empty channel writes channel="", which the import counts as a missing
    // channel id.
    QByteArray text = QByteArray("<programme start=\"") + start + "\"";
    if (stop)
        text += QByteArray(" stop=\"") + stop + "\"";
    return text + " channel=\"" + channel + "\">" + children + "</programme>\n";
}

// Only the day, hour and minute vary, so the index must keep the day within June (index below
// 1344).
QByteArray At(int index)
{
    // Back-to-back half hours from 2 June 2030 00:00 UTC.
    const int minutes = index * 30;
    // Example: index 3 gives 90 minutes, day 2 + 90/1440 = 2, hour 90 % 1440 / 60 = 1, minute 30,
    // so "20300602013000 +0000"; index 48 gives 1440 minutes, so "20300603000000 +0000".
    return QByteArrayLiteral("203006") + QByteArray::number(2 + minutes / 1440).rightJustified(2, '0') +
           QByteArray::number(minutes % 1440 / 60).rightJustified(2, '0') +
           QByteArray::number(minutes % 60).rightJustified(2, '0') + "00 +0000";
}

// Adds nothing to the harness: each test sets job, settings and server, then runs and reads the
// documents, ErrorType and the recorded log lines.
class Extraction : public ImportThreadTest
{
};

TEST_F(Extraction, IconItemsOfChildElements)
{
    // Each row is a programme's child markup and the expected "icons" value, a bit mask compared
    // as a decimal string. Element names and stereo text are matched without case and trimmed, but
    // the subtitles type value is not ("Teletext" gives 0). Colour counts only under video, "16 :
    // 9" is read with its spaces, and an unknown aspect gives 0.
    const struct
    {
        const char* Children;
        // Bits of one programme are ORed: the last row expects 65536 | 131072 | 4 = 196612.
        uint32_t Icons;
    } cases[] = {
        {"<subtitles type=\"Teletext\"/>", 0},
        {"<subtitles type=\"teletext\"/>", 1u << 17},
        {"<SUBTITLES type=\"teletext\"/>", 1u << 17},
        {"<subtitles type=\"onscreen\"/>", 1u << 18},
        {"<subtitles type=\"deaf-signed\"/>", 1u << 19},
        {"<audio><stereo>DOLBY DIGITAL</stereo></audio>", 1u << 4},
        {"<audio><stereo> dolby </stereo></audio>", 1u << 3},
        {"<audio><stereo>mono</stereo></audio>", 1u << 1},
        {"<AUDIO><Stereo>mono</Stereo></AUDIO>", 1u << 1},
        {"<Video><ASPECT>4:3</ASPECT></Video>", 1u << 25},
        {"<Previously-Shown/>", 1u << 13},
        {"<audio><stereo>Bilingual</stereo></audio>", 1u << 6},
        {"<audio><present>No</present></audio>", 1u << 0},
        {"<audio><present>yes</present></audio>", 0},
        {"<video><colour> no </colour></video>", 1u << 24},
        {"<audio><colour>no</colour></audio>", 0},
        {"<video><aspect>16 : 9</aspect></video>", 1u << 27},
        {"<video><aspect>4:3</aspect></video>", 1u << 25},
        {"<video><aspect>16:10</aspect></video>", 1u << 29},
        {"<video><aspect>2.35:1</aspect></video>", 0},
        {"<previously-shown/>", 1u << 13},
        {"<premiere>First showing</premiere>", 1u << 14},
        {"<last-chance/>", 1u << 15},
        {"<new/>", 1u << 16},
        {"<new/><subtitles type=\"teletext\"/><audio><stereo>stereo</stereo></audio>",
         (1u << 16) | (1u << 17) | (1u << 2)},
    };
    // Each case becomes programme i in its own half-hour slot, so no two share a start, and the
    // delivered order matches the table index that the check at the end relies on.
    QByteArray guide;
    int i = 0;
    for (const auto& c : cases) {
        guide += Programme(At(i), At(i + 1), "<title>P" + QByteArray::number(i) + "</title>" + c.Children);
        ++i;
    }
    // The third tuple element is raw attribute text for the pairing; empty means no window or
    // shift.
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    Run({WriteGuide(QStringLiteral("guide.xml"), guide)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    const QStringList programmes = AllProgrammes();
    // Every case must yield exactly one programme, including those whose mask is 0.
    ASSERT_EQ(programmes.size(), qsizetype(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(ChildText(programmes.at(qsizetype(k)), QStringLiteral("icons")), QString::number(cases[k].Icons))
            << cases[k].Children;
}

TEST_F(Extraction, ReviewsByType)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    // The type " URL " is trimmed and matched without case and fills only reviewurl; "text" fills
    // only reviewtext, checked with contains because the source and reviewer may appear with it;
    // any other type fills neither.
    Run({WriteGuide(
        QStringLiteral("guide.xml"),
        Programme(At(0), At(1), "<title>Url</title><review type=\" URL \">http://reviews.example/1</review>") +
            Programme(At(1), At(2),
                      "<title>Text</title><review type=\"text\" source=\"Daily\" reviewer=\"Ann\">"
                      "Gripping</review>") +
            Programme(At(2), At(3), "<title>Other</title><review type=\"note\">Seen it</review>"))});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    const QStringList programmes = AllProgrammes();
    ASSERT_EQ(programmes.size(), 3);
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("reviewurl")), QStringLiteral("http://reviews.example/1"));
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("reviewtext")), QString());
    EXPECT_EQ(ChildText(programmes[1], QStringLiteral("reviewurl")), QString());
    EXPECT_TRUE(ChildText(programmes[1], QStringLiteral("reviewtext")).contains(QStringLiteral("Gripping")))
        << programmes[1].toStdString();
    EXPECT_EQ(ChildText(programmes[2], QStringLiteral("reviewurl")), QString());
    EXPECT_EQ(ChildText(programmes[2], QStringLiteral("reviewtext")), QString());
}

TEST_F(Extraction, TimeWindowsOfPairings)
{
    // a.tv only from 22:00 to 02:00, across midnight; b.tv only from 06:00 to 12:00.
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QStringLiteral("tsFrom=\"1320\" tsTo=\"120\"")},
                   {QStringLiteral("b.tv"), ChannelB, QStringLiteral("tsFrom=\"360\" tsTo=\"720\"")}});
    // Windows are minutes of the day: 1320 is 22:00, 120 is 02:00, 360 is 06:00 and 720 is 12:00.
    // "before the window" starts at 21:00 and "at noon" starts exactly at tsTo, so those two are
    // dropped; "into the night" and "past noon" start inside and are kept.
    const QByteArray guide =
        Programme("20300602230000 +0000", "20300602233000 +0000", "<title>late</title>") +
        Programme("20300602233000 +0000", "20300603013000 +0000", "<title>over midnight</title>") +
        Programme("20300603010000 +0000", "20300603030000 +0000", "<title>into the night</title>") +
        Programme("20300603210000 +0000", "20300603223000 +0000", "<title>before the window</title>") +
        Programme("20300602060000 +0000", "20300602070000 +0000", "<title>morning</title>", "b.tv") +
        Programme("20300602113000 +0000", "20300602123000 +0000", "<title>past noon</title>", "b.tv") +
        Programme("20300602120000 +0000", "20300602120000 +0000", "<title>at noon</title>", "b.tv");
    Run({WriteGuide(QStringLiteral("guide.xml"), guide)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    QStringList titles;
    // Titles in delivery order, which follows the order of the file.
    for (const QString& p : AllProgrammes())
        titles.append(ChildText(p, QStringLiteral("title")));
    // A programme belongs to the window in which it starts, however long it runs; a window ends before its end.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("late"), QStringLiteral("over midnight"), QStringLiteral("into the night"),
                           QStringLiteral("morning"), QStringLiteral("past noon")}));
    // Dropped by the window, yet matched to their pairing.
    EXPECT_EQ(PairedCount, 7u);
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Programmes left out by time windows: 2")))
        << Log().toStdString();
    EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Programmes left out as already ended: 0")));
}

// Example: the programme runs 23:00 to 00:30 UTC. The job's 60 minutes make it 00:00 to 01:30 on 3
// June for ChannelA; ChannelB adds -90 on top, a net -30, so 22:30 to 00:00.
TEST_F(Extraction, PairingShiftMovesStartAndStopAfterTheJobsShift)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()},
                   {QStringLiteral("a.tv"), ChannelB, QStringLiteral("tsAdjust=\"-90\"")}});
    // Applies to every pairing of the job, before the pairing's own tsAdjust.
    job.TimezoneMinutes = 60;
    Run({WriteGuide(QStringLiteral("guide.xml"),
                    Programme("20300602230000 +0000", "20300603003000 +0000", "<title>T</title>"))});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    const QStringList programmes = AllProgrammes();
    ASSERT_EQ(programmes.size(), 2);
    // Delivered times carry no zone; one guide programme yields one element per pairing of its
    // channel, in pairing order.
    EXPECT_EQ(AttributeOf(programmes[0], QStringLiteral("channel")), QString::number(ChannelA));
    EXPECT_EQ(AttributeOf(programmes[0], QStringLiteral("start")), QStringLiteral("20300603000000"));
    EXPECT_EQ(AttributeOf(programmes[0], QStringLiteral("stop")), QStringLiteral("20300603013000"));
    EXPECT_EQ(AttributeOf(programmes[1], QStringLiteral("channel")), QString::number(ChannelB));
    EXPECT_EQ(AttributeOf(programmes[1], QStringLiteral("start")), QStringLiteral("20300602223000"));
    EXPECT_EQ(AttributeOf(programmes[1], QStringLiteral("stop")), QStringLiteral("20300603000000"));
}

TEST_F(Extraction, ProgrammeEndingNowIsWrittenOneEndedBeforeIsNot)
{
    // Worked cases: "ends now" stops at 12:00, equal to now, and is kept for both pairings.
    // "ended" stops at 11:59 and is dropped for ChannelA, but the one-minute shift moves it to
    // 12:00 for ChannelB. "runs" starts at 15:00 +0200, which is 13:00 UTC.
    SetNow("2030-06-01T12:00");
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()},
                   {QStringLiteral("a.tv"), ChannelB, QStringLiteral("tsAdjust=\"1\"")}});
    Run({WriteGuide(QStringLiteral("guide.xml"),
                    Programme("20300601110000 +0000", "20300601120000 +0000", "<title>ends now</title>") +
                        Programme("20300601105900 +0000", "20300601115900 +0000", "<title>ended</title>") +
                        Programme("20300601150000 +0200", "20300601163000 +0200", "<title>runs</title>"))});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    QStringList seen;
    for (const QString& p : AllProgrammes())
        seen.append(ChildText(p, QStringLiteral("title")) + QLatin1Char('@') +
                    AttributeOf(p, QStringLiteral("channel")));
    // The pairing's shift counts: a minute later the programme that ended a minute ago ends now.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ends now@%1").arg(ChannelA),
                                 QStringLiteral("ends now@%1").arg(ChannelB), QStringLiteral("ended@%1").arg(ChannelB),
                                 QStringLiteral("runs@%1").arg(ChannelA), QStringLiteral("runs@%1").arg(ChannelB)}));
}

TEST_F(Extraction, ProgrammesOfDifferentFilesNeverShareAChunk)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    // A chunk is sent once it holds more than this many programmes.
    settings.XMLShunkSize = 3;
    QByteArray first, second;
    // The first file has five programmes: a chunk of four, then one left at the end of the file.
    // The second file's two start at index 10, so nothing overlaps the first file.
    for (int i = 0; i < 5; ++i)
        first += Programme(At(i), At(i + 1), "<title>first " + QByteArray::number(i) + "</title>");
    for (int i = 0; i < 2; ++i)
        second += Programme(At(10 + i), At(11 + i), "<title>second " + QByteArray::number(i) + "</title>");
    Run({WriteGuide(QStringLiteral("one.xml"), first), WriteGuide(QStringLiteral("two.xml"), second)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    QList<qsizetype> sizes;
    for (const QString& document : server->Documents) {
        sizes.append(ProgrammeElements(document).size());
        EXPECT_TRUE(document.endsWith(QStringLiteral("</programme></epg>")));
    }
    // A chunk goes when it holds more than three; the rest of each file goes on its own.
    EXPECT_EQ(sizes, (QList<qsizetype>{4, 1, 2}));
    EXPECT_TRUE(ProgrammeElements(server->Documents.at(2)).at(0).contains(QStringLiteral("second 0")));
    // One count for each document: the chunk of four, the first file's remainder and the second
    // file.
    EXPECT_EQ(ChunksSent, 3u);
}

TEST_F(Extraction, FileWhoseProgrammesAreAllSkippedSendsNothing)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    // Six nodes: b.tv is unpaired and so not among the four paired programmes. The empty channel
    // is the missing id. Both the missing stop (no derivation is asked for) and hour 25 are
    // unusable stops. Only the 2020 programme is read whole, and it has ended.
    const QByteArray guide = Programme(At(0), At(1), "<title>unpaired</title>", "b.tv") +
                             Programme(At(0), At(1), "<title>no channel</title>", "") +
                             Programme("2030-06-02 10:00", At(1), "<title>bad start</title>") +
                             Programme(At(0), nullptr, "<title>no stop</title>") +
                             Programme(At(0), "20300602250000 +0000", "<title>impossible stop</title>") +
                             Programme("20200101000000 +0000", "20200101010000 +0000", "<title>long ago</title>");
    Run({WriteGuide(QStringLiteral("guide.xml"), guide)});
    // A guide with programmes for paired channels that delivers none of them fails, and says why.
    ASSERT_EQ(ErrorType.load(), 41) << Log().toStdString();

    EXPECT_TRUE(server->Documents.isEmpty());
    // Failing with 41 sends no upload at all.
    EXPECT_FALSE(server->Requests.contains(QStringLiteral("POST")));
    const QStringList lines = recorder.Lines;
    // The programme of long ago is the one paired programme left: the statistics say why nothing was sent.
    for (const char* line :
         {"Nodes crawled: 6", "Missing Channel IDs: 1", "Missing Or Invalid Start Times: 1",
          "Missing Or Invalid Stop Times: 2", "Chunks Sent: 0", "Paired <programme> items found: 1",
          "Programmes left out as already ended: 1", "Programmes left out by time windows: 0",
          "Job guide.xml: FAILED: none of its 4 programmes for paired channels was delivered: 1 with "
          "unreadable start times such as \"2030-06-02 10:00\", 2 without a usable stop time, 1 had "
          "ended"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << "\n" << Log().toStdString();
    // Where the unreadable start time stands.
    QFile file(DataFolder() + QStringLiteral("guide.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const qsizetype line = written.left(written.indexOf("\"2030-06-02 10:00\"")).count('\n') + 1;
    EXPECT_GT(line, 1);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("WARNING: guide.xml, line %1: 1 programme left out for an unreadable start "
                                      "time, the first \"2030-06-02 10:00\"")
                           .arg(line)))
        << Log().toStdString();
}

TEST_F(Extraction, MissingStopTimesAreDerivedFromTheNextStart)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    job.CalculateMissingStopTimes = true;
    job.MaxDurationIs = true;
    // Sorted by start: 1 (10:00) ends at 11:00, 2 ends at 12:00, 0 ends at 12:30 where 3 starts,
    // and 3 keeps its own stop. 4 would run to 18:00, four hours against the maximum of 180
    // minutes, so it ends at 17:00. 5 is the channel's last and has no next start, so it is not
    // delivered.
    job.MaxDuration = 180;
    const QByteArray guide = Programme("20300602100000 +0000", nullptr, "<title>1</title>") +
                             Programme("20300602110000 +0000", nullptr, "<title>2</title>") +
                             Programme("20300602123000 +0000", "20300602124500 +0000", "<title>3</title>") +
                             Programme("20300602140000 +0000", nullptr, "<title>4</title>") +
                             Programme("20300602180000 +0000", nullptr, "<title>5</title>");
    // A channel's starts in any order: the pass sorts them.
    Run({WriteGuide(QStringLiteral("guide.xml"),
                    Programme("20300602120000 +0000", nullptr, "<title>0</title>") + guide)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    QStringList seen;
    for (const QString& p : AllProgrammes())
        seen.append(ChildText(p, QStringLiteral("title")) + QLatin1Char(' ') + AttributeOf(p, QStringLiteral("start")) +
                    QLatin1Char('-') + AttributeOf(p, QStringLiteral("stop")));
    // Elements follow the file order, so programme 0, listed first, comes first although it starts
    // third.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0 20300602120000-20300602123000"),
                                 QStringLiteral("1 20300602100000-20300602110000"),
                                 QStringLiteral("2 20300602110000-20300602120000"),
                                 QStringLiteral("3 20300602123000-20300602124500"),
                                 QStringLiteral("4 20300602140000-20300602170000")}));
    // Normal counts 0, 1 and 2; Truncated counts 4; Ignored counts 5.
    for (const char* line : {"Normal: 3", "Truncated:1", "Ignored (The very last item): 1"})
        EXPECT_TRUE(recorder.Lines.contains(QLatin1String(line))) << line << "\n" << Log().toStdString();
}

TEST_F(Extraction, StartTimePassShowsTheThreadsCountsAsTheyStand)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    job.CalculateMissingStopTimes = true;
    // The channel elements let the start-time pass count channel nodes; b.tv has no programme and
    // is not paired.
    const QByteArray channels = "<channel id=\"a.tv\"/>\n<channel id=\"b.tv\"/>\n";
    const QByteArray programmes =
        Programme(At(0), nullptr, "<title>1</title>") + Programme(At(1), nullptr, "<title>no channel</title>", "");
    Run({WriteGuide(QStringLiteral("one.xml"), channels + programmes),
         WriteGuide(QStringLiteral("two.xml"), channels + programmes)});
    // Each guide's one paired programme is its channel's last, which gets no stop time: nothing is delivered.
    ASSERT_EQ(ErrorType.load(), 41) << Log().toStdString();

    // The second file's pass starts from what the first file's pass and import counted.
    const QStringList lines = recorder.Lines;
    // The last line with a crawled count of 2 belongs to the second file's pass, so each later
    // check is measured from it.
    const qsizetype second = lines.lastIndexOf(QStringLiteral("channel nodes crawled: 2"));
    ASSERT_GE(second, 0) << Log().toStdString();
    // The first pass opens with zero, on the line just after its heading.
    EXPECT_EQ(lines.indexOf(QStringLiteral("channel nodes crawled: 0")),
              lines.indexOf(QStringLiteral("__BEGIN__Start times reading statistics_______")) + 1);
    // Missing ids three lines into the second pass show counts carried over from the first file
    // rather than reset.
    EXPECT_EQ(lines.indexOf(QStringLiteral("Missing Channel IDs: 3"), second), second + 3);
    // The final total over both files.
    EXPECT_TRUE(lines.contains(QStringLiteral("Channel nodes Crawled: 4")));
}

TEST_F(Extraction, GuideThatGoesOnAfterItsRootFailsTheImportWith16)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    const QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" +
                             Programme(At(0), At(1), "<title>before</title>") + "</tv>\n" +
                             Programme(At(1), At(2), "<title>after</title>");
    for (const bool startTimePass : {false, true}) {
        SCOPED_TRACE(startTimePass ? "with the start-time pass" : "import only");
        // Both runs share one fixture, so the error, log, documents, pairings and job list from
        // the previous run are cleared.
        ErrorType = 0;
        recorder.Lines.clear();
        server->Documents.clear();
        // Each run loads the pairings again.
        ClearChannelPairs();
        job.CalculateMissingStopTimes = startTimePass;
        jobs.clear();
        // The text carries its own declaration and root, so it is written as it stands; the line
        // number in the error holds only for these exact bytes.
        WriteFile(DataFolder() + QStringLiteral("joined.xml"), guide);
        Run({DataFolder() + QStringLiteral("joined.xml")});
        EXPECT_EQ(ErrorType.load(), 16) << Log().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("ERROR TYPE: File is not a legal XML file"))) << Log().toStdString();
        EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("ERROR: joined.xml, line 5: the file cannot be read on; the "
                                                           "programmes read before this line are delivered")))
            << Log().toStdString();
        // What was read before the failure is not lost: the first guide's programme reached the server, the one
        // after the root did not.
        EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Chunks Sent: 1"))) << Log().toStdString();
        ASSERT_EQ(server->Documents.size(), 1) << Log().toStdString();
        const QStringList programmes = ProgrammeElements(server->Documents.at(0));
        ASSERT_EQ(programmes.size(), 1) << Log().toStdString();
        EXPECT_EQ(ChildText(programmes.at(0), QStringLiteral("title")), QStringLiteral("before"));
        EXPECT_TRUE(Log().contains(QStringLiteral("ERROR: Job joined.xml: FAILED: File is not a legal XML file")))
            << Log().toStdString();
    }
}

TEST_F(Extraction, SecondChunkRefusedEndsTheImportWithError18)
{
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    // With a size of 1 each chunk is sent at two programmes, so six programmes would make three
    // uploads.
    settings.XMLShunkSize = 1;
    // The server refuses the second POST; only the accepted first document is kept.
    server->FailPostNumber = 2;
    QByteArray guide;
    for (int i = 0; i < 6; ++i)
        guide += Programme(At(i), At(i + 1), "<title>" + QByteArray::number(i) + "</title>");
    Run({WriteGuide(QStringLiteral("guide.xml"), guide), WriteGuide(QStringLiteral("more.xml"), guide)});

    EXPECT_EQ(ErrorType.load(), 18);
    ASSERT_EQ(server->Documents.size(), 1);
    // The accepted chunk held two programmes, as the chunk size implies.
    EXPECT_EQ(ProgrammeElements(server->Documents.at(0)).size(), 2);
    // Nothing after the failed chunk: no further upload, no second file, no wait for the server.
    EXPECT_EQ(server->Requests.count(QStringLiteral("POST")), 2);
    EXPECT_FALSE(server->Requests.contains(QStringLiteral("api/epgstatus.html")));
    EXPECT_FALSE(Log().contains(QStringLiteral("more.xml")));
}

} // namespace

/*
 * Tests the channel-pairing analysis that TPairingThread runs. Each test fills the global XMLTV
 * job list, may copy a Pairings.xml fixture, and runs the thread's Execute on the calling thread
 * against a fake DVBViewer. It then checks the global channel and pairing lists, ErrorType and the
 * log lines a recording observer collected. SetUp points TAVO_DATA_DIR at a fresh temporary
 * directory, clears the global lists and installs the fake, and TearDown undoes all of it, so
 * looping tests call TearDown then SetUp to start each case clean. A separate libxml2 reading of
 * the real guides gives the channels that every reading engine must match.
 */
#include "../RealGuides.h"
#include "pairing/UPairingThread.h"

#include "core/URunState.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingsFile.h"

#include "TestFakeDVBViewer.h"
#include "TestPrinting.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Builds the path of a test-data file in the pairing folder under the compile-time TAVO_TEST_DATA
// directory.
QString Fixture(const char* name)
{
    return QStringLiteral(TAVO_TEST_DATA "/pairing/") + QLatin1String(name);
}

// The real guide files sit in the folder RealGuideFolder returns; each test that reads them first
// calls TAVO_REQUIRE_REAL_GUIDES.
QString RealFile(const char* name)
{
    return RealGuideFolder() + QLatin1String(name);
}

// The four real guides read together by the first test. Its expected totals hold only for exactly
// this set: 33 channel ids, 7629 nodes, and 76 progress reports plus one per file.
const char* const RealFiles[] = {"fr-kazer-2014.xml", "uk-rt-xmltvgui-2015.xml", "us-mc2xml-2015.xml",
                                 "us-sd-epg123-2019.xml"};

// The fTV value given to both rows of the fake DVBViewer channel table in SetUp.
inline constexpr int fTV = 0x08;

// Records every line, count and progress report the thread sends, in arrival order. OnLine lets a
// test react to a line as it arrives, which is how Run stops the thread partway through.
class TRecordingObserver final : public TProgressObserver
{
public:
    void ShowLine(const QString& text) override
    {
        Lines.append(text);
        // OnLine is called after the line is stored, so the line that triggers a stop still
        // appears in Lines.
        if (OnLine)
            OnLine(text);
    }
    void ShowCount(uint64_t count) override { Counts.append(count); }
    void ShowProgress(const TProgress& progress) override { Progress.append(progress); }

    QStringList Lines;
    QList<uint64_t> Counts;
    QList<TProgress> Progress;
    std::function<void(const QString&)> OnLine;
};

// Expected state of one XMLTV channel, as derived from the document.
struct TExpectedChannel
{
    QString DisplayName;
    QStringList OtherNames; // the further display names, each once, in file order
    // Collects umChannelElement when a <channel> element carries the id, and umProgrammeElement
    // when a <programme> names it; a channel that is both listed and used gets both bits.
    uint8_t UpdateMode = 0;
};

// What the files say, read by a document parser independent of the reading engines: every channel's display names
// (all of each element's text) and which ids channel and programme elements use.
QMap<QString, TExpectedChannel> ChannelsByDocument(const QStringList& files)
{
    QMap<QString, TExpectedChannel> result;
    for (const QString& file : files) {
        // XML_PARSE_NONET forbids network fetches and XML_PARSE_NOERROR keeps libxml2 from
        // printing errors. A file that cannot be parsed fails the test, but the remaining files
        // are still read.
        xmlDoc* doc = xmlReadFile(file.toLocal8Bit().constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
        EXPECT_NE(doc, nullptr) << file.toStdString();
        if (!doc)
            continue;
        // Only direct children of the root are examined, which matches the XMLTV layout where
        // channel and programme elements sit right under <tv>.
        for (xmlNode* node = xmlDocGetRootElement(doc)->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            // Any child element other than a channel is treated as a programme and read for its
            // channel attribute.
            const bool isChannel = xmlStrcmp(node->name, BAD_CAST "channel") == 0;
            xmlChar* id = xmlGetProp(node, BAD_CAST(isChannel ? "id" : "channel"));
            // operator[] creates the entry the first time an id is seen. So a programme for a
            // channel that is never listed still yields an entry carrying only umProgrammeElement.
            TExpectedChannel& channel = result[QString::fromUtf8(reinterpret_cast<char*>(id))];
            xmlFree(id);
            channel.UpdateMode |= isChannel ? umChannelElement : umProgrammeElement;
            // The isChannel test in the loop condition skips the children of programme elements
            // entirely.
            for (xmlNode* child = node->children; isChannel && child; child = child->next) {
                if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST "display-name") == 0) {
                    // xmlNodeGetContent joins all text inside the element, nested text included,
                    // so a name split by child elements is compared whole.
                    xmlChar* text = xmlNodeGetContent(child);
                    const QString name = QString::fromUtf8(reinterpret_cast<char*>(text));
                    xmlFree(text);
                    // The first display-name becomes DisplayName, and later distinct ones are kept
                    // once each. For example, names A, B, A, B give DisplayName A and OtherNames
                    // [B].
                    if (channel.DisplayName.isEmpty())
                        channel.DisplayName = name;
                    else if (name != channel.DisplayName && !channel.OtherNames.contains(name))
                        channel.OtherNames.append(name);
                }
            }
        }
        xmlFreeDoc(doc);
    }
    return result;
}

class PairingAnalysis : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The data directory must exist before TAVO_DATA_DIR points at it. Relative job file names
        // resolve against it, as OnlyImportableJobsAreRead shows.
        ASSERT_TRUE(FDataDir.isValid());
        qputenv("TAVO_DATA_DIR", FDataDir.path().toUtf8());
        // Silent is global, so its value is saved here and restored in TearDown to keep it from
        // leaking into other tests.
        FWasSilent = Silent;
        Silent = false;
        // ErrorType is the global outcome of a run: 0 means success, and the failure tests expect
        // a specific nonzero value for each kind of failure.
        ErrorType = 0;
        ClearAll();
        XMLTVJobList().clear();
        FObserver.Lines.clear();
        FObserver.Counts.clear();
        FObserver.OnLine = nullptr;
        // Resets the switches that single cases of FailuresEndWithTheirErrorType turn on.
        FDVBViewer.FailOnConnect = FDVBViewer.FailOnChannelList = false;
        // Every test starts with these two DVBViewer TV channels. Pairings to any other channel
        // are dropped during validation.
        FDVBViewer.Table.Rows = {ChannelRow(QStringLiteral("Das Erste"), fTV, 1, 28106, 1079, 1),
                                 ChannelRow(QStringLiteral("ZDF"), fTV, 1, 28107, 1079, 1)};
        FDVBViewer.Table.Count = 2;
        // The thread reaches DVBViewer through this global access point; TearDown sets it back to
        // null so no later test sees the fake.
        SetDVBViewerAccess(&FDVBViewer);
    }
    void TearDown() override
    {
        SetDVBViewerAccess(nullptr);
        XMLTVJobList().clear();
        ClearAll();
        ErrorType = 0;
        Silent = FWasSilent;
        qunsetenv("TAVO_DATA_DIR");
    }
    // Empties the three global lists that a run fills.
    static void ClearAll()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
    }
    // Queues one job that reads file with the given engine. OXml SAX is the default, which is why
    // the log shows "XMLTV reader Engine: OXml SAX".
    void AddJob(const QString& file, TXMLTVEngine engine = TXMLTVEngine::xeOXml)
    {
        TJobSettings job;
        job.GrabbedFile = file;
        job.XMLTVEngine = engine;
        XMLTVJobList().append(job);
    }
    // QFile::copy does not overwrite an existing file, so the pairings file must not exist yet;
    // the failure cases remove it before arranging.
    void UsePairings(const char* fixture) { ASSERT_TRUE(QFile::copy(Fixture(fixture), PairingsFileName())); }
    // Builds a thread for the recording observer, hands it only the importable jobs, and runs it
    // synchronously.
    void Run()
    {
        TPairingThread thread(&FObserver);
        AddImportableJobs(thread, XMLTVJobList());
        // When FStopOnLine is set, the first log line starting with it sets ErrorType to 3 and
        // asks the thread to terminate while Execute is still running.
        if (FStopOnLine.size()) {
            // Captures thread by reference; this is valid because the callback only fires during
            // Execute, while thread is alive.
            FObserver.OnLine = [&](const QString& line) {
                if (line.startsWith(FStopOnLine)) {
                    ErrorType = 3; // what cancelling the progress dialog does
                    thread.Terminate();
                }
            };
        }
        // Run on this thread: progress reaches the observer directly.
        thread.Execute();
    }
    // Returns the index of the first recorded line starting with start, or -1. Tests compare these
    // indices to check the order of log sections.
    qsizetype IndexOfLine(const QString& start) const
    {
        for (qsizetype i = 0; i < FObserver.Lines.size(); ++i) {
            if (FObserver.Lines.at(i).startsWith(start))
                return i;
        }
        return -1;
    }

    QTemporaryDir FDataDir;
    TFakeDVBViewer FDVBViewer;
    TRecordingObserver FObserver;
    QString FStopOnLine;
    bool FWasSilent = false;
};

} // namespace

// Each engine must register exactly the channels the libxml2 reading finds, with the same names
// and update modes, and must report the same statistics and progress.
TEST_F(PairingAnalysis, RealFilesRegisterEveryChannelWithItsDisplayNames)
{
    TAVO_REQUIRE_REAL_GUIDES();
    QStringList files;
    for (const char* name : RealFiles)
        files.append(RealFile(name));
    const QMap<QString, TExpectedChannel> expected = ChannelsByDocument(files);
    // 33 distinct ids across the four files, counting ids that only programmes name.
    ASSERT_EQ(expected.size(), 33);
    // A few names read off the files by eye.
    EXPECT_EQ(expected.value(QStringLiteral("I3.43482163.microsoft.com")).DisplayName, QStringLiteral("3 DYAFNSM"));
    EXPECT_EQ(expected.value(QStringLiteral("UK_RT_2667")).DisplayName, QStringLiteral("BBC1 HD"));
    int withOtherNames = 0;
    for (const TExpectedChannel& channel : expected)
        withOtherNames += channel.OtherNames.isEmpty() ? 0 : 1;
    EXPECT_GT(withOtherNames, 0);

    // Each engine reads the same four files from an empty state, so the lists and the observer's
    // records are cleared inside the loop.
    for (TXMLTVEngine engine : {TXMLTVEngine::xeOXml, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeIE}) {
        SCOPED_TRACE(int(engine));
        ClearAll();
        XMLTVJobList().clear();
        FObserver.Lines.clear();
        FObserver.Counts.clear();
        FObserver.Progress.clear();
        for (const QString& file : files)
            AddJob(file, engine);
        Run();
        ASSERT_EQ(ErrorType.load(), 0) << FObserver.Lines.join(QLatin1Char('\n')).toStdString();

        const TXMLTVChannelList& channels = XMLTVChannels();
        ASSERT_EQ(channels.Count(), expected.size());
        for (int32_t i = 0; i < channels.Count(); ++i) {
            const TXMLTVChannel& channel = *channels.At(i);
            ASSERT_TRUE(expected.contains(channel.ID)) << channel.ID.toStdString();
            EXPECT_EQ(channel.DisplayName, expected.value(channel.ID).DisplayName);
            // The further display names are kept for the pair suggestions.
            EXPECT_EQ(channel.OtherNames, expected.value(channel.ID).OtherNames) << channel.ID.toStdString();
            EXPECT_EQ(channel.UpdateMode, expected.value(channel.ID).UpdateMode) << channel.ID.toStdString();
        }
        EXPECT_EQ(FindXMLTVChannel(QStringLiteral("EPG123.66025.schedulesdirect.org"))->DisplayName,
                  QStringLiteral("N12NJHD"));
        EXPECT_EQ(FindXMLTVChannel(QStringLiteral("ART1.kazer.org"))->DisplayName, QStringLiteral("ARTE"));

        EXPECT_GE(IndexOfLine(QStringLiteral("  This is not an Error: Going to create it!")), 0);
        // The document-model engine frames the comment under fr-kazer's root as one more child of the root.
        const int nodes = engine == TXMLTVEngine::xeIE ? 7630 : 7629;
        EXPECT_GE(IndexOfLine(QStringLiteral("Nodes crawled: %1").arg(nodes)), 0);
        EXPECT_GE(IndexOfLine(QStringLiteral("Missing XMLTV IDs: 0")), 0);
        EXPECT_GE(IndexOfLine(QStringLiteral("Language Attributes: 2118")), 0);
        // Every hundredth element the count with the bytes read so far of all the files of the run, and at the end
        // of each file all the bytes up to its end: the progress never falls back at the next file.
        const QList<TProgress>& progress = FObserver.Progress;
        // Progress arrives only as TProgress reports; the plain count callback is never used by
        // these runs.
        EXPECT_TRUE(FObserver.Counts.isEmpty());
        // One report every hundred elements, and 7629 / 100 rounds down to 76 (7630 does too),
        // plus one closing report per file.
        ASSERT_EQ(progress.size(), 76 + qsizetype(std::size(RealFiles)));
        EXPECT_EQ(progress.front().Items, 100u);
        EXPECT_EQ(progress.back().Items, uint64_t(nodes));
        QList<int64_t> fileEnds;
        // fileEnds holds running byte totals: sizes 10, 20 and 30 give 10, 30 and 60, the Done
        // value expected at the end of each file.
        int64_t allBytes = 0;
        for (const QString& file : files)
            fileEnds.append(allBytes += QFileInfo(file).size());
        QList<int64_t> wholeFiles;
        for (qsizetype i = 0; i < progress.size(); ++i) {
            const TProgress& p = progress.at(i);
            EXPECT_EQ(p.Total, allBytes);
            EXPECT_LE(p.Done, p.Total);
            if (i > 0) {
                EXPECT_GE(p.Done, progress.at(i - 1).Done);
            }
            // Reports whose item count is not a multiple of 100 are taken as the end-of-file
            // reports, so this check relies on no file ending exactly at a multiple of 100
            // elements.
            if (p.Items % 100 != 0)
                wholeFiles.append(p.Done);
        }
        EXPECT_EQ(wholeFiles, fileEnds);
        EXPECT_EQ(DVBVChannels().Count(), 2);
        EXPECT_EQ(FDVBViewer.Connections, 0);
    }
}

TEST_F(PairingAnalysis, RegistersChannelsProgrammesAndPairings)
{
    // The fixture pairings are loaded during the run and validated against the two fake DVBViewer
    // channels.
    UsePairings("pairings-for-analysis.xml");
    AddJob(Fixture("analysis-edge-cases.xml"));
    Run();
    ASSERT_EQ(ErrorType.load(), 0) << FObserver.Lines.join(QLatin1Char('\n')).toStdString();

    // Channels are compared by position, so this table fixes the registration order as well as
    // each id, name and mode.
    const struct
    {
        const char* id;
        const char* displayName;
        uint8_t mode;
    } expected[] = {
        {"two-names.de", "First & Foremost", umChannelElement | umProgrammeElement},
        {"joined.de", "Tom & Jerry & Friends", umChannelElement},
        {"bare.de", "", umChannelElement},
        {"upper-case.de", "Upper", umChannelElement},
        {"only-programmes.de", "Named by pairing", umProgrammeElement},
        {"", "", 0},
        {"pairing-only.de", "Known from pairing", 0},
    };
    const TXMLTVChannelList& channels = XMLTVChannels();
    ASSERT_EQ(channels.Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(channels.At(i)->ID, QString::fromUtf8(expected[i].id)) << i;
        EXPECT_EQ(channels.At(i)->DisplayName, QString::fromUtf8(expected[i].displayName)) << expected[i].id;
        EXPECT_EQ(channels.At(i)->UpdateMode, expected[i].mode) << expected[i].id;
    }

    // The pairing of a channel DVBViewer does not have is gone; the names of the others are completed.
    ASSERT_EQ(ChannelPairs().Count(), 3);
    EXPECT_EQ(RemovedPairCount, 1);
    EXPECT_TRUE(PairNamesCompleted);
    EXPECT_EQ(ChannelPairs().At(0)->XMLTVName, QStringLiteral("First & Foremost"));
    EXPECT_EQ(ChannelPairs().At(0)->DVBViewerName, QStringLiteral("Astra\\Cat\\Das Erste"));
    // The tsAdjust read from the fixture survives validation on the third remaining pair.
    EXPECT_EQ(ChannelPairs().At(2)->tsAdjust, -30);

    const qsizetype stats = IndexOfLine(QStringLiteral("--------------Statistics"));
    ASSERT_GE(stats, 0);
    // The six lines right after the statistics header, in this order. The single missing channel
    // id and the missing start and stop times come from the edge-case fixture.
    EXPECT_EQ(FObserver.Lines.mid(stats + 1, 6),
              (QStringList{QStringLiteral("Nodes crawled: 8"), QStringLiteral("Missing Channel IDs: 1"),
                           QStringLiteral("Missing Or Invalid Stop Times: 1"),
                           QStringLiteral("Missing Or Invalid Start Times: 1"), QStringLiteral("Missing XMLTV IDs: 0"),
                           QStringLiteral("Language Attributes: 3")}));
    EXPECT_EQ(FObserver.Lines.first(), QStringLiteral("CHANNEL PAIRING LOG"));
    // Log sections must appear in this order: engine line, DVBViewer reading, validation,
    // statistics.
    EXPECT_LT(IndexOfLine(QStringLiteral("XMLTV reader Engine: OXml SAX")),
              IndexOfLine(QStringLiteral("Reading 2 DVBViewer")));
    EXPECT_LT(IndexOfLine(QStringLiteral("Reading 2 DVBViewer")), IndexOfLine(QStringLiteral("**Validating")));
    EXPECT_LT(IndexOfLine(QStringLiteral("**Validating")), stats);
}

TEST_F(PairingAnalysis, FailuresEndWithTheirErrorType)
{
    // Each case arranges one failure and names the ErrorType the run must end with, plus a log
    // line prefix that must appear.
    const struct
    {
        const char* what;
        std::function<void(PairingAnalysis&)> arrange;
        int32_t errorType;
        const char* logged;
    } cases[] = {
        {"XMLTV file missing", [](PairingAnalysis& t) { t.AddJob(Fixture("no-such-file.xml")); }, 15,
         "EXCEPTION MESSAGE---TavoException:File not Found: "},
        {"XML not well-formed", [](PairingAnalysis& t) { t.AddJob(Fixture("truncated-programme.xml")); }, 16,
         "\r\n-- Fatal Error on line: "},
        {"XML not well-formed, EasyXML",
         [](PairingAnalysis& t) { t.AddJob(Fixture("truncated-programme.xml"), TXMLTVEngine::xeEasyXML); }, 16,
         "\r\n-- Fatal Error on line: "},
        {"Pairings.xml entry not a number", [](PairingAnalysis& t) { t.UsePairings("pairings-bad-number.xml"); }, 10,
         "Converting error: 56295431965x346"},
        {"DVBViewer does not connect", [](PairingAnalysis& t) { t.FDVBViewer.FailOnConnect = true; }, 8,
         "EXCEPTION MESSAGE---TavoException:DVBViewer does not answer"},
        {"DVBViewer channel list fails", [](PairingAnalysis& t) { t.FDVBViewer.FailOnChannelList = true; }, 1,
         "EXCEPTION MESSAGE---TavoException:channel manager gone"},
        {"no DVBViewer client", [](PairingAnalysis&) { SetDVBViewerAccess(nullptr); }, 17,
         "EXCEPTION MESSAGE---TavoException:ERROR: Creating FDVBViewer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown then SetUp give each case the state a fresh test would have. The pairings file
        // is then removed, so only a fixture the case copies itself is present.
        TearDown();
        SetUp();
        QFile::remove(PairingsFileName());
        c.arrange(*this);
        Run();
        EXPECT_EQ(ErrorType.load(), c.errorType);
        EXPECT_GE(IndexOfLine(QString::fromUtf8(c.logged)), 0) << FObserver.Lines.join(QLatin1Char('\n')).toStdString();
        // Even after a failure, Connections must be back at 0.
        EXPECT_EQ(FDVBViewer.Connections, 0);
        // No statistics after a failure that ended the reading.
        EXPECT_LT(IndexOfLine(QStringLiteral("--------------Statistics")), 0);
    }
}

// A channel without an id does not stop the reading: the statistics are still written, and error
// 40 is raised only after them.
TEST_F(PairingAnalysis, ChannelWithoutIdEndsWithError40AfterTheStatistics)
{
    AddJob(Fixture("analysis-edge-cases.xml"));
    AddJob(Fixture("channel-without-id.xml"));
    Run();
    EXPECT_EQ(ErrorType.load(), 40);
    const qsizetype stats = IndexOfLine(QStringLiteral("--------------Statistics"));
    const qsizetype error = IndexOfLine(QStringLiteral("EXCEPTION MESSAGE---"));
    ASSERT_GE(stats, 0);
    ASSERT_GT(error, stats);
    // The statistics count the channel without an id as one missing XMLTV id.
    EXPECT_EQ(FObserver.Lines.at(IndexOfLine(QStringLiteral("Missing XMLTV IDs: "))),
              QStringLiteral("Missing XMLTV IDs: 1"));
    EXPECT_EQ(
        FObserver.Lines.at(error),
        QStringLiteral("EXCEPTION MESSAGE---TavoException:ERROR: Missing \"id\" attribute in channel node.\r\nFile: ") +
            Fixture("channel-without-id.xml"));
    // The channel was still read, and registered under an empty id.
    ASSERT_NE(FindXMLTVChannel(QString()), nullptr);
    EXPECT_EQ(FindXMLTVChannel(QString())->DisplayName, QStringLiteral("No id"));
}

TEST_F(PairingAnalysis, StopRequestEndsTheReading)
{
    TAVO_REQUIRE_REAL_GUIDES();
    AddJob(RealFile("uk-rt-xmltvgui-2015.xml"));
    AddJob(RealFile("fr-kazer-2014.xml"));
    // Stopping at the first engine line ends the run before DVBViewer's channel list is requested
    // and before the second file is processed.
    FStopOnLine = QStringLiteral("XMLTV reader Engine: ");
    Run();
    EXPECT_EQ(ErrorType.load(), 3);
    EXPECT_EQ(FDVBViewer.ChannelListCalls, 0);
    EXPECT_EQ(IndexOfLine(QStringLiteral("Processing: ") + RealFile("fr-kazer-2014.xml")), -1);
    // The terminate request surfaces as an EAbort exception line in the log.
    EXPECT_GE(IndexOfLine(QStringLiteral("EXCEPTION MESSAGE---EAbort:Process aborted")), 0);
}

TEST_F(PairingAnalysis, OnlyImportableJobsAreRead)
{
    // Job 2 is marked not to import and job 3 keeps its default file name; neither is handed to
    // the thread.
    TJobList jobs(4);
    jobs[0].GrabbedFile = QStringLiteral("/tmp/a.xml");
    jobs[1].GrabbedFile = QStringLiteral("b.xml");
    jobs[2].GrabbedFile = QStringLiteral("/tmp/c.xml");
    jobs[2].DontImportFile = true;
    TPairingThread thread(&FObserver);
    AddImportableJobs(thread, jobs);
    // The relative b.xml is resolved against the data directory, while absolute names stay as
    // given.
    EXPECT_EQ(thread.FileNames(),
              (QStringList{QStringLiteral("/tmp/a.xml"), FDataDir.path() + QStringLiteral("/b.xml")}));
}

// A damaged channel or programme costs the analysis that element only, as it costs the import: the channels of
// the rest are listed, each fault is one warning line, and the analysis succeeds.
TEST_F(PairingAnalysis, DamagedElementsAreLeftOutAndTheAnalysisGoesOn)
{
    const QString file = FDataDir.filePath(QStringLiteral("damaged.xml"));
    QFile guide(file);
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
                "<channel id=\"one.tv\"><display-name>One</display-name></channel>\n"
                "<channel id=\"broken.tv\"><display-name>Tom & Jerry</display-name></channel>\n"
                "<channel id=\"two.tv\"><display-name>Two</display-name></channel>\n"
                "<programme start=\"20300602000000 +0000\" channel=\"lost.tv\"><title>A < B</title></programme>\n"
                "<programme start=\"20300602000000 +0000\" channel=\"three.tv\"><title>C</title></programme>\n"
                "</tv>\n");
    guide.close();
    // Every engine must drop the same two elements, log the same messages and keep the rest.
    for (const TXMLTVEngine engine : {TXMLTVEngine::xeOXml, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeIE}) {
        SCOPED_TRACE(int(engine));
        ClearAll();
        XMLTVJobList().clear();
        FObserver.Lines.clear();
        AddJob(file, engine);
        Run();
        const std::string log = FObserver.Lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(ErrorType.load(), 0) << log;
        QStringList ids;
        for (int32_t i = 0; i < XMLTVChannels().Count(); ++i)
            ids << XMLTVChannels().At(i)->ID;
        // Sorted so that the comparison does not depend on the order in which an engine registers
        // channels.
        ids.sort();
        // three.tv comes only from its programme; lost.tv, named only by the damaged programme, is
        // absent.
        EXPECT_EQ(ids, QStringList({QStringLiteral("one.tv"), QStringLiteral("three.tv"), QStringLiteral("two.tv")}))
            << log;
        EXPECT_GE(IndexOfLine(QStringLiteral("WARNING: damaged.xml, line 4: the <channel> element of \"broken.tv\" is "
                                             "left out: xmlParseEntityRef: no name")),
                  0)
            << log;
        EXPECT_GE(IndexOfLine(QStringLiteral("WARNING: damaged.xml, line 6: the programme of channel \"lost.tv\" is "
                                             "left out: StartTag: invalid element name")),
                  0)
            << log;
        // The summary counts damaged programmes separately from other damaged elements.
        EXPECT_GE(IndexOfLine(QStringLiteral("WARNING: damaged.xml: 1 damaged programme left out, 1 other damaged "
                                             "element left out")),
                  0)
            << log;
    }
}

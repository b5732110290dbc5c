// The silent import when its input or its server misbehaves: control bytes in a guide never reach the log raw, a
// damaged programme costs that programme alone, a guide cut short delivers what came before the cut and fails the
// run, and a media server that dies after the first chunk leaves the run with its error and an honest count.
#include "ImportRun.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace {

int Argc = 1;
char Arg0[] = "e2e_import_faults_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

class ImportFaults : public ImportRun
{
};

} // namespace

TEST_F(ImportFaults, ControlBytesOfAGuideReachTheLogEscaped)
{
    const QStringList channels = ChannelIds(1);
    QList<TGuideProgramme> programmes = Schedule(channels, 2);
    // A terminal escape, a bell and a NUL: not legal XML. In a title they cost that programme, with a warning that
    // names the line; after the root they fail the reading, and the parser quotes the line in its error.
    const QByteArray bytes("Red \x1b[31m alert \x07 and \x00 null", 25);
    programmes[1].Title = bytes;
    const QByteArray inTitle = GuideText(channels, programmes);
    programmes[1].Title = "Fine";
    const QByteArray afterRoot = GuideText(channels, programmes) + "<junk>" + bytes + "</junk>\n";
    const struct
    {
        const char* Name;
        QByteArray Guide;
        int ExitCode;
        const char* Where;
    } cases[] = {{"in a title", inTitle, 0, "guide.xml, line 10: "}, {"after the root", afterRoot, 1, "line: 13"}};
    PairEach(channels);
    StartEmulator();
    for (const auto& c : cases) {
        WriteGuide(QStringLiteral("guide.xml"), c.Guide);
        for (const char* engine : {"0", "1", "2"}) {
            SCOPED_TRACE(std::string(c.Name) + ", engine " + engine);
            QFile::remove(DataFolder() + QLatin1String(LogFileName()));
            WriteMediaServerConfig({});
            QFile config(DataFolder() + QStringLiteral("Config.ini"));
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write(QByteArray("XMLTVEngine=") + engine + "\r\n");
            config.close();
            EXPECT_EQ(RunTavo(), c.ExitCode);

            QFile log(DataFolder() + QLatin1String(LogFileName()));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QByteArray logBytes = log.readAll();
            // The reading said where.
            EXPECT_TRUE(logBytes.contains(c.Where) || logBytes.contains(QByteArray(c.Where).replace("line", "Line")))
                << logBytes.constData();
            for (const char b : logBytes) {
                const auto u = static_cast<unsigned char>(b);
                EXPECT_FALSE(u < 0x20 && b != '\t' && b != '\r' && b != '\n') << "byte " << int(u);
            }
        }
    }
}

// A guide of 3,000 programmes over five channels, damaged once in the middle (an unescaped "&" in a title): all
// the others arrive, the run ends with exit code 0, and the log says which programme was left out and counts it.
TEST_F(ImportFaults, OneDamagedProgrammeInALargeGuideCostsThatProgrammeAlone)
{
    const QStringList channels = ChannelIds(5);
    QList<TGuideProgramme> programmes = Schedule(channels, 600);
    const int damaged = 1500;
    programmes[damaged].Title = "Tom & Jerry";
    const QByteArray guide = GuideText(channels, programmes);
    const int line = int(guide.left(guide.indexOf("Tom & Jerry")).count('\n')) + 1;
    WriteGuide(QStringLiteral("guide.xml"), guide);
    PairEach(channels);
    StartEmulator();
    WriteMediaServerConfig({});

    EXPECT_EQ(RunTavo(), 0) << LogText().toStdString();
    QStringList titles;
    for (const QString& document : StoredDocuments()) {
        for (const QString& programme : ProgrammeElements(document))
            titles << ChildText(programme, QStringLiteral("title"));
    }
    QStringList expected;
    for (int i = 0; i < programmes.size(); ++i) {
        if (i != damaged)
            expected << QString::fromUtf8(programmes.at(i).Title);
    }
    EXPECT_EQ(titles.size(), 2999);
    EXPECT_TRUE(titles == expected);
    const QStringList log = LogMessages();
    const TGuideProgramme& lost = programmes.at(damaged);
    const QString warning = QStringLiteral("WARNING: guide.xml, line %1: the programme of channel \"%2\" starting %3 "
                                           "is left out: xmlParseEntityRef: no name")
                                .arg(line)
                                .arg(lost.Channel, DocumentTime(lost.Start));
    EXPECT_TRUE(log.contains(warning)) << warning.toStdString() << "\n" << LogText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING: guide.xml: 1 damaged programme left out")));
    EXPECT_TRUE(log.contains(QStringLiteral("Damaged programmes left out: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Paired <programme> items found: 2999")));
    EXPECT_TRUE(log.contains(QStringLiteral("OSD Message: Import EPG Finished")));
    EXPECT_FALSE(LogText().contains(QStringLiteral("ERROR"))) << LogText().toStdString();
}

// The same guide cut in the middle of programme 2,000: the 2,000 complete programmes before the cut arrive (the
// full chunk of 1,001 that waited while the next was written, then the last 999 in a chunk of their own), then the
// run fails and says where the file ends.
TEST_F(ImportFaults, GuideCutShortDeliversItsCompleteProgrammesAndFailsTheRun)
{
    const QStringList channels = ChannelIds(5);
    const QList<TGuideProgramme> programmes = Schedule(channels, 600);
    const QByteArray guide = GuideText(channels, programmes);
    const QByteArray cut = guide.left(guide.indexOf(QByteArray(">" + programmes.at(2000).Title + "<")) + 4);
    const int line = int(cut.count('\n')) + 1;
    WriteGuide(QStringLiteral("guide.xml"), cut);
    PairEach(channels);
    StartEmulator();
    WriteMediaServerConfig({});

    EXPECT_EQ(RunTavo(), 1) << LogText().toStdString();
    EXPECT_EQ(ProgrammesPerDocument(), QList<int>({1001, 999}));
    const QStringList log = LogMessages();
    const QString text = LogText();
    EXPECT_TRUE(text.contains(QStringLiteral("Error reading file \"%1\", line %2: truncated after programme 2000 (")
                                  .arg(DataFolder() + QStringLiteral("guide.xml"))
                                  .arg(line)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ERROR TYPE: File is not a legal XML file"))) << text.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Sending the 2000 programme elements read before the failure")))
        << text.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Chunks Sent: 2"))) << text.toStdString();
}

TEST_F(ImportFaults, MediaServerThatDiesAfterTheFirstChunkEndsTheRunWithAnHonestCount)
{
    const QStringList channels = ChannelIds(3);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 500)));
    PairEach(channels);
    StartEmulator();
    // The media server as the program sees it: a proxy that takes two seconds per upload (time enough to kill it
    // while it holds the second, however loaded the machine), then is killed.
    QProcess proxy;
    StartFaultProxy(proxy, 0, QStringLiteral("500"), QStringLiteral("2"));
    WriteMediaServerConfig({});

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(TavoProgram, {QStringLiteral("-xImport"), QStringLiteral("-eStandby")});
    ASSERT_TRUE(run.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(StoreFolder() + QStringLiteral("/epg-0001.xml")) && clock.elapsed() < 30000)
        QThread::msleep(5);
    // The first chunk's answer is on its way back to the program; the second chunk waits in the proxy.
    QThread::msleep(500);
    proxy.kill();
    proxy.waitForFinished();
    ASSERT_TRUE(run.waitForFinished(60000));

    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(ProgrammesPerDocument(), QList<int>{1001});
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Posting to DVBViewer Media Server"))) << LogText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Chunks Sent: 1"))) << LogText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
}

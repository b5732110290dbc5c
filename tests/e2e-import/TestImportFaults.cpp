// The silent import when its input or its server misbehaves: control bytes in a guide never reach the log raw,
// and a media server that dies after the first chunk leaves the run with its error and an honest count.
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
    // A terminal escape, a bell and a NUL in a title: not legal XML, so the parser quotes the line in its error.
    programmes[1].Title = QByteArray("Red \x1b[31m alert \x07 and \x00 null", 25);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, programmes));
    PairEach(channels);
    StartEmulator();
    for (const char* engine : {"0", "1", "2"}) {
        SCOPED_TRACE(engine);
        QFile::remove(DataFolder() + QLatin1String(LogFileName()));
        WriteMediaServerConfig({});
        QFile config(DataFolder() + QStringLiteral("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write(QByteArray("XMLTVEngine=") + engine + "\r\n");
        config.close();
        EXPECT_EQ(RunTavo(), 1);

        QFile log(DataFolder() + QLatin1String(LogFileName()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray bytes = log.readAll();
        // The reading failed, and said where.
        EXPECT_TRUE(bytes.contains("Line: 10") || bytes.contains("line: 10")) << bytes.constData();
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_FALSE(u < 0x20 && c != '\t' && c != '\r' && c != '\n') << "byte " << int(u);
        }
    }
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

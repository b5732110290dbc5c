// The log of a silent run is written as the run goes, and the files a run leaves are its user's alone.
#include "StartupFixture.h"

#include <QFileInfo>

#include <csignal>

#include <gtest/gtest.h>

namespace {

constexpr QFileDevice::Permissions OwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerAll = OwnerReadWrite | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions Everyone = OwnerAll | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                              QFileDevice::ExeOther;

class RunLogTest : public StartupTest
{
protected:
    // Waits until the log holds a line that ends with the text; false when it did not come in time.
    bool WaitForLogLine(const QString& ending, int milliseconds = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            for (const QString& line : LogFileMessages(DataFile("Tavo.LOG"))) {
                if (line.endsWith(ending))
                    return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    static QFileDevice::Permissions PermissionsOf(const QString& path)
    {
        return QFileInfo(path).permissions() & Everyone;
    }
};

} // namespace

TEST_F(RunLogTest, KilledRunLeavesTheLinesItLoggedBeforeTheKill)
{
    // A grabber that takes its time: the run is killed while it waits for it.
    const QString grabber = dir.filePath(QStringLiteral("slow-grabber.sh"));
    const QString pidFile = dir.filePath(QStringLiteral("grabber.pid"));
    WriteFile(grabber, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    ASSERT_TRUE(QFile::setPermissions(grabber, OwnerAll));
    WriteDownloadJob(grabber);
    // An earlier run's lines stay below the one of the killed run.
    WriteFile(DataFile("Tavo.LOG"), "\xEF\xBB\xBF"
                                    "2026-01-02 03:04:05.678 an earlier run\r\n");

    QProcess run;
    StartTavo(run, {QStringLiteral("-xGrab"), QStringLiteral("-eStandby")});
    const bool running = WaitForLogLine(QStringLiteral("Running: ") + grabber);
    // Still running: the grabber has started and sleeps for a minute.
    EXPECT_TRUE(WaitForFile(pidFile));
    EXPECT_EQ(run.state(), QProcess::Running);
    run.kill(); // SIGKILL: nothing of the program runs after it
    run.waitForFinished();
    // The pid file may exist before its number is in it.
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    while ((pid = ReadFile(pidFile).trimmed().toInt()) <= 0 && clock.elapsed() < 5000)
        QThread::msleep(20);
    if (pid > 0)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(running) << ReadFile(DataFile("Tavo.LOG")).constData();
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);

    const QByteArray bytes = ReadFile(DataFile("Tavo.LOG"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "2026-01-02 03:04:05.678 an earlier run\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QString(70, QLatin1Char('-'))));
    EXPECT_FALSE(log.filter(QStringLiteral("-xGrab -eStandby")).isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Running: ") + grabber));
    // The run never reached its end.
    EXPECT_FALSE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_EQ(PowerCalls(), QByteArray());
}

TEST_F(RunLogTest, FilesOfASilentRunAreTheOwnersAlone)
{
    // A download the server marks with an ETag, so that the run keeps what it said in Tavo.Downloads.ini.
    const QString served = dir.filePath(QStringLiteral("served"));
    ASSERT_TRUE(QDir().mkpath(served));
    WriteFile(served + QStringLiteral("/guide.xml"),
              "<?xml version=\"1.0\"?>\n<tv><channel id=\"one\"/><programme start=\"20300101000000 +0000\" "
              "channel=\"one\"><title>T</title></programme></tv>\n");
    TScriptServer server;
    const int port = server.Start(QStringLiteral(TAVO_E2E_SOURCE_DIR "/validating_server.py"),
                                  {served, dir.filePath(QStringLiteral("requests.txt"))});
    ASSERT_NE(port, 0);
    WriteDownloadJob(QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(port));
    // Files of an earlier version that anybody could read are the owner's alone after the run.
    WriteFile(DataFile("Tavo.LOG"), "\xEF\xBB\xBF"
                                    "2026-01-02 03:04:05.678 an earlier run\r\n");
    ASSERT_TRUE(
        QFile::setPermissions(DataFile("Tavo.LOG"), OwnerReadWrite | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    ASSERT_EQ(RunTavo({QStringLiteral("-xGrab"), QStringLiteral("-eStandby")}), 0)
        << ReadFile(DataFile("Tavo.LOG")).constData();
    for (const char* name : {"Tavo.LOG", "Tavo.Downloads.ini"}) {
        ASSERT_TRUE(QFile::exists(DataFile(name))) << name;
        EXPECT_EQ(PermissionsOf(DataFile(name)), OwnerReadWrite) << name;
    }
}

TEST_F(RunLogTest, DataFolderMadeByTheProgramIsTheOwnersAlone)
{
    const QString fresh = dir.filePath(QStringLiteral("fresh/Tavo"));
    ASSERT_FALSE(QFile::exists(fresh));
    env.insert(QStringLiteral("TAVO_DATA_DIR"), fresh);
    // Without a set-up the run fails, and leaves its log.
    EXPECT_EQ(RunTavo({QStringLiteral("-xImport")}), 1);
    EXPECT_EQ(PermissionsOf(fresh), OwnerAll);
    const QString log = fresh + QStringLiteral("/Tavo.LOG");
    ASSERT_TRUE(QFile::exists(log));
    EXPECT_EQ(PermissionsOf(log), OwnerReadWrite);
    EXPECT_TRUE(LogFileMessages(log, true).contains(QStringLiteral("ERROR: Tavo not properly installed")));
}

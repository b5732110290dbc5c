// Runs the real program in its silent modes with a private data folder and checks what it leaves behind.
#include "TavoRun.h"
#include "core/UTextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString Tavo = QStringLiteral(TAVO_BIN_DIR "/tavo");

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(DataFolder());
        QDir().mkpath(RuntimeFolder());
        QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString script = dir.filePath(QStringLiteral("power.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$@\" >> '" + dir.filePath(QStringLiteral("power.txt")).toUtf8() + "'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVO_DATA_DIR"), DataFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        env.insert(QStringLiteral("TAVO_POWER_COMMAND"), script);
        env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("20"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    }

    QString DataFolder() const { return dir.filePath(QStringLiteral("data")); }
    QString RuntimeFolder() const { return dir.filePath(QStringLiteral("run")); }
    QString DataFile(const char* name) const { return DataFolder() + QLatin1Char('/') + QLatin1String(name); }

    void StartTavo(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(Tavo, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    int RunTavo(const QStringList& arguments) { return RunTavoProcess(Tavo, env, arguments, 20000); }

    // The messages of the log, without their timestamps (which must all be there).
    QStringList LogMessages() const { return LogFileMessages(DataFile("Tavo.LOG"), true); }

    void WriteConfig(const QByteArray& text)
    {
        QFile f(DataFile("Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QByteArray ReadFile(const QString& name) const
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void WriteInstalledConfig(const QByteArray& extra = QByteArray())
    {
        WriteConfig(
            "[Globals]\r\nDVBViewerFileName=/opt/DVBViewer/dvbviewer\r\nDVBViewerDataFolder=/opt/DVBViewer/\r\n" +
            extra);
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

} // namespace

TEST_F(StartupTest, IllegalCommandLineIsLoggedAndNothingRuns)
{
    EXPECT_NE(RunTavo({QStringLiteral("-xImport"), QStringLiteral("-eFoo")}), 0);
    const QStringList messages = LogMessages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], QString());
    EXPECT_EQ(messages[1], QString(70, QLatin1Char('-')));
    EXPECT_EQ(messages[2], Tavo + QStringLiteral(" -xImport -eFoo"));
    EXPECT_EQ(messages[3], QStringLiteral("ERROR: Illegal Command Line Parameters"));
    EXPECT_TRUE(ReadFile(DataFile("Tavo.LOG")).startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(QFile::exists(DataFile("Config.ini")));
}

TEST_F(StartupTest, FreshDataFolderIsNotInstalled)
{
    EXPECT_NE(RunTavo({QStringLiteral("-xImport")}), 0);
    EXPECT_EQ(LogMessages().last(), QStringLiteral("ERROR: Tavo not properly installed"));
    // The defaults were given to the data folder, but a silent run writes no settings.
    EXPECT_TRUE(QFile::exists(DataFile("Language/English.xml")));
    EXPECT_FALSE(QFile::exists(DataFile("Config.ini")));
}

TEST_F(StartupTest, LogGrowsRunByRunAndCanBeSwitchedOff)
{
    RunTavo({QStringLiteral("-xImport")});
    RunTavo({QStringLiteral("-xGrab")});
    EXPECT_EQ(LogMessages().size(), 8);
    WriteConfig("[Globals]\r\nCreateLOGFile=0\r\n");
    QFile::remove(DataFile("Tavo.LOG"));
    RunTavo({QStringLiteral("-xImport")});
    EXPECT_FALSE(QFile::exists(DataFile("Tavo.LOG")));
}

TEST_F(StartupTest, MissingTranslationFileEndsTheRun)
{
    WriteInstalledConfig("OSDMessageLanguage=Klingon.xml\r\n");
    EXPECT_NE(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 0);
    EXPECT_EQ(LogMessages().last(), QStringLiteral("Failed to load global Translation file: Klingon.xml"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("power.txt"))));
}

TEST_F(StartupTest, WakeUpSleepsAgainAndLeavesTheSettingsAlone)
{
    WriteInstalledConfig("Port=9999\r\n");
    const QByteArray before = ReadFile(DataFile("Config.ini"));
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 0);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("power.txt"))).trimmed(), QByteArray("suspend"));
    EXPECT_EQ(ReadFile(DataFile("Config.ini")), before);
    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("Good morning?, at your service!")));
    EXPECT_TRUE(messages.contains(QStringLiteral("WakeUp PC: RunMode = WakeUp")));
    EXPECT_EQ(messages.last(), QStringLiteral("ExecuteEndAction called"));
}

TEST_F(StartupTest, SecondInstanceEndsAtOnceAndStaleLockIsTakenOver)
{
    WriteInstalledConfig();
    QProcess first;
    env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("60000"));
    StartTavo(first, {QStringLiteral("-xWakeUp"), QStringLiteral("-t5")});
    // Wait until the first run holds the lock.
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(RuntimeFolder() + QStringLiteral("/Tavo123456789.lock")) && clock.elapsed() < 10000)
        QThread::msleep(20);

    clock.restart();
    EXPECT_NE(RunTavo({QStringLiteral("-xImport")}), 0);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(QFile::exists(DataFile("Tavo.LOG")));

    // A run that dies leaves its lock behind; the next run takes it over.
    first.kill();
    first.waitForFinished();
    env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("20"));
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("Time for a sleep?: Executing EndAction")));
}

TEST_F(StartupTest, ImportWithoutJobsReportsFailure)
{
    WriteInstalledConfig("EPGDestination=1\r\n");
    EXPECT_NE(RunTavo({QStringLiteral("-xImport"), QStringLiteral("-eStandby")}), 0);
    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("OSD ErrorMessage: No XMLTV Jobs found!")));
    EXPECT_EQ(messages.last(), QStringLiteral("ERROR: No XMLTV Jobs found!"));
    // The end action still runs after a failure.
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("power.txt"))).trimmed(), QByteArray("suspend"));
}

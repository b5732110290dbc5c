// Runs the real program in its silent modes with a private data folder and checks what it leaves behind.
#include "StartupFixture.h"
#include "core/UTextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

TEST_F(StartupTest, IllegalCommandLineIsLoggedAndNothingRuns)
{
    EXPECT_EQ(RunTavo({QStringLiteral("-xImport"), QStringLiteral("-eFoo")}), 2);
    const QStringList messages = LogMessages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], QString());
    EXPECT_EQ(messages[1], QString(70, QLatin1Char('-')));
    EXPECT_EQ(messages[2], Tavo + QStringLiteral(" -xImport -eFoo"));
    EXPECT_EQ(messages[3], QStringLiteral("ERROR: Illegal Command Line Parameters"));
    EXPECT_TRUE(ReadFile(DataFile("Tavo.LOG")).startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(QFile::exists(DataFile("Config.ini")));
}

TEST_F(StartupTest, HelpVersionAndIllegalCommandLinesAnswerOnTheConsole)
{
    const struct
    {
        QStringList Arguments;
        int ExitCode;
        const char* Stdout;
        const char* Stderr;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: tavo", ""},
        {{QStringLiteral("-xImport"), QStringLiteral("-h")}, 0, "Exit codes: 0 success", ""},
        {{QStringLiteral("--version")}, 0, "Tavo 0.7.5.2\n", ""},
        {{QStringLiteral("-xWakeUp"), QStringLiteral("-tfive")},
         2,
         "",
         "Tavo: illegal command line: the minutes \"five\" are not a whole number\nTry 'tavo --help'.\n"},
        {{QStringLiteral("-XImport")}, 2, "", "Tavo: illegal command line: no run mode (-x<mode>)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QFile::remove(DataFile("Tavo.LOG"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(Tavo, c.Arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), c.ExitCode);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        EXPECT_TRUE(QByteArray(c.Stdout).isEmpty() ? out.isEmpty() : out.contains(c.Stdout)) << out.constData();
        EXPECT_TRUE(QByteArray(c.Stderr).isEmpty() ? err.isEmpty() : err.startsWith(c.Stderr)) << err.constData();
        // Only a run writes the log: help and version leave none, an illegal line logs itself.
        if (c.ExitCode == 2) {
            EXPECT_EQ(LogMessages().last(), QStringLiteral("ERROR: Illegal Command Line Parameters"));
        } else {
            EXPECT_FALSE(QFile::exists(DataFile("Tavo.LOG")));
        }
    }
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
    ASSERT_TRUE(WaitForFile(LockFile()));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunTavo({QStringLiteral("-xImport")}), 3);
    EXPECT_LT(clock.elapsed(), 5000);
    // The log belongs to the running instance, which writes it as it goes; the second run adds nothing.
    const QStringList running = LogMessages();
    EXPECT_FALSE(running.filter(QStringLiteral("-xWakeUp")).isEmpty()) << running.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(running.filter(QStringLiteral("-xImport")).isEmpty()) << running.join(QLatin1Char('\n')).toStdString();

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

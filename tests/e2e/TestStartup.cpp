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

#include <unistd.h>

// An end action the parser does not know gives exit code 2, the same code the console cases below
// expect for every illegal line, and leaves a log of exactly four lines, so nothing after parsing
// wrote to it.
TEST_F(StartupTest, IllegalCommandLineIsLoggedAndNothingRuns)
{
    EXPECT_EQ(RunTavo({QStringLiteral("-xImport"), QStringLiteral("-eFoo")}), 2);
    const QStringList messages = LogMessages();
    // The four lines are an empty line, a rule of 70 dashes, the program path with its arguments,
    // and the error.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], QString());
    EXPECT_EQ(messages[1], QString(70, QLatin1Char('-')));
    EXPECT_EQ(messages[2], Tavo + QStringLiteral(" -xImport -eFoo"));
    EXPECT_EQ(messages[3], QStringLiteral("ERROR: Illegal Command Line Parameters"));
    // The log is new to this run and begins with the same three header bytes that the RunLog tests
    // write before an earlier run's lines.
    EXPECT_TRUE(ReadFile(DataFile("Tavo.LOG")).startsWith("\xEF\xBB\xBF"));
    // No Config.ini appears, so the illegal line stopped the run before any setting was written.
    EXPECT_FALSE(QFile::exists(DataFile("Config.ini")));
}

TEST_F(StartupTest, HelpVersionAndIllegalCommandLinesAnswerOnTheConsole)
{
    // One row per command line: the arguments, the exit code, text that stdout must contain and
    // text that stderr must begin with; an empty text means that stream must stay empty.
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
        // The log is removed before each case, so whether it exists afterwards depends on this
        // case alone.
        QFile::remove(DataFile("Tavo.LOG"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(Tavo, c.Arguments);
        // A process that hangs fails the case after 20 seconds instead of blocking the whole
        // suite.
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), c.ExitCode);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        // Stdout is matched by contains and stderr by startsWith, because the help text is long
        // while an error message is fixed at its start; for example, the "-tfive" case must print
        // nothing on stdout.
        EXPECT_TRUE(QByteArray(c.Stdout).isEmpty() ? out.isEmpty() : out.contains(c.Stdout)) << out.constData();
        EXPECT_TRUE(QByteArray(c.Stderr).isEmpty() ? err.isEmpty() : err.startsWith(c.Stderr)) << err.constData();
        // Only a run writes the log: help and version leave none, an illegal line logs itself.
        if (c.ExitCode == 2) {
            // LogMessages reads the data folder's log, which this case recreated after the removal
            // above.
            EXPECT_EQ(LogMessages().last(), QStringLiteral("ERROR: Illegal Command Line Parameters"));
        } else {
            EXPECT_FALSE(QFile::exists(DataFile("Tavo.LOG")));
        }
    }
}

TEST_F(StartupTest, FreshDataFolderIsNotInstalled)
{
    // The data folder has no Config.ini, so the run treats the program as not installed and must
    // end with a nonzero code.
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
    // Two uninstalled runs of four lines each, the same shape as the illegal-line log, give 8, so
    // the second run appended to the log rather than replacing it.
    EXPECT_EQ(LogMessages().size(), 8);
    WriteConfig("[Globals]\r\nCreateLOGFile=0\r\n");
    // The old log is removed so that a log found after the next run could only have been written
    // by that run.
    QFile::remove(DataFile("Tavo.LOG"));
    RunTavo({QStringLiteral("-xImport")});
    EXPECT_FALSE(QFile::exists(DataFile("Tavo.LOG")));
}

TEST_F(StartupTest, MissingTranslationFileEndsTheRun)
{
    // Klingon.xml is not among the language files, so loading the translation fails.
    WriteInstalledConfig("OSDMessageLanguage=Klingon.xml\r\n");
    EXPECT_NE(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 0);
    EXPECT_EQ(LogMessages().last(), QStringLiteral("Failed to load global Translation file: Klingon.xml"));
    // power.txt is where these tests see the standby request ("suspend" below); its absence shows
    // the failed run never reached its end action.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("power.txt"))));
}

TEST_F(StartupTest, WakeUpSleepsAgainAndLeavesTheSettingsAlone)
{
    WriteInstalledConfig("Port=9999\r\n");
    // Config.ini is compared byte for byte after the run, including the extra Port line.
    const QByteArray before = ReadFile(DataFile("Config.ini"));
    // With -t0 the run waits zero minutes and goes straight on to the Standby end action.
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 0);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("power.txt"))).trimmed(), QByteArray("suspend"));
    EXPECT_EQ(ReadFile(DataFile("Config.ini")), before);
    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("Good morning?, at your service!")));
    EXPECT_TRUE(messages.contains(QStringLiteral("WakeUp PC: RunMode = WakeUp")));
    EXPECT_EQ(messages.last(), QStringLiteral("ExecuteEndAction called"));
}

// A hand-made Config.ini: a yes/no written as a word is read, a value not understood is named, a plain password
// and a file others can read are warned about, without the password ever reaching the log.
TEST_F(StartupTest, HandWrittenSettingsAreReadAndWhatExposesSecretsIsWarnedAbout)
{
    // "maybe" is no yes/no value and should be named in a warning, while "yes" is accepted as a
    // word; the password is written in plain text.
    WriteInstalledConfig("ActivateEmail=maybe\r\nCreateLOGFile=yes\r\nPassword=s3cr3t-Pa55\r\n");
    // Read access for group and others should trigger the chmod 600 warning.
    QFile::setPermissions(DataFile("Config.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);
    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(
        QStringLiteral("WARNING: Config.ini: [Globals] ActivateEmail=maybe is not understood; the default is used")))
        << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("WARNING: Config.ini holds [Globals] Password in plain text; run tavo "
                                                 "--set-secret Password, or save the settings once in the Options "
                                                 "window, to move it into Config.enc")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("WARNING: %1 can be read by other users (chmod 600 it)").arg(DataFile("Config.ini"))));
    // The whole raw log is searched, so the secret must not appear inside any warning either.
    EXPECT_FALSE(ReadFile(DataFile("Tavo.LOG")).contains("s3cr3t-Pa55"));
}

TEST_F(StartupTest, SecondInstanceEndsAtOnceAndStaleLockIsTakenOver)
{
    WriteInstalledConfig();
    QProcess first;
    // A 60-second tick keeps the first run waiting out its five minutes while it holds the lock;
    // the 20 ms tick later lets the takeover run end quickly.
    env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("60000"));
    StartTavo(first, {QStringLiteral("-xWakeUp"), QStringLiteral("-t5")});
    // The test waits for the lock file first; otherwise the second run could start before the
    // first holds the lock.
    ASSERT_TRUE(WaitForFile(LockFile()));

    QElapsedTimer clock;
    clock.start();
    // Exit code 3 marks a second instance, and the limit of under five seconds shows that it ended
    // at once instead of waiting.
    EXPECT_EQ(RunTavo({QStringLiteral("-xImport")}), 3);
    EXPECT_LT(clock.elapsed(), 5000);
    // The log belongs to the running instance, which writes it as it goes; the second run adds nothing.
    const QStringList running = LogMessages();
    EXPECT_FALSE(running.filter(QStringLiteral("-xWakeUp")).isEmpty()) << running.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(running.filter(QStringLiteral("-xImport")).isEmpty()) << running.join(QLatin1Char('\n')).toStdString();

    // A run that dies leaves its lock behind; the next run takes it over.
    first.kill();
    // SIGKILL gives the first run no chance to remove its lock file, so the next run finds a stale
    // lock.
    first.waitForFinished();
    env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("20"));
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);
    // This line appears only when the WakeUp run reaches its end action, so the run took over the
    // lock rather than stopping as a second instance.
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("Time for a sleep?: Executing EndAction")));
}

TEST_F(StartupTest, ImportWithoutJobsReportsFailure)
{
    // EPGDestination=1 is set while no download jobs exist, so the import has nothing to run.
    WriteInstalledConfig("EPGDestination=1\r\n");
    EXPECT_NE(RunTavo({QStringLiteral("-xImport"), QStringLiteral("-eStandby")}), 0);
    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("OSD ErrorMessage: No XMLTV Jobs found!")));
    EXPECT_EQ(messages.last(), QStringLiteral("ERROR: No XMLTV Jobs found!"));
    // The end action still runs after a failure.
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("power.txt"))).trimmed(), QByteArray("suspend"));
}

TEST_F(StartupTest, DataFolderThatCannotBeMadeEndsTheRunWithItsOwnExitCodeAndLogsElsewhere)
{
    // A regular file where a folder should be: no one, not even root, can make the data folder below it.
    WriteFile(dir.filePath(QStringLiteral("plain")), "not a folder\n");
    // Creating plain/data fails with "Not a directory" because plain is a regular file.
    const QString dataFolder = dir.filePath(QStringLiteral("plain/data"));
    env.insert(QStringLiteral("TAVO_DATA_DIR"), dataFolder);
    // TMPDIR points inside the test folder so that the fallback log of the second case lands where
    // the test can read it.
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    const QString message = QStringLiteral("data folder ") + dataFolder +
                            QStringLiteral("/ cannot be written (Not a directory); this run ends");
    // With XDG_RUNTIME_DIR set, the fallback log goes to its tavo subfolder; without it, the log
    // goes to tavo-<uid> under TMPDIR.
    const struct
    {
        bool RuntimeFolder;
        QString LogFile;
    } cases[] = {
        {true, RuntimeFolder() + QStringLiteral("/tavo/Tavo.LOG")},
        {false, dir.filePath(QStringLiteral("tmp/tavo-%1/Tavo.LOG").arg(getuid()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LogFile.toStdString());
        if (c.RuntimeFolder)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const TConsoleRun run = RunTavoReadingStderr({QStringLiteral("-xImport")});
        // Exit code 4 belongs only to an unusable data folder, which keeps it apart from 2
        // (illegal line) and 3 (second instance).
        EXPECT_EQ(run.ExitCode, 4);
        EXPECT_EQ(QString::fromLocal8Bit(run.Stderr).toStdString(),
                  QString(QStringLiteral("Tavo: the ") + message + QStringLiteral(".\n")).toStdString());
        const QStringList messages = LogFileMessages(c.LogFile, true);
        // The log has the usual four lines; the error repeats the stderr text with a capital "The"
        // and no closing full stop.
        ASSERT_EQ(messages.size(), 4);
        EXPECT_EQ(messages[2], Tavo + QStringLiteral(" -xImport"));
        EXPECT_EQ(messages[3], QStringLiteral("ERROR: The ") + message);
    }
    // The file that blocked the folder is left exactly as it was.
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("plain"))), QByteArray("not a folder\n"));
}

// A read-only folder cannot take a lock file, and that failure must be reported as exit code 4,
// not mistaken for a lock held by another run (3).
TEST_F(StartupTest, ReadOnlyDataFolderIsNotMistakenForASecondTavo)
{
    // A data folder that has been in use, with the files a run gives it, then made read-only.
    WriteInstalledConfig();
    ASSERT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);
    QFile::remove(DataFile("Tavo.LOG"));
    const QByteArray config = ReadFile(DataFile("Config.ini"));
    // Everyone keeps read and search access, but nobody can write.
    QFile::setPermissions(DataFolder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::ExeOther);
    struct TRestore
    {
        QString Folder;
        // The destructor gives write access back to the owner even when an assertion ends the test
        // early, so the temporary folder can still be deleted.
        ~TRestore() { QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    } restore{DataFolder()};
    {
        // Root ignores folder permissions; if the probe file can be created, the test cannot show
        // what it is meant to show, so it is skipped.
        QFile probe(DataFile("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            GTEST_SKIP() << "the folder can still be written (run as root): the test above covers exit code 4";
        }
    }
    const TConsoleRun run = RunTavoReadingStderr({QStringLiteral("-xImport")});
    EXPECT_EQ(run.ExitCode, 4);
    EXPECT_EQ(QString::fromLocal8Bit(run.Stderr).toStdString(),
              QString(QStringLiteral("Tavo: the data folder ") + DataFolder() +
                      QStringLiteral("/ cannot be written (Permission denied); this run ends.\n"))
                  .toStdString());
    // The data folder cannot be written, so the error log goes to the runtime folder's tavo
    // subfolder.
    EXPECT_EQ(LogFileMessages(RuntimeFolder() + QStringLiteral("/tavo/Tavo.LOG"), true).last().toStdString(),
              QString(QStringLiteral("ERROR: The data folder ") + DataFolder() +
                      QStringLiteral("/ cannot be written (Permission denied); this run ends"))
                  .toStdString());
    EXPECT_EQ(ReadFile(DataFile("Config.ini")), config);
    // No lock file is left in the folder, neither from this run nor from the setup run.
    EXPECT_FALSE(QFile::exists(LockFile()));
}

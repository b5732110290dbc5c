// Silent runs end, report and (unless the system stops them) run their end action whatever happens around
// them: servers that stall, a display that is gone, a second run on the same data folder, a stop signal.
#include "StartupFixture.h"

#include <QTcpServer>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Fixture for runs that must end whatever goes wrong around them; it shortens the network timeouts
// and adds helpers for a long-waiting run and for runs with a different environment.
class RunEndsTest : public StartupTest
{
protected:
    // The base SetUp runs first, so the timeouts below are added to the environment it prepared
    // and not overwritten by it.
    void SetUp() override
    {
        StartupTest::SetUp();
        // Servers that say nothing for two seconds are given up on, so that these runs take seconds.
        env.insert(QStringLiteral("TAVO_CONNECT_TIMEOUT"), QStringLiteral("2"));
        env.insert(QStringLiteral("TAVO_STALL_TIMEOUT"), QStringLiteral("2"));
    }

    // Starts a silent wake-up that waits for minutes, and returns once it holds the lock.
    void StartLongWakeUp(QProcess& process)
    {
        // A copy of the fixture's environment, so the slow timer tick reaches only this process
        // and not the second runs a test starts beside it.
        QProcessEnvironment slow = env;
        slow.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("60000"));
        process.setProcessEnvironment(slow);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(Tavo, {QStringLiteral("-xWakeUp"), QStringLiteral("-t5"), QStringLiteral("-eStandby")});
        ASSERT_TRUE(process.waitForStarted());
        // Returning only once the lock file exists guarantees the caller's next step (a second run
        // or a signal) meets a run that already holds the lock, not one still starting.
        ASSERT_TRUE(WaitForFile(LockFile()));
    }

    // Runs tavo with another environment; returns its exit code.
    int RunTavoWith(const QProcessEnvironment& other, const QStringList& arguments)
    {
        // Waits at most 30 s; RunTavoProcess kills a run that is still going then, records a test
        // failure and returns -1.
        return RunTavoProcess(Tavo, other, arguments, 30000);
    }
};

} // namespace

// Each case pairs a mode of the slow server with the failure text the log must carry; both must
// fail the grab, keep the old guide and still reach the end action.
TEST_F(RunEndsTest, StalledDownloadsFailKeepTheGuideAndEndWithTheEndAction)
{
    struct Case
    {
        const char* Mode;
        const char* Failure;
    };
    for (const Case& c : {Case{"stall", "The download broke off"}, Case{"silent", "Cannot reach the server"}}) {
        SCOPED_TRACE(c.Mode);
        QFile::remove(DataFile("Tavo.LOG"));
        QFile::remove(dir.filePath(QStringLiteral("power.txt")));
        const QString served = dir.filePath(QStringLiteral("served.xml"));
        // 4096 bytes of 'x' are not a guide, so a guide.xml equal to OldGuide afterwards proves
        // nothing served was written over it.
        WriteFile(served, QByteArray(4096, 'x'));
        TSlowServer server;
        const int port = server.Start(QLatin1String(c.Mode), served);
        ASSERT_NE(port, 0);
        WriteDownloadJob(QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(port));

        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(RunTavo({QStringLiteral("-xGrab"), QStringLiteral("-eStandby")}), 1);
        // With the two-second connect and stall limits from SetUp, 15 s is ample; a run that
        // ignored them would wait far longer and break this bound.
        EXPECT_LT(clock.elapsed(), 15000);

        EXPECT_EQ(ReadFile(DataFile("guide.xml")), OldGuide);
        const QStringList log = LogMessages();
        const QString failure = QLatin1String(c.Failure);
        // The per-file line has the shape "guide.xml: <failure>: <detail>", so only its start is
        // matched and the detail may vary.
        EXPECT_FALSE(log.filter(QStringLiteral("guide.xml: ") + failure + QStringLiteral(": ")).isEmpty())
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: ") + failure));
        EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
        EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
        // No half-written download is left beside the guide.
        EXPECT_EQ(QDir(DataFolder()).entryList({QStringLiteral("guide.xml*")}, QDir::Files),
                  QStringList{QStringLiteral("guide.xml")});
    }
}

TEST_F(RunEndsTest, SlowButSteadyDownloadCompletes)
{
    // Sixteen pieces a quarter of a second apart: four seconds in all, twice the stall time.
    QByteArray guide = "<?xml version=\"1.0\"?>\n<tv>\n";
    // Whole channel lines are added until the guide passes 1000 bytes, so the trickling server has
    // enough body to split into its pieces.
    while (guide.size() < 1000)
        guide += "  <channel id=\"one\"><display-name>One</display-name></channel>\n";
    guide += "  <programme start=\"20300101000000 +0000\" channel=\"one\"><title>T</title></programme>\n</tv>\n";
    const QString served = dir.filePath(QStringLiteral("served.xml"));
    WriteFile(served, guide);
    TSlowServer server;
    // Served slowly but without pauses longer than the stall limit, the download must succeed
    // although it takes longer than that limit in all.
    const int port = server.Start(QStringLiteral("trickle"), served);
    ASSERT_NE(port, 0);
    WriteDownloadJob(QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(port));

    EXPECT_EQ(RunTavo({QStringLiteral("-xGrab"), QStringLiteral("-eStandby")}), 0);
    EXPECT_EQ(ReadFile(DataFile("guide.xml")), guide);
    // "Finished running grabber(s)" and "Success!" are one message of two lines.
    EXPECT_TRUE(LogFileMessages(DataFile("Tavo.LOG")).contains(QStringLiteral("Finished: guide.xml")));
    EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
}

TEST_F(RunEndsTest, SilentRunOnADisplayThatCannotBeOpenedStillRunsItsEndAction)
{
    // The test relies on display :93 not being openable; an X socket for it on this machine would
    // void that.
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X93")))
        GTEST_SKIP() << "a display :93 exists here";
    WriteInstalledConfig();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        SCOPED_TRACE(variable);
        QFile::remove(dir.filePath(QStringLiteral("power.txt")));
        QProcessEnvironment stale = env;
        // Without QT_QPA_PLATFORM Qt picks its platform from the display variables, so the stale
        // value set next is what the program tries to open.
        stale.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The first letter tells the two variables apart: DISPLAY gets ":93", WAYLAND_DISPLAY gets
        // "wayland-93".
        stale.insert(QLatin1String(variable), QLatin1String(variable[0] == 'D' ? ":93" : "wayland-93"));
        EXPECT_EQ(RunTavoWith(stale, {QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}),
                  0);
        EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
        // The end action must be the last thing logged, so nothing after it failed on the missing
        // display.
        EXPECT_EQ(LogMessages().last(), QStringLiteral("ExecuteEndAction called"));
    }
}

TEST_F(RunEndsTest, InteractiveStartOnADisplayThatCannotBeOpenedSaysSo)
{
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X93")))
        GTEST_SKIP() << "a display :93 exists here";
    WriteInstalledConfig();
    const QByteArray before = ReadFile(DataFile("Config.ini"));
    QProcessEnvironment stale = env;
    stale.remove(QStringLiteral("QT_QPA_PLATFORM"));
    stale.insert(QStringLiteral("DISPLAY"), QStringLiteral(":93"));
    QProcess process;
    process.setProcessEnvironment(stale);
    process.start(Tavo, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("Tavo: the display \":93\" cannot be opened."));
    // A start that fails on the display must not rewrite the settings file; a byte-for-byte
    // compare catches any save.
    EXPECT_EQ(ReadFile(DataFile("Config.ini")), before);
}

// The lock belongs to the data folder: second runs with another runtime folder or none are still
// refused, and one with another data folder is not.
TEST_F(RunEndsTest, OneDataFolderHasOneLockWhateverTheRuntimeFolder)
{
    WriteInstalledConfig();
    QProcess first;
    StartLongWakeUp(first);

    QProcessEnvironment otherRuntime = env;
    otherRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("elsewhere")));
    QProcessEnvironment noRuntime = env;
    noRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const QProcessEnvironment& second : {otherRuntime, noRuntime}) {
        QElapsedTimer clock;
        clock.start();
        // Exit code 3 is the refusal; the 5 s bound shows the second run gives up at once instead
        // of waiting for the first, which waits for minutes.
        EXPECT_EQ(RunTavoWith(second, {QStringLiteral("-xImport")}), 3);
        EXPECT_LT(clock.elapsed(), 5000);
    }
    // The log holds the lines of the first run, which writes it as it goes, and none of the refused ones.
    const QStringList log = LogMessages();
    EXPECT_FALSE(log.filter(QStringLiteral("-xWakeUp")).isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("-xImport")).isEmpty()) << log.join(QLatin1Char('\n')).toStdString();

    // Another data folder is another lock.
    const QString otherFolder = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(otherFolder);
    QFile::copy(DataFile("Config.ini"), otherFolder + QStringLiteral("/Config.ini"));
    QProcessEnvironment otherData = env;
    otherData.insert(QStringLiteral("TAVO_DATA_DIR"), otherFolder);
    // Succeeds with 0 while the first run still holds its lock, so the two locks do not collide.
    EXPECT_EQ(RunTavoWith(otherData, {QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);

    // The first run would otherwise keep waiting past the end of the test.
    first.kill();
    first.waitForFinished();
}

TEST_F(RunEndsTest, SilentRunBesideTheInteractiveWindowEndsAtOnce)
{
    WriteInstalledConfig();
    QProcess window;
    QProcessEnvironment desktop = env;
    desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(desktop);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(Tavo, {});
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(WaitForFile(LockFile()));

    QProcessEnvironment cron = env;
    cron.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // A cron-like run without a runtime folder is refused with 3 while the interactive window
    // holds the lock, runs no end action and leaves the window running.
    EXPECT_EQ(RunTavoWith(cron, {QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 3);
    EXPECT_TRUE(PowerCalls().isEmpty());
    EXPECT_EQ(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();
}

TEST_F(RunEndsTest, StopSignalEndsTheRunWithItsLogAndWithoutTheEndAction)
{
    WriteInstalledConfig();
    struct Case
    {
        int Signal;
        const char* Name;
        int ExitCode;
    };
    // Each expected exit code is 128 plus the signal's number: 128+15 for SIGTERM, 128+2 for
    // SIGINT, 128+1 for SIGHUP.
    for (const Case& c : {Case{SIGTERM, "SIGTERM", 143}, Case{SIGINT, "SIGINT", 130}, Case{SIGHUP, "SIGHUP", 129}}) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DataFile("Tavo.LOG"));
        QProcess run;
        StartLongWakeUp(run);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(run.processId()), c.Signal);
        ASSERT_TRUE(run.waitForFinished(10000));
        // The run is in a long wait when signalled; ending within 5 s shows the signal cuts that
        // wait short.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), c.ExitCode);
        const QString name = QLatin1String(c.Name);
        const QStringList log = LogMessages();
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: ") + name + QStringLiteral(" received: the run stops")));
        // The stop must be logged and the end action skipped, so no power call is made either.
        EXPECT_EQ(log.last(), QStringLiteral("End action skipped: the run was stopped by ") + name);
        EXPECT_TRUE(PowerCalls().isEmpty());
    }
}

// A desktop that logs out stops the program with SIGTERM or SIGHUP: the interactive program then ends as when its
// window is closed, its settings and window places saved, instead of dying on the spot.
TEST_F(RunEndsTest, InteractiveRunStoppedBySignalEndsAsWhenItsWindowIsClosed)
{
    struct Case
    {
        int Signal;
        const char* Name;
        int ExitCode;
    };
    QProcessEnvironment desktop = env;
    desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const Case& c : {Case{SIGTERM, "SIGTERM", 143}, Case{SIGHUP, "SIGHUP", 129}, Case{SIGINT, "SIGINT", 130}}) {
        SCOPED_TRACE(c.Name);
        // Hand-written: the program's own save adds its version.
        WriteConfig("[Globals]\r\nEPGDestination=1\r\nIP=127.0.0.1\r\n");
        // Removed first, so its existence afterwards proves the window places were saved by this
        // run.
        QFile::remove(DataFile("Tavo.Visuals.ini"));
        QProcess window;
        window.setProcessEnvironment(desktop);
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(Tavo, {});
        ASSERT_TRUE(window.waitForStarted());
        ASSERT_TRUE(WaitForFile(LockFile()));
        ::kill(static_cast<pid_t>(window.processId()), c.Signal);
        ASSERT_TRUE(window.waitForFinished(20000));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), c.ExitCode);
        const QByteArray config = ReadFile(DataFile("Config.ini"));
        EXPECT_TRUE(config.contains("VersionInt=")) << config.toStdString();
        EXPECT_TRUE(config.contains("IP=127.0.0.1")) << config.toStdString();
        EXPECT_TRUE(QFile::exists(DataFile("Tavo.Visuals.ini")));
        // A lock file left behind would show the program died instead of ending in order.
        EXPECT_FALSE(QFile::exists(LockFile()));
    }
}

TEST_F(RunEndsTest, RunStuckAfterAStopSignalIsEndedWithItsLog)
{
    // A mail server that takes the connection and never greets keeps the end action waiting.
    QTcpServer mailServer;
    // The server accepts connections but is never read from, so the report mail hangs while the
    // end action waits for it.
    ASSERT_TRUE(mailServer.listen(QHostAddress::LocalHost));
    WriteInstalledConfig(
        "ActivateEmail=1\r\nSMTPServer=127.0.0.1\r\nSMTPPort=" + QByteArray::number(mailServer.serverPort()) +
        "\r\nSenderEmail=tavo@example.org\r\nToEmail=me@example.org\r\nSendEmailIndex=1\r\n");
    // The mail server's greeting is part of connecting.
    env.insert(QStringLiteral("TAVO_CONNECT_TIMEOUT"), QStringLiteral("120"));
    env.insert(QStringLiteral("TAVO_STALL_TIMEOUT"), QStringLiteral("120"));
    QProcess run;
    StartTavo(run, {QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")});
    ASSERT_TRUE(mailServer.waitForNewConnection(10000));

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(15000));
    // Between 4 and 10 s: the run gets its grace time after SIGTERM (5 s, as the last log line
    // says) and is then ended, not at once and not by the test's own timeout.
    EXPECT_GT(clock.elapsed(), 4000);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(run.exitCode(), 143);
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_EQ(log.last(), QStringLiteral("ERROR: The run did not end within 5 s after SIGTERM and is ended now"));
    EXPECT_TRUE(PowerCalls().isEmpty());
}

TEST_F(RunEndsTest, GrabberThatNeverEndsIsStoppedAtItsTimeLimitAndTheRunEnds)
{
    // The grabber ignores the polite request to end, and its pid tells whether it is gone afterwards.
    const QString grabber = dir.filePath(QStringLiteral("stuck-grabber.sh"));
    const QString pidFile = dir.filePath(QStringLiteral("grabber.pid"));
    // The script writes its own pid, then ignores SIGTERM and loops forever, so only a harder stop
    // ends it.
    WriteFile(grabber, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\ntrap '' TERM\nwhile :; do sleep 0.2; done\n");
    ASSERT_TRUE(QFile::setPermissions(grabber, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    WriteDownloadJob(grabber); // a program, not a URL, as the job's grabber
    env.insert(QStringLiteral("TAVO_GRABBER_TIME_LIMIT"), QStringLiteral("2"));

    QElapsedTimer clock;
    clock.start();
    // The grab fails, so the import after it is skipped and the run exits 1.
    EXPECT_EQ(RunTavo({QStringLiteral("-xGrabThenImport"), QStringLiteral("-eStandby")}), 1);
    // The grabber's two-second limit must pass before the run can go on, so a shorter run would
    // mean it was not waited for.
    EXPECT_GT(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 20000);

    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: The grabber did not end within 2 s and was stopped: ") + grabber))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Grabber run failed")));
    // A failed grab imports nothing, and the run still ends with its end action.
    EXPECT_TRUE(log.filter(QStringLiteral("Paired <programme> items found")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
    EXPECT_EQ(ReadFile(DataFile("guide.xml")), OldGuide);
    const pid_t pid = ReadFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 only checks that the process exists; a non-zero result means the grabber is gone.
    EXPECT_NE(::kill(pid, 0), 0) << "the grabber still runs";
}

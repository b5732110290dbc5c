/*
 * Drives TSilentRun through its end action, wake-up timer, import and grab paths, using a fake
 * DVBViewer and a shell script that records the power requests it gets. Before every test the
 * fixture resets the globals the run reads: Silent, RunMode, EndAction, ErrorType, the settings
 * and the job list. It also starts a buffered log and installs the fake, which TearDown removes
 * again. Each test builds a TSilentRun with default or injected TSilentServices and spies on
 * Finished. It then checks the fake's questions and commands, the recorder file and the log text.
 */
#include "app/USilentRun.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// One application object serves the whole test binary, so QSignalSpy::wait and queued signals have
// an event loop; QCoreApplication keeps a reference to argc, so the arguments live at namespace
// scope.
int Argc = 1;
char Arg0[] = "test_app";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// Plays a running DVBViewer: answers the question box as told and records what it is asked.
class TFakeDVBViewer final : public TDVBViewerAccess
{
public:
    bool IsRunning() override { return Running; }
    QString ProgramFolder() override { return Folder; }
    // Records all five arguments, with the timeout as text, so a test compares one QStringList.
    // When FailQuestion is set it throws before recording, so Questions stays empty.
    int ShowQuestionBox(const QString& title, const QString& line1, const QString& line2, int timeout,
                        const QString& button) override
    {
        if (FailQuestion)
            throw TavoException(QStringLiteral("connection lost"));
        Questions.append(QStringList{title, line1, line2, QString::number(timeout), button});
        return Answer;
    }
    // Commands keep their order, so a test can check that one command is sent before another.
    void SendCommand(int action) override { Commands.append(action); }
    // The paths are ignored. The error text is written only when a pointer is given, and Running
    // takes the outcome so a later IsRunning sees the launched program.
    bool Launch(const QString&, const QString&, QString* error) override
    {
        ++Launches;
        if (!LaunchWorks && error)
            *error = QStringLiteral("no such program");
        Running = LaunchWorks;
        return LaunchWorks;
    }

    // Defaults: not running, questions answered with 0 (the answer the tests expect to go ahead),
    // launches succeed. Folder matches the folder of DVBViewerFileName set in SetUp.
    bool Running = false;
    bool FailQuestion = false;
    bool LaunchWorks = true;
    int Answer = 0;
    int Launches = 0;
    QString Folder = QStringLiteral("/opt/DVBViewer/");
    QList<QStringList> Questions;
    QList<int> Commands;
};

struct SilentRunTest : ::testing::Test
{
    // The script appends its arguments as one line to power.txt, and TAVO_POWER_COMMAND points the
    // run at it, so PowerCalls shows every power request. The ASSERT aborts the test when the
    // script cannot be written.
    void SetUp() override
    {
        Silent = true;
        RunMode = TRunMode::rmImport;
        EndAction = TEndAction::eaNone;
        ErrorType = 0;
        GlobalSettings() = TGlobalSettings();
        GlobalSettings().DVBViewerFileName = QStringLiteral("/opt/DVBViewer/DVBViewer.exe");
        XMLTVJobList().clear();
        StartLog(true);
        SetDVBViewerAccess(&dvbviewer);
        recorder = dir.filePath(QStringLiteral("power.txt"));
        const QString script = dir.filePath(QStringLiteral("power.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // echo "$@" joins the arguments with spaces, so a single request such as suspend reads
        // back as exactly that word.
        f.write("#!/bin/sh\necho \"$@\" >> '" + recorder.toUtf8() + "'\n");
        f.close();
        // The owner-exec bit lets the script be started directly, through its shebang line.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("TAVO_POWER_COMMAND", script.toUtf8());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the fixture member it points to is destroyed.
        SetDVBViewerAccess(nullptr);
        DiscardLog();
        XMLTVJobList().clear();
        ErrorType = 0;
    }

    // Lines are joined with '\n', so a search for "text\n" also proves that another line follows
    // it.
    QString Log() const { return LogLines().join(QLatin1Char('\n')); }
    QString PowerCalls() const
    {
        QFile f(recorder);
        // The recorder file exists only after a first call, so no call gives an empty string.
        // trimmed drops echo's final newline.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    // Finished may already have fired synchronously inside the call under test, so the count is
    // checked first; otherwise wait would time out after 5 s.
    static bool WaitFinished(QSignalSpy& finished) { return finished.count() > 0 || finished.wait(5000); }

    QTemporaryDir dir;
    QString recorder;
    TFakeDVBViewer dvbviewer;
};

// A job with only GrabbedFile set; an empty name makes a job the import skips.
TJobSettings ImportJob(const QString& file)
{
    TJobSettings job;
    job.GrabbedFile = file;
    return job;
}

} // namespace

TEST_F(SilentRunTest, EndActionWithoutDVBViewerSuspendsThePC)
{
    const struct
    {
        TEndAction action;
        const char* expected;
    } cases[] = {{TEndAction::eaNone, ""}, {TEndAction::eaStandby, "suspend"}, {TEndAction::eaHibernate, "hibernate"}};
    for (const auto& c : cases) {
        // Removing the recorder lets each case see only its own power call; eaNone expects none at
        // all.
        QFile::remove(recorder);
        EndAction = c.action;
        TSilentRun run({});
        QSignalSpy finished(&run, &TSilentRun::Finished);
        run.ExecuteEndAction(QStringLiteral("File not Found"));
        EXPECT_EQ(PowerCalls(), QString::fromLatin1(c.expected));
    }
    // Checked after the loop, over the log of all three runs; the message passed in is logged with
    // an ERROR prefix.
    EXPECT_TRUE(Log().contains(QStringLiteral("ExecuteEndAction called\n")));
    EXPECT_TRUE(Log().contains(QStringLiteral("ERROR: File not Found")));
}

// With DVBViewer running, standby is offered in a question box first: 300 appears both in the
// title and as the timeout. The command goes to DVBViewer and the power script is not called.
TEST_F(SilentRunTest, EndActionAsksDVBViewerFirst)
{
    dvbviewer.Running = true;
    EndAction = TEndAction::eaStandby;
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    run.ExecuteEndAction(QString());
    ASSERT_EQ(dvbviewer.Questions.size(), 1);
    EXPECT_EQ(dvbviewer.Questions[0],
              (QStringList{QStringLiteral("Tavo: Standby/Slumber in 300 min"),
                           QStringLiteral("(OSD-Exit/OSD-Menu: Do it now!)"), QStringLiteral("Do you want this?"),
                           QStringLiteral("300"), QStringLiteral("NO")}));
    EXPECT_EQ(dvbviewer.Commands, (QList<int>{12324}));
    EXPECT_TRUE(PowerCalls().isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("OSD warning window closed, DoEndAction = True")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Standby request sent to DVBViewer\n")));
    // endsWith shows "EndAction executed" is the last line logged.
    EXPECT_TRUE(Log().endsWith(QStringLiteral("EndAction executed")));
}

TEST_F(SilentRunTest, AnsweringNoCancelsTheEndAction)
{
    dvbviewer.Running = true;
    // Answer 1 cancels the action: no command, no power call.
    dvbviewer.Answer = 1;
    EndAction = TEndAction::eaHibernate;
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    run.ExecuteEndAction(QString());
    EXPECT_TRUE(dvbviewer.Commands.isEmpty());
    EXPECT_TRUE(PowerCalls().isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("DoEndAction = False")));
}

// Each row gives OnEndAction, whether this run launched DVBViewer, the end action, the expected
// commands and the number of questions. With eaNone, 0 never closes DVBViewer, 1 closes it only if
// this run launched it, and 2 always closes it. Hibernate with 2 sends two commands in order.
TEST_F(SilentRunTest, ClosingDVBViewerFollowsOnEndAction)
{
    const struct
    {
        int onEndAction;
        bool launched;
        TEndAction action;
        QList<int> commands;
        int questions;
    } cases[] = {
        {0, true, TEndAction::eaNone, {}, 0},
        {1, false, TEndAction::eaNone, {}, 0},
        {1, true, TEndAction::eaNone, {12326}, 1},
        {2, false, TEndAction::eaNone, {12326}, 1},
        {2, false, TEndAction::eaHibernate, {12323, 12326}, 1},
        {0, false, TEndAction::eaStandby, {12324}, 1},
    };
    for (const auto& c : cases) {
        // Reassigning the member resets Commands and Questions per case and keeps the address
        // installed in SetUp valid.
        dvbviewer = TFakeDVBViewer();
        dvbviewer.Running = true;
        GlobalSettings().OnEndAction = c.onEndAction;
        // The 7 shows up in the close question's title, "Close DVBViewer in 7 min".
        GlobalSettings().CloseDVBViewerWarningTimeout = 7;
        EndAction = c.action;
        TSilentRun run({});
        QSignalSpy finished(&run, &TSilentRun::Finished);
        run.DVBViewerLaunched = c.launched;
        run.ExecuteEndAction(QString());
        EXPECT_EQ(dvbviewer.Commands, c.commands) << c.onEndAction << c.launched;
        ASSERT_EQ(dvbviewer.Questions.size(), c.questions);
        if (c.questions && c.action == TEndAction::eaNone) {
            EXPECT_EQ(dvbviewer.Questions[0][0], QStringLiteral("Tavo: Close DVBViewer in 7 min"));
        }
    }
}

// An exception from the question box is logged, and the run falls back to the power command.
TEST_F(SilentRunTest, FailingDVBViewerFallsBackToSuspending)
{
    dvbviewer.Running = true;
    dvbviewer.FailQuestion = true;
    EndAction = TEndAction::eaStandby;
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    run.ExecuteEndAction(QString());
    EXPECT_TRUE(Log().contains(QStringLiteral("ERROR: Creating/using TDVBViewer for EndAction")));
    EXPECT_EQ(PowerCalls(), QStringLiteral("suspend"));
}

TEST_F(SilentRunTest, InteractiveRunsNeverPerformAnEndAction)
{
    // An interactive run does nothing here, not even the "ExecuteEndAction called" line.
    Silent = false;
    EndAction = TEndAction::eaStandby;
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    run.ExecuteEndAction(QString());
    EXPECT_TRUE(PowerCalls().isEmpty());
    EXPECT_FALSE(Log().contains(QStringLiteral("ExecuteEndAction")));
}

// With WakeUpMinutes 2 the end action runs at tick 3, one more than the minutes. The small tick
// interval keeps the test short.
TEST_F(SilentRunTest, WakeUpWaitsOneTickMoreThanTheMinutes)
{
    RunMode = TRunMode::rmWakeUp;
    EndAction = TEndAction::eaStandby;
    WakeUpMinutes = 2;
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    run.SetTickInterval(5);
    run.InitializeSuspendTimer();
    ASSERT_TRUE(WaitFinished(finished));
    EXPECT_EQ(run.TimerTick, 3);
    EXPECT_EQ(PowerCalls(), QStringLiteral("suspend"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Good morning?, at your service!\n")));
    EXPECT_TRUE(Log().contains(QStringLiteral("WakeUp PC: RunMode = WakeUp\n")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Time for a sleep?: Executing EndAction\n")));
}

TEST_F(SilentRunTest, ImportWithoutJobsEndsAtOnce)
{
    // Neither a job without a file nor one marked DontImportFile counts, so the import reports
    // that no jobs were found and returns false.
    XMLTVJobList().append(ImportJob(QString()));
    TJobSettings skipped = ImportJob(QStringLiteral("a.xml"));
    skipped.DontImportFile = true;
    XMLTVJobList().append(skipped);
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    EXPECT_FALSE(run.SilentImportEPG());
    EXPECT_TRUE(Log().contains(QStringLiteral("OSD ErrorMessage: No XMLTV Jobs found!")));
    EXPECT_TRUE(Log().contains(QStringLiteral("ERROR: No XMLTV Jobs found!")));
}

TEST_F(SilentRunTest, ImportRefusesAnotherDVBViewer)
{
    XMLTVJobList().append(ImportJob(QStringLiteral("a.xml")));
    dvbviewer.Running = true;
    // A running DVBViewer from another folder is refused without a launch attempt, and its folder
    // is logged as its own OSD line.
    dvbviewer.Folder = QStringLiteral("/other/DVBViewer/");
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    EXPECT_FALSE(run.SilentImportEPG());
    EXPECT_TRUE(Log().contains(QStringLiteral("OSD ErrorMessage: Connected to wrong DVBViewer:\n")));
    EXPECT_TRUE(Log().contains(QStringLiteral("OSD ErrorMessage: /other/DVBViewer/\n")));
    EXPECT_EQ(dvbviewer.Launches, 0);
}

TEST_F(SilentRunTest, ImportLaunchesDVBViewerAndRunsTheThread)
{
    // The middle job has no file, so the factory gets two files. b.xml keeps its job-list index 2,
    // not its position 1 among the files.
    XMLTVJobList() = {ImportJob(QStringLiteral("a.xml")), ImportJob(QString()), ImportJob(QStringLiteral("b.xml"))};
    GlobalSettings().OnEndAction = 1;
    QList<TImportFile> handed;
    TSilentServices services;
    services.CreateImportThread = [&handed](const QList<TImportFile>& files) {
        handed = files;
        // The thread only sets error 15. The test expects the run to report it as "Import EPG
        // Error" and "File not Found".
        return QThread::create([] { SetErrorTypeIfNone(15); });
    };
    TSilentRun run(services);
    QSignalSpy finished(&run, &TSilentRun::Finished);
    // Shortens the pause the run takes after launching DVBViewer.
    run.LaunchSettleMilliseconds = 1;
    // true means the thread started; the end of the run is reported later through Finished.
    ASSERT_TRUE(run.SilentImportEPG());
    ASSERT_TRUE(WaitFinished(finished));
    EXPECT_TRUE(run.DVBViewerLaunched);
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[1].FileName, QStringLiteral("b.xml"));
    EXPECT_EQ(handed[1].JobIndex, 2);
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("DVBViewer is NOT running at start of import\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("DVBViewer launched successfully\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("SilentImportEPG: RunMode = Import\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("OSD ErrorMessage: Import EPG Error\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("PostMessage(Handle, EXIT_MESSAGE, 1, 0)\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: File not Found")));
    // This run launched DVBViewer, so the end action closes it again.
    EXPECT_EQ(dvbviewer.Commands, (QList<int>{12326}));
}

TEST_F(SilentRunTest, ImportThreadThatCannotBeCreatedEndsTheRun)
{
    XMLTVJobList().append(ImportJob(QStringLiteral("a.xml")));
    GlobalSettings().EPGDestination = 1;
    TSilentServices services;
    // The exception is caught, logged both as OSD message and ERROR, and SilentImportEPG returns
    // false before any launch.
    services.CreateImportThread = [](const QList<TImportFile>&) -> QThread* {
        throw TavoException(QStringLiteral("out of threads"));
    };
    TSilentRun run(services);
    QSignalSpy finished(&run, &TSilentRun::Finished);
    EXPECT_FALSE(run.SilentImportEPG());
    EXPECT_EQ(dvbviewer.Launches, 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("OSD ErrorMessage: Creating ImportEpgThread")));
    EXPECT_TRUE(Log().contains(QStringLiteral("ERROR: Creating ImportEpgThread")));
}

TEST_F(SilentRunTest, GrabOutcomes)
{
    RunMode = TRunMode::rmGrab;
    {
        TSilentRun run({});
        QSignalSpy finished(&run, &TSilentRun::Finished);
        EXPECT_TRUE(run.SilentGrabEPG());
        EXPECT_TRUE(WaitFinished(finished));
        EXPECT_TRUE(Log().contains(QStringLiteral("ERROR: No Grabber(s) found!")));
    }

    TJobSettings job = ImportJob(QStringLiteral("a.xml"));
    job.Grabber = QStringLiteral("/usr/bin/grab");
    XMLTVJobList() = {job};
    TSilentServices services;
    // The injected sequence calls done synchronously after setting error 13, whose text must reach
    // the log in place of "Success!".
    services.RunGrabSequence = [](const TJobList& jobs, std::function<void()> done) {
        EXPECT_EQ(jobs.size(), 1);
        SetErrorTypeIfNone(13);
        done();
    };
    TSilentRun run(services);
    QSignalSpy finished(&run, &TSilentRun::Finished);
    EXPECT_TRUE(run.SilentGrabEPG());
    EXPECT_TRUE(WaitFinished(finished));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("GrabEPG: RunMode = Grab\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("OSD ErrorMessage: Running Grabber(s)/URL download(s)\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: ") + ErrorTypeText(13)));
    EXPECT_FALSE(log.contains(QStringLiteral("Success!")));
}

TEST_F(SilentRunTest, GrabThenImportWithoutGrabbersGoesOnToTheImport)
{
    // In rmGrabThenImport a missing grabber is logged as OK, and the run goes on to the import.
    RunMode = TRunMode::rmGrabThenImport;
    XMLTVJobList() = {ImportJob(QStringLiteral("a.xml"))};
    GlobalSettings().EPGDestination = 1;
    bool imported = false;
    TSilentServices services;
    services.CreateImportThread = [&imported](const QList<TImportFile>&) {
        imported = true;
        return QThread::create([] {});
    };
    TSilentRun run(services);
    QSignalSpy finished(&run, &TSilentRun::Finished);
    EXPECT_TRUE(run.SilentGrabEPG());
    EXPECT_TRUE(WaitFinished(finished));
    EXPECT_TRUE(imported);
    EXPECT_TRUE(Log().contains(QStringLiteral("OK No Grabber(s) found!\n")));
    EXPECT_TRUE(Log().contains(QStringLiteral("OSD Message: Import EPG Finished\n")));
}

TEST_F(SilentRunTest, StopSignalEndsTheImportThroughTheExitRequestWithoutTheEndAction)
{
    XMLTVJobList().append(ImportJob(QStringLiteral("a.xml")));
    GlobalSettings().EPGDestination = 1;
    EndAction = TEndAction::eaStandby;
    TSilentServices services;
    services.CreateImportThread = [](const QList<TImportFile>&) {
        // Polls every 5 ms until the run asks the thread to stop or some error is set, so only
        // StopBySignal ends it.
        return QThread::create([] {
            while (!QThread::currentThread()->isInterruptionRequested() && ErrorType == 0)
                QThread::msleep(5);
        });
    };
    TSilentRun run(services);
    QSignalSpy finished(&run, &TSilentRun::Finished);
    ASSERT_TRUE(run.SilentImportEPG());
    run.StopBySignal(QStringLiteral("SIGHUP"));
    ASSERT_TRUE(WaitFinished(finished));
    EXPECT_EQ(finished.count(), 1);
    // The stop sets ErrorType 3. The end action is still called but skipped, with the signal named
    // in the last log line.
    EXPECT_EQ(ErrorType, 3);
    EXPECT_TRUE(PowerCalls().isEmpty());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("PostMessage(Handle, EXIT_MESSAGE, 1, 0)\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("End action skipped: the run was stopped by SIGHUP")));
}

TEST_F(SilentRunTest, StopSignalDuringTheWakeUpEndsTheRunOnce)
{
    RunMode = TRunMode::rmWakeUp;
    EndAction = TEndAction::eaHibernate;
    WakeUpMinutes = 0;
    TSilentRun run({});
    QSignalSpy finished(&run, &TSilentRun::Finished);
    // A 60 s tick keeps the timer from firing, so only the signals end the run.
    run.SetTickInterval(60000);
    run.InitializeSuspendTimer();
    run.StopBySignal(QStringLiteral("SIGTERM"));
    // The second signal must have no effect. The last log line naming SIGTERM shows that only the
    // first signal counted.
    run.StopBySignal(QStringLiteral("SIGINT"));
    ASSERT_TRUE(WaitFinished(finished));
    // Lets any queued second Finished arrive before it is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Log().count(QStringLiteral("ExecuteEndAction called")), 1);
    EXPECT_TRUE(Log().endsWith(QStringLiteral("End action skipped: the run was stopped by SIGTERM")));
    EXPECT_TRUE(PowerCalls().isEmpty());
}

/*
 * Drives TSilentRun through the grab and grab-then-import modes with the real grab sequence and
 * small shell-script grabbers in a temporary data folder. Each test fills the global job list,
 * sets the global RunMode and settings, starts SilentGrabEPG and waits for the Finished signal.
 * The outcome is read from the log, the global ErrorType, an order file the scripts append to, and
 * a count of import threads. Imports go through an injected CreateImportThread, so the files
 * handed over are recorded and no import runs.
 */
#include "app/USilentRun.h"
#include "jobs/UGrabSequence.h"

#include "TestSupport.h"
#include "core/UDVBViewerAccess.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USettings.h"

#include <QFile>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// A silent run of the grab modes with the real grab sequence; DVBViewer is not running and the end action
// does nothing, so the run ends in the log.
struct SilentGrabTest : ::testing::Test
{
    // These globals outlive a test, so SetUp resets each of them: silence, end action, error code,
    // settings, job list, DVBViewer access and the log.
    void SetUp() override
    {
        EnsureApplication();
        Silent = true;
        EndAction = TEndAction::eaNone;
        ErrorType = 0;
        GlobalSettings() = TGlobalSettings();
        XMLTVJobList().clear();
        SetDVBViewerAccess(nullptr);
        DiscardLog();
        StartLog(true);
        services.RunGrabSequence = &RunGrabSequence;
        services.StopGrabSequence = &StopGrabSequence;
        // Records the files and returns a thread whose body does nothing, so a requested import is
        // counted without anything being read.
        services.CreateImportThread = [this](const QList<TImportFile>& files) {
            importFiles = files;
            ++importsCreated;
            return QThread::create([] {});
        };
    }
    void TearDown() override
    {
        DiscardLog();
        Silent = false;
        XMLTVJobList().clear();
    }

    // A grabber that records its turn and writes its guide, when it has one.
    void AddGrabber(const QString& name, const QString& file, bool writesGuide = true)
    {
        // Each script finds its folder from `$0`, so order.txt and the guide land beside it
        // whatever the working directory is; the appended name records the order in which jobs
        // ran.
        QByteArray script = "#!/bin/sh\necho " + name.toUtf8() + " >> \"$(dirname \"$0\")/order.txt\"\n";
        if (writesGuide && !file.isEmpty())
            script += "echo '<tv/>' > \"$(dirname \"$0\")/" + file.toUtf8() + "\"\n";
        folder.WriteFile(name, script, true);
        TJobSettings job;
        job.Grabber = name;
        job.GrabbedFile = file;
        XMLTVJobList().append(job);
    }

    // Runs the mode until the run reports its end; returns the log.
    QString RunMode_(TRunMode mode)
    {
        RunMode = mode;
        TSilentRun run(services);
        bool finished = false;
        // The connection uses `run` as its context, so it is dropped together with the run when
        // this function returns.
        QObject::connect(&run, &TSilentRun::Finished, &run, [&] { finished = true; });
        run.SilentGrabEPG();
        WaitFor([&] { return finished; });
        return LogLines().join(QLatin1Char('\n'));
    }

    TTempDataFolder folder;
    TSilentServices services;
    QList<TImportFile> importFiles;
    int importsCreated = 0;
};

TEST_F(SilentGrabTest, GrabRunsEveryJobInOrderAndEndsWithTheEndAction)
{
    AddGrabber(QStringLiteral("one.sh"), QStringLiteral("one.xml"));
    XMLTVJobList().append(TJobSettings()); // no grabber: not visited
    AddGrabber(QStringLiteral("two.sh"), QString());
    const QString log = RunMode_(TRunMode::rmGrab);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("order.txt")), QByteArray("one.sh\ntwo.sh\n"));
    EXPECT_EQ(ErrorType, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("GrabEPG: RunMode = Grab")));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished running grabber(s)\r\nSuccess!")));
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_FALSE(log.contains(QStringLiteral("ERROR")));
    // The second grabber starts only after the first finishes, so jobs run one at a time.
    EXPECT_LT(log.indexOf(QStringLiteral("Finished: ") + folder.FilePath(QStringLiteral("one.sh"))),
              log.indexOf(QStringLiteral("Running: ") + folder.FilePath(QStringLiteral("two.sh"))));
    EXPECT_EQ(importsCreated, 0);
}

TEST_F(SilentGrabTest, GrabWithoutGrabbersEndsWithNoGrabbersFound)
{
    TJobSettings fileOnly;
    fileOnly.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList().append(fileOnly);
    const QString log = RunMode_(TRunMode::rmGrab);
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("ERROR: No Grabber(s) found!")));
    EXPECT_EQ(importsCreated, 0);
}

TEST_F(SilentGrabTest, FailingJobEndsTheRunWithItsError)
{
    TJobSettings missing;
    missing.Grabber = QStringLiteral("missing.sh");
    XMLTVJobList().append(missing);
    AddGrabber(QStringLiteral("after.sh"), QStringLiteral("after.xml"));
    const QString log = RunMode_(TRunMode::rmGrabThenImport);
    // The missing grabber stops the run with error 15 before after.sh, so nothing is written to
    // order.txt.
    EXPECT_EQ(ErrorType, 15);
    EXPECT_TRUE(folder.ReadFile(QStringLiteral("order.txt")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: File not Found")));
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_EQ(importsCreated, 0);
}

// A silent run never reports success without a guide: a grabber that ends well but writes nothing fails the run,
// and so does one that leaves the guide of the last run as it was.
TEST_F(SilentGrabTest, GrabberThatWritesNoGuideFailsTheRunAndNoImportFollows)
{
    for (const bool guideOfLastRun : {false, true}) {
        SCOPED_TRACE(guideOfLastRun ? "guide of the last run" : "no guide");
        // Each pass resets the job list, log, import count and leftover files by hand, because the
        // fixture's SetUp runs only once per test.
        XMLTVJobList().clear();
        DiscardLog();
        StartLog(true);
        importsCreated = 0;
        QFile::remove(folder.FilePath(QStringLiteral("order.txt")));
        QFile::remove(folder.FilePath(QStringLiteral("none.xml")));
        if (guideOfLastRun)
            folder.WriteFile(QStringLiteral("none.xml"), "<tv/>");
        // idle.sh records its turn but writes no guide, and after.sh must never run, as order.txt
        // shows.
        AddGrabber(QStringLiteral("idle.sh"), QStringLiteral("none.xml"), false);
        AddGrabber(QStringLiteral("after.sh"), QStringLiteral("after.xml"));
        GlobalSettings().EPGDestination = 1;
        const QString log = RunMode_(TRunMode::rmGrabThenImport);
        const QString reason = guideOfLastRun ? QStringLiteral("the grabber left none.xml unchanged")
                                              : QStringLiteral("the grabber ended without writing none.xml");
        // Both cases end with error 13, and the log names the path that was looked for.
        EXPECT_EQ(ErrorType, 13);
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: ") + reason + QStringLiteral(" (looked for ") +
                                 folder.FilePath(QStringLiteral("none.xml")) + QLatin1Char(')')))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Grabber run failed")));
        EXPECT_FALSE(log.contains(QStringLiteral("Success!")));
        EXPECT_EQ(folder.ReadFile(QStringLiteral("order.txt")), QByteArray("idle.sh\n"));
        EXPECT_EQ(importsCreated, 0);
    }
}

TEST_F(SilentGrabTest, GrabThenImportRequestsTheImportAfterSuccess)
{
    AddGrabber(QStringLiteral("one.sh"), QStringLiteral("one.xml"));
    GlobalSettings().EPGDestination = 1; // DMS: no DVBViewer to launch
    const QString log = RunMode_(TRunMode::rmGrabThenImport);
    EXPECT_EQ(importsCreated, 1);
    ASSERT_EQ(importFiles.size(), 1);
    // The import receives the file name as the job stores it, not a full path.
    EXPECT_EQ(importFiles.at(0).FileName, QStringLiteral("one.xml"));
    EXPECT_LT(log.indexOf(QStringLiteral("Finished running grabber(s)")),
              log.indexOf(QStringLiteral("SilentImportEPG: RunMode = GrabThenImport")));
}

TEST_F(SilentGrabTest, GrabThenImportWithoutGrabbersStillImports)
{
    TJobSettings fileOnly;
    fileOnly.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList().append(fileOnly);
    GlobalSettings().EPGDestination = 1;
    const QString log = RunMode_(TRunMode::rmGrabThenImport);
    // In grab-then-import, having no grabber is not an error: the run logs OK and still imports
    // the file-only job.
    EXPECT_TRUE(log.contains(QStringLiteral("OK No Grabber(s) found!")));
    EXPECT_EQ(importsCreated, 1);
}

TEST_F(SilentGrabTest, StopSignalEndsTheRunningGrabberAndNothingAfterIt)
{
    // The grabber says it started and then takes its time; its process id tells whether it is still there.
    folder.WriteFile(QStringLiteral("slow.sh"), "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.txt\"\nexec sleep 60\n",
                     true);
    // The script writes its pid and then execs sleep, so that pid belongs to the sleeping process
    // itself, and the check after the stop looks at the grabber and not at a leftover shell.
    TJobSettings slow;
    slow.Grabber = QStringLiteral("slow.sh");
    slow.GrabbedFile = QStringLiteral("slow.xml");
    XMLTVJobList().append(slow);
    AddGrabber(QStringLiteral("after.sh"), QStringLiteral("after.xml"));
    GlobalSettings().EPGDestination = 1;

    RunMode = TRunMode::rmGrabThenImport;
    TSilentRun run(services);
    bool finished = false;
    QObject::connect(&run, &TSilentRun::Finished, &run, [&] { finished = true; });
    run.SilentGrabEPG();
    // The stop is sent only once the grabber has written its pid, so it reaches a grabber that is
    // running.
    WaitFor([&] { return !folder.ReadFile(QStringLiteral("pid.txt")).isEmpty(); });
    const pid_t grabber = folder.ReadFile(QStringLiteral("pid.txt")).trimmed().toInt();
    ASSERT_GT(grabber, 0);
    run.StopBySignal(QStringLiteral("SIGTERM"));
    WaitFor([&] { return finished; });

    ASSERT_TRUE(finished);
    EXPECT_EQ(ErrorType, 3);
    // Signal 0 only tests whether the process exists, so a non-zero result means the stop ended
    // it.
    EXPECT_NE(::kill(grabber, 0), 0) << "the grabber still runs";
    EXPECT_TRUE(folder.ReadFile(QStringLiteral("order.txt")).isEmpty());
    EXPECT_EQ(importsCreated, 0);
    const QString log = LogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Stopped: ") + folder.FilePath(QStringLiteral("slow.sh"))));
    // A stopped run ends with error 3, runs neither after.sh nor the import, and skips the end
    // action.
    EXPECT_TRUE(log.endsWith(QStringLiteral("End action skipped: the run was stopped by SIGTERM")));
}

} // namespace

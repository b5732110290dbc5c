/*
 * Drives the silent run modes on the main thread. SilentGrabEPG, SilentImportEPG, SilentAutoPair
 * and InitializeSuspendTimer each start a mode. The grab sequence and the worker threads report
 * back through GrabSequenceDone, ImportFinished and AutoPairAnalysed, which post a queued
 * ExitRequest; that request may join the thread, then runs the end action and emits Finished. The
 * end action mails the report, then either suspends the machine or, while DVBViewer runs, asks on
 * its OSD before standby, hibernate or close. StopBySignal interrupts whichever stage is active,
 * and FFinished lets Finished fire at most once.
 */
#include "app/USilentRun.h"

#include "core/UDVBViewerAccess.h"
#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "pairing/UPairingsFile.h"
#include "pairing/USuggestedPairs.h"
#include "platform/UPlatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

namespace {

const QString Dashes = QString(70, QLatin1Char('-'));

} // namespace

// JobIndex is the position in the full job list, not in the result. For example, with jobs 0 to 2
// where job 1 has no GrabbedFile, the files carry indexes 0 and 2.
QList<TImportFile> ImportableFiles(const TJobList& jobs)
{
    QList<TImportFile> files;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const TJobSettings& job = jobs.at(i);
        if (!job.GrabbedFile.isEmpty() && !job.DontImportFile)
            files.append(TImportFile{job.GrabbedFile, static_cast<int>(i)});
    }
    return files;
}

QString ProgramFolderOf(const QString& fileName)
{
    // For example, /opt/dvbv/dvbviewer.exe gives /opt/dvbv/, the form CheckRunningDVBViewer
    // compares with the running DVBViewer's folder.
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

void Sleep(int milliseconds)
{
    // A local event loop runs until the single-shot timer quits it, so signals and queued calls
    // are still handled during the wait. Callers must recheck their state afterwards.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TJobList GrabbableJobs(const TJobList& jobs)
{
    TJobList result;
    for (const TJobSettings& job : jobs) {
        if (!job.Grabber.isEmpty())
            result.append(job);
    }
    return result;
}

TSilentRun::TSilentRun(TSilentServices services, QObject* parent) : QObject(parent), FServices(std::move(services))
{
    // Each tick is one minute, and TimerTicked counts the ticks against WakeUpMinutes.
    timEndAction.setInterval(60000);
    connect(&timEndAction, &QTimer::timeout, this, &TSilentRun::TimerTicked);
}

TSilentRun::~TSilentRun()
{
    // A worker still running when the run is destroyed is asked to stop and joined, so the thread
    // does not outlive this object.
    if (ImportEPGThread) {
        ImportEPGThread->requestInterruption();
        ImportEPGThread->wait();
    }
}

bool TSilentRun::SilentGrabEPG()
{
    const TJobList jobs = GrabbableJobs(XMLTVJobList());
    ErrorType = 0;
    LogMessage(Dashes);
    ShowOSDMessage(QStringLiteral("Starting EPG Grabber(s)"));
    LogMessage(QStringLiteral("GrabEPG: RunMode = ") + RunModeWord(RunMode));
    // With no grabbable jobs the sequence is treated as finished without jobs. A grab-only run
    // then ends, and grab-then-import goes on to the import.
    if (jobs.isEmpty()) {
        GrabSequenceDone(false);
        return true;
    }
    if (FServices.ShowTrayIcon)
        FServices.ShowTrayIcon();
    // Without the service the sequence counts as run and failed with error type 12, so
    // GrabSequenceDone reports the failure and posts the exit.
    if (!FServices.RunGrabSequence) {
        LogMessage(QStringLiteral("ERROR: Running grabbers is not available in this build"));
        SetErrorTypeIfNone(12);
        GrabSequenceDone(true);
        return true;
    }
    // While this is set, StopBySignal stops the sequence instead of posting the exit itself;
    // GrabSequenceDone clears it.
    FGrabRunning = true;
    FServices.RunGrabSequence(jobs, [this] { GrabSequenceDone(true); });
    return true;
}

void TSilentRun::GrabSequenceDone(bool hadJobs)
{
    FGrabRunning = false;
    const QString noGrabbers = QStringLiteral("No Grabber(s) found!");
    if (!hadJobs) {
        if (RunMode == TRunMode::rmGrab) {
            ShowOSDError(noGrabbers);
            ExecuteEndAction(noGrabbers);
            Finish();
            return;
        }
        LogMessage(QStringLiteral("OK ") + noGrabbers);
        StartImportRequest();
        return;
    }
    // A failed grab never imports, and there is no thread to join yet.
    if (ErrorType != 0) {
        ShowOSDError(QStringLiteral("Running Grabber(s)/URL download(s)"), QStringLiteral("Inspect LOG file"));
        LogMessage(ErrorLine(ErrorType));
        PostExitRequest(false);
        return;
    }
    LogMessage(QStringLiteral("Finished running grabber(s)\r\nSuccess!"));
    // The import starts from a queued call, after the done callback has returned to the event
    // loop.
    if (RunMode == TRunMode::rmGrab)
        PostExitRequest(false);
    else
        QMetaObject::invokeMethod(this, &TSilentRun::StartImportRequest, Qt::QueuedConnection);
}

void TSilentRun::StartImportRequest()
{
    // A stop that came after the grab sequence had ended has posted the exit request already.
    if (!FStopSignal.isEmpty())
        return;
    // A false result means the end action has already run, so only Finished remains to be emitted.
    if (!SilentImportEPG())
        Finish();
}

bool TSilentRun::SilentImportEPG()
{
    LogMessage(Dashes);
    // Set again only when this run launches DVBViewer, which decides the "close if launched" end
    // action.
    DVBViewerLaunched = false;
    const QList<TImportFile> files = ImportableFiles(XMLTVJobList());
    if (files.isEmpty()) {
        const QString text = QStringLiteral("No XMLTV Jobs found!");
        ShowOSDError(text);
        ExecuteEndAction(text);
        return false;
    }

    const TGlobalSettings& settings = GlobalSettings();
    // Only destination 0 involves DVBViewer here: it must be the configured one, and it is
    // launched when not running.
    if (settings.EPGDestination == 0) {
        if (FServices.ShowTrayIcon)
            FServices.ShowTrayIcon();
        if (!CheckRunningDVBViewer())
            return false;
        if (!LaunchDVBViewerWhenNeeded())
            return false;
        ShowOSDMessage(QStringLiteral("Starting XMLTV EPG Import"));
    }

    LogMessage(QStringLiteral("SilentImportEPG: RunMode = ") + RunModeWord(RunMode));
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    ErrorType = 0;
    try {
        if (!FServices.CreateImportThread)
            throw TavoException(QStringLiteral("The import is not available in this build"));
        QThread* thread = FServices.CreateImportThread(files);
        // The thread is held in a QPointer, which turns null once the thread object is deleted;
        // ExitRequest, StopBySignal and the destructor test it.
        ImportEPGThread = thread;
        connect(thread, &QThread::finished, this, &TSilentRun::ImportFinished);
        // The priority is clamped to 0..6, QThread's range from IdlePriority to
        // TimeCriticalPriority. For example, a setting of 9 runs at 6.
        thread->start(static_cast<QThread::Priority>(qBound(0, settings.ThreadPriority, 6)));
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') +
                   ExceptionMessage(e));
        const QString text = QStringLiteral("Creating ImportEpgThread");
        ShowOSDError(text);
        ExecuteEndAction(text);
        return false;
    }
    return true;
}

bool TSilentRun::SilentAutoPair()
{
    LogMessage(Dashes);
    LogMessage(QStringLiteral("AutoPair: RunMode = ") + RunModeWord(RunMode));
    const QList<TImportFile> files = ImportableFiles(XMLTVJobList());
    QString failure;
    if (files.isEmpty())
        failure = QStringLiteral("No XMLTV Jobs found!");
    else if (!FServices.CreatePairingThread)
        failure = QStringLiteral("The channel analysis is not available in this build");
    // Both failures take the same path: logged, given to the end action, and reported as not
    // started.
    if (!failure.isEmpty()) {
        LogMessage(QStringLiteral("ERROR: ") + failure);
        ExecuteEndAction(failure);
        return false;
    }
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    ErrorType = 0;
    QThread* thread = FServices.CreatePairingThread(files);
    ImportEPGThread = thread;
    connect(thread, &QThread::finished, this, &TSilentRun::AutoPairAnalysed);
    thread->start(static_cast<QThread::Priority>(qBound(0, GlobalSettings().ThreadPriority, 6)));
    return true;
}

void TSilentRun::AutoPairAnalysed()
{
    // Suggestions are added only after an analysis that had no error and was not stopped. In every
    // case the lists are cleared and the exit request joins the thread.
    if (ErrorType == 0 && FStopSignal.isEmpty()) {
        try {
            const TAutoPairResult result =
                AddSuggestedPairs(GlobalSettings().AutoPairMinScore, DataFolder() + QStringLiteral("Tavo.Pairing.tsv"));
            for (const QString& line : result.LogLines)
                LogMessage(line);
        } catch (const std::exception& e) {
            LogMessage(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') +
                       ExceptionMessage(e));
            SetErrorTypeIfNone(9);
        }
    }
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    ClearXMLTVChannels();
    PostExitRequest(true);
}

bool TSilentRun::CheckRunningDVBViewer()
{
    // A DVBViewer that is not running passes, and so does one whose folder cannot be read. Only a
    // readable, different folder stops the import.
    if (!DVBViewerIsRunning())
        return true;
    QString runningFolder;
    try {
        runningFolder = DVBViewerAccess()->ProgramFolder();
    } catch (const std::exception&) {
        return true;
    }
    const QString configured = ProgramFolderOf(GlobalSettings().DVBViewerFileName);
    // The comparison ignores case, so folders that differ only in case count as the same.
    if (runningFolder.compare(configured, Qt::CaseInsensitive) == 0)
        return true;
    const QString text = QStringLiteral("Connected to wrong DVBViewer:");
    ShowOSDError(text, runningFolder);
    ExecuteEndAction(text);
    return false;
}

bool TSilentRun::LaunchDVBViewerWhenNeeded()
{
    if (DVBViewerIsRunning()) {
        LogMessage(QStringLiteral("DVBViewer is running at start of import"));
        return true;
    }
    LogMessage(QStringLiteral("DVBViewer is NOT running at start of import"));
    DVBViewerLaunched = true;
    // This default text is reported when DVBViewerAccess returns null; otherwise Launch may
    // replace it through the pointer.
    QString error = QStringLiteral("DVBViewer cannot be reached from this build");
    const TGlobalSettings& settings = GlobalSettings();
    TDVBViewerAccess* access = DVBViewerAccess();
    if (!access || !access->Launch(settings.DVBViewerFileName, settings.DVBViewerParameters, &error)) {
        const QString text = QStringLiteral("Failed to launch DVBViewer!\r\n") + error;
        LogMessage(text);
        ExecuteEndAction(text);
        return false;
    }
    LogMessage(QStringLiteral("DVBViewer launched successfully"));
    // Sleep keeps the event loop running, so a stop signal can arrive during the wait and is
    // checked right after.
    Sleep(LaunchSettleMilliseconds);
    if (!FStopSignal.isEmpty()) {
        // Stopped while DVBViewer settled: the run ends here instead of starting its import.
        ExitRequest(false);
        return false;
    }
    return true;
}

void TSilentRun::ImportFinished()
{
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    // The error line itself is written once, by the end action.
    if (ErrorType != 0) {
        ShowOSDError(QStringLiteral("Import EPG Error"), QStringLiteral("Inspect LOG file"));
    } else {
        ShowOSDMessage(QStringLiteral("Import EPG Finished"), QStringLiteral("Success!"));
    }
    LogMessage(QStringLiteral("PostMessage(Handle, EXIT_MESSAGE, 1, 0)"));
    PostExitRequest(true);
}

void TSilentRun::PostExitRequest(bool joinImportThread)
{
    // The flag is set before the queued call runs, so a StopBySignal in between neither interrupts
    // the thread nor posts a second request.
    FExitPosted = true;
    QMetaObject::invokeMethod(
        this, [this, joinImportThread] { ExitRequest(joinImportThread); }, Qt::QueuedConnection);
}

void TSilentRun::ExitRequest(bool joinImportThread)
{
    // A finished run ignores late requests, so the end action is not repeated through here.
    if (FFinished)
        return;
    if (joinImportThread && ImportEPGThread) {
        // Waiting before deleting keeps the thread object alive until it has stopped. The QPointer
        // then turns null, so the destructor skips it.
        ImportEPGThread->wait();
        delete ImportEPGThread.data();
    }
    ExecuteEndAction(ErrorTypeText(ErrorType));
    Finish();
}

void TSilentRun::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    emit Finished();
}

void TSilentRun::StopBySignal(const QString& signalName)
{
    // A second signal, or one arriving after the end, is ignored.
    if (!FStopSignal.isEmpty() || FFinished)
        return;
    FStopSignal = signalName;
    // As a stop request does: the worker ends its work and the run goes on to its exit request.
    SetErrorTypeIfNone(3);
    // A wake-up run stops counting, so TimerTicked cannot start the end action later.
    timEndAction.stop();
    // There are three cases. A running worker is interrupted, and its finished handler posts the
    // exit. A running grab sequence is stopped, and its done callback posts the exit. Otherwise
    // the exit is posted here, unless it already was.
    if (ImportEPGThread && !FExitPosted) {
        ImportEPGThread->requestInterruption();
        return;
    }
    if (FGrabRunning) {
        if (FServices.StopGrabSequence)
            FServices.StopGrabSequence();
        return;
    }
    if (!FExitPosted)
        PostExitRequest(false);
}

void TSilentRun::InitializeSuspendTimer()
{
    TimerTick = 0;
    timEndAction.start();
    LogMessage(QStringLiteral("Good morning?, at your service!"));
    LogMessage(QStringLiteral("WakeUp PC: RunMode = ") + RunModeWord(RunMode));
}

void TSilentRun::TimerTicked()
{
    ++TimerTick;
    // The end action runs on the first tick past WakeUpMinutes. With 5 and one-minute ticks that
    // is tick 6, about six minutes after the start.
    if (TimerTick <= WakeUpMinutes)
        return;
    timEndAction.stop();
    LogMessage(QStringLiteral("Time for a sleep?: Executing EndAction"));
    // Cleared so a wake-up run never closes DVBViewer as though it had launched it.
    DVBViewerLaunched = false;
    ExecuteEndAction(QString());
    Finish();
}

void TSilentRun::SuspendPC()
{
    // The hibernate flag is passed only for eaHibernate.
    if (EndAction == TEndAction::eaNone)
        return;
    QString error;
    if (!SuspendMachine(EndAction == TEndAction::eaHibernate, &error))
        LogMessage(QStringLiteral("ERROR: Suspending the PC failed: ") + error);
}

void TSilentRun::ExecuteEndAction(const QString& errString)
{
    // An interactive run has no end action, and EndActionError stays untouched.
    if (!Silent)
        return;
    // Recorded before any early return, so a stopped run still reports its error text.
    EndActionError = errString;
    LogMessage(QStringLiteral("ExecuteEndAction called"));
    if (!errString.isEmpty())
        LogMessage(QStringLiteral("ERROR: ") + errString);
    if (!FStopSignal.isEmpty()) {
        // The system is stopping the run, perhaps shutting down: no mail, and never a suspend.
        LogMessage(QStringLiteral("End action skipped: the run was stopped by ") + FStopSignal);
        return;
    }
    if (FServices.SendEmailReport)
        FServices.SendEmailReport(errString);
    // Without a running DVBViewer the machine is suspended directly; with one, the OSD asks first.
    if (!DVBViewerIsRunning()) {
        SuspendPC();
        return;
    }
    EndActionWithDVBViewer(errString);
}

void TSilentRun::EndActionWithDVBViewer(const QString&)
{
    LogMessage(QStringLiteral("DVBViewer is running"));
    const TGlobalSettings& settings = GlobalSettings();
    // OnEndAction 2 always closes DVBViewer, and 1 closes it only when this run launched it. For
    // example, 1 with DVBViewerLaunched false leaves it open.
    const bool closeDVBViewer = settings.OnEndAction == 2 || (settings.OnEndAction == 1 && DVBViewerLaunched);
    if (EndAction == TEndAction::eaNone && !closeDVBViewer)
        return;

    static const char* const ActionTexts[] = {"Close DVBViewer", "Standby/Slumber", "Hibernate/Slumber"};
    // The enum's integer value selects the text, so the order of TEndAction must follow this
    // table: close, standby, hibernate.
    const QString actionText = QString::fromLatin1(ActionTexts[static_cast<int>(EndAction)]);
    // The sleep timeout applies when a suspend follows, and the close timeout when only the close
    // does.
    const int warningTime =
        EndAction != TEndAction::eaNone ? settings.SleepWarningTimeout : settings.CloseDVBViewerWarningTimeout;
    LogMessage(QStringLiteral("Displaying EndAction OSD warning: ") + actionText);
    try {
        TDVBViewerAccess* dvbv = DVBViewerAccess();
        const QString title = QStringLiteral("Tavo: ") + actionText + QStringLiteral(" in ") +
                              QString::number(warningTime) + QStringLiteral(" min");
        const int answer =
            dvbv->ShowQuestionBox(title, QStringLiteral("(OSD-Exit/OSD-Menu: Do it now!)"),
                                  QStringLiteral("Do you want this?"), warningTime, QStringLiteral("NO"));
        // Only answer 0 carries out the end action.
        const bool doEndAction = answer == 0;
        LogMessage(QStringLiteral("OSD warning window closed, DoEndAction = ") +
                   (doEndAction ? QStringLiteral("True") : QStringLiteral("False")));
        if (!doEndAction)
            return;
        // Standby or hibernate is sent before the close, so both reach DVBViewer when a close is
        // due as well.
        if (EndAction == TEndAction::eaStandby) {
            dvbv->SendCommand(DVBViewerCmdStandby);
            LogMessage(QStringLiteral("Standby request sent to DVBViewer"));
        } else if (EndAction == TEndAction::eaHibernate) {
            dvbv->SendCommand(DVBViewerCmdHibernate);
            LogMessage(QStringLiteral("Hibernate request sent to DVBViewer"));
        }
        if (closeDVBViewer) {
            dvbv->SendCommand(DVBViewerCmdClose);
            LogMessage(QStringLiteral("Close request sent to DVBViewer"));
        }
        LogMessage(QStringLiteral("EndAction executed"));
    } catch (...) {
        LogMessage(QStringLiteral("ERROR: Creating/using TDVBViewer for EndAction"));
        SuspendPC();
    }
}

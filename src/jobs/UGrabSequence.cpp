/*
 * Runs the job list one job at a time on worker threads and checks afterwards whether each job
 * really wrote its guide file. RunThreadsLinear resets the run state and starts job 0; each
 * worker's finished signal reaches GrabThreadDone, which records the outcome through JobEnded and
 * then starts the next job, or emits Ended after the last job, on the first error or after a stop.
 * A job that gets no worker still advances the chain through a queued GrabThreadDone. ErrorType,
 * FFailedJobNo and FFailureReason keep the first failure for FailureText; RunGrabSequence drives
 * one self-deleting sequence that StopGrabSequence can stop.
 */
#include "jobs/UGrabSequence.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "jobs/UGrabThread.h"
#include "jobs/UJobList.h"

#include <QFileInfo>

TGuideFileState GuideFileState(const QString& path)
{
    const QFileInfo file(path);
    // An empty path or absent file gives the empty state, which GuideNotWrittenReason reads as
    // nothing written.
    if (path.isEmpty() || !file.exists())
        return {};
    return {true, file.size(), file.lastModified(), file.birthTime()};
}

QString GuideNotWrittenReason(const TGuideFileState& before, const TGuideFileState& after, const QString& name,
                              const QString& who, const QString& ended)
{
    // With who "the grabber", ended "exited with code 1" and name "guide.xml", a missing file
    // gives "the grabber exited with code 1 without writing guide.xml", and an unchanged one "the
    // grabber exited with code 1 and left guide.xml unchanged".
    if (!after.Exists)
        return who + QLatin1Char(' ') + (ended.isEmpty() ? QStringLiteral("ended") : ended) +
               QStringLiteral(" without writing ") + name;
    // A guide written anew with the same size within the resolution of the file times still differs in its birth.
    if (after == before)
        return who + (ended.isEmpty() ? QString() : QString(QLatin1Char(' ') + ended + QStringLiteral(" and"))) +
               QStringLiteral(" left ") + name + QStringLiteral(" unchanged");
    // An empty reason means the guide was written.
    return QString();
}

TGrabSequence::TGrabSequence(TProgressObserver* observer, QObject* parent) : QObject(parent), FObserver(observer)
{
}

TGrabSequence::~TGrabSequence()
{
    // A worker still running finishes on its own and frees itself; it must not reach us any more.
    if (RunningThread) {
        disconnect(RunningThread, nullptr, this, nullptr);
        RunningThread->DetachObserver();
        RunningThread->RequestStop();
    }
}

void TGrabSequence::RunThreadsLinear()
{
    ErrorType = 0;
    // An empty list gives -1; the run then ends through a queued Ended, which reaches handlers
    // connected after this call returns.
    MaxRunningJobNo = static_cast<int>(JobList.size()) - 1;
    RunningJobNo = 0;
    FStopRequested = false;
    FStoppedJobNo = -1;
    FFailedJobNo = -1;
    FFailureReason.clear();
    if (JobList.isEmpty()) {
        QMetaObject::invokeMethod(this, &TGrabSequence::Ended, Qt::QueuedConnection);
        return;
    }
    FRunning = true;
    emit RunningJobChanged(RunningJobNo);
    StartOrSkip(JobList.at(0));
}

void TGrabSequence::StartOrSkip(const TJobSettings& job)
{
    // Null when StartGrabThread declines the job or cannot decrypt its URL.
    RunningThread = StartGrabThread(job);
    // Without a worker no end handler would come; the run goes on as if the job had ended.
    if (!RunningThread)
        QMetaObject::invokeMethod(this, &TGrabSequence::GrabThreadDone, Qt::QueuedConnection);
}

TVisualThread* TGrabSequence::StartGrabThread(const TJobSettings& job)
{
    // Once an error is set no later job starts; a job without a grabber is passed over with no
    // failure.
    if (ErrorType != 0 || job.Grabber.isEmpty())
        return nullptr;
    QString target;
    try {
        target = job.EncryptURL ? DecryptString(job.Grabber) : job.Grabber;
    } catch (const std::exception& e) {
        Show(QStringLiteral("EXCEPTION MESSAGE: ") + ExceptionMessage(e) + QLatin1Char(' ') + ExceptionClassName(e) +
             QStringLiteral("\r\nDecrypting the URL of ") + job.GrabbedFile);
        Failed(27, QStringLiteral("the job's encrypted URL cannot be decrypted: ") + ExceptionMessage(e));
        return nullptr;
    }

    TVisualThread* thread = nullptr;
    // Silent runs get workers without an observer; both kinds are started and judged alike.
    if (IsURL(target)) {
        TDownloadFileThread* download =
            Silent ? new TSilentDownloadFileThread(job.GrabbedFile, target, job.EncryptURL)
                   : new TDownloadFileThread(job.GrabbedFile, target, job.EncryptURL, FObserver);
        download->CAFile = CAFile;
        thread = download;
        LogMessage(QStringLiteral("Downloading: ") + download->ShownURL());
    } else {
        TGrabThread* grab = Silent ? new TSilentGrabThread(target, job.GrabberParameters, job.GrabberWorkingDir)
                                   : new TGrabThread(target, job.GrabberParameters, job.GrabberWorkingDir, FObserver);
        grab->HideGrabber = job.HideGrabber;
        thread = grab;
        LogMessage(target + QLatin1Char(' ') + job.GrabberParameters);
    }
    // The guide's state is taken just before the worker starts, so CheckGuide compares against the
    // file as this job found it.
    FGuideName = job.GrabbedFile;
    FGuidePath = ResolveDataPath(job.GrabbedFile);
    FGuideBefore = GuideFileState(FGuidePath);
    // Connected before deleteLater, so GrabThreadDone can still read the worker's FailureReason
    // and NotModified before the worker is freed.
    connect(thread, &QThread::finished, this, &TGrabSequence::GrabThreadDone);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->Start();
    return thread;
}

void TGrabSequence::GrabThreadDone()
{
    // JobEnded runs before the increment because it records RunningJobNo as the failed job.
    JobEnded();
    ++RunningJobNo;
    emit RunningJobChanged(RunningJobNo);
    // The run ends after the last job, on the first error or after a stop request.
    if (RunningJobNo > MaxRunningJobNo || ErrorType != 0 || FStopRequested) {
        if (FStopRequested)
            Show(StopOutcome());
        FRunning = false;
        emit Ended();
        return;
    }
    StartOrSkip(JobList.at(RunningJobNo));
}

void TGrabSequence::JobEnded()
{
    TVisualThread* thread = RunningThread;
    // Cleared first, so RequestStop and the destructor never reach a worker that has already
    // ended.
    RunningThread = nullptr;
    // After a stop neither the guide is checked nor a failed job recorded; StopOutcome reports the
    // stop instead.
    if (FStopRequested)
        return;
    // A reason already set by this sequence wins over the worker's own.
    if (thread && ErrorType != 0 && FFailureReason.isEmpty())
        FFailureReason = thread->FailureReason();
    if (thread && ErrorType == 0)
        CheckGuide(thread);
    if (ErrorType != 0 && FFailedJobNo < 0)
        FFailedJobNo = RunningJobNo;
}

// The worker's own end says little about the guide: a grabber may end well and write nothing, or write it into
// another folder.
void TGrabSequence::CheckGuide(TVisualThread* thread)
{
    // A grabber job that names no file has nothing to import: there is nothing to look at.
    if (FGuidePath.isEmpty())
        return;
    const TGuideFileState after = GuideFileState(FGuidePath);
    const auto* download = qobject_cast<TDownloadFileThread*>(thread);
    // A 304 answer with the kept file still present counts as success although the file did not
    // change.
    if (download && download->NotModified && after.Exists)
        return;
    const auto* grab = qobject_cast<TGrabThread*>(thread);
    const QString who = download ? QStringLiteral("the download") : QStringLiteral("the grabber");
    QString reason = GuideNotWrittenReason(FGuideBefore, after, FGuideName, who, grab ? grab->ExitNote : QString());
    if (reason.isEmpty())
        return;
    // A relative name alone would not say where the guide was looked for.
    if (FGuideName != FGuidePath)
        reason += QStringLiteral(" (looked for ") + FGuidePath + QLatin1Char(')');
    Show(QStringLiteral("ERROR: ") + reason);
    // Download failures use 27 and grabber failures 13.
    Failed(download ? 27 : 13, reason);
}

void TGrabSequence::Failed(int32_t code, const QString& reason)
{
    SetErrorTypeIfNone(code);
    // Only the first reason is kept, matching the first error kept for ErrorType.
    if (FFailureReason.isEmpty())
        FFailureReason = reason;
}

void TGrabSequence::Show(const QString& line)
{
    LogMessage(line);
    // Silent runs only log.
    if (FObserver && !Silent)
        FObserver->ShowLine(line);
}

void TGrabSequence::RequestStop()
{
    // Repeated requests and requests while idle do nothing.
    if (!FRunning || FStopRequested)
        return;
    FStopRequested = true;
    FStoppedJobNo = RunningJobNo;
    // The same code a stopped download reports.
    SetErrorTypeIfNone(3);
    if (RunningThread)
        RunningThread->RequestStop();
}

QString TGrabSequence::StopOutcome() const
{
    const int count = static_cast<int>(JobList.size());
    // With 5 jobs and a stop during job index 1: ended is 2, giving "Stopped: job 2 of 5 ended, 3
    // not run".
    const int ended = qMin(FStoppedJobNo + 1, count);
    QString text = QStringLiteral("Stopped: job %1 of %2 ended").arg(ended).arg(count);
    if (count > ended)
        text += QStringLiteral(", %1 not run").arg(count - ended);
    return text;
}

QString TGrabSequence::FailureText() const
{
    if (FFailedJobNo < 0)
        return QString();
    // With job index 2 failed out of 4, the text is "Job 3 of 4: " and the reason, or ErrorType's
    // text when none was given.
    const QString reason = FFailureReason.isEmpty() ? ErrorTypeText(ErrorType) : FFailureReason;
    return QStringLiteral("Job %1 of %2: ").arg(FFailedJobNo + 1).arg(JobList.size()) + reason;
}

namespace {

// QPointer becomes null once the sequence is deleted, so a later StopGrabSequence does nothing.
QPointer<TGrabSequence> SilentSequence;

} // namespace

void RunGrabSequence(const TJobList& jobs, std::function<void()> done)
{
    auto* sequence = new TGrabSequence();
    // Only the sequence started last can be stopped through StopGrabSequence.
    SilentSequence = sequence;
    sequence->JobList = jobs;
    QObject::connect(sequence, &TGrabSequence::Ended, sequence, [sequence, done = std::move(done)] {
        // deleteLater, since Ended is emitted from inside the sequence's own methods.
        sequence->deleteLater();
        if (done)
            done();
    });
    sequence->RunThreadsLinear();
}

void StopGrabSequence()
{
    if (SilentSequence)
        SilentSequence->RequestStop();
}

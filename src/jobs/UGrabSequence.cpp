#include "jobs/UGrabSequence.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "jobs/UGrabThread.h"
#include "jobs/UJobList.h"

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
    MaxRunningJobNo = static_cast<int>(JobList.size()) - 1;
    RunningJobNo = 0;
    if (JobList.isEmpty()) {
        QMetaObject::invokeMethod(this, &TGrabSequence::Ended, Qt::QueuedConnection);
        return;
    }
    emit RunningJobChanged(RunningJobNo);
    StartOrSkip(JobList.at(0));
}

void TGrabSequence::StartOrSkip(const TJobSettings& job)
{
    RunningThread = StartGrabThread(job);
    // Without a worker no end handler would come; the run goes on as if the job had ended.
    if (!RunningThread)
        QMetaObject::invokeMethod(this, &TGrabSequence::GrabThreadDone, Qt::QueuedConnection);
}

TVisualThread* TGrabSequence::StartGrabThread(const TJobSettings& job)
{
    if (ErrorType != 0 || job.Grabber.isEmpty())
        return nullptr;
    QString target;
    try {
        target = job.EncryptURL ? DecryptString(job.Grabber) : job.Grabber;
    } catch (const std::exception& e) {
        const QString line = QStringLiteral("EXCEPTION MESSAGE: ") + ExceptionMessage(e) + QLatin1Char(' ') +
                             ExceptionClassName(e) + QStringLiteral("\r\nDecrypting the URL of ") + job.GrabbedFile;
        LogMessage(line);
        if (FObserver && !Silent)
            FObserver->ShowLine(line);
        SetErrorTypeIfNone(27);
        return nullptr;
    }

    TVisualThread* thread = nullptr;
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
    connect(thread, &QThread::finished, this, &TGrabSequence::GrabThreadDone);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->Start();
    return thread;
}

void TGrabSequence::GrabThreadDone()
{
    ++RunningJobNo;
    emit RunningJobChanged(RunningJobNo);
    if (RunningJobNo > MaxRunningJobNo || ErrorType != 0) {
        emit Ended();
        return;
    }
    StartOrSkip(JobList.at(RunningJobNo));
}

void TGrabSequence::RequestStop()
{
    if (RunningThread)
        RunningThread->RequestStop();
}

namespace {

QPointer<TGrabSequence> SilentSequence;

} // namespace

void RunGrabSequence(const TJobList& jobs, std::function<void()> done)
{
    auto* sequence = new TGrabSequence();
    SilentSequence = sequence;
    sequence->JobList = jobs;
    QObject::connect(sequence, &TGrabSequence::Ended, sequence, [sequence, done = std::move(done)] {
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

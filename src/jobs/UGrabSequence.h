#pragma once

#include "core/UJobSettings.h"
#include "jobs/UVThread.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

// What a job's guide file looked like, to tell afterwards whether the job wrote it.
struct TGuideFileState
{
    bool Exists = false;
    qint64 Size = -1;
    QDateTime Modified;
    QDateTime Born;

    bool operator==(const TGuideFileState&) const = default;
};

TGuideFileState GuideFileState(const QString& path);
// Empty when the job has left a guide that it wrote; else why not, in words: "the grabber ended without writing
// tv.xml". who names the job's worker ("the grabber"), ended how it ended when that was not well ("ended with
// exit code 3"; empty: it ended well).
QString GuideNotWrittenReason(const TGuideFileState& before, const TGuideFileState& after, const QString& name,
                              const QString& who, const QString& ended = QString());

// A grab run: the jobs of JobList one after another, each in a worker thread of its own, the next one
// started by the end handler of the previous one. The first failure ends the run, and so does a stop; ErrorType
// tells how it ended. A job has failed too when it leaves its guide file missing or unchanged (a download that
// the server answered "not modified" keeps it unchanged and succeeds). Silent runs write the workers' lines to the
// log, interactive runs hand them to the observer.
class TGrabSequence final : public QObject
{
    Q_OBJECT

public:
    explicit TGrabSequence(TProgressObserver* observer = nullptr, QObject* parent = nullptr);
    ~TGrabSequence() override;
    Q_DISABLE_COPY_MOVE(TGrabSequence)

    // Fill JobList (every job with a grabber, in list order) before RunThreadsLinear.
    void RunThreadsLinear();
    // Starts the worker of one job; none when a failure is pending or the job has no grabber.
    TVisualThread* StartGrabThread(const TJobSettings& job);
    // The end handler of every worker, on the user-interface thread.
    void GrabThreadDone();
    // Ends the running job and skips the rest (ErrorType 3, "Cancelled by user", unless a failure came first).
    void RequestStop();

    bool Running() const { return FRunning; }
    bool StopRequested() const { return FStopRequested; }
    // After a stop: "Stopped: job 2 of 4 ended, 2 not run".
    QString StopOutcome() const;
    // After a failure: "Job 2 of 4: " and why it failed, in words; empty when the run did not fail.
    QString FailureText() const;

    TJobList JobList;
    int RunningJobNo = 0;
    int MaxRunningJobNo = -1;
    QPointer<TVisualThread> RunningThread;
    // Certificates that downloads trust instead of the system's (empty: the system's).
    QString CAFile;

signals:
    // The job with this index starts (the dialog's count of finished jobs).
    void RunningJobChanged(int runningJobNo);
    // The run is over; ErrorType is 0 when every job succeeded.
    void Ended();

private:
    void StartOrSkip(const TJobSettings& job);
    void JobEnded();
    void CheckGuide(TVisualThread* thread);
    void Failed(int32_t code, const QString& reason);
    void Show(const QString& line);

    TProgressObserver* FObserver;
    bool FRunning = false;
    bool FStopRequested = false;
    int FStoppedJobNo = -1;
    int FFailedJobNo = -1;
    QString FFailureReason;
    // The guide file of the running job and how it looked before the job began.
    QString FGuidePath;
    QString FGuideName;
    TGuideFileState FGuideBefore;
};

// The grab sequence of a silent run: runs the jobs and calls done on the main thread when it ended.
void RunGrabSequence(const TJobList& jobs, std::function<void()> done);
// Asks the silent grab sequence that runs to stop its worker; done still comes.
void StopGrabSequence();

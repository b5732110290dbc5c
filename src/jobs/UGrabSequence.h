#pragma once

#include "core/UJobSettings.h"
#include "jobs/UVThread.h"

#include <QObject>
#include <QPointer>

#include <functional>

// A grab run: the jobs of JobList one after another, each in a worker thread of its own, the next one
// started by the end handler of the previous one. The first failure ends the run; ErrorType tells how it
// ended. Silent runs write the workers' lines to the log, interactive runs hand them to the observer.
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
    // Asks the running worker to stop; with ErrorType set, no further job starts.
    void RequestStop();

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

    TProgressObserver* FObserver;
};

// The grab sequence of a silent run: runs the jobs and calls done on the main thread when it ended.
void RunGrabSequence(const TJobList& jobs, std::function<void()> done);
// Asks the silent grab sequence that runs to stop its worker; done still comes.
void StopGrabSequence();

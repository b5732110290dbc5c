#pragma once

#include <QString>
#include <QThread>

#include <cstdint>
#include <mutex>

// How far a worker has come: bytes of a file read or downloaded, of a total (0 when not known), and for the
// readings of a guide the elements counted so far.
struct TProgress
{
    int64_t Done = 0;
    int64_t Total = 0;
    uint64_t Items = 0;
};

// Who receives a worker's progress: the progress dialog of the interactive program. Called on the
// user-interface thread only.
class TProgressObserver
{
public:
    virtual ~TProgressObserver() = default;
    virtual void ShowLine(const QString& text) = 0;
    virtual void ShowCount(uint64_t count) = 0;
    virtual void ShowProgress(const TProgress&) {}
    // What the worker is doing now, in one line (a grabber's last output line, a wait); empty: nothing to say.
    virtual void ShowStatus(const QString&) {}
};

// Base of the program's worker threads. Progress lines and counts are handed to the observer on the
// user-interface thread, and the worker waits until they are shown. The thread is created suspended; Start
// runs it with the priority given at creation.
class TVisualThread : public QThread
{
    Q_OBJECT

public:
    TVisualThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent = nullptr);

    void Start() { start(FPriority); }
    // Call on the user-interface thread when the observer goes away before the thread has ended.
    void DetachObserver() { FObserver = nullptr; }
    // Asks the work to stop at its next opportunity.
    void RequestStop() { requestInterruption(); }

    virtual void ShowLine(const QString& text);
    virtual void ShowCount(uint64_t count);
    // Unlike lines and counts, progress is handed over without waiting: the worker only leaves the latest
    // figures, and the user-interface thread shows them when it gets to it. Cheap enough for every callback of
    // a download.
    virtual void ShowProgress(const TProgress& progress);
    // Handed over like progress: only the latest line counts, and the worker does not wait for it.
    virtual void ShowStatus(const QString& text);

    // Why the work failed, in words for the user; empty while it has not failed. Read it after the end.
    QString FailureReason() const { return FFailureReason; }

protected:
    // Sets ErrorType unless a failure came first, and keeps the reason when this is the worker's first.
    void Fail(int32_t code, const QString& reason);
    // Keeps the reason when this is the worker's first; ErrorType is set elsewhere.
    void NoteFailure(const QString& reason);

    uint64_t FCount = 0;
    QString FString;

private:
    // Runs fn on the thread this object belongs to (the user-interface thread) and waits for it.
    template <typename F> void OnUiThread(F fn);
    template <typename T, typename Deliver> void PostLatest(T& slot, bool& posted, T value, Deliver deliver);

    TProgressObserver* FObserver;
    QThread::Priority FPriority;
    std::mutex FProgressLock;
    TProgress FProgress;
    bool FProgressPosted = false;
    QString FStatus;
    bool FStatusPosted = false;
    QString FFailureReason;
};

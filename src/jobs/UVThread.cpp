/*
 * Hands a worker thread's lines, counts, progress and status to an observer on the user-interface
 * thread. Lines and counts are stored in FString and FCount and delivered by a blocking queued
 * call, so the worker waits until the observer has shown them. Progress and status go through
 * PostLatest instead, which leaves only the newest value in a slot guarded by FProgressLock and
 * keeps at most one delivery queued per slot. Worker text passes through TextWithMaskedURLs and
 * PrintableText before it reaches the observer or the failure reason.
 */
#include "jobs/UVThread.h"

#include "core/ULog.h"
#include "core/UMaskedURL.h"
#include "core/URunState.h"

TVisualThread::TVisualThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent)
    : QThread(parent), FObserver(observer), FPriority(priority)
{
}

template <typename F> void TVisualThread::OnUiThread(F fn)
{
    // On the object's own thread a BlockingQueuedConnection would wait for itself and deadlock, so
    // fn runs directly.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The object itself lives on the user-interface thread and outlives the run, so it carries the call.
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void TVisualThread::ShowLine(const QString& text)
{
    // The lambda reads the member rather than a copy; the blocking hand-over keeps the worker from
    // changing it before the observer has read it.
    FString = PrintableText(TextWithMaskedURLs(text));
    OnUiThread([this] {
        if (FObserver)
            FObserver->ShowLine(FString);
    });
}

void TVisualThread::ShowCount(uint64_t count)
{
    FCount = count;
    OnUiThread([this] {
        if (FObserver)
            FObserver->ShowCount(FCount);
    });
}

// One hand-over at a time: it shows whatever value is latest when it runs, so a fast worker never floods the
// user-interface thread.
template <typename T, typename Deliver> void TVisualThread::PostLatest(T& slot, bool& posted, T value, Deliver deliver)
{
    {
        std::lock_guard lock(FProgressLock);
        slot = std::move(value);
        // A delivery is already queued, so the new value only replaces the slot. Example: progress
        // 10, 20 and 30 arriving before the user-interface thread runs give one delivery, which
        // shows 30.
        if (posted)
            return;
        posted = true;
    }
    // The copy and the clearing of posted happen under the lock, so a value stored after the copy
    // queues a fresh delivery instead of being lost.
    const auto show = [this, &slot, &posted, deliver] {
        T latest;
        {
            std::lock_guard lock(FProgressLock);
            latest = slot;
            posted = false;
        }
        // Checked when the delivery runs, because DetachObserver may have cleared the observer
        // while the call was queued.
        if (FObserver)
            deliver(latest);
    };
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void TVisualThread::ShowProgress(const TProgress& progress)
{
    PostLatest(FProgress, FProgressPosted, progress,
               [this](const TProgress& latest) { FObserver->ShowProgress(latest); });
}

void TVisualThread::ShowStatus(const QString& text)
{
    PostLatest(FStatus, FStatusPosted, PrintableText(TextWithMaskedURLs(text)),
               [this](const QString& latest) { FObserver->ShowStatus(latest); });
}

void TVisualThread::Fail(int32_t code, const QString& reason)
{
    SetErrorTypeIfNone(code);
    NoteFailure(reason);
}

void TVisualThread::NoteFailure(const QString& reason)
{
    // A later failure leaves the first reason in place.
    if (FFailureReason.isEmpty())
        FFailureReason = PrintableText(TextWithMaskedURLs(reason));
}

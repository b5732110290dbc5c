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
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The object itself lives on the user-interface thread and outlives the run, so it carries the call.
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void TVisualThread::ShowLine(const QString& text)
{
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

void TVisualThread::ShowProgress(const TProgress& progress)
{
    {
        std::lock_guard lock(FProgressLock);
        FProgress = progress;
        // One hand-over at a time: it shows whatever is latest when it runs.
        if (FProgressPosted)
            return;
        FProgressPosted = true;
    }
    const auto show = [this] {
        TProgress latest;
        {
            std::lock_guard lock(FProgressLock);
            latest = FProgress;
            FProgressPosted = false;
        }
        if (FObserver)
            FObserver->ShowProgress(latest);
    };
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void TVisualThread::ShowStatus(const QString& text)
{
    {
        std::lock_guard lock(FProgressLock);
        FStatus = PrintableText(TextWithMaskedURLs(text));
        if (FStatusPosted)
            return;
        FStatusPosted = true;
    }
    const auto show = [this] {
        QString latest;
        {
            std::lock_guard lock(FProgressLock);
            latest = FStatus;
            FStatusPosted = false;
        }
        if (FObserver)
            FObserver->ShowStatus(latest);
    };
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void TVisualThread::Fail(int32_t code, const QString& reason)
{
    SetErrorTypeIfNone(code);
    NoteFailure(reason);
}

void TVisualThread::NoteFailure(const QString& reason)
{
    if (FFailureReason.isEmpty())
        FFailureReason = PrintableText(TextWithMaskedURLs(reason));
}

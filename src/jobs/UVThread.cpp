#include "jobs/UVThread.h"

#include "core/ULog.h"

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
    FString = PrintableText(text);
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

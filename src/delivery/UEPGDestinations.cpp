/*
 * Two destinations for finished chunks. The media server's is a hand-over between the import and
 * one uploading thread, started with the first chunk. SendChunk waits for the previous upload,
 * swaps buffers with the caller and wakes the thread. A failure is kept until the next SendChunk
 * or Flush raises it. The DVBViewer destination works in the caller's thread: before each import
 * it checks that the running DVBViewer's program folder is the configured one.
 */
#include "delivery/UEPGDestinations.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "delivery/uHTTPpost.h"

#include <QFileInfo>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

void WaitChunkDelay(int delayMs)
{
    // A delay of zero or less means no wait.
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
}

class TMediaServerDestination final : public TEPGDestination
{
public:
    TMediaServerDestination(TDMSClient& client, int delayMs) : FClient(client), FDelayMs(delayMs) {}
    ~TMediaServerDestination() override
    {
        if (!FUploader.joinable())
            return;
        {
            std::lock_guard lock(FMutex);
            // The thread quits only when nothing is handed over, so a chunk still on its way is
            // uploaded before the join; a failure of that upload is kept and never raised.
            FQuit = true;
        }
        FChanged.notify_all();
        FUploader.join();
    }
    TDocumentEncoding Encoding() const override { return TDocumentEncoding::deUtf8; }
    void SendChunk(QString& document) override
    {
        QByteArray utf8 = document.toUtf8();
        SendChunk(utf8);
    }
    void SendChunk(QByteArray& document) override
    {
        std::unique_lock lock(FMutex);
        // A failure of the previous chunk is raised here, before the swap, so document stays with
        // the caller.
        WaitUntilIdle(lock);
        // The uploading thread posts this document; the import writes the next chunk in the other buffer.
        std::swap(FChunk, document);
        FBusy = true;
        if (!FUploader.joinable())
            FUploader = std::thread([this] { Upload(); });
        // Unlocking before the notify lets the woken thread take the mutex at once.
        lock.unlock();
        FChanged.notify_all();
    }
    void Flush() override
    {
        std::unique_lock lock(FMutex);
        WaitUntilIdle(lock);
    }
    uint64_t ChunksDelivered() const override
    {
        std::lock_guard lock(FMutex);
        return FDelivered;
    }

private:
    // Waits for the chunk on its way; raises its failure once.
    void WaitUntilIdle(std::unique_lock<std::mutex>& lock)
    {
        FChanged.wait(lock, [this] { return !FBusy; });
        // std::exchange clears the failure, so it is raised only once.
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
    }
    // The uploading thread: posts each chunk handed over, then keeps the delay before taking the next.
    void Upload()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FBusy || FQuit; });
            if (!FBusy)
                return;
            // FChunk belongs to this thread while FBusy, so the upload runs without the lock and
            // ChunksDelivered can still answer.
            lock.unlock();
            std::exception_ptr failure;
            try {
                FClient.UploadChunk(FChunk);
                FChunk.truncate(0);
                // The delay counts as part of the busy time, so the next SendChunk waits through
                // it too.
                WaitChunkDelay(FDelayMs);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure)
                FFailure = failure;
            else
                ++FDelivered;
            // Cleared whatever the outcome, so a waiting SendChunk or Flush always wakes.
            FBusy = false;
            FChanged.notify_all();
        }
    }

    TDMSClient& FClient;
    const int FDelayMs;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    QByteArray FChunk;  // the uploading thread's while FBusy
    bool FBusy = false; // a chunk is handed over and not yet delivered or failed
    bool FQuit = false;
    std::exception_ptr FFailure;
    uint64_t FDelivered = 0;
    std::thread FUploader;
};

class TDVBViewerDestination final : public TEPGDestination
{
public:
    TDVBViewerDestination(TDVBViewerAccess& access, const QString& dvbviewerFileName, int delayMs)
        : FAccess(access), FFolder(QFileInfo(dvbviewerFileName).absolutePath() + QLatin1Char('/')), FDelayMs(delayMs)
    {
    }
    TDocumentEncoding Encoding() const override { return TDocumentEncoding::deUtf16; }
    using TEPGDestination::SendChunk;
    void SendChunk(QString& document) override
    {
        QString folder;
        try {
            folder = FAccess.ProgramFolder();
        } catch (const std::exception&) {
            Fail(8);
        }
        // FFolder keeps its trailing slash, so the folder reported must end with one as well.
        if (folder.compare(FFolder, Qt::CaseInsensitive) != 0)
            Fail(20);
        try {
            FAccess.ImportEPG(document);
        } catch (const std::exception& e) {
            // Code 34 does not replace an error type already set.
            SetErrorTypeIfNone(34);
            LogMessage(QStringLiteral("\n\rERROR TYPE: ") + ErrorTypeText(ErrorType) + QStringLiteral("\n\r"));
            LogMessage(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') +
                       ExceptionMessage(e));
            // The exception's class and message are only logged; the caller gets a TavoException.
            throw TavoException(ErrorLine(34));
        }
        WaitChunkDelay(FDelayMs);
        ++FDelivered;
    }
    uint64_t ChunksDelivered() const override { return FDelivered; }

private:
    [[noreturn]] static void Fail(int32_t code)
    {
        SetErrorTypeIfNone(code);
        throw TavoException(ErrorLine(code));
    }

    TDVBViewerAccess& FAccess;
    QString FFolder;
    const int FDelayMs;
    uint64_t FDelivered = 0;
};

} // namespace

// TDVBViewerDestination reaches this through its using-declaration: the UTF-8 chunk is decoded and
// passed to the QString overload.
void TEPGDestination::SendChunk(QByteArray& utf8Document)
{
    QString document = QString::fromUtf8(utf8Document);
    SendChunk(document);
}

std::unique_ptr<TEPGDestination> CreateMediaServerDestination(TDMSClient& client, int delayMs)
{
    return std::make_unique<TMediaServerDestination>(client, delayMs);
}

std::unique_ptr<TEPGDestination> CreateDVBViewerDestination(TDVBViewerAccess& access, const QString& dvbviewerFileName,
                                                            int delayMs)
{
    return std::make_unique<TDVBViewerDestination>(access, dvbviewerFileName, delayMs);
}

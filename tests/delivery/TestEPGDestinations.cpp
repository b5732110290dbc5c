// The media server destination posts a chunk on its own thread while the import builds the next one.
#include "core/URunState.h"
#include "delivery/UEPGDestinations.h"
#include "delivery/uHTTPpost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A server whose uploads wait until the test lets them finish; the upload numbered FailPost fails.
class TGatedDMS final : public TDMSAccess
{
public:
    QString Get(const QString&) override { return QString(); }
    // PostEPG records the upload and its start time, wakes WaitForPosts, then blocks until Release
    // has been called at least as many times as uploads have begun. The n-th upload therefore ends
    // only after the n-th release, or at once when releases were made ahead. The upload whose
    // number equals FailPost throws after its end is recorded; FailPost 0 never matches, since the
    // count is at least 1 here.
    void PostEPG(const QByteArray& utf8Document, const TStopRequested&) override
    {
        std::unique_lock lock(FMutex);
        Posted.append(QString::fromUtf8(utf8Document));
        Began.append(FClock.elapsed());
        FChanged.notify_all();
        // The wait gives up FMutex, so WaitForPosts, Release and PostCount can run while an upload
        // is held.
        FChanged.wait(lock, [this] { return Released >= Posted.size(); });
        Ended.append(FClock.elapsed());
        if (Posted.size() == FailPost) {
            SetErrorTypeIfNone(26);
            throw TavoException(QStringLiteral("500: Internal server error"));
        }
    }
    // Returns once at least count uploads have begun, whether or not they have ended.
    void WaitForPosts(qsizetype count)
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return Posted.size() >= count; });
    }
    // Each call lets one more upload end; calls made before any upload starts count ahead, as the
    // failure tests do.
    void Release()
    {
        std::lock_guard lock(FMutex);
        ++Released;
        FChanged.notify_all();
    }
    qsizetype PostCount()
    {
        std::lock_guard lock(FMutex);
        return Posted.size();
    }

    // The tests read these directly once Flush has returned.
    QStringList Posted;
    QList<qint64> Began; // milliseconds since the server was made, per upload
    QList<qint64> Ended;
    qsizetype Released = 0;
    qsizetype FailPost = 0;

private:
    // Started when the server is built, so Began and Ended share one clock.
    QElapsedTimer FClock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    std::mutex FMutex;
    std::condition_variable FChanged;
};

class MediaServerDestinationTest : public ::testing::Test
{
protected:
    void SetUp() override { ErrorType = 0; }
    void TearDown() override { ErrorType = 0; }

    TGatedDMS server;
    TDMSClient client{server, [](const QString&) {}};
};

TEST_F(MediaServerDestinationTest, NextChunkWaitsForTheOneOnItsWay)
{
    auto destination = CreateMediaServerDestination(client, 0);
    QString document = QStringLiteral("first \u00e9");
    destination->SendChunk(document);
    server.WaitForPosts(1);
    // The first upload has begun but is held, so it is not yet counted as delivered.
    EXPECT_EQ(destination->ChunksDelivered(), 0u);

    auto second = std::async(std::launch::async, [&] {
        document = QStringLiteral("second");
        destination->SendChunk(document);
    });
    // After 100 ms the second SendChunk is still blocked behind the held upload, and only one
    // upload has begun.
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout) << "a second chunk was handed over too early";
    EXPECT_EQ(server.PostCount(), 1);
    server.Release();
    second.get();
    server.WaitForPosts(2);
    server.Release();
    destination->Flush();

    EXPECT_EQ(destination->ChunksDelivered(), 2u);
    // PostEPG decodes the bytes as UTF-8, so the é shows that the chunk was sent UTF-8 encoded.
    EXPECT_EQ(server.Posted, QStringList({QStringLiteral("first \u00e9"), QStringLiteral("second")}));
    EXPECT_EQ(ErrorType.load(), 0);
}

TEST_F(MediaServerDestinationTest, FailedUploadRaisesOnceAndLaterChunksStayUnsent)
{
    // With one release made in advance, the first upload fails at once. Its failure is raised by
    // the next SendChunk, whose chunk is then never posted. Flush does not raise it again, and
    // nothing counts as delivered.
    server.FailPost = 1;
    server.Release();
    auto destination = CreateMediaServerDestination(client, 0);
    QString document = QStringLiteral("first");
    destination->SendChunk(document);
    document = QStringLiteral("second");
    EXPECT_THROW(destination->SendChunk(document), TavoException);
    EXPECT_EQ(ErrorType.load(), 18);
    EXPECT_NO_THROW(destination->Flush());
    EXPECT_EQ(server.Posted, QStringList({QStringLiteral("first")}));
    EXPECT_EQ(destination->ChunksDelivered(), 0u);
}

TEST_F(MediaServerDestinationTest, FailureOfTheLastChunkRaisesFromFlush)
{
    // Two releases in advance: the first upload succeeds and the second fails. No SendChunk
    // follows the failure, so Flush is where it is raised.
    server.FailPost = 2;
    server.Release();
    server.Release();
    auto destination = CreateMediaServerDestination(client, 0);
    QString document = QStringLiteral("first");
    destination->SendChunk(document);
    document = QStringLiteral("second");
    destination->SendChunk(document);
    EXPECT_THROW(destination->Flush(), TavoException);
    EXPECT_EQ(ErrorType.load(), 18);
    EXPECT_EQ(destination->ChunksDelivered(), 1u);
}

TEST_F(MediaServerDestinationTest, ChunkDelayIsKeptBetweenUploads)
{
    // Ten releases in advance let every upload end at once, so any gap between uploads comes from
    // the 150 ms delay.
    server.Released = 10;
    auto destination = CreateMediaServerDestination(client, 150);
    QString document = QStringLiteral("first");
    destination->SendChunk(document);
    document = QStringLiteral("second");
    destination->SendChunk(document);
    destination->Flush();
    ASSERT_EQ(server.Posted.size(), 2);
    EXPECT_GE(server.Began[1] - server.Ended[0], 150);
    EXPECT_EQ(destination->ChunksDelivered(), 2u);
}

} // namespace

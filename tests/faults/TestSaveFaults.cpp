// The files a run must never leave torn: Config.ini, Config.enc and Pairings.xml, saved by a process that is
// killed at random moments, and saved (as a download is) on a filesystem that is full.
#include "FaultFiles.h"

#include "../jobs/TestSupport.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "jobs/UGrabThread.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const TFaultFile AllFiles[] = {TFaultFile::ffConfigIni, TFaultFile::ffConfigEnc, TFaultFile::ffPairings};

const char* LoopArgument(TFaultFile kind)
{
    return kind == TFaultFile::ffConfigIni ? "ini" : kind == TFaultFile::ffConfigEnc ? "enc" : "pairings";
}

// A small tmpfs mounted on a folder for the life of the object; needs root, as CI runs.
class TSmallFilesystem
{
public:
    explicit TSmallFilesystem(const QString& folder) : FFolder(folder.toLocal8Bit())
    {
        if (geteuid() != 0) {
            Reason = QStringLiteral("mounting a filesystem needs root");
            return;
        }
        if (mount("tavo-test", FFolder.constData(), "tmpfs", 0, "size=1m") != 0) {
            Reason = QStringLiteral("mount failed: ") + QString::fromLocal8Bit(strerror(errno));
            return;
        }
        Mounted = true;
    }
    ~TSmallFilesystem()
    {
        if (Mounted)
            umount2(FFolder.constData(), MNT_DETACH);
    }
    // Fills what is left with a file of its own.
    void Fill() const
    {
        QFile filler(QString::fromLocal8Bit(FFolder) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // A last partial block.
        while (filler.write(block.left(1)) == 1) {
        }
    }

    bool Mounted = false;
    QString Reason;

private:
    QByteArray FFolder;
};

} // namespace

TEST(SaveFaults, KilledWhileSavingLeavesTheOldOrTheNewFileWhole)
{
    EnsureApplication();
    for (const TFaultFile kind : AllFiles) {
        SCOPED_TRACE(FaultFileName(kind));
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        QElapsedTimer clock;
        clock.start();
        SaveFaultFile(kind, folder, QStringLiteral("A"));
        // Kills fall anywhere within the next few saves.
        const int window = int(clock.elapsed()) * 3 + 5;
        QSet<QString> seen;
        for (int round = 0; round < 20; ++round) {
            QProcess saver;
            saver.start(QStringLiteral(TAVO_BIN_DIR "/fault_save_loop"), {QLatin1String(LoopArgument(kind)), folder});
            ASSERT_TRUE(saver.waitForStarted());
            while (!saver.canReadLine() && saver.waitForReadyRead(20000)) {
            }
            ASSERT_EQ(saver.readLine().trimmed(), QByteArray("SAVED"));
            QThread::msleep(QRandomGenerator::global()->bounded(window));
            ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
            saver.waitForFinished();
            const QString version = FaultFileVersion(kind, folder);
            EXPECT_TRUE(version == QLatin1String("A") || version == QLatin1String("B"))
                << "round " << round << ": a torn " << FaultFileName(kind);
            seen.insert(version);
        }
        // The kills did land while saving went on: both versions were found whole at some point.
        EXPECT_EQ(seen.size(), 2);
    }
    ClearChannelPairs();
}

TEST(SaveFaults, FullFilesystemFailsEachSaveWithTheSystemsReasonAndKeepsTheFile)
{
    EnsureApplication();
    QTemporaryDir dir;
    const TSmallFilesystem disk(dir.path());
    if (!disk.Mounted)
        GTEST_SKIP() << disk.Reason.toStdString();
    const QString folder = dir.path() + QLatin1Char('/');
    for (const TFaultFile kind : AllFiles)
        SaveFaultFile(kind, folder, QStringLiteral("A"));
    disk.Fill();

    StartLog(true);
    for (const TFaultFile kind : AllFiles) {
        SCOPED_TRACE(FaultFileName(kind));
        QString reason;
        try {
            SaveFaultFile(kind, folder, QStringLiteral("B"));
        } catch (const std::exception& e) {
            reason = ExceptionMessage(e);
        }
        // Pairings.xml tells the user through the log; the others through the exception.
        reason += LogLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(reason.contains(QLatin1String("No space left on device"))) << reason.toStdString();
        EXPECT_EQ(FaultFileVersion(kind, folder), QStringLiteral("A"));
    }
    DiscardLog();
    ClearChannelPairs();
}

TEST(SaveFaults, DownloadOntoAFullFilesystemKeepsThePreviousGuide)
{
    EnsureApplication();
    QTemporaryDir dir;
    const TSmallFilesystem disk(dir.path());
    if (!disk.Mounted)
        GTEST_SKIP() << disk.Reason.toStdString();
    const QByteArray previous = "<tv>the guide of yesterday</tv>\n";
    QFile guide(dir.filePath(QStringLiteral("tv.xml")));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write(previous);
    guide.close();
    disk.Fill();

    TTestHttpServer server;
    server.Routes["/guide.xml"] = TTestRoute{200, QByteArray(64 * 1024, 'g')};
    ErrorType = 0;
    TLineCollector lines;
    TDownloadFileThread thread(dir.filePath(QStringLiteral("tv.xml")), server.Url(QStringLiteral("/guide.xml")), false,
                               &lines);
    RunToEnd(thread);
    EXPECT_EQ(ErrorType, 27);
    EXPECT_TRUE(lines.Lines.join(QLatin1Char('\n')).contains(QLatin1String("No space left on device")))
        << lines.Lines.join(QLatin1Char('\n')).toStdString();
    guide.open(QIODevice::ReadOnly);
    EXPECT_EQ(guide.readAll(), previous);
    ErrorType = 0;
}

#include "core/ULog.h"

#include "core/UTextFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Guards the buffer's life: a watcher thread may write the log while workers still add lines to it.
QMutex LogGuard;
std::unique_ptr<TLockedStringList> LogBuffer;

constexpr std::array<int, 9> LogSizesKB{4, 8, 16, 32, 64, 128, 256, 512, 1024};

} // namespace

void TLockedStringList::Add(const QString& line)
{
    QMutexLocker locker(&FLock);
    FLines.append(line);
}

QStringList TLockedStringList::Lines() const
{
    QMutexLocker locker(&FLock);
    return FLines;
}

int TLockedStringList::Count() const
{
    QMutexLocker locker(&FLock);
    return FLines.size();
}

int MaxLogSizeKB(int maxLogSizeIndex)
{
    const int index = std::clamp(maxLogSizeIndex, 0, static_cast<int>(LogSizesKB.size()) - 1);
    return LogSizesKB.at(static_cast<size_t>(index));
}

QString FormatLogLine(const QDateTime& time, const QString& message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + message;
}

bool StartLog(bool createLogFile)
{
    if (!createLogFile)
        return true;
    try {
        QMutexLocker guard(&LogGuard);
        LogBuffer = std::make_unique<TLockedStringList>();
    } catch (...) {
        return false;
    }
    return true;
}

void LogMessage(const QString& message)
{
    try {
        // The time is taken before the lock, so near-simultaneous lines may show their times out of order.
        const QString line = FormatLogLine(QDateTime::currentDateTime(), message);
        QMutexLocker guard(&LogGuard);
        if (LogBuffer)
            LogBuffer->Add(line);
    } catch (...) {
    }
}

QStringList LogLines()
{
    QMutexLocker guard(&LogGuard);
    return LogBuffer ? LogBuffer->Lines() : QStringList{};
}

bool LogActive()
{
    QMutexLocker guard(&LogGuard);
    return LogBuffer != nullptr;
}

void FinishLog(const QString& dataFolder, int maxLogSizeIndex)
{
    // Held while the file is written, so that a second caller finds the log already written.
    QMutexLocker guard(&LogGuard);
    if (!LogBuffer)
        return;
    try {
        const QString fileName = dataFolder + QLatin1String(LogFileName);
        QStringList lines;
        const QFileInfo info(fileName);
        if (info.exists() && info.size() < static_cast<qint64>(MaxLogSizeKB(maxLogSizeIndex)) * 1024)
            lines = SplitTextLines(ReadTextFile(fileName));
        lines.append(LogBuffer->Lines());
        WriteTextFile(fileName, lines);
    } catch (...) {
    }
    LogBuffer.reset();
}

void DiscardLog()
{
    QMutexLocker guard(&LogGuard);
    LogBuffer.reset();
}

#include "core/ULog.h"

#include "core/UTextFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>

namespace {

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
        LogBuffer = std::make_unique<TLockedStringList>();
    } catch (...) {
        return false;
    }
    return true;
}

void LogMessage(const QString& message)
{
    TLockedStringList* buffer = LogBuffer.get();
    if (!buffer)
        return;
    try {
        // The time is taken before the lock, so near-simultaneous lines may show their times out of order.
        const QString line = FormatLogLine(QDateTime::currentDateTime(), message);
        buffer->Add(line);
    } catch (...) {
    }
}

QStringList LogLines()
{
    return LogBuffer ? LogBuffer->Lines() : QStringList{};
}

bool LogActive()
{
    return LogBuffer != nullptr;
}

void FinishLog(const QString& dataFolder, int maxLogSizeIndex)
{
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
    LogBuffer.reset();
}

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

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

bool IsHiddenControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || (c >= 0x7F && c < 0xA0);
}

} // namespace

QString PrintableText(const QString& text)
{
    const auto hidden = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return IsHiddenControl(c.unicode()); });
    if (hidden == text.cend())
        return text;
    QString printable = text.left(hidden - text.cbegin());
    for (auto it = hidden; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (IsHiddenControl(c))
            printable += QLatin1String("\\x") + QLatin1Char(HexDigits[c >> 4]) + QLatin1Char(HexDigits[c & 0xF]);
        else
            printable += *it;
    }
    return printable;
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
        const QString line = FormatLogLine(QDateTime::currentDateTime(), PrintableText(message));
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

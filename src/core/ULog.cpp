#include "core/ULog.h"

#include "core/UMaskedURL.h"
#include "core/UTextFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Guards the buffer's and the file's life: a watcher thread may finish the log while workers still add lines.
QMutex LogGuard;
std::unique_ptr<TLockedStringList> LogBuffer;
// The log file while the run's lines go straight to it, and its size before the first of them.
std::unique_ptr<QFile> LogFile;
qint64 LogFileSizeBefore = 0;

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

namespace {

const QByteArray ByteOrderMark("\xEF\xBB\xBF");

// Appends one line and pushes it to the system at once: "tail -f" shows it, and a killed run leaves it behind.
// A failed write is swallowed; the line stays in the buffer. Called with LogGuard held.
void AppendToLogFile(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (LogFile->write(bytes) == bytes.size())
        LogFile->flush();
}

// Whether the file begins with the byte-order mark and ends with a line break, so that lines can be appended.
bool AppendableLogFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() < ByteOrderMark.size())
        return false;
    if (file.read(ByteOrderMark.size()) != ByteOrderMark || !file.seek(file.size() - 1))
        return false;
    const QByteArray last = file.read(1);
    return last == "\n" || last == "\r";
}

// Opens the log file for appending and writes the buffered lines to it. Called with LogGuard held.
bool AttachLogFile(const QString& dataFolder)
{
    const QString fileName = dataFolder + QLatin1String(LogFileName);
    const QFileInfo info(fileName);
    const qint64 sizeBefore = info.exists() ? info.size() : 0;
    // A file written by hand or by another program gets our form once, before it is appended to.
    if (sizeBefore > 0 && !AppendableLogFile(fileName))
        WriteTextFile(fileName, SplitTextLines(ReadTextFile(fileName)), OwnerOnly);
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append, OwnerOnly))
        return false;
    // The log tells what the runs did, with the addresses they used: only its owner reads it.
    file->setPermissions(OwnerOnly);
    if (file->size() == 0)
        file->write(ByteOrderMark);
    LogFile = std::move(file);
    LogFileSizeBefore = sizeBefore;
    for (const QString& line : LogBuffer->Lines())
        AppendToLogFile(line);
    LogFile->flush();
    return true;
}

void CloseLogFile()
{
    LogFile.reset();
    LogFileSizeBefore = 0;
}

} // namespace

bool StartLog(bool createLogFile)
{
    if (!createLogFile)
        return true;
    try {
        QMutexLocker guard(&LogGuard);
        CloseLogFile();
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
        // A URL in a line (a download, a grabber's parameters or output) shows no password, key or token.
        const QString line = FormatLogLine(QDateTime::currentDateTime(), PrintableText(TextWithMaskedURLs(message)));
        QMutexLocker guard(&LogGuard);
        if (!LogBuffer)
            return;
        LogBuffer->Add(line);
        if (LogFile)
            AppendToLogFile(line);
    } catch (...) {
    }
}

bool OpenLogFile(const QString& dataFolder)
{
    QMutexLocker guard(&LogGuard);
    if (!LogBuffer)
        return true;
    if (LogFile)
        return true;
    try {
        return AttachLogFile(dataFolder);
    } catch (...) {
        CloseLogFile();
        return false;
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
        // A run that never owned the file (its command line was refused, say) writes its lines now.
        if (LogFile || AttachLogFile(dataFolder)) {
            const QString fileName = LogFile->fileName();
            const qint64 sizeBefore = LogFileSizeBefore;
            CloseLogFile();
            // The earlier runs' lines stay while they are below the limit; at or above it only this run's
            // lines remain, replaced atomically so that a failure keeps the file as it was.
            if (sizeBefore >= static_cast<qint64>(MaxLogSizeKB(maxLogSizeIndex)) * 1024)
                WriteTextFile(fileName, LogBuffer->Lines(), OwnerOnly);
        }
    } catch (...) {
    }
    CloseLogFile();
    LogBuffer.reset();
}

void DiscardLog()
{
    QMutexLocker guard(&LogGuard);
    CloseLogFile();
    LogBuffer.reset();
}

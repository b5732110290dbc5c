#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

// A string list guarded by its own lock: lines from several threads never interleave within a line.
class TLockedStringList final
{
public:
    void Add(const QString& line);
    QStringList Lines() const;
    int Count() const;

private:
    mutable QMutex FLock;
    QStringList FLines;
};

// The size limits of the log file in KB, selected by MaxLOGSizeIndex (0..8; other values are clamped).
int MaxLogSizeKB(int maxLogSizeIndex);

// The text with every control character but tab, CR and LF shown as "\xNN": text taken from a guide (a
// parser's excerpt, a name) must not carry a NUL, a bell or a terminal escape into the log, the mail or a window.
QString PrintableText(const QString& text);

// "yyyy-mm-dd hh:nn:ss.zzz " followed by the message.
QString FormatLogLine(const QDateTime& time, const QString& message);

// Starts the log of a silent run: creates the buffer when createLogFile is true. Returns false when the
// buffer could not be created.
bool StartLog(bool createLogFile);
// Once the run owns the data folder: writes the buffered lines to <dataFolder>Tavo.LOG, and from then on
// every line as it is logged, each flushed at once. Does nothing without a buffer. Returns false when the
// file cannot be opened: the lines then stay in the buffer for FinishLog.
bool OpenLogFile(const QString& dataFolder);
// Appends one line, made printable and with its URLs masked (TextWithMaskedURLs), when the buffer exists (and
// to the file once it is open); never raises.
void LogMessage(const QString& message);
// The buffered lines (empty when logging is off); read on the main thread after the workers ended.
QStringList LogLines();
bool LogActive();
// Ends the log: the lines not yet in <dataFolder>Tavo.LOG are appended, and when the file held at least
// the size limit before this run, it is replaced by this run's lines alone. Releases the buffer. Every
// failure is swallowed. Any thread may call it; a second call does nothing.
void FinishLog(const QString& dataFolder, int maxLogSizeIndex);
// Releases the buffer without writing it (lines already in the file stay there).
void DiscardLog();

inline constexpr const char* LogFileName = "Tavo.LOG";

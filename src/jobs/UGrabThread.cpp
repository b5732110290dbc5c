#include "jobs/UGrabThread.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "jobs/UJobList.h"
#include "platform/UPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <utility>

namespace {

constexpr int PollMilliseconds = 250;
// A line without an end is cut here, so that output without line breaks stays bounded.
constexpr qsizetype MaxLineBytes = 4096;

// Splits a grabber's output into lines as it comes and hands them on indented. Past MaxGrabberLines only the
// last GrabberTailLines are kept, and handed on by Finish.
class TGrabberOutput
{
public:
    explicit TGrabberOutput(std::function<void(const QString&)> show) : FShow(std::move(show)) {}

    void Add(const QByteArray& bytes)
    {
        FPending += bytes;
        qsizetype start = 0;
        for (qsizetype end = FPending.indexOf('\n'); end >= 0; end = FPending.indexOf('\n', start)) {
            Line(FPending.mid(start, end - start));
            start = end + 1;
        }
        FPending.remove(0, start);
        while (FPending.size() > MaxLineBytes) {
            Line(FPending.left(MaxLineBytes));
            FPending.remove(0, MaxLineBytes);
        }
    }

    void Finish()
    {
        if (!FPending.isEmpty())
            Line(FPending);
        FPending.clear();
        if (FLeftOut > 0)
            FShow(QLatin1String(GrabberLineIndent) +
                  QStringLiteral("... %1 more lines of the grabber's output left out").arg(FLeftOut));
        for (const QString& line : std::as_const(FTail))
            FShow(line);
        FTail.clear();
        FLeftOut = 0;
    }

private:
    void Line(QByteArray line)
    {
        // A terminal shows only what follows the last carriage return: progress counters rewrite their line.
        while (line.endsWith('\r'))
            line.chop(1);
        line = line.mid(line.lastIndexOf('\r') + 1).trimmed();
        if (line.isEmpty())
            return;
        const QString text = QLatin1String(GrabberLineIndent) + QString::fromLocal8Bit(line);
        if (FShown < MaxGrabberLines) {
            ++FShown;
            FShow(text);
            return;
        }
        FTail.append(text);
        if (FTail.size() > GrabberTailLines) {
            FTail.removeFirst();
            ++FLeftOut;
        }
    }

    std::function<void(const QString&)> FShow;
    QByteArray FPending;
    int FShown = 0;
    qint64 FLeftOut = 0;
    QStringList FTail;
};

// Waits up to one poll interval for output or for the end. waitForReadyRead returns at once when the
// grabber has closed its output, so then the rest of the interval is spent waiting for its end.
void WaitForGrabber(QProcess& process, bool reading)
{
    QElapsedTimer waited;
    waited.start();
    if (reading && process.waitForReadyRead(PollMilliseconds))
        return;
    const qint64 left = PollMilliseconds - waited.elapsed();
    if (left > 0 && process.state() != QProcess::NotRunning)
        process.waitForFinished(static_cast<int>(left));
}

// A grabber that never ends (waiting forever on a dead server, say) must not keep a scheduled run from its log,
// report and end action; the longest real grabs take a few hours. TAVO_GRABBER_TIME_LIMIT (seconds) replaces
// the limit, for tests.
qint64 GrabberTimeLimitMilliseconds()
{
    constexpr qint64 DefaultSeconds = 6 * 60 * 60;
    bool ok = false;
    const qint64 seconds = qEnvironmentVariable("TAVO_GRABBER_TIME_LIMIT").toLongLong(&ok);
    return (ok && seconds > 0 ? seconds : DefaultSeconds) * 1000;
}

QString MinutesText(qint64 milliseconds)
{
    const qint64 minutes = milliseconds / 60000;
    if (minutes >= 1)
        return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    return QString::number(milliseconds / 1000) + QStringLiteral(" s");
}

// Asked politely first, so that the grabber can tidy up its own files; whatever it started goes with it, so that
// no download or helper of a stopped grabber lives on.
void EndGrabber(QProcess& process)
{
    EndProcessGroup(process, 3000);
}

} // namespace

TGrabThread::TGrabThread(QString executeFile, QString paramString, QString workingDirectory,
                         TProgressObserver* observer)
    : TVisualThread(observer, QThread::LowestPriority), ExecuteFile(std::move(executeFile)),
      ParamString(std::move(paramString)), WorkingDirectory(std::move(workingDirectory))
{
}

void TGrabThread::Failed(const QString& path)
{
    ShowLine(QStringLiteral("Running: ") + path);
    ShowLine(QStringLiteral("  produced an error"));
    SetErrorTypeIfNone(13);
}

void TGrabThread::run()
{
    try {
        const QString path = ResolveDataPath(ExecuteFile);
        if (!QFileInfo(path).isFile()) {
            SetErrorTypeIfNone(15);
            ShowLine(QStringLiteral("ERROR-File not found: ") + path);
            return;
        }
        ShowLine(QStringLiteral("Running: ") + path);
        ShowLine(QStringLiteral("   Parameters: ") + ParamString);

        const bool showOutput = ShowsGrabberOutput();
        QProcess process;
        process.setProgram(path);
        process.setArguments(SplitParameters(ParamString));
        process.setWorkingDirectory(WorkingDirectory.isEmpty() ? QDir::currentPath() : WorkingDirectory);
        StartInOwnProcessGroup(process);
        // Output and errors in the order the grabber wrote them; a hidden grabber's go nowhere.
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!showOutput)
            process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(-1)) {
            ShowLine(QStringLiteral("ERROR-Failed to launch grabber."));
            SetErrorTypeIfNone(12);
            Failed(path);
            return;
        }
        process.closeWriteChannel();
        TGrabberOutput output([this](const QString& line) { ShowLine(line); });
        // A hidden grabber's output is not even read: there is nothing to read from.
        const auto take = [&] {
            if (showOutput)
                output.Add(process.readAll());
        };
        const qint64 limit = GrabberTimeLimitMilliseconds();
        QElapsedTimer running;
        running.start();
        bool overTime = false;
        while (process.state() != QProcess::NotRunning && !isInterruptionRequested() && !overTime) {
            WaitForGrabber(process, showOutput);
            take();
            overTime = running.elapsed() >= limit;
        }
        const bool stopped = process.state() != QProcess::NotRunning;
        if (stopped)
            EndGrabber(process);
        take();
        output.Finish();
        if (stopped && overTime) {
            ShowLine(QStringLiteral("ERROR: The grabber did not end within ") + MinutesText(limit) +
                     QStringLiteral(" and was stopped: ") + path);
            Failed(path);
            return;
        }
        if (stopped) {
            ShowLine(QStringLiteral("Stopped: ") + path);
            SetErrorTypeIfNone(3);
            return;
        }
        // A grabber that fails but ends counts as done; the exit code is only reported.
        if (process.exitStatus() == QProcess::CrashExit)
            ShowLine(QStringLiteral("WARNING: Grabber ended abnormally: ") + path);
        else if (process.exitCode() != 0)
            ShowLine(QStringLiteral("WARNING: Grabber exit code ") + QString::number(process.exitCode()) +
                     QStringLiteral(": ") + path);
        ShowLine(QStringLiteral("Finished: ") + path);
    } catch (const std::exception& e) {
        SetErrorTypeIfNone(13);
        ShowLine(QStringLiteral("EXCEPTION MESSAGE: ") + ExceptionMessage(e) + QLatin1Char(' ') +
                 ExceptionClassName(e) + QStringLiteral("\r\nRun grabber error"));
    }
}

TSilentGrabThread::TSilentGrabThread(QString executeFile, QString paramString, QString workingDirectory)
    : TGrabThread(std::move(executeFile), std::move(paramString), std::move(workingDirectory), nullptr)
{
}

void TSilentGrabThread::ShowLine(const QString& text)
{
    FString = text;
    LogMessage(text);
}

TSilentDownloadFileThread::TSilentDownloadFileThread(QString xmltvFile, QString url, bool encryptedUrl)
    : TDownloadFileThread(std::move(xmltvFile), std::move(url), encryptedUrl, nullptr)
{
}

void TSilentDownloadFileThread::ShowLine(const QString& text)
{
    FString = text;
    LogMessage(text);
}

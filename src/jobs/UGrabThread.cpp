#include "jobs/UGrabThread.h"

#include "core/UFolders.h"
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
// last GrabberTailLines are kept, and handed on by Finish. Every line, and a line still being written, also goes
// to the status: it shows what the grabber does now even when the lines are left out.
class TGrabberOutput
{
public:
    TGrabberOutput(std::function<void(const QString&)> show, std::function<void(const QString&)> status)
        : FShow(std::move(show)), FStatus(std::move(status))
    {
    }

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
        // A progress counter rewrites its line without ever ending it.
        const QByteArray partial = LastRewrite(FPending);
        if (!partial.isEmpty())
            Status(partial);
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
    // A terminal shows only what follows the last carriage return: progress counters rewrite their line.
    static QByteArray LastRewrite(QByteArray line)
    {
        while (line.endsWith('\r'))
            line.chop(1);
        return line.mid(line.lastIndexOf('\r') + 1).trimmed();
    }

    void Status(const QByteArray& line)
    {
        const QString text = QString::fromLocal8Bit(line);
        if (text == FLastStatus)
            return;
        FLastStatus = text;
        FStatus(text);
    }

    void Line(const QByteArray& bytes)
    {
        const QByteArray line = LastRewrite(bytes);
        if (line.isEmpty())
            return;
        Status(line);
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
    std::function<void(const QString&)> FStatus;
    QByteArray FPending;
    int FShown = 0;
    qint64 FLeftOut = 0;
    QStringList FTail;
    QString FLastStatus;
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

QString TGrabThread::WorkingFolder() const
{
    // Without a folder of its own the grabber runs where its guide is looked for: a relative output name then
    // lands beside the other files of the program, whatever folder the program was started in.
    if (WorkingDirectory.isEmpty())
        return DataFolder();
    return ResolveDataPath(WorkingDirectory);
}

QString TGrabThread::LaunchProblem(const QString& path) const
{
    const QFileInfo program(path);
    if (!program.isExecutable())
        return QStringLiteral("the program is not executable (it lacks the permission to run): ") + path;
    const QFileInfo folder(WorkingFolder());
    if (!folder.isDir())
        return QStringLiteral("its working folder does not exist: ") + folder.filePath();
    return QString();
}

void TGrabThread::LaunchFailed(const QString& path, const QString& reason)
{
    ShowLine(QStringLiteral("ERROR-Failed to launch grabber: ") + reason);
    Fail(12, QStringLiteral("the grabber could not be started: ") + reason);
    Failed(path);
}

void TGrabThread::run()
{
    try {
        const QString path = ResolveDataPath(ExecuteFile);
        if (!QFileInfo(path).isFile()) {
            Fail(15, QStringLiteral("the grabber program was not found: ") + path);
            ShowLine(QStringLiteral("ERROR-File not found: ") + path);
            return;
        }
        ShowLine(QStringLiteral("Running: ") + path);
        ShowLine(QStringLiteral("   Parameters: ") + ParamString);
        const QString problem = LaunchProblem(path);
        if (!problem.isEmpty()) {
            LaunchFailed(path, problem);
            return;
        }
        RunGrabber(path);
    } catch (const std::exception& e) {
        Fail(13, ExceptionMessage(e));
        ShowLine(QStringLiteral("EXCEPTION MESSAGE: ") + ExceptionMessage(e) + QLatin1Char(' ') +
                 ExceptionClassName(e) + QStringLiteral("\r\nRun grabber error"));
    }
}

void TGrabThread::RunGrabber(const QString& path)
{
    const bool showOutput = ShowsGrabberOutput();
    const QString name = QFileInfo(path).fileName();
    // Until the grabber says something, the status says that it runs.
    ShowStatus(QStringLiteral("Running ") + name +
               (showOutput ? QString() : QStringLiteral(" (its output is hidden)")));
    QProcess process;
    process.setProgram(path);
    process.setArguments(SplitParameters(ParamString));
    process.setWorkingDirectory(WorkingFolder());
    StartInOwnProcessGroup(process);
    // Output and errors in the order the grabber wrote them; a hidden grabber's go nowhere.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!showOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        LaunchFailed(path, process.errorString());
        return;
    }
    process.closeWriteChannel();
    TGrabberOutput output([this](const QString& line) { ShowLine(line); },
                          [this](const QString& line) { ShowStatus(line); });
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
        const QString reason =
            QStringLiteral("the grabber did not end within ") + MinutesText(limit) + QStringLiteral(" and was stopped");
        ShowLine(QStringLiteral("ERROR: The grabber did not end within ") + MinutesText(limit) +
                 QStringLiteral(" and was stopped: ") + path);
        Fail(13, reason);
        Failed(path);
        return;
    }
    if (stopped) {
        ShowLine(QStringLiteral("Stopped: ") + path);
        Fail(3, QStringLiteral("stopped by the user"));
        return;
    }
    Ended(process, path);
}

void TGrabThread::Ended(const QProcess& process, const QString& path)
{
    // A grabber that fails but ends counts as done; the exit code is only reported (the guide file decides).
    if (process.exitStatus() == QProcess::CrashExit) {
        ExitNote = QStringLiteral("ended abnormally");
        ShowLine(QStringLiteral("WARNING: Grabber ended abnormally: ") + path);
    } else if (process.exitCode() != 0) {
        ExitNote = QStringLiteral("ended with exit code ") + QString::number(process.exitCode());
        ShowLine(QStringLiteral("WARNING: Grabber exit code ") + QString::number(process.exitCode()) +
                 QStringLiteral(": ") + path);
    }
    ShowLine(QStringLiteral("Finished: ") + path);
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

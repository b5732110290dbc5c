#include "jobs/UGrabThread.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "jobs/UJobList.h"
#include "platform/UPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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

void TGrabThread::StopGrabber(QProcess& process, const QString& path)
{
    // Asked politely first, so that the grabber can tidy up its own files.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
    }
    ShowLine(QStringLiteral("Stopped: ") + path);
    SetErrorTypeIfNone(3);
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

        QProcess process;
        process.setProgram(path);
        process.setArguments(SplitParameters(ParamString));
        process.setWorkingDirectory(WorkingDirectory.isEmpty() ? QDir::currentPath() : WorkingDirectory);
        // The grabber writes to our own console; nothing of it is read back.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted(-1)) {
            ShowLine(QStringLiteral("ERROR-Failed to launch grabber."));
            SetErrorTypeIfNone(12);
            Failed(path);
            return;
        }
        process.closeWriteChannel();
        while (!process.waitForFinished(250)) {
            if (process.state() == QProcess::NotRunning) {
                Failed(path);
                return;
            }
            if (isInterruptionRequested()) {
                StopGrabber(process, path);
                return;
            }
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

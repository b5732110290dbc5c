/*
 * Supplies minimal platform behaviour: there is no board identity, suspending always fails with a
 * message, and the signal and process-group calls do nothing. A secret line is read with the
 * prompt shown but the typing still echoed.
 */
#include "platform/UPlatform.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

// Fallback for systems without a platform file of their own: nothing to identify, nothing to suspend.

QString BoardIdentification(const QString&)
{
    return QString();
}

bool SuspendMachine(bool, QString* error)
{
    if (error)
        *error = QStringLiteral("Suspending is not supported on this system");
    return false;
}

QString FallbackLogFolder()
{
    // The temporary folder is the user's own here.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("tavo"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return QString();
    return folder + QLatin1Char('/');
}

void StartInOwnProcessGroup(QProcess&)
{
}

void EndProcessGroup(QProcess& process, int graceMs)
{
    process.terminate();
    // Ends the single process only: terminate first, then kill it if it outlives graceMs, and wait
    // briefly after the kill.
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

bool RecordingServiceRunning()
{
    return false;
}

void InstallStopSignalHandlers(TStopSignalHandlers)
{
}

int ReceivedStopSignal()
{
    return 0;
}

QString StopSignalName(int signal)
{
    return QStringLiteral("signal ") + QString::number(signal);
}

int StopSignalExitCode(int signal)
{
    // Follows the shell rule, so signal 15 gives 143.
    return 128 + signal;
}

QString ReadSecretLine(const QString& prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    return ReadStandardInputLine();
}

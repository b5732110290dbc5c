#include "platform/UPlatform.h"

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
    return 128 + signal;
}

#pragma once

// A stand-in for the service manager's control program, and a user unit folder of the test's own: while an
// object lives, XDG_CONFIG_HOME points into a temporary folder and every control command is answered here.

#include "app/UScheduleInstall.h"
#include "platform/UScheduler.h"

#include <QHash>
#include <QLatin1Char>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class TStandInServiceManager
{
public:
    TStandInServiceManager()
    {
        FHadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
        ServiceControl() = [this](const QStringList& arguments) { return Answer(arguments); };
    }
    ~TStandInServiceManager()
    {
        ResetServiceControl();
        if (FHadConfig)
            qputenv("XDG_CONFIG_HOME", FOldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    Q_DISABLE_COPY_MOVE(TStandInServiceManager)

    bool IsValid() const { return FConfig.isValid(); }
    QString ConfigHome() const { return FConfig.path(); }
    // Where the user's units are written.
    QString UnitFolder() const { return FConfig.filePath(QStringLiteral("systemd/user")); }

    QStringList Calls;             // the arguments of every command, joined by blanks
    bool Reachable = true;         // false: every command fails as the control program does without a bus
    QHash<QString, QString> Shown; // what "show" answers for a unit, by its name (the command's last argument)

private:
    TServiceCommandResult Answer(const QStringList& arguments)
    {
        Calls.append(arguments.join(QLatin1Char(' ')));
        TServiceCommandResult result;
        result.Ran = true;
        if (!Reachable) {
            result.Error = QStringLiteral("Failed to connect to bus: No medium found");
            result.ExitCode = 1;
            return result;
        }
        result.ExitCode = 0;
        result.Output = Shown.value(arguments.value(arguments.size() - 1));
        return result;
    }

    QTemporaryDir FConfig;
    QByteArray FOldConfig;
    bool FHadConfig = false;
};

/*
 * Reports no user folders and no service manager, so every service command fails with a fixed
 * reason; the user name comes from USER, else USERNAME.
 */
#include "platform/UScheduler.h"

QString UserConfigFolder()
{
    return QString();
}

QString UserUnitFolder()
{
    return QString();
}

QString CurrentUserName()
{
    QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? qEnvironmentVariable("USERNAME") : name;
}

TServiceCommandResult RunServiceControl(const QStringList&, int)
{
    TServiceCommandResult result;
    result.Error = QStringLiteral("there is no systemd on this system");
    return result;
}

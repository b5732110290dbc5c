/*
 * Answers the scheduler questions from the user's XDG configuration folder, the password database
 * and the systemctl program. RunServiceControl waits for the start and then for the finish, each
 * for up to timeoutMs. Ran is set only when systemctl exited normally, and judging the exit code
 * is left to the caller.
 */
#include "platform/UScheduler.h"

#include <QDir>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

QString UserConfigFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value, and so does systemd.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    // cleanPath drops any trailing slash, so exactly one is added back: "/home/u/.config/" comes
    // out unchanged.
    config = QDir::cleanPath(config);
    return config.endsWith(QLatin1Char('/')) ? config : config + QLatin1Char('/');
}

QString UserUnitFolder()
{
    return UserConfigFolder() + QStringLiteral("systemd/user/");
}

QString CurrentUserName()
{
    // Looks up the effective user's entry; USER is read only when there is no entry or no name.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

TServiceCommandResult RunServiceControl(const QStringList& arguments, int timeoutMs)
{
    TServiceCommandResult result;
    QProcess process;
    process.start(QStringLiteral("systemctl"), arguments);
    if (!process.waitForStarted(timeoutMs)) {
        result.Error = process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        result.Error = QStringLiteral("systemctl did not answer within %1 s").arg(timeoutMs / 1000);
        return result;
    }
    result.Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.Error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit) {
        if (result.Error.isEmpty())
            result.Error = QStringLiteral("systemctl crashed");
        return result;
    }
    result.Ran = true;
    result.ExitCode = process.exitCode();
    return result;
}

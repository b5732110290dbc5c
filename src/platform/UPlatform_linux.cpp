#include "platform/UPlatform.h"

#include <QFile>
#include <QProcess>

namespace {

QString ReadBoardValue(const QString& folder, const char* name)
{
    QFile file(folder + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("NULL");
    const QString value = QString::fromUtf8(file.readAll()).trimmed();
    return value.isEmpty() ? QStringLiteral("NULL") : value;
}

} // namespace

QString BoardIdentification(const QString& boardFolder)
{
    const QString folder = boardFolder.isEmpty() ? QStringLiteral("/sys/class/dmi/id/") : boardFolder;
    // The board model has no source of its own here and reads as missing, as it mostly does elsewhere.
    return QStringLiteral("NULL") + ReadBoardValue(folder, "board_name") + ReadBoardValue(folder, "board_vendor") +
           ReadBoardValue(folder, "board_serial") + ReadBoardValue(folder, "board_version");
}

bool SuspendMachine(bool hibernate, QString* error)
{
    const QString verb = hibernate ? QStringLiteral("hibernate") : QStringLiteral("suspend");
    QString program = qEnvironmentVariable("TAVO_POWER_COMMAND");
    QStringList arguments;
    if (program.isEmpty()) {
        program = QStringLiteral("systemctl");
        arguments << verb;
    } else {
        arguments = QProcess::splitCommand(program);
        program = arguments.takeFirst();
        arguments << verb;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = process.error() == QProcess::UnknownError
                         ? QStringLiteral("%1 ended with exit code %2").arg(program).arg(process.exitCode())
                         : process.errorString();
        return false;
    }
    return true;
}

bool RecordingServiceRunning()
{
    return false;
}

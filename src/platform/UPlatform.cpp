/*
 * Provides what the program needs from the operating system through Qt and the C library: the data
 * folder, the single-instance lock file, the list of Qt display platforms to try, the host name,
 * quoting and splitting command lines, starting detached programs, and reading a line from
 * standard input. The functions share no state; TSingleInstance alone keeps its QLockFile for its
 * own lifetime.
 */
#include "platform/UPlatform.h"

#include <QDir>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <string>

QString PlatformDataFolder()
{
    // An environment override wins; otherwise the folder is Tavo under the generic data location.
    QString folder = DataFolderFromEnvironment();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/Tavo"));
    // The trailing slash lets callers append a file name directly.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString DataFolderFromEnvironment()
{
    const QString folder = qEnvironmentVariable("TAVO_DATA_DIR");
    // An unset or empty variable gives an empty result; a relative path is resolved against the
    // working directory.
    return folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

TSingleInstance::TSingleInstance(const QString& folder, const QString& name)
{
    FFileName = QDir(folder).filePath(name + QStringLiteral(".lock"));
    FLock = std::make_unique<QLockFile>(FFileName);
    // Only a dead owner makes a lock stale: a long nightly import must never lose it to a second run.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::TryAcquire()
{
    // A timeout of 0 returns at once instead of waiting for another holder to let go.
    return FLock->tryLock(0);
}

QLockFile::LockError TSingleInstance::Error() const
{
    return FLock->error();
}

QString TSingleInstance::LockFileName() const
{
    return FFileName;
}

bool DisplayNamed()
{
    // A QT_QPA_PLATFORM of exactly the fallback platform also counts as a named display.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String(FallbackDisplayPlatform);
}

QByteArray DisplayPlatformsWithFallback()
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        // X first, as Qt's own default; Wayland where it is the only display named.
        const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
        const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        platforms = x && wayland ? QByteArrayLiteral("xcb;wayland")
                    : wayland    ? QByteArrayLiteral("wayland")
                                 : QByteArrayLiteral("xcb");
    }
    // Appended only when it is missing: "xcb" becomes "xcb;offscreen", and "wayland;offscreen"
    // stays as it is.
    if (!platforms.split(';').contains(FallbackDisplayPlatform))
        platforms += QByteArrayLiteral(";") + FallbackDisplayPlatform;
    return platforms;
}

QString ComputerName()
{
    return QHostInfo::localHostName().left(15);
}

QString ProcessCommandLine(const QStringList& arguments)
{
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& arg : arguments)
        parts.append(arg.contains(QLatin1Char(' ')) || arg.isEmpty() ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    return parts.join(QLatin1Char(' '));
}

QStringList SplitParameters(const QString& parameters)
{
    return QProcess::splitCommand(parameters);
}

bool StartDetachedProgram(const QString& program, const QStringList& arguments, const QString& workingDir,
                          QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

QString ReadStandardInputLine()
{
    std::string line;
    // Reads byte by byte up to a line feed or the end of input; the line feed itself is not kept.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The bytes are decoded with the system's local 8-bit encoding.
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

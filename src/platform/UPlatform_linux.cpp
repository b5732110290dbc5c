#include "platform/UPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int PowerCommandTimeoutMs = 120000;

// The stop signals reach the watcher thread through this pipe: a signal handler may do little more than write.
int SignalPipe[2] = {-1, -1};
std::atomic<int> FirstStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set inside a signal handler");

void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    FirstStopSignal.compare_exchange_strong(none, signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Waits up to timeoutMs (-1: for ever) for the next signal; 0 when none came.
int NextSignal(int timeoutMs)
{
    pollfd fd{SignalPipe[0], POLLIN, 0};
    for (;;) {
        const int ready = poll(&fd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        unsigned char byte = 0;
        if (ready <= 0 || read(SignalPipe[0], &byte, 1) != 1)
            return 0;
        return byte;
    }
}

void WatchStopSignals(const TStopSignalHandlers& handlers)
{
    int signal = 0;
    while (signal == 0)
        signal = NextSignal(-1);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [stop = handlers.Stop, signal] { stop(signal); }, Qt::QueuedConnection);
    NextSignal(handlers.GraceMs);
    if (handlers.Overdue)
        handlers.Overdue(signal);
    _exit(StopSignalExitCode(signal));
}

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
    // The machine's sleep does not count here (a monotonic clock), so a command that returns after the
    // resume is not cut off; one that hangs does not keep the run, and its lock, for ever.
    const bool ended = process.waitForFinished(PowerCommandTimeoutMs);
    if (!ended && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        if (error)
            *error = QStringLiteral("%1 did not end within %2 s").arg(program).arg(PowerCommandTimeoutMs / 1000);
        return false;
    }
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = process.error() == QProcess::UnknownError
                         ? QStringLiteral("%1 ended with exit code %2").arg(program).arg(process.exitCode())
                         : program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    return true;
}

QString FallbackLogFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                               ? QDir(runtime).filePath(QStringLiteral("tavo"))
                               : QDir(QDir::tempPath()).filePath(QStringLiteral("tavo-%1").arg(getuid()));
    if (!QDir().mkpath(folder))
        return QString();
    // The temporary folder is shared: a folder or link of that name made by someone else is not used.
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != getuid())
        return QString();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + QLatin1Char('/');
}

void StartInOwnProcessGroup(QProcess& process)
{
    // Runs in the child between fork and exec: setpgid is safe there.
    process.setChildProcessModifier([] { setpgid(0, 0); });
}

namespace {

// Whether any process of the group is still there (an ended one not yet reaped counts as there).
bool GroupAlive(pid_t group)
{
    return kill(-group, 0) == 0 || errno == EPERM;
}

} // namespace

void EndProcessGroup(QProcess& process, int graceMs)
{
    const pid_t group = static_cast<pid_t>(process.processId());
    if (group <= 0) {
        process.kill();
        process.waitForFinished(1000);
        return;
    }
    kill(-group, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    // The first process is reaped by QProcess; the rest of the group goes to whoever reaps orphans.
    process.waitForFinished(graceMs);
    while (GroupAlive(group) && waited.elapsed() < graceMs)
        QThread::msleep(20);
    if (GroupAlive(group) || process.state() != QProcess::NotRunning) {
        kill(-group, SIGKILL);
        process.waitForFinished(1000);
    }
}

bool RecordingServiceRunning()
{
    return false;
}

void InstallStopSignalHandlers(TStopSignalHandlers handlers)
{
    if (SignalPipe[0] >= 0 || pipe2(SignalPipe, O_CLOEXEC) != 0)
        return;
    fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(WatchStopSignals, std::move(handlers)).detach();
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int ReceivedStopSignal()
{
    return FirstStopSignal;
}

QString StopSignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal ") + QString::number(signal);
    }
}

int StopSignalExitCode(int signal)
{
    return 128 + signal;
}

QString ReadSecretLine(const QString& prompt)
{
    termios saved{};
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved) != 0)
        return ReadStandardInputLine();
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    const QString line = ReadStandardInputLine();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return line;
}

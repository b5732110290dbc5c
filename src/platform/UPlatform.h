#pragma once

#include <QLockFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Everything the program needs from the operating system. Only this folder knows which system it runs on.

// The data folder: $TAVO_DATA_DIR when set, else the generic data location followed by "Tavo/";
// always with a trailing "/".
QString PlatformDataFolder();
// The data folder named by $TAVO_DATA_DIR as an absolute path without the trailing "/" (except the root), or
// empty when the variable is not set: what a scheduled run must be given to work on the same files.
QString DataFolderFromEnvironment();

// Holds the named single-instance lock for the life of the process. The lock is a file in the folder it
// protects, so that every way of starting the program (a cron job, a systemd timer, the desktop) sees the same
// lock whatever its runtime folder. A lock left by a crashed run is taken over.
class TSingleInstance final
{
public:
    TSingleInstance(const QString& folder, const QString& name);
    ~TSingleInstance();
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    // False when another running process holds the lock, or when the lock file cannot be made (Error tells).
    bool TryAcquire();
    // Why the last TryAcquire failed: LockFailedError when another process holds the lock; PermissionError or
    // UnknownError when the lock file could not be created (a folder that cannot be written, a full disk).
    QLockFile::LockError Error() const;
    QString LockFileName() const;

private:
    std::unique_ptr<QLockFile> FLock;
    QString FFileName;
};

// A folder of this user's own for a log that cannot go to the data folder: "$XDG_RUNTIME_DIR/tavo/", else
// "tavo-<user>/" in the system's temporary folder; created when missing. Empty when there is no such folder
// that this user alone owns.
QString FallbackLogFolder();

// Whether the environment names a display (an X or Wayland display, or Qt's off-screen one); it may still
// be one that cannot be opened.
bool DisplayNamed();
// The list of Qt platform plugins to try for the display: the one asked for in QT_QPA_PLATFORM, else the
// system's own, then FallbackDisplayPlatform, so that a display that cannot be opened (a stale DISPLAY)
// leaves the program without a display instead of aborting it.
QByteArray DisplayPlatformsWithFallback();
inline constexpr const char* FallbackDisplayPlatform = "offscreen";

// The computer's name as users know it, at most 15 characters.
QString ComputerName();

// The mainboard's identification: model, product, manufacturer, serial number and version, each "NULL"
// when it cannot be read. boardFolder overrides where the values are read from (tests).
QString BoardIdentification(const QString& boardFolder = QString());

// Suspends the machine to standby, or to hibernation. The command is $TAVO_POWER_COMMAND when set
// (called with "suspend" or "hibernate"), else the system's own. Returns false with the reason on failure.
bool SuspendMachine(bool hibernate, QString* error = nullptr);

// Whether DVBViewer's recording service runs; there is none on this platform.
bool RecordingServiceRunning();

// The complete command line of the process, arguments joined by blanks (quoted where they hold one).
QString ProcessCommandLine(const QStringList& arguments);

// Splits a parameter text into arguments the way a shell would, without running one.
QStringList SplitParameters(const QString& parameters);

// Starts a program that outlives this process; false with the reason when it cannot be started.
bool StartDetachedProgram(const QString& program, const QStringList& arguments, const QString& workingDir,
                          QString* error = nullptr);

// Makes the process, when started, the first of a process group of its own, so that whatever it starts in
// turn can be ended with it by EndProcessGroup. Call before start().
void StartInOwnProcessGroup(QProcess& process);
// Ends a running process started with StartInOwnProcessGroup together with everything it started that is still
// in its group: asked to end first (SIGTERM where there is one), so that they can tidy up, and killed when they
// have not ended within graceMs.
void EndProcessGroup(QProcess& process, int graceMs);

// What the program does when the system asks it to stop (SIGTERM, SIGINT or SIGHUP where there are such
// signals: a service manager stopping it, a shutdown, Ctrl+C, a closed terminal).
struct TStopSignalHandlers
{
    // Runs on the main thread, queued, when the first stop signal arrives.
    std::function<void(int signal)> Stop;
    // Runs on a watcher thread when the process has not ended GraceMs after the first signal, or when a
    // second one arrives; the process then ends at once with StopSignalExitCode.
    std::function<void(int signal)> Overdue;
    int GraceMs = 5000;
};

// Replaces the system's default handling of the stop signals for the rest of the process; call once, with
// the application object in place.
void InstallStopSignalHandlers(TStopSignalHandlers handlers);
// The stop signal received so far; 0 for none.
int ReceivedStopSignal();
// "SIGTERM", "SIGINT", "SIGHUP", or "signal <n>".
QString StopSignalName(int signal);
// The exit code of a process ended by a stop signal, as shells report one killed by it: 128 + the number.
int StopSignalExitCode(int signal);

// Reads one line from standard input, without its line end. When the input is a terminal, prompt is shown on
// stderr first and what is typed is not echoed (a password read this way stays out of the terminal's scrollback
// and out of the shell's history).
QString ReadSecretLine(const QString& prompt);
// One line from standard input, without its line end ("\n" or "\r\n"), as the system's encoding reads it.
QString ReadStandardInputLine();

#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

// Everything the program needs from the operating system. Only this folder knows which system it runs on.

// The data folder: $TAVO_DATA_DIR when set, else the generic data location followed by "Tavo/";
// always with a trailing "/".
QString PlatformDataFolder();

// Holds the named single-instance lock for the life of the process. A lock left by a crashed run is taken over.
class TSingleInstance final
{
public:
    explicit TSingleInstance(const QString& name);
    ~TSingleInstance();
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    // False when another running process holds the lock.
    bool TryAcquire();
    QString LockFileName() const;

private:
    std::unique_ptr<QLockFile> FLock;
    QString FFileName;
};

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

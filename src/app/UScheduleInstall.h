#pragma once

#include "app/USchedule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TServiceCommandResult;

// Puts the program's service and timer units in place, enables, lists and removes them. The user's own units go
// straight to the user's unit folder and are enabled through the user manager; units that must wake the machine
// are only written into a folder, since only root can install them.

// Runs the service manager's control program with the arguments; tests replace it to see the calls and to play a
// manager that answers or not.
using TServiceControl = std::function<TServiceCommandResult(const QStringList& arguments)>;
TServiceControl& ServiceControl();
// Back to the system's control program.
void ResetServiceControl();
// How long one call of the control program may take.
inline constexpr int ServiceControlTimeoutMs = 10000;

// Writes the service and the timer into folder (created when missing); false with the reason.
bool WriteScheduleUnits(const QString& folder, const TScheduleUnits& units, QString* error);
// Writes an environment file readable by its owner only, replaced atomically; false with the reason.
bool WriteEnvironmentFile(const QString& fileName, const QString& text, QString* error);

// The TAVO_CRYPT_* variables of this process that are set (not empty), in a fixed order: a scheduled run needs
// them to read the encrypted store. An empty one counts as unset, as the program reads it so.
QList<QPair<QString, QString>> CryptEnvironment();
// The folder of the environment files of user units: "tavo/" in the user's configuration folder, apart from the
// data folder so that a copy of Config.enc never travels with the keys that open it. Empty where there is no
// systemd user manager.
QString UserEnvironmentFolder();
// The environment file in UserEnvironmentFolder for a task type ("tavo-import.env"): what its user units and
// the crontab line read.
QString UserEnvironmentFile(int taskIndex);
// The environment file a task type's service reads: UserEnvironmentFile for user units, beside the units in
// SystemUnitFolder for system units (installed there by root).
QString ScheduleEnvironmentFile(int taskIndex);

struct TScheduleOutcome
{
    bool Written = false;
    // The user manager loaded and started the timer.
    bool Enabled = false;
    // What happened, for the user.
    QString Message;
    // What the user still has to run, one command a line; empty when nothing is left to do.
    QStringList Commands;
};

// Writes user units into the user's unit folder, and their environment file first, and enables the timer when
// the user manager answers. Units without an environment file delete one an earlier schedule left.
TScheduleOutcome InstallUserSchedule(const TScheduleUnits& units);
// Writes system units and their environment file into folder and names the commands that install them as root.
TScheduleOutcome WriteSystemSchedule(const TScheduleUnits& units, const QString& folder);

struct TScheduledTimer
{
    QString TimerName;
    QString ServiceName;
    QString OnCalendar;
    QString ExecStart;
    QString NextRun;    // "unknown" when the manager does not answer
    QString LastResult; // "unknown" when the manager does not answer
};

inline constexpr const char* ScheduleUnknown = "unknown";

// The program's timers in the user's unit folder, by name, with what the user manager knows of them.
QList<TScheduledTimer> ListUserSchedules();
// Disables the timer and deletes it and its service from the user's unit folder, and its environment file.
TScheduleOutcome RemoveUserSchedule(const QString& timerName);

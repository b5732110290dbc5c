#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

// The texts of a systemd service and timer pair that start the program silently on chosen days at a time of day.
// Nothing here touches files or the service manager: the texts are built so that they can be checked and shown.

// Days of the week as bits, Monday first, as systemd names them.
enum TScheduleDay : unsigned {
    sdMonday = 1u << 0,
    sdTuesday = 1u << 1,
    sdWednesday = 1u << 2,
    sdThursday = 1u << 3,
    sdFriday = 1u << 4,
    sdSaturday = 1u << 5,
    sdSunday = 1u << 6,
};
inline constexpr int ScheduleDayCount = 7;
inline constexpr unsigned ScheduleEveryDay = (1u << ScheduleDayCount) - 1;
// "Mon" to "Sun"; day 0 is Monday.
QString ScheduleDayName(int day);

// The OnCalendar= value for the days and the time, e.g. "Mon,Wed,Fri *-*-* 02:30:00"; every day leaves out the
// day list. Empty when no day is chosen.
QString ScheduleOnCalendar(unsigned days, const QTime& time);

struct TScheduleRequest
{
    // Task type and end action as the automate window numbers them (see UAutomateCommands.h).
    int TaskIndex = 0;
    QString Executable;
    // The parameters the window shows, e.g. "-xWakeUp -eStandby -t60".
    QString Parameters;
    unsigned Days = ScheduleEveryDay;
    QTime Time{5, 0};
    // Variables the run needs, e.g. TAVO_DATA_DIR, in the order given.
    QList<QPair<QString, QString>> Environment;
    // The account a system service runs as; only for system units.
    QString User;
};

struct TScheduleUnits
{
    QString ServiceName; // "tavo-import.service"
    QString TimerName;   // "tavo-import.timer"
    QString ServiceText;
    QString TimerText;
    // Only the system manager can wake the machine, so the wake-up type gets system units, the others user units.
    bool System = false;
};

// Whether the task type's timer must wake the machine (and so needs system units installed by root).
bool ScheduleNeedsSystemUnits(int taskIndex);
// "tavo-grabthenimport", "tavo-import", "tavo-grab" or "tavo-wakeup": one pair per task type, so that creating a
// schedule again replaces the earlier one.
QString ScheduleUnitBaseName(int taskIndex);
// Every unit the program writes starts with this.
inline constexpr const char* ScheduleUnitPrefix = "tavo-";

TScheduleUnits BuildScheduleUnits(const TScheduleRequest& request);

// A word for an Environment= line: in double quotes when needed, with what systemd would otherwise read as an
// escape or a specifier escaped or doubled.
QString SystemdQuoted(const QString& word);
// The executable quoted for systemd, a blank, the parameters (plain words such as -xImport).
QString ScheduleExecStart(const QString& executable, const QString& parameters);

// The commands the user runs to load and start user units that the program could not enable itself.
QStringList UserEnableCommands(const TScheduleUnits& units);
// The commands that install and enable system units written into folder (run as root through sudo).
QStringList SystemInstallCommands(const TScheduleUnits& units, const QString& folder);
// A path in single quotes for a POSIX shell.
QString ShellQuoted(const QString& path);

// The value of a key in a unit text ("OnCalendar" in a timer), empty when it is missing.
QString UnitTextValue(const QString& unitText, const QString& key);

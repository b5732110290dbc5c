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
    // Variables the run needs, e.g. TAVO_DATA_DIR, in the order given; written into the service.
    QList<QPair<QString, QString>> Environment;
    // Variables that must stay out of the unit text (the TAVO_CRYPT_* keys): they go into an environment file
    // that only its owner can read, and the service names that file.
    QList<QPair<QString, QString>> FileEnvironment;
    // Where the service reads that file (an absolute path); no file when FileEnvironment is empty.
    QString EnvironmentFile;
    // The account a system service runs as; only for system units.
    QString User;
};

struct TScheduleUnits
{
    QString ServiceName; // "tavo-import.service"
    QString TimerName;   // "tavo-import.timer"
    QString ServiceText;
    QString TimerText;
    // The environment file the service reads ("tavo-import.env"), its absolute path as the service names it and
    // its text; all empty when the run needs none.
    QString EnvironmentName;
    QString EnvironmentFile;
    QString EnvironmentText;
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
// The value of an EnvironmentFile= line. systemd takes it verbatim (quotes would stay in the name) once it has
// replaced its %x sequences, so a % is doubled; it then reads it as a file name pattern.
QString SystemdPath(const QString& path);
// Whether such a line names exactly this absolute path: not when it holds a pattern character (* ? [), a
// backslash, a control character or blanks at either end.
bool SystemdPathIsLiteral(const QString& path);

// The text of an environment file, NAME="value" a line, that systemd's EnvironmentFile= and a POSIX shell's "."
// both read back to the same values.
QString EnvironmentFileText(const QList<QPair<QString, QString>>& variables);
// A value in double quotes with \, ", $ and ` escaped: the quoting whose rules the two readers share (in single
// quotes systemd cannot hold a quote).
QString EnvironmentFileQuoted(const QString& value);

// The commands the user runs to load and start user units that the program could not enable itself.
QStringList UserEnableCommands(const TScheduleUnits& units);
// Where root installs system units; a system service's environment file goes there too.
inline constexpr const char* SystemUnitFolder = "/etc/systemd/system/";
// The commands that install and enable system units written into folder (run as root through sudo). An
// environment file is installed readable by root only, and its copy in folder deleted.
QStringList SystemInstallCommands(const TScheduleUnits& units, const QString& folder);
// A path in single quotes for a POSIX shell.
QString ShellQuoted(const QString& path);

// The value of a key in a unit text ("OnCalendar" in a timer), empty when it is missing.
QString UnitTextValue(const QString& unitText, const QString& key);

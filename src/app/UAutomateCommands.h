#pragma once

#include <QString>
#include <QTime>

// The command lines with which a scheduler starts the program silently: -x<mode> [-e<end action>] [-t<minutes>].

// The task types of the automate window, item i standing for run mode i + 1.
inline constexpr int AutomateTaskCount = 4;
inline constexpr int AutomateWakeUpTask = 3;
inline constexpr int AutomateDefaultMinutes = 60;

struct TAutomateParameters
{
    QString Text;
    // The minutes text was neither empty nor an integer of at least 1; Text then uses the default minutes.
    bool MinutesInvalid = false;
};

// The parameters for a task type (0 to 3), an end action (0 None, 1 Standby, 2 Hibernate) and, for the wake-up
// type, the minutes text. Out-of-range indexes count as the first item.
TAutomateParameters AutomateParameters(int taskIndex, int endActionIndex, const QString& minutesText);

// The executable in double quotes, a blank, the parameters. Characters that a shell still reads inside double
// quotes (" $ ` \) get a backslash, so that the line means the same path when a crontab runs it. A program
// that runs with a data folder of its own (dataFolder not empty) is started with TAVO_DATA_DIR set to it, so
// that the scheduled run works on the same files.
QString AutomateCommandLine(const QString& executable, const QString& parameters,
                            const QString& dataFolder = QString());

// The day-of-week field of a crontab line for days (TScheduleDay bits): "*" for every day, else the days in
// cron's numbers, Sunday 0, e.g. "1,3,5"; empty when no day is chosen.
QString CronDaysOfWeek(unsigned days);

// An example crontab line that runs the command line at the time on the days (empty when no day is chosen).
// With an environment file, the line first reads it with the shell's "." and exports what it sets, so that the
// values in it never show in the line; a file that cannot be read ends the line before the command. cron reads
// a % as the end of the command, so each one gets a backslash, which cron removes again.
QString AutomateCrontabExample(const QString& commandLine, unsigned days, const QTime& time,
                               const QString& environmentFile = QString());

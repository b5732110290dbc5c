/*
 * Turns the automate window's choices into the silent command line "-x<mode> [-e<end action>]
 * [-t<minutes>]", puts the quoted executable and an optional data-folder setting in front of it,
 * and builds a crontab line that runs it. AutomateParameters feeds AutomateCommandLine, and
 * AutomateCrontabExample takes the line that comes out, adding CronDaysOfWeek's field.
 */
#include "app/UAutomateCommands.h"

#include "app/USchedule.h"
#include "core/URunState.h"

namespace {

// Task item i becomes run mode i + 1, and an out-of-range index falls back to item 0.
TRunMode TaskRunMode(int taskIndex)
{
    if (taskIndex < 0 || taskIndex >= AutomateTaskCount)
        taskIndex = 0;
    return static_cast<TRunMode>(taskIndex + 1);
}

TEndAction IndexEndAction(int endActionIndex)
{
    // Anything negative or past eaHibernate gives eaNone, so no " -e" part is written.
    if (endActionIndex < 0 || endActionIndex > static_cast<int>(TEndAction::eaHibernate))
        return TEndAction::eaNone;
    return static_cast<TEndAction>(endActionIndex);
}

} // namespace

TAutomateParameters AutomateParameters(int taskIndex, int endActionIndex, const QString& minutesText)
{
    TAutomateParameters result;
    const TRunMode mode = TaskRunMode(taskIndex);
    const TEndAction action = IndexEndAction(endActionIndex);
    result.Text = QStringLiteral("-x") + RunModeWord(mode);
    if (action != TEndAction::eaNone)
        result.Text += QStringLiteral(" -e") + EndActionWord(action);
    // Only the wake-up mode carries minutes; every other mode's text ends here.
    if (mode != TRunMode::rmWakeUp)
        return result;

    int minutes = AutomateDefaultMinutes;
    // An empty text quietly takes the default. A text such as " 0" parses but is below 1, so it
    // sets MinutesInvalid and still writes " -t60".
    if (!minutesText.isEmpty()) {
        bool ok = false;
        const int typed = minutesText.trimmed().toInt(&ok);
        if (ok && typed >= 1)
            minutes = typed;
        else
            result.MinutesInvalid = true;
    }
    result.Text += QStringLiteral(" -t") + QString::number(minutes);
    return result;
}

QString AutomateCommandLine(const QString& executable, const QString& parameters, const QString& dataFolder)
{
    QString quoted;
    quoted.reserve(executable.size() + 2);
    // For example, /opt/a$b becomes "/opt/a\$b" inside the quotes.
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    const QString line = QLatin1Char('"') + quoted + QStringLiteral("\" ") + parameters;
    if (dataFolder.isEmpty())
        return line;
    return QStringLiteral("TAVO_DATA_DIR=") + ShellQuoted(dataFolder) + QLatin1Char(' ') + line;
}

QString CronDaysOfWeek(unsigned days)
{
    // Bits outside ScheduleEveryDay are dropped first, so stray bits neither block "*" nor add
    // numbers.
    days &= ScheduleEveryDay;
    if (days == ScheduleEveryDay)
        return QStringLiteral("*");
    QStringList numbers;
    // Sunday is cron's day 0, so it comes first.
    if (days & sdSunday)
        numbers.append(QStringLiteral("0"));
    // The loop covers every bit below the last one, numbering them from 1. If no bit is set, the
    // join gives an empty string.
    for (int day = 0; day < ScheduleDayCount - 1; ++day) {
        if (days & (1u << day))
            numbers.append(QString::number(day + 1));
    }
    return numbers.join(QLatin1Char(','));
}

QString AutomateCrontabExample(const QString& commandLine, unsigned days, const QTime& time,
                               const QString& environmentFile)
{
    const QString dayField = CronDaysOfWeek(days);
    if (dayField.isEmpty())
        return QString();
    // An invalid time becomes midnight, so the line still has both fields.
    const QTime at = time.isValid() ? time : QTime(0, 0);
    QString command = commandLine;
    // bash, unlike a POSIX sh, goes on after a "." that failed; the exit stops both.
    if (!environmentFile.isEmpty())
        command = QStringLiteral("set -a; . ") + ShellQuoted(environmentFile) + QStringLiteral(" || exit 1; set +a; ") +
                  command;
    // The escaping runs after the environment prefix is added, so a % in the file name is covered
    // too. For 7:30 on "1,3,5" the line starts "30 7 * * 1,3,5 ".
    command.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QStringLiteral("%1 %2 * * %3 ").arg(at.minute()).arg(at.hour()).arg(dayField) + command;
}

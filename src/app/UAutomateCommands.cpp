#include "app/UAutomateCommands.h"

#include "app/USchedule.h"
#include "core/URunState.h"

namespace {

TRunMode TaskRunMode(int taskIndex)
{
    if (taskIndex < 0 || taskIndex >= AutomateTaskCount)
        taskIndex = 0;
    return static_cast<TRunMode>(taskIndex + 1);
}

TEndAction IndexEndAction(int endActionIndex)
{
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
    if (mode != TRunMode::rmWakeUp)
        return result;

    int minutes = AutomateDefaultMinutes;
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

QString AutomateCrontabExample(const QString& commandLine)
{
    QString command = commandLine;
    command.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QStringLiteral("0 5 * * * ") + command;
}

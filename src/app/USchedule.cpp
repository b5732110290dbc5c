/*
 * Builds the texts of a systemd service and timer for one scheduled task type, and the shell
 * commands that load or install them, without touching any file. BuildScheduleUnits is the entry
 * point: it clamps the task index, derives the unit names from the task word, and writes the
 * service and the timer. The service gets its Environment=, EnvironmentFile= and ExecStart= lines
 * through the quoting helpers. The timer gets an OnCalendar= value built from the day bits and the
 * time. The install helpers then take the resulting TScheduleUnits, and UnitTextValue reads single
 * keys back out of such texts or of similar Key=Value output.
 */
#include "app/USchedule.h"

#include "app/UAutomateCommands.h"

namespace {

// Indexed by bit position, so entry 0 pairs with bit 0 (Monday) as ScheduleOnCalendar walks the
// day bits.
const char* const DayNames[ScheduleDayCount] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Indexed by task index after ValidTask; each word becomes a unit base name, so the words must
// stay distinct or two task types would overwrite each other's units.
const char* const TaskWords[AutomateTaskCount] = {"grabthenimport", "import", "grab", "wakeup"};
const char* const TaskDescriptions[AutomateTaskCount] = {
    "grab then import the programme guide", "import the programme guide", "grab the programme guide", "wake up the PC"};

// Any index outside 0 to AutomateTaskCount-1 becomes 0, so every table lookup in this file stays
// in bounds; both -1 and AutomateTaskCount fall back to the first task type.
int ValidTask(int taskIndex)
{
    return taskIndex >= 0 && taskIndex < AutomateTaskCount ? taskIndex : 0;
}

bool NeedsQuotes(const QString& word)
{
    // An empty word is quoted so that it still appears as a value.
    if (word.isEmpty())
        return true;
    // A blank, a quote, a backslash, a semicolon or a control character anywhere in the word makes
    // the caller wrap it in double quotes.
    for (const QChar c : word) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') ||
            c == QLatin1Char(';') || c.unicode() < 0x20)
            return true;
    }
    return false;
}

QString Escaped(const QString& word)
{
    QString result;
    result.reserve(word.size() + 2);
    // Each character is handled in order: a % is emitted twice (once here, once by the final
    // else), a quote or backslash gets a backslash first, and newline, tab and carriage return
    // become two-character escapes; 50%"x becomes 50%%\"x.
    for (const QChar c : word) {
        // systemd resolves %x specifiers everywhere; doubling keeps them literal. A "$" stays as it is: neither
        // the program path nor an Environment= value is searched for variables.
        if (c == QLatin1Char('%'))
            result += c;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            result += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            result += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            result += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            result += QStringLiteral("\\r");
        else
            result += c;
    }
    return result;
}

} // namespace

QString ScheduleDayName(int day)
{
    // An out-of-range day gives an empty string instead of reading past DayNames.
    return day >= 0 && day < ScheduleDayCount ? QString::fromLatin1(DayNames[day]) : QString();
}

QString ScheduleOnCalendar(unsigned days, const QTime& time)
{
    // Bits above Sunday are dropped first, so stray high bits neither stop the every-day form from
    // matching nor produce extra names.
    days &= ScheduleEveryDay;
    if (days == 0)
        return QString();
    // Seconds are always :00, and an invalid time falls back to midnight.
    const QString clock = time.isValid() ? time.toString(QStringLiteral("HH:mm:00")) : QStringLiteral("00:00:00");
    if (days == ScheduleEveryDay)
        return QStringLiteral("*-*-* ") + clock;
    QStringList names;
    // Days 21 (bits 0, 2 and 4) at 02:30 give Mon,Wed,Fri *-*-* 02:30:00, whereas all seven bits
    // took the shorter form above.
    for (int day = 0; day < ScheduleDayCount; ++day) {
        if (days & (1u << day))
            names.append(ScheduleDayName(day));
    }
    return names.join(QLatin1Char(',')) + QStringLiteral(" *-*-* ") + clock;
}

bool ScheduleNeedsSystemUnits(int taskIndex)
{
    // Goes through ValidTask, so an out-of-range index answers as task 0 does.
    return ValidTask(taskIndex) == AutomateWakeUpTask;
}

QString ScheduleUnitBaseName(int taskIndex)
{
    return QString::fromLatin1(ScheduleUnitPrefix) + QString::fromLatin1(TaskWords[ValidTask(taskIndex)]);
}

QString SystemdQuoted(const QString& word)
{
    // A word that needs no quotes is still escaped, so a % is doubled in either form.
    return NeedsQuotes(word) ? QLatin1Char('"') + Escaped(word) + QLatin1Char('"') : Escaped(word);
}

QString ScheduleExecStart(const QString& executable, const QString& parameters)
{
    // Always quoted, like the window's command line, so that the two read alike.
    const QString quoted = QLatin1Char('"') + Escaped(executable) + QLatin1Char('"');
    // The parameters are appended unchanged, so any quoting they need has to be in them already.
    return parameters.isEmpty() ? quoted : quoted + QLatin1Char(' ') + parameters;
}

QString SystemdPath(const QString& path)
{
    QString doubled = path;
    // Only % is changed, because the value is taken verbatim: quotes or backslashes would become
    // part of the name, which is why SystemdPathIsLiteral rejects such paths beforehand.
    return doubled.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

bool SystemdPathIsLiteral(const QString& path)
{
    // A relative path or one with blanks at either end is rejected before the characters are
    // checked; /etc/x*.env then fails on the pattern character.
    if (!path.startsWith(QLatin1Char('/')) || path.trimmed() != path)
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('*') || c == QLatin1Char('?') ||
            c == QLatin1Char('[') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

QString EnvironmentFileQuoted(const QString& value)
{
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : value) {
        // These four characters are the ones that stay special inside double quotes for a POSIX
        // shell; the value p$w is written as "p\$w".
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString EnvironmentFileText(const QList<QPair<QString, QString>>& variables)
{
    QString text =
        QStringLiteral("# Written by Tavo's automate window for its schedule; readable by its owner only.\n");
    // Names are written as given, unchecked and unquoted, in list order.
    for (const auto& variable : variables)
        text += variable.first + QLatin1Char('=') + EnvironmentFileQuoted(variable.second) + QLatin1Char('\n');
    return text;
}

TScheduleUnits BuildScheduleUnits(const TScheduleRequest& request)
{
    // The task index is clamped once, so the names, the description and the System flag all refer
    // to the same task type.
    const int task = ValidTask(request.TaskIndex);
    TScheduleUnits units;
    units.System = ScheduleNeedsSystemUnits(task);
    const QString base = ScheduleUnitBaseName(task);
    units.ServiceName = base + QStringLiteral(".service");
    units.TimerName = base + QStringLiteral(".timer");
    const QString description = QStringLiteral("Tavo: ") + QString::fromLatin1(TaskDescriptions[task]);

    QString service;
    service += QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n");
    service += QStringLiteral("[Unit]\nDescription=") + description + QLatin1Char('\n');
    // A silent run may take long (grabbers); oneshot keeps the unit "activating" until it ends, so that the timer
    // does not start a second run meanwhile, and the run's exit code becomes the unit's result.
    service += QStringLiteral("\n[Service]\nType=oneshot\n");
    // User= goes only into system units, and an empty User writes no line at all.
    if (units.System && !request.User.isEmpty())
        service += QStringLiteral("User=") + request.User + QLatin1Char('\n');
    for (const auto& variable : request.Environment)
        service += QStringLiteral("Environment=") + SystemdQuoted(variable.first + QLatin1Char('=') + variable.second) +
                   QLatin1Char('\n');
    // Both a variable list and a target path are needed; with either one empty, the service gets
    // no EnvironmentFile= line and the three environment fields stay empty.
    if (!request.FileEnvironment.isEmpty() && !request.EnvironmentFile.isEmpty()) {
        units.EnvironmentName = base + QStringLiteral(".env");
        units.EnvironmentFile = request.EnvironmentFile;
        units.EnvironmentText = EnvironmentFileText(request.FileEnvironment);
        // Without a "-" in front: a missing file makes the run fail at once instead of without its keys.
        service += QStringLiteral("EnvironmentFile=") + SystemdPath(units.EnvironmentFile) + QLatin1Char('\n');
    }
    service +=
        QStringLiteral("ExecStart=") + ScheduleExecStart(request.Executable, request.Parameters) + QLatin1Char('\n');
    units.ServiceText = service;

    QString timer;
    timer += QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n");
    timer += QStringLiteral("[Unit]\nDescription=") + description + QStringLiteral(" (schedule)\n");
    timer +=
        QStringLiteral("\n[Timer]\nOnCalendar=") + ScheduleOnCalendar(request.Days, request.Time) + QLatin1Char('\n');
    // A run missed while the machine was off or asleep is made up as soon as it is back.
    timer += QStringLiteral("Persistent=true\n");
    // WakeSystem= is written only for system units, the same flag that makes the install code
    // choose root commands.
    if (units.System)
        timer += QStringLiteral("WakeSystem=true\n");
    timer += QStringLiteral("Unit=") + units.ServiceName + QLatin1Char('\n');
    timer += QStringLiteral("\n[Install]\nWantedBy=timers.target\n");
    units.TimerText = timer;
    return units;
}

QString ShellQuoted(const QString& path)
{
    QString inner = path;
    // Each ' becomes '\'' (close, escaped quote, reopen), so it's is written as 'it'\''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QStringList UserEnableCommands(const TScheduleUnits& units)
{
    return {QStringLiteral("systemctl --user daemon-reload"),
            QStringLiteral("systemctl --user enable --now ") + units.TimerName};
}

QStringList SystemInstallCommands(const TScheduleUnits& units, const QString& folder)
{
    QString base = folder;
    // The trailing slash makes the joins below work: /tmp/u with tavo-wakeup.service gives
    // /tmp/u/tavo-wakeup.service.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList commands{QStringLiteral("sudo cp ") + ShellQuoted(base + units.ServiceName) + QLatin1Char(' ') +
                         ShellQuoted(base + units.TimerName) + QLatin1Char(' ') +
                         QString::fromLatin1(SystemUnitFolder)};
    if (!units.EnvironmentName.isEmpty()) {
        // Installed by root for root, who reads it before the service drops to its user; the keys do not stay
        // behind in the user's folder.
        const QString copy = ShellQuoted(base + units.EnvironmentName);
        commands << QStringLiteral("sudo install -m 0600 ") + copy + QLatin1Char(' ') +
                        ShellQuoted(units.EnvironmentFile)
                 << QStringLiteral("rm ") + copy;
    }
    // The reload comes before the enable, so that the manager knows the copied files when it
    // enables the timer.
    commands << QStringLiteral("sudo systemctl daemon-reload")
             << QStringLiteral("sudo systemctl enable --now ") + units.TimerName;
    return commands;
}

QString UnitTextValue(const QString& unitText, const QString& key)
{
    // The prefix includes the =, so the key OnCalendar does not match a line for a longer key that
    // starts with the same letters.
    const QString prefix = key + QLatin1Char('=');
    // The first matching line wins, after trimming, and sections are not told apart.
    for (const QString& line : unitText.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(prefix))
            return trimmed.mid(prefix.size());
    }
    return QString();
}

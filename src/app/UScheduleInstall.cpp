/*
 * Carries built schedule units onto disk and through the systemd user manager, turning each step's
 * result into a TScheduleOutcome with a message and any commands the user must still run. A user
 * schedule is written into the user's unit folder, with the environment file placed before the
 * units, and is then reloaded, enabled and restarted. A system schedule is only written into a
 * chosen folder, together with the sudo commands that install it. Listing reads the program's
 * timer files back and asks the manager about their next and last runs, while removal disables the
 * timer, deletes its files and reloads. Every manager call goes through ServiceControl, so a
 * replacement function sees them all until ResetServiceControl restores the real one.
 */
#include "app/UScheduleInstall.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/UTextFile.h"
#include "platform/UScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

TServiceControl SystemServiceControl()
{
    // Each call runs systemctl with the shared timeout; the same factory serves the first use and
    // a reset, so both give the same function.
    return [](const QStringList& arguments) { return RunServiceControl(arguments, ServiceControlTimeoutMs); };
}

QString Failure(const TServiceCommandResult& result)
{
    // The runner's own error text comes first; otherwise a program that never started is told
    // apart from one that ended with a non-zero code, e.g. systemctl ended with code 5.
    if (!result.Ran)
        return result.Error.isEmpty() ? QStringLiteral("systemctl could not be run") : result.Error;
    return result.Error.isEmpty() ? QStringLiteral("systemctl ended with code %1").arg(result.ExitCode) : result.Error;
}

bool WriteText(const QString& fileName, const QString& text, QString* error)
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed write
    // leaves an earlier unit as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = fileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    // A missing or unreadable file reads as empty, which UnitTextValue then turns into an empty
    // value.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Properties from "systemctl show" (Key=Value lines).
QString ShowValue(const QString& output, const QString& key)
{
    return UnitTextValue(output, key);
}

QString BaseNameOf(const QString& unitName)
{
    // Cuts at the last dot: tavo-import.timer gives tavo-import.
    return unitName.left(unitName.lastIndexOf(QLatin1Char('.')));
}

QString ServiceNameOf(const QString& timerName)
{
    return BaseNameOf(timerName) + QStringLiteral(".service");
}

// Where a user unit's environment file is, whether or not the unit names one.
QString UserEnvironmentFileOf(const QString& unitName)
{
    // Built only from the base name, so a timer and its service map to the same file.
    return UserEnvironmentFolder() + BaseNameOf(unitName) + QStringLiteral(".env");
}

// "a and b", "a, b and c".
QString NameList(const QStringList& names)
{
    // No names give an empty string and one name gives itself; {a, b, c} gives a, b and c.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// Puts the user unit's environment file in place, in a folder that only the user can enter; without one, deletes
// the file an earlier schedule of the task type left, so that no keys stay behind unused.
bool PlaceUserEnvironment(const TScheduleUnits& units, QString* error)
{
    // Without environment text, the file of the same base name is deleted; a file that is not
    // there counts as success.
    if (units.EnvironmentText.isEmpty()) {
        const QString earlier = UserEnvironmentFileOf(units.ServiceName);
        if (!QFile::exists(earlier) || QFile::remove(earlier))
            return true;
        if (error)
            *error = earlier + QStringLiteral(": an earlier environment file cannot be deleted");
        return false;
    }
    // The folder of the file's own path is created, and it need not be UserEnvironmentFolder.
    const QString folder = QFileInfo(units.EnvironmentFile).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = folder + QStringLiteral(": the folder cannot be created");
        return false;
    }
    // Only the program's own folder is narrowed to owner read, write and enter, never a folder
    // chosen elsewhere; the file gets owner-only rights through WriteEnvironmentFile.
    if (QDir::cleanPath(folder) == QDir::cleanPath(UserEnvironmentFolder()))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return WriteEnvironmentFile(units.EnvironmentFile, units.EnvironmentText, error);
}

} // namespace

TServiceControl& ServiceControl()
{
    // A function-local static built on first use; the reference lets a caller assign a replacement
    // that every later call then uses.
    static TServiceControl control = SystemServiceControl();
    return control;
}

void ResetServiceControl()
{
    ServiceControl() = SystemServiceControl();
}

bool WriteScheduleUnits(const QString& folder, const TScheduleUnits& units, QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = folder + QStringLiteral(": the folder cannot be created");
        return false;
    }
    const QDir dir(folder);
    // The service is written before the timer and && stops at the first failure, so the service
    // may already be on disk when the timer fails.
    return WriteText(dir.filePath(units.ServiceName), units.ServiceText, error) &&
           WriteText(dir.filePath(units.TimerName), units.TimerText, error);
}

bool WriteEnvironmentFile(const QString& fileName, const QString& text, QString* error)
{
    try {
        // The owner-only rights and the atomic replacement come from WriteFileAtomically; its
        // EFileError is turned into the same bool-and-message form that the other writers use.
        WriteFileAtomically(fileName, text.toUtf8(), OwnerOnly);
        return true;
    } catch (const EFileError& e) {
        if (error)
            *error = e.Message();
        return false;
    }
}

QList<QPair<QString, QString>> CryptEnvironment()
{
    QList<QPair<QString, QString>> variables;
    // Three names in a fixed order, with empty or unset ones skipped, so the list holds zero to
    // three pairs.
    for (const char* name : {ValueKeyVariable, FileKeyVariable, ValidationVariable}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            variables.append({QString::fromLatin1(name), value});
    }
    return variables;
}

QString UserEnvironmentFolder()
{
    const QString config = UserConfigFolder();
    // An empty configuration folder gives an empty result, which UserEnvironmentFile passes on.
    return config.isEmpty() ? QString() : config + QStringLiteral("tavo/");
}

QString UserEnvironmentFile(int taskIndex)
{
    const QString folder = UserEnvironmentFolder();
    return folder.isEmpty() ? QString() : folder + ScheduleUnitBaseName(taskIndex) + QStringLiteral(".env");
}

QString ScheduleEnvironmentFile(int taskIndex)
{
    // User task types keep their file in the user's folder, and the system type's file is named at
    // SystemUnitFolder, where SystemInstallCommands installs it.
    if (!ScheduleNeedsSystemUnits(taskIndex))
        return UserEnvironmentFile(taskIndex);
    return QString::fromLatin1(SystemUnitFolder) + ScheduleUnitBaseName(taskIndex) + QStringLiteral(".env");
}

TScheduleOutcome InstallUserSchedule(const TScheduleUnits& units)
{
    TScheduleOutcome outcome;
    const QString folder = UserUnitFolder();
    // An empty unit folder means there is no user manager, so nothing is written.
    if (folder.isEmpty()) {
        outcome.Message = QStringLiteral("This system has no systemd user manager; use the crontab line instead.");
        return outcome;
    }
    const bool environment = !units.EnvironmentText.isEmpty();
    // Checked before anything is written, since SystemdPath only doubles % and cannot express
    // these characters.
    if (environment && !SystemdPathIsLiteral(units.EnvironmentFile)) {
        outcome.Message = QStringLiteral("The environment file %1 cannot be named in a unit: its path holds *, ?, [, "
                                         "a backslash or a control character.")
                              .arg(units.EnvironmentFile);
        return outcome;
    }
    QString error;
    // The file first: a unit never names a file that is not there yet.
    if (!PlaceUserEnvironment(units, &error) || !WriteScheduleUnits(folder, units, &error)) {
        outcome.Message = QStringLiteral("The units could not be written: ") + error;
        return outcome;
    }
    // Written is set once the files are on disk, even if enabling fails below.
    outcome.Written = true;
    QString written = QStringLiteral("Wrote %1 and %2 into %3").arg(units.ServiceName, units.TimerName, folder);
    written +=
        environment
            ? QStringLiteral(", and the TAVO_CRYPT_* values into %1 (readable by you only).").arg(units.EnvironmentFile)
            : QStringLiteral(".");

    // Reload, enable --now and restart run in that order and stop at the first failure, so result
    // holds that failure for the message.
    TServiceCommandResult result = ServiceControl()({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    if (result.Succeeded()) {
        result = ServiceControl()(
            {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), units.TimerName});
        // A timer that was already running keeps its old elapse time until it is started again.
        if (result.Succeeded())
            result = ServiceControl()({QStringLiteral("--user"), QStringLiteral("restart"), units.TimerName});
    }
    if (result.Succeeded()) {
        outcome.Enabled = true;
        outcome.Message = written + QStringLiteral(" The timer %1 is enabled and started.").arg(units.TimerName);
        return outcome;
    }
    // On failure, the user gets the reload and enable steps as commands; the restart is not among
    // them.
    outcome.Message = written + QStringLiteral(" The user service manager could not enable the timer (") +
                      Failure(result) + QStringLiteral("). Run these commands in your session:");
    outcome.Commands = UserEnableCommands(units);
    return outcome;
}

TScheduleOutcome WriteSystemSchedule(const TScheduleUnits& units, const QString& folder)
{
    TScheduleOutcome outcome;
    QString error;
    // Lists what the message reports as written, with the environment file only when there is one.
    QStringList names{units.ServiceName, units.TimerName};
    if (!units.EnvironmentName.isEmpty())
        names.append(units.EnvironmentName);
    // The environment file is written into folder beside the units with owner-only rights, not at
    // its final path; the install commands then copy it there and delete this copy.
    if (!WriteScheduleUnits(folder, units, &error) ||
        (!units.EnvironmentName.isEmpty() &&
         !WriteEnvironmentFile(QDir(folder).filePath(units.EnvironmentName), units.EnvironmentText, &error))) {
        outcome.Message = QStringLiteral("The units could not be written: ") + error;
        return outcome;
    }
    outcome.Written = true;
    outcome.Message = QStringLiteral("Wrote %1 into %2. Only root can install a timer that wakes the PC; "
                                     "run these commands:")
                          .arg(NameList(names), QDir::toNativeSeparators(folder));
    outcome.Commands = SystemInstallCommands(units, folder);
    return outcome;
}

QList<TScheduledTimer> ListUserSchedules()
{
    QList<TScheduledTimer> timers;
    const QString folder = UserUnitFolder();
    if (folder.isEmpty())
        return timers;
    const QDir dir(folder);
    // Only files with the program's prefix and a .timer ending are listed, sorted by name, so
    // other units in the folder are ignored.
    const QStringList names =
        dir.entryList({QString::fromLatin1(ScheduleUnitPrefix) + QStringLiteral("*.timer")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        TScheduledTimer timer;
        timer.TimerName = name;
        timer.ServiceName = ServiceNameOf(name);
        // The files are read directly, so OnCalendar and ExecStart show what is on disk even when
        // the manager has not reloaded it.
        timer.OnCalendar = UnitTextValue(ReadText(dir.filePath(name)), QStringLiteral("OnCalendar"));
        timer.ExecStart = UnitTextValue(ReadText(dir.filePath(timer.ServiceName)), QStringLiteral("ExecStart"));
        // Both start as unknown and stay so when the manager does not answer.
        timer.NextRun = timer.LastResult = QString::fromLatin1(ScheduleUnknown);

        const TServiceCommandResult shown =
            ServiceControl()({QStringLiteral("--user"), QStringLiteral("show"),
                              QStringLiteral("--property=NextElapseUSecRealtime,LastTriggerUSec,ActiveState"), name});
        if (shown.Succeeded()) {
            const QString next = ShowValue(shown.Output, QStringLiteral("NextElapseUSecRealtime"));
            const QString active = ShowValue(shown.Output, QStringLiteral("ActiveState"));
            // A next run is shown only for an active timer that has one; otherwise the state is
            // named, e.g. not scheduled (timer inactive).
            timer.NextRun = active == QStringLiteral("active") && !next.isEmpty()
                                ? next
                                : QStringLiteral("not scheduled (timer %1)")
                                      .arg(active.isEmpty() ? QStringLiteral("unknown") : active);
            const QString last = ShowValue(shown.Output, QStringLiteral("LastTriggerUSec"));
            // An empty value and n/a both count as a timer that has not triggered yet.
            if (last.isEmpty() || last == QStringLiteral("n/a")) {
                timer.LastResult = QStringLiteral("not run yet");
            } else {
                // The service is asked only after a trigger; if that call fails, LastResult stays
                // unknown.
                const TServiceCommandResult service =
                    ServiceControl()({QStringLiteral("--user"), QStringLiteral("show"),
                                      QStringLiteral("--property=Result,ExecMainStatus"), timer.ServiceName});
                if (service.Succeeded()) {
                    const QString result = ShowValue(service.Output, QStringLiteral("Result"));
                    const QString status = ShowValue(service.Output, QStringLiteral("ExecMainStatus"));
                    timer.LastResult = last + QStringLiteral(": ") + result;
                    // Only a non-empty status other than 0 is appended as an exit code.
                    if (!status.isEmpty() && status != QStringLiteral("0"))
                        timer.LastResult += QStringLiteral(" (exit code ") + status + QLatin1Char(')');
                }
            }
        }
        timers.append(timer);
    }
    return timers;
}

TScheduleOutcome RemoveUserSchedule(const QString& timerName)
{
    TScheduleOutcome outcome;
    const QString folder = UserUnitFolder();
    // The name must have the program's prefix, end in .timer and hold no slash, so only the
    // program's own files in the unit folder can be deleted.
    if (folder.isEmpty() || !timerName.startsWith(QString::fromLatin1(ScheduleUnitPrefix)) ||
        !timerName.endsWith(QStringLiteral(".timer")) || timerName.contains(QLatin1Char('/'))) {
        outcome.Message = QStringLiteral("%1 is not one of Tavo's timers.").arg(timerName);
        return outcome;
    }
    // Disabling comes first and its result is kept; the files are deleted even when it failed.
    const TServiceCommandResult disabled =
        ServiceControl()({QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), timerName});
    const QDir dir(folder);
    QStringList files{dir.filePath(timerName), dir.filePath(ServiceNameOf(timerName))};
    QStringList names{timerName, ServiceNameOf(timerName)};
    // The environment file is added only when it exists, so its absence neither fails the removal
    // nor appears in the message.
    if (QFile::exists(UserEnvironmentFileOf(timerName))) {
        files.append(UserEnvironmentFileOf(timerName));
        names.append(UserEnvironmentFileOf(timerName));
    }
    QStringList left;
    // Where the manager could not disable the timer, its enabling link would otherwise point at nothing.
    QFile::remove(dir.filePath(QStringLiteral("timers.target.wants/") + timerName));
    for (const QString& file : files) {
        // A missing file counts as deleted; only files that exist and cannot be removed are
        // reported, and then no reload is attempted.
        if (QFile::exists(file) && !QFile::remove(file))
            left.append(file);
    }
    if (!left.isEmpty()) {
        outcome.Message = QStringLiteral("Could not delete ") + left.join(QStringLiteral(", ")) + QLatin1Char('.');
        return outcome;
    }
    outcome.Written = true;
    const TServiceCommandResult reloaded =
        disabled.Succeeded() ? ServiceControl()({QStringLiteral("--user"), QStringLiteral("daemon-reload")}) : disabled;
    if (disabled.Succeeded() && reloaded.Succeeded()) {
        // Enabled here means the manager was told about the removal.
        outcome.Enabled = true;
        outcome.Message = QStringLiteral("Removed %1.").arg(NameList(names));
        return outcome;
    }
    outcome.Message =
        QStringLiteral("Deleted %1, but the user service manager could not be told (").arg(NameList(names)) +
        Failure(reloaded) + QStringLiteral("). Run these commands in your session:");
    // Stopping by hand stands in for the disable --now that did not reach the manager; the files
    // are already gone, so only the stop and the reload remain.
    outcome.Commands = {QStringLiteral("systemctl --user stop ") + timerName,
                        QStringLiteral("systemctl --user daemon-reload")};
    return outcome;
}

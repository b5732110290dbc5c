// The systemd service and timer texts of a schedule, checked by text and, where the tool can run, by systemd's
// own verifier; and the installing, listing and removing of the units against a stand-in service manager.
#include "app/UAutomateCommands.h"
#include "app/USchedule.h"
#include "app/UScheduleInstall.h"
#include "platform/UScheduler.h"

#include "../ScheduleRun.h"
#include "../StandInServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Google Test prints a failed comparison's operands through a PrintTo overload for their type, so
// a mismatched QString shows as quoted UTF-8 text rather than in the framework's default form.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Reads the whole file as UTF-8 and returns an empty string when it cannot be opened, so a missing
// file only fails a comparison whose expected text is non-empty.
QString ReadFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The base request the tests share: a fixed program path, Monday, Wednesday and Friday at 02:30,
// one environment value containing a blank to exercise quoting, and a user name.
// AutomateParameters turns the task and end action into the command line; its third argument shows
// up as -t60 only on the wake-up task, as the table below expects.
TScheduleRequest Request(int task, int endAction)
{
    TScheduleRequest request;
    request.TaskIndex = task;
    request.Executable = QStringLiteral("/opt/tavo/bin/tavo");
    request.Parameters = AutomateParameters(task, endAction, QStringLiteral("60")).Text;
    // Days is a bit set of sd* flags; the three set here come out as "Mon,Wed,Fri" in OnCalendar.
    request.Days = sdMonday | sdWednesday | sdFriday;
    request.Time = QTime(2, 30);
    request.Environment.append({QStringLiteral("TAVO_DATA_DIR"), QStringLiteral("/srv/tavo data")});
    request.User = QStringLiteral("alice");
    return request;
}

// Task 0 is not the wake-up task, so the units are user units: the service has no User= line and
// the timer has no WakeSystem=. End action 1 appends -eStandby, and the program path is quoted
// even though it has no blank.
TEST(ScheduleTextTest, UserUnitsForGrabThenImport)
{
    const TScheduleUnits units = BuildScheduleUnits(Request(0, 1));
    EXPECT_FALSE(units.System);
    EXPECT_EQ(units.ServiceName, QStringLiteral("tavo-grabthenimport.service"));
    EXPECT_EQ(units.TimerName, QStringLiteral("tavo-grabthenimport.timer"));
    EXPECT_EQ(units.ServiceText,
              QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n"
                             "[Unit]\n"
                             "Description=Tavo: grab then import the programme guide\n"
                             "\n"
                             "[Service]\n"
                             "Type=oneshot\n"
                             "Environment=\"TAVO_DATA_DIR=/srv/tavo data\"\n"
                             "ExecStart=\"/opt/tavo/bin/tavo\" -xGrabThenImport -eStandby\n"));
    EXPECT_EQ(units.TimerText,
              QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n"
                             "[Unit]\n"
                             "Description=Tavo: grab then import the programme guide (schedule)\n"
                             "\n"
                             "[Timer]\n"
                             "OnCalendar=Mon,Wed,Fri *-*-* 02:30:00\n"
                             "Persistent=true\n"
                             "Unit=tavo-grabthenimport.service\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=timers.target\n"));
}

// The wake-up task gives system units. The service runs as the requested user through User=, the
// timer adds WakeSystem=true, and ExecStart ends with -t60 after the end action.
TEST(ScheduleTextTest, SystemUnitsForWakeUpRunAsTheUserAndWakeThePC)
{
    const TScheduleUnits units = BuildScheduleUnits(Request(AutomateWakeUpTask, 1));
    EXPECT_TRUE(units.System);
    EXPECT_EQ(units.ServiceText,
              QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n"
                             "[Unit]\n"
                             "Description=Tavo: wake up the PC\n"
                             "\n"
                             "[Service]\n"
                             "Type=oneshot\n"
                             "User=alice\n"
                             "Environment=\"TAVO_DATA_DIR=/srv/tavo data\"\n"
                             "ExecStart=\"/opt/tavo/bin/tavo\" -xWakeUp -eStandby -t60\n"));
    EXPECT_EQ(units.TimerText,
              QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n"
                             "[Unit]\n"
                             "Description=Tavo: wake up the PC (schedule)\n"
                             "\n"
                             "[Timer]\n"
                             "OnCalendar=Mon,Wed,Fri *-*-* 02:30:00\n"
                             "Persistent=true\n"
                             "WakeSystem=true\n"
                             "Unit=tavo-wakeup.service\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=timers.target\n"));
}

// One row of the parameter table: BaseName is the unit name without its suffix, ExecStart the
// expected text after "ExecStart=", and System whether system units are expected.
struct TUnitCase
{
    int Task;
    int EndAction;
    const char* BaseName;
    const char* ExecStart;
    bool System;
};

// Holds no state; it only ties the TUnitCase rows to the test below.
class ScheduleUnitsTableTest : public ::testing::TestWithParam<TUnitCase>
{
};

// Each row is checked key by key through UnitTextValue rather than by whole text. For keys a unit
// lacks, such as User on user units, the expectation is an empty string.
TEST_P(ScheduleUnitsTableTest, EveryTaskTypeAndEndAction)
{
    const TUnitCase& c = GetParam();
    TScheduleRequest request = Request(c.Task, c.EndAction);
    // With no Environment entries, no Environment= line may appear, so every row also checks that
    // nothing is emitted for an empty list.
    request.Environment.clear();
    const TScheduleUnits units = BuildScheduleUnits(request);
    const QString base = QString::fromLatin1(c.BaseName);
    EXPECT_EQ(units.ServiceName, base + QStringLiteral(".service"));
    EXPECT_EQ(units.TimerName, base + QStringLiteral(".timer"));
    EXPECT_EQ(units.System, c.System);
    EXPECT_EQ(UnitTextValue(units.ServiceText, QStringLiteral("ExecStart")), QString::fromLatin1(c.ExecStart));
    EXPECT_EQ(UnitTextValue(units.ServiceText, QStringLiteral("Type")), QStringLiteral("oneshot"));
    // Without TAVO_DATA_DIR the run uses its default data folder, so nothing is set.
    EXPECT_FALSE(units.ServiceText.contains(QStringLiteral("Environment=")));
    EXPECT_FALSE(units.ServiceText.contains(QStringLiteral("EnvironmentFile=")));
    EXPECT_TRUE(units.EnvironmentName.isEmpty());
    EXPECT_TRUE(units.EnvironmentFile.isEmpty());
    EXPECT_TRUE(units.EnvironmentText.isEmpty());
    // User= and WakeSystem= appear together and only on system units; user units expect the empty
    // string for both.
    EXPECT_EQ(UnitTextValue(units.ServiceText, QStringLiteral("User")), c.System ? QStringLiteral("alice") : QString());
    EXPECT_EQ(UnitTextValue(units.TimerText, QStringLiteral("OnCalendar")),
              QStringLiteral("Mon,Wed,Fri *-*-* 02:30:00"));
    EXPECT_EQ(UnitTextValue(units.TimerText, QStringLiteral("Persistent")), QStringLiteral("true"));
    EXPECT_EQ(UnitTextValue(units.TimerText, QStringLiteral("WakeSystem")), c.System ? QStringLiteral("true") : QString());
    // The timer names its service by the same name as units.ServiceName, so renaming one without
    // the other breaks this check.
    EXPECT_EQ(UnitTextValue(units.TimerText, QStringLiteral("Unit")), units.ServiceName);
    EXPECT_EQ(UnitTextValue(units.TimerText, QStringLiteral("WantedBy")), QStringLiteral("timers.target"));
}

// Four task types times three end actions: 0 adds no option, 1 adds -eStandby and 2 adds
// -eHibernate. Only the wake-up rows (task 3) are system units and end with -t60, after the end
// action.
INSTANTIATE_TEST_SUITE_P(
    Tasks, ScheduleUnitsTableTest,
    ::testing::Values(
        TUnitCase{0, 0, "tavo-grabthenimport", "\"/opt/tavo/bin/tavo\" -xGrabThenImport", false},
        TUnitCase{0, 1, "tavo-grabthenimport", "\"/opt/tavo/bin/tavo\" -xGrabThenImport -eStandby", false},
        TUnitCase{0, 2, "tavo-grabthenimport", "\"/opt/tavo/bin/tavo\" -xGrabThenImport -eHibernate", false},
        TUnitCase{1, 0, "tavo-import", "\"/opt/tavo/bin/tavo\" -xImport", false},
        TUnitCase{1, 1, "tavo-import", "\"/opt/tavo/bin/tavo\" -xImport -eStandby", false},
        TUnitCase{1, 2, "tavo-import", "\"/opt/tavo/bin/tavo\" -xImport -eHibernate", false},
        TUnitCase{2, 0, "tavo-grab", "\"/opt/tavo/bin/tavo\" -xGrab", false},
        TUnitCase{2, 1, "tavo-grab", "\"/opt/tavo/bin/tavo\" -xGrab -eStandby", false},
        TUnitCase{2, 2, "tavo-grab", "\"/opt/tavo/bin/tavo\" -xGrab -eHibernate", false},
        TUnitCase{3, 0, "tavo-wakeup", "\"/opt/tavo/bin/tavo\" -xWakeUp -t60", true},
        TUnitCase{3, 1, "tavo-wakeup", "\"/opt/tavo/bin/tavo\" -xWakeUp -eStandby -t60", true},
        TUnitCase{3, 2, "tavo-wakeup", "\"/opt/tavo/bin/tavo\" -xWakeUp -eHibernate -t60", true},
        // Out-of-range task types count as the first, as the command line does.
        TUnitCase{7, 0, "tavo-grabthenimport", "\"/opt/tavo/bin/tavo\" -xGrabThenImport", false}));

// Days are listed in the order Mon to Sun, comma-separated, before "*-*-*". When all seven are set
// the day list is left out, and seconds are always written as 00: 23:59:45 becomes 23:59:00.
TEST(ScheduleTextTest, OnCalendarFromDaysAndTime)
{
    EXPECT_EQ(ScheduleOnCalendar(sdMonday | sdWednesday | sdFriday, QTime(2, 30)),
              QStringLiteral("Mon,Wed,Fri *-*-* 02:30:00"));
    // ScheduleEveryDay carries no weekday prefix, only "*-*-* 05:00:00".
    EXPECT_EQ(ScheduleOnCalendar(ScheduleEveryDay, QTime(5, 0)), QStringLiteral("*-*-* 05:00:00"));
    EXPECT_EQ(ScheduleOnCalendar(sdSunday, QTime(23, 59, 45)), QStringLiteral("Sun *-*-* 23:59:00"));
    EXPECT_EQ(ScheduleOnCalendar(sdSaturday | sdSunday, QTime(0, 0)), QStringLiteral("Sat,Sun *-*-* 00:00:00"));
    // Removing Sunday from every day lists the other six days, each by name.
    EXPECT_EQ(ScheduleOnCalendar(ScheduleEveryDay & ~sdSunday, QTime(12, 5)),
              QStringLiteral("Mon,Tue,Wed,Thu,Fri,Sat *-*-* 12:05:00"));
    // No day bits give an empty string rather than a calendar that never fires.
    EXPECT_EQ(ScheduleOnCalendar(0, QTime(2, 30)), QString());
    // Bits beyond Sunday mean nothing.
    EXPECT_EQ(ScheduleOnCalendar(1u << 9, QTime(2, 30)), QString());
}

// The program path is always put in double quotes; the parameters follow after one blank,
// unchanged.
TEST(ScheduleTextTest, ExecStartKeepsOddPathsLiteral)
{
    EXPECT_EQ(ScheduleExecStart(QStringLiteral("/home/a b/tavo"), QStringLiteral("-xImport")),
              QStringLiteral("\"/home/a b/tavo\" -xImport"));
    // systemd would resolve %h, and read \ and " as escapes; a $ in the program path is taken as it is.
    EXPECT_EQ(ScheduleExecStart(QStringLiteral("/x/$HOME%h\"q\\/tavo"), QStringLiteral("-xGrab")),
              QStringLiteral("\"/x/$HOME%%h\\\"q\\\\/tavo\" -xGrab"));
    // SystemdQuoted doubles % whether or not it quotes, keeps $, and adds double quotes only when
    // a blank is present, as "A=x y" shows.
    EXPECT_EQ(SystemdQuoted(QStringLiteral("TAVO_DATA_DIR=/srv/tavo")), QStringLiteral("TAVO_DATA_DIR=/srv/tavo"));
    EXPECT_EQ(SystemdQuoted(QStringLiteral("TAVO_DATA_DIR=/srv/100%")), QStringLiteral("TAVO_DATA_DIR=/srv/100%%"));
    EXPECT_EQ(SystemdQuoted(QStringLiteral("TAVO_DATA_DIR=/srv/$x")), QStringLiteral("TAVO_DATA_DIR=/srv/$x"));
    EXPECT_EQ(SystemdQuoted(QStringLiteral("A=x y")), QStringLiteral("\"A=x y\""));
}

// A fixed hex text used as a secret value, so the tests can check that it reaches the environment
// file and never the unit texts, messages or commands.
const QString ValueKey = QStringLiteral("0a91852dc758c1ffee9cb14f24184daa1ee78e4e58dc03b7eeac0c92454d225c");
// Mixes an apostrophe, double quotes, $, a backslash and % so that every escape of the environment
// file is exercised in one value.
const QString Validation = QStringLiteral("it's \"valid\" $HOME \\ 100%");

// Request with end action 0 plus two values for the environment file, in this order, and the path
// that file is to have; an empty path is allowed so the case of values without a path can be
// built.
TScheduleRequest RequestWithKeys(int task, const QString& environmentFile)
{
    TScheduleRequest request = Request(task, 0);
    request.FileEnvironment = {{QStringLiteral("TAVO_CRYPT_VALUE_KEY"), ValueKey},
                               {QStringLiteral("TAVO_CRYPT_VALIDATION"), Validation}};
    request.EnvironmentFile = environmentFile;
    return request;
}

// The service names the file with EnvironmentFile= and never holds the values. The path is written
// without quotes even though it has a blank, with only % doubled. EnvironmentName is the path's
// last part.
TEST(ScheduleTextTest, TheServiceNamesTheEnvironmentFileNotTheValues)
{
    const TScheduleUnits units =
        BuildScheduleUnits(RequestWithKeys(1, QStringLiteral("/home/al ice/100%/tavo/tavo-import.env")));
    EXPECT_EQ(units.ServiceText,
              QStringLiteral("# Written by Tavo's automate window; creating the schedule again replaces it.\n"
                             "[Unit]\n"
                             "Description=Tavo: import the programme guide\n"
                             "\n"
                             "[Service]\n"
                             "Type=oneshot\n"
                             "Environment=\"TAVO_DATA_DIR=/srv/tavo data\"\n"
                             // Verbatim apart from the doubled %: systemd would keep quotes in the name.
                             "EnvironmentFile=/home/al ice/100%%/tavo/tavo-import.env\n"
                             "ExecStart=\"/opt/tavo/bin/tavo\" -xImport\n"));
    EXPECT_EQ(units.EnvironmentName, QStringLiteral("tavo-import.env"));
    EXPECT_EQ(units.EnvironmentFile, QStringLiteral("/home/al ice/100%/tavo/tavo-import.env"));
    EXPECT_EQ(
        units.EnvironmentText,
        QStringLiteral("# Written by Tavo's automate window for its schedule; readable by its owner only.\n"
                       "TAVO_CRYPT_VALUE_KEY=\"0a91852dc758c1ffee9cb14f24184daa1ee78e4e58dc03b7eeac0c92454d225c\"\n"
                       "TAVO_CRYPT_VALIDATION=\"it's \\\"valid\\\" \\$HOME \\\\ 100%\"\n"));
    // The "valid" check stands for the whole Validation value: no part of it may leak into the
    // service text.
    EXPECT_FALSE(units.ServiceText.contains(ValueKey));
    EXPECT_FALSE(units.ServiceText.contains(QStringLiteral("valid")));
    EXPECT_FALSE(units.TimerText.contains(ValueKey));

    // A file path without values, or values without a path, name no file.
    TScheduleRequest request = RequestWithKeys(1, QString());
    EXPECT_FALSE(BuildScheduleUnits(request).ServiceText.contains(QStringLiteral("EnvironmentFile=")));
    request = RequestWithKeys(1, QStringLiteral("/x/tavo-import.env"));
    request.FileEnvironment.clear();
    EXPECT_FALSE(BuildScheduleUnits(request).ServiceText.contains(QStringLiteral("EnvironmentFile=")));
    EXPECT_TRUE(BuildScheduleUnits(request).EnvironmentText.isEmpty());
}

// Accepted paths are absolute and may hold blanks inside, apostrophes, % and $. Refused are the
// glob characters *, ? and [, backslashes, tabs and newlines, a blank at either end, relative
// paths and the empty string.
TEST(ScheduleTextTest, EnvironmentFilePathsThatSystemdTakesLiterally)
{
    for (const char* path : {"/home/al/.config/tavo/tavo-import.env", "/home/al ice/it's/100%/$x/a.env", "/a"})
        EXPECT_TRUE(SystemdPathIsLiteral(QString::fromUtf8(path))) << path;
    // Patterns, escapes, control characters, blanks at the ends and relative paths would name another file.
    for (const char* path : {"/home/a*/x.env", "/home/a?/x.env", "/home/[ab]/x.env", "/home/a\\b/x.env",
                             "/home/a\nb/x.env", "/home/a\tb/x.env", " /x.env", "/x.env ", "x.env", ""})
        EXPECT_FALSE(SystemdPathIsLiteral(QString::fromUtf8(path))) << path;
    // SystemdPath only doubles every %, so "%h" is kept as text instead of being expanded.
    EXPECT_EQ(SystemdPath(QStringLiteral("/h/100%/%h.env")), QStringLiteral("/h/100%%/%%h.env"));
}

// EnvironmentFileQuoted always wraps the value in double quotes, even an empty one, and puts a
// backslash before ", $, ` and \. Blanks, apostrophes, %, # and ; are left as they are inside the
// quotes.
TEST(ScheduleTextTest, EnvironmentFileQuotingEscapesWhatBothReadersInterpret)
{
    EXPECT_EQ(EnvironmentFileQuoted(QStringLiteral("0a9f")), QStringLiteral("\"0a9f\""));
    EXPECT_EQ(EnvironmentFileQuoted(QString()), QStringLiteral("\"\""));
    EXPECT_EQ(EnvironmentFileQuoted(QStringLiteral("a b'c")), QStringLiteral("\"a b'c\""));
    EXPECT_EQ(EnvironmentFileQuoted(QStringLiteral("\"$`\\")), QStringLiteral("\"\\\"\\$\\`\\\\\""));
    EXPECT_EQ(EnvironmentFileQuoted(QStringLiteral("100% #;")), QStringLiteral("\"100% #;\""));
}

// The values an environment file must carry unchanged, each a trap for one of the two readers.
const QStringList TrickyValues{
    ValueKey,
    QStringLiteral("two words"),
    QStringLiteral("it's"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("$HOME and ${PATH} and $(id)"),
    QStringLiteral("back\\slash \\n \\\\"),
    QStringLiteral("`id`"),
    QStringLiteral("ends with \\"),
    QStringLiteral("  blanks around  "),
    QStringLiteral("100% ; # not a comment"),
    QStringLiteral("\u00dcmlaut \u2606"),
    QStringLiteral("line\nbreak"),
    Validation,
};

// Names the values V0, V1 and so on by position; each call builds an equal list, so two calls can
// be compared directly.
QList<QPair<QString, QString>> TrickyVariables()
{
    QList<QPair<QString, QString>> variables;
    for (qsizetype i = 0; i < TrickyValues.size(); ++i)
        variables.append({QStringLiteral("V%1").arg(i), TrickyValues.at(i)});
    return variables;
}

// Writes every tricky value with EnvironmentFileText and parses the text back with
// ReadSystemdEnvironmentFile; names, values and order must all match.
TEST(EnvironmentFileTest, SystemdReadsBackEveryValue)
{
    EXPECT_EQ(ReadSystemdEnvironmentFile(EnvironmentFileText(TrickyVariables())), TrickyVariables());
}

// Sources the written file in a real shell and checks each value byte for byte; this is the second
// reader that EnvironmentFileQuoted must satisfy.
TEST(EnvironmentFileTest, APosixShellReadsBackEveryValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString envFile = dir.filePath(QStringLiteral("tavo-import.env"));
    QString error;
    ASSERT_TRUE(WriteEnvironmentFile(envFile, EnvironmentFileText(TrickyVariables()), &error)) << error.toStdString();
    // Each value into a file of its own, so that any character can be compared.
    QString script = QStringLiteral("set -a; . ") + ShellQuoted(envFile) + QStringLiteral(" || exit 1; set +a\n");
    for (const auto& variable : TrickyVariables())
        script += QStringLiteral("printf '%s' \"$%1\" > %2\n")
                      .arg(variable.first, ShellQuoted(dir.filePath(QStringLiteral("out-") + variable.first)));
    // Shells that are not installed are skipped, but at least one of the three must have run, or
    // the test fails at the end.
    int shells = 0;
    for (const char* shell : {"/bin/sh", "/bin/bash", "/bin/dash"}) {
        if (!QFile::exists(QString::fromLatin1(shell)))
            continue;
        ++shells;
        // The run starts from an empty environment, so no inherited variable can make an expanded
        // $HOME or ${PATH} look right by accident.
        const TDumpedRun run =
            RunFromEmptyEnvironment({QString::fromLatin1(shell), QStringLiteral("-c"), script}, {}, dir.path());
        ASSERT_TRUE(run.Ran) << shell;
        EXPECT_EQ(run.ExitCode, 0) << shell << ": " << run.Errors.toStdString();
        for (const auto& variable : TrickyVariables()) {
            QFile out(dir.filePath(QStringLiteral("out-") + variable.first));
            ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << shell << ' ' << variable.first.toStdString();
            EXPECT_EQ(QString::fromUtf8(out.readAll()), variable.second) << shell;
            // Each output is deleted after it is read, so the next shell cannot pass on a file
            // left by the one before.
            out.close();
            out.remove();
        }
    }
    EXPECT_GT(shells, 0);
}

// Writing must both replace the content and narrow the mode to 0600.
TEST(EnvironmentFileTest, WrittenReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString envFile = dir.filePath(QStringLiteral("tavo-grab.env"));
    // An earlier file that others could read is replaced by one that they cannot.
    QFile earlier(envFile);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    ASSERT_TRUE(
        QFile::setPermissions(envFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QString error;
    ASSERT_TRUE(WriteEnvironmentFile(envFile, QStringLiteral("A=\"1\"\n"), &error)) << error.toStdString();
    EXPECT_EQ(FileMode(envFile), 0600);
    EXPECT_EQ(ReadFile(envFile), QStringLiteral("A=\"1\"\n"));
    // A missing parent folder is not created: the write fails and the error text names the path.
    EXPECT_FALSE(WriteEnvironmentFile(dir.filePath(QStringLiteral("missing/x.env")), QStringLiteral("A=1\n"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/x.env"))) << error.toStdString();
}

// Three crypt variables can be carried, in a fixed order: value key, file key, validation. A
// variable set to the empty string counts as unset, and other TAVO_CRYPT_ names are ignored. With
// none in scope, the list starts out empty.
TEST(EnvironmentFileTest, OnlyTheCryptVariablesThatAreSetAreCarried)
{
    TNoCryptVariables none;
    EXPECT_TRUE(CryptEnvironment().isEmpty());
    {
        TScopedVariable validation(ValidationVariable, "it's \"x\"");
        TScopedVariable empty(FileKeyVariable, "");
        TScopedVariable value(ValueKeyVariable, ValueKey.toUtf8());
        TScopedVariable other("TAVO_CRYPT_OTHER", "no");
        // A fixed order, whatever the order of setting; an empty variable counts as unset, as the program reads it.
        EXPECT_EQ(CryptEnvironment(), (QList<QPair<QString, QString>>{
                                          {QStringLiteral("TAVO_CRYPT_VALUE_KEY"), ValueKey},
                                          {QStringLiteral("TAVO_CRYPT_VALIDATION"), QStringLiteral("it's \"x\"")}}));
        // The file key, set last, still lands at index 1, between the value key and the
        // validation.
        TScopedVariable file(FileKeyVariable, "ff");
        EXPECT_EQ(CryptEnvironment().size(), 3);
        EXPECT_EQ(CryptEnvironment().at(1),
                  (QPair<QString, QString>{QStringLiteral("TAVO_CRYPT_FILE_KEY"), QStringLiteral("ff")}));
    }
    // Once the scoped variables have gone, the list is expected to be empty again.
    EXPECT_TRUE(CryptEnvironment().isEmpty());
}

// The folder is put in single quotes for the shell, with an embedded apostrophe written as '\''.
// System commands copy both units with sudo, then reload and enable the timer; the user commands
// skip the copy and use --user in place of sudo.
TEST(ScheduleTextTest, InstallCommandsQuoteTheFolder)
{
    const TScheduleUnits units = BuildScheduleUnits(Request(AutomateWakeUpTask, 0));
    EXPECT_EQ(SystemInstallCommands(units, QStringLiteral("/home/al ice/it's")),
              (QStringList{QStringLiteral("sudo cp '/home/al ice/it'\\''s/tavo-wakeup.service' "
                                          "'/home/al ice/it'\\''s/tavo-wakeup.timer' /etc/systemd/system/"),
                           QStringLiteral("sudo systemctl daemon-reload"),
                           QStringLiteral("sudo systemctl enable --now tavo-wakeup.timer")}));
    EXPECT_EQ(UserEnableCommands(BuildScheduleUnits(Request(1, 0))),
              (QStringList{QStringLiteral("systemctl --user daemon-reload"),
                           QStringLiteral("systemctl --user enable --now tavo-import.timer")}));
}

// systemd's own reading of the units: syntax, the calendar expression, and that ExecStart names an executable.
class ScheduleVerifyTest : public ::testing::Test
{
protected:
    // The test is skipped when systemd-analyze cannot be found. The program is a copy of /bin/true
    // in a folder whose name has a blank, $ and %, so the verifier only finds it if ExecStart is
    // quoted and escaped correctly.
    void SetUp() override
    {
        FAnalyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (FAnalyze.isEmpty())
            GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
        ASSERT_TRUE(FDir.isValid());
        // A program in a folder whose name systemd would misread without the quoting.
        const QString folder = FDir.filePath(QStringLiteral("bin dir $x %n"));
        ASSERT_TRUE(QDir().mkpath(folder));
        FProgram = folder + QStringLiteral("/tavo");
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), FProgram));
        // Owner read and execute are enough for the verifier to accept the copy as an executable.
        QFile::setPermissions(FProgram, QFile::ReadOwner | QFile::ExeOwner);
        FRuntime = FDir.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(FRuntime));
        // The runtime folder is made owner-only, the mode expected of a folder given as
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Exit code and output of systemd-analyze [--user] verify on the two units.
    QPair<int, QString> Verify(const TScheduleUnits& units, const QString& folder)
    {
        // The target folder is not created here, so the write is expected to create it.
        QString error;
        EXPECT_TRUE(WriteScheduleUnits(folder, units, &error)) << error.toStdString();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The user manager's verifier needs a runtime folder, which a sandbox may lack.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
        process.setProcessEnvironment(environment);
        // Merged channels let readAll return warnings from standard error as well; the passing
        // test treats any output at all as a failure.
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments;
        // User units are verified against the user manager with --user; system units get no flag.
        if (!units.System)
            arguments << QStringLiteral("--user");
        arguments << QStringLiteral("verify") << QDir(folder).filePath(units.TimerName)
                  << QDir(folder).filePath(units.ServiceName);
        process.start(FAnalyze, arguments);
        // Waits up to 30 seconds; -1 marks a verifier that hung, apart from any real exit code.
        if (!process.waitForFinished(30000))
            return {-1, QStringLiteral("systemd-analyze did not end")};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
    }

    // A temporary folder holding the program copy, the runtime folder and every unit folder
    // written by Verify; it is removed with the fixture.
    QTemporaryDir FDir;
    QString FAnalyze;
    QString FProgram;
    QString FRuntime;
};

// Verifies every task type with every end action. Task 0 uses every day, so the calendar without a
// day list is verified too. User is the current account, so a system unit's User= names someone
// who exists.
TEST_F(ScheduleVerifyTest, EveryTaskTypeAndEndActionPasses)
{
    for (int task = 0; task < AutomateTaskCount; ++task) {
        for (int endAction = 0; endAction < 3; ++endAction) {
            TScheduleRequest request = Request(task, endAction);
            request.Executable = FProgram;
            // The data folder and the environment file path carry % and $, so Environment= and
            // EnvironmentFile= escaping is checked by systemd's own reading.
            request.Environment = {{QStringLiteral("TAVO_DATA_DIR"), FDir.filePath(QStringLiteral("data 100%"))}};
            // The file need not be there for the verifier; its name must be read as the path it is.
            request.FileEnvironment = {{QStringLiteral("TAVO_CRYPT_VALUE_KEY"), ValueKey}};
            request.EnvironmentFile = FDir.filePath(QStringLiteral("config 100% $x/tavo/tavo.env"));
            request.User = CurrentUserName();
            request.Days = task == 0 ? ScheduleEveryDay : sdTuesday | sdSunday;
            const TScheduleUnits units = BuildScheduleUnits(request);
            const QString folder = FDir.filePath(QStringLiteral("units-%1-%2").arg(task).arg(endAction));
            const auto [code, output] = Verify(units, folder);
            // When the verifier cannot start its manager, as can happen in a sandbox, the test is
            // skipped; the first such failure ends the whole loop.
            if (code != 0 && output.contains(QStringLiteral("Failed to initialize manager")))
                GTEST_SKIP() << "systemd-analyze cannot start its manager here: " << output.toStdString();
            EXPECT_EQ(code, 0) << units.TimerName.toStdString() << ": " << output.toStdString();
            // Passing needs exit code 0 and no output, so a mere warning, such as one about an
            // unquoted path, also fails.
            EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
        }
    }
}

// The missing program and the misspelled day "Mox" must give a non-zero exit, and the output must
// mention the calendar.
TEST_F(ScheduleVerifyTest, TheVerifierCatchesABrokenUnit)
{
    // Shows that a passing verification above means something: a missing program and a bad calendar fail.
    TScheduleRequest request = Request(1, 0);
    request.Executable = FDir.filePath(QStringLiteral("missing/tavo"));
    TScheduleUnits units = BuildScheduleUnits(request);
    units.TimerText.replace(QStringLiteral("OnCalendar=Mon,Wed,Fri"), QStringLiteral("OnCalendar=Mox,Wed,Fri"));
    const auto [code, output] = Verify(units, FDir.filePath(QStringLiteral("broken")));
    if (code != 0 && output.contains(QStringLiteral("Failed to initialize manager")))
        GTEST_SKIP() << "systemd-analyze cannot start its manager here: " << output.toStdString();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(output.contains(QStringLiteral("calendar"))) << output.toStdString();

    // An environment file in quotes is no path for systemd: the verifier says so, where the passing test above
    // was silent.
    request = RequestWithKeys(1, FDir.filePath(QStringLiteral("config/tavo-import.env")));
    request.Executable = FProgram;
    units = BuildScheduleUnits(request);
    units.ServiceText.replace(QStringLiteral("EnvironmentFile=") + units.EnvironmentFile,
                              QStringLiteral("EnvironmentFile=\"") + units.EnvironmentFile + QLatin1Char('"'));
    const QString quotedOutput = Verify(units, FDir.filePath(QStringLiteral("quoted"))).second;
    EXPECT_TRUE(quotedOutput.contains(QStringLiteral("EnvironmentFile="))) << quotedOutput.toStdString();
}

// The installing against a stand-in manager, in a user unit folder of the test's own.
class ScheduleInstallTest : public ::testing::Test
{
protected:
    // Every install test needs a working service manager and unit folder from FManager; without
    // one, the test stops here.
    void SetUp() override { ASSERT_TRUE(FManager.IsValid()); }

    TStandInServiceManager FManager;
    // FManager is declared first, so it is built before FFolder reads its unit folder and before
    // the references below bind to its members.
    const QString FFolder = FManager.UnitFolder();
    // As the tests use them: Calls records the arguments of each systemctl call, Reachable set to
    // false makes the manager fail to answer, and Shown gives the property text returned for a
    // unit.
    QStringList& Calls = FManager.Calls;
    bool& Reachable = FManager.Reachable;
    QHash<QString, QString>& Shown = FManager.Shown;
};

// Runs the real systemctl: --version must succeed and print text starting with "systemd ". An
// unknown option still counts as run, but with a non-zero exit code and error text, which keeps
// Ran apart from success.
TEST(ServiceControlTest, RunsTheSystemsControlProgram)
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty())
        GTEST_SKIP() << "systemctl is not installed (Debian package systemd)";
    const TServiceCommandResult version = RunServiceControl({QStringLiteral("--version")}, 10000);
    EXPECT_TRUE(version.Succeeded()) << version.Error.toStdString();
    EXPECT_TRUE(version.Output.startsWith(QStringLiteral("systemd "))) << version.Output.toStdString();
    const TServiceCommandResult wrong = RunServiceControl({QStringLiteral("--no-such-option")}, 10000);
    EXPECT_TRUE(wrong.Ran);
    EXPECT_NE(wrong.ExitCode, 0);
    EXPECT_FALSE(wrong.Error.isEmpty());
}

// The folder is XDG_CONFIG_HOME plus /systemd/user/, with a trailing slash. A relative
// XDG_CONFIG_HOME is ignored in favour of ~/.config.
TEST_F(ScheduleInstallTest, UserFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(UserUnitFolder(), FManager.ConfigHome() + QStringLiteral("/systemd/user/"));
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(UserUnitFolder(), QDir::homePath() + QStringLiteral("/.config/systemd/user/"));
}

// A successful install leaves no commands to run. The calls come in the order reload, enable
// --now, then restart of the timer.
TEST_F(ScheduleInstallTest, InstallWritesTheUnitsAndEnablesTheTimer)
{
    const TScheduleUnits units = BuildScheduleUnits(Request(1, 2));
    const TScheduleOutcome outcome = InstallUserSchedule(units);
    EXPECT_TRUE(outcome.Written);
    EXPECT_TRUE(outcome.Enabled);
    EXPECT_TRUE(outcome.Commands.isEmpty());
    EXPECT_EQ(ReadFile(FFolder + QStringLiteral("/tavo-import.service")), units.ServiceText);
    EXPECT_EQ(ReadFile(FFolder + QStringLiteral("/tavo-import.timer")), units.TimerText);
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("--user daemon-reload"),
                                  QStringLiteral("--user enable --now tavo-import.timer"),
                                  QStringLiteral("--user restart tavo-import.timer")}));
}

// The unit files are written before the manager is asked, so they stay in place. The message
// carries the manager's error, and Commands holds the two steps still to run.
TEST_F(ScheduleInstallTest, UnreachableManagerLeavesTheCommandsToRun)
{
    Reachable = false;
    const TScheduleOutcome outcome = InstallUserSchedule(BuildScheduleUnits(Request(2, 0)));
    EXPECT_TRUE(outcome.Written);
    EXPECT_FALSE(outcome.Enabled);
    EXPECT_TRUE(outcome.Message.contains(QStringLiteral("Failed to connect to bus"))) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Commands, (QStringList{QStringLiteral("systemctl --user daemon-reload"),
                                             QStringLiteral("systemctl --user enable --now tavo-grab.timer")}));
    // Nothing is tried after the manager failed to answer.
    EXPECT_EQ(Calls, QStringList{QStringLiteral("--user daemon-reload")});
    EXPECT_TRUE(QFile::exists(FFolder + QStringLiteral("/tavo-grab.timer")));
}

// Only the program's own timers are listed, here two with backup.timer left out, sorted by name
// rather than by install order. Calls is cleared so that only calls made by the listing are
// checked.
TEST_F(ScheduleInstallTest, ListReadsTheFolderAndAsksTheManager)
{
    InstallUserSchedule(BuildScheduleUnits(Request(1, 0)));
    InstallUserSchedule(BuildScheduleUnits(Request(0, 0)));
    // Someone else's timer in the same folder is not the program's.
    QFile other(FFolder + QStringLiteral("/backup.timer"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    Shown[QStringLiteral("tavo-import.timer")] = QStringLiteral(
        "NextElapseUSecRealtime=Wed 2025-01-15 02:30:00 CET\nLastTriggerUSec=Mon 2025-01-13 02:30:01 CET\n"
        "ActiveState=active\n");
    Shown[QStringLiteral("tavo-import.service")] = QStringLiteral("Result=exit-code\nExecMainStatus=1\n");
    Shown[QStringLiteral("tavo-grabthenimport.timer")] =
        QStringLiteral("NextElapseUSecRealtime=Wed 2025-01-15 02:30:00 CET\nLastTriggerUSec=n/a\nActiveState=active\n");
    Calls.clear();

    const QList<TScheduledTimer> timers = ListUserSchedules();
    ASSERT_EQ(timers.size(), 2);
    EXPECT_EQ(timers[0].TimerName, QStringLiteral("tavo-grabthenimport.timer"));
    EXPECT_EQ(timers[0].NextRun, QStringLiteral("Wed 2025-01-15 02:30:00 CET"));
    // A LastTriggerUSec of "n/a" reads as "not run yet". Otherwise the service is asked for Result
    // and ExecMainStatus, giving "<last trigger>: exit-code (exit code 1)".
    EXPECT_EQ(timers[0].LastResult, QStringLiteral("not run yet"));
    EXPECT_EQ(timers[1].TimerName, QStringLiteral("tavo-import.timer"));
    EXPECT_EQ(timers[1].ServiceName, QStringLiteral("tavo-import.service"));
    EXPECT_EQ(timers[1].OnCalendar, QStringLiteral("Mon,Wed,Fri *-*-* 02:30:00"));
    EXPECT_EQ(timers[1].ExecStart, QStringLiteral("\"/opt/tavo/bin/tavo\" -xImport"));
    EXPECT_EQ(timers[1].LastResult, QStringLiteral("Mon 2025-01-13 02:30:01 CET: exit-code (exit code 1)"));
    EXPECT_TRUE(Calls.contains(QStringLiteral("--user show --property=Result,ExecMainStatus tavo-import.service")));

    // OnCalendar and ExecStart come from the unit files, so they survive an unreachable manager;
    // NextRun and LastResult become "unknown".
    Reachable = false;
    const QList<TScheduledTimer> unknown = ListUserSchedules();
    ASSERT_EQ(unknown.size(), 2);
    EXPECT_EQ(unknown[1].NextRun, QStringLiteral("unknown"));
    EXPECT_EQ(unknown[1].LastResult, QStringLiteral("unknown"));
    EXPECT_EQ(unknown[1].OnCalendar, QStringLiteral("Mon,Wed,Fri *-*-* 02:30:00"));
}

// Removing disables and stops the timer, then reloads, and deletes both of its files; the other
// schedule's files stay.
TEST_F(ScheduleInstallTest, RemoveDisablesAndDeletesBothFiles)
{
    InstallUserSchedule(BuildScheduleUnits(Request(1, 0)));
    InstallUserSchedule(BuildScheduleUnits(Request(2, 0)));
    Calls.clear();
    const TScheduleOutcome outcome = RemoveUserSchedule(QStringLiteral("tavo-import.timer"));
    EXPECT_TRUE(outcome.Written);
    EXPECT_TRUE(outcome.Enabled);
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("--user disable --now tavo-import.timer"),
                                  QStringLiteral("--user daemon-reload")}));
    EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("/tavo-import.timer")));
    EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("/tavo-import.service")));
    EXPECT_TRUE(QFile::exists(FFolder + QStringLiteral("/tavo-grab.timer")));
}

// The symbolic link made here is what enabling would have left in timers.target.wants.
TEST_F(ScheduleInstallTest, RemoveWithoutManagerStillDeletesAndSaysWhatIsLeft)
{
    InstallUserSchedule(BuildScheduleUnits(Request(1, 0)));
    // What "enable" would have linked.
    ASSERT_TRUE(QDir().mkpath(FFolder + QStringLiteral("/timers.target.wants")));
    ASSERT_TRUE(QFile::link(FFolder + QStringLiteral("/tavo-import.timer"),
                            FFolder + QStringLiteral("/timers.target.wants/tavo-import.timer")));
    // Without a manager, the files and the wants link are still deleted by hand. Only stop and
    // daemon-reload are left to the user, since the link is already gone.
    Reachable = false;
    const TScheduleOutcome outcome = RemoveUserSchedule(QStringLiteral("tavo-import.timer"));
    EXPECT_TRUE(outcome.Written);
    EXPECT_FALSE(outcome.Enabled);
    EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("/tavo-import.timer")));
    // isSymLink looks at the link itself. QFile::exists would follow a dangling link, report
    // false, and prove nothing.
    EXPECT_FALSE(QFileInfo(FFolder + QStringLiteral("/timers.target.wants/tavo-import.timer")).isSymLink());
    EXPECT_EQ(outcome.Commands, (QStringList{QStringLiteral("systemctl --user stop tavo-import.timer"),
                                             QStringLiteral("systemctl --user daemon-reload")}));
}

// A name is refused when it is not one of the program's timers: a foreign timer, a service name,
// or one that tries to reach another folder. Nothing is written and the manager is never called.
TEST_F(ScheduleInstallTest, RemoveRefusesNamesThatAreNotTheProgramsTimers)
{
    for (const char* name : {"backup.timer", "tavo-import.service", "tavo-../../x.timer"}) {
        const TScheduleOutcome outcome = RemoveUserSchedule(QString::fromLatin1(name));
        EXPECT_FALSE(outcome.Written) << name;
    }
    EXPECT_TRUE(Calls.isEmpty());
}

// A system schedule is only written into the given folder; Commands equals SystemInstallCommands
// and no systemctl call is made.
TEST_F(ScheduleInstallTest, SystemUnitsAreOnlyWritten)
{
    const QString folder = FManager.ConfigHome() + QStringLiteral("/for root");
    const TScheduleUnits units = BuildScheduleUnits(Request(AutomateWakeUpTask, 1));
    const TScheduleOutcome outcome = WriteSystemSchedule(units, folder);
    EXPECT_TRUE(outcome.Written);
    EXPECT_EQ(outcome.Commands, SystemInstallCommands(units, folder));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/tavo-wakeup.timer")), units.TimerText);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/tavo-wakeup.service")), units.ServiceText);
    EXPECT_TRUE(Calls.isEmpty());
}

// For a user task, the environment file lives under XDG_CONFIG_HOME in a folder of mode 0700 and
// has mode 0600 itself. The message names both files but never a secret value.
TEST_F(ScheduleInstallTest, TheEnvironmentFileGoesIntoAFolderOfTheUsersOwnReadableByTheUserOnly)
{
    const QString envFile = ScheduleEnvironmentFile(1);
    EXPECT_EQ(envFile, FManager.ConfigHome() + QStringLiteral("/tavo/tavo-import.env"));
    EXPECT_EQ(UserEnvironmentFile(1), envFile);
    const TScheduleUnits units = BuildScheduleUnits(RequestWithKeys(1, envFile));
    const TScheduleOutcome outcome = InstallUserSchedule(units);
    EXPECT_TRUE(outcome.Written);
    EXPECT_TRUE(outcome.Enabled);
    EXPECT_EQ(ReadFile(envFile), units.EnvironmentText);
    EXPECT_EQ(FileMode(envFile), 0600);
    EXPECT_EQ(FileMode(FManager.ConfigHome() + QStringLiteral("/tavo")), 0700);
    EXPECT_EQ(ReadFile(FFolder + QStringLiteral("/tavo-import.service")), units.ServiceText);
    EXPECT_EQ(outcome.Message, QStringLiteral("Wrote tavo-import.service and tavo-import.timer into ") +
                                   UserUnitFolder() + QStringLiteral(", and the TAVO_CRYPT_* values into ") + envFile +
                                   QStringLiteral(" (readable by you only). The timer tavo-import.timer is enabled "
                                                  "and started."));
    EXPECT_FALSE(outcome.Message.contains(ValueKey));
}

// Creating task 2 again without values deletes the file its earlier install wrote, while task 1's
// file stays. The new service has no EnvironmentFile= line and the message does not mention the
// crypt values.
TEST_F(ScheduleInstallTest, CreatingAgainWithoutKeysDeletesTheEarlierFile)
{
    const QString envFile = ScheduleEnvironmentFile(2);
    ASSERT_TRUE(InstallUserSchedule(BuildScheduleUnits(RequestWithKeys(2, envFile))).Written);
    ASSERT_TRUE(QFile::exists(envFile));
    // Another task type's file stays.
    ASSERT_TRUE(InstallUserSchedule(BuildScheduleUnits(RequestWithKeys(1, ScheduleEnvironmentFile(1)))).Written);

    const TScheduleUnits units = BuildScheduleUnits(Request(2, 0));
    const TScheduleOutcome outcome = InstallUserSchedule(units);
    EXPECT_TRUE(outcome.Written);
    EXPECT_FALSE(QFile::exists(envFile));
    EXPECT_TRUE(QFile::exists(ScheduleEnvironmentFile(1)));
    EXPECT_FALSE(ReadFile(FFolder + QStringLiteral("/tavo-grab.service")).contains(QStringLiteral("EnvironmentFile")));
    EXPECT_FALSE(outcome.Message.contains(QStringLiteral("TAVO_CRYPT")));
}

// "[1]" is a glob pattern for systemd, so the path is checked before anything happens: no
// environment file, no unit and no manager call, and the message names the refused path.
TEST_F(ScheduleInstallTest, APathThatSystemdWouldReadAsAPatternIsRefusedBeforeAnythingIsWritten)
{
    const QString envFile = FManager.ConfigHome() + QStringLiteral("/tavo [1]/tavo-import.env");
    const TScheduleOutcome outcome = InstallUserSchedule(BuildScheduleUnits(RequestWithKeys(1, envFile)));
    EXPECT_FALSE(outcome.Written);
    EXPECT_TRUE(outcome.Message.contains(envFile)) << outcome.Message.toStdString();
    EXPECT_FALSE(QFile::exists(envFile));
    EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("/tavo-import.service")));
    EXPECT_TRUE(Calls.isEmpty());
}

// Removing deletes the task's environment file along with its units, and the message lists all
// three.
TEST_F(ScheduleInstallTest, RemoveDeletesTheEnvironmentFileToo)
{
    InstallUserSchedule(BuildScheduleUnits(RequestWithKeys(1, ScheduleEnvironmentFile(1))));
    InstallUserSchedule(BuildScheduleUnits(RequestWithKeys(2, ScheduleEnvironmentFile(2))));
    const TScheduleOutcome outcome = RemoveUserSchedule(QStringLiteral("tavo-import.timer"));
    EXPECT_TRUE(outcome.Enabled);
    EXPECT_FALSE(QFile::exists(ScheduleEnvironmentFile(1)));
    EXPECT_TRUE(QFile::exists(ScheduleEnvironmentFile(2)));
    EXPECT_EQ(outcome.Message, QStringLiteral("Removed tavo-import.timer, tavo-import.service and ") +
                                   ScheduleEnvironmentFile(1) + QLatin1Char('.'));

    // Even without a manager, the environment file is deleted; the message starts with "Deleted"
    // and goes on after ", but".
    Reachable = false;
    const TScheduleOutcome unreachable = RemoveUserSchedule(QStringLiteral("tavo-grab.timer"));
    EXPECT_TRUE(unreachable.Written);
    EXPECT_FALSE(QFile::exists(ScheduleEnvironmentFile(2)));
    EXPECT_TRUE(unreachable.Message.startsWith(QStringLiteral("Deleted tavo-grab.timer, tavo-grab.service and ") +
                                               ScheduleEnvironmentFile(2) + QStringLiteral(", but")))
        << unreachable.Message.toStdString();
}

// For the wake-up task the environment file path is fixed under /etc/systemd/system, and the file
// is written locally with mode 0600.
TEST_F(ScheduleInstallTest, SystemUnitsCarryTheirEnvironmentFileForRootToInstall)
{
    const QString folder = FManager.ConfigHome() + QStringLiteral("/for root");
    EXPECT_EQ(ScheduleEnvironmentFile(AutomateWakeUpTask), QStringLiteral("/etc/systemd/system/tavo-wakeup.env"));
    const TScheduleUnits units =
        BuildScheduleUnits(RequestWithKeys(AutomateWakeUpTask, ScheduleEnvironmentFile(AutomateWakeUpTask)));
    EXPECT_EQ(UnitTextValue(units.ServiceText, QStringLiteral("EnvironmentFile")),
              QStringLiteral("/etc/systemd/system/tavo-wakeup.env"));
    const TScheduleOutcome outcome = WriteSystemSchedule(units, folder);
    EXPECT_TRUE(outcome.Written);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/tavo-wakeup.env")), units.EnvironmentText);
    EXPECT_EQ(FileMode(folder + QStringLiteral("/tavo-wakeup.env")), 0600);
    EXPECT_EQ(outcome.Message,
              QStringLiteral("Wrote tavo-wakeup.service, tavo-wakeup.timer and tavo-wakeup.env into ") + folder +
                  QStringLiteral(". Only root can install a timer that wakes the PC; run "
                                 "these commands:"));
    const QString quoted = ShellQuoted(folder + QStringLiteral("/tavo-wakeup.env"));
    // The commands copy the units, install the environment file with mode 0600 at its fixed path,
    // delete the local copy, then reload and enable. The destination is single-quoted even though
    // it needs no quoting.
    EXPECT_EQ(outcome.Commands,
              (QStringList{QStringLiteral("sudo cp ") + ShellQuoted(folder + QStringLiteral("/tavo-wakeup.service")) +
                               QLatin1Char(' ') + ShellQuoted(folder + QStringLiteral("/tavo-wakeup.timer")) +
                               QStringLiteral(" /etc/systemd/system/"),
                           QStringLiteral("sudo install -m 0600 ") + quoted +
                               QStringLiteral(" '/etc/systemd/system/tavo-wakeup.env'"),
                           QStringLiteral("rm ") + quoted, QStringLiteral("sudo systemctl daemon-reload"),
                           QStringLiteral("sudo systemctl enable --now tavo-wakeup.timer")}));
    // The secret value appears in none of the commands a user is asked to run.
    for (const QString& command : outcome.Commands)
        EXPECT_FALSE(command.contains(ValueKey));
    EXPECT_TRUE(Calls.isEmpty());
}

} // namespace

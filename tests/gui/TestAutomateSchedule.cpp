// The schedule part of the automate window: creating user and system timers, the list of timers and removing
// them, against a stand-in service manager and a user unit folder of the test's own.
#include "GuiFixture.h"

#include "../ScheduleRun.h"
#include "../StandInServiceManager.h"

#include "app/UScheduleInstall.h"
#include "core/UFolders.h"
#include "platform/UScheduler.h"
#include "ui/UAutomate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

// An empty string for a missing or unreadable file, so a contains check on an absent unit fails
// instead of stopping the test.
QString ReadFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The reference members alias the manager's fields, so a test can read the recorded calls, make
// the manager unreachable or preset what it reports for a unit.
class AutomateScheduleTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Stops the test before any window is opened when the manager reports itself invalid.
        ASSERT_TRUE(FManager.IsValid());
    }

    // Opened after the test has arranged the folder and the manager, as the window lists the timers at once.
    TfrmAutomate* Open()
    {
        // Not deleted here: GuiTest::TearDown deletes it with the other parentless top-level
        // windows.
        auto* window = new TfrmAutomate;
        // A fixed path, so ExecStart and the command lines can be compared literally.
        window->SetExecutable(QStringLiteral("/opt/tavo/bin/tavo"));
        return window;
    }
    static void ChooseTask(QWidget* window, const char* name) { Child<QRadioButton>(window, name)->click(); }
    // Unchecks four days, relying on all seven being checked when the window opens, so Mon, Wed
    // and Fri remain.
    static void ChooseMonWedFriAt0230(QWidget* window)
    {
        Child<QTimeEdit>(window, "tmeSchedule")->setTime(QTime(2, 30));
        for (const char* day : {"chkTue", "chkThu", "chkSat", "chkSun"})
            Child<QCheckBox>(window, day)->setChecked(false);
    }
    static QStringList ListedTimers(QWidget* window)
    {
        QStringList names;
        auto* list = Child<QTreeWidget>(window, "lvSchedules");
        // Column 0 holds the timer's unit name.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names.append(list->topLevelItem(i)->text(0));
        return names;
    }
    static QString Result(QWidget* window) { return Child<QPlainTextEdit>(window, "memScheduleResult")->toPlainText(); }

    TStandInServiceManager FManager;
    // Members are initialized in declaration order, so these bind to FManager only after it is
    // constructed.
    const QString FUnits = FManager.UnitFolder();
    QStringList& Calls = FManager.Calls;
    bool& Reachable = FManager.Reachable;
    QHash<QString, QString>& Shown = FManager.Shown;
};

TEST_F(AutomateScheduleTest, CreateWritesUserUnitsThatStartTheShownCommandLine)
{
    TfrmAutomate* window = Open();
    // The import task gives the unit names tavo-import.* and -xImport; end action index 1 adds
    // -eStandby, as the expected ExecStart shows.
    ChooseTask(window, "rbImport");
    Child<QComboBox>(window, "cbEndAction")->setCurrentIndex(1);
    ChooseMonWedFriAt0230(window);
    EXPECT_EQ(Child<QLabel>(window, "lblOnCalendar")->text(), QStringLiteral("OnCalendar=Mon,Wed,Fri *-*-* 02:30:00"));
    EXPECT_TRUE(Child<QLabel>(window, "lblScheduleNote")->text().contains(QStringLiteral("loginctl enable-linger $USER")));
    // Drops calls made while the window opened, so Calls.mid(0, 3) starts with the creation calls.
    Calls.clear();

    Child<QPushButton>(window, "btnCreateSchedule")->click();

    const QString service = ReadFile(FUnits + QStringLiteral("/tavo-import.service"));
    const QString timer = ReadFile(FUnits + QStringLiteral("/tavo-import.timer"));
    EXPECT_TRUE(service.contains(QStringLiteral("\nExecStart=\"/opt/tavo/bin/tavo\" -xImport -eStandby\n"))) << service.toStdString();
    // The window's own command line names the same data folder, program and parameters.
    EXPECT_EQ(Child<QPlainTextEdit>(window, "edtCommandLine")->toPlainText(),
              QStringLiteral("TAVO_DATA_DIR=") + ShellQuoted(qEnvironmentVariable("TAVO_DATA_DIR")) +
                  QStringLiteral(" \"/opt/tavo/bin/tavo\" -xImport -eStandby"));
    // The fixture runs on a data folder of its own through TAVO_DATA_DIR; the scheduled run must use it too.
    EXPECT_TRUE(service.contains(QStringLiteral("\nEnvironment=") + SystemdQuoted(QStringLiteral("TAVO_DATA_DIR=") +
                                                                                   qEnvironmentVariable("TAVO_DATA_DIR")) +
                                 QLatin1Char('\n')))
        << service.toStdString();
    // A user unit runs under the user's own manager; only the wake-up system unit below names a
    // user.
    EXPECT_FALSE(service.contains(QStringLiteral("User=")));
    EXPECT_TRUE(timer.contains(QStringLiteral("\nOnCalendar=Mon,Wed,Fri *-*-* 02:30:00\n"))) << timer.toStdString();
    EXPECT_TRUE(timer.contains(QStringLiteral("\nPersistent=true\n")));
    // Only the system timer of the wake-up task may wake the machine.
    EXPECT_FALSE(timer.contains(QStringLiteral("WakeSystem")));

    ASSERT_GE(Calls.size(), 3);
    // The reload comes first so the manager sees the new files before enabling; restart makes an
    // already running timer take a changed schedule.
    EXPECT_EQ(Calls.mid(0, 3), (QStringList{QStringLiteral("--user daemon-reload"),
                                            QStringLiteral("--user enable --now tavo-import.timer"),
                                            QStringLiteral("--user restart tavo-import.timer")}));
    EXPECT_EQ(ListedTimers(window), QStringList{QStringLiteral("tavo-import.timer")});
    EXPECT_TRUE(Result(window).contains(QStringLiteral("enabled and started"))) << Result(window).toStdString();
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

TEST_F(AutomateScheduleTest, UnreachableManagerShowsTheCommandsToRun)
{
    // With the manager unreachable the files are still written, and the result shows its error and
    // the commands to run by hand.
    Reachable = false;
    TfrmAutomate* window = Open();
    ChooseTask(window, "rbGrab");
    Child<QPushButton>(window, "btnCreateSchedule")->click();
    EXPECT_TRUE(QFile::exists(FUnits + QStringLiteral("/tavo-grab.timer")));
    const QString result = Result(window);
    EXPECT_TRUE(result.contains(QStringLiteral("Failed to connect to bus"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("\nsystemctl --user daemon-reload\n"
                                               "systemctl --user enable --now tavo-grab.timer")))
        << result.toStdString();
    // Listed from the folder, with what only the manager could tell left open.
    auto* list = Child<QTreeWidget>(window, "lvSchedules");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // Column 1 comes from the timer file: all seven days give no weekday prefix, and the grab
    // default is 05:00.
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("*-*-* 05:00:00"));
    // Next run and last result need the manager, so both read "unknown".
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("unknown"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("unknown"));
}

TEST_F(AutomateScheduleTest, ListShowsTheProgramsTimersWithNextRunAndLastResult)
{
    ASSERT_TRUE(QDir().mkpath(FUnits));
    TScheduleRequest request;
    request.TaskIndex = 0;
    request.Executable = QStringLiteral("/opt/tavo/bin/tavo");
    request.Parameters = QStringLiteral("-xGrabThenImport");
    // Saturday at 04:15 gives the schedule "Sat *-*-* 04:15:00" checked in column 1.
    request.Days = sdSaturday;
    request.Time = QTime(4, 15);
    QString error;
    ASSERT_TRUE(WriteScheduleUnits(FUnits, BuildScheduleUnits(request), &error)) << error.toStdString();
    // A timer without the program's prefix; the count of 1 below shows it is not listed.
    QFile foreign(FUnits + QStringLiteral("/backup.timer"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    // Shown maps a unit name to the property text the manager's show call returns.
    Shown[QStringLiteral("tavo-grabthenimport.timer")] = QStringLiteral(
        "NextElapseUSecRealtime=Sat 2025-01-18 04:15:00 CET\nLastTriggerUSec=Sat 2025-01-11 04:15:02 CET\n"
        "ActiveState=active\n");
    Shown[QStringLiteral("tavo-grabthenimport.service")] = QStringLiteral("Result=success\nExecMainStatus=0\n");

    TfrmAutomate* window = Open();
    auto* list = Child<QTreeWidget>(window, "lvSchedules");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = list->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("tavo-grabthenimport.timer"));
    EXPECT_EQ(item->text(1), QStringLiteral("Sat *-*-* 04:15:00"));
    EXPECT_EQ(item->text(2), QStringLiteral("Sat 2025-01-18 04:15:00 CET"));
    // The last run is the timer's last trigger joined by ": " to the service's Result.
    EXPECT_EQ(item->text(3), QStringLiteral("Sat 2025-01-11 04:15:02 CET: success"));
    // The window asks the timer for exactly these three properties.
    EXPECT_TRUE(Calls.contains(QStringLiteral(
        "--user show --property=NextElapseUSecRealtime,LastTriggerUSec,ActiveState tavo-grabthenimport.timer")));
    EXPECT_TRUE(Child<QPushButton>(window, "btnRemoveSchedule")->isEnabled());
}

TEST_F(AutomateScheduleTest, RemoveAsksThenDisablesAndDeletes)
{
    TfrmAutomate* window = Open();
    // With nothing listed nothing is selected, so removing is disabled.
    EXPECT_FALSE(Child<QPushButton>(window, "btnRemoveSchedule")->isEnabled());
    ChooseTask(window, "rbImport");
    Child<QPushButton>(window, "btnCreateSchedule")->click();
    ChooseTask(window, "rbGrab");
    Child<QPushButton>(window, "btnCreateSchedule")->click();
    // Grab is listed first although import was created first.
    ASSERT_EQ(ListedTimers(window), (QStringList{QStringLiteral("tavo-grab.timer"), QStringLiteral("tavo-import.timer")}));
    auto* list = Child<QTreeWidget>(window, "lvSchedules");
    // Row 1 is tavo-import.timer.
    list->setCurrentItem(list->topLevelItem(1));

    // "No" keeps everything.
    Calls.clear();
    // No answers are queued, so the recorder answers No to the Yes/No question and nothing is
    // touched.
    Child<QPushButton>(window, "btnRemoveSchedule")->click();
    ASSERT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Remove the timer tavo-import.timer and its service?")});
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(QFile::exists(FUnits + QStringLiteral("/tavo-import.timer")));

    FBoxes.Answers = {TBoxAnswer::baYes};
    Child<QPushButton>(window, "btnRemoveSchedule")->click();
    // The timer is stopped and disabled before its files are deleted; the reload then makes the
    // manager forget them.
    EXPECT_EQ(Calls.mid(0, 2), (QStringList{QStringLiteral("--user disable --now tavo-import.timer"),
                                            QStringLiteral("--user daemon-reload")}));
    EXPECT_FALSE(QFile::exists(FUnits + QStringLiteral("/tavo-import.timer")));
    EXPECT_FALSE(QFile::exists(FUnits + QStringLiteral("/tavo-import.service")));
    // The other task's units stay.
    EXPECT_TRUE(QFile::exists(FUnits + QStringLiteral("/tavo-grab.service")));
    EXPECT_EQ(ListedTimers(window), QStringList{QStringLiteral("tavo-grab.timer")});
    EXPECT_TRUE(Result(window).startsWith(QStringLiteral("Removed tavo-import.timer"))) << Result(window).toStdString();
}

TEST_F(AutomateScheduleTest, WakeUpWritesSystemUnitsAndShowsTheRootCommands)
{
    // A folder name with a blank, to check the quoting of the root commands.
    const QString folder = FManager.ConfigHome() + QStringLiteral("/for root");
    int picks = 0;
    // The wake-up task asks for a folder; picks counts how often it asks.
    FileDialogs().PickFolder = [&](QWidget*, const QString&, const QString&) {
        ++picks;
        return folder;
    };
    TfrmAutomate* window = Open();
    ChooseTask(window, "rbWakeUp");
    Child<QComboBox>(window, "cbEndAction")->setCurrentIndex(1);
    // Becomes -t90 in ExecStart.
    Child<QLineEdit>(window, "edtMinutes")->setText(QStringLiteral("90"));
    ChooseMonWedFriAt0230(window);
    EXPECT_TRUE(Child<QLabel>(window, "lblScheduleNote")->text().contains(QStringLiteral("only root")));
    Calls.clear();

    Child<QPushButton>(window, "btnCreateSchedule")->click();

    EXPECT_EQ(picks, 1);
    const QString service = ReadFile(folder + QStringLiteral("/tavo-wakeup.service"));
    const QString timer = ReadFile(folder + QStringLiteral("/tavo-wakeup.timer"));
    EXPECT_TRUE(timer.contains(QStringLiteral("\nWakeSystem=true\n"))) << timer.toStdString();
    EXPECT_TRUE(timer.contains(QStringLiteral("\nPersistent=true\n")));
    EXPECT_TRUE(timer.contains(QStringLiteral("\nOnCalendar=Mon,Wed,Fri *-*-* 02:30:00\n")));
    // Root's manager runs the system unit, so it must name the user the program runs as.
    EXPECT_TRUE(service.contains(QStringLiteral("\nUser=") + CurrentUserName() + QLatin1Char('\n'))) << service.toStdString();
    EXPECT_TRUE(service.contains(QStringLiteral("\nExecStart=\"/opt/tavo/bin/tavo\" -xWakeUp -eStandby -t90\n")))
        << service.toStdString();
    // Nothing goes to the user's manager, which cannot wake the PC.
    EXPECT_TRUE(Calls.isEmpty()) << Calls.join(QLatin1Char('|')).toStdString();
    // Nor is anything written into the user's unit folder.
    EXPECT_FALSE(QFileInfo::exists(FUnits + QStringLiteral("/tavo-wakeup.timer")));

    const QString result = Result(window);
    // quoted opens the single-quoted path and each file name closes it, as in
    // '<folder>/tavo-wakeup.service'.
    const QString quoted = QStringLiteral("'") + folder + QStringLiteral("/tavo-wakeup");
    EXPECT_TRUE(result.contains(QStringLiteral("sudo cp ") + quoted + QStringLiteral(".service' ") + quoted +
                                QStringLiteral(".timer' /etc/systemd/system/\n"
                                               "sudo systemctl daemon-reload\n"
                                               "sudo systemctl enable --now tavo-wakeup.timer")))
        << result.toStdString();
    EXPECT_TRUE(FBoxes.Shown.isEmpty());

    // Set TAVO_AUTOMATE_SCREENSHOT to a file name to save an image of the window after the checks.
    if (const QByteArray shot = qgetenv("TAVO_AUTOMATE_SCREENSHOT"); !shot.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shot));
}

TEST_F(AutomateScheduleTest, CancelledFolderPickWritesNothing)
{
    // An empty folder from the dialog means the pick was cancelled.
    FileDialogs().PickFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    TfrmAutomate* window = Open();
    ChooseTask(window, "rbWakeUp");
    Child<QPushButton>(window, "btnCreateSchedule")->click();
    // A cancelled pick writes nothing and reports nothing: no result text, no box.
    EXPECT_TRUE(Result(window).isEmpty());
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

TEST_F(AutomateScheduleTest, NoDayChosenCannotCreate)
{
    TfrmAutomate* window = Open();
    for (const char* day : {"chkMon", "chkTue", "chkWed", "chkThu", "chkFri", "chkSat", "chkSun"})
        Child<QCheckBox>(window, day)->setChecked(false);
    // With no day chosen the calendar line is replaced by a hint and creating is disabled.
    EXPECT_FALSE(Child<QPushButton>(window, "btnCreateSchedule")->isEnabled());
    EXPECT_EQ(Child<QLabel>(window, "lblOnCalendar")->text(), QStringLiteral("Choose at least one day."));
    Child<QCheckBox>(window, "chkSun")->setChecked(true);
    EXPECT_TRUE(Child<QPushButton>(window, "btnCreateSchedule")->isEnabled());
    // One day alone gives its prefix, and creating is enabled again.
    EXPECT_EQ(Child<QLabel>(window, "lblOnCalendar")->text(), QStringLiteral("OnCalendar=Sun *-*-* 05:00:00"));
}

// The value key given to the scheduled run; the test checks it appears in the environment file
// only.
const QByteArray ValueKey = "0a91852dc758c1ffee9cb14f24184daa1ee78e4e58dc03b7eeac0c92454d225c";
// A validation text with a blank, quotes and a $, which neither reader of the environment file may change.
const QByteArray Validation = "it's \"valid\" $HOME 100%";

// What a scheduled run of the stand-in program must have been given, whoever started it.
void ExpectTheRunOfTheWindow(const TDumpedRun& run, const QString& home, const char* scheduler)
{
    // An ASSERT in this void helper ends only the helper; the calling test goes on with its next
    // check.
    ASSERT_TRUE(run.Ran) << scheduler;
    EXPECT_EQ(run.ExitCode, 0) << scheduler << ": " << run.Errors.toStdString();
    EXPECT_EQ(run.Arguments, (QStringList{QStringLiteral("-xImport"), QStringLiteral("-eStandby")})) << scheduler;
    EXPECT_EQ(run.Environment.value(QStringLiteral("TAVO_CRYPT_VALUE_KEY")), QString::fromUtf8(ValueKey)) << scheduler;
    EXPECT_EQ(run.Environment.value(QStringLiteral("TAVO_CRYPT_VALIDATION")), QString::fromUtf8(Validation))
        << scheduler;
    // Only the value key and the validation text go to a scheduled run, never the file key.
    EXPECT_FALSE(run.Environment.contains(QStringLiteral("TAVO_CRYPT_FILE_KEY"))) << scheduler;
    EXPECT_EQ(run.Environment.value(QStringLiteral("TAVO_DATA_DIR")), qEnvironmentVariable("TAVO_DATA_DIR"))
        << scheduler;
    // Nothing else came from this process.
    EXPECT_EQ(run.Environment.value(QStringLiteral("HOME")), home) << scheduler;
    EXPECT_FALSE(run.Environment.contains(QStringLiteral("XDG_CONFIG_HOME"))) << scheduler;
}

TEST_F(AutomateScheduleTest, KeysGoIntoAnOwnerOnlyFileThatTheUnitAndTheCronLineRunWithFromAnEmptyEnvironment)
{
    // Only the value key and the validation text are set for this test; the file key stays absent.
    TNoCryptVariables none;
    TScopedVariable key(ValueKeyVariable, ValueKey);
    TScopedVariable validation(ValidationVariable, Validation);
    // The stand-in program, in a folder whose name needs quoting.
    WriteScript(QStringLiteral("tavo run"), DumpingProgramBody);
    TfrmAutomate* window = Open();
    window->SetExecutable(DataFile(QStringLiteral("tavo run")));
    ChooseTask(window, "rbImport");
    Child<QComboBox>(window, "cbEndAction")->setCurrentIndex(1);
    ChooseMonWedFriAt0230(window);

    const QString envFile = FManager.ConfigHome() + QStringLiteral("/tavo/tavo-import.env");
    // The last line of the crontab label is the line to install.
    const QString crontab = Child<QLabel>(window, "lblCrontab")->text().section(QLatin1Char('\n'), -1);
    // "30 2 * * 1,3,5" is minute 30, hour 2, Mon, Wed and Fri; set -a exports every assignment the
    // sourced file makes, and the line exits when the file cannot be sourced.
    EXPECT_TRUE(crontab.startsWith(QStringLiteral("30 2 * * 1,3,5 set -a; . ") + ShellQuoted(envFile) +
                                   QStringLiteral(" || exit 1; set +a; ")))
        << crontab.toStdString();
    EXPECT_TRUE(Child<QLabel>(window, "lblScheduleNote")->text().contains(envFile));
    Calls.clear();

    Child<QPushButton>(window, "btnCreateSchedule")->click();

    const QString service = ReadFile(FUnits + QStringLiteral("/tavo-import.service"));
    // The service reads the same file the cron line sources.
    EXPECT_TRUE(service.contains(QStringLiteral("\nEnvironmentFile=") + SystemdPath(envFile) + QLatin1Char('\n')))
        << service.toStdString();
    const QString environment = ReadFile(envFile);
    // Owner-only modes, since the file holds the keys: 0600 for the file, 0700 for its folder.
    EXPECT_EQ(FileMode(envFile), 0600);
    EXPECT_EQ(FileMode(FManager.ConfigHome() + QStringLiteral("/tavo")), 0700);
    // Each value is written double-quoted on a line of its own.
    EXPECT_TRUE(environment.contains(QStringLiteral("\nTAVO_CRYPT_VALUE_KEY=\"") + QString::fromUtf8(ValueKey)))
        << environment.toStdString();
    EXPECT_FALSE(environment.contains(QStringLiteral("TAVO_CRYPT_FILE_KEY")));
    // The values are in that file only: not in the units, nor in anything the window shows.
    QStringList shown{service,
                      ReadFile(FUnits + QStringLiteral("/tavo-import.timer")),
                      Result(window),
                      Child<QLabel>(window, "lblCrontab")->text(),
                      Child<QLabel>(window, "lblScheduleNote")->text(),
                      Child<QPlainTextEdit>(window, "edtCommandLine")->toPlainText()};
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(ValueKey))) << text.toStdString();
        // The text valid" occurs only in the validation value, so finding it means that value
        // leaked.
        EXPECT_FALSE(text.contains(QStringLiteral("valid\""))) << text.toStdString();
    }
    EXPECT_TRUE(Result(window).contains(envFile)) << Result(window).toStdString();
    EXPECT_TRUE(FBoxes.Shown.isEmpty());

    const QString home = FManager.ConfigHome();
    // Both the service and the cron line are run as written, with home as HOME, and must reach the
    // script with the same arguments and keys.
    ExpectTheRunOfTheWindow(RunServiceAsWritten(service, home), home, "service");
    ExpectTheRunOfTheWindow(RunCrontabLineAsWritten(crontab, home), home, "cron");

    // Without the file, both runs fail instead of running without their keys.
    ASSERT_TRUE(QFile::rename(envFile, envFile + QStringLiteral(".away")));
    // The cron line's "|| exit 1" makes the run fail when the file is missing.
    EXPECT_NE(RunCrontabLineAsWritten(crontab, home).ExitCode, 0);
    ASSERT_TRUE(QFile::rename(envFile + QStringLiteral(".away"), envFile));

    auto* list = Child<QTreeWidget>(window, "lvSchedules");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    FBoxes.Answers = {TBoxAnswer::baYes};
    // Removing the timer also deletes its environment file.
    Child<QPushButton>(window, "btnRemoveSchedule")->click();
    EXPECT_FALSE(QFile::exists(envFile));
    EXPECT_FALSE(QFile::exists(FUnits + QStringLiteral("/tavo-import.service")));
}

TEST_F(AutomateScheduleTest, WithoutKeysNoEnvironmentFileIsWrittenOrRead)
{
    TNoCryptVariables none;
    TfrmAutomate* window = Open();
    ChooseTask(window, "rbGrab");
    // Without keys the cron line is the schedule followed by the command line alone.
    EXPECT_EQ(Child<QLabel>(window, "lblCrontab")->text().section(QLatin1Char('\n'), -1),
              QStringLiteral("0 5 * * * ") + Child<QPlainTextEdit>(window, "edtCommandLine")->toPlainText());
    EXPECT_FALSE(Child<QLabel>(window, "lblScheduleNote")->text().contains(QStringLiteral("TAVO_CRYPT")));
    Child<QPushButton>(window, "btnCreateSchedule")->click();
    EXPECT_FALSE(ReadFile(FUnits + QStringLiteral("/tavo-grab.service")).contains(QStringLiteral("EnvironmentFile")));
    // Not even the folder for environment files is created.
    EXPECT_FALSE(QFileInfo::exists(FManager.ConfigHome() + QStringLiteral("/tavo")));
}

TEST_F(AutomateScheduleTest, TheCrontabLineFollowsTheChosenTimeAndDays)
{
    TNoCryptVariables none;
    TfrmAutomate* window = Open();
    // Reads the label again on each call, as it follows every change of time or day.
    auto crontab = [window] { return Child<QLabel>(window, "lblCrontab")->text().section(QLatin1Char('\n'), -1); };
    const QString command = Child<QPlainTextEdit>(window, "edtCommandLine")->toPlainText();
    EXPECT_EQ(crontab(), QStringLiteral("0 5 * * * ") + command);
    // 21:07 becomes minute 7, hour 21.
    Child<QTimeEdit>(window, "tmeSchedule")->setTime(QTime(21, 7));
    EXPECT_EQ(crontab(), QStringLiteral("7 21 * * * ") + command);
    Child<QCheckBox>(window, "chkMon")->setChecked(false);
    // Cron numbers Sunday 0, so without Monday the days are 0,2,3,4,5,6; seven days give "*".
    EXPECT_EQ(crontab(), QStringLiteral("7 21 * * 0,2,3,4,5,6 ") + command);
    for (const char* day : {"chkTue", "chkWed", "chkThu", "chkFri", "chkSat"})
        Child<QCheckBox>(window, day)->setChecked(false);
    EXPECT_EQ(crontab(), QStringLiteral("7 21 * * 0 ") + command);
    Child<QCheckBox>(window, "chkSun")->setChecked(false);
    // With no day left the label holds no line to install.
    EXPECT_FALSE(Child<QLabel>(window, "lblCrontab")->text().contains(command));
}

TEST_F(AutomateScheduleTest, WakeUpWithKeysWritesTheirFileBesideTheUnitsForRootToInstall)
{
    TNoCryptVariables none;
    TScopedVariable key(ValueKeyVariable, ValueKey);
    const QString folder = FManager.ConfigHome() + QStringLiteral("/for root");
    FileDialogs().PickFolder = [&](QWidget*, const QString&, const QString&) { return folder; };
    TfrmAutomate* window = Open();
    ChooseTask(window, "rbWakeUp");
    EXPECT_TRUE(Child<QLabel>(window, "lblScheduleNote")->text().contains(QStringLiteral("tavo-wakeup.env")));
    Child<QPushButton>(window, "btnCreateSchedule")->click();

    const QString service = ReadFile(folder + QStringLiteral("/tavo-wakeup.service"));
    // The service names the path where root installs the file, not the picked folder.
    EXPECT_TRUE(service.contains(QStringLiteral("\nEnvironmentFile=/etc/systemd/system/tavo-wakeup.env\n")))
        << service.toStdString();
    EXPECT_FALSE(service.contains(QString::fromUtf8(ValueKey)));
    // The file is written owner-only beside the units in the picked folder.
    EXPECT_EQ(FileMode(folder + QStringLiteral("/tavo-wakeup.env")), 0600);
    EXPECT_TRUE(ReadFile(folder + QStringLiteral("/tavo-wakeup.env")).contains(QString::fromUtf8(ValueKey)));
    const QString result = Result(window);
    // install -m 0600 keeps the file owner-only at its destination.
    EXPECT_TRUE(result.contains(QStringLiteral("\nsudo install -m 0600 ") +
                                ShellQuoted(folder + QStringLiteral("/tavo-wakeup.env")) +
                                QStringLiteral(" '/etc/systemd/system/tavo-wakeup.env'\n")))
        << result.toStdString();
    EXPECT_FALSE(result.contains(QString::fromUtf8(ValueKey)));
    // Nothing for the user's own units.
    EXPECT_FALSE(QFileInfo::exists(FManager.ConfigHome() + QStringLiteral("/tavo")));
}

} // namespace

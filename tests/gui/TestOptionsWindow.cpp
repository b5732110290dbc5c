// The options window and the automate window, driven through their controls.
#include "../delivery/ToolProcesses.h"
#include "GuiFixture.h"

#include "app/UCommandLine.h"
#include "app/USchedule.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "core/UTranslations.h"
#include "platform/UPlatform.h"
#include "ui/UAutomate.h"
#include "ui/UCollapsiblePanel.h"
#include "ui/UEditJob.h"
#include "ui/UHelp.h"
#include "ui/UOptions.h"
#include "ui/UStartupUi.h"
#include "ui/UVisuals.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

namespace {

// Drives the automate window and the options window through their named child widgets, then checks
// the settings, message boxes, clipboard, files and child processes that result. AutomateTest
// creates one automate window per test; its fields recompute the parameters and the command line
// whenever a task, end action or minutes value changes. OptionsTest sets up encryption keys and
// the English translation before each window, so password fields and language changes work.
// OptionsServerTest and OptionsMailTest add a media-server emulator or a Python SMTP server on
// loopback, so the connection, client-detection and test-mail buttons can run against real
// sockets. Most tests end by checking FBoxes, the record of every message box the windows showed.
const QString SmtpServerScript = QStringLiteral(TAVO_TEST_DATA "/../app/smtp_server.py");

// Fixture for the automate window; each test starts from the window's defaults, without changing
// any field first.
class AutomateTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first so the data folder and the message-box record exist before
        // the window reads them.
        GuiTest::SetUp();
        // Freed with the other top-level windows when the test ends.
        window = new TfrmAutomate;
    }
    // The command line is a wrapped field, the others are line fields.
    QString Text(const char* name)
    {
        // A QPlainTextEdit with the name wins; any other name must be a QLineEdit, or Child fails
        // the lookup.
        if (auto* wrapped = window->findChild<QPlainTextEdit*>(QLatin1String(name)))
            return wrapped->toPlainText();
        return Child<QLineEdit>(window, name)->text();
    }

    TfrmAutomate* window = nullptr;
};

// Index 0 to 3 picks the task button; the order matches the run modes, which the parse check below
// expects as index plus one.
QRadioButton* TaskButton(QWidget* window, int index)
{
    // Only indexes 0 to 3 are valid; there is no bounds check on this array.
    const char* const names[] = {"rbGrabThenImport", "rbImport", "rbGrab", "rbWakeUp"};
    return Child<QRadioButton>(window, names[index]);
}

// The fixture's data folder as the command line sets it.
QString DataFolderAssignment()
{
    // The fixture's folder is shell-quoted, so the assignment survives spaces and quotes when the
    // shell reads it back.
    return QStringLiteral("TAVO_DATA_DIR=") + ShellQuoted(qEnvironmentVariable("TAVO_DATA_DIR"));
}

// With no input the window shows the running executable, the grab-then-import parameter and a
// 60-minute default, without any message box.
TEST_F(AutomateTest, StartsWithGrabThenImportAndTheRunningProgram)
{
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_EQ(Text("edtCommand"), program);
    EXPECT_EQ(Text("edtParameters"), QStringLiteral("-xGrabThenImport"));
    // The command line is the data-folder assignment, a space, the program in double quotes, then
    // the parameters.
    EXPECT_EQ(Text("edtCommandLine"),
              DataFolderAssignment() + QStringLiteral(" \"") + program + QStringLiteral("\" -xGrabThenImport"));
    EXPECT_EQ(Text("edtMinutes"), QStringLiteral("60"));
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

TEST_F(AutomateTest, EveryChoiceGivesACommandLineThatParsesBack)
{
    // One row per combination: task button index, end-action combo index, minutes text and the
    // parameters expected.
    struct TCase
    {
        int Task;
        int EndAction;
        const char* Minutes;
        const char* Parameters;
    };
    // End action 0 adds no -e switch, and minutes appear as -t only for the wake-up task; for
    // example task 3, end action 2 and "90" give "-xWakeUp -eHibernate -t90", while task 0 with
    // "90" gives no -t at all.
    const TCase cases[] = {{1, 1, "60", "-xImport -eStandby"},
                           {2, 0, "60", "-xGrab"},
                           {3, 2, "90", "-xWakeUp -eHibernate -t90"},
                           {0, 2, "90", "-xGrabThenImport -eHibernate"}};
    for (const TCase& c : cases) {
        TaskButton(window, c.Task)->click();
        Child<QComboBox>(window, "cbEndAction")->setCurrentIndex(c.EndAction);
        Child<QLineEdit>(window, "edtMinutes")->setText(QString::fromLatin1(c.Minutes));
        // Each change above must already have recomputed the parameters; nothing else is clicked
        // in between.
        EXPECT_EQ(Text("edtParameters"), QString::fromLatin1(c.Parameters));
        // The command line is the data folder, the quoted program and the parameters, as a scheduler hands
        // them over.
        const QStringList words = SplitParameters(Text("edtCommandLine"));
        EXPECT_EQ(words.value(0), DataFolderAssignment());
        EXPECT_EQ(words.value(1), QCoreApplication::applicationFilePath());
        // The words after the assignment and the program go through the same parser as a real
        // start, so what the window writes must be legal for it.
        const TCommandLine parsed = ParseCommandLine(words.mid(2));
        EXPECT_TRUE(parsed.Legal);
        // Button index 3 (wake-up) must parse to mode value 4, and so on for the other rows.
        EXPECT_EQ(parsed.Mode, static_cast<TRunMode>(c.Task + 1));
        EXPECT_EQ(parsed.EndAction, static_cast<TEndAction>(c.EndAction));
    }
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

// A minutes value of 0 is refused with an error box and the parameters fall back to 60.
TEST_F(AutomateTest, ZeroMinutesShowsTheErrorAndUsesSixty)
{
    TaskButton(window, 3)->click();
    Child<QLineEdit>(window, "edtMinutes")->setText(QStringLiteral("0"));
    // The message uses \r\n between the label and the refused text.
    ASSERT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Not valid integer for Minutes\r\n0")});
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_TRUE(Text("edtParameters").endsWith(QStringLiteral(" -t60")));
}

// An emptied field counts as the default, so no box appears and -t60 is written.
TEST_F(AutomateTest, EmptiedMinutesUseSixtyWithoutError)
{
    TaskButton(window, 3)->click();
    Child<QComboBox>(window, "cbEndAction")->setCurrentIndex(1);
    Child<QLineEdit>(window, "edtMinutes")->clear();
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
    EXPECT_EQ(Text("edtParameters"), QStringLiteral("-xWakeUp -eStandby -t60"));
}

// The field reacts on every key: "12" gives -t12 at once, and the extra "x" makes "12x", which
// shows the error and goes back to 60.
TEST_F(AutomateTest, TypingRecomputesAfterEveryCharacter)
{
    TaskButton(window, 3)->click();
    auto* minutes = Child<QLineEdit>(window, "edtMinutes");
    minutes->clear();
    QTest::keyClicks(minutes, QStringLiteral("12"));
    EXPECT_EQ(Text("edtParameters"), QStringLiteral("-xWakeUp -t12"));
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
    QTest::keyClicks(minutes, QStringLiteral("x"));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Not valid integer for Minutes\r\n12x")});
    EXPECT_EQ(Text("edtParameters"), QStringLiteral("-xWakeUp -t60"));
}

TEST_F(AutomateTest, CopyButtonsPutTheirFieldOnTheClipboard)
{
    // A path with a space shows that the command line quotes the program while the plain command
    // field keeps it unquoted.
    window->SetExecutable(QStringLiteral("/opt/tavo dir/tavo"));
    Child<QComboBox>(window, "cbEndAction")->setCurrentIndex(2);
    Child<QPushButton>(window, "btnCopyCommandLine")->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              DataFolderAssignment() + QStringLiteral(" \"/opt/tavo dir/tavo\" -xGrabThenImport -eHibernate"));
    // Copying the command line also selects the whole text in its field.
    EXPECT_EQ(Child<QPlainTextEdit>(window, "edtCommandLine")->textCursor().selectedText(), Text("edtCommandLine"));
    Child<QPushButton>(window, "btnCopyP")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("-xGrabThenImport -eHibernate"));
    Child<QPushButton>(window, "btnCopyC")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/opt/tavo dir/tavo"));
}

// What /bin/sh prints for a command, in an environment without the data folder of this test.
QString RunInShell(const QString& command)
{
    // Runs the command through /bin/sh -c and returns stdout, or "<no end>" when it hasn't
    // finished within 10 seconds.
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the variable means any data folder the command prints must come from the command
    // text itself.
    environment.remove(QStringLiteral("TAVO_DATA_DIR"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished(10000))
        return QStringLiteral("<no end>");
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// The command of a crontab line as cron hands it to the shell: a % without a backslash would end it, and
// cron takes the backslash before a % away.
QString CronCommand(const QString& crontabLine)
{
    // The first five space-separated fields are the schedule; everything after them is the
    // command.
    QString command = crontabLine.section(QLatin1Char(' '), 5);
    // The pattern matches a % at the start or after any character other than a backslash; such a %
    // would cut the command short in cron.
    EXPECT_FALSE(command.contains(QRegularExpression(QStringLiteral("(^|[^\\\\])%")))) << command.toStdString();
    // For example "100\%" in the crontab line becomes "100%" in the command the shell runs.
    return command.replace(QStringLiteral("\\%"), QStringLiteral("%"));
}

TEST_F(AutomateTest, TheCommandLineAndItsCrontabLineCarryTheDataFolderOfThisRun)
{
    // The folder name holds a single quote, a percent sign, a $ expression and double quotes, so
    // both shell quoting and cron escaping are exercised.
    const QString dataFolder = FDir.filePath(QStringLiteral("it's 100% $HOME \"data\""));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    // The automate window reads this variable when it builds the command line, so it is set before
    // SetExecutable recomputes it.
    qputenv("TAVO_DATA_DIR", dataFolder.toUtf8());
    // A stand-in for the program, in that folder, that tells which data folder and parameters it was given.
    WriteScript(QStringLiteral("tavo"), "printf '%s|' \"$TAVO_DATA_DIR\" \"$@\"");
    // The script prints its data folder and each argument followed by "|", so the output shows
    // exactly what arrived.
    const QString program = DataFile(QStringLiteral("tavo"));
    window->SetExecutable(program);
    const QString expected = dataFolder + QStringLiteral("|-xGrabThenImport|");
    EXPECT_EQ(RunInShell(Text("edtCommandLine")), expected);
    // The crontab line is the last line of the label's text.
    const QString crontab = Child<QLabel>(window, "lblCrontab")->text().section(QLatin1Char('\n'), -1);
    // "0 5 * * * " schedules the command daily at minute 0 of hour 5.
    ASSERT_TRUE(crontab.startsWith(QStringLiteral("0 5 * * * "))) << crontab.toStdString();
    // The crontab command, with cron's escaping undone, must reach the program with the same
    // folder and parameters as the plain command line.
    EXPECT_EQ(RunInShell(CronCommand(crontab)), expected);

    // The default data folder needs no variable.
    qunsetenv("TAVO_DATA_DIR");
    // Recomputing with the variable unset drops the assignment, so the program sees an empty data
    // folder.
    window->SetExecutable(program);
    // The variable is set back to the test folder once the command line is built, so only that
    // recompute ran without it.
    qputenv("TAVO_DATA_DIR", dataFolder.toUtf8());
    EXPECT_EQ(RunInShell(Text("edtCommandLine")), QStringLiteral("|-xGrabThenImport|"));
}

// ---------------------------------------------------------------------------------------------------------

class OptionsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Keys built from a fixed phrase let EncryptString and DecryptString in the tests agree
        // with what the window stores.
        SetCryptKeys(BuildCryptKeys(QStringLiteral("options window board")));
        LoadTranslations(LanguageFolder(), QStringLiteral("English.xml"));
    }
    void TearDown() override
    {
        // The visuals store in the panel test is a local, so the global pointer is cleared before
        // it can outlive it.
        SetVisuals(nullptr);
        GuiTest::TearDown();
    }

    // Field defaults to QLineEdit, the type most fields have; Type and Click build on it.
    template <typename T = QLineEdit> T* Field(QWidget* window, const char* name) { return Child<T>(window, name); }
    void Type(QWidget* window, const char* name, const QString& text) { Field(window, name)->setText(text); }
    void Click(QWidget* window, const char* name) { Field<QPushButton>(window, name)->click(); }
};

TEST_F(OptionsTest, FieldsShowTheSettingsAndApplyFollowsChanges)
{
    // Settings are filled before the window is built, since the window reads them when it is
    // created.
    GlobalSettings().IP = QStringLiteral("server.lan");
    // The stored password is encrypted; the field must show it decrypted and masked.
    GlobalSettings().Password = EncryptString(QStringLiteral("dms pass"));
    GlobalSettings().SSLConnection = false;
    TfrmOptions window;
    EXPECT_EQ(Field(&window, "edtIP")->text(), QStringLiteral("server.lan"));
    EXPECT_EQ(Field(&window, "edtPassword")->text(), QStringLiteral("dms pass"));
    EXPECT_EQ(Field(&window, "edtPassword")->echoMode(), QLineEdit::Password);
    // 1000 is the chunk size default here, as nothing set it.
    EXPECT_EQ(Field<QSpinBox>(&window, "edtXMLShunkSize")->value(), 1000);
    // The TLS choice is disabled while the SSL box is unchecked.
    EXPECT_FALSE(Field<QComboBox>(&window, "cbUseTLS")->isEnabled());
    auto* apply = Field<QPushButton>(&window, "btnApply");
    // Apply starts disabled and becomes enabled only after a field changes.
    EXPECT_FALSE(apply->isEnabled());

    Field<QCheckBox>(&window, "chbSSLConnection")->setChecked(true);
    EXPECT_TRUE(Field<QComboBox>(&window, "cbUseTLS")->isEnabled());
    EXPECT_TRUE(Field<QComboBox>(&window, "cbSSLMethod")->isEnabled());
    EXPECT_TRUE(apply->isEnabled());
    // Apply stores the change and disables itself again until the next change.
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(GlobalSettings().SSLConnection);

    Field<TRadioGroup>(&window, "rgImportInto")->Button(1)->click();
    EXPECT_TRUE(apply->isEnabled());
    // One step raises the chunk size from 1000 to 1200, a step of 200.
    Field<QSpinBox>(&window, "edtXMLShunkSize")->stepUp();
    EXPECT_EQ(Field<QSpinBox>(&window, "edtXMLShunkSize")->value(), 1200);
    // Cancel throws away the unapplied changes: the import target stays 0 and the chunk size stays
    // 1000.
    Click(&window, "btnCancel");
    EXPECT_EQ(GlobalSettings().EPGDestination, 0);
    EXPECT_EQ(GlobalSettings().XMLShunkSize, 1000);
}

// The launch time-out field shows what Config.ini holds for it, never another time-out; a value below the
// field's minimum, written by hand, shows as it is used until OK raises it.
TEST_F(OptionsTest, TheLaunchTimeOutFieldShowsTheStoredValue)
{
    // One row per Config.ini content: a trace name, the [Globals] lines written, and the text the
    // field must show.
    struct TCase
    {
        const char* Name;
        const char* Lines;
        const char* Shown;
    };
    // A missing or non-numeric value shows 60, while 5, below the field's minimum, shows as 5
    // because only OK raises it.
    const TCase cases[] = {
        {"60 stored", "LaunchDVBViewerTimeOut=60\r\n", "60"},
        {"90 among the other time-outs",
         "ProgressMessagesTimeout=7\r\nErrorMessagesTimeout=8\r\nLaunchDVBViewerTimeOut=90\r\nWaitForDMSTimeOut=9\r\n",
         "90"},
        {"nothing stored", "", "60"},
        {"below the minimum", "LaunchDVBViewerTimeOut=5\r\n", "5"},
        {"not a number", "LaunchDVBViewerTimeOut=soon\r\n", "60"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile config(DataFile(QLatin1String(ConfigFileName)));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray("[Globals]\r\n") + c.Lines);
        config.close();
        TSettings store;
        store.Open(DataFolder());
        // The settings are reset before each load, so a value from the previous row can't show
        // through when a key is missing.
        GlobalSettings() = TGlobalSettings{};
        TJobList jobs;
        LoadAllSettings(store, GlobalSettings(), jobs, nullptr);
        TfrmOptions window;
        EXPECT_EQ(Field(&window, "edtLaunchDVBViewerTimeOut")->text(), QLatin1String(c.Shown));
        // The loaded setting itself must equal the shown text as a number, so the field doesn't
        // correct it on display.
        EXPECT_EQ(GlobalSettings().LaunchDVBViewerTimeOut, QByteArray(c.Shown).toInt());
        // The progress time-out field must show its own setting, not the launch value read from
        // the same section.
        EXPECT_EQ(Field(&window, "edtProgressMessagesTimeout")->text(),
                  QString::number(GlobalSettings().ProgressMessagesTimeout));
    }
}

// 60 typed over an older 5 is what the next start shows, however the run ends after OK.
TEST_F(OptionsTest, TheLaunchTimeOutTakenWithOkIsTheOneTheNextStartShows)
{
    QFile config(DataFile(QLatin1String(ConfigFileName)));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // Both time-outs start at 5, so the test can tell the changed one from the untouched one.
    config.write("[Globals]\r\nLaunchDVBViewerTimeOut=5\r\nProgressMessagesTimeout=5\r\n");
    config.close();
    TSettings store;
    store.Open(DataFolder());
    TJobList jobs;
    LoadAllSettings(store, GlobalSettings(), jobs, nullptr);
    // OK saves through this callback; it captures the local store and jobs by reference, so it is
    // cleared before they go out of scope.
    SetSettingsSaver([&store, &jobs] { WriteSettingsFiles(store, GlobalSettings(), jobs, nullptr); });
    {
        TfrmOptions window;
        Type(&window, "edtLaunchDVBViewerTimeOut", QStringLiteral("75"));
        // The window is destroyed at the end of the block, after OK has run the saver.
        Click(&window, "btnOK");
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    SetSettingsSaver({});

    // The next start, without the save at the end of this run.
    TSettings next;
    next.Open(DataFolder());
    GlobalSettings() = TGlobalSettings{};
    LoadAllSettings(next, GlobalSettings(), jobs, nullptr);
    TfrmOptions window;
    EXPECT_EQ(Field(&window, "edtLaunchDVBViewerTimeOut")->text(), QStringLiteral("75"));
    EXPECT_EQ(Field(&window, "edtProgressMessagesTimeout")->text(), QStringLiteral("5"));
    // The progress time-out of 5 was stored as written, with no box about it.
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(OptionsTest, OkStoresTheCorrectedValuesAndEncryptedPasswords)
{
    TfrmOptions window;
    // 30 is below the launch minimum and 0 below the media-server wait minimum; OK raises them to
    // 60 and 10.
    Type(&window, "edtLaunchDVBViewerTimeOut", QStringLiteral("30"));
    Type(&window, "edtWaitForDMSTimeOut", QStringLiteral("0"));
    // Spaces are removed everywhere, including inside a name: " Living Room , Kitchen " becomes
    // "LivingRoom,Kitchen".
    Type(&window, "edtClientsToUpdate", QStringLiteral(" Living Room , Kitchen "));
    Type(&window, "edtPassword", QStringLiteral("new dms pass"));
    Type(&window, "edtSMTPPassword", QStringLiteral("new mail pass"));
    Field<TRadioGroup>(&window, "rgOnEndAction")->Button(2)->click();
    Field<QSpinBox>(&window, "edtXMLShunkDelay")->stepUp();
    Click(&window, "btnOK");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const TGlobalSettings& s = GlobalSettings();
    EXPECT_EQ(s.LaunchDVBViewerTimeOut, 60);
    EXPECT_EQ(s.WaitForDMSTimeOut, 10);
    EXPECT_EQ(s.ClientsToUpdate, QStringLiteral("LivingRoom,Kitchen"));
    EXPECT_EQ(s.OnEndAction, 2);
    // One step up from the starting delay gives 50.
    EXPECT_EQ(s.XMLShunkDelay, 50);
    // The stored value must not contain the typed text in the clear; decrypting it gives the text
    // back.
    EXPECT_FALSE(s.Password.contains(QStringLiteral("pass")));
    EXPECT_EQ(DecryptString(s.Password), QStringLiteral("new dms pass"));
    EXPECT_EQ(DecryptString(s.SMTPPassword), QStringLiteral("new mail pass"));
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

TEST_F(OptionsTest, EmptySmtpPortKeepsTheWindowOpenWithTheEarlierValuesTaken)
{
    TfrmOptions window;
    // The window is shown so isVisible can prove that the failing OK kept it open.
    window.show();
    Type(&window, "edtErrorMessagesTimeout", QStringLiteral("45"));
    Type(&window, "edtParameters", QStringLiteral("-c"));
    // An empty port can't be read as an integer, which stops OK.
    Type(&window, "edtSMTPPort", QString());
    Type(&window, "edtIP", QStringLiteral("elsewhere"));
    Click(&window, "btnOK");
    EXPECT_TRUE(window.isVisible());
    // The port field sits in a panel of its own: the text names both.
    EXPECT_EQ(FBoxes.Texts(),
              QStringList{QStringLiteral("'' is not a valid integer value for \"Port\" (E-mail notification)")});
    // The fields before the port are taken, while the IP field keeps its earlier setting,
    // "localhost", as the next checks show.
    EXPECT_EQ(GlobalSettings().ErrorMessagesTimeout, 45);
    EXPECT_EQ(GlobalSettings().DVBViewerParameters, QStringLiteral("-c"));
    EXPECT_EQ(GlobalSettings().IP, QStringLiteral("localhost"));
    // Apply stays enabled because not every change was stored.
    EXPECT_TRUE(Field<QPushButton>(&window, "btnApply")->isEnabled());
}

TEST_F(OptionsTest, PasswordButtonsSwitchBetweenBulletsAndText)
{
    TfrmOptions window;
    // The button's caption names the mode a click switches to: "T" while the field shows bullets,
    // "B" while it shows text.
    auto* button = Field<QPushButton>(&window, "btnMailTextBullits");
    EXPECT_EQ(button->text(), QStringLiteral("T"));
    button->click();
    EXPECT_EQ(window.MailPasswordInput, TPasswordInput::piText);
    EXPECT_EQ(Field(&window, "edtSMTPPassword")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(button->text(), QStringLiteral("B"));
    // The main password field's mode is separate and stays on bullets.
    EXPECT_EQ(window.PasswordInput, TPasswordInput::piBullits);
    button->click();
    EXPECT_EQ(Field(&window, "edtSMTPPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(button->text(), QStringLiteral("T"));
}

TEST_F(OptionsTest, ChosenLanguageIsLoadedOnApply)
{
    // The dialog stub checks the title and filter the window passes and answers with a file in the
    // folder it was given.
    FileDialogs().OpenFile = [](QWidget*, const QString& title, const QString& folder, const QString& filter,
                                const QString&) -> QString {
        EXPECT_EQ(title, QStringLiteral("Select an OSD Message Language file"));
        EXPECT_EQ(filter, QStringLiteral("Language files (*.xml)"));
        // The folder is joined without a separator, so it must end with one for the path to be
        // valid.
        return folder + QStringLiteral("Deutsch.xml");
    };
    TfrmOptions window;
    Click(&window, "btnBrowseLanguage");
    // The field shows only the file name, not the folder.
    EXPECT_EQ(Field(&window, "edtOSDMessageLanguage")->text(), QStringLiteral("Deutsch.xml"));
    Click(&window, "btnApply");
    EXPECT_EQ(GlobalSettings().OSDMessageLanguage, QStringLiteral("Deutsch.xml"));
    // After Apply the German file is loaded, so OSD translations come from it.
    EXPECT_EQ(TranslateOSD(QStringLiteral("Success!")), QStringLiteral("Erfolgreich!"));
}

TEST_F(OptionsTest, ABrokenLanguageFileKeepsTheLanguageInUse)
{
    QFile broken(LanguageFolder() + QStringLiteral("Broken.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The XML is cut off, so loading it fails.
    broken.write("<settings><section name=\"OSD\">");
    broken.close();
    FileDialogs().OpenFile = [](QWidget*, const QString&, const QString& folder, const QString&,
                                const QString&) -> QString { return folder + QStringLiteral("Broken.xml"); };
    TfrmOptions window;
    Click(&window, "btnBrowseLanguage");
    EXPECT_EQ(Field(&window, "edtOSDMessageLanguage")->text(), QStringLiteral("Broken.xml"));
    // An unchecked log box alongside the bad language shows whether a failed Apply stores anything
    // at all.
    Field<QCheckBox>(&window, "cbCreateLOGFile")->setChecked(false);
    Click(&window, "btnApply");
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    // On the load error the previous language stays, and the log setting keeps true, so none of
    // this Apply was stored.
    EXPECT_EQ(GlobalSettings().OSDMessageLanguage, QStringLiteral("English.xml"));
    EXPECT_TRUE(GlobalSettings().CreateLOGFile);
    EXPECT_EQ(TranslateOSD(QStringLiteral("Success!")), QStringLiteral("Success!"));
}

TEST_F(OptionsTest, PanelsKeepTheirCollapsedStateInTheVisualsFile)
{
    // The visuals file lives in the test folder and is set as the global store before any window
    // is built.
    TVisualsStore store(FDir.filePath(QStringLiteral("Tavo.Visuals.ini")));
    SetVisuals(&store);
    {
        TfrmOptions window;
        // cpGeneral starts collapsed, as no file entry says otherwise.
        EXPECT_TRUE(Field<TCollapsiblePanel>(&window, "cpGeneral")->Collapsed());
        Field<TCollapsiblePanel>(&window, "cpEMail")->SetCollapsed(false);
    }
    // Panel states are written when the window is destroyed, under section frmOptions with key
    // "<panel>.Collapsed": "0" open, "1" closed.
    EXPECT_EQ(store.Ini().ReadString(QStringLiteral("frmOptions"), QStringLiteral("cpEMail.Collapsed"), QString()),
              QStringLiteral("0"));
    // A panel nobody touched is still written, as collapsed.
    EXPECT_EQ(store.Ini().ReadString(QStringLiteral("frmOptions"), QStringLiteral("cpTecnical.Collapsed"), QString()),
              QStringLiteral("1"));
    TfrmOptions again;
    // The second window reads back the open e-mail panel while untouched panels stay collapsed.
    EXPECT_FALSE(Field<TCollapsiblePanel>(&again, "cpEMail")->Collapsed());
    EXPECT_TRUE(Field<TCollapsiblePanel>(&again, "cpDVBViewer")->Collapsed());
}

// ---------------------------------------------------------------------------------------------------------

class OptionsServerTest : public OptionsTest
{
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        // Every test of this fixture is skipped when the emulator executable is not present.
        if (!QFile::exists(DMSEmulatorProgram))
            GTEST_SKIP() << "the media-server emulator is not built";
    }
    // Starts the emulator with a journal in the test folder plus the given options and returns its
    // port as text, or an empty string when the returned URL has no port.
    QString StartEmulator(const QStringList& options)
    {
        journal = FDir.filePath(QStringLiteral("journal.jsonl"));
        const QString base =
            emulator.Start(DMSEmulatorProgram, QStringList{QStringLiteral("--journal"), journal} + options);
        EXPECT_FALSE(base.isEmpty());
        // QUrl::port gives -1 when the URL has no port, which the check turns into an empty
        // string.
        return QUrl(base).port() > 0 ? QString::number(QUrl(base).port()) : QString();
    }

    TToolProcess emulator;
    QString journal;
};

TEST_F(OptionsServerTest, TestConnectionReportsVersionAndFullRights)
{
    // The emulator accepts only this user and password, so the test button must send the typed
    // credentials.
    const QString port = StartEmulator(
        {QStringLiteral("--user"), QStringLiteral("dms"), QStringLiteral("--password"), QStringLiteral("p@ss word")});
    TfrmOptions window;
    Type(&window, "edtIP", QStringLiteral("127.0.0.1"));
    Type(&window, "edtPort", port);
    Type(&window, "edtUsername", QStringLiteral("dms"));
    Type(&window, "edtPassword", QStringLiteral("p@ss word"));
    Click(&window, "btnTestConnection");
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkInformation);
    // Success is an information box with the server's version line and the rights it granted.
    EXPECT_EQ(FBoxes.Shown.at(0).Text, QStringLiteral("Succes!\r\nDVBViewer Media Server 3.1.0.1\r\nrights=full"));
    // The window's fields are tested, not the settings.
    EXPECT_EQ(GlobalSettings().IP, QStringLiteral("localhost"));
}

TEST_F(OptionsServerTest, TestConnectionWithoutFullRightsShowsTheError)
{
    // The emulator grants only read rights, which the window reports as an error even though the
    // connection worked.
    const QString port = StartEmulator({QStringLiteral("--rights"), QStringLiteral("read")});
    TfrmOptions window;
    Type(&window, "edtIP", QStringLiteral("127.0.0.1"));
    Type(&window, "edtPort", port);
    Type(&window, "edtUsername", QString());
    Type(&window, "edtPassword", QStringLiteral("unused"));
    Click(&window, "btnTestConnection");
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_EQ(FBoxes.Shown.at(0).Text,
              QStringLiteral("Connection OK:\r\nDVBViewer Media Server 3.1.0.1\r\nrights=read\r\n") + ErrorLine(35));
    // No user name: no credentials travel.
    for (const QJsonObject& entry : ReadJournal(journal))
        EXPECT_EQ(entry.value(QStringLiteral("auth")).toString(), QStringLiteral("none"));
}

TEST_F(OptionsServerTest, AFailedConnectionIsShownAndLeavesTheRunErrorAlone)
{
    // Listening and then closing gives a loopback port that nothing listens on, so the connect is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    TfrmOptions window;
    Type(&window, "edtIP", QStringLiteral("127.0.0.1"));
    Type(&window, "edtPort", port);
    Type(&window, "edtPassword", QStringLiteral("secret-word"));
    Click(&window, "btnTestConnection");
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_EQ(FBoxes.Shown.at(0).Text,
              QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = 7 (connection refused)"));
    // The test connection must not set the run's error state, which stays 0.
    EXPECT_EQ(ErrorType.load(), 0);
}

TEST_F(OptionsServerTest, AWrongPasswordIsShownAsSuch)
{
    // The server expects "right" but gets "secret-word", so it answers 401.
    const QString port = StartEmulator(
        {QStringLiteral("--user"), QStringLiteral("dms"), QStringLiteral("--password"), QStringLiteral("right")});
    TfrmOptions window;
    Type(&window, "edtIP", QStringLiteral("127.0.0.1"));
    Type(&window, "edtPort", port);
    Type(&window, "edtUsername", QStringLiteral("dms"));
    Type(&window, "edtPassword", QStringLiteral("secret-word"));
    Click(&window, "btnTestConnection");
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_EQ(FBoxes.Shown.at(0).Text, QStringLiteral("Get Error: HttpQueryInfo response = 401 failed. GetLastError "
                                                      "= 0 (wrong user name or password)"));
}

TEST_F(OptionsServerTest, DetectClientsMergesTheServersClientsIntoTheField)
{
    const QString port = StartEmulator(
        {QStringLiteral("--target"), QStringLiteral("Kitchen"), QStringLiteral("--target"), QStringLiteral("Attic")});
    // Detecting clients reads the server address from the settings, not from the window's fields,
    // so they are set before the window is built.
    GlobalSettings().IP = QStringLiteral("127.0.0.1");
    GlobalSettings().Port = port;
    GlobalSettings().UserName.clear();
    TfrmOptions window;
    // The field holds a name that differs from a server client only in case, and another that the
    // server lacks.
    Type(&window, "edtClientsToUpdate", QStringLiteral(" Bedroom , kitchen"));
    Click(&window, "btnDetectClients");
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
    // The result is trimmed, merged without case-sensitive duplicates, takes the server's spelling
    // "Kitchen", and is sorted.
    EXPECT_EQ(Field(&window, "edtClientsToUpdate")->text(), QStringLiteral("Attic,Bedroom,Kitchen"));
}

// The SMTP test server of the e-mail tests, on loopback.
class OptionsMailTest : public OptionsTest
{
protected:
    void TearDown() override
    {
        // A server still running at the end is killed and reaped before the base teardown removes
        // the folders.
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
        OptionsTest::TearDown();
    }
    // Picks a free loopback port by binding port 0, frees it, starts the server on it and waits
    // for its "READY" line before returning the port.
    int StartServer()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        outDir = FDir.filePath(QStringLiteral("mail"));
        QDir().mkpath(outDir);
        // The server's stderr goes straight to the test output, while stdout is kept for the ready
        // line.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("/usr/bin/python3"),
                     {SmtpServerScript, QString::number(port), outDir, QStringLiteral("--auth"),
                      QStringLiteral("mailer:mail secret")});
        EXPECT_TRUE(server.waitForStarted());
        // Waits in 10-second steps until a whole line is readable or a wait fails.
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        EXPECT_EQ(server.readLine().trimmed(), QByteArray("READY"));
        return port;
    }

    QProcess server;
    QString outDir;
};

TEST_F(OptionsMailTest, SendTestEmailDeliversTheTestMessage)
{
    const int port = StartServer();
    TfrmOptions window;
    Type(&window, "edtSMTPServer", QStringLiteral("127.0.0.1"));
    Type(&window, "edtSMTPPort", QString::number(port));
    Type(&window, "edtSenderEmail", QStringLiteral("tavo@example.org"));
    Type(&window, "edtToEmail", QStringLiteral("me@example.org"));
    Type(&window, "edtSMTPUserName", QStringLiteral("mailer"));
    Type(&window, "edtSMTPPassword", QStringLiteral("mail secret"));
    Field<QComboBox>(&window, "cbUseTLS")->setCurrentIndex(0);
    Field<QCheckBox>(&window, "chbAllowPlainSMTPPassword")->setChecked(true); // the server offers no TLS
    Click(&window, "btnSendTestEmail");
    // The success box adds a warning naming server and port because the password went out without
    // TLS.
    ASSERT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Test E-Mail sent\r\nPlease check your inbox\r\n\r\n"
                                                         "WARNING: the SMTP password was sent without TLS to "
                                                         "127.0.0.1:%1")
                                              .arg(port)});

    // The first received message is written as 1.eml.
    QFile eml(outDir + QStringLiteral("/1.eml"));
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    const QByteArray raw = eml.readAll();
    EXPECT_TRUE(raw.contains("Subject: Test Email from Tavo")) << raw.constData();
    // The body begins after the blank line ending the headers and is base64-encoded.
    const QByteArray body = raw.mid(raw.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(QByteArray::fromBase64(body).contains("This is a test message from Tavo"));
    // The window sends; it stores nothing.
    EXPECT_TRUE(GlobalSettings().SMTPServer.isEmpty());
}

TEST_F(OptionsMailTest, ARefusedLoginIsShownWithoutThePassword)
{
    const int port = StartServer();
    TfrmOptions window;
    Type(&window, "edtSMTPServer", QStringLiteral("127.0.0.1"));
    Type(&window, "edtSMTPPort", QString::number(port));
    Type(&window, "edtSenderEmail", QStringLiteral("tavo@example.org"));
    Type(&window, "edtToEmail", QStringLiteral("me@example.org"));
    Type(&window, "edtSMTPUserName", QStringLiteral("mailer"));
    // The server refuses this password; the error box must not repeat it, and no message is
    // written.
    Type(&window, "edtSMTPPassword", QStringLiteral("wrong-secret"));
    Field<QComboBox>(&window, "cbUseTLS")->setCurrentIndex(0);
    Field<QCheckBox>(&window, "chbAllowPlainSMTPPassword")->setChecked(true);
    Click(&window, "btnSendTestEmail");
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_FALSE(FBoxes.Shown.at(0).Text.contains(QStringLiteral("wrong-secret")));
    EXPECT_FALSE(QFile::exists(outDir + QStringLiteral("/1.eml")));
}

// The window's test message keeps the password to TLS as the report does, unless the box allows it.
TEST_F(OptionsMailTest, ThePasswordIsNotSentWithoutTlsUnlessAllowed)
{
    // The box starts checked from the setting, then is unchecked in the window only.
    GlobalSettings().AllowPlainSMTPPassword = true;
    const int port = StartServer();
    TfrmOptions window;
    EXPECT_TRUE(Field<QCheckBox>(&window, "chbAllowPlainSMTPPassword")->isChecked());
    Type(&window, "edtSMTPServer", QStringLiteral("127.0.0.1"));
    Type(&window, "edtSMTPPort", QString::number(port));
    Type(&window, "edtSenderEmail", QStringLiteral("tavo@example.org"));
    Type(&window, "edtToEmail", QStringLiteral("me@example.org"));
    Type(&window, "edtSMTPUserName", QStringLiteral("mailer"));
    Type(&window, "edtSMTPPassword", QStringLiteral("mail secret"));
    // With the box cleared and no STARTTLS offered, sending stops before the password leaves.
    Field<QCheckBox>(&window, "chbAllowPlainSMTPPassword")->setChecked(false);
    Click(&window, "btnSendTestEmail");
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Sending e-mail via 127.0.0.1:%1 failed: the server offers no "
                                                         "TLS (STARTTLS not supported), and the password is not sent "
                                                         "in clear text; set AllowPlainSMTPPassword=true in "
                                                         "Config.ini to allow it")
                                              .arg(port)});
    EXPECT_FALSE(QFile::exists(outDir + QStringLiteral("/1.eml")));
    // The server's folder holds neither a message nor an auth.log, so no login reached it.
    EXPECT_FALSE(QFile::exists(outDir + QStringLiteral("/auth.log")));

    // Apply stores the cleared box, so the setting becomes false.
    Click(&window, "btnApply");
    EXPECT_FALSE(GlobalSettings().AllowPlainSMTPPassword);
}

// No server is started: the empty port is refused before any connection, with the same text as OK
// gives.
TEST_F(OptionsMailTest, APortThatIsNoNumberIsShownAsError)
{
    TfrmOptions window;
    Type(&window, "edtSMTPServer", QStringLiteral("127.0.0.1"));
    Type(&window, "edtSMTPPort", QString());
    Click(&window, "btnSendTestEmail");
    EXPECT_EQ(FBoxes.Texts(),
              QStringList{QStringLiteral("'' is not a valid integer value for \"Port\" (E-mail notification)")});
}

} // namespace

namespace {

// Pictures of both windows for the documentation, written only when TAVO_SCREENSHOT_DIR names a folder.
TEST_F(OptionsTest, WindowPicturesForTheDocs)
{
    // The test is skipped unless the variable names a folder; the pictures are written there.
    const QString folder = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TAVO_SCREENSHOT_DIR not set";
    // Example addresses and a password fill the e-mail and server panels, so the pictures show
    // filled fields.
    GlobalSettings().SMTPServer = QStringLiteral("smtp.example.org");
    GlobalSettings().SenderEmail = QStringLiteral("tavo@example.org");
    GlobalSettings().ToEmail = QStringLiteral("me@example.org");
    GlobalSettings().Password = EncryptString(QStringLiteral("secret"));
    TfrmOptions window;
    window.show();
    // Each panel is opened alone, the window is first shrunk to its minimum and then sized to the
    // panel plus 120 pixels, and events are processed after each step so the layout has settled
    // before the grab.
    for (TCollapsiblePanel* panel : window.findChildren<TCollapsiblePanel*>()) {
        panel->SetCollapsed(false);
        QApplication::processEvents();
        window.resize(window.width(), window.minimumHeight());
        QApplication::processEvents();
        window.resize(window.width(), panel->sizeHint().height() + 120);
        QApplication::processEvents();
        const QString name = folder + QStringLiteral("/options-") + panel->objectName() + QStringLiteral(".png");
        EXPECT_TRUE(panel->grab().save(name));
        // The panel is closed again so the next picture shows only its own panel.
        panel->SetCollapsed(true);
    }
    // The full-window picture shows the general and media-server panels open at 720 pixels high.
    window.findChild<TCollapsiblePanel*>(QStringLiteral("cpGeneral"))->SetCollapsed(false);
    window.findChild<TCollapsiblePanel*>(QStringLiteral("cpDVBViewerMediaServer"))->SetCollapsed(false);
    window.resize(window.width(), 720);
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/options-window.png")));

    TfrmAutomate automate;
    // The automate picture shows the wake-up task with the second end action and a fixed
    // executable path.
    automate.SetExecutable(QStringLiteral("/usr/local/bin/tavo"));
    automate.findChild<QRadioButton*>(QStringLiteral("rbWakeUp"))->click();
    automate.findChild<QComboBox*>(QStringLiteral("cbEndAction"))->setCurrentIndex(1);
    automate.show();
    QApplication::processEvents();
    EXPECT_TRUE(automate.grab().save(folder + QStringLiteral("/automate-window.png")));
}

} // namespace

namespace {

// The main window's steps 3 and 5 open the two windows of the program.
TEST_F(OptionsTest, MainWindowOpensOptionsAndAutomate)
{
    // Builds the real main window, whose Options and Automate buttons open the two windows
    // modally.
    TWidgetStartupUi ui;
    ui.CreateMainWindow();
    ASSERT_NE(ui.MainWindow(), nullptr);
    bool optionsShown = false;
    // The handler runs when the modal options window appears and closes it with Cancel, so the
    // click below returns.
    WhenModal<TfrmOptions>([&optionsShown](TfrmOptions* window) {
        optionsShown = true;
        window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    Click(ui.MainWindow(), "btnOptions");
    EXPECT_TRUE(optionsShown);

    bool automateShown = false;
    WhenModal<TfrmAutomate>([&automateShown](TfrmAutomate* window) {
        automateShown = true;
        // OK closes the automate window; no box may appear on the way.
        window->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    Click(ui.MainWindow(), "btnAutomate");
    EXPECT_TRUE(automateShown);
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace

namespace {

TEST_F(OptionsTest, HelpButtonsOpenTheirTopics)
{
    // The manager is local, so it is removed from the global pointer at the end of the test.
    THelpWindowsManager manager;
    SetHelpManager(&manager);
    {
        // The windows are destroyed at the end of the block, while the help windows they opened
        // stay with the manager.
        TfrmOptions options;
        Click(&options, "btnHelp");
        TfrmAutomate automate;
        Click(&automate, "btnHelpHowTo");
        Click(&automate, "btnHelpTecnical");
    }
    EXPECT_NE(manager.Window(htOptions), nullptr);
    EXPECT_NE(manager.Window(htAutomateHowTo), nullptr);
    EXPECT_NE(manager.Window(htAutomateTecnical), nullptr);
    SetHelpManager(nullptr);
}

TEST_F(OptionsTest, FormatEditorOpensTheDefaultFormat)
{
    QStringList opened;
    // The replacement editor records which format file it was asked to open and returns it
    // unchanged; it captures a local, so it is reset before the check.
    TfrmEditJob::FormatEditor() = [&opened](QWidget*, const QString& formatFile) {
        opened.append(formatFile);
        return formatFile;
    };
    {
        TfrmOptions window;
        Click(&window, "btnEPGFormatEditor");
    }
    TfrmEditJob::FormatEditor() = nullptr;
    EXPECT_EQ(opened, QStringList{QStringLiteral("Default.xml")});
}

} // namespace

namespace {

TEST_F(OptionsTest, ChoicesOutOfRangeAreKeptUntilTheUserChoosesOne)
{
    // 20 and 7 lie outside the choices the combo and the radio group offer.
    GlobalSettings().MaxLOGSizeIndex = 20;
    GlobalSettings().SendEmailIndex = 7;
    TfrmOptions window;
    Type(&window, "edtIP", QStringLiteral("changed"));
    // An Apply caused by another field keeps the out-of-range values as they were.
    Click(&window, "btnApply");
    EXPECT_EQ(GlobalSettings().MaxLOGSizeIndex, 20);
    EXPECT_EQ(GlobalSettings().SendEmailIndex, 7);
    // Only an explicit choice replaces them: combo index 3 and radio button 0 are stored.
    Field<QComboBox>(&window, "coMaxLOGSize")->setCurrentIndex(3);
    Field<TRadioGroup>(&window, "rgSendEmail")->Button(0)->click();
    Click(&window, "btnApply");
    EXPECT_EQ(GlobalSettings().MaxLOGSizeIndex, 3);
    EXPECT_EQ(GlobalSettings().SendEmailIndex, 0);
}

} // namespace

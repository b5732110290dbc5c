// The command lines of the automate window and the value handling of the options window.
#include "app/UAutomateCommands.h"
#include "app/UCommandLine.h"
#include "app/UOptionsValues.h"
#include "app/USchedule.h"
#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/URunState.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct TParametersCase
{
    int Task;
    int EndAction;
    const char* Minutes;
    const char* Expected;
    bool Invalid;
};

class AutomateParametersTest : public ::testing::TestWithParam<TParametersCase>
{
};

// Each case also feeds the built text back through the command-line parser, split on single
// spaces, so it checks both the exact text and that the parser accepts every option it contains.
TEST_P(AutomateParametersTest, BuildsTheParametersAndTheyParseBack)
{
    const TParametersCase& c = GetParam();
    const TAutomateParameters result = AutomateParameters(c.Task, c.EndAction, QString::fromUtf8(c.Minutes));
    EXPECT_EQ(result.Text.toStdString(), c.Expected);
    EXPECT_EQ(result.MinutesInvalid, c.Invalid);

    const TCommandLine parsed = ParseCommandLine(result.Text.split(QLatin1Char(' ')));
    ASSERT_TRUE(parsed.Legal);
    // The parsed run mode must be the task index plus one: task 3 (wake-up) must parse back as run
    // mode 4, and task 0 as run mode 1.
    EXPECT_EQ(parsed.Mode, static_cast<TRunMode>(c.Task + 1));
    // End action 0 adds no -e option, yet the parsed end action must still equal 0, so a missing
    // -e has to read back as value 0.
    EXPECT_EQ(parsed.EndAction, static_cast<TEndAction>(c.EndAction));
    if (c.Task == AutomateWakeUpTask) {
        // The minutes are taken as the text after " -t". For "-xWakeUp -eHibernate -t90" that is
        // "90", so the parser must report 90 wake-up minutes.
        EXPECT_EQ(parsed.WakeUpMinutes, result.Text.section(QStringLiteral(" -t"), 1).toInt());
    }
}

// For task 3, an empty minutes field falls back to 60 without being flagged. "0", "-5", "1a" and
// 99999999999 (too large for an int) also give 60 but set MinutesInvalid. The -t option appears
// only for task 3.
INSTANTIATE_TEST_SUITE_P(Tasks, AutomateParametersTest,
                         ::testing::Values(TParametersCase{0, 0, "60", "-xGrabThenImport", false},
                                           TParametersCase{1, 1, "60", "-xImport -eStandby", false},
                                           TParametersCase{2, 2, "", "-xGrab -eHibernate", false},
                                           TParametersCase{3, 2, "90", "-xWakeUp -eHibernate -t90", false},
                                           TParametersCase{3, 0, "90", "-xWakeUp -t90", false},
                                           TParametersCase{3, 1, "", "-xWakeUp -eStandby -t60", false},
                                           TParametersCase{3, 0, "0", "-xWakeUp -t60", true},
                                           TParametersCase{3, 0, "-5", "-xWakeUp -t60", true},
                                           TParametersCase{3, 1, "1a", "-xWakeUp -eStandby -t60", true},
                                           TParametersCase{3, 0, "99999999999", "-xWakeUp -t60", true},
                                           // Minutes only count for the wake-up type.
                                           TParametersCase{0, 0, "abc", "-xGrabThenImport", false}));

// A plain path is only wrapped in double quotes. Inside the quotes, $, backtick, double quote and
// backslash each get a backslash, while spaces stay. A data directory is put in front as
// TAVO_DATA_DIR in single quotes, with an inner quote written as '\'' and % left as is.
TEST(AutomateCommandLineTest, QuotesThePathSoAShellReadsItBack)
{
    EXPECT_EQ(AutomateCommandLine(QStringLiteral("/opt/tavo/bin/tavo"), QStringLiteral("-xImport")),
              QStringLiteral("\"/opt/tavo/bin/tavo\" -xImport"));
    EXPECT_EQ(AutomateCommandLine(QStringLiteral("/home/a b/$x`y\"z\\/tavo"), QStringLiteral("-xGrab")),
              QStringLiteral("\"/home/a b/\\$x\\`y\\\"z\\\\/tavo\" -xGrab"));
    EXPECT_EQ(AutomateCommandLine(QStringLiteral("/t"), QStringLiteral("-xGrab"), QStringLiteral("/srv/it's 100%")),
              QStringLiteral("TAVO_DATA_DIR='/srv/it'\\''s 100%' \"/t\" -xGrab"));
    // The crontab line escapes every % as \%, including inside the quoted variable and the path,
    // because cron treats a bare % in the command as a line break.
    EXPECT_EQ(AutomateCrontabExample(QStringLiteral("\"/t\" -xGrab"), ScheduleEveryDay, QTime(5, 0)),
              QStringLiteral("0 5 * * * \"/t\" -xGrab"));
    EXPECT_EQ(
        AutomateCrontabExample(QStringLiteral("TAVO_DATA_DIR='/100%' \"/t%\" -xGrab"), ScheduleEveryDay, QTime(5, 0)),
        QStringLiteral("0 5 * * * TAVO_DATA_DIR='/100\\%' \"/t\\%\" -xGrab"));
}

// Days is a set of sd weekday bits, and Time supplies the minute and hour fields.
struct TCrontabCase
{
    unsigned Days;
    QTime Time;
    const char* Fields; // minute, hour, day of month, month, day of week
};

class CrontabTimeTest : public ::testing::TestWithParam<TCrontabCase>
{
};

TEST_P(CrontabTimeTest, TheLineFollowsTheChosenTimeAndDays)
{
    const TCrontabCase& c = GetParam();
    const QString line = AutomateCrontabExample(QStringLiteral("\"/t\" -xImport"), c.Days, c.Time);
    EXPECT_EQ(line, QString::fromLatin1(c.Fields) + QStringLiteral(" \"/t\" -xImport"));
}

// Seconds are dropped, so 23:59:40 gives minute 59. An invalid QTime() gives "0 0". Days are
// listed in ascending cron order, so Saturday and Sunday give "0,6". All seven days give "*",
// while six of them are listed one by one.
INSTANTIATE_TEST_SUITE_P(
    Times, CrontabTimeTest,
    ::testing::Values(TCrontabCase{ScheduleEveryDay, QTime(5, 0), "0 5 * * *"},
                      TCrontabCase{sdMonday | sdWednesday | sdFriday, QTime(2, 30), "30 2 * * 1,3,5"},
                      // cron counts from Sunday 0.
                      TCrontabCase{sdSaturday | sdSunday, QTime(23, 59, 40), "59 23 * * 0,6"},
                      TCrontabCase{sdSunday, QTime(0, 0), "0 0 * * 0"},
                      TCrontabCase{ScheduleEveryDay & ~sdSunday, QTime(12, 5), "5 12 * * 1,2,3,4,5,6"},
                      TCrontabCase{sdTuesday, QTime(), "0 0 * * 2"},
                      // Bits beyond Sunday mean nothing.
                      TCrontabCase{ScheduleEveryDay | (1u << 9), QTime(1, 2), "2 1 * * *"}));

// An empty day set gives an empty day field, and the crontab helper then returns no line at all.
// Bit 8 on its own counts as no day.
TEST(CrontabLineTest, NoDayGivesNoLine)
{
    EXPECT_EQ(CronDaysOfWeek(0), QString());
    EXPECT_EQ(AutomateCrontabExample(QStringLiteral("\"/t\" -xImport"), 0, QTime(2, 30)), QString());
    EXPECT_EQ(AutomateCrontabExample(QStringLiteral("\"/t\" -xImport"), 1u << 8, QTime(2, 30)), QString());
}

// With an environment file, the line sources it between set -a and set +a, so its assignments are
// exported to the command. It exits with status 1 if the file cannot be read, and only then runs
// the command.
TEST(CrontabLineTest, AnEnvironmentFileIsReadBeforeTheCommandAndNamedNotCopied)
{
    EXPECT_EQ(AutomateCrontabExample(QStringLiteral("\"/usr/bin/tavo\" -xImport"), sdMonday | sdWednesday | sdFriday,
                                     QTime(2, 30), QStringLiteral("/home/al/.config/tavo/tavo-import.env")),
              QStringLiteral("30 2 * * 1,3,5 set -a; . '/home/al/.config/tavo/tavo-import.env' || exit 1; set +a; "
                             "\"/usr/bin/tavo\" -xImport"));
    // The path is quoted for the shell, and its % escaped for cron like the rest of the line.
    EXPECT_EQ(AutomateCrontabExample(QStringLiteral("TAVO_DATA_DIR='/d' \"/t\" -xGrab"), ScheduleEveryDay, QTime(5, 0),
                                     QStringLiteral("/home/it's 100%/tavo-grab.env")),
              QStringLiteral("0 5 * * * set -a; . '/home/it'\\''s 100\\%/tavo-grab.env' || exit 1; set +a; "
                             "TAVO_DATA_DIR='/d' \"/t\" -xGrab"));
}

class OptionsValuesTest : public ::testing::Test
{
protected:
    // Keys built from a fixed text are installed first, because applying and reading the values
    // encrypts and decrypts the passwords with whatever keys are current. The values are then read
    // from default settings, so each test changes only the fields it checks.
    void SetUp() override
    {
        SetCryptKeys(BuildCryptKeys(QStringLiteral("options test board")));
        values = OptionsValuesFromSettings(settings);
    }

    TGlobalSettings settings;
    TOptionsValues values;
    QStringList loaded;
    // Records each language name that applying asks to load, so tests can see whether a load
    // happened, and with which name, without reading any file.
    std::function<void(const QString&)> load = [this](const QString& name) { loaded.append(name); };
};

// The passwords are copied back from the earlier settings before comparing, so only the other
// fields must come out identical. No language load is requested when the name is unchanged.
TEST_F(OptionsValuesTest, UnchangedValuesApplyToTheSameSettingsApartFromThePasswords)
{
    const TGlobalSettings before = settings;
    ApplyOptionsValues(values, settings, load);
    TGlobalSettings compared = settings;
    compared.Password = before.Password;
    compared.SMTPPassword = before.SMTPPassword;
    EXPECT_EQ(compared, before);
    EXPECT_TRUE(loaded.isEmpty());
}

// The stored texts must not contain the plain words, must decrypt back exactly, and must be shown
// decrypted when read back into values.
TEST_F(OptionsValuesTest, PasswordsAreStoredEncryptedAndShownPlain)
{
    values.Password = QStringLiteral("dms secret");
    values.SMTPPassword = QStringLiteral("mail secret");
    ApplyOptionsValues(values, settings, load);
    EXPECT_FALSE(settings.Password.contains(QStringLiteral("secret")));
    EXPECT_FALSE(settings.SMTPPassword.contains(QStringLiteral("secret")));
    EXPECT_EQ(DecryptString(settings.Password), QStringLiteral("dms secret"));
    EXPECT_EQ(DecryptString(settings.SMTPPassword), QStringLiteral("mail secret"));

    const TOptionsValues shown = OptionsValuesFromSettings(settings);
    EXPECT_EQ(shown.Password, QStringLiteral("dms secret"));
    EXPECT_EQ(shown.SMTPPassword, QStringLiteral("mail secret"));
}

// Reading the settings is not read-only: an encrypted empty password is cleared in the settings
// themselves.
TEST_F(OptionsValuesTest, APasswordThatDecryptsToNothingIsClearedInTheSettings)
{
    settings.Password = EncryptString(QString());
    settings.SMTPPassword = QStringLiteral("not an encrypted text");
    const TOptionsValues shown = OptionsValuesFromSettings(settings);
    EXPECT_TRUE(shown.Password.isEmpty());
    EXPECT_TRUE(settings.Password.isEmpty());
    // Undecryptable: shown empty, kept until a new one is applied.
    EXPECT_TRUE(shown.SMTPPassword.isEmpty());
    EXPECT_EQ(settings.SMTPPassword, QStringLiteral("not an encrypted text"));
}

// Both directions are looped over the same settings, so a flag once stored as true must be turned
// off again by a later apply.
TEST_F(OptionsValuesTest, PlainSmtpPasswordPermissionGoesBothWays)
{
    for (const bool allowed : {true, false}) {
        values.AllowPlainSMTPPassword = allowed;
        ApplyOptionsValues(values, settings, load);
        EXPECT_EQ(settings.AllowPlainSMTPPassword, allowed);
        EXPECT_EQ(OptionsValuesFromSettings(settings).AllowPlainSMTPPassword, allowed);
    }
}

// Values below 60, an empty field and non-numeric text are all stored as 60 instead of raising an
// error. 61 is kept.
TEST_F(OptionsValuesTest, LaunchTimeOutIsAtLeastSixty)
{
    for (const auto& [typed, stored] :
         {std::pair{"30", 60}, std::pair{"", 60}, std::pair{"x", 60}, std::pair{"61", 61}}) {
        values.LaunchDVBViewerTimeOut = QString::fromUtf8(typed);
        ApplyOptionsValues(values, settings, load);
        EXPECT_EQ(settings.LaunchDVBViewerTimeOut, stored) << typed;
    }
}

// The threshold is exactly 1: 0 and -3 become 10, while 1 and 25 are stored as typed.
TEST_F(OptionsValuesTest, MediaServerWaitBelowOneBecomesTen)
{
    for (const auto& [typed, stored] :
         {std::pair{"0", 10}, std::pair{"-3", 10}, std::pair{"1", 1}, std::pair{"25", 25}}) {
        values.WaitForDMSTimeOut = QString::fromUtf8(typed);
        ApplyOptionsValues(values, settings, load);
        EXPECT_EQ(settings.WaitForDMSTimeOut, stored) << typed;
    }
}

// The conversion error is raised part-way through applying. Fields applied before the SMTP port,
// such as the timeouts, the log flag, the parameters, the wait and the server, are already stored.
// XMLShunkSize and IP keep their defaults 1000 and "localhost", so they are applied after the
// port. The message names the typed text, the field label and its section.
TEST_F(OptionsValuesTest, EmptySmtpPortFailsAfterTheEarlierValuesWereTaken)
{
    values.ErrorMessagesTimeout = QStringLiteral("12");
    values.CreateLOGFile = false;
    values.DVBViewerParameters = QStringLiteral("-c");
    values.WaitForDMSTimeOut = QStringLiteral("7");
    values.SMTPPort = QString();
    values.SMTPServer = QStringLiteral("mail.example.org");
    values.IP = QStringLiteral("server");
    values.XMLShunkSize = 400;
    try {
        ApplyOptionsValues(values, settings, load);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'' is not a valid integer value for \"Port\" (E-mail notification)"));
    }
    EXPECT_EQ(settings.ErrorMessagesTimeout, 12);
    EXPECT_FALSE(settings.CreateLOGFile);
    EXPECT_EQ(settings.DVBViewerParameters, QStringLiteral("-c"));
    EXPECT_EQ(settings.WaitForDMSTimeOut, 7);
    EXPECT_EQ(settings.SMTPServer, QStringLiteral("mail.example.org"));
    EXPECT_EQ(settings.XMLShunkSize, 1000);
    EXPECT_EQ(settings.IP, QStringLiteral("localhost"));
}

// "1.5" is not an integer. The error timeout of 5 is already stored, but CreateLOGFile keeps its
// default true, so the progress timeout is converted after the error timeout and before the log
// flag.
TEST_F(OptionsValuesTest, ANonIntegerTimeOutStopsBeforeAnythingElse)
{
    values.ErrorMessagesTimeout = QStringLiteral("5");
    values.ProgressMessagesTimeout = QStringLiteral("1.5");
    values.CreateLOGFile = false;
    EXPECT_THROW(ApplyOptionsValues(values, settings, load), EConvertError);
    EXPECT_EQ(settings.ErrorMessagesTimeout, 5);
    EXPECT_TRUE(settings.CreateLOGFile);
}

// The new language is loaded before it is stored. If loading throws, the exception passes straight
// out, the earlier language stays stored, and later fields such as CreateLOGFile are left
// unchanged.
TEST_F(OptionsValuesTest, AChangedLanguageIsLoadedBeforeItIsStored)
{
    values.OSDMessageLanguage = QStringLiteral("Deutsch.xml");
    ApplyOptionsValues(values, settings, load);
    EXPECT_EQ(loaded, QStringList{QStringLiteral("Deutsch.xml")});
    EXPECT_EQ(settings.OSDMessageLanguage, QStringLiteral("Deutsch.xml"));

    values.OSDMessageLanguage = QStringLiteral("Broken.xml");
    values.CreateLOGFile = false;
    auto failing = [](const QString&) { throw TavoException(QStringLiteral("cannot read")); };
    EXPECT_THROW(ApplyOptionsValues(values, settings, failing), TavoException);
    EXPECT_EQ(settings.OSDMessageLanguage, QStringLiteral("Deutsch.xml"));
    EXPECT_TRUE(settings.CreateLOGFile);
}

// Every whitespace character is removed, including spaces inside a name, tabs and newlines, so "
// Living Room " becomes "LivingRoom".
TEST_F(OptionsValuesTest, ClientNamesAreStoredWithoutBlanks)
{
    values.ClientsToUpdate = QStringLiteral(" Living Room ,\tKitchen\n");
    ApplyOptionsValues(values, settings, load);
    EXPECT_EQ(settings.ClientsToUpdate, QStringLiteral("LivingRoom,Kitchen"));
}

// Names are merged without regard to case. The first spelling seen wins, with detected names
// before typed ones, so "Alpha" beats "alpha" and "zeta" beats "ZETA". Typed entries are trimmed,
// empty ones dropped, and the result sorted case-insensitively. A name containing a comma is
// written in double quotes. With no detected names, the typed text is returned untouched, blanks
// included.
TEST(OptionsClientsTest, MergesDetectedClientsWithTheTypedOnes)
{
    EXPECT_EQ(MergeClientNames({QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("alpha")},
                               QStringLiteral(" beta , ZETA,,")),
              QStringLiteral("Alpha,beta,zeta"));
    EXPECT_EQ(MergeClientNames({QStringLiteral("Living Room"), QStringLiteral("a,b")}, QString()),
              QStringLiteral("\"a,b\",\"Living Room\""));
    EXPECT_EQ(MergeClientNames({}, QStringLiteral(" kept as typed ")), QStringLiteral(" kept as typed "));
}

// The warning needs all three conditions: EPGDestination equal to 1, an empty Port, and a true
// second argument. Dropping any one of them clears it.
TEST(OptionsPortTest, WarnsOnlyForTheMediaServerWithoutPortWhileItRuns)
{
    TGlobalSettings settings;
    settings.EPGDestination = 1;
    settings.Port.clear();
    EXPECT_TRUE(MissingPortWarning(settings, true));
    EXPECT_FALSE(MissingPortWarning(settings, false));
    settings.EPGDestination = 0;
    EXPECT_FALSE(MissingPortWarning(settings, true));
    settings.EPGDestination = 1;
    settings.Port = QStringLiteral("8089");
    EXPECT_FALSE(MissingPortWarning(settings, true));
}

} // namespace

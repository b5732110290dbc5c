/*
 * Checks the command-line grammar and the one-line run summary against tables of cases. Each
 * grammar case gives a parameter list, whether ParseCommandLine should call it legal, and the
 * mode, end action and wake-up minutes it should yield. Those three are compared only for legal
 * cases. RunResultLine is checked by comparing its whole output line for each row.
 */
#include "app/UCommandLine.h"
#include "app/UStartup.h"

#include <gtest/gtest.h>

namespace {

// One row of the grammar table. When legal is false, the test returns to the loop before mode,
// endAction and minutes are compared.
struct GrammarCase
{
    QStringList parameters;
    bool legal;
    TRunMode mode;
    TEndAction endAction;
    int32_t minutes;
};

// Turns C strings into a QStringList, decoding each as UTF-8. P({}) gives an empty list, which is
// the parameterless start that the first row expects to be SetUp.
QStringList P(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* s : items)
        list.append(QString::fromUtf8(s));
    return list;
}

} // namespace

TEST(CommandLine, Grammar)
{
    using M = TRunMode;
    using E = TEndAction;
    // The rows fix these rules. The value after -x is matched without case ("grabthenimport",
    // "IMPORT"), but the letter itself must be a lowercase x and its value must be attached. An
    // unknown letter such as -E is ignored. An unknown -e value is refused with Import but passes
    // with SetUp. WakeUp needs a whole number after -t: "-t 5" gives 5 and "-t0" gives 0, while a
    // bare "-t" or "-tfive" is refused.
    const GrammarCase cases[] = {
        {P({}), true, M::rmSetUp, E::eaNone, 0},
        {P({"-xSetUp"}), true, M::rmSetUp, E::eaNone, 0},
        {P({"-xSetUp", "-eFoo"}), true, M::rmSetUp, E::eaNone, 0},
        {P({"-xgrabthenimport"}), true, M::rmGrabThenImport, E::eaNone, 0},
        {P({"-xIMPORT", "-eHibernate"}), true, M::rmImport, E::eaHibernate, 0},
        {P({"-xGrab", "-estandby"}), true, M::rmGrab, E::eaStandby, 0},
        {P({"-xImport", "-eNone"}), true, M::rmImport, E::eaNone, 0},
        {P({"-XImport"}), false, M::rmSetUp, E::eaNone, 0},
        {P({"-x", "Import"}), false, M::rmSetUp, E::eaNone, 0},
        {P({"-xFoo"}), false, M::rmSetUp, E::eaNone, 0},
        {P({"-eStandby"}), false, M::rmSetUp, E::eaNone, 0},
        {P({"Import"}), false, M::rmSetUp, E::eaNone, 0},
        {P({"-xImport", "-eFoo"}), false, M::rmImport, E::eaNone, 0},
        {P({"-xImport", "-EFoo"}), true, M::rmImport, E::eaNone, 0},
        // Only the first parameter of a letter counts.
        {P({"-xImport", "-xFoo"}), true, M::rmImport, E::eaNone, 0},
        {P({"-xFoo", "-xImport"}), false, M::rmSetUp, E::eaNone, 0},
        {P({"-xImport", "-eStandby", "-eFoo"}), true, M::rmImport, E::eaStandby, 0},
        {P({"-xWakeUp", "-t60", "-eStandby"}), true, M::rmWakeUp, E::eaStandby, 60},
        {P({"-xautopair"}), true, M::rmAutoPair, E::eaNone, 0},
        {P({"-xWakeUp"}), false, M::rmWakeUp, E::eaNone, 0},
        {P({"-xWakeUp", "-tfive"}), false, M::rmWakeUp, E::eaNone, 0},
        {P({"-xWakeUp", "-t 5"}), true, M::rmWakeUp, E::eaNone, 5},
        {P({"-xWakeUp", "-t0"}), true, M::rmWakeUp, E::eaNone, 0},
        {P({"-xWakeUp", "-t"}), false, M::rmWakeUp, E::eaNone, 0},
        // t is examined for WakeUp only.
        {P({"-xImport", "-tfive"}), true, M::rmImport, E::eaNone, 0},
        {P({"--xImport"}), false, M::rmSetUp, E::eaNone, 0},
    };
    for (const GrammarCase& c : cases) {
        const TCommandLine result = ParseCommandLine(c.parameters);
        // The parameters joined by '|' name the failing row, so that {"-x", "Import"} reads as
        // -x|Import and cannot be mistaken for "-x Import".
        const std::string name = c.parameters.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(result.Legal, c.legal) << name;
        if (!c.legal)
            continue;
        EXPECT_EQ(result.Mode, c.mode) << name;
        EXPECT_EQ(result.EndAction, c.endAction) << name;
        EXPECT_EQ(result.WakeUpMinutes, c.minutes) << name;
    }
}

// Each row gives the expected line in full. For example, exit code 1 with the error "\r\nFirst
// line\r\nsecond line" and mail state "failed" gives "tavo: Import: failed, exit code 1: First
// line; report mail failed". Only the first non-empty error line is kept, a bell shows as \x07,
// and an empty mail state leaves out the "; report mail" part.
TEST(RunResultLine, SaysModeResultExitCodeFirstErrorLineAndReportMail)
{
    const struct
    {
        const char* Result;
        int ExitCode;
        const char* Error;
        const char* Mail;
        const char* Line;
    } cases[] = {
        {"succeeded", 0, "", "off", "tavo: Import: succeeded, exit code 0; report mail off"},
        {"failed", 1, "A guide delivered no programme", "sent",
         "tavo: Import: failed, exit code 1: A guide delivered no programme; report mail sent"},
        {"failed", 1, "\r\nFirst line\r\nsecond line", "failed",
         "tavo: Import: failed, exit code 1: First line; report mail failed"},
        {"failed", 1, "Bell\x07 in a guide", "", "tavo: Import: failed, exit code 1: Bell\\x07 in a guide"},
        {"stopped by SIGTERM", 143, "", "", "tavo: Import: stopped by SIGTERM, exit code 143"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(RunResultLine(QStringLiteral("Import"), c.ExitCode, QString::fromUtf8(c.Result),
                                QString::fromUtf8(c.Error), QString::fromUtf8(c.Mail)),
                  QString::fromUtf8(c.Line));
    }
}

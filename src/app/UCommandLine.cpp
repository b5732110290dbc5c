/*
 * Reads the program's parameters into a run request: the mode, the end action and the wake-up
 * minutes, or why they are illegal. It also spots --help and --version, and supplies the usage and
 * version texts. Switch values are looked up by letter, and their words are matched
 * case-insensitively against fixed word tables whose positions become the enum values.
 */
#include "app/UCommandLine.h"

#include <array>
#include <optional>

namespace {

// Returns whatever follows the two-character prefix of the first match, which may be empty ("-e"
// alone gives ""). Later parameters with the same letter are never looked at.
std::optional<QString> SwitchValue(const QStringList& parameters, char letter)
{
    for (const QString& p : parameters) {
        if (p.size() >= 2 && p.at(0) == QLatin1Char('-') && p.at(1) == QLatin1Char(letter))
            return p.mid(2);
    }
    return std::nullopt;
}

// The position of the matching word is cast to the enum, so each table must list its words in the
// enum's order.
template <typename TEnum, size_t N>
std::optional<TEnum> MatchWord(const QString& value, const std::array<const char*, N>& words)
{
    for (size_t i = 0; i < N; ++i) {
        if (value.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TEnum>(i);
    }
    return std::nullopt;
}

constexpr std::array<const char*, 6> ModeWords{"SetUp", "GrabThenImport", "Import", "Grab", "WakeUp", "AutoPair"};
constexpr std::array<const char*, 3> EndWords{"None", "Standby", "Hibernate"};

} // namespace

TCommandLine ParseCommandLine(const QStringList& parameters)
{
    TCommandLine result;
    // No parameters at all means the set-up window: Legal stays true and Mode stays rmSetUp.
    if (parameters.isEmpty())
        return result;

    const auto modeValue = SwitchValue(parameters, 'x');
    const auto mode = modeValue ? MatchWord<TRunMode>(*modeValue, ModeWords) : std::nullopt;
    if (!mode) {
        result.Legal = false;
        // A missing -x and a -x with an unknown word get different reasons, so stderr tells them
        // apart.
        result.Reason = modeValue ? QStringLiteral("unknown run mode \"%1\"").arg(*modeValue)
                                  : QStringLiteral("no run mode (-x<mode>)");
        return result;
    }
    result.Mode = *mode;
    // SetUp returns before -e and -t are read, so bad values there do not make it illegal.
    if (result.Mode == TRunMode::rmSetUp)
        return result;

    // A missing -e leaves eaNone; a -e whose word is unknown, including an empty one, makes the
    // line illegal.
    if (const auto endValue = SwitchValue(parameters, 'e')) {
        const auto action = MatchWord<TEndAction>(*endValue, EndWords);
        if (!action) {
            result.Legal = false;
            result.Reason = QStringLiteral("unknown end action \"%1\"").arg(*endValue);
            return result;
        }
        result.EndAction = *action;
    }

    // Other modes ignore -t. For WakeUp both a missing -t and a non-integer leave ok false, and
    // WakeUpMinutes is 0 either way. Any whole number passes, with no range check here.
    if (result.Mode == TRunMode::rmWakeUp) {
        const auto minutes = SwitchValue(parameters, 't');
        bool ok = false;
        result.WakeUpMinutes = minutes ? minutes->trimmed().toInt(&ok) : 0;
        if (!ok) {
            result.Legal = false;
            result.Reason = minutes ? QStringLiteral("the minutes \"%1\" are not a whole number").arg(*minutes)
                                    : QStringLiteral("WakeUp needs its minutes (-t<minutes>)");
        }
    }
    return result;
}

TCommandLineRequest CommandLineRequest(const QStringList& parameters)
{
    // Only whole parameters count, so "-help" or "--help=x" is a run. Help is checked first and
    // wins when both are given.
    if (parameters.contains(QLatin1String("--help")) || parameters.contains(QLatin1String("-h")))
        return TCommandLineRequest::crHelp;
    if (parameters.contains(QLatin1String("--version")))
        return TCommandLineRequest::crVersion;
    return TCommandLineRequest::crRun;
}

QString VersionText()
{
    return QStringLiteral("Tavo ") + QLatin1String(TavoVersionText);
}

QString UsageText()
{
    // The mode and end-action words listed here are the ones ModeWords and EndWords accept, and
    // the exit codes describe the program's silent runs.
    return QStringLiteral(
        "Usage: tavo                                           opens the set-up window\n"
        "       tavo -x<mode> [-e<end action>] [-t<minutes>]   runs silently, for schedulers\n"
        "       tavo --set-secret NAME                         stores the line read from standard input in\n"
        "                                                      Config.enc (NAME: Password, SMTPPassword, Job<n>)\n"
        "       tavo --help | --version\n"
        "\n"
        "Brings XMLTV programme guides into DVBViewer or the DVBViewer Media Server.\n"
        "\n"
        "Modes (-x): GrabThenImport, Import, Grab, WakeUp, AutoPair, SetUp (the window). Words in any case; the\n"
        "value follows the letter without a blank. AutoPair reads the jobs' guides and the destination's channel\n"
        "list, adds the suggested pairings scoring at least AutoPairMinScore (Config.ini, default 90) to\n"
        "Pairings.xml without changing existing ones, and lists every suggestion in Tavo.Pairing.tsv.\n"
        "End actions (-e): None (default), Standby, Hibernate.\n"
        "Minutes (-t): WakeUp only, and required there: the PC sleeps again after that many minutes.\n"
        "Examples: tavo -xGrabThenImport -eStandby    tavo -xImport -eHibernate    tavo -xWakeUp -eStandby -t60\n"
        "\n"
        "Environment:\n"
        "  TAVO_DATA_DIR          the data folder (default $XDG_DATA_HOME/Tavo, ~/.local/share/Tavo)\n"
        "  TAVO_POWER_COMMAND     run instead of systemctl for standby/hibernation (gets suspend|hibernate)\n"
        "  TAVO_CRYPT_VALUE_KEY, TAVO_CRYPT_FILE_KEY, TAVO_CRYPT_VALIDATION   own keys of Config.enc\n"
        "\n"
        "Files in the data folder: Config.ini, Config.enc, Pairings.xml, Tavo.LOG (the log of silent runs),\n"
        "Tavo.Pairing.tsv (the suggestions of the last AutoPair), Pairings.Rejected.tsv (suggestions turned down),\n"
        "Language/, EPGFormats/.\n"
        "\n"
        "Exit codes: 0 success; 1 the run or its start failed (see Tavo.LOG); 2 illegal command line;\n"
        "3 another Tavo works on the same data folder; 4 the data folder cannot be written;\n"
        "128+n stopped by signal n (143 SIGTERM, 130 SIGINT).\n");
}

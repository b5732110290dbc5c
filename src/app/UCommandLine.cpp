#include "app/UCommandLine.h"

#include <array>
#include <optional>

namespace {

std::optional<QString> SwitchValue(const QStringList& parameters, char letter)
{
    for (const QString& p : parameters) {
        if (p.size() >= 2 && p.at(0) == QLatin1Char('-') && p.at(1) == QLatin1Char(letter))
            return p.mid(2);
    }
    return std::nullopt;
}

template <typename TEnum, size_t N>
std::optional<TEnum> MatchWord(const QString& value, const std::array<const char*, N>& words)
{
    for (size_t i = 0; i < N; ++i) {
        if (value.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TEnum>(i);
    }
    return std::nullopt;
}

constexpr std::array<const char*, 5> ModeWords{"SetUp", "GrabThenImport", "Import", "Grab", "WakeUp"};
constexpr std::array<const char*, 3> EndWords{"None", "Standby", "Hibernate"};

} // namespace

TCommandLine ParseCommandLine(const QStringList& parameters)
{
    TCommandLine result;
    if (parameters.isEmpty())
        return result;

    const auto modeValue = SwitchValue(parameters, 'x');
    const auto mode = modeValue ? MatchWord<TRunMode>(*modeValue, ModeWords) : std::nullopt;
    if (!mode) {
        result.Legal = false;
        return result;
    }
    result.Mode = *mode;
    if (result.Mode == TRunMode::rmSetUp)
        return result;

    if (const auto endValue = SwitchValue(parameters, 'e')) {
        const auto action = MatchWord<TEndAction>(*endValue, EndWords);
        if (!action) {
            result.Legal = false;
            return result;
        }
        result.EndAction = *action;
    }

    if (result.Mode == TRunMode::rmWakeUp) {
        const auto minutes = SwitchValue(parameters, 't');
        bool ok = false;
        result.WakeUpMinutes = minutes ? minutes->trimmed().toInt(&ok) : 0;
        if (!ok)
            result.Legal = false;
    }
    return result;
}

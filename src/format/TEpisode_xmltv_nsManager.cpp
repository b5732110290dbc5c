#include "format/TEpisode_xmltv_nsManager.h"

#include <limits>

namespace {

// A decimal integer, or fallback when the text is none (or does not fit 32 bits).
int32_t IntOrDefault(QStringView text, int32_t fallback)
{
    bool ok = false;
    const int32_t value = TrimControls(text).toInt(&ok, 10);
    return ok ? value : fallback;
}

// Reads "number/total" of one xmltv_ns component.
void ReadComponent(QStringView component, int32_t& number, int32_t& total)
{
    component = TrimControls(component);
    const qsizetype slash = component.indexOf(QLatin1Char('/'));
    const QStringView numberText = slash < 0 ? component : component.left(slash);
    const QStringView totalText = slash < 0 ? QStringView() : component.mid(slash + 1);
    // Zero-based on the wire; a number too large to become one-based counts as absent.
    const int64_t n = int64_t(IntOrDefault(numberText, -2)) + 1;
    number = n < 0 || n > std::numeric_limits<int32_t>::max() ? 0 : int32_t(n);
    total = std::max(IntOrDefault(totalText, -1), 0);
}

QStringView TakeComponent(QStringView& rest)
{
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    QStringView component = dot < 0 ? rest : rest.left(dot);
    rest = dot < 0 ? QStringView() : rest.mid(dot + 1);
    return component;
}

} // namespace

bool xmltv_nsToArray(const QString& value, TEpisodeArray& a)
{
    a.fill(0);
    QStringView rest = TrimControls(QStringView(value));
    if (rest.isEmpty())
        return false;
    const QStringView season = TakeComponent(rest);
    const QStringView episode = TakeComponent(rest);
    ReadComponent(season, a[0], a[1]);
    ReadComponent(episode, a[2], a[3]);
    ReadComponent(rest, a[4], a[5]);
    return a[0] > 0 || a[2] > 0;
}

void TEpisode_xmltv_nsManager::CopyFrom(const TEpisode_xmltv_nsManager& e)
{
    SeasonFormat = e.SeasonFormat;
    EpisodeFormat = e.EpisodeFormat;
    PartFormat = e.PartFormat;
    Delimiter = e.Delimiter;
    OutOfDelimiter = e.OutOfDelimiter;
    SeasonHandling = e.SeasonHandling;
    IgnoreSeasonIfNoEpisode = e.IgnoreSeasonIfNoEpisode;
    IgnorePart = e.IgnorePart;
    IgnoreSeasonOutOf = e.IgnoreSeasonOutOf;
    IgnoreEpisodeOutOf = e.IgnoreEpisodeOutOf;
    DigitsIndex = e.DigitsIndex;
}

QString TEpisode_xmltv_nsManager::Digits(int32_t n) const
{
    // The editor offers 2 to 8 digits; larger indices in hand-written files count as 8.
    if (DigitsIndex <= 0)
        return QString::number(n);
    const int width = std::min(DigitsIndex, 7) + 1;
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

QString TEpisode_xmltv_nsManager::NumberText(int32_t number, int32_t total, bool ignoreTotal) const
{
    if (number <= 0)
        return QString();
    if (ignoreTotal || total <= 0)
        return Digits(number);
    return Digits(number) + OutOfDelimiter + Digits(total);
}

QString TEpisode_xmltv_nsManager::GetXmltv_nsOutput(TEpisodeArray& a) const
{
    bool okYear = false;
    int32_t year = TrimControls(QStringView(Date)).left(4).toInt(&okYear);
    if (!okYear)
        year = 0;
    switch (SeasonHandling) {
    case shNeverDisplay:
        a[0] = 0;
        break;
    case shDisplayYearIfNotPresent:
        if (a[0] < 1)
            a[0] = year;
        break;
    case shPreferYear:
        a[0] = year;
        break;
    default:
        break;
    }
    QString e = NumberText(a[2], a[3], IgnoreEpisodeOutOf);
    if (e.isEmpty() && IgnoreSeasonIfNoEpisode)
        return QString();
    QString s = NumberText(a[0], a[1], IgnoreSeasonOutOf);
    QString p = IgnorePart ? QString() : NumberText(a[4], a[5], false);
    const bool hasS = !s.isEmpty();
    const bool hasE = !e.isEmpty();
    const bool hasP = !p.isEmpty();
    TFileLog& log = FileLog();
    if (hasS) {
        s = ReplaceFirstHash(SeasonFormat, s);
        ++log.Seasons;
    }
    if (hasE) {
        ++log.Episodes;
        e = ReplaceFirstHash(EpisodeFormat, e);
    }
    if (hasP) {
        ++log.Parts;
        p = ReplaceFirstHash(PartFormat, p);
    }
    QString result;
    if (hasS)
        result += s;
    if (hasS && hasE)
        result += Delimiter;
    if (hasE)
        result += e;
    if ((hasS || hasE) && hasP)
        result += Delimiter;
    if (hasP)
        result += p;
    return result;
}

QString TEpisode_xmltv_nsManager::GetValue()
{
    TEpisodeArray a;
    if (!xmltv_nsToArray(pValue, a))
        return QString();
    return GetXmltv_nsOutput(a);
}

void TEpisode_xmltv_nsManager::InitializeForNewProgramme()
{
    TSimpleInfoManager::InitializeForNewProgramme();
    Date.clear();
}

// ---------------------------------------------------------------------------------------------------------

void TOpenEpisodeManager::Add2(const QString& value, const QString& system)
{
    if (!pValue.isEmpty())
        return;
    System = TrimControls(system);
    pValue = value;
}

QString TOpenEpisodeManager::GetValue()
{
    if (pValue.isEmpty())
        return QString();
    if (Interpretation == ipOnscreen)
        return System + QStringLiteral(": ") + pValue;
    if (Interpretation == ipXmltv_ns)
        return TEpisode_xmltv_nsManager::GetValue();
    return QString();
}

void TOpenEpisodeManager::InitializeForNewProgramme()
{
    TEpisode_xmltv_nsManager::InitializeForNewProgramme();
    System.clear();
}

// ---------------------------------------------------------------------------------------------------------

QString TEpisodeOnscreenManager::GetValue()
{
    if (pValues.size() == 1 && pValues.front().isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (qsizetype i = 0; i < pValues.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(',');
        const QString& text = pValues[i];
        if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))) {
            QString quoted = text;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            result += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            result += text;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Onscreen parsing

namespace {

int RomanValue(QChar c)
{
    switch (c.unicode()) {
    case 'M':
        return 1000;
    case 'D':
        return 500;
    case 'C':
        return 100;
    case 'L':
        return 50;
    case 'X':
        return 10;
    case 'V':
        return 5;
    case 'I':
        return 1;
    default:
        return 0;
    }
}

bool IsRomanLetter(QChar c)
{
    return RomanValue(c) != 0;
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int32_t ClampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// Reads the run of digits at p (0 when it does not fit) and moves p past it.
int32_t ReadDigits(QStringView s, qsizetype& p)
{
    const qsizetype start = p;
    while (p < s.size() && IsDigit(s[p]))
        ++p;
    bool ok = false;
    const int32_t value = s.mid(start, p - start).toInt(&ok, 10);
    return ok ? value : 0;
}

// Reads the run of Roman letters at p, last letter first, and moves p past it; never below 0.
int32_t ReadRoman(QStringView s, qsizetype& p)
{
    const qsizetype start = p;
    while (p < s.size() && IsRomanLetter(s[p]))
        ++p;
    int64_t total = 0;
    int next = 0;
    for (qsizetype i = p - 1; i >= start; --i) {
        const int v = RomanValue(s[i]);
        total += v < next ? -v : v;
        next = v;
        total = std::min<int64_t>(total, std::numeric_limits<int32_t>::max());
    }
    return ClampToInt32(total);
}

// After the number: the separator must follow at p, then a total in digits or Roman letters.
void ReadTotal(QStringView s, qsizetype p, const QString& separator, int32_t& total)
{
    if (!s.mid(p).startsWith(separator))
        return;
    p += separator.size();
    if (p >= s.size())
        return;
    if (IsDigit(s[p]))
        total = ReadDigits(s, p);
    else if (IsRomanLetter(s[p]))
        total = ReadRoman(s, p);
}

void FindTagNumber(QStringView tag, QStringView s, const TOnScreenConvertData& settings, int32_t& number,
                   int32_t& total)
{
    qsizetype found = s.indexOf(tag);
    while (found >= 0) {
        qsizetype p = found + tag.size();
        if (p >= s.size())
            return;
        int skipped = 0;
        while (skipped < settings.MaxIgnoreChars && p < s.size() && settings.IgnoreChars.contains(s[p])) {
            ++p;
            ++skipped;
        }
        if (p >= s.size())
            return;
        if (IsDigit(s[p])) {
            if (number == 0)
                number = ReadDigits(s, p);
            if (number > 0) {
                if (total == 0)
                    ReadTotal(s, p, settings.OnscreenOutOfSeparator, total);
                return;
            }
        } else if (IsRomanLetter(s[p])) {
            if (number == 0)
                number = ReadRoman(s, p);
            if (number > 0 && total == 0)
                ReadTotal(s, p, settings.OnscreenOutOfSeparator, total);
            return;
        }
        found = s.indexOf(tag, p);
    }
}

} // namespace

bool ParseOnscreen(const QStringList& texts, const TOnScreenConvertData& settings, TEpisodeArray& o)
{
    if (texts.isEmpty())
        return false;
    const QStringList tags = settings.SeasonEpisodeTags.split(QLatin1Char(','));
    if (tags.size() != 2 || tags[0].isEmpty() || tags[1].isEmpty())
        return false;
    o.fill(0);
    for (const QString& text : texts) {
        FindTagNumber(tags[0], text, settings, o[0], o[1]);
        FindTagNumber(tags[1], text, settings, o[2], o[3]);
    }
    return o[0] > 0 || o[2] > 0;
}

QString RemoveWhiteSpaceUpper(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            result += c;
    }
    return result.toUpper();
}

void TEpisodeBothManager::AddOnscreen(const QString& value)
{
    QString text = RemoveWhiteSpaceUpper(value);
    if (!text.isEmpty())
        pOnscreenvalues.append(std::move(text));
}

QString TEpisodeBothManager::GetValue()
{
    if (pValue.isEmpty() && pOnscreenvalues.isEmpty())
        return QString();
    TEpisodeArray x;
    TEpisodeArray o{};
    const bool okX = xmltv_nsToArray(pValue, x);
    const TOnScreenConvertData settings{SeasonEpisodeTags, IgnoreChars, OnscreenOutOfSeparator,
                                        uint16_t(std::clamp(MaxIgnoreChars, 0, 65535))};
    const bool okO = ParseOnscreen(pOnscreenvalues, settings, o);
    if (!okX && !okO)
        return QString();
    if (okX != okO)
        return GetXmltv_nsOutput(okX ? x : o);
    TEpisodeArray merged{};
    for (size_t i = 0; i < merged.size(); ++i) {
        if (x[i] > 0 && o[i] > 0 && x[i] != o[i]) {
            ++FileLog().OnscreenXmltv_nsInconstencies;
            if (InconstenciesHandling == 1)
                return GetXmltv_nsOutput(o);
            if (InconstenciesHandling == 2)
                return GetXmltv_nsOutput(x);
            return QString();
        }
        merged[i] = x[i] > 0 ? x[i] : (o[i] > 0 ? o[i] : 0);
    }
    return GetXmltv_nsOutput(merged);
}

void TEpisodeBothManager::InitializeForNewProgramme()
{
    TEpisode_xmltv_nsManager::InitializeForNewProgramme();
    pOnscreenvalues.clear();
}

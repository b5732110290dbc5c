/*
 * Turns episode numbers into display text. xmltv_nsToArray parses xmltv_ns values into a six-slot
 * TEpisodeArray, ParseOnscreen finds tagged season and episode numbers in onscreen texts, and
 * AppendXmltv_nsOutput renders whichever array results through the season, episode and part
 * templates. TEpisode_xmltv_nsManager holds the formatting settings, which CopyFrom passes on to
 * TOpenEpisodeManager and TEpisodeBothManager. Each manager keeps its values and Date for one
 * programme. SetDate has to come before AppendValue for a year to stand in for the season, and
 * InitializeForNewProgramme clears them. TEpisodeBothManager merges the xmltv_ns array with the
 * onscreen one and counts disagreements in FileLog.
 */
#include "format/TEpisode_xmltv_nsManager.h"

#include <limits>

namespace {

// A decimal integer, or fallback when the text is none (or does not fit 32 bits).
int32_t IntOrDefault(QStringView text, int32_t fallback)
{
    // Blanks and control characters at both ends are trimmed first, so " 12 " reads as 12.
    bool ok = false;
    const int32_t value = ToInt(TrimControls(text), &ok);
    return ok ? value : fallback;
}

// Reads "number/total" of one xmltv_ns component.
void ReadComponent(QStringView component, int32_t& number, int32_t& total)
{
    component = TrimControls(component);
    const qsizetype slash = IndexOfChar(component, u'/');
    const QStringView numberText = slash < 0 ? component : component.left(slash);
    const QStringView totalText = slash < 0 ? QStringView() : component.mid(slash + 1);
    // Zero-based on the wire; a number too large to become one-based counts as absent.
    const int64_t n = int64_t(IntOrDefault(numberText, -2)) + 1;
    // "3" gives 4. "" gives -2 + 1 = -1, so 0, and "-1" also gives 0. 2147483647 gives 2147483648,
    // which is above the int32 range, so 0.
    number = n < 0 || n > std::numeric_limits<int32_t>::max() ? 0 : int32_t(n);
    // A missing, unreadable or negative total becomes 0, which AppendNumberText treats as no
    // total.
    total = std::max(IntOrDefault(totalText, -1), 0);
}

// Returns the text before the first dot and leaves rest after it. With no dot, the whole rest is
// returned and rest becomes empty, so the third component is everything after the second dot.
QStringView TakeComponent(QStringView& rest)
{
    const qsizetype dot = IndexOfChar(rest, u'.');
    QStringView component = dot < 0 ? rest : rest.left(dot);
    rest = dot < 0 ? QStringView() : rest.mid(dot + 1);
    return component;
}

} // namespace

bool xmltv_nsToArray(const QString& value, TEpisodeArray& a)
{
    // Every slot starts at 0, so the array is fully defined even when false is returned.
    a.fill(0);
    QStringView rest = TrimControls(QStringView(value));
    // A value of only blanks or control characters gives false with all six slots 0.
    if (rest.isEmpty())
        return false;
    const QStringView season = TakeComponent(rest);
    const QStringView episode = TakeComponent(rest);
    // For " 0.4/12. " the season "0" becomes 1 with no total, the episode "4/12" becomes 5 out of
    // 12, and the empty part stays 0.
    ReadComponent(season, a[0], a[1]);
    ReadComponent(episode, a[2], a[3]);
    ReadComponent(rest, a[4], a[5]);
    // A part alone, as in "..2", fills a[4] but still gives false.
    return a[0] > 0 || a[2] > 0;
}

// Only the formatting settings are copied. The stored value, Date and other inherited members such
// as FinalOutput are left as they are.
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

// The editor's list has "Default" at index 0 and "2" to "8" at indices 1 to 7, so index i gives
// width i + 1, and 0 or below gives 0.
int TEpisode_xmltv_nsManager::DigitsWidth() const
{
    // The editor offers 2 to 8 digits; larger indices in hand-written files count as 8.
    return DigitsIndex <= 0 ? 0 : std::min(DigitsIndex, 7) + 1;
}

void TEpisode_xmltv_nsManager::AppendNumberText(QString& out, const QString& templ, int32_t number, int32_t total,
                                                bool ignoreTotal) const
{
    const QStringView t(templ);
    // Only the first "#" is replaced. A template without one is appended as it stands and the
    // numbers are dropped.
    const qsizetype hash = IndexOfChar(t, u'#');
    if (hash < 0) {
        out += t;
        return;
    }
    // The total appears only when it is positive and not ignored.
    const bool withTotal = !ignoreTotal && total > 0;
    char16_t digits[32];
    // Number and total are written one after the other into the same buffer, so numberEnd both
    // ends the number and starts the total.
    char16_t* const numberEnd = WriteNumber(digits, number, DigitsWidth());
    char16_t* const totalEnd = withTotal ? WriteNumber(numberEnd, total, DigitsWidth()) : numberEnd;
    // With "[#]", number 3, total 10 and OutOfDelimiter ":" this appends "[3:10]". Any later "#"
    // in the template is copied literally.
    AppendAll(out,
              {t.left(hash), QStringView(digits, numberEnd), withTotal ? QStringView(OutOfDelimiter) : QStringView(),
               QStringView(numberEnd, totalEnd), t.mid(hash + 1)});
}

namespace {

// The year of an XMLTV date, 0 when it has none.
int32_t YearOf(const QString& date)
{
    bool ok = false;
    // Only the first four characters after trimming are read. A date starting with four digits
    // gives them as the year, and one that does not gives 0.
    const int32_t year = ToInt(TrimControls(QStringView(date)).left(4), &ok);
    return ok ? year : 0;
}

} // namespace

void TEpisode_xmltv_nsManager::AppendXmltv_nsOutput(TEpisodeArray& a, QString& out) const
{
    // a is changed in place, so the caller's array holds the substituted season afterwards.
    switch (SeasonHandling) {
    case shNeverDisplay:
        a[0] = 0;
        break;
    case shDisplayYearIfNotPresent:
        // A season of 0 from the guide is replaced by the year. The year is 0 when Date is empty,
        // which keeps the season absent.
        if (a[0] < 1)
            a[0] = YearOf(Date);
        break;
    case shPreferYear:
        // The year replaces any season, even a present one, and with no Date the season
        // disappears.
        a[0] = YearOf(Date);
        break;
    default:
        break;
    }
    // Numbers below 1 are absent.
    const bool hasE = a[2] > 0;
    // Nothing is appended or counted for such a programme.
    if (!hasE && IgnoreSeasonIfNoEpisode)
        return;
    const bool hasS = a[0] > 0;
    const bool hasP = !IgnorePart && a[4] > 0;
    // Each counter grows by one per rendered programme for each piece that is shown.
    TFileLog& log = FileLog();
    log.Seasons += hasS;
    log.Episodes += hasE;
    log.Parts += hasP;
    if (hasS)
        AppendNumberText(out, SeasonFormat, a[0], a[1], IgnoreSeasonOutOf);
    // The delimiter only joins pieces that are both shown: season 2 and episode 5 with "[#]",
    // "(#)" and "/" give "[2]/(5)".
    if (hasS && hasE)
        out += QStringView(Delimiter);
    if (hasE)
        AppendNumberText(out, EpisodeFormat, a[2], a[3], IgnoreEpisodeOutOf);
    // The part is joined to whichever of season or episode comes before it. With
    // IgnoreSeasonIfNoEpisode off, season 2 and part 1 give "[2]/{1}".
    if ((hasS || hasE) && hasP)
        out += QStringView(Delimiter);
    if (hasP)
        AppendNumberText(out, PartFormat, a[4], a[5], false);
}

void TEpisode_xmltv_nsManager::AppendValue(QString& out)
{
    TEpisodeArray a;
    // A value that gives neither a season nor an episode appends nothing.
    if (xmltv_nsToArray(pValue, a))
        AppendXmltv_nsOutput(a, out);
}

void TEpisode_xmltv_nsManager::InitializeForNewProgramme()
{
    TSimpleInfoManager::InitializeForNewProgramme();
    // Date belongs to one programme. Without this, a later programme with no date element would
    // reuse the previous year.
    Date.clear();
}

// ---------------------------------------------------------------------------------------------------------

void TOpenEpisodeManager::Add2(const QString& value, const QString& system)
{
    // Only an empty stored value can be replaced, so an empty value does not block a later one.
    if (!pValue.isEmpty())
        return;
    // System is trimmed here, and AppendValue prints it as stored.
    System = TrimControls(system);
    pValue = value;
}

void TOpenEpisodeManager::AppendValue(QString& out)
{
    if (pValue.isEmpty())
        return;
    // The onscreen interpretation prints the value verbatim after its system, so system "abc" with
    // "3/8" gives "abc: 3/8". The xmltv_ns interpretation parses it like item 1050. Any other
    // Interpretation appends nothing.
    if (Interpretation == ipOnscreen) {
        out += QStringView(System);
        out += QStringView(u": ");
        out += QStringView(pValue);
    } else if (Interpretation == ipXmltv_ns) {
        TEpisode_xmltv_nsManager::AppendValue(out);
    }
}

void TOpenEpisodeManager::InitializeForNewProgramme()
{
    TEpisode_xmltv_nsManager::InitializeForNewProgramme();
    System.clear();
}

// ---------------------------------------------------------------------------------------------------------

void TEpisodeOnscreenManager::AppendValue(QString& out)
{
    // A lone empty text is written as "" so that it still shows.
    if (pValues.size() == 1 && pValues.front().isEmpty()) {
        out += QStringView(u"\"\"");
        return;
    }
    // Values are joined with commas. A value containing a comma or quote is quoted with its quotes
    // doubled, so a"b,c becomes "a""b,c". An empty value among several leaves nothing between its
    // commas.
    for (qsizetype i = 0; i < pValues.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString& text = pValues[i];
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))) {
            out += QStringView(text);
            continue;
        }
        out += QLatin1Char('"');
        for (const QChar c : text) {
            out += c;
            if (c == QLatin1Char('"'))
                out += c;
        }
        out += QLatin1Char('"');
    }
}

// ---------------------------------------------------------------------------------------------------------
// Onscreen parsing

namespace {

// Only upper-case letters count. AddOnscreen upper-cases the texts before they are searched.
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

// Negative values become 0, and values above the int32 range become its maximum.
int32_t ClampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// Reads the run of digits at p (0 when it does not fit) and moves p past it.
int32_t ReadDigits(QStringView s, qsizetype& p)
{
    // If no digit is at p, p stays where it is and the empty run reads as 0. A run too long for
    // int32 also reads as 0.
    const qsizetype start = p;
    while (p < s.size() && IsDigit(s[p]))
        ++p;
    bool ok = false;
    const int32_t value = ToInt(s.mid(start, p - start), &ok);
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
    // Letters are summed from the right, and a letter smaller than the one to its right is
    // subtracted. "XIV" gives V = 5, then I (below 5) gives 4, then X gives 14.
    for (qsizetype i = p - 1; i >= start; --i) {
        const int v = RomanValue(s[i]);
        total += v < next ? -v : v;
        next = v;
        // Capping the running total keeps a long run of M within range.
        total = std::min<int64_t>(total, std::numeric_limits<int32_t>::max());
    }
    return ClampToInt32(total);
}

// After the number: the separator must follow at p, then a total in digits or Roman letters.
void ReadTotal(QStringView s, qsizetype p, const QString& separator, int32_t& total)
{
    if (!StartsWithAt(s, p, separator))
        return;
    p += separator.size();
    // A separator at the very end of the text, or one followed by neither digits nor Roman
    // letters, leaves total as it was. The separator must follow the number directly: "S02/10"
    // with "/" gives 10, while "S02-10" gives none.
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
    // Each occurrence of the tag is tried in turn until one is followed by a number.
    qsizetype found = IndexOfText(s, tag);
    while (found >= 0) {
        qsizetype p = found + tag.size();
        // A tag at the very end ends the search in this text.
        if (p >= s.size())
            return;
        int skipped = 0;
        // Up to MaxIgnoreChars characters from IgnoreChars may stand between tag and number. With
        // the defaults, "S:(2" reads 2, but in "S::::2" the fourth colon is not skipped, so the
        // search moves on.
        while (skipped < settings.MaxIgnoreChars && p < s.size() &&
               IndexOfChar(settings.IgnoreChars, s[p].unicode()) >= 0) {
            ++p;
            ++skipped;
        }
        if (p >= s.size())
            return;
        if (IsDigit(s[p])) {
            // A number already found in an earlier text is kept.
            if (number == 0)
                number = ReadDigits(s, p);
            // Digits that read as 0, such as "S0", leave the number absent, and the search
            // continues with the next occurrence after them.
            if (number > 0) {
                if (total == 0)
                    ReadTotal(s, p, settings.OnscreenOutOfSeparator, total);
                return;
            }
        } else if (IsRomanLetter(s[p])) {
            // A Roman letter always ends the search for this tag, and its value is never 0.
            if (number == 0)
                number = ReadRoman(s, p);
            if (number > 0 && total == 0)
                ReadTotal(s, p, settings.OnscreenOutOfSeparator, total);
            return;
        }
        // The next search starts past the skipped characters.
        found = IndexOfText(s, tag, p);
    }
}

} // namespace

bool ParseOnscreen(const QStringList& texts, const TOnScreenConvertData& settings, TEpisodeArray& o)
{
    if (texts.isEmpty())
        return false;
    // Exactly two tags, neither empty.
    const QStringView tags(settings.SeasonEpisodeTags);
    // "S,E" passes. "S,", ",E", "SE" and "S,E,X" return false without touching o.
    const qsizetype comma = tags.indexOf(QLatin1Char(','));
    if (comma <= 0 || comma == tags.size() - 1 || tags.indexOf(QLatin1Char(','), comma + 1) >= 0)
        return false;
    const QStringView seasonTag = tags.left(comma);
    const QStringView episodeTag = tags.mid(comma + 1);
    // o is cleared only once the tags are valid. With no texts or bad tags, it keeps whatever the
    // caller put in it.
    o.fill(0);
    // Every text is searched for both tags, so season and episode may come from different texts.
    for (const QString& text : texts) {
        FindTagNumber(seasonTag, text, settings, o[0], o[1]);
        FindTagNumber(episodeTag, text, settings, o[2], o[3]);
    }
    // Slots 4 and 5 stay 0, because onscreen texts give no part.
    return o[0] > 0 || o[2] > 0;
}

QString RemoveWhiteSpaceUpper(const QString& text)
{
    // The usual text is ASCII: upper-cased on the way, in one string.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; })) {
        // The ASCII result is never longer than the input, so one buffer of the input's size is
        // written directly and then cut to the written length.
        QString result(text.size(), Qt::Uninitialized);
        char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
        char16_t* to = begin;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Subtracting 32 upper-cases a to z. Other ASCII characters pass unchanged.
            if (!c.isSpace())
                *to++ = u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
        }
        result.truncate(to - begin);
        return result;
    }
    // Text with any non-ASCII character has its white space dropped and is then upper-cased by
    // QString::toUpper.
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
    // An empty result, such as from a text of only white space, is not kept.
    if (!text.isEmpty())
        pOnscreenvalues.append(std::move(text));
}

void TEpisodeBothManager::AppendValue(QString& out)
{
    if (pValue.isEmpty() && pOnscreenvalues.isEmpty())
        return;
    TEpisodeArray x;
    // o is zeroed because ParseOnscreen leaves it untouched when the tags are malformed.
    TEpisodeArray o{};
    const bool okX = xmltv_nsToArray(pValue, x);
    const TOnScreenConvertData settings{SeasonEpisodeTags, IgnoreChars, OnscreenOutOfSeparator,
                                        uint16_t(std::clamp(MaxIgnoreChars, 0, 65535))};
    const bool okO = ParseOnscreen(pOnscreenvalues, settings, o);
    if (!okX && !okO)
        return;
    // When exactly one source gives numbers, that array is rendered alone.
    if (okX != okO) {
        AppendXmltv_nsOutput(okX ? x : o, out);
        return;
    }
    TEpisodeArray merged{};
    // Slots are merged one by one. A slot that is filled in both with different values stops the
    // merge and counts one inconsistency. It then renders the onscreen array (1), the xmltv_ns
    // array (2), or nothing (any other value).
    for (size_t i = 0; i < merged.size(); ++i) {
        if (x[i] > 0 && o[i] > 0 && x[i] != o[i]) {
            ++FileLog().OnscreenXmltv_nsInconstencies;
            if (InconstenciesHandling == 1)
                AppendXmltv_nsOutput(o, out);
            else if (InconstenciesHandling == 2)
                AppendXmltv_nsOutput(x, out);
            return;
        }
        // Otherwise the xmltv_ns number wins and gaps are filled from the onscreen one. xmltv_ns
        // season 2, episode 5 and onscreen "S02E05/10" merge to season 2, episode 5 of 10.
        merged[i] = x[i] > 0 ? x[i] : (o[i] > 0 ? o[i] : 0);
    }
    AppendXmltv_nsOutput(merged, out);
}

void TEpisodeBothManager::InitializeForNewProgramme()
{
    TEpisode_xmltv_nsManager::InitializeForNewProgramme();
    pOnscreenvalues.clear();
}

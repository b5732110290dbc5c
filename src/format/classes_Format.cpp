/*
 * Holds the tables, text helpers and per-programme information managers behind the format engine.
 * Each manager collects the current programme's values through its Add methods and renders them in
 * AppendValue. AppendResult then wraps that text with a descriptor and a final-output template
 * containing "#", and counts the item in the shared FileLog, whose rows follow the order of
 * FormatItems. Icon items work differently: they read bits of pIcons and render through
 * AppendIconText. Most helpers size the output once with GrowBy and copy pieces into it, so each
 * append reallocates at most once. The locale used for dates lives in one static slot, read by
 * FormatLocale and replaced by SetFormatLocale.
 */
#include "format/classes_Format.h"

#include "core/UStringLength.h"

#include <QDate>

#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

// Sorted by name, not by number: the index of an entry is its statistics row and the order of
// lines in GetLogText, so reordering changes both.
const std::array<TFormatItem, ItemCount> FormatItems = {{
    {1024, "Actors (Cast)"},
    {1025, "Adapters"},
    {1026, "Audio"},
    {1027, "Category (Genre)"},
    {1028, "Commentators"},
    {1053, "Composers"},
    {1029, "Country"},
    {1030, "Date"},
    {1031, "Directors"},
    {1054, "Editors"},
    {1055, "Episode ()"},
    {1032, "Episode (onscreen)"},
    {1050, "Episode (xmltv_ns)"},
    {1057, "Episode (xmltv_ns+onscreen)"},
    {1033, "Guests"},
    {1034, "Language"},
    {1035, "Last Chance"},
    {1036, "Length"},
    {1056, "Line Break"},
    {1037, "New"},
    {1038, "Original Language"},
    {1039, "Premiere"},
    {1040, "Presenters"},
    {1041, "Previously Shown"},
    {1042, "Producers"},
    {1043, "Rating"},
    {1058, "Review (Text)"},
    {1052, "Some Text"},
    {1044, "Star Rating"},
    {1045, "Subtitles"},
    {1046, "Video Aspect"},
    {1047, "Video Color B/W"},
    {1048, "Video Quality"},
    {1049, "Writers"},
}};

// Indexed by display group; ComposeLine relies on each end group directly following its start
// group, as in 0/1 for the title and 2/3 for the sub-title.
const std::array<const char*, DisplayGroupCount> DisplayGroupNames = {
    "Start Of Title",  "End Of Title",         "Start Of Subtitle",  "End Of Subtitle",
    "StartParagraph1", "StartParagraph2",      "StartParagraph3",    "StartParagraph4",
    "StartParagraph5", "Start Of Description", "End Of Description", "EndParagraph1",
    "EndParagraph2",   "EndParagraph3",        "EndParagraph4",      "EndParagraph5",
};

namespace {

// Item number -> statistics row, built once.
const std::array<int8_t, LastItemNumber - FirstItemNumber + 1>& LogIndexTable()
{
    // Built on first call only; a function-local static is initialised once even when several
    // import threads reach it together.
    static const auto table = [] {
        std::array<int8_t, LastItemNumber - FirstItemNumber + 1> t{};
        // Numbers in the range that no item uses keep -1, so ItemLogIndex reports them as unknown.
        t.fill(-1);
        for (int i = 0; i < ItemCount; ++i)
            t[FormatItems[size_t(i)].Number - FirstItemNumber] = int8_t(i);
        return t;
    }();
    return table;
}

QLocale& LocaleSlot()
{
    // Starts as the system locale until SetFormatLocale replaces it.
    static QLocale locale = QLocale::system();
    return locale;
}

} // namespace

int ItemLogIndex(uint16_t itemNumber)
{
    // Numbers outside the table give -1 without touching it; numbers inside can still give -1 for
    // gaps.
    if (itemNumber < FirstItemNumber || itemNumber > LastItemNumber)
        return -1;
    return LogIndexTable()[itemNumber - FirstItemNumber];
}

QString ItemName(uint16_t itemNumber)
{
    const int index = ItemLogIndex(itemNumber);
    // An unknown number gives an empty name.
    return index < 0 ? QString() : QString::fromLatin1(FormatItems[size_t(index)].Name);
}

QString JoinWithSpace(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // The space is added only between two non-empty texts.
    return a + QLatin1Char(' ') + b;
}

void AppendWithSpace(QString& a, QStringView b)
{
    if (b.isEmpty())
        return;
    if (!a.isEmpty())
        a += QLatin1Char(' ');
    a += b;
}

QString ReplaceFirstHash(const QString& templ, const QString& text)
{
    // Only the first "#" is replaced; later ones stay as literal text. Example: "<#> #" with "x"
    // gives "<x> #".
    const qsizetype hash = templ.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return templ;
    return QStringView(templ).left(hash) + text + QStringView(templ).mid(hash + 1);
}

QString ApplyFinalOutput(const QString& finalOutput, const QString& text)
{
    // "#" alone is the usual template; it leaves the text as it is without copying it.
    if (finalOutput.isEmpty() || finalOutput == QLatin1String("#"))
        return text;
    // With no "#" the template itself is returned and the text is dropped.
    return ReplaceFirstHash(finalOutput, text);
}

// Lengthens out by count and returns where the new characters start. Example: out "ab", count 3
// gives length 5 and a pointer to index 2. The caller must fill all count characters.
char16_t* GrowBy(QString& out, qsizetype count)
{
    // An empty string asked for its data would allocate.
    if (count == 0)
        return nullptr;
    const qsizetype at = out.size();
    SetLength(out, at + count);
    return reinterpret_cast<char16_t*>(out.data()) + at;
}

void AppendAll(QString& out, std::initializer_list<QStringView> pieces)
{
    // All pieces are measured first so that out grows once instead of once per piece.
    qsizetype count = 0;
    for (const QStringView piece : pieces)
        count += piece.size();
    if (count == 0)
        return;
    char16_t* to = GrowBy(out, count);
    for (const QStringView piece : pieces) {
        to = CopyTo(to, piece);
    }
}

// Three cases: a non-empty template without "#" is fixed text and replaces descriptor and value,
// an empty template gives descriptor and value alone, and otherwise they are put where the "#"
// stands. Example: "[#]", "Directors:", "A." gives "[Directors: A.]" after separator.
void AppendFinalOutput(QString& out, QStringView finalOutput, QStringView descriptor, QStringView value,
                       QStringView separator)
{
    const qsizetype hash = IndexOfChar(finalOutput, u'#');
    if (hash < 0 && !finalOutput.isEmpty()) {
        AppendAll(out, {separator, finalOutput});
        return;
    }
    // The space between descriptor and value appears only when both exist.
    const QStringView space = !descriptor.isEmpty() && !value.isEmpty() ? QStringView(u" ") : QStringView();
    if (hash < 0)
        AppendAll(out, {separator, descriptor, space, value});
    else
        AppendAll(out, {separator, finalOutput.left(hash), descriptor, space, value, finalOutput.mid(hash + 1)});
}

// Writes number in decimal, padded with leading zeros to width, and returns the end. Negative
// numbers are written as 0. Example: 7 with width 3 gives "007".
char16_t* WriteNumber(char16_t* to, int32_t number, int width)
{
    // Ten digits hold any non-negative int32_t.
    char16_t digits[10];
    int n = 0;
    // Digits are produced least significant first and copied back in reverse below.
    auto rest = uint32_t(std::max(number, 0));
    do {
        digits[n++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    // Widths beyond the 16 characters of room are not asked for: the format files give at most 8 digits.
    to = std::fill_n(to, std::clamp(width - n, 0, 16 - n), u'0');
    while (n > 0)
        *to++ = digits[--n];
    return to;
}

void AppendNumber(QString& out, int32_t number, int width)
{
    char16_t digits[16];
    const char16_t* end = WriteNumber(digits, number, width);
    AppendAll(out, {QStringView(digits, end)});
}

// Example: "S#" with 3 and width 2 gives "S03". A template without "#" is appended alone and the
// number is dropped.
void AppendWithNumber(QString& out, QStringView templ, int32_t number, int width)
{
    const qsizetype hash = IndexOfChar(templ, u'#');
    if (hash < 0) {
        out += templ;
        return;
    }
    char16_t digits[16];
    const char16_t* end = WriteNumber(digits, number, width);
    AppendAll(out, {templ.left(hash), QStringView(digits, end), templ.mid(hash + 1)});
}

namespace {

// True only for 1 to 9 ASCII digits, with no sign or blanks.
bool IsPlainDigits(QStringView text)
{
    // Nine digits always fit 32 bits.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

// ok must point to a bool, since the fast path writes it unconditionally.
int32_t ToInt(QStringView text, bool* ok)
{
    // Signs, blanks and longer runs go to Qt's reader.
    if (!IsPlainDigits(text))
        return text.toInt(ok, 10);
    // At most 999,999,999 here, so the running value cannot overflow.
    int32_t value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    *ok = true;
    return value;
}

QString TrimControls(const QString& text)
{
    // When nothing was trimmed, the original string is returned so no new string is built.
    const QStringView trimmed = TrimControls(QStringView(text));
    if (trimmed.size() == text.size())
        return text;
    return trimmed.toString();
}

namespace {

char16_t AsciiFolded(char16_t c)
{
    // Folds only ASCII capitals; every other character is returned unchanged.
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

} // namespace

// Texts of different length go straight to Qt's comparison.
bool SameTextIgnoringCase(QStringView a, QStringView b)
{
    // ASCII texts (language codes, systems, category words) compare without the Unicode tables.
    if (a.size() == b.size()) {
        qsizetype i = 0;
        // Stops at the first pair that is non-ASCII or differs after folding.
        while (i < a.size() && a.utf16()[i] < 128 && b.utf16()[i] < 128 &&
               AsciiFolded(a.utf16()[i]) == AsciiFolded(b.utf16()[i]))
            ++i;
        if (i == a.size())
            return true;
        // Two differing ASCII characters settle the answer; only a non-ASCII character needs the
        // full comparison.
        if (a.utf16()[i] < 128 && b.utf16()[i] < 128)
            return false;
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Appends the case-folded form of text to out, which grows by exactly text.size() characters.
void AppendCaseFolded(QString& out, QStringView text)
{
    // Every character folds to one of the same length: the text keeps its length.
    const qsizetype n = text.size();
    char16_t* to = GrowBy(out, n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() < 128) {
            *to++ = AsciiFolded(c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1]));
            *to++ = QChar::highSurrogate(folded);
            *to++ = QChar::lowSurrogate(folded);
            ++i;
        } else {
            *to++ = QChar::toCaseFolded(c.unicode());
        }
    }
}

// Rounds half to even. Examples: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0 and 2.6 gives 3.
int64_t BankersRound(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result = floor;
    // Ties round up only when floor is odd; fmod of an odd negative floor is -1, which also counts
    // as odd.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
    // Results beyond int64_t are clamped to its limits instead of being converted out of range.
    if (result >= double(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (result <= double(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return int64_t(result);
}

const QLocale& FormatLocale()
{
    return LocaleSlot();
}

void SetFormatLocale(const QLocale& locale)
{
    LocaleSlot() = locale;
}

// ---------------------------------------------------------------------------------------------------------
// TFileLog

void TFileLog::InitializeForNewFile()
{
    *this = TFileLog();
}

// Writes one "Name=count" line per item, each after a line break. It leaves out Line Break and
// Some Text, then adds the episode statistics and a closing line of 47 plus signs.
QString TFileLog::GetLogText() const
{
    QString text;
    for (int i = 0; i < ItemCount; ++i) {
        const TFormatItem& item = FormatItems[size_t(i)];
        if (item.Number == 1056 || item.Number == 1052)
            continue;
        text += LineBreakText() + QLatin1String(item.Name) + QLatin1Char('=') + QString::number(Counts[size_t(i)]);
    }
    text += LineBreakText() + QStringLiteral("Onscreen Xmltv_ns Inconstencies=") +
            QString::number(OnscreenXmltv_nsInconstencies);
    text += LineBreakText() + QStringLiteral("Seasons=") + QString::number(Seasons);
    text += LineBreakText() + QStringLiteral("Episodes=") + QString::number(Episodes);
    text += LineBreakText() + QStringLiteral("Parts=") + QString::number(Parts);
    text += LineBreakText() + QString(47, QLatin1Char('+'));
    return text;
}

TFileLog& FileLog()
{
    // One log shared by every caller of FileLog.
    static TFileLog log;
    return log;
}

// ---------------------------------------------------------------------------------------------------------
// Managers

TCustomInfoManager::TCustomInfoManager(uint16_t itemNumber) : LogIndex(ItemLogIndex(itemNumber))
{
}

// Builds the value without descriptor or final output and without counting it in the log.
QString TCustomInfoManager::GetValue()
{
    QString value;
    AppendValue(value);
    return value;
}

void TCustomInfoManager::AppendResult(QString& out, QStringView separator)
{
    // FValue is reused storage, emptied before each render.
    SetLength(FValue, 0);
    AppendValue(FValue);
    if (FValue.isEmpty())
        return;
    // Only items that produce text are counted.
    FileLog().IncCount(LogIndex);
    // The descriptor is asked for after the value: the ratings' label depends on how many were shown.
    AppendFinalOutput(out, FinalOutput, UseDescriptor ? QStringView(GetDescriptor()) : QStringView(), FValue,
                      separator);
}

QString TCustomInfoManager::GetResult()
{
    QString result;
    AppendResult(result);
    return result;
}

// Writes the names as "A, B.": each name after the first is preceded by ", ", and a full stop
// closes the list.
void TCreditsManager::AppendValue(QString& out)
{
    if (pNames.isEmpty())
        return;
    // "A, B."
    qsizetype count = 2 * pNames.size() - 1;
    for (const QString& name : std::as_const(pNames))
        count += name.size();
    char16_t* to = GrowBy(out, count);
    for (qsizetype i = 0; i < pNames.size(); ++i) {
        if (i > 0) {
            *to++ = u',';
            *to++ = u' ';
        }
        to = CopyTo(to, pNames.at(i));
    }
    *to = u'.';
}

const QString& TCreditsManager::GetDescriptor()
{
    // No name or one name takes the singular descriptor.
    return pNames.size() < 2 ? Descriptor : PluralisDescriptor;
}

// The guest flag matches "yes" in any letter case. An actor with neither a role nor the guest flag
// is stored as the bare name.
void TActorsManager::Add3(const QString& actor, const QString& role, const QString& guest)
{
    const bool isGuest = guest.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    if (role.isEmpty() && !isGuest) {
        pNames.append(actor);
        return;
    }
    // "#actor" is replaced first, then the first "#role" of that text.
    SetLength(FEntry, 0);
    if (role.isEmpty()) {
        FEntry += QStringView(actor);
    } else {
        const QStringView templ(ActorOutput);
        const qsizetype a = IndexOfText(templ, u"#actor");
        // Without "#actor" the template is taken as it stands, and the actor's name does not
        // appear.
        if (a < 0)
            FEntry += templ;
        else
            AppendAll(FEntry, {templ.left(a), actor, templ.mid(a + 6)});
    }
    // "#role" is searched in the text after the actor was put in, and only when there is a role.
    const qsizetype r = role.isEmpty() ? -1 : IndexOfText(FEntry, u"#role");
    const QStringView guestPrefix = isGuest ? QStringView(GuestDescriptor) : QStringView();
    const QStringView guestSpace = isGuest ? QStringView(u" ") : QStringView();
    const QStringView entry(FEntry);
    QString text;
    // With no role or no "#role", the entry is used as it stands, after the guest prefix.
    if (r < 0)
        AppendAll(text, {guestPrefix, guestSpace, entry});
    else
        AppendAll(text, {guestPrefix, guestSpace, entry.left(r), role, entry.mid(r + 5)});
    pNames.append(std::move(text));
}

void TRatingsManager::Add2(const QString& value, const QString& system)
{
    // pNames and pSystems grow together, so the same index gives a rating and its system.
    pNames.append(value);
    pSystems.append(system);
}

void TRatingsManager::AddSystemCountry(const QString& systems)
{
    // A comma-separated list of systems to show; an empty text gives no systems, so mode 0 shows
    // nothing.
    SystemCountry = systems.isEmpty() ? QStringList() : systems.split(QLatin1Char(','));
}

void TRatingsManager::AppendDisplayForm(qsizetype index, QString& out) const
{
    const QString& system = pSystems[index];
    out += QStringView(pNames[index]);
    // RatingFormat 1 writes "value/system"; a rating without a system shows its value alone.
    if (RatingFormat == 1 && !system.isEmpty()) {
        out += QLatin1Char('/');
        out += QStringView(system);
    }
}

// RatingOutput 1 shows every rating; otherwise a rating is shown once per SystemCountry entry
// equal to its system, ignoring case.
void TRatingsManager::AppendValue(QString& out)
{
    pIsPluralis = false;
    const qsizetype start = out.size();
    int appended = 0;
    auto append = [&](qsizetype i) {
        AppendSpaced(out, start, [&](QString& o) { AppendDisplayForm(i, o); });
        ++appended;
    };
    for (qsizetype i = 0; i < pNames.size(); ++i) {
        if (RatingOutput == 1) {
            append(i);
            continue;
        }
        for (const QString& name : std::as_const(SystemCountry)) {
            if (SameTextIgnoringCase(name, pSystems[i]))
                append(i);
        }
    }
    // Read by GetDescriptor, which AppendResult calls after this method.
    pIsPluralis = appended > 1;
}

const QString& TRatingsManager::GetDescriptor()
{
    return pIsPluralis ? PluralisDescriptor : Descriptor;
}

void TRatingsManager::InitializeForNewProgramme()
{
    TCreditsManager::InitializeForNewProgramme();
    // Cleared together with the base reset so that rating values and systems stay paired by index.
    pSystems.clear();
    pIsPluralis = false;
}

void TReviewText::Add3(const QString& value, const QString& source, const QString& reviewer)
{
    // Each call replaces the previous review, so the last one added is shown.
    pValue = value;
    Source = source;
    Reviewer = reviewer;
}

// Layout: delimiter, line break, an optional "source    reviewer" line, the review text, line
// break, delimiter. Nothing is written without review text.
void TReviewText::AppendValue(QString& out)
{
    if (pValue.isEmpty())
        return;
    out += QStringView(StartEndDelimiter);
    out += LineBreakText();
    if (!Source.isEmpty()) {
        out += QStringView(SourceDescriptor);
        out += QLatin1Char(' ');
        out += QStringView(Source);
    }
    if (!Reviewer.isEmpty()) {
        // Four spaces separate source and reviewer only when both are present.
        if (!Source.isEmpty())
            out += QStringView(u"    ");
        out += QStringView(ReviewerDescriptor);
        out += QLatin1Char(' ');
        out += QStringView(Reviewer);
    }
    if (!Source.isEmpty() || !Reviewer.isEmpty())
        out += LineBreakText();
    out += QStringView(pValue);
    out += LineBreakText();
    out += QStringView(StartEndDelimiter);
}

void TReviewText::InitializeForNewProgramme()
{
    TSimpleInfoManager::InitializeForNewProgramme();
    Source.clear();
    Reviewer.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Dates

namespace {

// The date separator of a locale: the first character of its short date pattern that is no letter.
QChar DateSeparator(const QLocale& locale)
{
    // Example: a short pattern "dd.MM.yyyy" gives '.'; a pattern with no such character gives '/'.
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    for (const QChar c : pattern) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    }
    return QLatin1Char('/');
}

// letter is expected in lower case; the run counts both cases.
qsizetype RunLength(QStringView format, qsizetype from, QChar letter)
{
    qsizetype end = from;
    while (end < format.size() && format[end].toLower() == letter)
        ++end;
    return end - from;
}

} // namespace

// Dates are written with the pattern letters users of the format files know: d, dd, ddd, dddd (and
// ddddd/dddddd for the locale's short/long date), m, mm, mmm, mmmm, yy, yyyy; "/" is the locale's date
// separator and text in quotes is copied as it stands.
QString FormatDateWithPattern(const QDate& date, QStringView format, const QLocale& locale)
{
    // Each pass consumes one quoted run, a '/', a letter run, or one other character.
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(c, i + 1);
            // A quote that is never closed copies the rest of the format.
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == QLatin1Char('/')) {
            out += DateSeparator(locale);
            ++i;
        } else if (lower == QLatin1Char('d')) {
            const qsizetype n = RunLength(format, i, lower);
            // For the fifth day, d gives "5" and dd gives "05"; runs of six or more give the long
            // date.
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
            else if (n == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5)
                out += locale.toString(date, QLocale::ShortFormat);
            else
                out += locale.toString(date, QLocale::LongFormat);
            i += n;
        } else if (lower == QLatin1Char('m')) {
            // "m" always means month here; there is no minutes field.
            const qsizetype n = RunLength(format, i, lower);
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
            else if (n == 3)
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            else
                out += locale.monthName(date.month(), QLocale::LongFormat);
            i += n;
        } else if (lower == QLatin1Char('y')) {
            const qsizetype n = RunLength(format, i, lower);
            // Runs of one or two give the last two digits of the year; longer runs give four
            // digits.
            if (n <= 2)
                out += QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
            else
                out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            i += n;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

void TDateManager::AppendValue(QString& out)
{
    // A value of eight or more characters is read as year, month and day digits; anything after
    // the first eight is ignored.
    const QStringView t = TrimControls(QStringView(pValue));
    if (t.size() >= 8) {
        bool okY = false, okM = false, okD = false;
        const int y = ToInt(t.left(4), &okY);
        const int m = ToInt(t.mid(4, 2), &okM);
        const int d = ToInt(t.mid(6, 2), &okD);
        const QDate date(y, m, d);
        // Unreadable or impossible dates are shown as the trimmed text.
        if (okY && okM && okD && date.isValid())
            out += FormatDateWithPattern(date, DateFormat, FormatLocale());
        else
            out += t;
        return;
    }
    // Six characters are read as year and month and shown as the month name followed by the year.
    if (t.size() == 6) {
        bool okM = false;
        const int m = ToInt(t.mid(4, 2), &okM);
        if (okM && m >= 1 && m <= 12) {
            out += FormatLocale().standaloneMonthName(m, QLocale::LongFormat);
            out += QLatin1Char(' ');
            out += t.left(4);
            return;
        }
    }
    // Other lengths, such as a bare year, are shown as they stand.
    out += t;
}

// ---------------------------------------------------------------------------------------------------------
// Star ratings

namespace {

// Guards against values such as "1e9/5" that would render a billion stars.
constexpr int64_t MaxStars = 100;

double ToDouble(QStringView text, bool* ok)
{
    // Whole numbers in plain digits are exact as doubles; everything else goes to Qt's reader.
    if (IsPlainDigits(text))
        return double(ToInt(text, ok));
    return text.toDouble(ok);
}

} // namespace

// Turns "x/n" into StarON and StarOff symbols, and shows the text unchanged whenever it cannot.
void TStarRatingManager::AppendValue(QString& out)
{
    const QStringView t = TrimControls(QStringView(pValue));
    if (t.isEmpty())
        return;
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    // Index 0 to 16 gives 2 to 18 stars when normalising; outside that range, or without a slash,
    // the text is shown raw.
    if (NormalizeStarRatingToIndex < 0 || NormalizeStarRatingToIndex > 16 || slash < 0) {
        out += t;
        return;
    }
    bool okX = false, okN = false;
    const double x = ToDouble(TrimControls(t.left(slash)), &okX);
    int64_t n = ToInt(TrimControls(t.mid(slash + 1)), &okN);
    if (!okN)
        n = -1;
    // A zero, negative or unreadable maximum, or an unreadable or infinite score, leaves the text
    // raw.
    if (!okX || !std::isfinite(x) || n <= 0) {
        out += t;
        return;
    }
    int64_t total = n;
    int64_t on = 0;
    if (DoNormalizeStarRating) {
        // Example: "3/5" with index 8 gives 10 stars, of which round(10 * 3 / 5) = 6 are on.
        total = NormalizeStarRatingToIndex + 2;
        on = BankersRound(double(total) * x / double(n));
    } else {
        // Without normalising, "3/5" gives 3 stars on and 2 off.
        on = BankersRound(x);
    }
    if (total > MaxStars || on > MaxStars) {
        out += t;
        return;
    }
    // A negative score shows no stars on, and a score above the maximum shows no stars off.
    const int64_t onCount = std::max<int64_t>(on, 0);
    const int64_t offCount = std::max<int64_t>(total - onCount, 0);
    char16_t* to = GrowBy(out, qsizetype(onCount * StarON.size() + offCount * StarOff.size()));
    for (int64_t i = 0; i < onCount; ++i)
        to = CopyTo(to, StarON);
    for (int64_t i = 0; i < offCount; ++i)
        to = CopyTo(to, StarOff);
}

// ---------------------------------------------------------------------------------------------------------
// Lengths

void TLengthManager::Add2(const QString& value, const QString& units)
{
    // The first length of a programme is kept; later ones are ignored until the next reset.
    if (!pValue.isEmpty())
        return;
    pValue = value;
    pUnit = units;
}

void TLengthManager::AppendValue(QString& out)
{
    if (pValue.isEmpty())
        return;
    const QString* unit = nullptr;
    // Only "minutes", "hours" and "seconds", in any letter case, are shown; any other unit shows
    // nothing.
    if (pUnit.compare(QLatin1String("minutes"), Qt::CaseInsensitive) == 0)
        unit = &Units.Minutes;
    else if (pUnit.compare(QLatin1String("hours"), Qt::CaseInsensitive) == 0)
        unit = &Units.Hours;
    else if (pUnit.compare(QLatin1String("seconds"), Qt::CaseInsensitive) == 0)
        unit = &Units.Seconds;
    if (!unit)
        return;
    // The unit text follows the value directly, so any space must be part of the unit text.
    out += QStringView(pValue);
    out += QStringView(*unit);
}

void TLengthManager::InitializeForNewProgramme()
{
    TSimpleInfoManager::InitializeForNewProgramme();
    pUnit.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Icons

namespace {

// The position of an item here is its index in IconFinalOutputs and LogIndices.
constexpr std::array<uint16_t, IconFinalOutputCount> IconItemNumbers = {1026, 1041, 1039, 1035, 1037, 1045, 1047};

} // namespace

TIconManager::TIconManager()
{
    for (int i = 0; i < IconFinalOutputCount; ++i) {
        // "#" passes the text through unchanged until the format replaces it.
        IconFinalOutputs[size_t(i)] = QStringLiteral("#");
        LogIndices[size_t(i)] = ItemLogIndex(IconItemNumbers[size_t(i)]);
    }
}

bool TIconManager::IsIconItem(uint16_t itemNumber)
{
    return FinalOutputIndex(itemNumber) >= 0;
}

int TIconManager::FinalOutputIndex(uint16_t itemNumber)
{
    for (int i = 0; i < IconFinalOutputCount; ++i) {
        if (IconItemNumbers[size_t(i)] == itemNumber)
            return i;
    }
    return -1;
}

QString TIconManager::IconTextKey(int bit)
{
    // Bits without a case here, such as 7 to 12 and 20 to 23, give an empty key.
    switch (bit) {
    case 0:
        return QStringLiteral("No Audio");
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    case 3:
        return QStringLiteral("Dolby");
    case 4:
        return QStringLiteral("Dolby Digital");
    case 5:
        return QStringLiteral("Surround");
    case 6:
        return QStringLiteral("Bilingual");
    case 13:
        return QStringLiteral("Previously Shown");
    case 14:
        return QStringLiteral("Premiere");
    case 15:
        return QStringLiteral("Last Chance");
    case 16:
        return QStringLiteral("New");
    case 17:
        return QStringLiteral("Teletext Subtitles");
    case 18:
        return QStringLiteral("Onscreen Subtitles");
    case 19:
        return QStringLiteral("Deaf Signed Subtitles");
    case 24:
        return QStringLiteral("VideoBlacKAndWhite");
    default:
        return QString();
    }
}

namespace {

// The bits an icon item shows: audio the first of 0 to 6, subtitles each of 17 to 19, the others one bit.
uint32_t IconItemBits(uint16_t itemNumber)
{
    switch (itemNumber) {
    case 1026:
        // 0x7F covers bits 0 to 6; the text of the lowest bit set is shown.
        return 0x7Fu;
    case 1045:
        return 0x7u << 17;
    case 1041:
        return 1u << 13;
    case 1039:
        return 1u << 14;
    case 1035:
        return 1u << 15;
    case 1037:
        return 1u << 16;
    case 1047:
        return 1u << 24;
    default:
        return 0;
    }
}

} // namespace

const QString* TIconManager::Descriptor(uint16_t itemNumber) const
{
    // Only audio, subtitles and video colour have a descriptor, each shown only while its Use flag
    // is set.
    if (itemNumber == 1026 && UseDescriptorAudio)
        return &DescriptorAudio;
    if (itemNumber == 1045 && UseDescriptorSubtitles)
        return &DescriptorSubtitles;
    if (itemNumber == 1047 && UseDescriptorVideoColor)
        return &DescriptorVideoColor;
    return nullptr;
}

void TIconManager::AppendBitTexts(uint16_t itemNumber, QString& out) const
{
    // Only the bits belonging to this item count; the rest of pIcons is ignored.
    const uint32_t bits = pIcons & IconItemBits(itemNumber);
    if (bits == 0)
        return;
    if (itemNumber != 1045) {
        // countr_zero picks the lowest bit set. Example: bits 1 and 2 both set give the text of
        // bit 1.
        out += QStringView(IconTexts[size_t(std::countr_zero(bits))]);
        return;
    }
    const qsizetype start = out.size();
    // Subtitles show the text of each of bits 17 to 19 that is set.
    for (int bit = 17; bit <= 19; ++bit) {
        if (HasBit(bit))
            AppendSpaced(out, start, [&](QString& o) { o += QStringView(IconTexts[size_t(bit)]); });
    }
}

void TIconManager::AppendIconText(uint16_t itemNumber, QString& out, QStringView separator)
{
    // Without one of its bits an item has no text, not even its descriptor.
    const int index = FinalOutputIndex(itemNumber);
    if (index < 0 || (pIcons & IconItemBits(itemNumber)) == 0)
        return;
    // FText is reused storage; it starts empty for each item.
    SetLength(FText, 0);
    if (const QString* descriptor = Descriptor(itemNumber)) {
        FText += QStringView(*descriptor);
        FText += QLatin1Char(' ');
    }
    AppendBitTexts(itemNumber, FText);
    if (FText.isEmpty())
        return;
    FileLog().IncCount(LogIndices[size_t(index)]);
    // The descriptor is already inside FText, so none is passed here.
    AppendFinalOutput(out, IconFinalOutputs[size_t(index)], QStringView(), FText, separator);
}

QString TIconManager::GetIconText(uint16_t itemNumber)
{
    QString text;
    AppendIconText(itemNumber, text);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Titles and descriptions

qsizetype TTitleManager::LanguageMatch() const
{
    // Without the flag, no language is looked at and the first value wins.
    if (!UseLanguageFromLanguageFile)
        return -1;
    for (qsizetype i = 0; i < pLanguages.size(); ++i) {
        // The first language equal to the language file's, ignoring case, decides.
        if (SameTextIgnoringCase(pLanguages[i], LanguageFileLanguage))
            return i;
    }
    return -1;
}

QString TTitleManager::GetValue()
{
    if (pValues.isEmpty())
        return QString();
    const qsizetype match = LanguageMatch();
    // Without a match, the first title is used.
    return pValues[match < 0 ? 0 : match];
}

QString TDescriptionManager::GetValue()
{
    if (pValues.isEmpty())
        return QString();
    const qsizetype match = LanguageMatch();
    if (match >= 0)
        return pValues[match];
    // Without a match, every description is shown, joined by line breaks; a single description is
    // returned as it stands.
    return pValues.size() == 1 ? pValues.front() : pValues.join(LineBreakText());
}

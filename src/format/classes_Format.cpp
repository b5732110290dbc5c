#include "format/classes_Format.h"

#include <QDate>

#include <cmath>
#include <limits>
#include <mutex>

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
    static const auto table = [] {
        std::array<int8_t, LastItemNumber - FirstItemNumber + 1> t{};
        t.fill(-1);
        for (int i = 0; i < ItemCount; ++i)
            t[FormatItems[size_t(i)].Number - FirstItemNumber] = int8_t(i);
        return t;
    }();
    return table;
}

QLocale& LocaleSlot()
{
    static QLocale locale = QLocale::system();
    return locale;
}

} // namespace

int ItemLogIndex(uint16_t itemNumber)
{
    if (itemNumber < FirstItemNumber || itemNumber > LastItemNumber)
        return -1;
    return LogIndexTable()[itemNumber - FirstItemNumber];
}

QString ItemName(uint16_t itemNumber)
{
    const int index = ItemLogIndex(itemNumber);
    return index < 0 ? QString() : QString::fromLatin1(FormatItems[size_t(index)].Name);
}

QString JoinWithSpace(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char(' ') + b;
}

void AppendWithSpace(QString& a, const QString& b)
{
    if (b.isEmpty())
        return;
    if (!a.isEmpty())
        a += QLatin1Char(' ');
    a += b;
}

QString ReplaceFirstHash(const QString& templ, const QString& text)
{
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
    return ReplaceFirstHash(finalOutput, text);
}

QStringView TrimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString TrimControls(const QString& text)
{
    const QStringView trimmed = TrimControls(QStringView(text));
    if (trimmed.size() == text.size())
        return text;
    return trimmed.toString();
}

bool SameTextIgnoringCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void AppendCaseFolded(QString& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1]));
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
            ++i;
        } else {
            out += QChar(QChar::toCaseFolded(c.unicode()));
        }
    }
}

int64_t BankersRound(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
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
    static TFileLog log;
    return log;
}

// ---------------------------------------------------------------------------------------------------------
// Managers

TCustomInfoManager::TCustomInfoManager(uint16_t itemNumber) : LogIndex(ItemLogIndex(itemNumber))
{
}

QString TCustomInfoManager::GetResult()
{
    const QString value = GetValue();
    if (value.isEmpty())
        return QString();
    FileLog().IncCount(LogIndex);
    if (!UseDescriptor)
        return GetFinalResult(value);
    return GetFinalResult(JoinWithSpace(GetDescriptor(), value));
}

QString TCreditsManager::GetValue()
{
    if (pNames.isEmpty())
        return QString();
    return pNames.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString TCreditsManager::GetDescriptor()
{
    return pNames.size() < 2 ? Descriptor : PluralisDescriptor;
}

void TActorsManager::Add3(const QString& actor, const QString& role, const QString& guest)
{
    QString entry;
    if (role.isEmpty()) {
        entry = actor;
    } else {
        entry = ActorOutput;
        const qsizetype a = entry.indexOf(QStringLiteral("#actor"));
        if (a >= 0)
            entry.replace(a, 6, actor);
        const qsizetype r = entry.indexOf(QStringLiteral("#role"));
        if (r >= 0)
            entry.replace(r, 5, role);
    }
    if (guest.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0)
        entry = GuestDescriptor + QLatin1Char(' ') + entry;
    pNames.append(entry);
}

void TRatingsManager::Add2(const QString& value, const QString& system)
{
    pNames.append(value);
    pSystems.append(system);
}

void TRatingsManager::AddSystemCountry(const QString& systems)
{
    SystemCountry = systems.isEmpty() ? QStringList() : systems.split(QLatin1Char(','));
}

QString TRatingsManager::DisplayForm(qsizetype index) const
{
    const QString& system = pSystems[index];
    if (RatingFormat == 1 && !system.isEmpty())
        return pNames[index] + QLatin1Char('/') + system;
    return pNames[index];
}

QString TRatingsManager::GetValue()
{
    pIsPluralis = false;
    if (pNames.isEmpty())
        return QString();
    QString result;
    int appended = 0;
    for (qsizetype i = 0; i < pNames.size(); ++i) {
        if (RatingOutput == 1) {
            AppendWithSpace(result, DisplayForm(i));
            ++appended;
            continue;
        }
        for (const QString& name : SystemCountry) {
            if (SameTextIgnoringCase(name, pSystems[i])) {
                AppendWithSpace(result, DisplayForm(i));
                ++appended;
            }
        }
    }
    pIsPluralis = appended > 1;
    return result;
}

QString TRatingsManager::GetDescriptor()
{
    return pIsPluralis ? PluralisDescriptor : Descriptor;
}

void TRatingsManager::InitializeForNewProgramme()
{
    TCreditsManager::InitializeForNewProgramme();
    pSystems.clear();
    pIsPluralis = false;
}

void TReviewText::Add3(const QString& value, const QString& source, const QString& reviewer)
{
    pValue = value;
    Source = source;
    Reviewer = reviewer;
}

QString TReviewText::GetValue()
{
    if (pValue.isEmpty())
        return QString();
    QString text = StartEndDelimiter + LineBreakText();
    if (!Source.isEmpty() || !Reviewer.isEmpty()) {
        QString line;
        if (!Source.isEmpty())
            line = SourceDescriptor + QLatin1Char(' ') + Source;
        if (!Reviewer.isEmpty()) {
            if (!line.isEmpty())
                line += QStringLiteral("    ");
            line += ReviewerDescriptor + QLatin1Char(' ') + Reviewer;
        }
        text += line + LineBreakText();
    }
    return text + pValue + LineBreakText() + StartEndDelimiter;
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
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    for (const QChar c : pattern) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    }
    return QLatin1Char('/');
}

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
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == QLatin1Char('/')) {
            out += DateSeparator(locale);
            ++i;
        } else if (lower == QLatin1Char('d')) {
            const qsizetype n = RunLength(format, i, lower);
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

QString TDateManager::GetValue()
{
    const QStringView t = TrimControls(QStringView(pValue));
    if (t.isEmpty() || t.size() == 4)
        return TrimControls(pValue);
    if (t.size() >= 8) {
        bool okY = false, okM = false, okD = false;
        const int y = t.left(4).toInt(&okY);
        const int m = t.mid(4, 2).toInt(&okM);
        const int d = t.mid(6, 2).toInt(&okD);
        const QDate date(y, m, d);
        if (!okY || !okM || !okD || !date.isValid())
            return t.toString();
        return FormatDateWithPattern(date, DateFormat, FormatLocale());
    }
    if (t.size() == 6) {
        bool okM = false;
        const int m = t.mid(4, 2).toInt(&okM);
        if (okM && m >= 1 && m <= 12)
            return FormatLocale().standaloneMonthName(m, QLocale::LongFormat) + QLatin1Char(' ') + t.left(4);
    }
    return t.toString();
}

// ---------------------------------------------------------------------------------------------------------
// Star ratings

namespace {

// Guards against values such as "1e9/5" that would render a billion stars.
constexpr int64_t MaxStars = 100;

} // namespace

QString TStarRatingManager::GetValue()
{
    const QStringView t = TrimControls(QStringView(pValue));
    if (t.isEmpty())
        return QString();
    if (NormalizeStarRatingToIndex < 0 || NormalizeStarRatingToIndex > 16)
        return t.toString();
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return t.toString();
    bool okX = false, okN = false;
    const double x = TrimControls(t.left(slash)).toDouble(&okX);
    int64_t n = TrimControls(t.mid(slash + 1)).toInt(&okN);
    if (!okN)
        n = -1;
    if (!okX || !std::isfinite(x) || n <= 0)
        return t.toString();
    int64_t total = n;
    int64_t on = 0;
    if (DoNormalizeStarRating) {
        total = NormalizeStarRatingToIndex + 2;
        on = BankersRound(double(total) * x / double(n));
    } else {
        on = BankersRound(x);
    }
    if (total > MaxStars || on > MaxStars)
        return t.toString();
    QString result;
    result.reserve(qsizetype(std::max<int64_t>(total, on)) * std::max(StarON.size(), StarOff.size()));
    for (int64_t i = 0; i < on; ++i)
        result += StarON;
    for (int64_t i = std::max<int64_t>(on, 0); i < total; ++i)
        result += StarOff;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Lengths

void TLengthManager::Add2(const QString& value, const QString& units)
{
    if (!pValue.isEmpty())
        return;
    pValue = value;
    pUnit = units;
}

QString TLengthManager::GetValue()
{
    if (pValue.isEmpty())
        return QString();
    if (pUnit.compare(QStringLiteral("minutes"), Qt::CaseInsensitive) == 0)
        return pValue + Units.Minutes;
    if (pUnit.compare(QStringLiteral("hours"), Qt::CaseInsensitive) == 0)
        return pValue + Units.Hours;
    if (pUnit.compare(QStringLiteral("seconds"), Qt::CaseInsensitive) == 0)
        return pValue + Units.Seconds;
    return QString();
}

void TLengthManager::InitializeForNewProgramme()
{
    TSimpleInfoManager::InitializeForNewProgramme();
    pUnit.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Icons

namespace {

constexpr std::array<uint16_t, IconFinalOutputCount> IconItemNumbers = {1026, 1041, 1039, 1035, 1037, 1045, 1047};

} // namespace

TIconManager::TIconManager()
{
    for (int i = 0; i < IconFinalOutputCount; ++i) {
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

QString TIconManager::GetIconText(uint16_t itemNumber)
{
    const int index = FinalOutputIndex(itemNumber);
    if (index < 0)
        return QString();
    QString text;
    bool anyBit = false;
    const QString* descriptor = nullptr;
    switch (itemNumber) {
    case 1026:
        for (int bit = 0; bit <= 6; ++bit) {
            if (HasBit(bit)) {
                text = IconTexts[size_t(bit)];
                anyBit = true;
                break;
            }
        }
        if (UseDescriptorAudio)
            descriptor = &DescriptorAudio;
        break;
    case 1045:
        for (int bit = 17; bit <= 19; ++bit) {
            if (HasBit(bit)) {
                AppendWithSpace(text, IconTexts[size_t(bit)]);
                anyBit = true;
            }
        }
        if (UseDescriptorSubtitles)
            descriptor = &DescriptorSubtitles;
        break;
    default: {
        // 1041, 1039, 1035, 1037 and 1047 each show one bit.
        const int bit = itemNumber == 1041   ? 13
                        : itemNumber == 1039 ? 14
                        : itemNumber == 1035 ? 15
                        : itemNumber == 1037 ? 16
                                             : 24;
        if (HasBit(bit)) {
            text = IconTexts[size_t(bit)];
            anyBit = true;
        }
        if (itemNumber == 1047 && UseDescriptorVideoColor)
            descriptor = &DescriptorVideoColor;
        break;
    }
    }
    if (descriptor && anyBit)
        text = *descriptor + QLatin1Char(' ') + text;
    if (text.isEmpty())
        return text;
    FileLog().IncCount(LogIndices[size_t(index)]);
    return ApplyFinalOutput(IconFinalOutputs[size_t(index)], text);
}

// ---------------------------------------------------------------------------------------------------------
// Titles and descriptions

qsizetype TTitleManager::LanguageMatch() const
{
    if (!UseLanguageFromLanguageFile)
        return -1;
    for (qsizetype i = 0; i < pLanguages.size(); ++i) {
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
    return pValues[match < 0 ? 0 : match];
}

QString TDescriptionManager::GetValue()
{
    if (pValues.isEmpty())
        return QString();
    const qsizetype match = LanguageMatch();
    if (match >= 0)
        return pValues[match];
    return pValues.size() == 1 ? pValues.front() : pValues.join(LineBreakText());
}

#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

// The vocabulary of EPG format files: item numbers, display groups and the small text rules every
// renderer shares.

inline constexpr uint16_t FirstItemNumber = 1024;
inline constexpr uint16_t LastItemNumber = 1058;
inline constexpr int ItemCount = 34;
inline constexpr int DisplayGroupCount = 16;

struct TFormatItem
{
    uint16_t Number;
    const char* Name;
};

// The items in the order the editor lists them and the statistics report them.
extern const std::array<TFormatItem, ItemCount> FormatItems;
// The display groups' names, by group number.
extern const std::array<const char*, DisplayGroupCount> DisplayGroupNames;

// Position of an item number in FormatItems, -1 when it is not there.
int ItemLogIndex(uint16_t itemNumber);
QString ItemName(uint16_t itemNumber);

inline const QString& LineBreakText()
{
    static const QString crlf = QStringLiteral("\r\n");
    return crlf;
}

// One space between a and b when both hold text, otherwise whichever does.
QString JoinWithSpace(const QString& a, const QString& b);
// Appends b to a under the same rule, reusing a's buffer.
void AppendWithSpace(QString& a, QStringView b);

// Appends the pieces to out with a single growth of its storage. No piece may lie in out itself.
void AppendAll(QString& out, std::initializer_list<QStringView> pieces);
// Grows out by count characters and gives where they start, for writing them in place.
char16_t* GrowBy(QString& out, qsizetype count);
// Copies text to where to points and gives the position after it.
inline char16_t* CopyTo(char16_t* to, QStringView text)
{
    return std::copy(text.utf16(), text.utf16() + text.size(), to);
}

// Appends what append(out) adds, after a space when out holds text beyond start; leaves out as it was
// when append adds nothing. The texts composed of items joined by spaces are built this way in place.
template <typename F> void AppendSpaced(QString& out, qsizetype start, F&& append)
{
    const qsizetype mark = out.size();
    if (mark > start)
        out += QLatin1Char(' ');
    const qsizetype itemStart = out.size();
    append(out);
    if (out.size() == itemStart)
        out.truncate(mark);
}

// A template with its first "#" replaced by text; a template without "#" stands for itself.
QString ReplaceFirstHash(const QString& templ, const QString& text);
// The final output rule: an empty template leaves the text as it is.
QString ApplyFinalOutput(const QString& finalOutput, const QString& text);
// Appends separator and ApplyFinalOutput(finalOutput, JoinWithSpace(descriptor, value)) to out.
void AppendFinalOutput(QString& out, QStringView finalOutput, QStringView descriptor, QStringView value,
                       QStringView separator = {});
// Appends the first "#" of templ replaced by the decimal number (left-padded with zeros to width);
// a template without "#" stands for itself.
void AppendWithNumber(QString& out, QStringView templ, int32_t number, int width = 0);
// Appends a non-negative number in decimal, left-padded with zeros to width.
void AppendNumber(QString& out, int32_t number, int width = 0);
// Writes it at to (room for 16 characters) and gives the end.
char16_t* WriteNumber(char16_t* to, int32_t number, int width = 0);
// A decimal integer as QStringView::toInt reads it; plain digit runs are read without the general parser.
int32_t ToInt(QStringView text, bool* ok);

// Removes blanks and control characters (code 32 and below) at both ends.
inline QStringView TrimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
QString TrimControls(const QString& text);

// Searches in the short texts of formats and guides, as QStringView's indexOf and startsWith do, without
// calling into the general routines: the position of c (or of what, which is not empty) from from on, or -1.
inline qsizetype IndexOfChar(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t* const data = text.utf16();
    for (qsizetype i = from; i < text.size(); ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}
inline bool StartsWithAt(QStringView text, qsizetype at, QStringView what)
{
    return text.size() - at >= what.size() && std::equal(what.utf16(), what.utf16() + what.size(), text.utf16() + at);
}
inline qsizetype IndexOfText(QStringView text, QStringView what, qsizetype from = 0)
{
    for (qsizetype i = IndexOfChar(text, what.utf16()[0], from); i >= 0;
         i = IndexOfChar(text, what.utf16()[0], i + 1)) {
        if (StartsWithAt(text, i, what))
            return i;
    }
    return -1;
}

// Equal without regard to letter case (full Unicode case folding, as the user's locale compares).
bool SameTextIgnoringCase(QStringView a, QStringView b);
// Appends the case-folded form of text to out; used as a lookup key for words.
void AppendCaseFolded(QString& out, QStringView text);

// Writes a date with the pattern letters of format files (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy,
// "/" for the locale's date separator, quoted text as it stands).
QString FormatDateWithPattern(const QDate& date, QStringView format, const QLocale& locale);

// Round half to even.
int64_t BankersRound(double value);

// The locale whose month names and separators dates use and whose collation sorts the words without a
// genre. The user's own locale unless a test sets another.
const QLocale& FormatLocale();
void SetFormatLocale(const QLocale& locale);

// Per-file statistics: how often each item was rendered, and what the episode numbering met.
class TFileLog
{
public:
    uint64_t OnscreenXmltv_nsInconstencies = 0;
    uint64_t Seasons = 0;
    uint64_t Episodes = 0;
    uint64_t Parts = 0;
    std::array<uint64_t, ItemCount> Counts{};

    void InitializeForNewFile();
    void IncCount(int index)
    {
        if (index >= 0 && index < ItemCount)
            ++Counts[static_cast<size_t>(index)];
    }
    static int GetLogIndex(uint16_t itemNumber) { return ItemLogIndex(itemNumber); }
    QString GetLogText() const;
};

// The statistics of the file being imported; used by the import thread only.
TFileLog& FileLog();

// Base of the managers that render one item: value, optional descriptor label, final output template.
class TCustomInfoManager
{
public:
    explicit TCustomInfoManager(uint16_t itemNumber);
    virtual ~TCustomInfoManager() = default;
    Q_DISABLE_COPY_MOVE(TCustomInfoManager)

    bool UseDescriptor = false;
    QString Descriptor;
    QString FinalOutput;
    int32_t LogIndex;

    // Appends the item's value for the current programme to out.
    virtual void AppendValue(QString& /*out*/) {}
    QString GetValue();
    virtual const QString& GetDescriptor() { return Descriptor; }
    // Appends the finished text of the item, after separator; nothing when the item has no text. Counts a
    // hit when it has.
    void AppendResult(QString& out, QStringView separator = {});
    QString GetResult();
    QString GetFinalResult(const QString& value) const { return ApplyFinalOutput(FinalOutput, value); }
    virtual void InitializeForNewProgramme() {}

private:
    // The value being rendered; kept to reuse its storage from programme to programme.
    QString FValue;
};

// Holds the first non-empty value of the programme.
class TSimpleInfoManager : public TCustomInfoManager
{
public:
    using TCustomInfoManager::TCustomInfoManager;

    void Add(const QString& value)
    {
        if (pValue.isEmpty())
            pValue = value;
    }
    const QString& Value() const { return pValue; }
    void AppendValue(QString& out) override { out += QStringView(pValue); }
    void InitializeForNewProgramme() override { pValue.clear(); }

protected:
    QString pValue;
};

// A list of names (directors, writers, ...) rendered as "A, B." with singular or plural label.
class TCreditsManager : public TCustomInfoManager
{
public:
    using TCustomInfoManager::TCustomInfoManager;

    QString PluralisDescriptor;

    void Add(const QString& name) { pNames.append(name); }
    const QStringList& Names() const { return pNames; }
    void AppendValue(QString& out) override;
    const QString& GetDescriptor() override;
    void InitializeForNewProgramme() override { pNames.clear(); }

protected:
    QStringList pNames;
};

class TActorsManager final : public TCreditsManager
{
public:
    using TCreditsManager::TCreditsManager;

    QString ActorOutput = QStringLiteral("#actor (#role)");
    // The "Guest:" label put before an actor who is a guest.
    QString GuestDescriptor;

    void Add3(const QString& actor, const QString& role, const QString& guest);

private:
    QString FEntry;
};

class TRatingsManager final : public TCreditsManager
{
public:
    using TCreditsManager::TCreditsManager;

    // 0: only the rating systems of the language file, 1: all ratings.
    int32_t RatingOutput = 1;
    // 0: the value, 1: value/system.
    int32_t RatingFormat = 1;
    QStringList SystemCountry;

    void Add2(const QString& value, const QString& system);
    void AddSystemCountry(const QString& systems);
    const QStringList& Systems() const { return pSystems; }
    void AppendValue(QString& out) override;
    const QString& GetDescriptor() override;
    void InitializeForNewProgramme() override;

private:
    void AppendDisplayForm(qsizetype index, QString& out) const;

    QStringList pSystems;
    bool pIsPluralis = false;
};

class TReviewText final : public TSimpleInfoManager
{
public:
    using TSimpleInfoManager::TSimpleInfoManager;

    QString Source;
    QString Reviewer;
    QString StartEndDelimiter = QStringLiteral("------");
    QString SourceDescriptor;
    QString ReviewerDescriptor;

    // The last review of the programme wins.
    void Add3(const QString& value, const QString& source, const QString& reviewer);
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override;
};

class TDateManager final : public TSimpleInfoManager
{
public:
    using TSimpleInfoManager::TSimpleInfoManager;

    QString DateFormat = QStringLiteral("dd-mm-yyyy");

    void AppendValue(QString& out) override;
};

class TStarRatingManager final : public TSimpleInfoManager
{
public:
    using TSimpleInfoManager::TSimpleInfoManager;

    QString StarOff = QStringLiteral("0");
    QString StarON = QStringLiteral("X");
    bool DoNormalizeStarRating = false;
    // 0 to 16 stand for 2 to 18 stars.
    int32_t NormalizeStarRatingToIndex = 3;

    void AppendValue(QString& out) override;
};

class TLengthManager final : public TSimpleInfoManager
{
public:
    using TSimpleInfoManager::TSimpleInfoManager;

    struct TUnits
    {
        QString Minutes;
        QString Hours;
        QString Seconds;
    } Units;

    void Add2(const QString& value, const QString& units);
    const QString& Unit() const { return pUnit; }
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override;

private:
    QString pUnit;
};

// Icon items and their final output templates.
enum TIconFinalOutput : uint8_t {
    ifoAudio,
    ifoPreviouslyShown,
    ifoPremiere,
    ifoLastChance,
    ifoNew,
    ifoSubtitles,
    ifoVideoBlackAndWhite
};
inline constexpr int IconFinalOutputCount = 7;
inline constexpr int IconTextCount = 25;

// The programme's flags (audio, subtitles, premiere, ...) as one bit set, rendered as words.
class TIconManager final
{
public:
    TIconManager();

    uint32_t pIcons = 0;
    std::array<QString, IconTextCount> IconTexts;
    std::array<QString, IconFinalOutputCount> IconFinalOutputs;
    std::array<int32_t, IconFinalOutputCount> LogIndices{};
    QString DescriptorAudio;
    QString DescriptorSubtitles;
    QString DescriptorVideoColor;
    bool UseDescriptorAudio = false;
    bool UseDescriptorSubtitles = false;
    bool UseDescriptorVideoColor = false;

    void Add(int bit)
    {
        if (bit >= 0 && bit < 32)
            pIcons |= uint32_t(1) << bit;
    }
    bool HasBit(int bit) const { return (pIcons >> bit) & 1u; }
    // The text of an icon item; counts a hit when it is not empty. Other numbers give an empty text.
    QString GetIconText(uint16_t itemNumber);
    // Appends that text to out, after separator; nothing when the text is empty.
    void AppendIconText(uint16_t itemNumber, QString& out, QStringView separator = {});
    void InitializeForNewProgramme() { pIcons = 0; }

    static bool IsIconItem(uint16_t itemNumber);
    static int FinalOutputIndex(uint16_t itemNumber);
    // The icon bits' names in the language file, by bit number; empty for bits without a text.
    static QString IconTextKey(int bit);

private:
    // Appends the language file's words of the item's bits that are set.
    void AppendBitTexts(uint16_t itemNumber, QString& out) const;
    const QString* Descriptor(uint16_t itemNumber) const;

    QString FText;
};

// Titles (also sub-titles) in the languages the guide gives; picks one.
class TTitleManager
{
public:
    TTitleManager() = default;
    virtual ~TTitleManager() = default;
    Q_DISABLE_COPY_MOVE(TTitleManager)

    QString LanguageFileLanguage;
    bool UseLanguageFromLanguageFile = false;

    void Add2(const QString& value, const QString& lang)
    {
        pValues.append(value);
        pLanguages.append(lang);
    }
    virtual QString GetValue();
    void InitializeForNewProgramme()
    {
        pValues.clear();
        pLanguages.clear();
    }

protected:
    // Index of the first value in the language file's language, -1 when none or not asked for.
    qsizetype LanguageMatch() const;

    QStringList pValues;
    QStringList pLanguages;
};

class TDescriptionManager final : public TTitleManager
{
public:
    QString GetValue() override;
};

// Keeps the first URL of the programme.
class TUrlManager final
{
public:
    QString pURL;

    void Add(const QString& url)
    {
        if (pURL.isEmpty())
            pURL = url;
    }
    void InitializeForNewProgramme() { pURL.clear(); }
};

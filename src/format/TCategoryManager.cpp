/*
 * Maps a programme's category texts onto ETSI content codes by counting how often their
 * "/"-separated words hit per-position word indexes. SetGenres and SetExtraGenres fill the genre
 * tables from language files and keep a case-folded word-to-positions index in step with them. For
 * each programme, Add2 sorts values into main and extra language lists, SearchContent counts hits
 * through a per-value cache and takes the code of the most-hit position, and AppendValue writes
 * the text. Words that hit nothing collect in a sorted list until ClearNoHits.
 */
#include "format/TCategoryManager.h"

#include "core/UStringLength.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

// Position i of the table gets the code built from a level-1 and a level-2 nibble. The ranges give
// 9+5+4+12+6+7+12+4+8+8+4 = 79 codes, which is GenreCount. Position 0 is 0x10, position 8 is 0x18,
// and position 9 is 0x20.
const std::array<uint8_t, GenreCount> GenreCodes = [] {
    std::array<uint8_t, GenreCount> codes{};
    // Level-1 nibble and the highest level-2 nibble the program knows for it.
    constexpr std::array<std::pair<uint8_t, uint8_t>, 11> ranges = {{{0x1, 0x8},
                                                                     {0x2, 0x4},
                                                                     {0x3, 0x3},
                                                                     {0x4, 0xB},
                                                                     {0x5, 0x5},
                                                                     {0x6, 0x6},
                                                                     {0x7, 0xB},
                                                                     {0x8, 0x3},
                                                                     {0x9, 0x7},
                                                                     {0xA, 0x7},
                                                                     {0xB, 0x3}}};
    size_t i = 0;
    for (const auto& [level1, last] : ranges) {
        for (uint8_t level2 = 0; level2 <= last; ++level2)
            codes[i++] = uint8_t(level1 << 4 | level2);
    }
    return codes;
}();

namespace {

// Calls f for every part of value between "/" (no trimming), as a view into value.
template <typename F> void ForEachWord(const QString& value, F&& f)
{
    // "a//b" yields "a", "" and "b", and an empty value yields one empty word. Callers have to
    // cope with empty words.
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = IndexOfChar(value, u'/', start);
        if (slash < 0) {
            f(QStringView(value).mid(start));
            return;
        }
        f(QStringView(value).mid(start, slash - start));
        start = slash + 1;
    }
}

} // namespace

TCategoryManager::TCategoryManager(uint16_t itemNumber) : TCustomInfoManager(itemNumber)
{
    UseDescriptor = true;
}

// Keys are case-folded, so lookups ignore letter case. A word listed twice at one position appends
// that position twice, and removal takes out one entry per listed word, so the two stay balanced.
// On removal, index[key] may create an empty entry, but the isEmpty check drops it again, so no
// key is left with an empty list.
void TCategoryManager::IndexWords(TGenreIndex& index, int position, const QStringList& words, bool add)
{
    for (const QString& word : words) {
        QString key;
        AppendCaseFolded(key, word);
        QList<uint8_t>& positions = index[key];
        if (add) {
            positions.append(uint8_t(position));
        } else {
            const qsizetype at = positions.indexOf(uint8_t(position));
            if (at >= 0)
                positions.remove(at);
            if (positions.isEmpty())
                index.remove(key);
        }
    }
}

void TCategoryManager::SetWords(std::array<QStringList, GenreCount>& lists, TGenreIndex& index, int position,
                                const QString& words)
{
    // Out-of-range positions are ignored without any error.
    if (position < 0 || position >= GenreCount)
        return;
    QStringList& list = lists[size_t(position)];
    // The old words are unindexed before the list is replaced, so the index never keeps a position
    // for a word that is gone.
    IndexWords(index, position, list, false);
    list = words.isEmpty() ? QStringList() : words.split(QLatin1Char('/'));
    IndexWords(index, position, list, true);
    // Cached value hits were computed from the old index and would otherwise go on counting old
    // positions.
    ForgetValueHits();
}

void TCategoryManager::SetGenres(int position, const QString& words)
{
    SetWords(ETSIGenres, FGenreIndex, position, words);
}

void TCategoryManager::SetExtraGenres(int position, const QString& words)
{
    SetWords(ETSIExtraGenres, FExtraGenreIndex, position, words);
}

void TCategoryManager::Add2(const QString& value, const QString& lang)
{
    // The extra language is tested first. If both languages have the same name, every value goes
    // to the extra list.
    if (SameTextIgnoringCase(lang, ExtraLanguageFileLanguage))
        pExtraValues.append(value);
    else if (!OnlyUseLanguageFromLanguageFile || SameTextIgnoringCase(lang, LanguageFileLanguage))
        pValues.append(value);
}

void TCategoryManager::AddNoHit(QStringView word)
{
    // An empty category part names nothing worth reporting.
    if (word.isEmpty())
        return;
    // FKey is a reused buffer. The key set makes "Drama" and "drama" count as one no-hit, and the
    // first spelling seen is the one kept.
    SetLength(FKey, 0);
    AppendCaseFolded(FKey, word);
    if (FNoHitKeys.contains(FKey))
        return;
    FNoHitKeys.insert(FKey);
    QCollator collator(FormatLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString text = word.toString();
    // lower_bound with the locale collator keeps FNoHits sorted, so it never needs re-sorting.
    const auto at =
        std::lower_bound(FNoHits.begin(), FNoHits.end(), text,
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    FNoHits.insert(at, text);
}

void TCategoryManager::LookUpWords(const QString& value, const TGenreIndex& index, QList<uint8_t>& hits)
{
    ForEachWord(value, [&](QStringView word) {
        SetLength(FKey, 0);
        AppendCaseFolded(FKey, word);
        const auto it = index.constFind(FKey);
        if (it == index.constEnd())
            AddNoHit(word);
        else
            hits.append(it.value());
    });
}

void TCategoryManager::CountWords(const QStringList& values, const TGenreIndex& index, TValueHits& known)
{
    // A guide with ever new category values would grow the table without end: past this many values the
    // further ones are looked up word by word each time.
    constexpr qsizetype MaxKnownValues = 4096;
    for (const QString& value : values) {
        const auto it = known.constFind(value);
        // The pointer stays valid because this branch leaves known unchanged. A value not yet
        // cached is counted from FNewHits, whether or not it was stored.
        const QList<uint8_t>* hits = it == known.constEnd() ? nullptr : &it.value();
        if (!hits) {
            FNewHits.clear();
            LookUpWords(value, index, FNewHits);
            if (known.size() < MaxKnownValues)
                known.insert(value, FNewHits);
            hits = &FNewHits;
        }
        for (const uint8_t position : *hits)
            CountHit(position);
    }
}

// Counts only rise, so tracking the best after each step leaves the highest count with the lowest
// position among ties. For example, hits 5 then 3 each reach 1, and 3 wins because it is lower.
void TCategoryManager::CountHit(uint8_t position)
{
    // The most hit position so far; of equal counts the lowest position wins.
    const uint16_t count = ++HITS[position];
    if (count > FBestCount || (count == FBestCount && position < FBestPosition)) {
        FBestCount = count;
        FBestPosition = position;
    }
}

void TCategoryManager::ForgetValueHits()
{
    FValueHits.clear();
    FExtraValueHits.clear();
}

void TCategoryManager::TryFindETSI()
{
    // Both lists add to the same HITS, so their order does not change the winner.
    CountWords(pExtraValues, FExtraGenreIndex, FExtraValueHits);
    CountWords(pValues, FGenreIndex, FValueHits);
    // With no word hit, ContentFound stays 0 as set by SearchContent.
    if (FBestCount > 0)
        ContentFound = GenreCodes[FBestPosition];
}

void TCategoryManager::SearchContent()
{
    ContentFound = 0;
    if (SearchETSI)
        TryFindETSI();
}

namespace {

void AppendJoined(QString& out, const QStringList& values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('/');
        out += QStringView(values[i]);
    }
}

} // namespace

void TCategoryManager::AppendValue(QString& out)
{
    // Hits are counted even when the text is then written.
    SearchContent();
    if (DontAddTextIfETSINumberFound && ContentFound != 0)
        return;
    const qsizetype start = out.size();
    // For example, pValues {"Film","Drama"} with extra {"Krimi"} gives "Film/Drama/Krimi". With
    // pValues empty, no leading slash is written.
    AppendJoined(out, pValues);
    if (OnlyUseLanguageFromLanguageFile || pExtraValues.isEmpty())
        return;
    // The extra language's categories follow after a "/" when both give text.
    const qsizetype mark = out.size();
    if (mark > start)
        out += QLatin1Char('/');
    const qsizetype extraStart = out.size();
    AppendJoined(out, pExtraValues);
    // Extra values that join to nothing would leave a dangling "/", so it is cut off again.
    if (out.size() == extraStart)
        out.truncate(mark);
}

// Only the per-programme state is reset. The indexes, value caches and no-hits carry on across
// programmes.
void TCategoryManager::InitializeForNewProgramme()
{
    pValues.clear();
    pExtraValues.clear();
    HITS.fill(0);
    FBestCount = 0;
    FBestPosition = 0;
    ContentFound = 0;
}

void TCategoryManager::ClearNoHits()
{
    FNoHits.clear();
    FNoHitKeys.clear();
    // A known value's words that matched nothing must be reported again for the next file.
    ForgetValueHits();
}

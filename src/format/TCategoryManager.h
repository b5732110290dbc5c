#pragma once

#include "format/classes_Format.h"

#include <QHash>
#include <QSet>

// The ETSI EN 300 468 content codes the genre words of language files map onto, in table order.
inline constexpr int GenreCount = 79;
extern const std::array<uint8_t, GenreCount> GenreCodes;

// The programme's categories as text, and the search for the content code they mean.
class TCategoryManager final : public TCustomInfoManager
{
public:
    explicit TCategoryManager(uint16_t itemNumber = 1027);

    QString LanguageFileLanguage;
    QString ExtraLanguageFileLanguage;
    bool SearchETSI = false;
    bool DontAddTextIfETSINumberFound = false;
    bool OnlyUseLanguageFromLanguageFile = false;
    std::array<QStringList, GenreCount> ETSIGenres;
    std::array<QStringList, GenreCount> ETSIExtraGenres;
    std::array<uint16_t, GenreCount> HITS{};
    int32_t ContentFound = 0;

    // The genre words of one table position, as the language files write them ("word/word").
    void SetGenres(int position, const QString& words);
    void SetExtraGenres(int position, const QString& words);

    void Add2(const QString& value, const QString& lang);
    void TryFindETSI();
    // Settles ContentFound for the programme's categories (when SearchETSI is set), without the text.
    void SearchContent();
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override;
    // Forgets the words that matched no genre (per XMLTV file).
    void ClearNoHits();
    // The category words that matched no genre: sorted, letter case ignored, each once.
    const QStringList& NoHits() const { return FNoHits; }

private:
    using TGenreIndex = QHash<QString, QList<uint8_t>>;
    // The table positions a whole category value hits, one entry per hit: guides repeat a few category values
    // in every programme, so each value's words are looked up once per guide.
    using TValueHits = QHash<QString, QList<uint8_t>>;

    static void IndexWords(TGenreIndex& index, int position, const QStringList& words, bool add);
    void SetWords(std::array<QStringList, GenreCount>& lists, TGenreIndex& index, int position, const QString& words);
    void CountWords(const QStringList& values, const TGenreIndex& index, TValueHits& known);
    void LookUpWords(const QString& value, const TGenreIndex& index, QList<uint8_t>& hits);
    void ForgetValueHits();
    void CountHit(uint8_t position);
    void AddNoHit(QStringView word);

    // Category values as the guide gives them; their words are the parts between "/".
    QStringList pValues;
    QStringList pExtraValues;
    TGenreIndex FGenreIndex;
    TGenreIndex FExtraGenreIndex;
    QStringList FNoHits;
    QSet<QString> FNoHitKeys;
    TValueHits FValueHits;
    TValueHits FExtraValueHits;
    QList<uint8_t> FNewHits;
    uint16_t FBestCount = 0;
    uint8_t FBestPosition = 0;
    QString FKey;
};

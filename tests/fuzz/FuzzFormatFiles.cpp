// Fuzz target: the files of the settings-file shape (<settings><section name><entry name>value</entry>...):
// Pairings.xml, EPG format files and language files.
//
// Input: the bytes of one such file, used as each of them in turn.
//   1. Pairings.xml: LoadPairings; pairings that load are written with PairingsDocument and must load again
//      as the same pairings (channel ids, EPG channel ids, time windows and shifts).
//   2. A format file as the format editor reads and writes it (TStrStrings, ReadFormatValues,
//      WriteFormatValues): what the editor writes must read back as the same values.
//   3. The format file, language file and extra language file of an import at once (TEPGParse::LoadFormat,
//      which reads the sections each role needs), then the composition of a few fixed programmes with it.
//   4. The language file of the on-screen messages (LoadTranslations).

#include "FuzzSupport.h"

#include "core/UFolders.h"
#include "core/URunState.h"
#include "core/UTranslations.h"
#include "format/UEPGFormatValues.h"
#include "format/class_EPGParse.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingsFile.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <tuple>
#include <vector>

namespace {

QString PairingsFile;
QString FormatName = QStringLiteral("Fuzz.xml");

// What of a text a file written by the program can hold: the writers drop the characters XML 1.0 cannot carry
// (a document declared as XML 1.1 may bring them in), so two readings are compared without them.
QString Xml10Text(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r') && u != 0xFFFE && u != 0xFFFF)
            kept += c;
    }
    return kept;
}

// ---- Pairings.xml

using TPairKey = std::tuple<QString, int64_t, int32_t, int32_t, int32_t>;

// The pairings as a sorted list: a window whose start is negative is no window, whatever its end.
std::vector<TPairKey> PairKeys()
{
    std::vector<TPairKey> keys;
    const TChannelPairList& pairs = ChannelPairs();
    for (int32_t i = 0; i < pairs.Count(); ++i) {
        const TChannelPair& p = *pairs.At(i);
        const bool window = p.tsFrom >= 0;
        keys.emplace_back(Xml10Text(p.ID), p.rEPGChannelID.ID, window ? p.tsFrom : -1, window ? p.tsTo : -1,
                          p.tsAdjust);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString Describe(const std::vector<TPairKey>& keys)
{
    QString text;
    for (const auto& [id, epg, from, to, adjust] : keys)
        text += QStringLiteral("  \"%1\" %2 %3-%4 %5\n").arg(id).arg(epg).arg(from).arg(to).arg(adjust);
    return text;
}

bool Load(const TWorkerSteps& steps)
{
    ClearChannelPairs();
    ErrorType = 0;
    try {
        return LoadPairings(steps, PairingsFile);
    } catch (const std::exception&) {
        return false;
    }
}

void AsPairings(const QByteArray& bytes)
{
    const TWorkerSteps steps{[](const QString& line) { (void)line.size(); }, [] { return false; }};
    FuzzWriteFile(PairingsFile, bytes);
    if (Load(steps)) {
        const std::vector<TPairKey> loaded = PairKeys();
        const QByteArray written = PairingsDocument();
        FuzzWriteFile(PairingsFile, written);
        if (!Load(steps))
            FuzzFail("written pairings do not load", QString::fromUtf8(written));
        const std::vector<TPairKey> again = PairKeys();
        if (loaded != again)
            FuzzFail("written pairings load differently", QStringLiteral("loaded:\n") + Describe(loaded) +
                                                              QStringLiteral("loaded again:\n") + Describe(again));
    }
    ClearChannelPairs();
    ErrorType = 0;
}

// ---- The format editor's values

// Every control's value, its default where the values have none.
QStringList EffectiveValues(const TFormatValues& values)
{
    QStringList list;
    for (const TFormatControl& control : FormatControls())
        list.append(control.Name + QLatin1Char('=') + Xml10Text(values.Values.value(control.Name, control.Default)));
    return list;
}

bool ReadEditorValues(const QByteArray& bytes, TFormatValues& values)
{
    values = DefaultFormatValues();
    values.Groups = {};
    try {
        TStrStrings store;
        store.AllowEmptyValues = true;
        store.LoadFromXML(bytes, FormatName);
        ReadFormatValues(store, values);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void AsEditorFormat(const QByteArray& bytes)
{
    TFormatValues values;
    if (!ReadEditorValues(bytes, values))
        return;
    const QByteArray written = WriteFormatValues(values).ToXML();
    TFormatValues again;
    if (!ReadEditorValues(written, again))
        FuzzFail("a format written by the editor does not load", QString::fromUtf8(written));
    if (values.Groups != again.Groups)
        FuzzFail("a format written by the editor loads other groups", QString::fromUtf8(written));
    const QStringList before = EffectiveValues(values);
    const QStringList after = EffectiveValues(again);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before.at(i) != after.at(i))
            FuzzFail("a format written by the editor loads another value",
                     QStringLiteral("written: ") + before.at(i) + QStringLiteral("\nloaded: ") + after.at(i));
    }
}

// ---- Loading for an import, and composing with it

void AddProgramme(TEPGParse& p, int variant)
{
    p.InitializeForNewProgramme();
    p.Duration = 5400;
    p.manTitle.Add2(QStringLiteral("Der Titel"), QStringLiteral("de"));
    p.manTitle.Add2(QStringLiteral("The Title"), QStringLiteral("en"));
    p.manEvent.Add2(QStringLiteral("Episode Title"), QStringLiteral("en"));
    p.manDescription.Add2(QStringLiteral("First line.\r\n\r\n\r\nSecond line  \r\n  third."), QStringLiteral("en"));
    p.Category.Add2(QStringLiteral("Movie / Drama"), QStringLiteral("en"));
    p.Category.Add2(variant == 0 ? QStringLiteral("Sports") : QStringLiteral("Krimi"), QString());
    p.AddDate(variant == 0 ? QStringLiteral("20231224") : QStringLiteral("1999"));
    p.Language.Add(QStringLiteral("en"));
    p.OriginalLanguage.Add(QStringLiteral("fr"));
    p.ProgramLength.Add2(QStringLiteral("90"), variant == 0 ? QStringLiteral("minutes") : QStringLiteral("hours"));
    p.Country.Add(QStringLiteral("GB"));
    p.AddEpisodeNum(QStringLiteral("xmltv_ns"), variant == 0 ? QStringLiteral("1/3.4/10.0/2") : QStringLiteral(".."));
    p.AddEpisodeNum(QStringLiteral("onscreen"), variant == 0 ? QStringLiteral("S2E5") : QStringLiteral("Folge 7/12"));
    p.AddEpisodeNum(QStringLiteral("dd_progid"), QStringLiteral("EP01234567.0001"));
    p.Actors.Add3(QStringLiteral("Jane Doe"), QStringLiteral("Detective"), QString());
    p.Actors.Add3(QStringLiteral("John Roe"), QString(), QStringLiteral("yes"));
    p.Directors.Add(QStringLiteral("A. Director"));
    p.Writers.Add(QStringLiteral("W. Riter"));
    p.Presenters.Add(QStringLiteral("P. Resenter"));
    p.Guests.Add(QStringLiteral("G. Uest"));
    p.Composers.Add(QStringLiteral("C. Omposer"));
    p.VideoAspect.Add(QStringLiteral("16:9"));
    p.VideoQuality.Add(QStringLiteral("HDTV"));
    p.Ratings.Add2(QStringLiteral("12"), QStringLiteral("FSK"));
    p.Ratings.Add2(QStringLiteral("PG"), QStringLiteral("BBFC"));
    p.StarRating.Add(variant == 0 ? QStringLiteral("3/5") : QStringLiteral("7.5 / 10"));
    p.ReviewText.Add3(QStringLiteral("A fine film."), QStringLiteral("Paper"), QStringLiteral("Critic"));
    for (const int icon : {2, 13, 16, 17, 24, 27})
        p.IconManager.Add(icon + variant);
    p.IconUrl.Add(QStringLiteral("http://example.org/i.png"));
}

void AsImportFormat(const QByteArray& bytes)
{
    FuzzWriteFile(EPGFormatsFolder() + FormatName, bytes);
    FuzzWriteFile(LanguageFolder() + FormatName, bytes);
    FileLog().InitializeForNewFile();
    TEPGParse parse;
    try {
        parse.LoadFormat(FormatName, FormatName, FormatName);
    } catch (const std::exception&) {
        ErrorType = 0;
        return;
    }
    for (int subtitleMode = 0; subtitleMode < 4; ++subtitleMode) {
        parse.MoveSubtitleMode = subtitleMode;
        AddProgramme(parse, subtitleMode % 2);
        parse.Format();
        (void)parse.Title.size();
    }
    (void)FileLog().GetLogText();
    ErrorType = 0;
}

void AsTranslations()
{
    try {
        LoadTranslations(LanguageFolder(), FormatName);
    } catch (const std::exception&) {
        return;
    }
    (void)TranslateOSD(QStringLiteral("Import finished"));
    (void)TranslateOSDError(QStringLiteral("Import failed"));
    (void)OSDErrorTitle();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString folder = FuzzDataFolder();
    PairingsFile = folder + QStringLiteral("Pairings.xml");
    // Dates and collation as on an English machine, whatever this one has.
    SetFormatLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Silent = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    AsPairings(bytes);
    AsEditorFormat(bytes);
    AsImportFormat(bytes);
    AsTranslations();
    return 0;
}

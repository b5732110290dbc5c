/*
 * Describes the EPG format editor's controls as data, and uses them to read, check and write a
 * format's values. BuildControls lists a descriptor check box and a final output edit for each
 * item of FormatItems, then the single-page controls. FormatControls builds this list once, and
 * ControlIndex maps lower-cased names to positions in it, so lookups ignore letter case while
 * values are stored under the list's own spelling. ReadFormatValues and WriteFormatValues move the
 * "WhereToDisplay" groups and "HowToDisplay" values between a TStrStrings store and TFormatValues.
 * The remaining functions resolve format file paths and read the list of delivered formats.
 */
#include "format/UEPGFormatValues.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString WhereToDisplay = QStringLiteral("WhereToDisplay");
const QString HowToDisplay = QStringLiteral("HowToDisplay");

using K = TFormatControlKind;

// The listed item numbers get no "Use Descriptor" check box, and every other item gets one.
bool HasDescriptor(uint16_t item)
{
    static const QList<uint16_t> without = {1035, 1037, 1039, 1041, 1052, 1055, 1056, 1057, 1058};
    return !without.contains(item);
}

// The listed item numbers get no "Final Output" edit.
bool HasFinalOutput(uint16_t item)
{
    static const QList<uint16_t> without = {1052, 1056, 1057, 1058};
    return !without.contains(item);
}

TFormatControl Edit(uint16_t item, const char* name, const char* caption, const QString& text)
{
    // An edit's Default is its initial text.
    return {QLatin1String(name), K::fckEdit, item, QString::fromUtf8(caption), text, {}, false};
}

TFormatControl Check(uint16_t item, const char* name, const char* caption)
{
    // A check box starts unchecked.
    return {QLatin1String(name), K::fckCheck, item, QString::fromUtf8(caption), QStringLiteral("0"), {}, false};
}

TFormatControl Choice(uint16_t item, const char* name, const char* caption, const QStringList& choices, int index,
                      bool radio)
{
    // A choice stores its selected index as decimal text, so index 0 is "0".
    return {QLatin1String(name),    K::fckChoice, item, QString::fromUtf8(caption),
            QString::number(index), choices,      radio};
}

void AddSinglePageControls(QList<TFormatControl>& c)
{
    // Item ties a control to the page of that item number. Several controls can share one, as
    // those of 1050 do.
    c.append(Edit(1024, "edtActorOutput", "A&ctor output:", QStringLiteral("#actor (#role)")));
    c.append(Check(1027, "cbSearchETSI", "S&earch for ETSI 300 468 integer code"));
    c.append(Check(1027, "cbDontAddTextIfETSINumberFound", "Don't add &text if ETSI number found"));
    c.append(Check(1027, "cbOnlyUseLanguageFromLanguageFile", "O&nly use language from language file"));
    c.append(Choice(1056, "rgLineBreak", "Blank Line Handling",
                    {QStringLiteral("&Reduce successive to 1 blank line"), QStringLiteral("Re&move all blank lines"),
                     QStringLiteral("&Preserve all blank lines")},
                    0, true));
    c.append(Choice(
        1056, "rgLineBreakTarget", "Blank Line Handling Target",
        {QStringLiteral("S&tartParagraphs and EndParagraphs only"), QStringLiteral("The &whole resulting Description")},
        0, true));
    c.append(Choice(1043, "rgRatingOutput", "Output",
                    {QStringLiteral("Ra&ting system(Country) from language file"), QStringLiteral("A&ll ratings")}, 0,
                    true));
    c.append(Choice(1043, "rgRatingFormat", "Format",
                    {QStringLiteral("&Value"), QStringLiteral("Value/S&ystem(Country)")}, 0, true));
    c.append(Edit(1044, "edtStarOff", "Sta&r Off:", QString(QChar(0x2606))));
    c.append(Edit(1044, "edtStarOn", "Star O&n:", QString(QChar(0x2605))));
    c.append(Check(1044, "cbDoNormalizeStarRating", "Normali&ze to out of (stars):"));
    QStringList stars;
    // The star choices run from "2" to "18", so the default index 3 selects "5".
    for (int i = 2; i <= 18; ++i)
        stars.append(QString::number(i));
    c.append(Choice(1044, "coNormalizeStarRatingToIndex", "", stars, 3, false));
    c.append(Edit(1050, "edtSeasonOutput", "S&eason Output:", QStringLiteral("[#]")));
    c.append(Edit(1050, "edtEpisodeOutput", "E&pisode Output:", QStringLiteral("(#)")));
    c.append(Edit(1050, "edtPartOutput", "Par&t Output:", QStringLiteral("{#}")));
    c.append(Edit(1050, "edtDelimiter", "De&limiter (Season/Episode/Part):", QStringLiteral("/")));
    c.append(Edit(1050, "edtOutOfDelimiter", "Totals (O&ut Of) Delimiter:", QStringLiteral(":")));
    c.append(Choice(1050, "coSeasonHandlingIndex", "Seaso&n:",
                    {QStringLiteral("Display if present"), QStringLiteral("Never Display"),
                     QStringLiteral("Display Year if Empty"), QStringLiteral("Prefer Year")},
                    0, false));
    c.append(Check(1050, "cbIgnoreSeasonIfNoEpisode", "Igno&re Season if no Episode"));
    c.append(Check(1050, "cbIgnorePart", "Ignore Part"));
    c.append(Check(1050, "cbIgnoreSeasonOutOf", "&Ignore Season Totals"));
    c.append(Check(1050, "cbIgnoreEpisodeOutOf", "I&gnore Episode Totals"));
    // Index 0 is "Default" and indices 1 to 7 stand for 2 to 8 digits, which DigitsWidth turns
    // into a width by adding one.
    QStringList digits{QStringLiteral("Default")};
    for (int i = 2; i <= 8; ++i)
        digits.append(QString::number(i));
    c.append(Choice(1050, "coDigitsIndex", "Digits in Nu&mbers:", digits, 0, false));
    c.append(Edit(1057, "edtSeasonEpisodeTags", "Season,E&pisode Search Tags:", QStringLiteral("S,E")));
    c.append(Edit(1057, "edtIgnoreChars", "Characters to &ignore between Tag/Number:", QStringLiteral(":([=-.")));
    c.append(Edit(1057, "edtMaxIgnoreChars", "&Max:", QStringLiteral("3")));
    c.append(Edit(1057, "edtOnscreenOutOfSeparator", "Totals (Out o&f) separator:", QStringLiteral("/")));
    // The default index 1 matches the default of TEpisodeBothManager::InconstenciesHandling, which
    // is the onscreen numbers.
    c.append(Choice(1057, "rgInconstenciesHandling", "On Inconsticiences use",
                    {QStringLiteral("&None"), QStringLiteral("Ons&creen"), QStringLiteral("xmlt&v_ns")}, 1, true));
    // The default delimiter is 27 hyphens.
    c.append(Edit(1058, "edtStartEndDelimiter", "Start/End &Delimiter of Review:", QString(27, QLatin1Char('-'))));
    c.append(Edit(1052, "edtSomeText", "&Key in any text:", QStringLiteral("Tavo - ")));
    c.append(Edit(1030, "edtDateFormat", "For&mat:", QStringLiteral("dd-mm-yyyy")));
    c.append(Choice(1055, "coOpenEpisodeInterpretation",
                    "&Interpretation:", {QStringLiteral("onscreen"), QStringLiteral("xmltv_ns")}, 0, false));
}

QList<TFormatControl> BuildControls()
{
    QList<TFormatControl> c;
    for (const TFormatItem& item : FormatItems) {
        // Names end in the item number, in FormatItems order, for example "cbUseDescriptor1024"
        // and "edtFinalOutput1024".
        const QString number = QString::number(item.Number);
        if (HasDescriptor(item.Number))
            c.append({QStringLiteral("cbUseDescriptor") + number,
                      K::fckCheck,
                      item.Number,
                      QStringLiteral("Use &Descriptor"),
                      QStringLiteral("0"),
                      {},
                      false});
        // A final output starts as "#".
        if (HasFinalOutput(item.Number))
            c.append({QStringLiteral("edtFinalOutput") + number,
                      K::fckEdit,
                      item.Number,
                      QStringLiteral("&Final Output:"),
                      QStringLiteral("#"),
                      {},
                      false});
    }
    // The single-page controls follow all the per-item ones.
    AddSinglePageControls(c);
    return c;
}

const QHash<QString, int>& ControlIndex()
{
    // Built once, on the first lookup, from the list FormatControls holds.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const QList<TFormatControl>& controls = FormatControls();
        // Keys are lower-cased so FindFormatControl can match any spelling. Each value is a
        // position in the static list.
        for (int i = 0; i < controls.size(); ++i)
            h.insert(controls[i].Name.toLower(), i);
        return h;
    }();
    return index;
}

int ToInteger(const QString& value, const QString& name)
{
    bool ok = false;
    // Surrounding white space is ignored, so " 2 " reads as 2. Anything else that does not read
    // raises EConvertError naming the value and the control.
    const int n = value.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'") + value + QStringLiteral("' is not a valid integer value for ") + name);
    return n;
}

QString ReadControlValue(const TFormatControl& control, const QString& value)
{
    // Edit texts are taken verbatim, empty ones included.
    if (control.Kind == K::fckEdit)
        return value;
    const int n = ToInteger(value, control.Name);
    // Any nonzero number checks the box, so "2" is stored as "1".
    if (control.Kind == K::fckCheck)
        return n != 0 ? QStringLiteral("1") : QStringLiteral("0");
    // A choice index must fall inside its list, so "3" fails for the three-entry
    // rgInconstenciesHandling.
    if (n < 0 || n >= control.Choices.size())
        throw EConvertError(QStringLiteral("List index out of bounds (") + QString::number(n) +
                            QStringLiteral(") for ") + control.Name);
    // The index is rewritten in decimal, so " 01 " is stored as "1".
    return QString::number(n);
}

} // namespace

const QList<TFormatControl>& FormatControls()
{
    // As a function-local static, this is built once on the first call, and later calls return the
    // same list.
    static const QList<TFormatControl> controls = BuildControls();
    return controls;
}

const TFormatControl* FindFormatControl(const QString& name)
{
    const auto it = ControlIndex().constFind(name.toLower());
    // The pointer refers into the static list and stays valid for the rest of the run.
    return it == ControlIndex().cend() ? nullptr : &FormatControls()[*it];
}

TFormatValues DefaultFormatValues()
{
    TFormatValues values;
    // Groups stay empty. Each control's Default is stored under its exact name.
    for (const TFormatControl& control : FormatControls())
        values.Values.insert(control.Name, control.Default);
    return values;
}

void ReadFormatValues(const TStrStrings& file, TFormatValues& values)
{
    for (int g = 0; g < DisplayGroupCount; ++g) {
        TWords items;
        file.GetIntValues(WhereToDisplay, QString::number(g), items);
        TWords& group = values.Groups[size_t(g)];
        // Each group is cleared before refilling, so nothing of its previous contents survives.
        group.clear();
        for (const uint16_t item : items) {
            // Item numbers that ItemLogIndex does not know are dropped without error.
            if (ItemLogIndex(item) >= 0)
                group.append(item);
        }
    }
    const QStringList* lines = file.GetSection(HowToDisplay);
    // With no "HowToDisplay" section, every control value keeps what values already held.
    if (!lines)
        return;
    for (const QString& line : *lines) {
        // Values are stored under the control's own spelling, so a line "EDTDELIMITER" sets
        // "edtDelimiter". If a conversion error is thrown midway, the lines before it have already
        // been applied.
        const TFormatControl* control = FindFormatControl(LineName(line).toString());
        if (control)
            values.Values.insert(control->Name, ReadControlValue(*control, LineValue(line).toString()));
    }
}

TStrStrings WriteFormatValues(const TFormatValues& values)
{
    TStrStrings file;
    // Empty values are kept, so an empty edit such as a blank delimiter is written rather than
    // lost.
    file.AllowEmptyValues = true;
    for (int g = 0; g < DisplayGroupCount; ++g) {
        const TWords& group = values.Groups[size_t(g)];
        // Empty groups get no entry.
        if (!group.isEmpty())
            file.SetIntValues(WhereToDisplay, QString::number(g), group);
    }
    // Every control is written in list order, with its Default when values has no entry. Entries
    // naming no control are not written.
    for (const TFormatControl& control : FormatControls())
        file.SetValue(HowToDisplay, control.Name, values.Values.value(control.Name, control.Default));
    return file;
}

bool ItemAllowedInGroup(uint16_t item, int group)
{
    // Groups 0 and 1 are composed around the title and groups 2 and 3 around the sub-title (see
    // ComposeLine). Any other group accepts both items.
    return !((item == 1056 || item == 1058) && group >= 0 && group <= 3);
}

QString FormatFilePath(const QString& formatFile)
{
    // Any slash or backslash makes the text a path, used as given whether relative or not.
    if (formatFile.contains(QLatin1Char('/')) || formatFile.contains(QLatin1Char('\\')))
        return formatFile;
    // A bare name is appended directly to EPGFormatsFolder.
    return EPGFormatsFolder() + formatFile;
}

bool IsDeliveredFormat(const QString& formatFile, const QStringList& delivered)
{
    // Only the file name part is compared, so a path ending in "Foo.xml" matches "foo.xml".
    const QString name = QFileInfo(formatFile).fileName();
    for (const QString& d : delivered) {
        if (name.compare(d, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList ReadDeliveredFormats(const QString& listFile)
{
    QFile file(listFile);
    // A file that cannot be opened gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Lines are split at line feeds, and trimmed also removes a trailing carriage return and
        // spaces.
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

/*
 * Composes each programme's title, sub-title and description from its EPG data and a format.
 * InitializeForNewFile loads the extra language, language and format stores and pushes their
 * settings into the item managers. FItemManagers maps item numbers to those managers, and
 * FIsIconItem sends icon items to IconManager instead. For each programme, the Add calls fill the
 * managers, and Format builds Title from groups 0 and 1 and Event from groups 2 and 3. Description
 * is built from paragraph groups 4 to 8, then groups 9 and 10 around the description text, then
 * paragraph groups 11 to 15, optionally passed through the blank-line handling.
 * InitializeForNewProgramme resets every manager for the next programme.
 */
#include "format/class_EPGParse.h"

#include "core/UFolders.h"
#include "core/UStringLength.h"
#include "core/UGlobals.h"
#include "core/UJobSettings.h"
#include "core/URunState.h"

#include <QFileInfo>

#include <utility>

namespace {

const QString HowToDisplay = QStringLiteral("HowToDisplay");
const QString Descriptors = QStringLiteral("Descriptors");
const QString TextIcons = QStringLiteral("TextIcons");
const QString Misc = QStringLiteral("Misc");
const QString Genre = QStringLiteral("Genre");
const QString LanguageCodeKey = QStringLiteral("Language (2 letters, ISO 639)");

// The items whose "cbUseDescriptor" setting ApplyFormat reads.
constexpr std::array<uint16_t, 25> DescriptorItems = {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032,
                                                      1033, 1034, 1036, 1038, 1040, 1042, 1043, 1044, 1045,
                                                      1046, 1047, 1048, 1049, 1050, 1053, 1054};

QString Key(const char* stem, uint16_t item)
{
    // Key("edtFinalOutput", 1050) gives "edtFinalOutput1050".
    return QLatin1String(stem) + QString::number(item);
}

bool IsEndOfSentence(QChar c)
{
    // Commas and colons also count as sentence ends, so a sub-title ending in one gets no period.
    return c == QLatin1Char('!') || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char(':') ||
           c == QLatin1Char(';') || c == QLatin1Char('?');
}

} // namespace

TEPGParse::TEPGParse()
{
    // Whether an item is an icon item is worked out once here rather than on every lookup.
    for (uint16_t item = FirstItemNumber; item <= LastItemNumber; ++item)
        FIsIconItem[item - FirstItemNumber] = TIconManager::IsIconItem(item);
    // Managers are indexed from FirstItemNumber, so item 1024 sits at index 1024 -
    // FirstItemNumber.
    auto set = [this](TCustomInfoManager& m, uint16_t item) { FItemManagers[item - FirstItemNumber] = &m; };
    set(Actors, 1024);
    set(Adapters, 1025);
    set(Category, 1027);
    set(Commentators, 1028);
    set(Country, 1029);
    set(Date, 1030);
    set(Directors, 1031);
    set(EpisodeOnScreen, 1032);
    set(Guests, 1033);
    set(Language, 1034);
    set(ProgramLength, 1036);
    set(OriginalLanguage, 1038);
    set(Presenters, 1040);
    set(Producers, 1042);
    set(Ratings, 1043);
    set(StarRating, 1044);
    set(VideoAspect, 1046);
    set(VideoQuality, 1048);
    set(Writers, 1049);
    set(Episode_xmltv_ns, 1050);
    set(Composers, 1053);
    set(Editors, 1054);
    set(OpenEpisode, 1055);
    set(EpisodeBoth, 1057);
    set(ReviewText, 1058);
    // Leaves every manager empty before the first file.
    InitializeForNewProgramme();
}

// ---------------------------------------------------------------------------------------------------------
// Loading

void TEPGParse::InitializeForNewFile(const TJobSettings& job)
{
    // The logs are reset before loading, so messages from loading belong to this file.
    LogList.clear();
    FileLog().InitializeForNewFile();
    // Loading may throw, and then the job settings below are not applied.
    LoadFormat(job.FormatLanguageFile, job.FormatFile, job.ExtraLanguageFile);
    manTitle.UseLanguageFromLanguageFile = job.TitleSelect;
    manEvent.UseLanguageFromLanguageFile = job.SubtitleSelect;
    manDescription.UseLanguageFromLanguageFile = job.DescriptionSelect;
    MoveSubtitleMode = job.XMLTVSubtitleMoveIndex;
    Category.ClearNoHits();
    InitializeForNewProgramme();
}

namespace {

void CheckFileExists(const QString& folder, const QString& fileName)
{
    if (QFileInfo(folder + fileName).isFile())
        return;
    // ErrorType is set before throwing. The message names the file without its folder.
    ErrorType = 15;
    throw TavoException(QStringLiteral("ERROR: File not Found: ") + fileName);
}

} // namespace

void TEPGParse::LoadStore(TStrStrings& store, const QString& folder, const QString& fileName)
{
    PLOG(QStringLiteral("Loading ") + folder + fileName);
    // Set before loading so that entries with empty values are kept.
    store.AllowEmptyValues = true;
    store.LoadFromXMLFile(folder + fileName);
    // Reached only when loading returns.
    PLOG(QStringLiteral("Success!"));
}

void TEPGParse::LoadFormat(const QString& languageFile, const QString& formatFile, const QString& extraLanguageFile)
{
    const QString languageFolder = LanguageFolder();
    const QString formatsFolder = EPGFormatsFolder();
    // The extra language file is checked and loaded first, so a missing language or format file is
    // reported only after it has been read.
    CheckFileExists(languageFolder, extraLanguageFile);
    {
        // The extra store lives only in this block. Only its genres and language code are kept.
        TStrStrings extra;
        LoadStore(extra, languageFolder, extraLanguageFile);
        for (int i = 0; i < GenreCount; ++i)
            Category.SetExtraGenres(i, extra.GetStrValue(Genre, QString::number(GenreCodes[size_t(i)])));
        Category.ExtraLanguageFileLanguage = extra.GetStrValue(Misc, LanguageCodeKey);
    }
    CheckFileExists(languageFolder, languageFile);
    CheckFileExists(formatsFolder, formatFile);
    TStrStrings language;
    TStrStrings format;
    LoadStore(language, languageFolder, languageFile);
    LoadStore(format, formatsFolder, formatFile);
    // ApplyLanguage runs after ApplyFormat, so its settings, such as UseDescriptor off for items
    // 1055 and 1057, override the format's.
    ApplyFormat(format);
    ApplyLanguage(language);
}

void TEPGParse::ApplyFormat(const TStrStrings& f)
{
    // Counts how often item 1027 appears across all groups. Format runs the ETSI search only when
    // the count is 0.
    CategoryAddedCount = 0;
    for (int g = 0; g < DisplayGroupCount; ++g) {
        f.GetIntValues(QStringLiteral("WhereToDisplay"), QString::number(g), FFormat[size_t(g)]);
        CategoryAddedCount += int32_t(FFormat[size_t(g)].count(uint16_t(1027)));
    }
    const QString& h = HowToDisplay;
    FSomeText = f.GetStrValue(h, QStringLiteral("edtSomeText"));
    FBlankLineHandling = f.GetValue(h, QStringLiteral("rgLineBreak"), int32_t(0));
    FBlankLineHandlingTarget = f.GetValue(h, QStringLiteral("rgLineBreakTarget"), int32_t(0));

    for (const uint16_t item : DescriptorItems) {
        // Only item 1027 defaults to using its descriptor.
        const bool use = f.GetValue(h, Key("cbUseDescriptor", item), item == 1027);
        // Items 1026, 1045 and 1047 keep their descriptor flags on IconManager rather than on a
        // manager.
        if (item == 1026)
            IconManager.UseDescriptorAudio = use;
        else if (item == 1045)
            IconManager.UseDescriptorSubtitles = use;
        else if (item == 1047)
            IconManager.UseDescriptorVideoColor = use;
        else if (TCustomInfoManager* m = FItemManagers[item - FirstItemNumber])
            m->UseDescriptor = use;
    }
    // Icon items keep their final output on IconManager, with "#" when the key is missing. Other
    // items read it into their manager, and items with neither are skipped.
    auto readFinalOutput = [&](uint16_t item) {
        const int icon = TIconManager::FinalOutputIndex(item);
        if (icon >= 0)
            IconManager.IconFinalOutputs[size_t(icon)] =
                f.GetValue(h, Key("edtFinalOutput", item), QStringLiteral("#"));
        else if (TCustomInfoManager* m = FItemManagers[item - FirstItemNumber])
            m->FinalOutput = f.GetStrValue(h, Key("edtFinalOutput", item));
    };
    // Items 1024 to 1050, 1053 and 1054 are read here. Item 1055 gets its final output separately
    // below.
    for (uint16_t item = 1024; item <= 1050; ++item)
        readFinalOutput(item);
    for (const uint16_t item : {uint16_t(1053), uint16_t(1054)})
        readFinalOutput(item);

    ReviewText.StartEndDelimiter = f.GetValue(h, QStringLiteral("edtStartEndDelimiter"), QStringLiteral("------"));
    Actors.ActorOutput = f.GetValue(h, QStringLiteral("edtActorOutput"), QStringLiteral("#actor (#role)"));
    Date.DateFormat = f.GetValue(h, QStringLiteral("edtDateFormat"), QStringLiteral("dd-mm-yyyy"));
    Category.SearchETSI = f.GetValue(h, QStringLiteral("cbSearchETSI"), false);
    Category.DontAddTextIfETSINumberFound = f.GetValue(h, QStringLiteral("cbDontAddTextIfETSINumberFound"), false);
    Category.OnlyUseLanguageFromLanguageFile =
        f.GetValue(h, QStringLiteral("cbOnlyUseLanguageFromLanguageFile"), false);

    TEpisode_xmltv_nsManager& e = Episode_xmltv_ns;
    e.SeasonFormat = f.GetStrValue(h, QStringLiteral("edtSeasonOutput"));
    e.EpisodeFormat = f.GetStrValue(h, QStringLiteral("edtEpisodeOutput"));
    e.PartFormat = f.GetStrValue(h, QStringLiteral("edtPartOutput"));
    e.Delimiter = f.GetStrValue(h, QStringLiteral("edtDelimiter"));
    e.OutOfDelimiter = f.GetStrValue(h, QStringLiteral("edtOutOfDelimiter"));
    e.SeasonHandling = f.GetValue(h, QStringLiteral("coSeasonHandlingIndex"), int32_t(shDisplayIfPresent));
    e.IgnorePart = f.GetValue(h, QStringLiteral("cbIgnorePart"), false);
    e.IgnoreSeasonIfNoEpisode = f.GetValue(h, QStringLiteral("cbIgnoreSeasonIfNoEpisode"), true);
    e.IgnoreSeasonOutOf = f.GetValue(h, QStringLiteral("cbIgnoreSeasonOutOf"), false);
    e.IgnoreEpisodeOutOf = f.GetValue(h, QStringLiteral("cbIgnoreEpisodeOutOf"), false);
    e.DigitsIndex = f.GetValue(h, QStringLiteral("coDigitsIndex"), int32_t(0));
    // CopyFrom follows all the settings above, so both managers get item 1050's formatting
    // settings. FinalOutput is not copied.
    OpenEpisode.CopyFrom(e);
    EpisodeBoth.CopyFrom(e);
    OpenEpisode.FinalOutput = f.GetStrValue(h, Key("edtFinalOutput", 1055));
    OpenEpisode.Interpretation = f.GetValue(h, QStringLiteral("coOpenEpisodeInterpretation"), int32_t(ipOnscreen));

    // Tags and separator lose white space and are upper-cased, like the texts AddOnscreen stores,
    // so that they can match them. IgnoreChars is kept as written.
    EpisodeBoth.SeasonEpisodeTags =
        RemoveWhiteSpaceUpper(f.GetValue(h, QStringLiteral("edtSeasonEpisodeTags"), QStringLiteral("S,E")));
    EpisodeBoth.IgnoreChars = f.GetValue(h, QStringLiteral("edtIgnoreChars"), QStringLiteral(":([=-."));
    EpisodeBoth.OnscreenOutOfSeparator =
        RemoveWhiteSpaceUpper(f.GetValue(h, QStringLiteral("edtOnscreenOutOfSeparator"), QStringLiteral("/")));
    // Any integer is accepted here, and TEpisodeBothManager::AppendValue clamps it when it is
    // used.
    EpisodeBoth.MaxIgnoreChars = f.GetValue(h, QStringLiteral("edtMaxIgnoreChars"), int32_t(3));
    EpisodeBoth.InconstenciesHandling = f.GetValue(h, QStringLiteral("rgInconstenciesHandling"), int32_t(1));

    Ratings.RatingOutput = f.GetValue(h, QStringLiteral("rgRatingOutput"), int32_t(1));
    Ratings.RatingFormat = f.GetValue(h, QStringLiteral("rgRatingFormat"), int32_t(1));
    StarRating.StarOff = f.GetValue(h, QStringLiteral("edtStarOff"), QStringLiteral("0"));
    StarRating.StarON = f.GetValue(h, QStringLiteral("edtStarOn"), QStringLiteral("X"));
    StarRating.DoNormalizeStarRating = f.GetValue(h, QStringLiteral("cbDoNormalizeStarRating"), false);
    StarRating.NormalizeStarRatingToIndex = f.GetValue(h, QStringLiteral("coNormalizeStarRatingToIndex"), int32_t(3));
}

void TEPGParse::ApplyLanguage(const TStrStrings& l)
{
    // Labels are looked up in the "Descriptors" section by their English text, such as "Actor:".
    auto label = [&l](const char* name) { return l.GetStrValue(Descriptors, QLatin1String(name)); };
    // Sets the singular and plural label of a manager.
    auto credits = [&](TCreditsManager& m, const char* one, const char* many) {
        m.Descriptor = label(one);
        m.PluralisDescriptor = label(many);
    };
    credits(Actors, "Actor:", "Actors:");
    credits(Directors, "Director:", "Directors:");
    credits(Writers, "Writer:", "Writers:");
    credits(Adapters, "Adapter:", "Adapters:");
    credits(Producers, "Producer:", "Producers:");
    credits(Presenters, "Presenter:", "Presenters:");
    credits(Commentators, "Commentator:", "Commentators:");
    credits(Guests, "Guest:", "Guests:");
    credits(Composers, "Composer:", "Composers:");
    credits(Editors, "Editor:", "Editors:");
    credits(Ratings, "Rating:", "Ratings:");
    // The "Guest:" label is also given to Actors as GuestDescriptor.
    Actors.GuestDescriptor = label("Guest:");
    Country.Descriptor = label("Country:");
    Language.Descriptor = label("Language:");
    OriginalLanguage.Descriptor = label("Original Language:");
    Category.Descriptor = label("Genre:");
    Date.Descriptor = label("Date:");
    Episode_xmltv_ns.Descriptor = label("Episode Number:");
    // Both episode items share the "Episode Number:" label.
    EpisodeOnScreen.Descriptor = label("Episode Number:");
    ProgramLength.Descriptor = label("Length:");
    StarRating.Descriptor = label("Star Rating:");
    VideoAspect.Descriptor = label("Video Aspect:");
    VideoQuality.Descriptor = label("Video Quality:");
    ReviewText.SourceDescriptor = label("Source (Review):");
    ReviewText.ReviewerDescriptor = label("Reviewer (Review):");
    // Items 1055 and 1057 never show a descriptor.
    OpenEpisode.UseDescriptor = false;
    EpisodeBoth.UseDescriptor = false;

    for (int bit = 0; bit < IconTextCount; ++bit) {
        const QString key = TIconManager::IconTextKey(bit);
        // Bits without a key get an empty text, with no lookup.
        IconManager.IconTexts[size_t(bit)] = key.isEmpty() ? QString() : l.GetStrValue(TextIcons, key);
    }
    IconManager.DescriptorAudio = l.GetStrValue(TextIcons, QStringLiteral("Audio:"));
    IconManager.DescriptorSubtitles = l.GetStrValue(TextIcons, QStringLiteral("Subtitles:"));
    IconManager.DescriptorVideoColor = l.GetStrValue(TextIcons, QStringLiteral("Video Color:"));

    // One language code from the language file is shared by the category, title, sub-title and
    // description managers.
    const QString code = l.GetStrValue(Misc, LanguageCodeKey);
    Category.LanguageFileLanguage = code;
    manTitle.LanguageFileLanguage = code;
    manEvent.LanguageFileLanguage = code;
    manDescription.LanguageFileLanguage = code;
    Ratings.AddSystemCountry(l.GetStrValue(Misc, QStringLiteral("Rating system (Country)")));
    ProgramLength.Units.Minutes = l.GetStrValue(Misc, QStringLiteral("minutes"));
    ProgramLength.Units.Hours = l.GetStrValue(Misc, QStringLiteral("hours"));
    ProgramLength.Units.Seconds = l.GetStrValue(Misc, QStringLiteral("seconds"));
    for (int i = 0; i < GenreCount; ++i)
        Category.SetGenres(i, l.GetStrValue(Genre, QString::number(GenreCodes[size_t(i)])));
}

// ---------------------------------------------------------------------------------------------------------
// Per programme

void TEPGParse::InitializeForNewProgramme()
{
    // Content is reset so that a programme without category output reports none.
    Content = 0;
    manTitle.InitializeForNewProgramme();
    manEvent.InitializeForNewProgramme();
    manDescription.InitializeForNewProgramme();
    // Every registered manager is reset, including the three episode managers, whose Date is
    // cleared.
    for (TCustomInfoManager* m : FItemManagers) {
        if (m)
            m->InitializeForNewProgramme();
    }
    IconManager.InitializeForNewProgramme();
    IconUrl.InitializeForNewProgramme();
    ReviewUrl.InitializeForNewProgramme();
}

void TEPGParse::AddEpisodeNum(const QString& system, const QString& text)
{
    // The system name is trimmed of blanks and control characters before it is compared.
    const QStringView trimmed = TrimControls(QStringView(system));
    // Guides write the systems in lower case: the exact comparison finds them without case folding.
    const bool isXmltv_ns = trimmed == u"xmltv_ns" || SameTextIgnoringCase(trimmed, u"xmltv_ns");
    if (isXmltv_ns) {
        // An xmltv_ns number goes both to item 1050 and to the combined item 1057.
        Episode_xmltv_ns.Add(text);
        EpisodeBoth.Add(text);
    } else if (trimmed == u"onscreen" || SameTextIgnoringCase(trimmed, u"onscreen")) {
        // An onscreen text goes to item 1032 as given and to item 1057 normalized.
        EpisodeOnScreen.Add(text);
        EpisodeBoth.AddOnscreen(text);
    } else {
        // Any other system goes to item 1055 untrimmed. Add2 trims it and keeps only the first
        // non-empty value.
        OpenEpisode.Add2(text, system);
    }
}

void TEPGParse::AddDate(const QString& text)
{
    // The date feeds item 1030 and gives the three episode managers a year for their season
    // handling. Each call replaces the previous date there.
    Date.Add(text);
    Episode_xmltv_ns.SetDate(text);
    OpenEpisode.SetDate(text);
    EpisodeBoth.SetDate(text);
}

QString TEPGParse::ItemText(uint16_t itemNumber)
{
    QString text;
    AppendItemText(itemNumber, text);
    return text;
}

void TEPGParse::AppendItemText(uint16_t itemNumber, QString& out, QStringView separator)
{
    // Numbers outside the item table append nothing.
    if (itemNumber < FirstItemNumber || itemNumber > LastItemNumber)
        return;
    switch (itemNumber) {
    case 1052:
        // Item 1052 appends the format's fixed text, with its separator, only when that text is
        // not empty.
        if (!FSomeText.isEmpty())
            AppendAll(out, {separator, FSomeText});
        return;
    case 1056:
        // Item 1056 always appends a line break.
        AppendAll(out, {separator, LineBreakText()});
        return;
    case 1027:
        Category.AppendResult(out, separator);
        // Showing item 1027 also records the content code that the category manager found.
        Content = Category.ContentFound;
        return;
    default:
        break;
    }
    // Icon items go to IconManager first. An item with neither an icon nor a manager appends
    // nothing.
    if (FIsIconItem[itemNumber - FirstItemNumber])
        IconManager.AppendIconText(itemNumber, out, separator);
    else if (TCustomInfoManager* m = FItemManagers[itemNumber - FirstItemNumber])
        m->AppendResult(out, separator);
}

// The separator is a space only once out has grown past start. The group's first text therefore
// gets none, and an item that appends nothing adds no stray space, so items giving "A", "" and "B"
// produce "A B".
void TEPGParse::AppendGroup(int group, QString& out, qsizetype start)
{
    // Read only: an empty list asked for mutable access would be detached anew each time.
    for (const uint16_t item : std::as_const(FFormat[size_t(group)]))
        AppendItemText(item, out, out.size() > start ? QStringView(u" ") : QStringView());
}

void TEPGParse::BuildParagraphs(int firstGroup, QString& block)
{
    // block is cleared, and groups firstGroup to firstGroup + 4 each become at most one paragraph.
    // An empty group adds nothing.
    SetLength(block, 0);
    for (int g = firstGroup; g < firstGroup + 5; ++g) {
        const qsizetype start = block.size();
        AppendGroup(g, block, start);
        // A paragraph ends with a line break, unless it is one.
        if (block.size() > start && QStringView(block).mid(start) != LineBreakText())
            block += LineBreakText();
    }
}

namespace {

// The import keeps the texts of the last programme, sharing their storage: a shared text starts again in
// storage of its own, as large as before, rather than growing step by step.
void StartText(QString& text)
{
    // A buffer that no other string shares is reused by cutting its length to 0.
    if (text.isDetached()) {
        SetLength(text, 0);
        return;
    }
    const qsizetype capacity = text.capacity();
    text = QString();
    text.reserve(capacity);
}

// The composed title or sub-title loses blanks and control characters at both ends, in place.
void TrimInPlace(QString& text)
{
    const QStringView trimmed = TrimControls(QStringView(text));
    if (trimmed.size() == text.size())
        return;
    // The trimmed view points into text, so its offset is the number of characters trimmed at the
    // front. Cutting the end first keeps that offset valid: "  Ab " has begin 2 and size 2,
    // becomes "  Ab", then "Ab".
    const qsizetype begin = trimmed.data() - text.constData();
    const qsizetype size = trimmed.size();
    text.truncate(begin + size);
    text.remove(0, begin);
}

} // namespace

void TEPGParse::Format()
{
    QString subTitle = manEvent.GetValue();
    QString description = manDescription.GetValue();
    // Any nonzero mode takes the sub-title out of Event. Only modes 2 and 3 move it into the
    // description, and other modes drop it.
    if (!subTitle.isEmpty() && MoveSubtitleMode != 0) {
        if (MoveSubtitleMode == 2 || MoveSubtitleMode == 3)
            MoveSubtitle(subTitle, description);
        subTitle.clear();
    }

    ComposeLine(Title, 0, manTitle.GetValue());
    ComposeLine(Event, 2, subTitle);
    ComposeDescription(description);

    // When a group shows item 1027, AppendItemText has already set Content. Otherwise the ETSI
    // search sets it here, if it is enabled.
    if (CategoryAddedCount == 0 && Category.SearchETSI) {
        Category.SearchContent();
        Content = Category.ContentFound;
    }
}

void TEPGParse::MoveSubtitle(QString& subTitle, QString& description) const
{
    // The sub-title must not be empty, as back() reads its last character. "Pilot" becomes
    // "Pilot.", while "Pilot!" stays as it is.
    if (!IsEndOfSentence(subTitle.back()))
        subTitle += QLatin1Char('.');
    // An empty description becomes the sub-title alone. Otherwise mode 2 puts the sub-title before
    // the description and mode 3 after it, separated by a line break.
    if (description.isEmpty())
        description = subTitle;
    else if (MoveSubtitleMode == 2)
        description = subTitle + LineBreakText() + description;
    else
        description = description + LineBreakText() + subTitle;
}

void TEPGParse::ComposeLine(QString& line, int firstGroup, const QString& text)
{
    // StartText rather than a plain clear, so that a buffer shared with the import gets storage of
    // its own.
    StartText(line);
    // Group firstGroup goes before the text and group firstGroup + 1 after it.
    AppendGroup(firstGroup, line);
    AppendWithSpace(line, text);
    AppendGroup(firstGroup + 1, line);
    // Blanks left at either end, for example by empty groups or an empty text, are removed.
    TrimInPlace(line);
}

void TEPGParse::ComposeDescription(const QString& description)
{
    // Modes 0 and 1 run the blank-line pass. Mode 2, or any other value, leaves line breaks as
    // composed.
    const bool pass = FBlankLineHandling >= 0 && FBlankLineHandling < 2;
    // Target 0 passes only the two paragraph blocks and leaves the middle untouched. Target 1
    // passes the whole text once.
    const bool passBlocks = pass && FBlankLineHandlingTarget == 0;
    const bool passWhole = pass && FBlankLineHandlingTarget == 1;

    // The middle comes first, as the paragraphs around it are asked for their items after it.
    SetLength(FMiddle, 0);
    AppendGroup(9, FMiddle);
    AppendWithSpace(FMiddle, description);
    AppendGroup(10, FMiddle);

    StartText(Description);
    // Composed in the other buffer when the whole text goes through the blank-line pass into Description.
    QString& text = passWhole ? FWhole : Description;
    SetLength(text, 0);
    BuildParagraphs(4, FBlock);
    AppendBlock(text, passBlocks);
    text += QStringView(FMiddle);
    BuildParagraphs(11, FBlock);
    // A line break is added before the second block only when both it and the text so far are
    // non-empty.
    if (!FBlock.isEmpty() && !text.isEmpty())
        text += LineBreakText();
    AppendBlock(text, passBlocks);
    if (passWhole)
        BlankLinePass(FWhole, FBlankLineHandling, Description);
}

void TEPGParse::AppendBlock(QString& text, bool pass) const
{
    if (pass)
        AppendBlankLinePass(FBlock, FBlankLineHandling, text);
    else
        text += QStringView(FBlock);
}

QString TEPGParse::BlankLinePass(const QString& text, int32_t mode)
{
    QString out;
    BlankLinePass(text, mode, out);
    return out;
}

namespace {

bool IsLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// Writes the pieces of text between carriage returns and line feeds (each ends a piece, so a line break pair
// leaves an empty piece between its lines), trimmed, each as a line, through to. Mode 1 drops the empty
// pieces; mode 0 writes one blank line for a leading run of them and for a later run of two or more.
char16_t* WriteLines(QStringView text, int32_t mode, char16_t* to)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    qsizetype empties = 0;
    bool leading = true;
    auto writeBlankLine = [&] {
        // In mode 0, "A\r\nB" splits into "A", "" and "B". That is one empty piece between lines,
        // so there is no blank line. "A\r\n\r\nB" gives three empties and so one blank line.
        if (mode != 1 && empties > 0 && (leading || empties >= 2)) {
            *to++ = u'\r';
            *to++ = u'\n';
        }
        // The count of empty pieces starts over after each written line.
        empties = 0;
    };
    for (;;) {
        const char16_t* lineEnd = p;
        while (lineEnd != end && !IsLineEnd(*lineEnd))
            ++lineEnd;
        const QStringView piece = TrimControls(QStringView(p, lineEnd));
        // Pieces of only blanks or control characters count as empty.
        if (piece.isEmpty()) {
            ++empties;
        } else {
            writeBlankLine();
            leading = false;
            // Each kept piece is written trimmed and ends with "\r\n".
            to = CopyTo(to, piece);
            *to++ = u'\r';
            *to++ = u'\n';
        }
        if (lineEnd == end)
            break;
        // Each line end character ends exactly one piece, so "\r\n" leaves an empty piece between
        // its two characters.
        p = lineEnd + 1;
    }
    // Flushes a trailing run. In mode 0, two or more empties at the end give one blank line, and
    // so does a text of only empty pieces, since that run still counts as leading.
    writeBlankLine();
    return to;
}

} // namespace

void TEPGParse::BlankLinePass(QStringView text, int32_t mode, QString& out)
{
    // out is cleared first, because AppendBlankLinePass adds to whatever out holds.
    SetLength(out, 0);
    AppendBlankLinePass(text, mode, out);
}

void TEPGParse::AppendBlankLinePass(QStringView text, int32_t mode, QString& out)
{
    // An empty text appends nothing, not even a line break.
    if (text.isEmpty())
        return;
    // A trailing line break is dropped so that it does not count as empty pieces. WriteLines ends
    // the last line with its own "\r\n".
    if (text.size() > 1 && text.endsWith(LineBreakText()))
        text.chop(2);
    // Every character but the line ends may be kept, and each piece grows by at most one character.
    const qsizetype at = out.size();
    char16_t* const begin = GrowBy(out, 2 * text.size() + 2);
    // The length is then cut back to what WriteLines actually wrote.
    SetLength(out, at + (WriteLines(text, mode, begin) - begin));
}

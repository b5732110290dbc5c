/*
 * Tests the item managers that turn collected programme data into output text, together with the
 * small text helpers they build on. Each manager is filled through Add-style calls and then
 * rendered with GetValue or GetResult; GetResult adds the descriptor and the final-output template
 * around the value. Most tests run under FormatTest, so dates use the English (United Kingdom)
 * locale and the file log starts empty; a render that yields text bumps its item's count, which
 * Hits reads back. The category tests cover the genre-code search, its tie rule, its kept results
 * and the list of words that matched nothing.
 */
#include "TestFormatHelpers.h"

#include "format/TCategoryManager.h"

namespace {

// Separator the review text and the file log report put between their lines.
const QString CRLF = QStringLiteral("\r\n");

struct TemplateCase
{
    const char* Template;
    const char* Text;
    const char* Expected;
};

// Only the first '#' is replaced ("## #" gives "DE# #"); a template without '#' replaces the text
// outright; an empty template leaves the text unchanged.
TEST(FinalOutput, ReplacesOnlyTheFirstHashAndATemplateWithoutHashStandsAlone)
{
    const TemplateCase cases[] = {
        {"<#>", "DE", "<DE>"}, {"#", "DE", "DE"}, {"## #", "DE", "DE# #"}, {"fixed", "DE", "fixed"}, {"", "DE", "DE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyFinalOutput(QString::fromUtf8(c.Template), QString::fromUtf8(c.Text)),
                  QString::fromUtf8(c.Expected))
            << c.Template;
}

// The quick readings of ASCII texts give what Qt's general routines give, and hand everything else to them.
TEST(TextHelpers, QuickReadingsAgreeWithQt)
{
    // Covers leading zeros, nine and ten digits (9999999999 lies past the int32 range), signs,
    // surrounding blanks, empty text, letters and a non-ASCII digit; the value is compared only
    // where Qt accepted the text.
    const char* numbers[] = {"007", "123456789", "1234567890", "9999999999", "+5", "-5", " 5", "5 ", "", "x1", "٣"};
    for (const char* n : numbers) {
        const QString text = QString::fromUtf8(n);
        bool ok = false;
        bool okQt = false;
        const int32_t value = ToInt(text, &ok);
        const int32_t valueQt = QStringView(text).toInt(&okQt, 10);
        EXPECT_EQ(ok, okQt) << n;
        if (okQt) {
            EXPECT_EQ(value, valueQt) << n;
        }
    }
    // The pairs mix ASCII case, different lengths, empty text and non-ASCII letters whose case
    // folding differs from a plain upper or lower mapping.
    const char* pairs[][2] = {
        {"EN", "en"},          {"xmltv_ns", "XMLTV_NS"}, {"en", "de"}, {"en", "e"}, {"\u212Aelvin", "kelvin"},
        {"Straße", "STRASSE"}, {"Été", "éTÉ"},           {"", ""}};
    for (const auto& pair : pairs) {
        const QString a = QString::fromUtf8(pair[0]);
        const QString b = QString::fromUtf8(pair[1]);
        EXPECT_EQ(SameTextIgnoringCase(a, b), a.compare(b, Qt::CaseInsensitive) == 0) << pair[0] << " " << pair[1];
        // Starting from ">" checks that AppendCaseFolded appends to the target instead of
        // replacing it.
        QString folded = QStringLiteral(">");
        AppendCaseFolded(folded, a);
        EXPECT_EQ(folded, QLatin1Char('>') + a.toCaseFolded()) << pair[0];
    }
}

// A space goes in only when both sides are non-empty; a blank already at the end of the first text
// is kept, which gives two spaces.
TEST(JoinWithSpaceTest, SpaceOnlyBetweenTwoTexts)
{
    EXPECT_EQ(JoinWithSpace(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a b"));
    EXPECT_EQ(JoinWithSpace(QString(), QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(JoinWithSpace(QStringLiteral("a"), QString()), QStringLiteral("a"));
    EXPECT_EQ(JoinWithSpace(QStringLiteral("a "), QStringLiteral("b")), QStringLiteral("a  b"));
}

TEST(BankersRoundTest, HalvesGoToTheEvenNeighbour)
{
    // Exact halves go to the even neighbour on both sides of zero (-0.5 gives 0, -1.5 gives -2),
    // while values just off a half round to the nearer integer.
    const std::pair<double, int64_t> cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4}, {-0.5, 0},
                                                {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {7.0, 7}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(BankersRound(value), expected) << value;
}

using SimpleManagers = FormatTest;

TEST_F(SimpleManagers, FirstNonEmptyValueWinsAndDescriptorJoinsWithASpace)
{
    // The empty value added first is skipped, so DE wins over FR. The descriptor goes in front
    // with a space, a template with '#' wraps that whole text, and one without '#' replaces it.
    // All three renders count for item 1029.
    TSimpleInfoManager country(1029);
    country.Add(QString());
    country.Add(QStringLiteral("DE"));
    country.Add(QStringLiteral("FR"));
    country.UseDescriptor = true;
    country.Descriptor = QStringLiteral("Land");
    EXPECT_EQ(country.GetResult(), QStringLiteral("Land DE"));
    country.FinalOutput = QStringLiteral("<#>");
    EXPECT_EQ(country.GetResult(), QStringLiteral("<Land DE>"));
    country.FinalOutput = QStringLiteral("always");
    EXPECT_EQ(country.GetResult(), QStringLiteral("always"));
    EXPECT_EQ(Hits(1029), 3u);
}

TEST_F(SimpleManagers, EmptyValueRendersNothingEvenWithTemplateAndIsNotCounted)
{
    // With no value at all, neither the descriptor nor even a fixed template produces text, and
    // the item is not counted.
    TSimpleInfoManager country(1029);
    country.UseDescriptor = true;
    country.Descriptor = QStringLiteral("Country:");
    country.FinalOutput = QStringLiteral("fixed");
    EXPECT_EQ(country.GetResult(), QString());
    EXPECT_EQ(Hits(1029), 0u);
}

TEST_F(SimpleManagers, CreditsUseSingularOrPluralLabel)
{
    // One name takes the singular descriptor and two take the plural one; names are joined by ", "
    // and closed with "."; InitializeForNewProgramme empties the list again.
    TCreditsManager directors(1031);
    directors.UseDescriptor = true;
    directors.Descriptor = QStringLiteral("Director:");
    directors.PluralisDescriptor = QStringLiteral("Directors:");
    EXPECT_EQ(directors.GetResult(), QString());
    directors.Add(QStringLiteral("Ann Lee"));
    EXPECT_EQ(directors.GetResult(), QStringLiteral("Director: Ann Lee."));
    directors.Add(QStringLiteral("Bo Kim"));
    EXPECT_EQ(directors.GetResult(), QStringLiteral("Directors: Ann Lee, Bo Kim."));
    directors.InitializeForNewProgramme();
    EXPECT_EQ(directors.GetResult(), QString());
}

TEST_F(SimpleManagers, ActorsWithRolesAndGuests)
{
    // The default pattern brackets the role after the name and leaves the brackets out when there
    // is no role. The guest flag matches "yes" in any case, while "no" and empty are not guests,
    // and a guest gets GuestDescriptor in front of the formatted actor.
    TActorsManager actors(1024);
    actors.GuestDescriptor = QStringLiteral("Guest:");
    actors.Add3(QStringLiteral("Ann Lee"), QStringLiteral("Mary"), QString());
    actors.Add3(QStringLiteral("Bo Kim"), QString(), QStringLiteral("no"));
    actors.Add3(QStringLiteral("Cy Dee"), QStringLiteral("Host"), QStringLiteral("YES"));
    EXPECT_EQ(actors.GetValue(), QStringLiteral("Ann Lee (Mary), Bo Kim, Guest: Cy Dee (Host)."));

    // A custom pattern can put the role before the name; the guest still gets the descriptor in
    // front.
    TActorsManager custom(1024);
    custom.ActorOutput = QStringLiteral("#role: #actor");
    custom.GuestDescriptor = QStringLiteral("Guest:");
    custom.Add3(QStringLiteral("Ann Lee"), QStringLiteral("Mary"), QString());
    custom.Add3(QStringLiteral("Bo Kim"), QString(), QStringLiteral("yes"));
    EXPECT_EQ(custom.GetValue(), QStringLiteral("Mary: Ann Lee, Guest: Bo Kim."));

    // The name is put in first: a "#role" it brings along is the one replaced.
    TActorsManager odd(1024);
    odd.GuestDescriptor = QStringLiteral("Guest:");
    odd.ActorOutput = QStringLiteral("#actor as #role");
    odd.Add3(QStringLiteral("#role Bo"), QStringLiteral("Kim"), QStringLiteral("Yes"));
    // ActorOutput is applied when Add3 runs, so this change touches only the later actor, and a
    // pattern with no placeholder stands in for the name and role entirely.
    odd.ActorOutput = QStringLiteral("cast");
    odd.Add3(QStringLiteral("Ann Lee"), QStringLiteral("Mary"), QString());
    EXPECT_EQ(odd.GetValue(), QStringLiteral("Guest: Kim Bo as #role, cast."));
}

struct RatingCase
{
    int Output;
    int Format;
    const char* Systems;
    const char* Expected;
};

// RatingOutput 1 shows every rating, while 0 shows only those whose system appears in the
// AddSystemCountry list, matched ignoring case. RatingFormat 1 adds "/system" to a rating that has
// a system. The singular or plural descriptor follows how many ratings are shown, and showing none
// gives an empty result.
TEST_F(SimpleManagers, RatingsByOutputAndFormat)
{
    const RatingCase cases[] = {
        {1, 1, "", "Ratings: TV-14/VCHIP 12/FSK PG"},
        {1, 0, "", "Ratings: TV-14 12 PG"},
        {0, 1, "FSK", "Rating: 12/FSK"},
        {0, 0, "vchip,FSK", "Ratings: TV-14 12"},
        // A name with a blank around it is compared whole and so matches nothing.
        {0, 1, " FSK", ""},
        // A system listed twice shows its rating twice.
        {0, 0, "FSK,FSK", "Ratings: 12 12"},
    };
    for (const auto& c : cases) {
        TRatingsManager ratings(1043);
        ratings.UseDescriptor = true;
        ratings.Descriptor = QStringLiteral("Rating:");
        ratings.PluralisDescriptor = QStringLiteral("Ratings:");
        ratings.RatingOutput = c.Output;
        ratings.RatingFormat = c.Format;
        ratings.AddSystemCountry(QString::fromUtf8(c.Systems));
        ratings.Add2(QStringLiteral("TV-14"), QStringLiteral("VCHIP"));
        ratings.Add2(QStringLiteral("12"), QStringLiteral("FSK"));
        ratings.Add2(QStringLiteral("PG"), QString());
        EXPECT_EQ(ratings.GetResult(), QString::fromUtf8(c.Expected)) << c.Output << c.Format << c.Systems;
    }
}

struct StarCase
{
    const char* Value;
    bool Normalize;
    int Index;
    const char* Expected;
};

TEST_F(SimpleManagers, StarRatingsWithAndWithoutNormalising)
{
    const StarCase cases[] = {
        {"3/5", false, 3, "XXX00"},
        {"7/10", true, 3, "XXXX0"},               // 3.5 rounds to 4
        {"2.5/5", false, 3, "XX000"},             // 2.5 rounds to 2
        {"3.5/5", false, 3, "XXXX0"},             // 3.5 rounds to 4
        {"1/4", true, 0, "00"},                   // 0.5 of 2 stars rounds to 0
        {"3/4", true, 0, "XX"},                   // 1.5 rounds to 2
        {"9/10", true, 16, "XXXXXXXXXXXXXXXX00"}, // 16.2 of 18
        {" 3 / 5 ", false, 3, "XXX00"},
        {"1e0/5", false, 3, "X0000"},
        {"7/5", false, 3, "XXXXXXX"},
        {"0/5", false, 3, "00000"},
        {"4", false, 3, "4"},
        {"x/5", false, 3, "x/5"},
        {"3/0", false, 3, "3/0"},
        {"3/abc", false, 3, "3/abc"},
        {"3/5", true, 17, "3/5"},
        {"3/5", true, -1, "3/5"},
        {"1e9/5", false, 3, "1e9/5"},
        {"", false, 3, ""},
    };
    // With normalising, the star count is the index plus 2: "7/10" at index 3 gives 0.7 × 5 = 3.5,
    // which rounds to even 4, so "XXXX0"; "1/4" at index 0 gives 0.5 of 2, which rounds to 0.
    // Banker's rounding also turns an unnormalised 2.5 into 2.
    for (const auto& c : cases) {
        TStarRatingManager stars(1044);
        stars.DoNormalizeStarRating = c.Normalize;
        stars.NormalizeStarRatingToIndex = c.Index;
        stars.Add(QString::fromUtf8(c.Value));
        EXPECT_EQ(stars.GetValue(), QString::fromUtf8(c.Expected)) << c.Value << " " << c.Normalize << " " << c.Index;
    }
}

// The unit matches minutes, hours or seconds ignoring case and picks the Units entry in that
// order. Only the first length (90) is used, so an unknown or empty unit gives empty output even
// though a valid "45 minutes" follows.
TEST_F(SimpleManagers, LengthsByUnit)
{
    const std::pair<const char*, const char*> cases[] = {
        {"minutes", "90 min"}, {"Minutes", "90 min"}, {"hours", "90 h"}, {"SECONDS", "90 s"}, {"mins", ""}, {"", ""},
    };
    for (const auto& [unit, expected] : cases) {
        TLengthManager length(1036);
        length.Units = {QStringLiteral(" min"), QStringLiteral(" h"), QStringLiteral(" s")};
        length.Add2(QStringLiteral("90"), QString::fromUtf8(unit));
        length.Add2(QStringLiteral("45"), QStringLiteral("minutes"));
        EXPECT_EQ(length.GetValue(), QString::fromUtf8(expected)) << unit;
    }
}

struct DateCase
{
    const char* Value;
    const char* Format;
    QLocale::Language Language;
    const char* Expected;
};

// A full date follows DateFormat (mm month, yyyy year, dddd/ddd day names, mmmm/mmm month names,
// quoted text literal), and a time and zone after it are ignored. A year alone stays as it is, and
// a year and month give the month name and year. A bad month, a bad day, an impossible date or
// non-digit text is returned as given. The '/' in the format becomes the locale's separator, so
// German gives "5.1.23".
TEST_F(SimpleManagers, DatesInTheLocalesFormatAndMonthNames)
{
    const DateCase cases[] = {
        {"20231224", "dd-mm-yyyy", QLocale::English, "24-12-2023"},
        {" 20231224120000 +0100 ", "dd-mm-yyyy", QLocale::English, "24-12-2023"},
        {"2023", "dd-mm-yyyy", QLocale::English, "2023"},
        {"202312", "dd-mm-yyyy", QLocale::English, "December 2023"},
        {"202312", "dd-mm-yyyy", QLocale::German, "Dezember 2023"},
        {"202313", "dd-mm-yyyy", QLocale::English, "202313"},
        {"20231324", "dd-mm-yyyy", QLocale::English, "20231324"},
        {"20230230", "dd-mm-yyyy", QLocale::English, "20230230"},
        {"2023-12", "dd-mm-yyyy", QLocale::English, "2023-12"},
        {"20230105", "d/m/yy", QLocale::English, "5/1/23"},
        {"20230105", "d/m/yy", QLocale::German, "5.1.23"},
        {"20231224", "dddd d mmmm yyyy", QLocale::English, "Sunday 24 December 2023"},
        {"20231224", "ddd d. mmm yyyy", QLocale::German, "So. 24. Dez. 2023"},
        {"20231224", "'day' d", QLocale::English, "day 24"},
    };
    for (const auto& c : cases) {
        // Each case sets its own locale, and the fixture's TearDown puts the system locale back.
        SetFormatLocale(QLocale(c.Language));
        TDateManager date(1030);
        date.DateFormat = QString::fromUtf8(c.Format);
        date.Add(QString::fromUtf8(c.Value));
        EXPECT_EQ(date.GetValue(), QString::fromUtf8(c.Expected)) << c.Value << " " << c.Format;
    }
}

TEST_F(SimpleManagers, ReviewLinesWithAndWithoutSourceAndReviewer)
{
    // The review is framed by lines of six dashes joined with CRLF. A source/reviewer line appears
    // only for the parts present, with four spaces between them when both are. Each Add3 replaces
    // the previous review, and Value() returns only the review text.
    TReviewText review(1058);
    review.SourceDescriptor = QStringLiteral("Source:");
    review.ReviewerDescriptor = QStringLiteral("Reviewer:");
    EXPECT_EQ(review.GetResult(), QString());
    review.Add3(QStringLiteral("Good."), QString(), QString());
    EXPECT_EQ(review.GetResult(),
              QStringLiteral("------") + CRLF + QStringLiteral("Good.") + CRLF + QStringLiteral("------"));
    review.Add3(QStringLiteral("Fine."), QStringLiteral("Times"), QStringLiteral("Ann"));
    EXPECT_EQ(review.GetValue(), QStringLiteral("------\r\nSource: Times    Reviewer: Ann\r\nFine.\r\n------"));
    review.Add3(QStringLiteral("Fine."), QString(), QStringLiteral("Ann"));
    EXPECT_EQ(review.GetValue(), QStringLiteral("------\r\nReviewer: Ann\r\nFine.\r\n------"));
    EXPECT_EQ(review.Value(), QStringLiteral("Fine."));
}

class IconManagerTest : public FormatTest
{
protected:
    // Each icon text is set to its own key so a result names the bit it came from; the three
    // descriptors are set but stay off until a test enables them.
    void SetUp() override
    {
        FormatTest::SetUp();
        for (int bit = 0; bit < IconTextCount; ++bit)
            icons.IconTexts[size_t(bit)] = TIconManager::IconTextKey(bit);
        icons.DescriptorAudio = QStringLiteral("Audio:");
        icons.DescriptorSubtitles = QStringLiteral("Subtitles:");
        icons.DescriptorVideoColor = QStringLiteral("Video:");
    }
    TIconManager icons;
};

TEST_F(IconManagerTest, LowestAudioBitAndAllSubtitleBits)
{
    // Bits 1 and 2 are both set, yet item 1026 shows only the text of bit 1. Item 1045 joins the
    // texts of all its set bits with spaces, and items with no set bit give empty text and are not
    // counted.
    icons.Add(1);
    icons.Add(2);
    icons.Add(17);
    icons.Add(18);
    EXPECT_EQ(icons.GetIconText(1026), QStringLiteral("Mono"));
    EXPECT_EQ(icons.GetIconText(1045), QStringLiteral("Teletext Subtitles Onscreen Subtitles"));
    EXPECT_EQ(icons.GetIconText(1039), QString());
    EXPECT_EQ(icons.GetIconText(1043), QString());
    EXPECT_EQ(Hits(1026), 1u);
    EXPECT_EQ(Hits(1039), 0u);
}

TEST_F(IconManagerTest, SingleBitItemsDescriptorsAndTemplates)
{
    const std::pair<int, uint16_t> single[] = {{13, 1041}, {14, 1039}, {15, 1035}, {16, 1037}, {24, 1047}};
    // Each single-bit item shows nothing until its bit is set and that bit's text afterwards;
    // InitializeForNewProgramme clears the bits between rounds.
    for (const auto& [bit, item] : single) {
        icons.InitializeForNewProgramme();
        EXPECT_EQ(icons.GetIconText(item), QString()) << item;
        icons.Add(bit);
        EXPECT_EQ(icons.GetIconText(item), TIconManager::IconTextKey(bit)) << item;
    }
    // Once enabled, the video descriptor goes in front with a space, and the final-output template
    // then wraps descriptor and text together.
    icons.UseDescriptorVideoColor = true;
    EXPECT_EQ(icons.GetIconText(1047), QStringLiteral("Video: VideoBlacKAndWhite"));
    icons.IconFinalOutputs[ifoVideoBlackAndWhite] = QStringLiteral("[#]");
    EXPECT_EQ(icons.GetIconText(1047), QStringLiteral("[Video: VideoBlacKAndWhite]"));

    // The descriptor shows even for a bit the language file gives no text.
    icons.UseDescriptorAudio = true;
    icons.IconTexts[0].clear();
    icons.Add(0);
    EXPECT_EQ(icons.GetIconText(1026), QStringLiteral("Audio: "));
    // The aspect bits have no text of their own.
    TIconManager aspect;
    aspect.Add(27);
    // The bit is stored in pIcons even though no item renders it.
    EXPECT_EQ(aspect.pIcons, 1u << 27);
    EXPECT_EQ(aspect.GetIconText(1047), QString());
}

TEST_F(SimpleManagers, TitleAndDescriptionLanguageSelection)
{
    // By default the first title wins whatever its language. With UseLanguageFromLanguageFile, the
    // title whose language matches LanguageFileLanguage ignoring case ("DE" against "de") is
    // chosen.
    TTitleManager title;
    title.LanguageFileLanguage = QStringLiteral("de");
    EXPECT_EQ(title.GetValue(), QString());
    title.Add2(QStringLiteral("Title"), QStringLiteral("en"));
    title.Add2(QStringLiteral("Titel"), QStringLiteral("DE"));
    EXPECT_EQ(title.GetValue(), QStringLiteral("Title"));
    title.UseLanguageFromLanguageFile = true;
    EXPECT_EQ(title.GetValue(), QStringLiteral("Titel"));

    // Descriptions are all joined with CRLF unless the flag is on and one matches the language;
    // with no match ("fr") all of them are shown again.
    TDescriptionManager desc;
    desc.LanguageFileLanguage = QStringLiteral("de");
    desc.Add2(QStringLiteral("One"), QStringLiteral("en"));
    desc.Add2(QStringLiteral("Zwei"), QStringLiteral("de"));
    EXPECT_EQ(desc.GetValue(), QStringLiteral("One\r\nZwei"));
    desc.UseLanguageFromLanguageFile = true;
    EXPECT_EQ(desc.GetValue(), QStringLiteral("Zwei"));
    desc.LanguageFileLanguage = QStringLiteral("fr");
    EXPECT_EQ(desc.GetValue(), QStringLiteral("One\r\nZwei"));
}

TEST(UrlManagerTest, KeepsTheFirstUrl)
{
    // Once a URL is held, later ones are ignored.
    TUrlManager url;
    url.Add(QStringLiteral("http://a/1.png"));
    url.Add(QStringLiteral("http://a/2.png"));
    EXPECT_EQ(url.pURL, QStringLiteral("http://a/1.png"));
}

// ---------------------------------------------------------------------------------------------------------

class CategoryTest : public FormatTest
{
protected:
    // Only positions 0, 4 and 9 have words in the language-file lists, and positions 9 and 13 have
    // them in the extra lists, so searches can land only on those codes.
    void SetUp() override
    {
        FormatTest::SetUp();
        category.LanguageFileLanguage = QStringLiteral("en");
        category.ExtraLanguageFileLanguage = QStringLiteral("de");
        category.SetGenres(0, QStringLiteral("Movie/Drama"));  // 0x10
        category.SetGenres(4, QStringLiteral("Comedy/Drama")); // 0x14
        category.SetGenres(9, QStringLiteral("News"));         // 0x20
        category.SetExtraGenres(9, QStringLiteral("Nachrichten"));
        category.SetExtraGenres(13, QStringLiteral("Débat")); // 0x24
    }
    TCategoryManager category;
};

TEST_F(CategoryTest, GenreTableHoldsTheSeventyNineCodesInOrder)
{
    // The table starts at 0x10, reaches 0x20 at position 9, ends at 0xB3 at position 78, and is
    // sorted ascending.
    EXPECT_EQ(GenreCodes.front(), 0x10);
    EXPECT_EQ(GenreCodes[9], 0x20);
    EXPECT_EQ(GenreCodes[78], 0xB3);
    EXPECT_TRUE(std::is_sorted(GenreCodes.begin(), GenreCodes.end()));
}

TEST_F(CategoryTest, WordsOfBothLanguagesJoinedLanguageFileFirst)
{
    // Values are split on '/' and joined again with '/'. The language-file words come first, and
    // the word added first with "DE" ends up last.
    category.Add2(QStringLiteral("Nachrichten"), QStringLiteral("DE"));
    category.Add2(QStringLiteral("News/Sport"), QStringLiteral("en"));
    category.Add2(QStringLiteral("Cine"), QStringLiteral("es"));
    EXPECT_EQ(category.GetValue(), QStringLiteral("News/Sport/Cine/Nachrichten"));
    category.InitializeForNewProgramme();
    // With OnlyUseLanguageFromLanguageFile, only the words whose language matches
    // LanguageFileLanguage are kept.
    category.OnlyUseLanguageFromLanguageFile = true;
    category.Add2(QStringLiteral("Nachrichten"), QStringLiteral("de"));
    category.Add2(QStringLiteral("News"), QStringLiteral("en"));
    category.Add2(QStringLiteral("Cine"), QStringLiteral("es"));
    EXPECT_EQ(category.GetValue(), QStringLiteral("News"));
}

TEST_F(CategoryTest, SearchCountsHitsAndTiesGoToTheLowestPosition)
{
    struct Case
    {
        QStringList Words;
        int Expected;
    };
    // Each word found in a position's list adds a hit there; the position with the most hits wins,
    // and a tie goes to the earlier position. No match or no words leave ContentFound at 0.
    const Case cases[] = {
        {{QStringLiteral("drama")}, 0x10},                           // 0x10 and 0x14 tie: lower position wins
        {{QStringLiteral("Comedy"), QStringLiteral("Drama")}, 0x14}, // 0x14 has two hits
        {{QStringLiteral("News"), QStringLiteral("Comedy")}, 0x14},  // one each: 0x14 lies before 0x20
        {{QStringLiteral("Unknown")}, 0},
        {{}, 0},
    };
    category.SearchETSI = true;
    for (const auto& c : cases) {
        category.InitializeForNewProgramme();
        for (const QString& w : c.Words)
            category.Add2(w, QStringLiteral("en"));
        category.GetValue();
        EXPECT_EQ(category.ContentFound, c.Expected) << c.Words.join(u'/').toStdString();
    }
    // Extra-language words search the extra genre lists.
    category.InitializeForNewProgramme();
    // The upper-case word with its accented letter still matches the extra list of position 13
    // ignoring case.
    category.Add2(QStringLiteral("DÉBAT"), QStringLiteral("de"));
    category.GetValue();
    EXPECT_EQ(category.ContentFound, 0x24);
}

TEST_F(CategoryTest, WordListedTwiceForACodeCountsTwice)
{
    // Every listed occurrence counts: "Crime" twice gives position 1 two hits, and "Crime" plus
    // "Heist" gives position 2 two hits, so the tie goes to 0x11.
    category.SetGenres(1, QStringLiteral("Crime/crime")); // 0x11
    category.SetGenres(2, QStringLiteral("Crime/Heist")); // 0x12
    category.SearchETSI = true;
    category.Add2(QStringLiteral("Crime/Heist"), QStringLiteral("en"));
    category.GetValue();
    EXPECT_EQ(category.HITS[1], 2);
    EXPECT_EQ(category.HITS[2], 2);
    EXPECT_EQ(category.ContentFound, 0x11);
    // Replacing a position's words takes the old ones out of the search.
    category.SetGenres(1, QStringLiteral("Thriller"));
    category.InitializeForNewProgramme();
    category.Add2(QStringLiteral("Crime"), QStringLiteral("en"));
    category.GetValue();
    EXPECT_EQ(category.ContentFound, 0x12);
}

TEST_F(CategoryTest, DontAddTextWhenACodeIsFound)
{
    // When a code is found, DontAddTextIfETSINumberFound suppresses the text and its count. A
    // value with no match still renders, descriptor included.
    category.SearchETSI = true;
    category.DontAddTextIfETSINumberFound = true;
    category.Add2(QStringLiteral("News"), QStringLiteral("en"));
    EXPECT_EQ(category.GetResult(), QString());
    EXPECT_EQ(Hits(1027), 0u);
    EXPECT_EQ(category.ContentFound, 0x20);
    category.InitializeForNewProgramme();
    category.Add2(QStringLiteral("Opera"), QStringLiteral("en"));
    category.UseDescriptor = true;
    category.Descriptor = QStringLiteral("Genre:");
    EXPECT_EQ(category.GetResult(), QStringLiteral("Genre: Opera"));
}

TEST_F(CategoryTest, NoHitsSortedWithoutDuplicatesIgnoringCase)
{
    category.SearchETSI = true;
    // Across programmes, words that matched nothing are collected once each ignoring case, keeping
    // the first spelling seen ("zeta" over "ZETA"), and listed sorted ignoring case. A matching
    // word such as News never appears.
    for (const char* value : {"zeta/Alpha", "alpha", "News", "Beta", "ZETA"}) {
        category.InitializeForNewProgramme();
        category.Add2(QString::fromUtf8(value), QStringLiteral("en"));
        category.GetValue();
    }
    EXPECT_EQ(category.NoHits(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("zeta")}));
    category.ClearNoHits();
    EXPECT_TRUE(category.NoHits().isEmpty());
}

// A category value is looked up once and its result kept: what changes the outcome of a lookup must still count.
TEST_F(CategoryTest, SameValueAgainFollowsChangedGenresAndReportsItsNoHitsForTheNextFile)
{
    category.SearchETSI = true;
    const auto search = [this](const char* value, const char* lang = "en") {
        category.InitializeForNewProgramme();
        category.Add2(QString::fromUtf8(value), QString::fromUtf8(lang));
        category.GetValue();
        return category.ContentFound;
    };
    // The repeated value must give the same code and still list "Opera" after ClearNoHits, so a
    // kept result has to carry its unmatched words too.
    EXPECT_EQ(search("Opera/News"), 0x20);
    EXPECT_EQ(search("Opera/News"), 0x20);
    EXPECT_EQ(category.HITS[9], 1);
    EXPECT_EQ(category.NoHits(), QStringList{QStringLiteral("Opera")});
    category.ClearNoHits();
    EXPECT_EQ(search("Opera/News"), 0x20);
    EXPECT_EQ(category.NoHits(), QStringList{QStringLiteral("Opera")});

    // After the genre change, 0x13 has two hits against one for 0x20, so kept results must not
    // survive the change.
    category.SetGenres(3, QStringLiteral("Opera/News")); // 0x13 now holds both words
    EXPECT_EQ(search("Opera/News"), 0x13);
    EXPECT_EQ(search("Nachrichten", "de"), 0x20);
    category.SetExtraGenres(2, QStringLiteral("Nachrichten")); // 0x12 ties 0x20 and lies before it
    // The extra-list change now gives 0x12 one hit, equal to 0x20, and the earlier position wins.
    EXPECT_EQ(search("Nachrichten", "de"), 0x12);
}

// A guide that never repeats a category value: past the values the search keeps, each is still counted and its
// words that match nothing are still reported.
TEST_F(CategoryTest, ValuesPastTheKeptOnesStillCount)
{
    category.SearchETSI = true;
    // Each of the 5000 distinct values matches nothing, so each must add one word to NoHits.
    for (int i = 0; i < 5000; ++i) {
        category.InitializeForNewProgramme();
        category.Add2(QStringLiteral("Kind%1").arg(i), QStringLiteral("en"));
        category.GetValue();
    }
    EXPECT_EQ(category.NoHits().size(), 5000);
    for (int round = 0; round < 2; ++round) {
        category.InitializeForNewProgramme();
        // News hits position 9 and Drama hits positions 0 and 4, one hit each, so the earliest
        // position, 0x10, wins; the second round must give the same answer.
        category.Add2(QStringLiteral("Late/News/Drama"), QStringLiteral("en"));
        category.GetValue();
        EXPECT_EQ(category.ContentFound, 0x10);
        EXPECT_EQ(category.HITS[9], 1);
    }
    EXPECT_TRUE(category.NoHits().contains(QStringLiteral("Late")));
}

// ---------------------------------------------------------------------------------------------------------

TEST_F(SimpleManagers, FileLogReportText)
{
    // The report must show two counts for item 1024 and stay undisturbed by IncCount(-1). It must
    // also list the four counters by name and leave out Line Break and Some Text.
    TFileLog& log = FileLog();
    log.IncCount(ItemLogIndex(1024));
    log.IncCount(ItemLogIndex(1024));
    log.IncCount(-1);
    log.OnscreenXmltv_nsInconstencies = 4;
    log.Seasons = 1;
    log.Episodes = 2;
    log.Parts = 3;
    const QStringList lines = log.GetLogText().split(CRLF);
    // An empty first line, 32 item lines from Actors (Cast) to Writers, the four counters and a
    // closing line of 47 '+' give 38 lines.
    ASSERT_EQ(lines.size(), 1 + 32 + 4 + 1);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QStringLiteral("Actors (Cast)=2"));
    EXPECT_EQ(lines[2], QStringLiteral("Adapters=0"));
    EXPECT_FALSE(lines.contains(QStringLiteral("Line Break=0")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Some Text=0")));
    EXPECT_EQ(lines[32], QStringLiteral("Writers=0"));
    EXPECT_EQ(lines[33], QStringLiteral("Onscreen Xmltv_ns Inconstencies=4"));
    EXPECT_EQ(lines[34], QStringLiteral("Seasons=1"));
    EXPECT_EQ(lines[35], QStringLiteral("Episodes=2"));
    EXPECT_EQ(lines[36], QStringLiteral("Parts=3"));
    EXPECT_EQ(lines[37], QString(47, QLatin1Char('+')));
    // Starting a new file zeroes both the item counts and the counters.
    log.InitializeForNewFile();
    EXPECT_EQ(log.Counts[0], 0u);
    EXPECT_EQ(log.Parts, 0u);
}

TEST(ItemTable, PositionsAndNames)
{
    // Log slots do not follow item order (1053 is slot 5, 1049 slot 33), and 1051 and the items
    // outside 1024..1058 have no slot, giving -1.
    EXPECT_EQ(ItemLogIndex(1024), 0);
    EXPECT_EQ(ItemLogIndex(1053), 5);
    EXPECT_EQ(ItemLogIndex(1049), 33);
    EXPECT_EQ(ItemLogIndex(1051), -1);
    EXPECT_EQ(ItemLogIndex(1023), -1);
    EXPECT_EQ(ItemLogIndex(1059), -1);
    EXPECT_EQ(ItemName(1057), QStringLiteral("Episode (xmltv_ns+onscreen)"));
    EXPECT_STREQ(DisplayGroupNames[9], "Start Of Description");
}

} // namespace

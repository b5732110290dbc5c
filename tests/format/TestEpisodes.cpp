/*
 * Tests the episode-number managers: reading xmltv_ns values into a TEpisodeArray, rendering them
 * through season, episode and part templates, comma-joining on-screen texts, parsing on-screen
 * texts by tags, and TEpisodeBothManager, which merges both sources and counts disagreements. A
 * TEpisodeArray holds season, season total, episode, episode total, part and part total, with the
 * zero-based xmltv_ns numbers stored one higher. Rendering tests build a fresh manager per case,
 * apply EditorValues and flags, then call Add and read GetValue or GetResult. Counts land in
 * FileLog(), provided through the FormatTest fixture.
 */
#include "TestFormatHelpers.h"

#include "format/TEpisode_xmltv_nsManager.h"

namespace {

// One xmltv_ns text with the expected return value and array.
struct ArrayCase
{
    const char* Value;
    bool Ok;
    TEpisodeArray Expected;
};

// Each dot-separated part is "number" or "number/total", with blanks allowed around both. A number
// is stored plus one and a total as given, while an unreadable part leaves its fields 0. In these
// cases the result is true only when a season or episode was read: "..0/2" fills the part yet
// returns false. A negative number is dropped, and so is 2147483647, the largest int.
TEST(Xmltv_nsReading, ZeroBasedNumbersWithTotals)
{
    const ArrayCase cases[] = {
        {"1.4.", true, {2, 0, 5, 0, 0, 0}},
        {"1/3.4/10.", true, {2, 3, 5, 10, 0, 0}},
        {".4.", true, {0, 0, 5, 0, 0, 0}},
        {"..0/2", false, {0, 0, 0, 0, 1, 2}},
        {"0.0.0", true, {1, 0, 1, 0, 1, 0}},
        {"2..", true, {3, 0, 0, 0, 0, 0}},
        {" 1 / 3 . 4 . 0 / 2 ", true, {2, 3, 5, 0, 1, 2}},
        {"1", true, {2, 0, 0, 0, 0, 0}},
        {"x.y.z", false, {0, 0, 0, 0, 0, 0}},
        {"-5.3/-2.", true, {0, 0, 4, 0, 0, 0}},
        {"2147483647.1.", true, {0, 0, 2, 0, 0, 0}},
        {"1.2.3.4", true, {2, 0, 3, 0, 0, 0}}, // the part "3.4" is no number
        {"", false, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TEpisodeArray a;
        EXPECT_EQ(xmltv_nsToArray(QString::fromUtf8(c.Value), a), c.Ok) << c.Value;
        EXPECT_EQ(a, c.Expected) << c.Value;
    }
}

// The editor's starting values.
void EditorValues(TEpisode_xmltv_nsManager& m)
{
    // Each template marks its value with "#", "/" separates season, episode and part, and ":"
    // joins a number to its total. The expected strings below depend on these exact texts.
    m.SeasonFormat = QStringLiteral("[#]");
    m.EpisodeFormat = QStringLiteral("(#)");
    m.PartFormat = QStringLiteral("{#}");
    m.Delimiter = QStringLiteral("/");
    m.OutOfDelimiter = QStringLiteral(":");
}

// One rendering case: the xmltv_ns value, an optional date, SeasonHandling, DigitsIndex, the four
// ignore flags and the expected GetValue text.
struct OutputCase
{
    const char* Value;
    const char* Date;
    int SeasonHandling;
    int Digits;
    bool IgnoreSeasonIfNoEpisode;
    bool IgnorePart;
    bool IgnoreSeasonOutOf;
    bool IgnoreEpisodeOutOf;
    const char* Expected;
};

using Xmltv_nsOutput = FormatTest;

// SeasonHandling 3 replaces the season with the year of the date, and drops it when the date is
// not a year ("abcd"). With the date 20190301, handling 1 drops the season. Handling 2 uses the
// year only where the value has no season. DigitsIndex 1 pads to two digits, 3 to four and 9 to
// eight, totals included. IgnoreSeasonIfNoEpisode turns "2.." into nothing, IgnorePart removes the
// part, and the two out-of flags drop the season or episode total.
TEST_F(Xmltv_nsOutput, TemplatesDelimitersTotalsPaddingAndSeasons)
{
    const OutputCase cases[] = {
        {"1.4.", "", 0, 0, true, false, false, false, "[2]/(5)"},
        {"1/3.4/10.0/2", "", 0, 0, true, false, false, false, "[2:3]/(5:10)/{1:2}"},
        {".4.", "", 0, 0, true, false, false, false, "(5)"},
        {"1.4.", "2019", 3, 0, true, false, false, false, "[2019]/(5)"},
        {"1.4.", "20190301", 1, 0, true, false, false, false, "(5)"},
        {".4.", "2019", 2, 0, true, false, false, false, "[2019]/(5)"},
        {"1.4.", "2019", 2, 0, true, false, false, false, "[2]/(5)"},
        {"1.4.", "abcd", 3, 0, true, false, false, false, "(5)"},
        {"0.0.0", "", 0, 0, true, false, false, false, "[1]/(1)/{1}"},
        {"0.0.0", "", 0, 0, true, true, false, false, "[1]/(1)"},
        {"2..", "", 0, 0, true, false, false, false, ""},
        {"2..", "", 0, 0, false, false, false, false, "[3]"},
        {"2..0", "", 0, 0, false, false, false, false, "[3]/{1}"},
        {"1.4.", "", 0, 1, true, false, false, false, "[02]/(05)"},
        {"1/3.4/10.", "", 0, 1, true, false, false, false, "[02:03]/(05:10)"},
        {"1/3.4/10.", "", 0, 3, true, false, false, false, "[0002:0003]/(0005:0010)"},
        {"1.4.", "", 0, 9, true, false, false, false, "[00000002]/(00000005)"},
        {"1/3.4/10.", "", 0, 0, true, false, true, false, "[2]/(5:10)"},
        {"1/3.4/10.", "", 0, 0, true, false, false, true, "[2:3]/(5)"},
    };
    for (const auto& c : cases) {
        // A fresh manager per case keeps values and flags from leaking into the next one. 1050 is
        // the item number that Hits(1050) counts below.
        TEpisode_xmltv_nsManager m(1050);
        EditorValues(m);
        m.SeasonHandling = c.SeasonHandling;
        m.DigitsIndex = c.Digits;
        m.IgnoreSeasonIfNoEpisode = c.IgnoreSeasonIfNoEpisode;
        m.IgnorePart = c.IgnorePart;
        m.IgnoreSeasonOutOf = c.IgnoreSeasonOutOf;
        m.IgnoreEpisodeOutOf = c.IgnoreEpisodeOutOf;
        m.Add(QString::fromUtf8(c.Value));
        m.SetDate(QString::fromUtf8(c.Date));
        EXPECT_EQ(m.GetValue(), QString::fromUtf8(c.Expected)) << c.Value << " handling " << c.SeasonHandling;
    }
}

// An empty season template removes the season text but not the delimiter after it, so the result
// starts with "/". The season is still counted in FileLog() alongside the episode and the part.
TEST_F(Xmltv_nsOutput, EmptyTemplateHidesTheNumberButKeepsTheDelimiterAndCounts)
{
    TEpisode_xmltv_nsManager m(1050);
    EditorValues(m);
    m.SeasonFormat.clear();
    m.Add(QStringLiteral("1.4.0"));
    EXPECT_EQ(m.GetValue(), QStringLiteral("/(5)/{1}"));
    EXPECT_EQ(FileLog().Seasons, 1u);
    EXPECT_EQ(FileLog().Episodes, 1u);
    EXPECT_EQ(FileLog().Parts, 1u);
}

// GetResult puts the descriptor and the value, joined by a space, in place of the "#" of
// FinalOutput, and the call counts one hit for item 1050. After InitializeForNewProgramme it
// returns an empty string.
TEST_F(Xmltv_nsOutput, DescriptorTemplateAndHitCount)
{
    TEpisode_xmltv_nsManager m(1050);
    EditorValues(m);
    m.UseDescriptor = true;
    m.Descriptor = QStringLiteral("Episode:");
    m.FinalOutput = QStringLiteral("<#>");
    m.Add(QStringLiteral("1.4."));
    EXPECT_EQ(m.GetResult(), QStringLiteral("<Episode: [2]/(5)>"));
    EXPECT_EQ(Hits(1050), 1u);
    m.InitializeForNewProgramme();
    EXPECT_EQ(m.GetResult(), QString());
}

// With the default interpretation the first value added is shown as "system: value", with the
// system trimmed, and the second Add2 does not change it. ipXmltv_ns renders the same value
// through the xmltv_ns templates. An unknown interpretation such as 7 gives nothing, as does a
// manager with no values.
TEST_F(Xmltv_nsOutput, OpenEpisodeByInterpretation)
{
    TOpenEpisodeManager m(1055);
    EditorValues(m);
    EXPECT_EQ(m.GetValue(), QString());
    m.Add2(QStringLiteral("1.4."), QStringLiteral(" dd_progid "));
    m.Add2(QStringLiteral("EP0001"), QStringLiteral("other"));
    EXPECT_EQ(m.GetValue(), QStringLiteral("dd_progid: 1.4."));
    m.Interpretation = ipXmltv_ns;
    EXPECT_EQ(m.GetValue(), QStringLiteral("[2]/(5)"));
    m.Interpretation = 7;
    EXPECT_EQ(m.GetValue(), QString());
}

// Texts are joined with commas. A text holding a comma or a quote is wrapped in quotes with its
// inner quotes doubled, as in CSV. An empty text still yields a pair of quotes, while no texts
// yield the empty string.
TEST(EpisodeOnscreen, TextsJoinedByCommaWithQuoting)
{
    const std::pair<QStringList, const char*> cases[] = {
        {{QStringLiteral("S01E02"), QStringLiteral("Ep 5")}, "S01E02,Ep 5"},
        {{QStringLiteral("Ep, 5")}, "\"Ep, 5\""},
        {{QStringLiteral("say \"hi\"")}, "\"say \"\"hi\"\"\""},
        {{QString()}, "\"\""},
        {{}, ""},
    };
    for (const auto& [texts, expected] : cases) {
        TEpisodeOnscreenManager m(1032);
        for (const QString& t : texts)
            m.Add(t);
        EXPECT_EQ(m.GetValue(), QString::fromUtf8(expected));
    }
}

// One list of on-screen texts, the expected return value and, when that is true, the expected
// array.
struct OnscreenCase
{
    QStringList Texts;
    bool Ok;
    TEpisodeArray Expected;
};

// With tags S and E, up to three of the characters in ":([=-." may stand between a tag and its
// number, and "/" separates a number from its total. Numbers may be digits or Roman numerals, so
// "SIVE05" reads season 4. A season too large to read is dropped while the episode is still read.
// Across several texts a field found earlier is kept: "S01" then "S05E07" gives season 1 and
// episode 7.
TEST(OnscreenParsing, TagsIgnoreCharactersSeparatorsAndRomanNumbers)
{
    const TOnScreenConvertData settings{QStringLiteral("S,E"), QStringLiteral(":([=-."), QStringLiteral("/"), 3};
    const OnscreenCase cases[] = {
        {{QStringLiteral("S02E05")}, true, {2, 0, 5, 0, 0, 0}},
        {{QStringLiteral("S2/4E5/10")}, true, {2, 4, 5, 10, 0, 0}},
        {{QStringLiteral("E(12)")}, true, {0, 0, 12, 0, 0, 0}},
        {{QStringLiteral("SEASONIIEPISODE3")}, true, {0, 0, 3, 0, 0, 0}},
        {{QStringLiteral("SIVE05")}, true, {4, 0, 5, 0, 0, 0}},
        {{QStringLiteral("SXIVE2")}, true, {14, 0, 2, 0, 0, 0}},
        {{QStringLiteral("S2/IVE5")}, true, {2, 4, 5, 0, 0, 0}},
        {{QStringLiteral("S:(=3E1")}, true, {3, 0, 1, 0, 0, 0}},
        {{QStringLiteral("S:(=-3E1")}, true, {0, 0, 1, 0, 0, 0}},     // four characters to skip, at most three
        {{QStringLiteral("S00E00S01E02")}, true, {1, 0, 2, 0, 0, 0}}, // zeros are no numbers: the next tag is tried
        {{QStringLiteral("S01"), QStringLiteral("S05E07")}, true, {1, 0, 7, 0, 0, 0}},
        {{QStringLiteral("NOTAG")}, false, {0, 0, 0, 0, 0, 0}},
        {{QStringLiteral("TEXT")}, true, {0, 0, 10, 0, 0, 0}}, // an X after the episode tag reads as a Roman ten
        {{}, false, {0, 0, 0, 0, 0, 0}},
        {{QStringLiteral("S")}, false, {0, 0, 0, 0, 0, 0}},
        {{QStringLiteral("S99999999999E1")}, true, {0, 0, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TEpisodeArray o{};
        EXPECT_EQ(ParseOnscreen(c.Texts, settings, o), c.Ok) << c.Texts.join(u'|').toStdString();
        if (c.Ok) {
            EXPECT_EQ(o, c.Expected) << c.Texts.join(u'|').toStdString();
        }
    }
}

// The tag setting must split at one comma into exactly two non-empty tags. A single tag, three
// tags or an empty side each fail. Tags may be longer than one letter, as SEASON and EPISODE show.
TEST(OnscreenParsing, TagsMustBeTwoNonEmptyParts)
{
    TEpisodeArray o{};
    const QStringList texts{QStringLiteral("S01E02")};
    for (const char* tags : {"S", "S,E,P", ",E", "S,"}) {
        const TOnScreenConvertData settings{QString::fromUtf8(tags), QStringLiteral(":"), QStringLiteral("/"), 3};
        EXPECT_FALSE(ParseOnscreen(texts, settings, o)) << tags;
    }
    const TOnScreenConvertData longTags{QStringLiteral("SEASON,EPISODE"), QStringLiteral(" "), QStringLiteral("/"), 3};
    ASSERT_TRUE(ParseOnscreen({QStringLiteral("SEASON3EPISODE4")}, longTags, o));
    EXPECT_EQ(o, (TEpisodeArray{3, 0, 4, 0, 0, 0}));
}

// One merge case: the xmltv_ns and on-screen texts, the InconstenciesHandling value, the expected
// GetResult and the expected inconsistency count.
struct BothCase
{
    const char* Xmltv_ns;
    const char* Onscreen;
    int Handling;
    const char* Expected;
    uint64_t Inconsistencies;
};

using Reconciliation = FormatTest;

// Numbers that agree give one result even when written "s01 e02". When they disagree, each case
// counts one inconsistency: handling 1 shows the on-screen episode, 2 the xmltv_ns one, and 0 and
// the unknown 5 give nothing. Fields held by only one source are combined, so ".1." with "S03"
// gives season 3 and episode 2. A single usable source is used alone, and an on-screen text
// without tags adds nothing.
TEST_F(Reconciliation, MergesBothSourcesAndHandlesDisagreement)
{
    const BothCase cases[] = {
        {"0.1.", "S01E02", 1, "[1]/(2)", 0},
        {"0.1.", "s01 e02", 1, "[1]/(2)", 0},
        {"0.1.", "S01E03", 1, "[1]/(3)", 1},
        {"0.1.", "S01E03", 0, "", 1},
        {"0.1.", "S01E03", 2, "[1]/(2)", 1},
        {"0.1.", "S01E03", 5, "", 1},
        {".1.", "S03", 1, "[3]/(2)", 0},
        {"0.1.", "E2/10", 1, "[1]/(2:10)", 0},
        {"0.1/9.", "E2/10", 1, "(2:10)", 1},
        {"", "S01E03", 1, "[1]/(3)", 0},
        {"0.1.", "", 1, "[1]/(2)", 0},
        {"", "nothing", 1, "", 0},
        {"", "", 1, "", 0},
    };
    for (const auto& c : cases) {
        // FileLog() is reset per case, so the count compared below belongs to this case alone.
        FileLog().InitializeForNewFile();
        TEpisodeBothManager m(1057);
        EditorValues(m);
        m.InconstenciesHandling = c.Handling;
        m.Add(QString::fromUtf8(c.Xmltv_ns));
        m.AddOnscreen(QString::fromUtf8(c.Onscreen));
        EXPECT_EQ(m.GetResult(), QString::fromUtf8(c.Expected)) << c.Xmltv_ns << " / " << c.Onscreen;
        EXPECT_EQ(FileLog().OnscreenXmltv_nsInconstencies, c.Inconsistencies) << c.Xmltv_ns << " / " << c.Onscreen;
    }
}

// AddOnscreen upper-cases each text and removes all white space. A text that becomes empty is not
// stored.
TEST(EpisodeBoth, OnscreenTextsLoseWhiteSpaceAndEmptyOnesAreDropped)
{
    TEpisodeBothManager m(1057);
    m.AddOnscreen(QStringLiteral(" s 01\te02 "));
    m.AddOnscreen(QStringLiteral("  "));
    EXPECT_EQ(m.OnscreenValues(), QStringList{QStringLiteral("S01E02")});
    // Texts beyond ASCII are upper-cased with the Unicode rules, non-breaking spaces dropped as well.
    m.AddOnscreen(QString::fromUtf8("épisode\u00A02 straße"));
    EXPECT_EQ(m.OnscreenValues().back(), QString::fromUtf8("ÉPISODE2STRASSE"));
}

// CopyFrom takes the templates, delimiters, season handling, digits and ignore flags from an
// xmltv_ns manager, but not its FinalOutput.
TEST(EpisodeBoth, CopyFromTakesTheXmltv_nsSettings)
{
    TEpisode_xmltv_nsManager source(1050);
    EditorValues(source);
    source.SeasonHandling = shPreferYear;
    source.DigitsIndex = 2;
    source.IgnorePart = true;
    source.IgnoreSeasonIfNoEpisode = false;
    source.IgnoreSeasonOutOf = true;
    source.IgnoreEpisodeOutOf = true;
    source.FinalOutput = QStringLiteral("not copied");
    TEpisodeBothManager target(1057);
    target.CopyFrom(source);
    EXPECT_EQ(target.SeasonFormat, source.SeasonFormat);
    EXPECT_EQ(target.PartFormat, source.PartFormat);
    EXPECT_EQ(target.OutOfDelimiter, source.OutOfDelimiter);
    EXPECT_EQ(target.SeasonHandling, shPreferYear);
    EXPECT_EQ(target.DigitsIndex, 2);
    EXPECT_TRUE(target.IgnorePart && target.IgnoreSeasonOutOf && target.IgnoreEpisodeOutOf);
    EXPECT_FALSE(target.IgnoreSeasonIfNoEpisode);
    EXPECT_TRUE(target.FinalOutput.isEmpty());
}

} // namespace

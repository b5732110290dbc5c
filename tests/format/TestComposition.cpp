/*
 * Exercises the composition stage of TEPGParse: the blank-line pass on its own, then how Format()
 * fills Title, Event, Description and Content from the per-programme managers and the numbered
 * item lists in FFormat. Each Composition test sets FFormat groups and settings directly on one
 * parser, then calls Programme() to reset the per-programme state and feed texts before Format().
 * Settings survive that reset; texts and counts do not. Hits() and FileLog() come from the shared
 * FormatTest helpers.
 */
#include "TestFormatHelpers.h"

#include "format/class_EPGParse.h"

namespace {

// One BlankLinePass input with its mode and the exact expected result, line ends included.
struct PassCase
{
    const char* Text;
    int Mode;
    const char* Expected;
};

// Mode 0 collapses each run of blank lines to one, and mode 1 drops every blank line, including
// one made only of white space. Both trim each line and end every line with CR LF. For example
// "a\r\n\r\n\r\n\r\nb\r\n" in mode 0 keeps a single empty line between a and b. In mode 1
// "\r\n\r\n" becomes the empty string, and empty input stays empty in mode 0.
TEST(BlankLinePass, ReducesOrRemovesBlankLinesAndTrimsLines)
{
    const PassCase cases[] = {
        {"a\r\nb", 0, "a\r\nb\r\n"},
        {"a\r\n\r\nb", 0, "a\r\n\r\nb\r\n"},
        {"a\r\n\r\n\r\n\r\nb\r\n", 0, "a\r\n\r\nb\r\n"},
        {"\r\n\r\n\r\na", 0, "\r\na\r\n"},
        {"\r\na", 0, "\r\na\r\n"},
        {"  a  \r\n\t b \r\n", 0, "a\r\nb\r\n"},
        {"a\r\n \r\n\r\nb", 1, "a\r\nb\r\n"},
        {"\r\n\r\na\r\n\r\n", 1, "a\r\n"},
        {"a", 0, "a\r\n"},
        {"\r\n", 0, "\r\n"},
        {"", 0, ""},
        {"\r\n\r\n", 1, ""},
        {" \r\n", 1, ""},
        // A lone line feed or carriage return ends a line as well; one empty piece between lines is dropped.
        {"a\nb", 0, "a\r\nb\r\n"},
        {"a\n\nb", 0, "a\r\nb\r\n"},
        {"a\n\n\nb\r", 0, "a\r\n\r\nb\r\n"},
        {"\ra", 0, "\r\na\r\n"},
        {"a\n\n\n", 0, "a\r\n\r\n"},
    };
    // The failure message shows each CR LF as "|" so that line breaks are readable in the test
    // output.
    for (const auto& c : cases)
        EXPECT_EQ(TEPGParse::BlankLinePass(QString::fromUtf8(c.Text), c.Mode), QString::fromUtf8(c.Expected))
            << QString::fromUtf8(c.Text).replace(QStringLiteral("\r\n"), QStringLiteral("|")).toStdString() << " mode "
            << c.Mode;
}

// Fixture whose category has no descriptor and whose actors print "Actor:" for one name and
// "Actors:" for several, which is why the expected descriptions below read "Actor: Ann.".
class Composition : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        p.Category.UseDescriptor = false;
        p.Category.ExtraLanguageFileLanguage = QStringLiteral("de");
        p.Actors.Descriptor = QStringLiteral("Actor:");
        p.Actors.PluralisDescriptor = QStringLiteral("Actors:");
        p.Actors.UseDescriptor = true;
        p.InitializeForNewProgramme();
    }
    // Starts a new programme and adds only the non-empty texts, each with an empty language.
    // Passing "" leaves that manager without any value, which is how the tests model a missing
    // sub-title or description.
    void Programme(const char* title, const char* subTitle, const char* description)
    {
        p.InitializeForNewProgramme();
        if (*title)
            p.manTitle.Add2(QString::fromUtf8(title), QString());
        if (*subTitle)
            p.manEvent.Add2(QString::fromUtf8(subTitle), QString());
        if (*description)
            p.manDescription.Add2(QString::fromUtf8(description), QString());
    }

    TEPGParse p;
};

// With every FFormat group empty the texts pass through unchanged. Two descriptions in different
// languages are joined by one CR LF, and Content stays 0 because no category was given.
TEST_F(Composition, EmptyFormatGivesThePlainTexts)
{
    Programme("Title", "Sub", "");
    p.manDescription.Add2(QStringLiteral("One"), QStringLiteral("en"));
    p.manDescription.Add2(QStringLiteral("Two"), QStringLiteral("de"));
    p.Format();
    EXPECT_EQ(p.Title, QStringLiteral("Title"));
    EXPECT_EQ(p.Event, QStringLiteral("Sub"));
    EXPECT_EQ(p.Description, QStringLiteral("One\r\nTwo"));
    EXPECT_EQ(p.Content, 0);
}

// Groups 0 and 1 surround the title, each joined by one space, and only the outer ends are
// trimmed. "Tavo - " keeps its own trailing space, giving two spaces before "Title". Items 1051
// and 1999 yield nothing and add no extra space. The second half shows that a group of blanks and
// a padded title trim down to "Title".
TEST_F(Composition, TitleFamilyJoinsWithSpacesAndTrims)
{
    p.FFormat[0] = {1052};
    p.FFormat[1] = {1029, 1051, 1999};
    p.FSomeText = QStringLiteral("Tavo - ");
    Programme("Title", "", "");
    p.Country.Add(QStringLiteral("DE"));
    p.Format();
    EXPECT_EQ(p.Title, QStringLiteral("Tavo -  Title DE"));

    p.FSomeText = QStringLiteral("  ");
    Programme(" Title ", "", "");
    p.Format();
    EXPECT_EQ(p.Title, QStringLiteral("Title"));
}

// Groups 2 and 3 surround the sub-title. The xmltv_ns value ".0." is zero-based, so episode 0
// prints as E1. The system name " XMLTV_NS " is still matched despite its case and padding.
TEST_F(Composition, SubTitleFamily)
{
    p.FFormat[2] = {1050};
    p.FFormat[3] = {1030};
    p.Episode_xmltv_ns.EpisodeFormat = QStringLiteral("E#");
    p.Date.FinalOutput = QStringLiteral("(#)");
    Programme("T", "Pilot", "");
    p.AddEpisodeNum(QStringLiteral(" XMLTV_NS "), QStringLiteral(".0."));
    p.AddDate(QStringLiteral("2019"));
    p.Format();
    EXPECT_EQ(p.Event, QStringLiteral("E1 Pilot (2019)"));
    // Without a sub-title the groups still form one.
    Programme("T", "", "");
    p.AddDate(QStringLiteral("2019"));
    p.Format();
    EXPECT_EQ(p.Event, QStringLiteral("(2019)"));
}

// One sub-title move case: the MoveSubtitleMode, the guide texts, and the Event and Description
// expected after Format().
struct MoveCase
{
    int Mode;
    const char* SubTitle;
    const char* Description;
    const char* Event;
    const char* Expected;
};

// Mode 0 leaves the sub-title in Event and mode 1 removes it. Mode 2 puts it before the
// description and mode 3 after it, each on its own line. A full stop is added only when the
// sub-title does not already end in punctuation, as "Who?" and "Pilot;" show. With no description,
// mode 3 yields the sub-title alone, and an empty sub-title changes nothing.
TEST_F(Composition, SubTitleMoves)
{
    const MoveCase cases[] = {
        {0, "Pilot", "Story", "Pilot", "Story"},
        {1, "Pilot", "Story", "", "Story"},
        {2, "Pilot", "Story", "", "Pilot.\r\nStory"},
        {2, "Who?", "Story", "", "Who?\r\nStory"},
        {3, "Pilot", "Story", "", "Story\r\nPilot."},
        {3, "Pilot;", "", "", "Pilot;"},
        {2, "", "Story", "", "Story"},
    };
    for (const auto& c : cases) {
        // MoveSubtitleMode is a setting, so it is set before Programme() resets the per-programme
        // state.
        p.MoveSubtitleMode = c.Mode;
        Programme("T", c.SubTitle, c.Description);
        p.Format();
        EXPECT_EQ(p.Event, QString::fromUtf8(c.Event)) << c.Mode << c.SubTitle;
        EXPECT_EQ(p.Description, QString::fromUtf8(c.Expected)) << c.Mode << c.SubTitle;
    }
}

// Groups 9 and 10 surround the description on the same line. Unlike the title family they are not
// trimmed, so the trailing space of "end " survives.
TEST_F(Composition, DescriptionLineFamilyIsNotTrimmed)
{
    p.FFormat[9] = {1027};
    p.FFormat[10] = {1052};
    p.FSomeText = QStringLiteral("end ");
    Programme("T", "", "Story");
    p.Category.Add2(QStringLiteral("Drama"), QString());
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("Drama Story end "));
}

// Group 4 is the start paragraph and group 11 the end paragraph, each on its own line. When the
// description is missing, its line stays empty and leaves a blank line between the two paragraphs.
// With "Story" the three lines follow each other directly. The actor list ends in a full stop and
// the end paragraph in CR LF.
TEST_F(Composition, StartAndEndParagraphsAroundAMissingDescription)
{
    p.FFormat[4] = {1027};
    p.FFormat[11] = {1024};
    Programme("T", "", "");
    p.Category.Add2(QStringLiteral("Drama"), QString());
    p.Actors.Add3(QStringLiteral("Ann"), QString(), QString());
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("Drama\r\n\r\nActor: Ann.\r\n"));
    Programme("T", "", "Story");
    p.Category.Add2(QStringLiteral("Drama"), QString());
    p.Actors.Add3(QStringLiteral("Ann"), QString(), QString());
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("Drama\r\nStory\r\nActor: Ann.\r\n"));
}

TEST_F(Composition, ParagraphBlockKeepsOneBlankLine)
{
    // Three 1056 items put three line breaks into the start paragraph, and the default blank-line
    // handling shrinks them to one blank line.
    p.FFormat[4] = {1027, 1056, 1056, 1056, 1024};
    p.FFormat[5] = {1056};
    Programme("T", "", "Story");
    p.Category.Add2(QStringLiteral("Drama"), QString());
    p.Actors.Add3(QStringLiteral("Ann"), QString(), QString());
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("Drama\r\n\r\nActor: Ann.\r\n\r\nStory"));

    // Handling 2 keeps every break, and the space that joins each item stays at the ends and
    // starts of those lines.
    p.FBlankLineHandling = 2;
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("Drama \r\n \r\n \r\n Actor: Ann.\r\n\r\nStory"));
}

// FBlankLineHandlingTarget 1 runs the pass over the finished description rather than a paragraph
// block. Handling 1 therefore trims "  First  " and removes all three blank lines of the guide
// text.
TEST_F(Composition, WholeDescriptionPassRemovesAllBlankLines)
{
    p.FFormat[11] = {1024};
    p.FBlankLineHandling = 1;
    p.FBlankLineHandlingTarget = 1;
    Programme("T", "", "  First  \r\n\r\n\r\n Second\r\n");
    p.Actors.Add3(QStringLiteral("Ann"), QString(), QString());
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("First\r\nSecond\r\nActor: Ann.\r\n"));

    // Preserving leaves every line as it is.
    p.FBlankLineHandling = 2;
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("  First  \r\n\r\n\r\n Second\r\n\r\nActor: Ann.\r\n"));
    // Negative values preserve as well.
    p.FBlankLineHandling = -1;
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("  First  \r\n\r\n\r\n Second\r\n\r\nActor: Ann.\r\n"));
}

// After SetGenres(9, "News") the lower-case category "news" still matches when SearchETSI is on.
// It sets Content even though no group contains item 1027, whose hit count stays 0. Without
// searching, Content is left at 0.
TEST_F(Composition, ContentFoundWithoutGenreItemWhenSearching)
{
    p.Category.SetGenres(9, QStringLiteral("News"));
    p.Category.SearchETSI = true;
    Programme("T", "", "");
    p.Category.Add2(QStringLiteral("news"), QString());
    p.Format();
    EXPECT_EQ(p.Content, 0x20);
    EXPECT_EQ(Hits(1027), 0u);

    p.Category.SearchETSI = false;
    Programme("T", "", "");
    p.Category.Add2(QStringLiteral("news"), QString());
    p.Format();
    EXPECT_EQ(p.Content, 0);
}

// Item 1027 appears in groups 0 and 12 with CategoryAddedCount 2, and Hits(1027) counts one use
// for each group, so 2. The matched genre word also sets Content, and the title gains "News " in
// front.
TEST_F(Composition, ContentAndStatisticsFollowTheGenreItem)
{
    p.Category.SetGenres(9, QStringLiteral("News"));
    p.Category.SearchETSI = true;
    p.FFormat[0] = {1027};
    p.FFormat[12] = {1027};
    p.CategoryAddedCount = 2;
    Programme("T", "", "");
    p.Category.Add2(QStringLiteral("News"), QString());
    p.Format();
    EXPECT_EQ(p.Content, 0x20);
    EXPECT_EQ(p.Title, QStringLiteral("News T"));
    EXPECT_EQ(Hits(1027), 2u);
    // A new programme forgets the code.
    p.InitializeForNewProgramme();
    EXPECT_EQ(p.Content, 0);
}

// ItemText for fixed item numbers: 1052 returns FSomeText and 1056 a CR LF, while 1051, 1023 and
// 1059 give nothing. Item 1039 gives the texts of the icons added to IconManager, here bit 14.
TEST_F(Composition, ItemTextsOfSpecialNumbers)
{
    p.FSomeText = QStringLiteral("txt");
    EXPECT_EQ(p.ItemText(1052), QStringLiteral("txt"));
    EXPECT_EQ(p.ItemText(1056), QStringLiteral("\r\n"));
    EXPECT_EQ(p.ItemText(1051), QString());
    EXPECT_EQ(p.ItemText(1023), QString());
    EXPECT_EQ(p.ItemText(1059), QString());
    p.IconManager.IconTexts[14] = QStringLiteral("Premiere");
    p.IconManager.Add(14);
    EXPECT_EQ(p.ItemText(1039), QStringLiteral("Premiere"));
}

// Each episode-num system reaches its own managers. xmltv_ns goes to both Episode_xmltv_ns and
// EpisodeBoth, and onscreen is stored raw in EpisodeOnScreen but upper-cased without spaces in
// EpisodeBoth. Any other system goes to OpenEpisode with its name trimmed. Of two dates, Date
// keeps the first while EpisodeBoth.Date holds the last.
TEST_F(Composition, EpisodeNumbersGoToTheirManagersBySystem)
{
    p.AddEpisodeNum(QStringLiteral("xmltv_ns"), QStringLiteral("1.2."));
    p.AddEpisodeNum(QStringLiteral("onscreen"), QStringLiteral("s2 e3"));
    p.AddEpisodeNum(QStringLiteral(" dd_progid "), QStringLiteral("EP1"));
    p.AddEpisodeNum(QStringLiteral("thetvdb.com"), QStringLiteral("99"));
    EXPECT_EQ(p.Episode_xmltv_ns.Value(), QStringLiteral("1.2."));
    EXPECT_EQ(p.EpisodeBoth.Value(), QStringLiteral("1.2."));
    EXPECT_EQ(p.EpisodeBoth.OnscreenValues(), QStringList{QStringLiteral("S2E3")});
    EXPECT_EQ(p.EpisodeOnScreen.GetValue(), QStringLiteral("s2 e3"));
    EXPECT_EQ(p.OpenEpisode.System, QStringLiteral("dd_progid"));
    EXPECT_EQ(p.OpenEpisode.Value(), QStringLiteral("EP1"));
    p.AddDate(QStringLiteral("2001"));
    p.AddDate(QStringLiteral("2002"));
    EXPECT_EQ(p.Date.Value(), QStringLiteral("2001"));
    EXPECT_EQ(p.EpisodeBoth.Date, QStringLiteral("2002"));
    p.InitializeForNewProgramme();
    EXPECT_TRUE(p.EpisodeBoth.OnscreenValues().isEmpty());
    EXPECT_TRUE(p.OpenEpisode.System.isEmpty());
    EXPECT_TRUE(p.Episode_xmltv_ns.Date.isEmpty());
}

// The import keeps the texts of the programme it has just written while the next one is composed.
TEST_F(Composition, TextsKeptByTheCallerStayAsTheyWere)
{
    // The first programme fills the title group with the country, the start paragraph with the
    // category and the end paragraph with the actor. The second has none of these, so its texts
    // come out bare.
    p.FFormat[1] = {1029};
    p.FFormat[4] = {1027};
    p.FFormat[11] = {1024};
    p.FBlankLineHandling = 0;
    Programme("First", "Sub one", "Text one");
    p.Country.Add(QStringLiteral("DE"));
    p.Category.Add2(QStringLiteral("News"), QString());
    p.Actors.Add3(QStringLiteral("Ann Lee"), QString(), QString());
    p.Format();
    const QString title = p.Title;
    const QString event = p.Event;
    const QString description = p.Description;

    Programme("Second", "", "Text two");
    p.Format();
    EXPECT_EQ(p.Title, QStringLiteral("Second"));
    EXPECT_EQ(p.Event, QString());
    EXPECT_EQ(p.Description, QStringLiteral("Text two"));
    EXPECT_EQ(title, QStringLiteral("First DE"));
    EXPECT_EQ(event, QStringLiteral("Sub one"));
    EXPECT_EQ(description, QStringLiteral("News\r\nText one\r\nActor: Ann Lee.\r\n"));
}

} // namespace

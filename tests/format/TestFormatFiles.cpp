/*
 * Loads the delivered format and language files into TEPGParse through InitializeForNewFile and
 * checks the settings they produce. Each FormatFiles test points TAVO_DATA_DIR at a fresh
 * temporary folder, installs the delivered files there and may copy fixture files from the test
 * data folder beside them. LogList records a "Loading" line and a "Success!" line for each file
 * read. A missing file raises TavoException and sets the global ErrorType to 15, while a broken
 * file raises without setting it. The last test compares the genre words with the categories of
 * real guides.
 */
#include "../RealGuides.h"
#include "TestFormatHelpers.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/UJobSettings.h"
#include "core/URunState.h"
#include "core/UStrStrings.h"
#include "format/class_EPGParse.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// TAVO_TEST_DATA is a string literal joined to "/format/" by the compiler. The trailing slash lets
// file names be appended directly.
const QString FixtureFolder = QStringLiteral(TAVO_TEST_DATA "/format/");

// A fresh data folder with the delivered files, as a first start installs them.
class FormatFiles : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        qputenv("TAVO_DATA_DIR", dir.path().toUtf8());
        ASSERT_TRUE(InstallDefaultDataFiles(DataFolder()));
        // ErrorType is global state shared by all tests, so it is cleared here and again in
        // TearDown.
        ErrorType = 0;
    }
    void TearDown() override
    {
        // The variable is removed so that no later test sees the temporary folder.
        qunsetenv("TAVO_DATA_DIR");
        ErrorType = 0;
        FormatTest::TearDown();
    }
    // Copies a fixture into the formats folder. QFile::copy does not overwrite, so each fixture
    // can be added only once per test.
    static void AddFormatFixture(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(FixtureFolder + name, EPGFormatsFolder() + name)) << name.toStdString();
    }
    static void AddLanguageFixture(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(FixtureFolder + name, LanguageFolder() + name)) << name.toStdString();
    }
    // Builds job settings naming a format file and the two language files. English.xml is used for
    // both language files unless a test passes others.
    static TJobSettings Job(const QString& format, const QString& language = QStringLiteral("English.xml"),
                            const QString& extra = QStringLiteral("English.xml"))
    {
        TJobSettings job;
        job.FormatFile = format;
        job.FormatLanguageFile = language;
        job.ExtraLanguageFile = extra;
        return job;
    }
    // Returns the .xml files directly inside the folder, sorted by name, which the list
    // comparisons below rely on.
    static QStringList DeliveredFiles(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    TEPGParse p;
};

// Every pair of delivered format and language file must load with exactly six log lines. The
// language file appears twice because it is passed as both language files. Each load must also
// leave a non-empty word list for every genre code in both genre tables, a LanguageFileLanguage of
// size 2, texts for the listed icon bits, the plural actor descriptor and the minutes unit.
TEST_F(FormatFiles, EveryDeliveredFormatLoadsWithEveryLanguageFile)
{
    const QStringList formats = DeliveredFiles(EPGFormatsFolder());
    const QStringList languages = DeliveredFiles(LanguageFolder());
    ASSERT_GE(formats.size(), 4);
    ASSERT_GE(languages.size(), 2);
    for (const QString& format : formats) {
        for (const QString& language : languages) {
            SCOPED_TRACE(QString(format + QLatin1Char(' ') + language).toStdString());
            p.InitializeForNewFile(Job(format, language, language));
            EXPECT_EQ(
                p.LogList,
                (QStringList{QStringLiteral("Loading ") + LanguageFolder() + language, QStringLiteral("Success!"),
                             QStringLiteral("Loading ") + LanguageFolder() + language, QStringLiteral("Success!"),
                             QStringLiteral("Loading ") + EPGFormatsFolder() + format, QStringLiteral("Success!")}));
            for (int i = 0; i < GenreCount; ++i) {
                EXPECT_FALSE(p.Category.ETSIGenres[size_t(i)].isEmpty()) << "genre " << int(GenreCodes[size_t(i)]);
                EXPECT_FALSE(p.Category.ETSIExtraGenres[size_t(i)].isEmpty()) << "genre " << int(GenreCodes[size_t(i)]);
            }
            EXPECT_EQ(p.Category.LanguageFileLanguage.size(), 2);
            for (int bit : {0, 1, 2, 13, 14, 16, 17, 18, 19, 24})
                EXPECT_FALSE(p.IconManager.IconTexts[size_t(bit)].isEmpty()) << bit;
            EXPECT_FALSE(p.Actors.PluralisDescriptor.isEmpty());
            EXPECT_FALSE(p.ProgramLength.Units.Minutes.isEmpty());
        }
    }
}

// DefEPGFormats.txt must list exactly the delivered format files, one per line. Trimming removes
// any stray CR or spaces, and sorting lets the list be compared with the folder listing.
TEST_F(FormatFiles, DeliveredFormatListNamesEveryDeliveredFormat)
{
    QFile list(EPGFormatsFolder() + QStringLiteral("DefEPGFormats.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList names = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& n : names)
        n = n.trimmed();
    names.sort();
    EXPECT_EQ(names, DeliveredFiles(EPGFormatsFolder()));
    EXPECT_TRUE(names.contains(QStringLiteral("Default.xml")));
}

// English.xml must keep OSD and OSDError as its first two sections, with 4 and 8 strings. It must
// also hold one Genre string per genre code and the Misc minutes text " min".
TEST_F(FormatFiles, EnglishFileStillTranslatesOnScreenMessages)
{
    TStrStrings english;
    english.LoadFromXMLFile(LanguageFolder() + QStringLiteral("English.xml"));
    EXPECT_EQ(english.GetSectionName(0), QStringLiteral("OSD"));
    EXPECT_EQ(english.GetSectionName(1), QStringLiteral("OSDError"));
    EXPECT_EQ(english.StringCount(QStringLiteral("OSD")), 4);
    EXPECT_EQ(english.StringCount(QStringLiteral("OSDError")), 8);
    EXPECT_EQ(english.GetStrValue(QStringLiteral("OSDError"), QStringLiteral("ERROR!")), QStringLiteral("ERROR!"));
    EXPECT_EQ(english.StringCount(QStringLiteral("Genre")), GenreCount);
    EXPECT_EQ(english.GetStrValue(QStringLiteral("Misc"), QStringLiteral("minutes")), QStringLiteral(" min"));
}

// Each missing file throws TavoException naming that file and sets ErrorType to 15. The log shows
// how far loading got: a missing extra language file stops it before anything is logged, while a
// missing language or format file comes after two lines. The last case shows that English.xml,
// which exists in the language folder, is not found as a format.
TEST_F(FormatFiles, MissingFilesFailWithErrorFifteen)
{
    struct Case
    {
        TJobSettings Job;
        int LogLines;
    };
    const Case cases[] = {
        {Job(QStringLiteral("Default.xml"), QStringLiteral("English.xml"), QStringLiteral("Nope.xml")), 0},
        {Job(QStringLiteral("Default.xml"), QStringLiteral("Nope.xml")), 2},
        {Job(QStringLiteral("Nope.xml")), 2},
        // A format name is looked up in the formats folder only.
        {Job(QStringLiteral("English.xml"), QStringLiteral("Nope.xml")), 2},
    };
    for (const auto& c : cases) {
        ErrorType = 0;
        try {
            p.InitializeForNewFile(c.Job);
            ADD_FAILURE() << "no error";
        } catch (const TavoException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("ERROR: File not Found: Nope.xml"));
        }
        EXPECT_EQ(ErrorType.load(), 15);
        EXPECT_EQ(p.LogList.size(), c.LogLines);
    }
}

// A format file that cannot be read throws after its own Loading line, the fifth, with no Success
// line and without setting ErrorType.
TEST_F(FormatFiles, UnreadableFormatFileRaisesAfterItsLoadingLine)
{
    const QString file = QStringLiteral("truncated-format.xml");
    AddFormatFixture(file);
    EXPECT_THROW(p.InitializeForNewFile(Job(file)), TavoException);
    ASSERT_EQ(p.LogList.size(), 5);
    EXPECT_EQ(p.LogList.back(), QStringLiteral("Loading ") + EPGFormatsFolder() + file);
    EXPECT_EQ(ErrorType.load(), 0);
}

// A display group that is not a list of numbers throws EConvertError after six log lines, again
// leaving ErrorType at 0.
TEST_F(FormatFiles, GroupThatIsNoListOfNumbersRaisesAConversionError)
{
    const QString file = QStringLiteral("where-to-display-not-a-number.xml");
    AddFormatFixture(file);
    EXPECT_THROW(p.InitializeForNewFile(Job(file)), EConvertError);
    EXPECT_EQ(p.LogList.size(), 6);
    EXPECT_EQ(ErrorType.load(), 0);
}

// Loading a format file that holds only display groups succeeds. The settings it does not give end
// at the values checked here, such as CategoryAddedCount 2, a descriptor for categories but not
// for actors, and a bare # for each icon output.
TEST_F(FormatFiles, FormatWithOnlyGroupsTakesTheDefaults)
{
    AddFormatFixture(QStringLiteral("only-where-to-display.xml"));
    p.InitializeForNewFile(Job(QStringLiteral("only-where-to-display.xml")));
    EXPECT_EQ(p.FFormat[3], (TWords{1027, 1056, 1024}));
    EXPECT_EQ(p.FFormat[5], (TWords{1027}));
    EXPECT_TRUE(p.FFormat[0].isEmpty());
    EXPECT_EQ(p.CategoryAddedCount, 2);
    EXPECT_TRUE(p.Category.UseDescriptor);
    EXPECT_FALSE(p.Actors.UseDescriptor);
    EXPECT_FALSE(p.Category.SearchETSI);
    for (const QString& output : p.IconManager.IconFinalOutputs)
        EXPECT_EQ(output, QStringLiteral("#"));
    EXPECT_TRUE(p.Country.FinalOutput.isEmpty());
    EXPECT_EQ(p.ReviewText.StartEndDelimiter, QStringLiteral("------"));
    EXPECT_EQ(p.Actors.ActorOutput, QStringLiteral("#actor (#role)"));
    EXPECT_EQ(p.Date.DateFormat, QStringLiteral("dd-mm-yyyy"));
    EXPECT_EQ(p.EpisodeBoth.SeasonEpisodeTags, QStringLiteral("S,E"));
    EXPECT_EQ(p.EpisodeBoth.IgnoreChars, QStringLiteral(":([=-."));
    EXPECT_EQ(p.EpisodeBoth.OnscreenOutOfSeparator, QStringLiteral("/"));
    EXPECT_EQ(p.EpisodeBoth.MaxIgnoreChars, 3);
    EXPECT_EQ(p.EpisodeBoth.InconstenciesHandling, 1);
    EXPECT_TRUE(p.Episode_xmltv_ns.IgnoreSeasonIfNoEpisode);
    EXPECT_TRUE(p.EpisodeBoth.IgnoreSeasonIfNoEpisode);
    EXPECT_EQ(p.Ratings.RatingOutput, 1);
    EXPECT_EQ(p.Ratings.RatingFormat, 1);
    EXPECT_EQ(p.StarRating.StarOff, QStringLiteral("0"));
    EXPECT_EQ(p.StarRating.StarON, QStringLiteral("X"));
    EXPECT_EQ(p.StarRating.NormalizeStarRatingToIndex, 3);
    EXPECT_EQ(p.FBlankLineHandling, 0);
    EXPECT_EQ(p.OpenEpisode.Interpretation, int(ipOnscreen));
}

TEST_F(FormatFiles, EmptyAndOddValuesAndTheCopyToTheOtherEpisodeItems)
{
    AddFormatFixture(QStringLiteral("empty-and-odd-values.xml"));
    AddLanguageFixture(QStringLiteral("three-genre-words.xml"));
    TJobSettings job = Job(QStringLiteral("empty-and-odd-values.xml"), QStringLiteral("English.xml"),
                           QStringLiteral("three-genre-words.xml"));
    // XMLTVSubtitleMoveIndex 3 becomes MoveSubtitleMode 3. TitleSelect sets
    // UseLanguageFromLanguageFile on the title manager but not on the description manager.
    job.XMLTVSubtitleMoveIndex = 3;
    job.TitleSelect = true;
    p.InitializeForNewFile(job);
    EXPECT_EQ(p.IconManager.IconFinalOutputs[ifoAudio], QStringLiteral("#"));
    EXPECT_TRUE(p.Actors.FinalOutput.isEmpty());
    EXPECT_EQ(p.EpisodeBoth.SeasonEpisodeTags, QStringLiteral("S,E"));
    EXPECT_EQ(p.EpisodeBoth.OnscreenOutOfSeparator, QStringLiteral("OF"));
    EXPECT_TRUE(p.Category.UseDescriptor);
    EXPECT_EQ(p.FBlankLineHandling, 0);
    EXPECT_EQ(p.ReviewText.StartEndDelimiter, QStringLiteral("------"));
    EXPECT_EQ(p.FSomeText, QStringLiteral("Tavo - "));
    EXPECT_EQ(p.MoveSubtitleMode, 3);
    EXPECT_TRUE(p.manTitle.UseLanguageFromLanguageFile);
    EXPECT_FALSE(p.manDescription.UseLanguageFromLanguageFile);
    // The extra language fixture supplies the language code "xx" and genre words for the first
    // genre only.
    EXPECT_EQ(p.Category.ExtraLanguageFileLanguage, QStringLiteral("xx"));
    EXPECT_EQ(p.Category.ETSIExtraGenres[0],
              (QStringList{QStringLiteral("Movie"), QStringLiteral("Film"), QStringLiteral("Drama")}));
    EXPECT_TRUE(p.Category.ETSIExtraGenres[1].isEmpty());

    // Items 1055 and 1057 render with the xmltv_ns settings; 1055 keeps its own template, neither a descriptor.
    EXPECT_TRUE(p.Episode_xmltv_ns.UseDescriptor);
    // The value "1.4." holds season 1 and episode 4, each raised by one, hence S2E5 inside the
    // item's own angle-bracket template. EpisodeBoth gets the season template but no FinalOutput.
    p.AddEpisodeNum(QStringLiteral("dd_progid"), QStringLiteral("1.4."));
    p.Format();
    EXPECT_EQ(p.Event, QStringLiteral("<S2E5>"));
    EXPECT_EQ(p.EpisodeBoth.SeasonFormat, QStringLiteral("S#"));
    EXPECT_TRUE(p.EpisodeBoth.FinalOutput.isEmpty());
}

// ---------------------------------------------------------------------------------------------------------
// The delivered Default.xml, one test per display-group family.

class DefaultFormat : public FormatFiles
{
protected:
    // Each DefaultFormat test starts from Default.xml with one programme holding an English title,
    // sub-title and description. The tests then add further data and call Format().
    void SetUp() override
    {
        FormatFiles::SetUp();
        p.InitializeForNewFile(Job(QStringLiteral("Default.xml")));
        p.InitializeForNewProgramme();
        p.manTitle.Add2(QStringLiteral("The Show"), QStringLiteral("en"));
        p.manEvent.Add2(QStringLiteral("Pilot"), QStringLiteral("en"));
        p.manDescription.Add2(QStringLiteral("A story."), QStringLiteral("en"));
    }
};

// Default.xml leaves the title alone, and the category still sets Content, here 0x10 for Drama.
TEST_F(DefaultFormat, TitleStaysAsTheGuideGivesIt)
{
    p.Category.Add2(QStringLiteral("Drama"), QStringLiteral("en"));
    p.Format();
    EXPECT_EQ(p.Title, QStringLiteral("The Show"));
    EXPECT_EQ(p.Content, 0x10);
}

// The Event begins with the episode number in the S01E05 form, followed by the sub-title.
TEST_F(DefaultFormat, SubTitleStartsWithTheEpisodeNumber)
{
    p.AddEpisodeNum(QStringLiteral("xmltv_ns"), QStringLiteral("0/3.4/10."));
    p.AddEpisodeNum(QStringLiteral("onscreen"), QStringLiteral("S01E05"));
    p.Format();
    EXPECT_EQ(p.Event, QStringLiteral("S01E05 Pilot"));
}

// The start paragraph joins genre, year in parentheses, country and length with spaces on one line
// before the description. The length takes the " min" unit from English.xml, giving "45 min".
TEST_F(DefaultFormat, StartParagraphHoldsGenreYearCountryAndLength)
{
    p.Category.Add2(QStringLiteral("Crime"), QStringLiteral("en"));
    p.AddDate(QStringLiteral("2019"));
    p.Country.Add(QStringLiteral("GB"));
    p.ProgramLength.Add2(QStringLiteral("45"), QStringLiteral("minutes"));
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("Crime (2019) GB 45 min\r\nA story."));
    EXPECT_EQ(p.Content, 0x11);
}

// The end paragraphs follow the description, each ending in CR LF. One director takes the singular
// descriptor, and two actors take the plural one with the role in parentheses. The rating joins
// its value and system with "/", and 7/10 becomes four of five stars. The three icons print their
// texts, and items 1024 and 1039 each count one hit.
TEST_F(DefaultFormat, EndParagraphsHoldCreditsRatingsAndFlags)
{
    p.Directors.Add(QStringLiteral("Ann Lee"));
    p.Actors.Add3(QStringLiteral("Bo Kim"), QStringLiteral("Mary"), QString());
    p.Actors.Add3(QStringLiteral("Cy Dee"), QString(), QString());
    p.Ratings.Add2(QStringLiteral("TV-14"), QStringLiteral("VCHIP"));
    p.StarRating.Add(QStringLiteral("7/10"));
    p.IconManager.Add(2);
    p.IconManager.Add(17);
    p.IconManager.Add(14);
    p.Format();
    EXPECT_EQ(p.Description, QString::fromUtf8("A story.\r\n"
                                               "Director: Ann Lee.\r\n"
                                               "Actors: Bo Kim (Mary), Cy Dee.\r\n"
                                               "Rating: TV-14/VCHIP Star rating: ★★★★☆\r\n"
                                               "Stereo Teletext subtitles Premiere\r\n"));
    EXPECT_EQ(Hits(1024), 1u);
    EXPECT_EQ(Hits(1039), 1u);
}

// Without extra data, Default.xml adds nothing to the description line or the sub-title, so both
// texts come out as added.
TEST_F(DefaultFormat, DescriptionLineFamilyIsEmptyInTheDefault)
{
    p.Format();
    EXPECT_EQ(p.Description, QStringLiteral("A story."));
    EXPECT_EQ(p.Event, QStringLiteral("Pilot"));
}

// ---------------------------------------------------------------------------------------------------------
// The delivered genre words against the categories of real guides.

QStringList NoHitsOf(const QString& guide, TEPGParse& p)
{
    // Collects the category texts of one real guide that match no genre word. Each match has &amp;
    // undone and is added as a new programme, and GetValue performs the search that records
    // failures. A guide that cannot be opened returns a single marker entry, so the comparison
    // fails visibly. The list grows across calls, which is why the test clears it between guides.
    QFile file(RealGuideFolder() + guide);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("missing guide")};
    const QString text = QString::fromUtf8(file.readAll());
    // Only category elements whose only attribute is lang and that hold no nested markup match.
    // Other forms are skipped.
    static const QRegularExpression category(QStringLiteral("<category lang=\"(\\w+)\">([^<]*)</category>"));
    p.Category.SearchETSI = true;
    for (auto it = category.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        p.InitializeForNewProgramme();
        p.Category.Add2(m.captured(2).replace(QStringLiteral("&amp;"), QStringLiteral("&")), m.captured(1));
        p.Category.GetValue();
    }
    return p.Category.NoHits();
}

// Skipped unless the real guides are available. With Francais.xml as the extra language, the
// French guide leaves two category words unmatched and the British guide one. Any new unmatched
// word fails the test.
TEST_F(FormatFiles, GenreWordsCoverTheCategoriesOfRealGuides)
{
    TAVO_REQUIRE_REAL_GUIDES();
    p.InitializeForNewFile(
        Job(QStringLiteral("Default.xml"), QStringLiteral("English.xml"), QStringLiteral("Francais.xml")));
    EXPECT_EQ(NoHitsOf(QStringLiteral("fr-kazer-2014.xml"), p),
              (QStringList{QStringLiteral("Émission"), QStringLiteral("Fin")}));
    p.Category.ClearNoHits();
    EXPECT_EQ(NoHitsOf(QStringLiteral("uk-rt-xmltvgui-2015.xml"), p), (QStringList{QStringLiteral("No Genre")}));
}

} // namespace

// The format editor's values: defaults, reading and writing format files with the exact keys, and the
// round trip of every delivered format through the editor's values and back into the format engine.
#include "TestFormatHelpers.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/URunState.h"
#include "core/UStrStrings.h"
#include "format/UEPGFormatValues.h"
#include "format/class_EPGParse.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Section of a format file that holds one line per control value, keyed by control name.
const QString How = QStringLiteral("HowToDisplay");
// Section of a format file that holds the display groups, one line per non-empty group as
// "group=item,item".
const QString Where = QStringLiteral("WhereToDisplay");

// AllowEmptyValues is set so that entries with an empty value can be loaded, which the
// emptied-edit round trip below relies on.
TStrStrings Store(const QByteArray& xml)
{
    TStrStrings s;
    s.AllowEmptyValues = true;
    s.LoadFromXML(xml);
    return s;
}

// Wraps hand-written entry XML into a settings document with the WhereToDisplay section first, so
// tests can feed ReadFormatValues exactly the groups and controls they need.
TStrStrings Format(const QByteArray& where, const QByteArray& how)
{
    return Store("<settings><section name=\"WhereToDisplay\">" + where + "</section><section name=\"HowToDisplay\">" +
                 how + "</section></settings>");
}

// An absent section gives an empty list, so two files can be compared even when one of them lacks
// the section.
QStringList Lines(const TStrStrings& store, const QString& section)
{
    const QStringList* lines = store.GetSection(section);
    return lines ? *lines : QStringList();
}

struct TDefaultCase
{
    const char* Name;
    QString Value;
};

// Each listed control must be present in the defaults with exactly that text, and every display
// group must start with no items.
TEST(FormatValues, DefaultsAreWhatTheControlsShowBeforeAFileIsLoaded)
{
    const TDefaultCase cases[] = {
        {"cbUseDescriptor1024", "0"},
        {"edtFinalOutput1024", "#"},
        {"edtFinalOutput1055", "#"},
        {"edtActorOutput", "#actor (#role)"},
        {"coNormalizeStarRatingToIndex", "3"},
        {"edtStarOff", QString(QChar(0x2606))},
        {"edtStarOn", QString(QChar(0x2605))},
        {"rgInconstenciesHandling", "1"},
        {"rgLineBreak", "0"},
        {"edtStartEndDelimiter", QString(27, QLatin1Char('-'))},
        {"edtSomeText", "Tavo - "},
        {"edtDateFormat", "dd-mm-yyyy"},
        {"edtMaxIgnoreChars", "3"},
        {"coDigitsIndex", "0"},
    };
    const TFormatValues values = DefaultFormatValues();
    for (const TDefaultCase& c : cases) {
        ASSERT_TRUE(values.Values.contains(QLatin1String(c.Name))) << c.Name;
        EXPECT_EQ(values.Values.value(QLatin1String(c.Name)), c.Value) << c.Name;
    }
    for (const TWords& group : values.Groups)
        EXPECT_TRUE(group.isEmpty());
}

// Descriptor and final-output controls exist only for the items whose pages have them, and the
// total ties the control table to those per-item counts.
TEST(FormatValues, PagesWithoutDescriptorOrFinalOutputHaveNoSuchControl)
{
    for (const char* name : {"cbUseDescriptor1035", "cbUseDescriptor1052", "cbUseDescriptor1055", "cbUseDescriptor1058",
                             "edtFinalOutput1052", "edtFinalOutput1056", "edtFinalOutput1057", "edtFinalOutput1058"})
        EXPECT_EQ(FindFormatControl(QLatin1String(name)), nullptr) << name;
    // 34 items, 25 with a descriptor, 30 with a final output, 32 controls of the single pages.
    EXPECT_EQ(FormatControls().size(), 25 + 30 + 32);
    // Lookup ignores case: the upper-case key still finds the control, whose Name keeps its mixed
    // case.
    ASSERT_NE(FindFormatControl(QStringLiteral("EDTSOMETEXT")), nullptr);
    EXPECT_EQ(FindFormatControl(QStringLiteral("EDTSOMETEXT"))->Name, QStringLiteral("edtSomeText"));
}

// Only groups 4 and 14 hold items, so WhereToDisplay gets exactly two lines in group order, while
// HowToDisplay gets one line for every control, from cbUseDescriptor1024 through
// coOpenEpisodeInterpretation.
TEST(FormatValues, WritesTheKeysInCreationOrderAndOnlyGroupsWithItems)
{
    TFormatValues values = DefaultFormatValues();
    values.Groups[4] = {1027, 1030};
    values.Groups[14] = {1026};
    const TStrStrings file = WriteFormatValues(values);
    const QStringList* where = file.GetSection(Where);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(*where, (QStringList{QStringLiteral("4=1027,1030"), QStringLiteral("14=1026")}));
    const QStringList* how = file.GetSection(How);
    ASSERT_NE(how, nullptr);
    ASSERT_EQ(how->size(), FormatControls().size());
    EXPECT_EQ(how->constFirst(), QStringLiteral("cbUseDescriptor1024=0"));
    EXPECT_EQ(how->at(1), QStringLiteral("edtFinalOutput1024=#"));
    EXPECT_EQ(how->constLast(), QStringLiteral("coOpenEpisodeInterpretation=0"));
}

TEST(FormatValues, UnknownItemsAndEntriesAreSkipped)
{
    TFormatValues values = DefaultFormatValues();
    // Items 999 and 1059 must drop out of group 0 while 1040 and 1041 keep their order. The
    // unknown control is not added, and the lower-case key still reaches cbUseDescriptor1024.
    ReadFormatValues(Format("<entry name=\"0\">1040,999,1041,1059</entry><entry name=\"17\">1024</entry>",
                            "<entry name=\"edtNoSuchControl\">x</entry><entry name=\"cbusedescriptor1024\">5</entry>"),
                     values);
    EXPECT_EQ(values.Groups[0], (TWords{1040, 1041}));
    EXPECT_FALSE(values.Values.contains(QStringLiteral("edtNoSuchControl")));
    // The 5 that was read into the checkbox comes back as "1".
    EXPECT_EQ(values.Values.value(QStringLiteral("cbUseDescriptor1024")), QStringLiteral("1"));
}

// The emptied edit must still be written (NameExists gives 0 or more) and must read back empty,
// while group 3, which was never filled, writes no line.
TEST(FormatValues, AnEmptiedEditAndAnEmptyGroupSurviveTheRoundTrip)
{
    TFormatValues values = DefaultFormatValues();
    values.Values[QStringLiteral("edtSomeText")] = QString();
    values.Groups[2] = {1057};
    // Going through ToXML and parsing again with Store makes the trip cover the XML text and not
    // only the in-memory store.
    const TStrStrings written = Store(WriteFormatValues(values).ToXML());
    EXPECT_GE(written.NameExists(How, QStringLiteral("edtSomeText")), 0);
    EXPECT_LT(written.NameExists(Where, QStringLiteral("3")), 0);
    TFormatValues back = DefaultFormatValues();
    ReadFormatValues(written, back);
    EXPECT_EQ(back.Values.value(QStringLiteral("edtSomeText")), QString());
    EXPECT_EQ(back.Groups, values.Groups);
}

// Each bad entry must throw EConvertError: an index of 8, a negative radio index, non-numeric
// checkbox text, and a group list that holds a non-numeric item.
TEST(FormatValues, BadValuesRaiseAConversionError)
{
    const QByteArray bad[] = {
        "<entry name=\"coDigitsIndex\">8</entry>",
        "<entry name=\"rgLineBreak\">-1</entry>",
        "<entry name=\"cbIgnorePart\">yes</entry>",
    };
    for (const QByteArray& how : bad) {
        TFormatValues values = DefaultFormatValues();
        EXPECT_THROW(ReadFormatValues(Format("", how), values), EConvertError) << how.constData();
    }
    TFormatValues values = DefaultFormatValues();
    EXPECT_THROW(ReadFormatValues(Format("<entry name=\"1\">1024,x</entry>", ""), values), EConvertError);
}

TEST(FormatValues, TitleGroupsRefuseLineBreakAndReview)
{
    // Items 1056 and 1058 are refused in groups 1 and 3 but accepted in groups 4 and 15, so the
    // answer depends on both the item and the group.
    EXPECT_FALSE(ItemAllowedInGroup(1056, 1));
    EXPECT_FALSE(ItemAllowedInGroup(1058, 3));
    EXPECT_TRUE(ItemAllowedInGroup(1056, 4));
    EXPECT_TRUE(ItemAllowedInGroup(1058, 15));
    EXPECT_TRUE(ItemAllowedInGroup(1024, 0));
}

// Only the file-name part of the path is compared with the delivered names, and case is ignored on
// both sides.
TEST(FormatValues, DeliveredFormatsAreRecognisedByNameWithoutCase)
{
    const QStringList delivered{QStringLiteral("Default.xml"), QStringLiteral("Plain.xml")};
    EXPECT_TRUE(IsDeliveredFormat(QStringLiteral("/some/where/DEFAULT.XML"), delivered));
    EXPECT_TRUE(IsDeliveredFormat(QStringLiteral("plain.xml"), delivered));
    EXPECT_FALSE(IsDeliveredFormat(QStringLiteral("Mine.xml"), delivered));
}

// Gives each test a fresh temporary data folder with the default data files installed, so the
// delivered formats are read from and written to a throwaway copy.
class DeliveredFormats : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Set before DataFolder() is read below, so the install targets the temporary directory.
        qputenv("TAVO_DATA_DIR", dir.path().toUtf8());
        ASSERT_TRUE(InstallDefaultDataFiles(DataFolder()));
    }
    void TearDown() override
    {
        qunsetenv("TAVO_DATA_DIR");
        // ErrorType is global, so it is cleared here to keep one test's error state out of the
        // next.
        ErrorType = 0;
        FormatTest::TearDown();
    }
    // The directory and its contents are removed when the fixture is destroyed, after TearDown has
    // unset the variable.
    QTemporaryDir dir;
};

// Each delivered format is read into default values and written to RoundTrip.xml. Its group lines
// must match exactly, each original control key must be known and keep its value, and the format
// engine must build the same format, some text and blank-line settings from both files.
TEST_F(DeliveredFormats, EveryDeliveredFormatSavesBackWithTheSameSettings)
{
    const QStringList delivered = ReadDeliveredFormats(EPGFormatsFolder() + QStringLiteral("DefEPGFormats.txt"));
    ASSERT_EQ(delivered.size(), 4);
    // A bare file name resolves inside the formats folder.
    EXPECT_EQ(FormatFilePath(QStringLiteral("Default.xml")), EPGFormatsFolder() + QStringLiteral("Default.xml"));
    for (const QString& name : delivered) {
        SCOPED_TRACE(name.toStdString());
        TStrStrings original;
        original.AllowEmptyValues = true;
        original.LoadFromXMLFile(FormatFilePath(name));
        TFormatValues values = DefaultFormatValues();
        ReadFormatValues(original, values);
        // Saving to a real file and loading it again exercises the XML file writer and reader, not
        // only the in-memory store.
        WriteFormatValues(values).SaveToXMLFile(EPGFormatsFolder() + QStringLiteral("RoundTrip.xml"));

        TStrStrings saved;
        saved.AllowEmptyValues = true;
        saved.LoadFromXMLFile(EPGFormatsFolder() + QStringLiteral("RoundTrip.xml"));
        EXPECT_EQ(Lines(saved, Where), Lines(original, Where));
        ASSERT_NE(original.GetSection(How), nullptr);
        // Only the original's keys are compared, so the saved file may hold extra controls
        // carrying their default values.
        for (const QString& line : *original.GetSection(How)) {
            const QString key = LineName(line).toString();
            ASSERT_NE(FindFormatControl(key), nullptr) << key.toStdString();
            EXPECT_EQ(saved.GetStrValue(How, key), LineValue(line).toString()) << key.toStdString();
        }

        TEPGParse engineOriginal;
        TEPGParse engineSaved;
        const QString english = QStringLiteral("English.xml");
        // Both engines get the same English.xml for their other two arguments, so any difference
        // can only come from the format file.
        engineOriginal.LoadFormat(english, name, english);
        engineSaved.LoadFormat(english, QStringLiteral("RoundTrip.xml"), english);
        EXPECT_EQ(engineSaved.FFormat, engineOriginal.FFormat);
        EXPECT_EQ(engineSaved.FSomeText, engineOriginal.FSomeText);
        EXPECT_EQ(engineSaved.FBlankLineHandling, engineOriginal.FBlankLineHandling);
        EXPECT_EQ(engineSaved.FBlankLineHandlingTarget, engineOriginal.FBlankLineHandlingTarget);
    }
}

} // namespace

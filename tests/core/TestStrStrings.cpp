/*
 * Tests TStrStrings, a store of named sections, each holding an ordered list of "name=value"
 * lines, together with its XML form of section and entry nodes. RoundTrip writes a store with
 * ToXML and reads it back into a new store, so a case that survives both steps shows that writing
 * and reading agree. The tests cover quoting on write, empty values, names that ignore case,
 * merging and failure on load, refusing external entities, typed getters and integer lists.
 */
#include "core/UGlobals.h"
#include "core/UStrStrings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Section name shared by the tests that need only one section.
const QString S = QStringLiteral("Sec");

TStrStrings RoundTrip(const TStrStrings& store)
{
    TStrStrings copy;
    // AllowEmptyValues is copied before loading so that the copy handles empty values the same way
    // as the original.
    copy.AllowEmptyValues = store.AllowEmptyValues;
    copy.LoadFromXML(store.ToXML());
    return copy;
}

QByteArray SettingsXml(const char* body)
{
    // Wraps a body of section nodes in the declaration and the settings root element that
    // LoadFromXML reads.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>") + body + "</settings>";
}

} // namespace

TEST(StrStrings, QuotesValuesWithBlankOrControlAtEitherEnd)
{
    struct Case
    {
        QString value;
        QByteArray written;
    };
    // A value with a blank or tab at either end, or one that starts and ends with a quote, is
    // written inside an extra pair of quotes, which reading strips again. A lone quote, or a quote
    // only at the start, is written bare. &, < and > are escaped as XML entities.
    const Case cases[] = {
        {QStringLiteral(" abc"), "<entry name=\"v\">\" abc\"</entry>"},
        {QStringLiteral("abc\t"), "<entry name=\"v\">\"abc\t\"</entry>"},
        {QStringLiteral("a b"), "<entry name=\"v\">a b</entry>"},
        {QStringLiteral("\"quoted\""), "<entry name=\"v\">\"\"quoted\"\"</entry>"},
        {QStringLiteral("\""), "<entry name=\"v\">\"</entry>"},
        {QStringLiteral("\"a"), "<entry name=\"v\">\"a</entry>"},
        {QStringLiteral("Tom & <Jerry>"), "<entry name=\"v\">Tom &amp; &lt;Jerry&gt;</entry>"},
    };
    for (const Case& c : cases) {
        TStrStrings store;
        store.AddStrValue(S, QStringLiteral("v"), c.value);
        const QByteArray xml = store.ToXML();
        EXPECT_TRUE(xml.contains(c.written)) << xml.constData();
        const QString back = RoundTrip(store).GetStrValue(S, QStringLiteral("v"));
        EXPECT_EQ(back, c.value) << c.value.toStdString();
    }
}

TEST(StrStrings, EmptyValueRemovesEntryUnlessAllowed)
{
    // Without AllowEmptyValues, an empty value deletes the entry, and "A" removes "a" because
    // names match without regard to case. An empty value for a new name adds nothing, and
    // NameExists then returns -1.
    TStrStrings strict;
    strict.AddStrValue(S, QStringLiteral("a"), QStringLiteral("1"));
    strict.AddStrValue(S, QStringLiteral("b"), QStringLiteral("2"));
    strict.AddStrValue(S, QStringLiteral("A"), QString());
    EXPECT_EQ(strict.NameExists(S, QStringLiteral("a")), -1);
    EXPECT_EQ(strict.StringCount(S), 1);
    strict.AddStrValue(S, QStringLiteral("new"), QString());
    EXPECT_EQ(strict.StringCount(S), 1);

    TStrStrings lenient;
    // With AllowEmptyValues, the entry stays in place as "a=". It is written as an empty entry
    // node and loads back as a present, empty value at index 0.
    lenient.AllowEmptyValues = true;
    lenient.AddStrValue(S, QStringLiteral("a"), QStringLiteral("1"));
    lenient.AddStrValue(S, QStringLiteral("b"), QStringLiteral("2"));
    lenient.AddStrValue(S, QStringLiteral("a"), QString());
    ASSERT_NE(lenient.GetSection(S), nullptr);
    EXPECT_EQ(*lenient.GetSection(S), (QStringList{QStringLiteral("a="), QStringLiteral("b=2")}));
    EXPECT_TRUE(lenient.ToXML().contains("<entry name=\"a\"></entry>"));
    const TStrStrings back = RoundTrip(lenient);
    EXPECT_EQ(back.NameExists(S, QStringLiteral("a")), 0);
    EXPECT_EQ(back.GetStrValue(S, QStringLiteral("a")), QString());
}

TEST(StrStrings, NamesAreCaseInsensitiveAndOrderIsKept)
{
    TStrStrings store;
    // Section and entry names match without regard to case. A section keeps the spelling it was
    // first added with, and sections stay in the order they were added.
    store.AddStrValue(QStringLiteral("Zeta"), QStringLiteral("k"), QStringLiteral("1"));
    store.AddStrValue(QStringLiteral("alpha"), QStringLiteral("k"), QStringLiteral("2"));
    store.AddStrValue(QStringLiteral("ZETA"), QStringLiteral("K"), QStringLiteral("3"));
    store.AddStrValue(QStringLiteral("zeta"), QStringLiteral("x=y"), QStringLiteral("4"));
    EXPECT_EQ(store.SectionCount(), 2);
    EXPECT_EQ(store.GetSectionName(0), QStringLiteral("Zeta"));
    EXPECT_EQ(store.GetSectionName(1), QStringLiteral("alpha"));
    // An index past the end gives an empty name.
    EXPECT_EQ(store.GetSectionName(2), QString());
    EXPECT_EQ(store.GetStrValue(QStringLiteral("zeta"), QStringLiteral("k")), QStringLiteral("3"));
    // A name ends at its first "=": the rest belongs to the value.
    EXPECT_EQ(store.GetStrValue(QStringLiteral("zeta"), QStringLiteral("x")), QStringLiteral("y=4"));
    // An empty section name or an empty entry name is ignored, so no section is added.
    store.AddStrValue(QString(), QStringLiteral("k"), QStringLiteral("v"));
    store.AddStrValue(S, QString(), QStringLiteral("v"));
    EXPECT_EQ(store.SectionCount(), 2);
}

TEST(StrStrings, LoadMergesSectionsAndSkipsEmptyNames)
{
    TStrStrings store;
    // Sections merge by name whatever their case or node tag. The "other" node named "a" joins
    // section "A", its x replaces 1 with 3, and the section and item with empty names are skipped.
    store.LoadFromXML(SettingsXml(R"(
        <section name="A"><entry name="x">1</entry></section>
        <section name=""><entry name="y">2</entry></section>
        <other name="a"><item name="x">3</item><item name="">4</item></other>)"));
    EXPECT_EQ(store.SectionCount(), 1);
    EXPECT_EQ(store.GetStrValue(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("3"));
    EXPECT_EQ(store.StringCount(QStringLiteral("A")), 1);
}

TEST(StrStrings, LoadFailsOnNodesWithoutNameAndOnBadXml)
{
    const struct
    {
        const char* what;
        QByteArray xml;
        bool convertError;
        int sectionsKept;
    } cases[] = {
        {"section without name", SettingsXml("<section name=\"A\"><entry name=\"x\">1</entry></section><section/>"),
         true, 1},
        {"comment between sections",
         SettingsXml("<section name=\"A\"><entry name=\"x\">1</entry></section><!-- c --><section name=\"B\"/>"), true,
         1},
        {"entry without name", SettingsXml("<section name=\"A\"><entry>1</entry></section>"), true, 0},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><settings><section name=\"A\">"), false, 0},
    };
    for (const auto& c : cases) {
        TStrStrings store;
        store.AddStrValue(S, QStringLiteral("old"), QStringLiteral("1"));
        if (c.convertError)
            EXPECT_THROW(store.LoadFromXML(c.xml), EConvertError) << c.what;
        else
            EXPECT_THROW(store.LoadFromXML(c.xml), TavoException) << c.what;
        EXPECT_EQ(store.SectionExists(S), false) << c.what;
        EXPECT_EQ(store.SectionCount(), c.sectionsKept) << c.what;
    }
}

TEST(StrStrings, DoesNotExpandExternalEntities)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TOPSECRET");
    }
    // The document declares an entity that refers to a local file. Whether or not loading throws,
    // the file's text must never appear in the value.
    const QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE settings [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
                           "\">]><settings><section name=\"A\"><entry name=\"v\">&x;</entry>"
                           "</section></settings>";
    TStrStrings store;
    try {
        store.LoadFromXML(xml);
    } catch (const TavoException&) {
    }
    EXPECT_FALSE(store.GetStrValue(QStringLiteral("A"), QStringLiteral("v")).contains(QStringLiteral("TOPSECRET")));
}

TEST(StrStrings, TypedValues)
{
    TStrStrings store;
    const QString n = QStringLiteral("n");
    const struct
    {
        const char* text;
        bool defaultValue;
        bool expected;
    } bools[] = {{"1", false, true},   {"0", true, false},  {"yes", true, true}, {"yes", false, false},
                 {"256", true, false}, {"-1", false, true}, {"", true, true}};
    for (const auto& c : bools) {
        store.AddStrValue(S, n, QString::fromLatin1(c.text));
        EXPECT_EQ(store.GetValue(S, n, c.defaultValue), c.expected) << c.text;
    }
    store.AddStrValue(S, n, QStringLiteral("12x"));
    // A number with trailing text gives the int default 7, while the string getter returns the
    // text as it stands.
    EXPECT_EQ(store.GetValue(S, n, int32_t(7)), 7);
    EXPECT_EQ(store.GetValue(S, n, QStringLiteral("d")), QStringLiteral("12x"));
    store.SetValue(S, n, int64_t(5000000000));
    // 5000000000 does not fit in 32 bits, so it reads back as int64 but gives the default when
    // read as int32.
    EXPECT_EQ(store.GetValue(S, n, int64_t(0)), 5000000000);
    EXPECT_EQ(store.GetValue(S, n, int32_t(3)), 3);
    store.SetValue(S, n, true);
    // true is stored as "1".
    EXPECT_EQ(store.GetStrValue(S, n), QStringLiteral("1"));
    EXPECT_EQ(store.GetValue(S, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(StrStrings, IntegerLists)
{
    TStrStrings store;
    const QString n = QStringLiteral("list");
    TIntegers ints;

    // Blanks around items are allowed, and an all-blank value gives an empty list. An empty item
    // or a non-number throws EConvertError.
    store.AddStrValue(S, n, QStringLiteral("1, 2,3"));
    store.GetIntValues(S, n, ints);
    EXPECT_EQ(ints, (TIntegers{1, 2, 3}));

    store.AddStrValue(S, n, QStringLiteral("   "));
    store.GetIntValues(S, n, ints);
    EXPECT_TRUE(ints.isEmpty());

    store.AddStrValue(S, n, QStringLiteral("1,,3"));
    EXPECT_THROW(store.GetIntValues(S, n, ints), EConvertError);
    store.AddStrValue(S, n, QStringLiteral("1,x"));
    EXPECT_THROW(store.GetIntValues(S, n, ints), EConvertError);

    // Each item is cut down to the element type, keeping its low bits. As bytes, 257 gives 1 and
    // -1 gives 255; as words, 65537 gives 1 and -1 gives 65535.
    store.AddStrValue(S, n, QStringLiteral("257,65537,-1"));
    TBytes bytes;
    TWords words;
    TInt64s wide;
    store.GetIntValues(S, n, bytes);
    store.GetIntValues(S, n, words);
    store.GetIntValues(S, n, wide);
    EXPECT_EQ(bytes, (TBytes{1, 1, 255}));
    EXPECT_EQ(words, (TWords{257, 1, 65535}));
    EXPECT_EQ(wide, (TInt64s{257, 65537, -1}));

    // Setting an empty list leaves the stored value unchanged, while a non-empty list is written
    // joined by commas with no blanks.
    store.SetIntValues(S, n, TInt64s{});
    EXPECT_EQ(store.GetStrValue(S, n), QStringLiteral("257,65537,-1"));
    store.SetIntValues(S, n, TWords{4, 5});
    EXPECT_EQ(store.GetStrValue(S, n), QStringLiteral("4,5"));
}

TEST(StrStrings, SaveAndLoadFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.xml"));
    TStrStrings store;
    // Non-ASCII names and a value containing CR LF survive the file round trip, and a lookup with
    // different letter case still finds them.
    store.AddStrValue(QStringLiteral("Ü section"), QStringLiteral("näme"), QStringLiteral("line1\r\nline2 ☆"));
    store.SaveToXMLFile(file);
    TStrStrings back;
    back.LoadFromXMLFile(file);
    EXPECT_EQ(back.GetStrValue(QStringLiteral("ü SECTION"), QStringLiteral("NÄME")),
              QStringLiteral("line1\r\nline2 ☆"));
    // Loading a missing file throws and also clears the store.
    EXPECT_THROW(back.LoadFromXMLFile(dir.filePath(QStringLiteral("missing.xml"))), TavoException);
    EXPECT_EQ(back.SectionCount(), 0);
}

/*
 * Tests the EPG document checker through its two entry points: CheckEPGDocumentUtf8 takes bytes,
 * and CheckEPGDocument takes text together with an encoding label. Each returns false with a
 * reason in error, or fills a TEPGDocumentSummary with the programme count and the first and last
 * start. A good two-programme document is built from Header and Programme. The fault table breaks
 * one piece of it per row and checks the start of the error. Other tests push numbers to the ends
 * of their ranges, place faults at every offset of a long title, check the position given in
 * errors, and feed back what TEPGDocument writes in UTF-8 and UTF-16.
 */
#include "common/UEPGDocumentCheck.h"

#include "delivery/UEPGDocument.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The checker compares the document's start with these exact bytes, so a lowercase "utf-8",
// another version or a leading byte order mark all fail with "does not begin with the header".
const QByteArray Header =
    QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><epg Generator=\"Tavo\" Version=\"0.7.5.2\">");

// Builds one programme with its nine children in the one order the checker accepts. The
// description carries CR LF character references and multi-byte UTF-8, and reviewurl and
// reviewtext carry the entity references that are allowed. Stop is fixed, so both programmes of
// Good share it.
QByteArray Programme(const QByteArray& start, const QByteArray& title)
{
    return "<programme start=\"" + start + "\" stop=\"20240101211500\" channel=\"4294967297\"><title>" + title +
           "</title><event>Nachrichten</event><description>Zeile 1&#13;&#10;Zeile 2 \xE2\x80\x93 \xC3\x9Cml\xC3\xA4ut"
           "</description><charset>255</charset><content>32</content><icons>4294967295</icons><iconurl></iconurl>"
           "<reviewurl>http://example.org/?a=1&amp;b=2</reviewurl><reviewtext>&quot;gut&quot; &apos;ja&apos;"
           "</reviewtext></programme>";
}

// The first title holds escaped &, < and >. "Tatort" stands only in the second title, so text
// faults that replace it always land there.
const QByteArray Good = Header + Programme("20240101200000", "Tagesschau &amp; &lt;Wetter&gt;") +
                        Programme("20240101211500", "Tatort") + "</epg>";

// A local summary is handed over when the caller passes none, so the checker never receives a null
// summary pointer.
bool Check(const QByteArray& document, QString* error, TEPGDocumentSummary* summary = nullptr)
{
    TEPGDocumentSummary ignored;
    return CheckEPGDocumentUtf8(document, summary ? summary : &ignored, error);
}

TEST(EPGDocumentCheck, AcceptsAWellFormedDocumentAndSumsItUp)
{
    TEPGDocumentSummary summary;
    QString error;
    ASSERT_TRUE(Check(Good, &error, &summary)) << error.toStdString();
    EXPECT_EQ(summary.Programmes, 2);
    EXPECT_EQ(summary.FirstStart, QStringLiteral("20240101200000"));
    EXPECT_EQ(summary.LastStart, QStringLiteral("20240101211500"));

    // The same summary object is reused, so the zero count shows that a check fills the summary
    // afresh.
    ASSERT_TRUE(Check(Header + "</epg>", &error, &summary)) << error.toStdString();
    EXPECT_EQ(summary.Programmes, 0);
}

// One fault per row, made by replacing the first occurrence of a piece of the good document.
TEST(EPGDocumentCheck, RefusesEveryKindOfFaultWithItsReason)
{
    // Each row names the piece of Good to change (from), what it becomes (to) and the prefix the
    // error must start with (reason).
    const struct
    {
        const char* what;
        QByteArray from;
        QByteArray to;
        const char* reason;
    } cases[] = {
        {"other encoding", "UTF-8", "utf-8", "the document does not begin with the header"},
        {"other version", "0.7.5.2", "0.7.5.1", "the document does not begin with the header"},
        {"byte order mark", "<?xml", "\xEF\xBB\xBF<?xml", "the document does not begin with the header"},
        {"no closing epg", "</programme></epg>", "</programme>", "the document does not end with </epg>"},
        {"content after epg", "</programme><programme", "</programme></epg><programme", "content after </epg>"},
        {"bad start", "20240101200000", "2024-01-01 20:00", "<programme> times \"2024-01-01 20:00\"/"},
        {"seconds in stop", "stop=\"20240101211500\"", "stop=\"20240101211501\"", "<programme> times"},
        {"channel not a number", "4294967297", "ARD", "<programme> channel \"ARD\" is no 64-bit number"},
        {"channel past 64 bits", "4294967297", "9223372036854775808", "<programme> channel"},
        {"channel missing", " channel=\"4294967297\"", "", "<programme> must carry exactly start, stop and channel"},
        {"attributes reordered", "start=\"20240101200000\" stop=\"20240101211500\"",
         "stop=\"20240101211500\" start=\"20240101200000\"", "<programme> must carry exactly"},
        {"extra attribute", "4294967297\">", "4294967297\" lang=\"de\">", "<programme> must carry exactly"},
        {"attribute on a child", "<event>", "<event lang=\"de\">", "<event> carries attributes"},
        {"empty child tag", "<iconurl></iconurl>", "<iconurl/>", "<iconurl> is written as an empty-element tag"},
        {"missing child", "<event>Nachrichten</event>", "", "<programme> lacks <event> in its place"},
        {"children out of order", "<charset>255</charset><content>32</content>",
         "<content>32</content><charset>255</charset>", "<programme> lacks <charset> in its place"},
        {"tenth child", "</reviewtext></programme>", "</reviewtext><rating>5</rating></programme>",
         "<programme> has more than its nine children"},
        {"foreign element in epg", "</programme><programme", "</programme><channel/><programme",
         "<epg> holds <channel>"},
        {"misnamed end tag", "</event>", "</title>", "not well-formed XML: <event> is closed by </title>"},
        {"blank in end tag", "</event>", "</event >", "not well-formed XML: the end tag </event>"},
        {"element in text", "Tatort", "Tat<b>ort</b>", "<title> is not plain text: it holds <b>"},
        {"stray less-than", "Tatort", "Tat < ort", "<title> is not plain text: a stray '<'"},
        {"unescaped ampersand", "Tatort", "Tat & ort", "<title> is not plain text: \"&\" is none of the references"},
        {"unknown entity", "Tatort", "Tat&nbsp;ort", "<title> is not plain text: \"&nbsp;\" is none of the references"},
        {"reference of a printable", "Tatort", "T&#97;tort", "<title> is not plain text: \"&#97;\" is none"},
        {"reference of code 0", "Tatort", "Tat&#0;ort", "<title> is not plain text: \"&#0;\" is none"},
        {"hexadecimal reference", "Tatort", "Tat&#x9;ort", "<title> is not plain text: \"&#x9;\" is none"},
        {"unescaped greater-than", "Tatort", "Tat > ort", "<title> is not plain text: character 62 stands unescaped"},
        {"unescaped quote", "Tatort", "Tat \"ort\"", "<title> is not plain text: character 34 stands unescaped"},
        {"raw line break", "Tatort", "Tat\nort", "<title> is not plain text: character 10 stands unescaped"},
        {"raw control character", "Tatort", "Tat\x1Bort", "<title> is not plain text: character 27 stands"},
        {"comment in text", "Tatort", "Tat<!-- x -->ort", "unexpected markup \"<!-- x -->or\""},
        {"CDATA in text", "Tatort", "<![CDATA[Tatort]]>", "unexpected markup"},
        {"comment between elements", "</programme><programme", "</programme><!--x--><programme", "unexpected markup"},
        {"text between programmes", "</programme><programme", "</programme>\n<programme", "text between elements"},
        {"text between children", "</title><event>", "</title> <event>", "text between elements"},
        {"charset not a number", "<charset>255", "<charset>ARD", "<charset> holds \"ARD\", which is no number"},
        {"content past 32 bits", "<content>32", "<content>2147483648", "<content> holds \"2147483648\", which is"},
        {"negative icons", "<icons>4294967295", "<icons>-1", "<icons> holds \"-1\", which is no number"},
        {"icons past 32 bits", "<icons>4294967295", "<icons>4294967296", "<icons> holds"},
        {"blank in a number", "<charset>255", "<charset> 255", "<charset> holds \" 255\", which is no number"},
        {"empty number", "<content>32", "<content>", "<content> holds \"\", which is no number"},
        {"malformed UTF-8: lone continuation", "Tatort", "Tat\x80ort", "the document is not UTF-8"},
        {"malformed UTF-8: overlong", "Tatort", "Tat\xC0\xBCort", "the document is not UTF-8"},
        {"malformed UTF-8: overlong three bytes", "Tatort", "Tat\xE0\x80\xBCort", "the document is not UTF-8"},
        {"malformed UTF-8: surrogate", "Tatort", "Tat\xED\xA0\x80ort", "the document is not UTF-8"},
        {"malformed UTF-8: past U+10FFFF", "Tatort", "Tat\xF4\x90\x80\x80ort", "the document is not UTF-8"},
        {"malformed UTF-8: cut sequence", "Tatort", "Tatort\xE2\x82", "the document is not UTF-8"},
        {"malformed UTF-8: invalid byte", "Tatort", "Tat\xFFort", "the document is not UTF-8"},
        {"no XML character", "Tatort", "Tat\xEF\xBF\xBFort", "<title> is not plain text: U+FFFE and U+FFFF"},
    };
    // Each row is checked against a fresh copy of Good, so only its own fault is present.
    for (const auto& c : cases) {
        QByteArray document = Good;
        // indexOf finds the first occurrence only. For example, "</programme><programme" is the
        // seam between the two programmes, and "4294967297" is the first programme's channel.
        const qsizetype at = document.indexOf(c.from);
        // Stops if a row's piece is not found in Good, so that a mistyped row cannot pass without
        // injecting any fault.
        ASSERT_GE(at, 0) << c.what;
        document.replace(at, c.from.size(), c.to);
        QString error;
        EXPECT_FALSE(Check(document, &error)) << c.what;
        // Only a prefix is compared, so the rows can leave off the part of a reason that follows
        // the quoted values.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << c.what << ": " << error.toStdString();
    }
}

// Each value sits at one end of its range. Together with the refused 9223372036854775808,
// 2147483648, 4294967296 and -1 in the fault table, this pins channel to signed 64 bits, charset
// and content to signed 32 bits, and icons to unsigned 32 bits.
TEST(EPGDocumentCheck, NumbersAreTakenToTheEndsOfTheirRanges)
{
    const struct
    {
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"channel=\"4294967297\"", "channel=\"-9223372036854775808\""},
        {"channel=\"4294967297\"", "channel=\"9223372036854775807\""},
        {"<charset>255", "<charset>-2147483648"},
        {"<content>32", "<content>2147483647"},
        {"<icons>4294967295", "<icons>0"},
    };
    for (const auto& c : cases) {
        QString error;
        // replace changes every occurrence, and the channel and charset pieces stand in both
        // programmes, so both carry the extreme value.
        EXPECT_TRUE(Check(QByteArray(Good).replace(c.from, c.to), &error))
            << c.to.constData() << ": " << error.toStdString();
    }
}

// A fault at every offset of a long text, so that it falls at each place of a block of bytes read at once.
TEST(EPGDocumentCheck, FindsAFaultWhereverItStandsInALongText)
{
    // Each fault is placed at offsets 0 through 70 of 70 plain bytes, giving 71 titles per fault.
    // The faults are a stray '<', an unknown reference, an unescaped '>', a tab, a UTF-8 lead byte
    // with nothing after it, and an encoded surrogate.
    const QByteArray plain(70, 'x');
    for (const QByteArray& fault : {QByteArray("<"), QByteArray("&x;"), QByteArray(">"), QByteArray("\t"),
                                    QByteArray("\xC3"), QByteArray("\xED\xBF\xBF")}) {
        for (int at = 0; at <= plain.size(); ++at) {
            const QByteArray title = plain.left(at) + fault + plain.mid(at);
            QString error;
            EXPECT_FALSE(Check(QByteArray(Good).replace("Tatort", title), &error))
                << fault.toHex().constData() << " at " << at;
            // Depending on the fault, the reason names either the title or the broken UTF-8.
            EXPECT_TRUE(error.contains(QLatin1String("<title>")) || error.contains(QLatin1String("not UTF-8")))
                << error.toStdString();
        }
    }
}

TEST(EPGDocumentCheck, ErrorsTellWhereTheFaultStands)
{
    QString error;
    // The title becomes "Tät" followed by byte 0x01 and "rt". The ä takes two bytes but is counted
    // as one column.
    ASSERT_FALSE(Check(QByteArray(Good).replace("Tatort", "T\xC3\xA4t\x01rt"), &error));
    // The column is 1-based in UTF-16 units: with T at index p, the 0x01 stands at index p+3,
    // which is column p+4. Decoding Good also counts the multi-byte characters in the first
    // description once each. The whole document is a single line, so the line is 1.
    const qsizetype column = QString::fromUtf8(Good).indexOf(QLatin1String("Tatort")) + 4;
    EXPECT_TRUE(error.endsWith(QStringLiteral("(line 1, column %1)").arg(column))) << error.toStdString();
}

// Every character class the program's escaping deals with, in texts long and short, as the program writes it.
QString TextOfAllKinds(int seed)
{
    // Built once on first use. It mixes ASCII, Latin, CJK, a character outside the Basic
    // Multilingual Plane (two UTF-16 units), the XML specials, CR, LF, tab, U+007F and U+0080,
    // plus the control codes added below.
    static const QStringList alphabet = [] {
        QStringList characters;
        for (const char32_t c : U"a Z09=?@;:!-/\u00e9\u00fc\u4e2d\u2605\U0001F600\"&'<>\r\n\t\u0080\u007f")
            characters += QString::fromUcs4(&c, 1);
        for (const char16_t c : {0, 1, 27, 31})
            characters += QString(QChar(c));
        return characters;
    }();
    QString text;
    // The length is (seed*7)%90, so seed 0 gives an empty text and seed 13 gives one character.
    // Each character is picked at (seed*31+i*17) modulo the alphabet size.
    for (int i = 0; i < (seed * 7) % 90; ++i)
        text += alphabet.at((seed * 31 + i * 17) % alphabet.size());
    return text;
}

TEST(EPGDocumentCheck, AcceptsWhatTheProgramWritesInBothEncodings)
{
    for (const TDocumentEncoding encoding : {TDocumentEncoding::deUtf8, TDocumentEncoding::deUtf16}) {
        TEPGDocument document(encoding);
        document.Start();
        for (int i = 0; i < 60; ++i) {
            TEPGProgramme programme;
            // The day is i%28+1, written with two digits. The last programme, i=59, gets day 04,
            // which is why LastStart is 20240104120000 even though i=27 writes day 28. So
            // LastStart follows document order, not the greatest start.
            programme.Start = QStringLiteral("202401") + QStringLiteral("%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')) +
                              QStringLiteral("120000");
            programme.Stop = QStringLiteral("20240201120000");
            // Odd i gives -(2^62)*2 = -2^63, the 64-bit minimum. Even i gives 2^62+i.
            programme.Channel = i % 2 ? -(qint64(1) << 62) * 2 : (qint64(1) << 62) + i;
            programme.Title = TextOfAllKinds(i);
            programme.Event = TextOfAllKinds(i + 1);
            // repeated(0) is empty, so every fifth programme has an empty description.
            programme.Description = TextOfAllKinds(i + 2).repeated(i % 5);
            programme.CharSet = i % 3 ? 255 : -7;
            programme.Content = i * 16;
            // Icons alternates between the unsigned 32-bit maximum and zero.
            programme.Icons = i % 2 ? 4294967295u : 0;
            programme.IconUrl = TextOfAllKinds(i + 3);
            programme.ReviewUrl = TextOfAllKinds(i + 4);
            programme.ReviewText = TextOfAllKinds(i + 5);
            document.Append(programme);
        }
        document.Finish();
        TEPGDocumentSummary summary;
        QString error;
        // A UTF-8 document is checked as its bytes. A UTF-16 one goes through the text entry point
        // with the label "UTF-16".
        if (encoding == TDocumentEncoding::deUtf8)
            EXPECT_TRUE(Check(document.Text().toUtf8(), &error, &summary)) << error.toStdString();
        else
            EXPECT_TRUE(CheckEPGDocument(document.Text(), QStringLiteral("UTF-16"), &summary, &error))
                << error.toStdString();
        EXPECT_EQ(summary.Programmes, 60);
        EXPECT_EQ(summary.LastStart, QStringLiteral("20240104120000"));
    }
}

TEST(EPGDocumentCheck, TextEntryPointHoldsToTheSameRules)
{
    const QString good = QString::fromUtf8(Good);
    TEPGDocumentSummary summary;
    QString error;
    EXPECT_TRUE(CheckEPGDocument(good, QStringLiteral("UTF-8"), &summary, &error)) << error.toStdString();
    // The label passed must match the encoding the header declares, so Good, which declares UTF-8,
    // fails the header check under "UTF-16".
    EXPECT_FALSE(CheckEPGDocument(good, QStringLiteral("UTF-16"), &summary, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("the document does not begin with the header"))) << error.toStdString();

    QString utf16 = good;
    utf16.replace(QLatin1String("UTF-8"), QLatin1String("UTF-16"));
    // Once the declaration in the text says UTF-16 as well, the same document passes.
    EXPECT_TRUE(CheckEPGDocument(utf16, QStringLiteral("UTF-16"), &summary, &error)) << error.toStdString();
    EXPECT_FALSE(CheckEPGDocument(QString(utf16).replace(QLatin1String("Tatort"), QLatin1String("Tat\tort")),
                                  QStringLiteral("UTF-16"), &summary, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("<title> is not plain text: character 9"))) << error.toStdString();
    // A lone high surrogate in the text is refused, whatever reason is given.
    EXPECT_FALSE(CheckEPGDocument(QString(utf16).replace(QLatin1String("Tatort"), QString(QChar(0xD800))),
                                  QStringLiteral("UTF-16"), &summary, &error));
}

} // namespace

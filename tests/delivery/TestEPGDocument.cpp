/*
 * Checks the EPG document writer against fixed expected text and against a plain reference rule
 * for escaping. Escaping is tested per character class, then on pseudo-random texts of every
 * length up to 40. Each text is checked both as UTF-16 text and as UTF-8 bytes appended after
 * existing content. Whole documents are compared byte for byte, and the UTF-8 document is compared
 * with the UTF-16 one re-encoded. Start, Clear and ReplaceStop are checked for what they leave in
 * the buffer.
 */
#include "delivery/UEPGDocument.h"

#include <gtest/gtest.h>

TEST(EPGDocument, EscapingOfEveryCharacterClass)
{
    const struct
    {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("Tom & <Jerry>"), QStringLiteral("Tom &amp; &lt;Jerry&gt;")},
        {QStringLiteral("line one\r\nline two"), QStringLiteral("line one&#13;&#10;line two")},
        {QStringLiteral("\"it's\"\t"), QStringLiteral("&quot;it&apos;s&quot;&#9;")},
        {QString(QChar(0)) + QStringLiteral("a") + QChar(1) + QChar(31), QStringLiteral("a&#1;&#31;")},
        {QStringLiteral("Ünïcödé ☆ ok"), QStringLiteral("Ünïcödé ☆ ok")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeEPGText(c.text), c.escaped) << c.text.toStdString();
}

// The rule character by character, as plainly as it can be written.
QString EscapedByRule(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // NUL is dropped rather than escaped, and every other code below 32 becomes a decimal
        // reference, so tab gives &#9; and CR LF gives &#13;&#10;. Codes of 32 and above other
        // than the five specials, lone surrogates included, are copied unchanged.
        if (c == 0)
            continue;
        if (c < 32)
            out += QStringLiteral("&#%1;").arg(int(c));
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'\'')
            out += QStringLiteral("&apos;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += ch;
    }
    return out;
}

TEST(EPGDocument, EscapingOfLongTextsAtEveryPosition)
{
    // Specials and their neighbours in code, plain and wide characters, placed at every offset of texts of
    // many lengths, so that each position of a block of characters meets each kind.
    const QString alphabet = QStringLiteral("a Z09=?@;:!-\u00e9\u4e2d\uffff\U0001F600\"&'<>\r\n\t") + QChar(0) +
                             QChar(1) + QChar(31) + QChar(32) + QChar(0x803C) + QChar(0x3C00);
    // A linear congruential generator with a fixed seed, so every run draws the same texts; only
    // the upper 16 bits of each step are used.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    // 41 lengths times 30 rounds gives 1230 texts, the empty text included.
    for (int length = 0; length <= 40; ++length) {
        for (int round = 0; round < 30; ++round) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += alphabet.at(qsizetype(next() % uint32_t(alphabet.size())));
            ASSERT_EQ(EscapeEPGText(text), EscapedByRule(text)) << "length " << length << ", round " << round;
            // The media server's document is written as UTF-8 directly: the same bytes as the text's encoding,
            // lone halves of surrogate pairs included (the alphabet's pair is split at random).
            QByteArray utf8("kept");
            // AppendEscapedUtf8 appends to bytes already present, so the leading "kept" must
            // survive unchanged.
            AppendEscapedUtf8(utf8, text);
            ASSERT_EQ(utf8, "kept" + EscapedByRule(text).toUtf8()) << "length " << length << ", round " << round;
        }
    }
    const QString prefix = QStringLiteral("kept before: ");
    QString out = prefix;
    // A 17-character text with its only special character last, appended after existing text that
    // must stay in front.
    AppendEscaped(out, QStringLiteral("0123456789abcdef<"));
    EXPECT_EQ(out, prefix + QStringLiteral("0123456789abcdef&lt;"));
}

TEST(EPGDocument, ProgrammeElementByteForByte)
{
    TEPGDocument doc(TDocumentEncoding::deUtf8);
    doc.Start();
    TEPGProgramme p;
    p.Start = QStringLiteral("20261213060000 +0100");
    p.Stop = QStringLiteral("20261213070000 +0100");
    // The channel is a large negative 64-bit value and Icons is the largest unsigned 32-bit value;
    // the expected text shows both written in plain decimal.
    p.Channel = -4611686018427387904LL;
    p.Title = QStringLiteral("News & Weather");
    p.Event = QStringLiteral("Sub");
    p.Description = QStringLiteral("a\r\nb");
    p.Content = 32;
    p.Icons = 4294967295u;
    p.IconUrl = QStringLiteral("http://x/i.png?a=1&b=2");
    doc.Append(p);
    doc.Finish();
    EXPECT_EQ(doc.ItemsBuffered(), 1);
    // The expected text has no whitespace between elements and charset 255. It also has empty
    // reviewurl and reviewtext elements, although neither field was set.
    EXPECT_EQ(doc.Text(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><epg Generator=\"Tavo\" Version=\"0.7.5.2\">"
                             "<programme start=\"20261213060000 +0100\" stop=\"20261213070000 +0100\" "
                             "channel=\"-4611686018427387904\"><title>News &amp; Weather</title><event>Sub</event>"
                             "<description>a&#13;&#10;b</description><charset>255</charset><content>32</content>"
                             "<icons>4294967295</icons><iconurl>http://x/i.png?a=1&amp;b=2</iconurl><reviewurl>"
                             "</reviewurl><reviewtext></reviewtext></programme></epg>"));
}

TEST(EPGDocument, Utf8DocumentIsTheUtf16DocumentEncoded)
{
    TEPGDocument utf8(TDocumentEncoding::deUtf8);
    TEPGDocument utf16(TDocumentEncoding::deUtf16);
    utf8.Start();
    utf16.Start();
    // The texts are empty, BMP text with specials, a surrogate pair, lone high and low surrogates,
    // and characters at the two- and three-byte limits of UTF-8.
    const QString texts[] = {QString(), QStringLiteral("Tom & Jerry \u00e9\u4e2d <b>"),
                             QStringLiteral("\U0001F600 end"),
                             QString(QChar(0xD800)) + QStringLiteral("lone") + QChar(0xDC00),
                             QStringLiteral("line\r\n\"quoted\" 'x' \u00ff\u0100\u07ff\u0800\uffff")};
    for (const QString& text : texts) {
        TEPGProgramme p;
        p.Start = QStringLiteral("20261213060000 +0100");
        p.Stop = text;
        p.Channel = 42;
        // The same text goes into every text field, Stop included, so each field's escaping is
        // compared.
        p.Title = p.Event = p.Description = p.IconUrl = p.ReviewUrl = p.ReviewText = text;
        utf8.Append(p);
        utf16.Append(p);
    }
    utf8.Finish();
    utf16.Finish();
    const QString expected = utf16.TextToSend();
    // The UTF-8 writer must produce exactly what QString::toUtf8 makes of the UTF-16 document,
    // whose declaration is renamed to UTF-8 first.
    EXPECT_EQ(utf8.Utf8ToSend(), QString(expected).replace(QStringLiteral("UTF-16"), QStringLiteral("UTF-8")).toUtf8());
}

TEST(EPGDocument, StartBeginsAFreshChunk)
{
    TEPGDocument doc(TDocumentEncoding::deUtf16);
    doc.Start();
    doc.Append(TEPGProgramme());
    doc.Append(TEPGProgramme());
    EXPECT_EQ(doc.ItemsBuffered(), 2);
    // A second Start discards the buffered programmes and writes the declaration and opening epg
    // tag again, without a closing tag.
    doc.Start();
    EXPECT_EQ(doc.ItemsBuffered(), 0);
    EXPECT_EQ(doc.Text(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><epg Generator=\"Tavo\" "
                                         "Version=\"0.7.5.2\">"));
    // Clear leaves no text at all, not even the header.
    doc.Clear();
    EXPECT_TRUE(doc.Text().isEmpty());
}

// A stop time replaced after the programme was written: the document equals one written with that stop; a stop of
// another length is refused and leaves the document as it was.
TEST(EPGDocument, ReplacedStopsEqualStopsWrittenSo)
{
    for (const TDocumentEncoding encoding : {TDocumentEncoding::deUtf8, TDocumentEncoding::deUtf16}) {
        TEPGDocument doc(encoding);
        TEPGDocument expected(encoding);
        doc.Start();
        expected.Start();
        const QString starts[] = {QStringLiteral("202606010600"), QStringLiteral("202606010700"),
                                  QStringLiteral("202606010800")};
        const QString stops[] = {QStringLiteral("202606010700"), QStringLiteral("202606010800"),
                                 QStringLiteral("202606010930")};
        // Each programme is first written with a placeholder stop of 12 characters, the same
        // length as the real stops. The place returned by Append lets that stop be overwritten
        // later.
        TProgrammePlace places[3];
        for (int i = 0; i < 3; ++i) {
            TEPGProgramme p;
            p.Start = starts[i];
            p.Stop = QStringLiteral("209912312359");
            p.Channel = i;
            p.Title = QStringLiteral("T\"\u00e9") + QString::number(i);
            places[i] = doc.Append(TEPGProgrammeView{p.Start, p.Stop, p.Channel, p.Title});
            p.Stop = stops[i];
            expected.Append(p);
        }
        // Out of order; the refused one changes nothing.
        EXPECT_FALSE(doc.ReplaceStop(places[1], QStringLiteral("2026060108")));
        // Replacing in the order 2, 0, 1 shows that a place stays valid after other stops are
        // replaced.
        EXPECT_TRUE(doc.ReplaceStop(places[2], stops[2]));
        EXPECT_TRUE(doc.ReplaceStop(places[0], stops[0]));
        EXPECT_TRUE(doc.ReplaceStop(places[1], stops[1]));
        // StartOf reads the start back from the document text, unchanged by the stop replacements.
        EXPECT_EQ(doc.StartOf(places[1]), starts[1]);
        EXPECT_EQ(doc.StartOf(places[2]), starts[2]);
        // Start was called before the appends, and the serial still matches after the appends and
        // replacements. Two separate documents carry different serials.
        EXPECT_EQ(places[0].Serial, doc.Serial());
        doc.Finish();
        expected.Finish();
        EXPECT_EQ(doc.Text(), expected.Text());
        EXPECT_NE(places[0].Serial, expected.Serial());
    }
}

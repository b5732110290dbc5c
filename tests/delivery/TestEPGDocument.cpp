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

TEST(EPGDocument, ProgrammeElementByteForByte)
{
    TEPGDocument doc(TDocumentEncoding::deUtf8);
    doc.Start();
    TEPGProgramme p;
    p.Start = QStringLiteral("20261213060000 +0100");
    p.Stop = QStringLiteral("20261213070000 +0100");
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
    EXPECT_EQ(doc.Text(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><epg Generator=\"Tavo\" Version=\"0.7.5.2\">"
                             "<programme start=\"20261213060000 +0100\" stop=\"20261213070000 +0100\" "
                             "channel=\"-4611686018427387904\"><title>News &amp; Weather</title><event>Sub</event>"
                             "<description>a&#13;&#10;b</description><charset>255</charset><content>32</content>"
                             "<icons>4294967295</icons><iconurl>http://x/i.png?a=1&amp;b=2</iconurl><reviewurl>"
                             "</reviewurl><reviewtext></reviewtext></programme></epg>"));
}

TEST(EPGDocument, StartBeginsAFreshChunk)
{
    TEPGDocument doc(TDocumentEncoding::deUtf16);
    doc.Start();
    doc.Append(TEPGProgramme());
    doc.Append(TEPGProgramme());
    EXPECT_EQ(doc.ItemsBuffered(), 2);
    doc.Start();
    EXPECT_EQ(doc.ItemsBuffered(), 0);
    EXPECT_EQ(doc.Text(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><epg Generator=\"Tavo\" "
                                         "Version=\"0.7.5.2\">"));
    doc.Clear();
    EXPECT_TRUE(doc.Text().isEmpty());
}

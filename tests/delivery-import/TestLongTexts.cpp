// A guide whose texts are longer than the reading engines keep (MaxElementTextBytes): the import takes the
// beginning of such a text, logs one warning for each element cut, and delivers the programmes around it.
#include "ImportThreadHarness.h"

#include "xmltv/USAX.h"

namespace {

const qint64 ChannelA = 562954319130058;
constexpr qint64 Limit = qint64(MaxElementTextBytes);

QByteArray Programme(const char* start, const char* stop, const QByteArray& children, const char* channel = "a.tv")
{
    return QByteArray("<programme start=\"") + start + "\" stop=\"" + stop + "\" channel=\"" + channel + "\">" +
           children + "</programme>\n";
}

class LongTexts : public ImportThreadTest, public ::testing::WithParamInterface<TXMLTVEngine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, LongTexts,
                         ::testing::Values(TXMLTVEngine::xeIE, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml),
                         [](const auto& info) { return std::to_string(int(info.param)); });

TEST_P(LongTexts, BeginningIsImportedWithOneWarningPerElement)
{
    job.XMLTVEngine = GetParam();
    WritePairings({{QStringLiteral("a.tv"), ChannelA, QString()}});
    const QByteArray title = QByteArray("Huge title ").repeated(2 * Limit / 11);
    const QByteArray desc = QByteArray("Endless description. ").repeated(2 * Limit / 21);
    const QString file = WriteGuide(
        QStringLiteral("guide.xml"),
        Programme("20300602000000 +0000", "20300602010000 +0000", "<title>Before</title>") +
            Programme("20300602010000 +0000", "20300602020000 +0000",
                      "<title>" + title + "</title><sub-title>Short</sub-title><desc>" + desc + "</desc>") +
            // A programme the import leaves out loses nothing it would send: no warning.
            Programme("20300602010000 +0000", "20300602020000 +0000", "<title>" + title + "</title>", "b.tv") +
            Programme("20300602020000 +0000", "20300602030000 +0000", "<title>After</title>"));
    Run({file});

    EXPECT_EQ(ErrorType.load(), 0) << Log().toStdString();
    const QStringList programmes = AllProgrammes();
    ASSERT_EQ(programmes.size(), 3) << Log().toStdString();
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("title")), QStringLiteral("Before"));
    EXPECT_EQ(ChildText(programmes[2], QStringLiteral("title")), QStringLiteral("After"));
    const QString cutTitle = ChildText(programmes[1], QStringLiteral("title"));
    EXPECT_EQ(cutTitle.size(), Limit);
    EXPECT_TRUE(cutTitle == QString::fromLatin1(title.left(Limit)));
    const QString description = ChildText(programmes[1], QStringLiteral("description"));
    EXPECT_TRUE(description.contains(QString::fromLatin1(desc.left(Limit)))) << description.size();
    EXPECT_FALSE(description.contains(QString::fromLatin1(desc.left(Limit + 1))));
    EXPECT_EQ(ChildText(programmes[1], QStringLiteral("event")), QStringLiteral("Short"));

    // The warnings of cut texts (the coverage block also warns: this guide ends within a day).
    QStringList warnings;
    for (const QString& line : recorder.Lines) {
        if (line.startsWith(QStringLiteral("WARNING: The text of ")))
            warnings.append(line);
    }
    const QString tail = QStringLiteral(" in the programme of channel \"a.tv\" starting 20300602010000 is longer than "
                                        "1048576 bytes: only its beginning is imported");
    EXPECT_EQ(warnings, QStringList({QStringLiteral("WARNING: The text of <title>") + tail,
                                     QStringLiteral("WARNING: The text of <desc>") + tail}));
}

} // namespace

// The channel coverage block after the statistics: what each paired channel received, the channels that got
// nothing or whose guide ends within a day first, and one line for the rest on guides with many channels.
#include "ImportThreadHarness.h"

namespace {

// Builds one programme element with both times in UTC (+0000) and the title "T"; start and stop
// are given as yyyyMMddhhmmss, and the channel is used as given, paired or not.
QByteArray Programme(const char* channel, const char* start, const char* stop)
{
    return QByteArray("<programme start=\"") + start + " +0000\" stop=\"" + stop + " +0000\" channel=\"" + channel +
           "\"><title>T</title></programme>\n";
}

// A channel element whose display name is its id; a guide can list a channel this way with no
// programme at all, as c.tv is listed below.
QByteArray Channel(const QByteArray& id)
{
    return "<channel id=\"" + id + "\"><display-name>" + id + "</display-name></channel>\n";
}

class ChannelCoverage : public ImportThreadTest
{
protected:
    // The lines of the coverage blocks, from the first heading to the last closing line.
    QStringList CoverageBlock() const
    {
        // Both the per-file heading ("...Channel coverage: file...") and the closing line
        // ("...Channel coverage-----") begin with the prefix searched for, so with two guides the
        // range runs from the first file's heading to the second file's closing line.
        const QStringList& lines = recorder.Lines;
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QStringLiteral("--------------Channel coverage"))) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return first < 0 ? QStringList() : lines.mid(first, last - first + 1);
    }
};

// The test's "now" is 2030-06-01 12:00 UTC, the PC's zone UTC.
TEST_F(ChannelCoverage, FlagsChannelsWithoutProgrammesAndGuidesEndingWithinADay)
{
    // Now is 1 June 12:00. a.tv runs to 3 June 06:00; b.tv stops on 2 June at 11:30, 23.5 hours
    // on, so within a day; c.tv has no programme; both of d.tv's programmes ended on 31 May;
    // unpaired.tv has no pairing, so it is absent from the block.
    const QByteArray guide =
        Channel("a.tv") + Channel("b.tv") + Channel("c.tv") + Channel("d.tv") +
        Programme("a.tv", "20300601110000", "20300601130000") + Programme("a.tv", "20300601130000", "20300603060000") +
        Programme("b.tv", "20300601130000", "20300602113000") + Programme("d.tv", "20300531200000", "20300531210000") +
        Programme("d.tv", "20300531210000", "20300531220000") +
        Programme("unpaired.tv", "20300601130000", "20300610000000");
    // gone.tv is paired but not in the guide, and c.tv has no DVBViewerName, so its line shows a
    // bracketed channel form instead of a name.
    WritePairings(
        {{QStringLiteral("a.tv"), 562954319130058, QStringLiteral("DVBViewerName=\"Das Erste\"")},
         {QStringLiteral("gone.tv"), 562954319130059, QStringLiteral("DVBViewerName=\"ZDF\"")},
         {QStringLiteral("b.tv"), 562954319130060, QStringLiteral("DVBViewerName=\"arte\"")},
         {QStringLiteral("c.tv"), 562954319130061, QString()},
         {QStringLiteral("d.tv"), 562954319130062, QStringLiteral("DVBViewerName=\"3sat\"")},
         // The same XMLTV channel on a second DVBViewer channel, with a shift.
         {QStringLiteral("a.tv"), 562954319130063, QStringLiteral("DVBViewerName=\"Das Erste HD\" tsAdjust=\"60\"")}});
    Run({WriteGuide(QStringLiteral("guide.xml"), guide)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    // Warnings come before the plain lines, and "Das Erste HD" ends at 07:00 where a.tv ends at
    // 06:00, the 60 of tsAdjust read as minutes.
    EXPECT_EQ(
        CoverageBlock(),
        (QStringList{
            QStringLiteral("--------------Channel coverage: guide.xml--------------"),
            QStringLiteral("WARNING: ZDF <- gone.tv: no programmes, the guide does not carry this XMLTV id "
                           "(usually the guide renamed or dropped the channel: pair it again)"),
            QStringLiteral("WARNING: channel [1-1079-28109-1] <- c.tv: no programmes, the guide lists the channel "
                           "without programmes"),
            QStringLiteral("WARNING: 3sat <- d.tv: no programmes, all 2 had ended"),
            QStringLiteral("WARNING: arte <- b.tv: 1 programme until 2030-06-02 11:30, the guide ends within a "
                           "day"),
            QStringLiteral("Das Erste <- a.tv: 2 programmes until 2030-06-03 06:00"),
            QStringLiteral("Das Erste HD <- a.tv: 2 programmes until 2030-06-03 07:00"),
            QStringLiteral("--------------Channel coverage----------------------"),
        }))
        << Log().toStdString();
    // The block follows the statistics.
    const qsizetype statisticsEnd =
        recorder.Lines.lastIndexOf(QStringLiteral("--------------Statistics----------------------"));
    ASSERT_GE(statisticsEnd, 0);
    // The coverage heading must be the very line after the statistics closing line.
    EXPECT_EQ(recorder.Lines.at(statisticsEnd + 1), CoverageBlock().first());
}

TEST_F(ChannelCoverage, HundredsOfChannelsGiveACompactBlock)
{
    QByteArray guide;
    QList<std::tuple<QString, qint64, QString>> pairings;
    // 300 channels with one programme each from now on: ch7 ends at 18:00 today, six hours on;
    // channels 0–99 end on 8 June 12:00 and the rest on 10 June.
    for (int i = 0; i < 300; ++i) {
        const QByteArray id = "ch" + QByteArray::number(i) + ".tv";
        guide += Channel(id);
        // Channel 7 ends within a day, every other one a week after "now" or later.
        guide += Programme(id, "20300601120000",
                           i == 7 ? "20300601180000" : (i < 100 ? "20300608120000" : "20300610000000"));
        pairings.append({QString::fromLatin1(id), 562954319130058 + i, QString()});
    }
    // Two pairings whose XMLTV ids the guide does not carry, each of which must still get its own
    // warning.
    pairings.append({QStringLiteral("gone1.tv"), 1, QStringLiteral("DVBViewerName=\"Gone 1\"")});
    pairings.append({QStringLiteral("gone2.tv"), 2, QStringLiteral("DVBViewerName=\"Gone 2\"")});
    WritePairings(pairings);
    Run({WriteGuide(QStringLiteral("big.xml"), guide)});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    const QStringList block = CoverageBlock();
    // The six lines are the heading, two missing-id warnings, the ch7 warning, one summary line
    // and the closing line.
    ASSERT_EQ(block.size(), 6) << block.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        block.at(1).startsWith(QStringLiteral("WARNING: Gone 1 <- gone1.tv: no programmes, the guide does not")));
    EXPECT_TRUE(block.at(2).startsWith(QStringLiteral("WARNING: Gone 2 <- gone2.tv: no programmes,")));
    EXPECT_TRUE(block.at(3).endsWith(QStringLiteral("<- ch7.tv: 1 programme until 2030-06-01 18:00, the guide ends "
                                                    "within a day")));
    // 299 is the 300 channels less the flagged ch7; the earliest end among them is 8 June 12:00
    // from channels 0–99.
    EXPECT_EQ(block.at(4), QStringLiteral("The other 299 paired channels: 299 programmes, each until 2030-06-08 12:00 "
                                          "or later"));
}

TEST_F(ChannelCoverage, AChannelOfAnotherGuideOfTheImportIsNotFlagged)
{
    WritePairings({{QStringLiteral("a.tv"), 562954319130058, QStringLiteral("DVBViewerName=\"A\"")},
                   {QStringLiteral("b.tv"), 562954319130059, QStringLiteral("DVBViewerName=\"B\"")},
                   {QStringLiteral("gone.tv"), 562954319130060, QStringLiteral("DVBViewerName=\"Gone\"")}});
    // Two guides in one run: a.tv is absent from two.xml and b.tv from one.xml, yet neither is
    // flagged, because another guide of the import carries it.
    Run({WriteGuide(QStringLiteral("one.xml"), Programme("a.tv", "20300601120000", "20300605000000")),
         WriteGuide(QStringLiteral("two.xml"), Programme("b.tv", "20300601120000", "20300606000000"))});
    ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();

    // gone.tv is reported only once, under the last guide's block, with wording that names the
    // whole import rather than one guide.
    EXPECT_EQ(CoverageBlock(),
              (QStringList{
                  QStringLiteral("--------------Channel coverage: one.xml--------------"),
                  QStringLiteral("A <- a.tv: 1 programme until 2030-06-05 00:00"),
                  QStringLiteral("--------------Channel coverage----------------------"),
                  QStringLiteral("--------------Channel coverage: two.xml--------------"),
                  QStringLiteral("WARNING: Gone <- gone.tv: no programmes, no guide of this import carries this "
                                 "XMLTV id (usually the guide renamed or dropped the channel: pair it again)"),
                  QStringLiteral("B <- b.tv: 1 programme until 2030-06-06 00:00"),
                  QStringLiteral("--------------Channel coverage----------------------"),
              }));
}

} // namespace

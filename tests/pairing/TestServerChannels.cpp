/*
 * Tests ReadServerChannels, which parses a server's XML channel reply into a TDVBVChannelList and
 * fills a TServerChannelsReport with counts, warnings and an error text. The helpers build replies
 * from a declaration, a <channels> element, roots, groups and channel entries whose EPG ids are
 * packed through TEPGChannelID. Each test reads into the fixture's one list and report. Loops
 * clear the list between passes, and they expect the same counts on every pass, so they rely on
 * each read refilling the report. The cases fix which entries become records, which count as
 * duplicates, favourites or left-out entries, the exact warning and error wording, and that a
 * refused reply leaves earlier contents alone.
 */
#include "pairing/UServerChannels.h"

#include "pairing/UChannels.h"

#include "TestPrinting.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace {

const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");

// A reply of the server around the roots given.
QString Reply(const QString& roots)
{
    return Declaration + QStringLiteral("<channels>\n") + roots + QStringLiteral("</channels>\n");
}

// DVBViewer's EPG channel id of a satellite channel (tuner type 1).
int64_t SatelliteID(uint16_t nid, uint16_t tid, uint16_t sid)
{
    // The id is built through TEPGChannelID's own setters, so expected values come from its
    // packing rather than from hand-written numbers; only the packed 64-bit ID is returned.
    TEPGChannelID id;
    id.SetNID(nid);
    id.SetTID(tid);
    id.SetSID(sid);
    // The demo test expects TunerType() to return 2 for every channel it looks up, matching what
    // is stored here.
    id.SetTunerType(2);
    return id.ID;
}

// Builds one <channel> element whose ID attribute is 100000 plus nr. The epgID is taken as text so
// that the EPGID tests can pass malformed or out-of-range values unchanged.
QString Entry(int nr, const QString& name, int flags, const QString& epgID, const QString& children = QString())
{
    // The name is HTML-escaped, so "Sky Cinema & Action" goes out as &amp; and must come back
    // unescaped.
    const QString open = QStringLiteral("<channel nr=\"%1\" name=\"%2\" flags=\"%3\" EPGID=\"%4\" ID=\"%5\"")
                             .arg(nr)
                             .arg(name.toHtmlEscaped())
                             .arg(flags)
                             .arg(epgID)
                             .arg(100000 + nr);
    // Without children the element closes itself. Otherwise the children, such as <logo> or
    // <subchannel>, go inside it, and the first test uses them to show they do not disturb
    // reading. Both forms end in a newline, which the line numbers of warnings count on.
    if (children.isEmpty())
        return open + QStringLiteral("/>\n");
    return open + QStringLiteral(">") + children + QStringLiteral("</channel>\n");
}

QString Entry(int nr, const QString& name, int flags, int64_t epgID, const QString& children = QString())
{
    // The id is written as signed decimal, the form the reader must accept for any packed id.
    return Entry(nr, name, flags, QString::number(epgID), children);
}

class ServerChannels : public ::testing::Test
{
protected:
    // Only the list is emptied here; the report is left for the next read to overwrite.
    void TearDown() override { FChannels.Clear(); }

    // True for a list that was read; false for a refused reply, whose reason is then in
    // FReport.Error.
    bool Read(const QString& reply) { return ReadServerChannels(reply, FChannels, FReport); }

    TDVBVChannelList FChannels;
    TServerChannelsReport FReport;
};

// The five ids are all distinct: ZDF HD and ZDF share NID 1 but differ in TID and SID, and Sky has
// NID 133 of its own.
const int64_t ErsteHD = SatelliteID(1, 1019, 10301);
const int64_t ZDFHD = SatelliteID(1, 1011, 11110);
const int64_t ZDF = SatelliteID(1, 1079, 28006);
const int64_t Sky = SatelliteID(133, 4, 129);
const int64_t Bayern3 = SatelliteID(1, 1093, 28401);

} // namespace

TEST_F(ServerChannels, MakesOneRecordOfEachTVAndRadioChannel)
{
    // The favourites root comes first and uses negative numbers, so it only marks Bayern 3 and ZDF
    // HD. All five records come from the Astra root, in the order of their nr.
    const QString reply = Reply(
        QStringLiteral("<root name=\"Favourites\">\n<group name=\"Evening\">\n") + Entry(-1, "ZDF HD", 24, ZDFHD) +
        Entry(-2, "Bayern 3", 16, Bayern3) + QStringLiteral("</group>\n</root>\n") +
        QStringLiteral("<root name=\"Astra 19.2°E\">\n<group name=\"ARD\">\n") +
        Entry(0, "Das Erste HD", 24, ErsteHD,
              QStringLiteral("<logo>Logos/das erste hd.png</logo><subchannel ID=\"123\" EPGID=\"7\"/>")) +
        Entry(1, "Bayern 3", 16, Bayern3) + QStringLiteral("</group>\n<group name=\"ZDFvision\">\n") +
        Entry(2, "ZDF HD", 24, ZDFHD) + Entry(3, "ZDF", 24, ZDF) + QStringLiteral("</group>\n<group name=\"Sky\">\n") +
        Entry(4, "Sky Cinema & Action", 25, Sky) + QStringLiteral("</group>\n</root>\n"));
    ASSERT_TRUE(Read(reply)) << FReport.Error.toStdString();

    // Flags as these cases read them: 16 is a radio channel, 24 a TV channel, and 25 a TV channel
    // with the encrypted bit 1 set.
    const struct
    {
        const char* Name;
        const char* Category;
        int64_t ID;
        int32_t ChannelNo;
        bool Radio, Encrypted, Favourite;
    } expected[] = {
        {"Das Erste HD", "ARD", ErsteHD, 0, false, false, false},   {"Bayern 3", "ARD", Bayern3, 1, true, false, true},
        {"ZDF HD", "ZDFvision", ZDFHD, 2, false, false, true},      {"ZDF", "ZDFvision", ZDF, 3, false, false, false},
        {"Sky Cinema & Action", "Sky", Sky, 4, false, true, false},
    };
    // Five records from five entries: the two favourites' entries count in Favourites, not in
    // Entries or Records.
    ASSERT_EQ(FChannels.Count(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < FChannels.Count(); ++i) {
        const TDVBVChannel& channel = *FChannels.At(i);
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(channel.Name, QString::fromUtf8(expected[i].Name));
        // No record is made under the favourites root, so every channel carries the Astra root.
        EXPECT_EQ(channel.Root, QStringLiteral("Astra 19.2°E"));
        EXPECT_EQ(channel.Category, QString::fromUtf8(expected[i].Category));
        EXPECT_EQ(channel.rEPGChannelID.ID, expected[i].ID);
        EXPECT_EQ(channel.ChannelNo, expected[i].ChannelNo);
        EXPECT_EQ(channel.IsRadio, expected[i].Radio);
        EXPECT_EQ(channel.IsEncrypted, expected[i].Encrypted);
        // IsFavorite is set only where the channel's EPG id appears in the favourites root.
        EXPECT_EQ(channel.IsFavorite, expected[i].Favourite);
    }
    // The textual form of the first id, with NID, TID and SID in decimal, led by a space.
    EXPECT_EQ(EPGChannelIDText(FChannels.At(0)->rEPGChannelID), QStringLiteral(" [1-1019-10301-1]"));
    EXPECT_EQ(FReport.Entries, 5);
    EXPECT_EQ(FReport.Records, 5);
    EXPECT_EQ(FReport.Duplicates, 0);
    EXPECT_EQ(FReport.Favourites, 2);
    EXPECT_TRUE(FReport.Warnings.isEmpty()) << FReport.Warnings.join(u'\n').toStdString();
    EXPECT_TRUE(FReport.Error.isEmpty());
}

// The same rules as for DVBViewer's own list: the first entry of an EPG channel id makes the record, entries
// without video and audio carry data only, and every entry counts for the positions.
TEST_F(ServerChannels, DuplicatesAndDataChannelsMakeNoRecordButKeepTheirPosition)
{
    // This channel is already in the list before the read, and its Sky id makes the later "Sky
    // again" entry a duplicate. A read therefore adds to the list and checks new entries against
    // what it already holds.
    auto taken = std::make_unique<TDVBVChannel>();
    taken->rEPGChannelID.ID = Sky;
    taken->Name = QStringLiteral("Read before");
    FChannels.Add(std::move(taken));

    // nr 1 has flags 2, with neither video nor audio, so it is data only. nr 2 and nr 5 repeat Das
    // Erste HD's id, and nr 3 repeats the preloaded Sky id. Only nr 0, 4 and 6 make records, the
    // last one under the second root.
    const QString reply = Reply(
        QStringLiteral("<root name=\"Astra 19.2°E\">\n<group name=\"ARD\">\n") + Entry(0, "Das Erste HD", 24, ErsteHD) +
        Entry(1, "EPG data", 2, SatelliteID(1, 1019, 10399)) + Entry(2, "Das Erste HD (copy)", 25, ErsteHD) +
        Entry(3, "Sky again", 24, Sky) + Entry(4, "Audio only", 17, Bayern3) + QStringLiteral("</group>\n</root>\n") +
        QStringLiteral("<root name=\"Hotbird 13°E\">\n<group name=\"ARD\">\n") + Entry(5, "Das Erste HD", 24, ErsteHD) +
        Entry(6, "ZDF", 24, ZDF) + QStringLiteral("</group>\n</root>\n"));
    ASSERT_TRUE(Read(reply)) << FReport.Error.toStdString();

    // The preloaded channel plus three new records.
    ASSERT_EQ(FChannels.Count(), 4);
    EXPECT_EQ(FChannels.At(0)->Name, QStringLiteral("Read before"));
    const struct
    {
        const char* Name;
        const char* Root;
        int32_t ChannelNo;
        bool Radio, Encrypted;
    } expected[] = {
        {"Das Erste HD", "Astra 19.2°E", 0, false, false},
        {"Audio only", "Astra 19.2°E", 4, true, true},
        {"ZDF", "Hotbird 13°E", 6, false, false},
    };
    for (int32_t i = 0; i < 3; ++i) {
        // The offset of 1 skips the preloaded channel at position 0.
        const TDVBVChannel& channel = *FChannels.At(i + 1);
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(channel.Name, QString::fromUtf8(expected[i].Name));
        EXPECT_EQ(channel.Root, QString::fromUtf8(expected[i].Root));
        // Skipped entries still take their positions, so the records keep 4 and 6 and the
        // numbering has gaps.
        EXPECT_EQ(channel.ChannelNo, expected[i].ChannelNo);
        EXPECT_EQ(channel.IsRadio, expected[i].Radio);
        EXPECT_EQ(channel.IsEncrypted, expected[i].Encrypted);
    }
    EXPECT_EQ(FReport.Entries, 7);
    EXPECT_EQ(FReport.Records, 3);
    // Seven entries give 3 records, and the other 4 all count as Duplicates: the data-only entry
    // counts there too, besides the three repeats.
    EXPECT_EQ(FReport.Duplicates, 4);
    EXPECT_TRUE(FReport.Warnings.isEmpty());
}

// The favourites root comes before the channels it names, so favourites are matched only once the
// whole list is read.
TEST_F(ServerChannels, FavouritesAreKnownByTheirNegativeNumberAndMakeNoRecordOfTheirOwn)
{
    // A favourites root of any name, entries that name no channel, and a root named like it holding real channels.
    const QString reply =
        Reply(QStringLiteral("<root name=\"Favoriten\">\n<group name=\"Abends\">\n") +
              Entry(-1, "Das Erste HD", 24, ErsteHD) + Entry(-2, "Gone", 24, SatelliteID(1, 1, 1)) +
              Entry(-3, "EPG data", 2, SatelliteID(1, 1019, 10399)) +
              QStringLiteral("</group>\n<channel nr=\"-4\" name=\"ZDF\" EPGID=\"%1\"/>\n</root>\n").arg(ZDF) +
              QStringLiteral("<root name=\"Favourites\">\n<group name=\"ARD\">\n") +
              Entry(0, "Das Erste HD", 24, ErsteHD) + Entry(1, "EPG data", 2, SatelliteID(1, 1019, 10399)) +
              Entry(2, "ZDF", 24, ZDF) + Entry(3, "ZDF HD", 24, ZDFHD) + QStringLiteral("</group>\n</root>\n"));
    // The -4 entry sits outside any group and has no flags, yet it draws no warning; a favourite
    // needs only its EPG id.
    ASSERT_TRUE(Read(reply)) << FReport.Error.toStdString();

    ASSERT_EQ(FChannels.Count(), 3);
    const struct
    {
        const char* Name;
        int32_t ChannelNo;
        bool Favourite;
    } expected[] = {{"Das Erste HD", 0, true}, {"ZDF", 2, true}, {"ZDF HD", 3, false}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(FChannels.At(i)->Name, QString::fromUtf8(expected[i].Name));
        // A root named "Favourites" with non-negative numbers holds real channels; it is the
        // negative nr that marks a favourite, not the root's name.
        EXPECT_EQ(FChannels.At(i)->Root, QStringLiteral("Favourites"));
        EXPECT_EQ(FChannels.At(i)->ChannelNo, expected[i].ChannelNo);
        EXPECT_EQ(FChannels.At(i)->IsFavorite, expected[i].Favourite);
    }
    // All four negative entries count as favourites, including the two that draw warnings. Entries
    // counts only the four channels of the second root, and the data-only one among them is the
    // single duplicate.
    EXPECT_EQ(FReport.Favourites, 4);
    EXPECT_EQ(FReport.Entries, 4);
    EXPECT_EQ(FReport.Duplicates, 1);
    EXPECT_EQ(
        FReport.Warnings,
        (QStringList{QStringLiteral("Favourite \"Gone\" (line 6) names no TV or radio channel of the list"),
                     QStringLiteral("Favourite \"EPG data\" (line 7) names no TV or radio channel of the list")}));
}

// Decimal text up to 2^64-1 is taken modulo 2^64 into the signed id, so 18446744073709551615 reads
// as -1 and 9223372036854775808 wraps to the minimum. Signed text down to the minimum and
// surrounding spaces are accepted as well.
TEST_F(ServerChannels, EPGIDsAreTakenOnAllSixtyFourBitsSignedOrUnsigned)
{
    const struct
    {
        const char* Text;
        int64_t ID;
    } cases[] = {
        {"562954315180093", SatelliteID(1, 1019, 10301)},
        {"1", 1},
        {"0", 0},
        {"-1", -1},
        {"18446744073709551615", -1},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"18158513697557839872", static_cast<int64_t>(0xFC00000000000000ULL)},
        {" 42 ", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each pass reads into the same list, so without clearing, the entry's id could collide
        // with the previous pass and be skipped as a duplicate.
        FChannels.Clear();
        ASSERT_TRUE(Read(Reply(QStringLiteral("<root name=\"R\"><group name=\"G\">") +
                               Entry(0, "C", 24, QString::fromLatin1(c.Text)) + QStringLiteral("</group></root>"))))
            << FReport.Error.toStdString();
        ASSERT_EQ(FChannels.Count(), 1);
        EXPECT_EQ(FChannels.At(0)->rEPGChannelID.ID, c.ID);
        EXPECT_TRUE(FReport.Warnings.isEmpty());
    }
}

// One faulty entry is left out with a warning that names it; the list is read on.
TEST_F(ServerChannels, AFaultyEntryIsLeftOutWithAWarning)
{
    // Text that fails these forms leaves out only the one entry, including an id one above 2^64-1;
    // the entries before and after it are still read.
    const struct
    {
        const char* Element;
        const char* Warning;
        int32_t NextNo = 2; // a favourite has no position
    } cases[] = {
        {R"(<channel nr="1" name="Bad" flags="24"/>)", "it has no EPGID"},
        {R"(<channel nr="1" name="Bad" flags="24" EPGID=""/>)", "its EPGID \"\" is not a number"},
        {R"(<channel nr="1" name="Bad" flags="24" EPGID="abc"/>)", "its EPGID \"abc\" is not a number"},
        {R"(<channel nr="1" name="Bad" flags="24" EPGID="0x10"/>)", "its EPGID \"0x10\" is not a number"},
        {R"(<channel nr="1" name="Bad" flags="24" EPGID="1.5"/>)", "its EPGID \"1.5\" is not a number"},
        {R"(<channel nr="1" name="Bad" flags="24" EPGID="18446744073709551616"/>)",
         "its EPGID \"18446744073709551616\" is not a number"},
        {R"(<channel nr="-1" name="Bad" flags="24" EPGID="-"/>)", "its EPGID \"-\" is not a number", 1},
        {R"(<channel nr="1" name="Bad" EPGID="5"/>)", "it has no flags"},
        {R"(<channel nr="1" name="Bad" flags="TV" EPGID="5"/>)", "its flags \"TV\" are not a number"},
        {R"(<channel nr="one" name="Bad" flags="24" EPGID="5"/>)", "its nr \"one\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Element);
        FChannels.Clear();
        const QString reply =
            Reply(QStringLiteral("<root name=\"R\">\n<group name=\"G\">\n") + Entry(0, "Before", 24, ErsteHD) +
                  QString::fromUtf8(c.Element) + QStringLiteral("\n") + Entry(2, "After", 24, ZDF) +
                  QStringLiteral("</group>\n</root>\n"));
        ASSERT_TRUE(Read(reply)) << FReport.Error.toStdString();
        // Before and After both survive every faulty entry in the middle.
        ASSERT_EQ(FChannels.Count(), 2);
        EXPECT_EQ(FChannels.At(1)->Name, QStringLiteral("After"));
        // A left-out entry still takes its position unless its nr is negative, so After is
        // numbered 2, or 1 when the bad entry is a favourite. The "one" case shows that an
        // unreadable nr still takes a position.
        EXPECT_EQ(FChannels.At(1)->ChannelNo, c.NextNo);
        EXPECT_EQ(FReport.Warnings,
                  QStringList{QStringLiteral("Channel \"Bad\" (line 6) left out: ") + QString::fromUtf8(c.Warning)});
        // Entries counts Before and After only; the bad entry is counted in LeftOut instead.
        EXPECT_EQ(FReport.Entries, 2);
        EXPECT_EQ(FReport.LeftOut, 1);
    }
}

// <status> outside any root and <note> inside a root are passed over with their content, so Hidden
// is not read. A channel directly under a root gets an empty category. A group inside a group is
// passed over with its channels, so Nested makes no record and takes no position.
TEST_F(ServerChannels, ChannelsOutsideAGroupAndUnknownElementsAreTakenInTheirStride)
{
    const QString reply =
        Reply(QStringLiteral("<status>busy</status>\n<root name=\"Cable\">\n<note><channel nr=\"9\" name=\"Hidden\" "
                             "flags=\"24\" EPGID=\"9\"/></note>\n") +
              Entry(0, "Loose", 24, ErsteHD) + QStringLiteral("<group name=\"G\"><group name=\"Inner\">") +
              Entry(1, "Nested", 24, ZDF) + QStringLiteral("</group>") + Entry(2, "Grouped", 16, Bayern3) +
              QStringLiteral("</group>\n</root>\n"));
    ASSERT_TRUE(Read(reply)) << FReport.Error.toStdString();
    ASSERT_EQ(FChannels.Count(), 2);
    // GetFullName joins root, category and name with backslashes; the empty category leaves two of
    // them in a row.
    EXPECT_EQ(FChannels.At(0)->GetFullName(), QStringLiteral("Cable\\\\Loose"));
    EXPECT_EQ(FChannels.At(1)->GetFullName(), QStringLiteral("Cable\\G\\Grouped"));
    // Grouped is numbered 1, not its nr of 2, because Nested took no position.
    EXPECT_EQ(FChannels.At(1)->ChannelNo, 1);
}

TEST_F(ServerChannels, AnEmptyListIsAList)
{
    // An empty <channels>, a self-closed one, and a favourites root with no entries all count as a
    // read with nothing in it.
    for (const QString& reply : QStringList{Reply(QString()), Declaration + QStringLiteral("<channels/>"),
                                            Reply(QStringLiteral("<root name=\"Favourites\"/>"))}) {
        SCOPED_TRACE(reply.toStdString());
        EXPECT_TRUE(Read(reply)) << FReport.Error.toStdString();
        EXPECT_EQ(FChannels.Count(), 0);
        EXPECT_EQ(FReport.Entries, 0);
    }
}

// A reply that is no channel list leaves the list as it was and says why.
TEST_F(ServerChannels, ARefusedReplyLeavesTheListUnchanged)
{
    // The missing </group></root> closers leave this text unfinished; some cases close it
    // themselves, one leaves it open, and the Bad entry must not cause a refusal of its own.
    const QString good = QStringLiteral("<root name=\"R\"><group name=\"G\">") + Entry(0, "Fine", 24, ZDF) +
                         QStringLiteral("<channel nr=\"1\" name=\"Bad\" flags=\"24\"/>");
    const struct
    {
        QString Reply;
        const char* Error; // a regular expression for the whole text
    } cases[] = {
        {QString(), "the reply is empty"},
        {QStringLiteral(" \r\n "), "the reply is empty"},
        {QStringLiteral("Not Found"), "the reply is not well-formed XML: .* \\(line 1, column \\d+\\)"},
        {Declaration + QStringLiteral("<channels>") + good,
         "the reply is not well-formed XML: Premature end of document\\. \\(line 3, column \\d+\\)"},
        {Declaration + QStringLiteral("<channels>") + good + QStringLiteral("</group></channels>"),
         "the reply is not well-formed XML: .*"},
        {Reply(good + QStringLiteral("</group></root>")) + QStringLiteral("<channels/>"),
         "the reply is not well-formed XML: .*"},
        {Reply(good + QStringLiteral("</group></root>")) + QStringLiteral("trailing"),
         "the reply is not well-formed XML: .*"},
        {Reply(QStringLiteral("<root name=\"&nbsp;\"/>")), "the reply is not well-formed XML: .*"},
        {Declaration + QStringLiteral("<html><head><title>404 Not Found</title></head></html>"),
         "the reply is not a channel list: its root element is <html>, not <channels>"},
        {Declaration + QStringLiteral("<Channels/>"),
         "the reply is not a channel list: its root element is <Channels>, not <channels>"},
        {QStringLiteral("<!DOCTYPE html>\n<html><body>Not Found</body></html>"),
         "the reply is not a channel list: it has a document type declaration \\(<!DOCTYPE html>\\)"},
        {Declaration + QStringLiteral("<!DOCTYPE channels [<!ENTITY n \"Das Erste\">]>\n<channels><root name=\"&n;\"/>"
                                      "</channels>"),
         "the reply is not a channel list: it has a document type declaration \\(<!DOCTYPE channels>\\)"},
        {Declaration + QStringLiteral("<!DOCTYPE channels SYSTEM \"file:///etc/passwd\">\n<channels/>"),
         "the reply is not a channel list: it has a document type declaration \\(<!DOCTYPE channels>\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply.toStdString());
        FChannels.Clear();
        // Each pass preloads one channel, so a refused read must leave it alone.
        auto before = std::make_unique<TDVBVChannel>();
        before->Name = QStringLiteral("Read before");
        FChannels.Add(std::move(before));
        EXPECT_FALSE(Read(c.Reply));
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(c.Error)))
                        .match(FReport.Error)
                        .hasMatch())
            << FReport.Error.toStdString();
        ASSERT_EQ(FChannels.Count(), 1);
        EXPECT_EQ(FChannels.At(0)->Name, QStringLiteral("Read before"));
        // A refused read also sets no favourite flag on channels already in the list.
        EXPECT_FALSE(FChannels.At(0)->IsFavorite);
        EXPECT_TRUE(FReport.Warnings.isEmpty());
        // Even where Fine was parsed before the error, nothing is added and every count stays
        // zero, so nothing from a refused read reaches the list or the report.
        EXPECT_EQ(FReport.Entries, 0);
        EXPECT_EQ(FReport.Records, 0);
        EXPECT_EQ(FReport.LeftOut, 0);
    }
}

// The example list of the demo holds every channel the demo's pairings name, under the name they give.
TEST_F(ServerChannels, TheDemoListHoldsTheChannelsOfTheDemoPairings)
{
    // The demo files are found relative to the TAVO_TEST_DATA directory.
    QFile list(QStringLiteral(TAVO_TEST_DATA "/../../demo/channels.xml"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    ASSERT_TRUE(Read(QString::fromUtf8(list.readAll()))) << FReport.Error.toStdString();
    EXPECT_TRUE(FReport.Warnings.isEmpty()) << FReport.Warnings.join(u'\n').toStdString();
    EXPECT_GE(FChannels.Count(), 30);

    QFile pairings(QStringLiteral(TAVO_TEST_DATA "/../../demo/Pairings.xml"));
    ASSERT_TRUE(pairings.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(pairings.readAll());
    // Captures the name attribute and the signed decimal text that follows in the same element,
    // which is the pairing's EPG id.
    const QRegularExpression entry(QStringLiteral("DVBViewerName=\"([^\"]*)\"[^>]*>(-?\\d+)<"));
    int found = 0;
    for (const QRegularExpressionMatch& match : entry.globalMatch(text)) {
        ++found;
        TEPGChannelID id;
        // The captured text is a signed integer, so toLongLong yields the packed id directly.
        id.ID = match.captured(2).toLongLong();
        int32_t at = 0;
        // A linear search by id, since the list is looked up by EPG id and not by position.
        while (at < FChannels.Count() && FChannels.At(at)->rEPGChannelID != id)
            ++at;
        ASSERT_LT(at, FChannels.Count()) << match.captured(2).toStdString();
        EXPECT_EQ(FChannels.At(at)->Name, match.captured(1));
        EXPECT_EQ(FChannels.At(at)->rEPGChannelID.TunerType(), 2);
    }
    // The demo pairings file must hold exactly three such entries, so a change to the pattern or
    // to the file shows up here.
    EXPECT_EQ(found, 3);
}

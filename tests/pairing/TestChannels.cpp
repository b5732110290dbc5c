/*
 * Tests of the channel records and the global channel lists. The EPG channel id packs service,
 * transport, network, tuner type and source into one 64-bit value, with text forms for storage and
 * display. XMLTV and DVBViewer channels are found by id. Pairings are added, shared, walked and
 * deleted. A programme start is judged against a pairing's daily time window in minutes. The
 * fixture clears the three shared lists before and after each test.
 */
#include "pairing/UChannels.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

namespace {

// Builds an id part by part through the setters. The source byte defaults to 0.
TEPGChannelID MakeID(uint16_t nid, uint16_t tid, uint16_t sid, uint8_t tunerType, uint8_t source = 0)
{
    TEPGChannelID id;
    id.SetNID(nid);
    id.SetTID(tid);
    id.SetSID(sid);
    id.SetTunerType(tunerType);
    id.SetSource(source);
    return id;
}

class ChannelLists : public ::testing::Test
{
protected:
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }
    static void ClearAll()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
    }

    // Every DVBViewer channel gets the root "Astra" and the category "TV", so its full name is
    // "Astra\TV\" plus the name. The returned pointer belongs to the list.
    static TDVBVChannel* AddDVBV(const TEPGChannelID& id, const QString& name)
    {
        auto channel = std::make_unique<TDVBVChannel>();
        channel->rEPGChannelID = id;
        channel->Root = QStringLiteral("Astra");
        channel->Category = QStringLiteral("TV");
        channel->Name = name;
        return DVBVChannels().Add(std::move(channel));
    }
    static TXMLTVChannel* AddXMLTV(const QString& id, const QString& name)
    {
        auto channel = std::make_unique<TXMLTVChannel>();
        channel->ID = id;
        channel->DisplayName = name;
        return XMLTVChannels().Add(std::move(channel));
    }
};

} // namespace

TEST(EPGChannelID, PartsOverlapTheWholeIdentity)
{
    const TEPGChannelID id = MakeID(0x0001, 0x0437, 0x6DCA, 2);
    // SID fills bits 0-15, TID bits 16-31, NID bits 32-47 and the tuner type bits 48-55. Lo() is
    // TID:SID and Hi() is tuner:NID, which here gives 0x00020001.
    EXPECT_EQ(id.ID, int64_t(0x6DCA) + int64_t(0x0437) * 65536 + int64_t(1) * (int64_t(1) << 32) +
                         int64_t(2) * (int64_t(1) << 48));
    EXPECT_EQ(id.Lo(), 0x04376DCAu);
    EXPECT_EQ(id.Hi(), 0x00020001u);

    TEPGChannelID whole;
    whole.ID = id.ID;
    EXPECT_EQ(whole.SID(), 0x6DCA);
    EXPECT_EQ(whole.TID(), 0x0437);
    EXPECT_EQ(whole.NID(), 0x0001);
    EXPECT_EQ(whole.TunerType(), 2);
    EXPECT_EQ(whole.Source(), 0);
    EXPECT_EQ(whole, id);
}

TEST(EPGChannelID, SettingOnePartLeavesTheOthers)
{
    TEPGChannelID id = MakeID(0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF);
    // With every part set to all ones, all 64 bits are set, and the signed ID reads -1.
    EXPECT_EQ(id.ID, -1);
    id.SetTID(0);
    EXPECT_EQ(id.SID(), 0xFFFF);
    EXPECT_EQ(id.NID(), 0xFFFF);
    EXPECT_EQ(id.TunerType(), 0xFF);
    EXPECT_EQ(id.TID(), 0);
    // SetLo replaces SID and TID together and leaves the upper 32 bits as they were.
    id.SetLo(0x12345678);
    EXPECT_EQ(id.SID(), 0x5678);
    EXPECT_EQ(id.TID(), 0x1234);
    EXPECT_EQ(id.Hi(), 0xFFFFFFFFu);
}

TEST(EPGChannelID, TextForms)
{
    const TEPGChannelID id = MakeID(1, 1079, 28106, 2);
    // The stored text is the signed decimal value: 2·2^48 + 1·2^32 + 1079·65536 + 28106 =
    // 562954319130058. The display form starts with a space.
    EXPECT_EQ(id.StoredText(), QStringLiteral("562954319130058"));
    EXPECT_EQ(EPGChannelIDText(id), QStringLiteral(" [1-1079-28106-1]"));

    // A source byte with its top bit set makes the stored form negative.
    const TEPGChannelID negative = MakeID(1, 2, 3, 7, 0x80);
    // Source 0x80 sets the sign bit of the 64-bit value, and reading the text back with toLongLong
    // restores the same id.
    EXPECT_TRUE(negative.StoredText().startsWith(QLatin1Char('-')));
    TEPGChannelID back;
    back.ID = negative.StoredText().toLongLong();
    EXPECT_EQ(back, negative);
}

TEST(ChannelRecords, NamesForDisplay)
{
    TXMLTVChannel xmltv{QStringLiteral("ard.de"), QStringLiteral("Das Erste"), 0};
    EXPECT_EQ(xmltv.GetDisplayName(false), QStringLiteral("Das Erste"));
    // The id is added in brackets straight after the name, with no space. An empty name leaves
    // just the bracketed id.
    EXPECT_EQ(xmltv.GetDisplayName(true), QStringLiteral("Das Erste[ard.de]"));
    xmltv.DisplayName.clear();
    EXPECT_EQ(xmltv.GetDisplayName(false), QStringLiteral("[ard.de]"));

    TDVBVChannel dvbv;
    dvbv.Root = QStringLiteral("Astra 19.2E");
    dvbv.Category = QStringLiteral("ARD");
    dvbv.Name = QStringLiteral("Das Erste HD");
    EXPECT_EQ(dvbv.GetFullName(), QStringLiteral("Astra 19.2E\\ARD\\Das Erste HD"));
}

TEST_F(ChannelLists, FindsXMLTVChannelsExactly)
{
    AddXMLTV(QStringLiteral("a.de"), QStringLiteral("A"));
    AddXMLTV(QStringLiteral("B.de"), QStringLiteral("B"));
    AddXMLTV(QStringLiteral("b.de"), QStringLiteral("b"));
    int32_t index = 99;
    // Ids are compared case-sensitively: "b.de" is found at 2, not as "B.de" at 1.
    ASSERT_NE(FindXMLTVChannel(QStringLiteral("b.de"), index), nullptr);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(FindXMLTVChannel(QStringLiteral("b.de"))->DisplayName, QStringLiteral("b"));
    EXPECT_EQ(FindXMLTVChannel(QStringLiteral("c.de"), index), nullptr);
    // A miss returns null and sets the index to -1.
    EXPECT_EQ(index, -1);
}

TEST_F(ChannelLists, FindsDVBVChannelsOnAllEightBytes)
{
    AddDVBV(MakeID(1, 2, 3, 2), QStringLiteral("One"));
    AddDVBV(MakeID(1, 2, 3, 2, 1), QStringLiteral("Other source"));
    EXPECT_EQ(FindDVBVChannel(MakeID(1, 2, 3, 2, 1))->Name, QStringLiteral("Other source"));
    // The source byte alone tells the first two channels apart, and a different tuner type finds
    // nothing.
    EXPECT_EQ(FindDVBVChannel(MakeID(1, 2, 3, 3)), nullptr);
}

TEST_F(ChannelLists, AddPairFillsTheRecord)
{
    TDVBVChannel* dvbv = AddDVBV(MakeID(1, 2, 3, 2), QStringLiteral("One"));
    TXMLTVChannel* xmltv = AddXMLTV(QStringLiteral("one.de"), QStringLiteral("One XMLTV"));
    ASSERT_TRUE(AddPair(*dvbv, *xmltv));
    ASSERT_EQ(ChannelPairs().Count(), 1);
    const TChannelPair& pair = *ChannelPairs().At(0);
    EXPECT_EQ(pair.ID, QStringLiteral("one.de"));
    EXPECT_EQ(pair.rEPGChannelID, dvbv->rEPGChannelID);
    EXPECT_EQ(pair.DVBViewerName, QStringLiteral("Astra\\TV\\One"));
    EXPECT_EQ(pair.XMLTVName, QStringLiteral("One XMLTV"));
    // A new pairing starts with from and to at -1 and no adjustment, which the time-window rule
    // reads as no window.
    EXPECT_EQ(pair.tsFrom, -1);
    EXPECT_EQ(pair.tsTo, -1);
    EXPECT_EQ(pair.tsAdjust, 0);
}

TEST_F(ChannelLists, SharingAndDeleting)
{
    TDVBVChannel* d1 = AddDVBV(MakeID(1, 1, 1, 2), QStringLiteral("D1"));
    TDVBVChannel* d2 = AddDVBV(MakeID(1, 1, 2, 2), QStringLiteral("D2"));
    TXMLTVChannel* x1 = AddXMLTV(QStringLiteral("x1"), QStringLiteral("X1"));
    TXMLTVChannel* x2 = AddXMLTV(QStringLiteral("x2"), QStringLiteral("X2"));
    AddPair(*d1, *x1); // EPG sharing: x1 on d1 and d2
    AddPair(*d2, *x1);
    AddPair(*d2, *x2); // time sharing: d2 gets x1 and x2

    // x1 on two services is EPG sharing, and d2 with two XMLTV channels is time sharing. A single
    // pairing is neither.
    EXPECT_TRUE(IsXMLTVEPGShared(*x1));
    EXPECT_FALSE(IsXMLTVEPGShared(*x2));
    EXPECT_TRUE(IsDVBVTimeShared(*d2));
    EXPECT_FALSE(IsDVBVTimeShared(*d1));
    // Pairs keep their order of addition, so d2/x2, the third, is at index 2.
    EXPECT_EQ(IndexOfPair(d2->rEPGChannelID, QStringLiteral("x2")), 2);
    EXPECT_EQ(FindPair(d1->rEPGChannelID, QStringLiteral("x2")), nullptr);

    DeletePair(*d1, *x2); // no such pairing: nothing happens
    EXPECT_EQ(ChannelPairs().Count(), 3);
    DeletePair(*d1, *x1);
    EXPECT_FALSE(IsDVBVPaired(*d1));
    EXPECT_FALSE(IsXMLTVEPGShared(*x1));
    EXPECT_TRUE(IsXMLTVPaired(*x1));
    // Deleting the first pair moves d2/x1 to the front, and x1 stays paired through d2.
    EXPECT_EQ(ChannelPairs().At(0)->rEPGChannelID, d2->rEPGChannelID);
}

TEST_F(ChannelLists, WalksAllPairingsOfAnXMLTVChannel)
{
    TXMLTVChannel* x = AddXMLTV(QStringLiteral("x"), QString());
    TXMLTVChannel* y = AddXMLTV(QStringLiteral("y"), QString());
    TDVBVChannel* d1 = AddDVBV(MakeID(1, 1, 1, 2), QStringLiteral("D1"));
    TDVBVChannel* d2 = AddDVBV(MakeID(1, 1, 2, 2), QStringLiteral("D2"));
    TDVBVChannel* d3 = AddDVBV(MakeID(1, 1, 3, 2), QStringLiteral("D3"));
    AddPair(*d1, *y);
    AddPair(*d3, *x);
    AddPair(*d2, *y);
    AddPair(*d1, *x);

    int32_t index = 0;
    QStringList names;
    // Each call returns the next pair of "x" at or after index and moves index past it. Here d3 is
    // at 1 and d1 at 3, and the end leaves index at the list count, 4.
    while (const TChannelPair* pair = FindNextPairOfXMLTVChannel(QStringLiteral("x"), index))
        names.append(FindDVBVChannel(pair->rEPGChannelID)->Name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("D3"), QStringLiteral("D1")}));
    EXPECT_EQ(index, 4);

    int32_t first = 99;
    ASSERT_NE(FindPairOfXMLTVChannel(QStringLiteral("y"), first), nullptr);
    EXPECT_EQ(first, 0);
    // The match is case-sensitive, so "X" finds no pair and sets the index to -1.
    EXPECT_EQ(FindPairOfXMLTVChannel(QStringLiteral("X"), first), nullptr);
    EXPECT_EQ(first, -1);

    // A pairing whose DVBViewer channel is gone is left out of the paired channels.
    DVBVChannels().Delete(DVBVChannels().IndexOf(d3));
    QList<TDVBVChannel*> paired{d2};
    // The list's old contents (d2) are replaced, and the pair whose service was deleted (d3) is
    // skipped.
    GetPairedDVBVChannels(*x, paired);
    ASSERT_EQ(paired.size(), 1);
    EXPECT_EQ(paired.at(0), d1);
}

TEST(TimeWindow, DecidesPerCase)
{
    // Times are minutes of the day, for example hm(6, 0) is 360. A from or to of -1 means there is
    // no window, and from equal to to covers the whole day.
    auto hm = [](int h, int m) { return h * 60 + m; };
    const struct
    {
        int32_t from, to, start;
        bool outside;
    } cases[] = {
        // no window
        {-1, -1, hm(3, 0), false},
        {-1, hm(6, 0), hm(23, 0), false},
        // a window that starts where it ends: the whole day
        {hm(6, 0), hm(6, 0), hm(5, 59), false},
        // window within one day, 06:00-18:00: a programme belongs where it starts, however long it runs
        {hm(6, 0), hm(18, 0), hm(6, 0), false},
        {hm(6, 0), hm(18, 0), hm(17, 59), false},
        {hm(6, 0), hm(18, 0), hm(18, 0), true},
        {hm(6, 0), hm(18, 0), hm(23, 30), true},
        {hm(6, 0), hm(18, 0), hm(5, 59), true},
        // window across midnight, 22:00-06:00
        {hm(22, 0), hm(6, 0), hm(22, 0), false},
        {hm(22, 0), hm(6, 0), hm(23, 0), false},
        {hm(22, 0), hm(6, 0), hm(0, 0), false},
        {hm(22, 0), hm(6, 0), hm(5, 59), false},
        {hm(22, 0), hm(6, 0), hm(6, 0), true},
        {hm(22, 0), hm(6, 0), hm(21, 59), true},
        {hm(22, 0), hm(6, 0), hm(12, 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsOutsideTimeWindow(c.from, c.to, c.start), c.outside)
            << c.from << "-" << c.to << " programme starting " << c.start;
    }
}

// Two pairings of one channel share its day, 06:00-18:00 and 18:00-06:00: every minute of the day belongs to
// exactly one of them, so a programme crossing a border is delivered once and nothing falls between.
TEST(TimeWindow, TwoWindowsOfOneDayTakeEveryProgrammeOnce)
{
    // Checks all 1440 starting minutes: exactly one of the two complementary windows holds each
    // one.
    for (int32_t start = 0; start < 24 * 60; ++start) {
        const bool day = !IsOutsideTimeWindow(6 * 60, 18 * 60, start);
        const bool night = !IsOutsideTimeWindow(18 * 60, 6 * 60, start);
        EXPECT_NE(day, night) << start;
    }
}

TEST(TimeWindow, UsesTheMinuteOfTheDayOfDateTimes)
{
    TChannelPair pair;
    pair.tsFrom = 22 * 60;
    pair.tsTo = 2 * 60;
    const QDate day(2024, 3, 30);
    // Seconds do not count: 01:59:59 is minute 119, inside; 02:00:30 is minute 120, the end of the window.
    EXPECT_FALSE(IsOutsideTimeWindow(pair, QDateTime(day, QTime(1, 59, 59))));
    // Only the hour and minute count: 02:00:30 is minute 120, which equals the window end and is
    // therefore outside.
    EXPECT_TRUE(IsOutsideTimeWindow(pair, QDateTime(day, QTime(2, 0, 30))));
    EXPECT_FALSE(IsOutsideTimeWindow(pair, QDateTime(day, QTime(23, 30, 45))));
    pair.tsFrom = -1;
    // Setting from to -1 turns the window off, so the same start now falls inside.
    EXPECT_FALSE(IsOutsideTimeWindow(pair, QDateTime(day, QTime(2, 0, 30))));
}

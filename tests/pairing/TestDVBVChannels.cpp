/*
 * Checks that ReadDVBVChannels turns the rows of a faked DVBViewer channel table into the global
 * list that DVBVChannels returns. The tests cover which rows are kept, how the channel ID and
 * favourite key are built, what is logged, and how failures and stop requests end a read. Each
 * test fills the fake's table through SetRows, runs one read with FSteps, and then inspects the
 * global list, FLog, the keys the fake was asked and ErrorType. The global list and ErrorType
 * outlive a test, so both are reset before and after each one.
 */
#include "pairing/UDVBVChannels.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/URunState.h"
#include "pairing/UChannels.h"

#include "TestFakeDVBViewer.h"
#include "TestPrinting.h"

#include <gtest/gtest.h>

namespace {

QVariantList Row(const QString& name, int flags, int tunerType, int sid, int tid, int nid, int column20 = 0)
{
    return ChannelRow(name, flags, tunerType, sid, tid, nid, column20);
}

// Builds a row with tuner type 6 whose SID, TID and NID columns hold 999. The next test expects
// those placeholders to be ignored and the IDs to come from column 6 (a 64-bit hash) and column 7
// (the NID).
QVariantList HashRow(const QString& name, int flags, qint64 hash, int nid, int column20 = 0)
{
    QVariantList row = Row(name, flags, 6, 999, 999, 999, column20);
    row[6] = hash;
    row[7] = nid;
    return row;
}

// Bits of the flags column (column 3). The first test shows that a row with neither fTV nor fRadio
// is dropped, and that a row with both bits set counts as TV.
inline constexpr int fEncrypted = 0x01, fTV = 0x08, fRadio = 0x10;

class DVBVChannelList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearDVBVChannels();
        ErrorType = 0;
        FSteps.Log = [this](const QString& line) { FLog.append(line); };
        // Asks the read to stop once the fake has been asked as many favourite keys as
        // FStopAfterRows. The value -1 never stops it. When every row is kept, this means stopping
        // after that many rows.
        FSteps.StopRequested = [this] { return FStopAfterRows >= 0 && FDVBViewer.AskedKeys.size() >= FStopAfterRows; };
    }
    void TearDown() override
    {
        ClearDVBVChannels();
        ErrorType = 0;
    }
    void SetRows(const QList<QVariantList>& rows)
    {
        // Count is kept apart from Rows so that a test can set a count that does not match the
        // rows, as the failure test does at its end.
        FDVBViewer.Table.Count = static_cast<int>(rows.size());
        FDVBViewer.Table.Rows = rows;
    }

    TFakeDVBViewer FDVBViewer;
    TWorkerSteps FSteps;
    QStringList FLog;
    qsizetype FStopAfterRows = -1;
};

} // namespace

TEST_F(DVBVChannelList, TakesTVAndRadioChannelsOncePerID)
{
    // Row 1 has no TV or radio bit, and row 2 repeats row 0's IDs on the same tuner type, so both
    // are dropped. Row 5 has row 0's IDs but another tuner type, so it is kept.
    SetRows({
        Row(QStringLiteral("Das Erste"), fTV, 1, 28106, 1079, 1),
        Row(QStringLiteral("Data service"), 0x02, 1, 50, 1079, 1),
        Row(QStringLiteral("Das Erste copy"), fTV | fEncrypted, 1, 28106, 1079, 1),
        Row(QStringLiteral("Radio 1"), fRadio | fEncrypted, 1, 28400, 1079, 1),
        Row(QStringLiteral("Both bits"), fTV | fRadio, 1, 28401, 1079, 1),
        Row(QStringLiteral("Same ids, other tuner"), fTV, 2, 28106, 1079, 1),
    });
    ReadDVBVChannels(FDVBViewer, FSteps);

    const TDVBVChannelList& list = DVBVChannels();
    ASSERT_EQ(list.Count(), 4);
    // ChannelNo is the row's index in the table (0, 3, 4, 5), not its position in the list. The
    // tuner type is the table's value plus one, so 1 becomes 2 and 2 becomes 3.
    const struct
    {
        const char* name;
        int32_t channelNo;
        bool radio, encrypted;
        uint8_t tunerType;
    } expected[] = {
        {"Das Erste", 0, false, false, 2},
        {"Radio 1", 3, true, true, 2},
        {"Both bits", 4, false, false, 2},
        {"Same ids, other tuner", 5, false, false, 3},
    };
    for (int i = 0; i < 4; ++i) {
        const TDVBVChannel& c = *list.At(i);
        EXPECT_EQ(c.Name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(c.ChannelNo, expected[i].channelNo) << expected[i].name;
        EXPECT_EQ(c.IsRadio, expected[i].radio) << expected[i].name;
        EXPECT_EQ(c.IsEncrypted, expected[i].encrypted) << expected[i].name;
        EXPECT_EQ(c.rEPGChannelID.TunerType(), expected[i].tunerType) << expected[i].name;
        EXPECT_EQ(c.rEPGChannelID.Source(), 0);
        // The full name joins column 0 ("Astra"), column 2 ("Cat") and the name with backslashes.
        EXPECT_EQ(c.GetFullName(), QStringLiteral("Astra\\Cat\\") + QString::fromUtf8(expected[i].name));
    }
    EXPECT_EQ(EPGChannelIDText(list.At(0)->rEPGChannelID), QStringLiteral(" [1-1079-28106-1]"));
    // With six rows read, four kept and two dropped, the counts in the closing lines are 4 and 2.
    EXPECT_EQ(FLog, (QStringList{QStringLiteral("Reading 6 DVBViewer Channels"),
                                 QStringLiteral("Different DVBViewer Channels found: 4"),
                                 QStringLiteral("Duplicate or Data Channels found: 2")}));
    EXPECT_EQ(ErrorType.load(), 0);
}

TEST_F(DVBVChannelList, TunerType6TakesTheHashAndMakesZeroPartsOne)
{
    // The hash 0x7FFFFFFF12345678 gives SID 0x5678 and TID 0x1234 from its low 32 bits. The hash
    // 0x0000000500000000 has zero low bits and its NID is 0, so all three parts become 1. The hash
    // -2 is 0xFFFFFFFFFFFFFFFE, which gives SID 0xFFFE and TID 0xFFFF.
    SetRows({
        HashRow(QStringLiteral("IPTV A"), fTV, Q_INT64_C(0x7FFFFFFF12345678), 77),
        HashRow(QStringLiteral("IPTV zero halves"), fTV, Q_INT64_C(0x0000000500000000), 0),
        HashRow(QStringLiteral("IPTV negative hash"), fRadio, -2, 3),
    });
    ReadDVBVChannels(FDVBViewer, FSteps);
    const TDVBVChannelList& list = DVBVChannels();
    ASSERT_EQ(list.Count(), 3);
    const struct
    {
        uint16_t sid, tid, nid;
    } expected[] = {{0x5678, 0x1234, 77}, {1, 1, 1}, {0xFFFE, 0xFFFF, 3}};
    for (int i = 0; i < 3; ++i) {
        const TEPGChannelID& id = list.At(i)->rEPGChannelID;
        EXPECT_EQ(id.SID(), expected[i].sid) << i;
        EXPECT_EQ(id.TID(), expected[i].tid) << i;
        EXPECT_EQ(id.NID(), expected[i].nid) << i;
        // Tuner type 6 in the table becomes 7, the same plus one seen for the other tuner types.
        EXPECT_EQ(id.TunerType(), 7) << i;
    }
}

TEST_F(DVBVChannelList, FavouriteKeysAreNonNegativeDecimals)
{
    SetRows({
        Row(QStringLiteral("Sat one"), fTV, 1, 28106, 1079, 1, 3),
        HashRow(QStringLiteral("IPTV"), fTV, 0x00020001, 5, 0xFFFF),
    });
    // The key is tuner type·2^29 + column 20·2^16 + SID. For the satellite row that is 2 (table
    // value 1 plus one), then 3, then 28106. For the IPTV row it is 7, then 0xFFFF, then SID 1
    // taken from hash 0x00020001.
    const qint64 satKey = 2LL * (1LL << 29) + 3LL * (1LL << 16) + 28106;
    const qint64 iptvKey = 7LL * (1LL << 29) + 0xFFFFLL * (1LL << 16) + 1;
    // This confirms that the IPTV key lies above the 32-bit signed range, so the test covers a key
    // that needs 64 bits.
    ASSERT_GT(iptvKey, Q_INT64_C(0x7FFFFFFF));
    FDVBViewer.Favorites = {QString::number(iptvKey) + QStringLiteral("|IPTV")};
    ReadDVBVChannels(FDVBViewer, FSteps);
    // One key is asked per row, in row order, each written as "decimal|name". Only the IPTV key is
    // in Favorites.
    EXPECT_EQ(FDVBViewer.AskedKeys, (QStringList{QString::number(satKey) + QStringLiteral("|Sat one"),
                                                 QString::number(iptvKey) + QStringLiteral("|IPTV")}));
    ASSERT_EQ(DVBVChannels().Count(), 2);
    EXPECT_FALSE(DVBVChannels().At(0)->IsFavorite);
    EXPECT_TRUE(DVBVChannels().At(1)->IsFavorite);
    // Worked case: 7·2^29 + 0xFFFFFFFF·2^16 + 0xFFFF = 2^48 + 3758096383 = 281478734807039. The
    // key stays a positive decimal even when the middle part is the largest 32-bit value.
    EXPECT_EQ(FavoriteKey(7, 0xFFFFFFFFu, 0xFFFF, QStringLiteral("n")), QStringLiteral("281478734807039|n"));
}

TEST_F(DVBVChannelList, EmptyListLogsZero)
{
    SetRows({});
    ReadDVBVChannels(FDVBViewer, FSteps);
    EXPECT_TRUE(DVBVChannels().IsEmpty());
    EXPECT_EQ(FLog.at(0), QStringLiteral("Reading 0 DVBViewer Channels"));
}

TEST_F(DVBVChannelList, FailuresSetError1AndKeepWhatWasRead)
{
    // Each case follows a good row with one row that makes the read fail. The three failures are
    // non-numeric text in the SID column, a row of only two columns, and a favourites lookup that
    // throws because the fake rejects keys ending in "|Fav".
    const struct
    {
        const char* what;
        QVariantList badRow;
        bool failFavorite;
    } cases[] = {
        {"text where a number belongs",
         [] {
             QVariantList r = Row(QStringLiteral("Bad"), fTV, 1, 2, 3, 4);
             r[26] = QStringLiteral("abc");
             return r;
         }(),
         false},
        {"short row", QVariantList{QStringLiteral("Astra"), QStringLiteral("Short")}, false},
        {"favourites call fails", Row(QStringLiteral("Fav"), fTV, 1, 2, 3, 4), true},
    };
    for (const auto& c : cases) {
        ClearDVBVChannels();
        ErrorType = 0;
        FDVBViewer.FailOnFavorite = c.failFavorite;
        SetRows({Row(QStringLiteral("Good"), fTV, 1, 1, 1, 1), c.badRow});
        // The read passes the failure on as an exception, sets ErrorType to 1, keeps the channels
        // read before the bad row, and writes no closing summary line. FLog is not cleared between
        // cases, so only its last line is checked.
        EXPECT_ANY_THROW(ReadDVBVChannels(FDVBViewer, FSteps)) << c.what;
        EXPECT_EQ(ErrorType.load(), 1) << c.what;
        ASSERT_GE(DVBVChannels().Count(), 1) << c.what;
        EXPECT_EQ(DVBVChannels().At(0)->Name, QStringLiteral("Good"));
        EXPECT_FALSE(FLog.last().startsWith(QStringLiteral("Different"))) << c.what;
    }
    // A code already set is the first cause and stays.
    ErrorType = 8;
    // The last case's rows and its failing favourites lookup are still in place, and the count now
    // exceeds the rows, so the read throws again. The preset code 8 must survive it.
    FDVBViewer.Table.Count = 3;
    EXPECT_ANY_THROW(ReadDVBVChannels(FDVBViewer, FSteps));
    EXPECT_EQ(ErrorType.load(), 8);
}

TEST_F(DVBVChannelList, StopRequestEndsWithoutClosingLines)
{
    SetRows({Row(QStringLiteral("A"), fTV, 1, 1, 1, 1), Row(QStringLiteral("B"), fTV, 1, 2, 1, 1),
             Row(QStringLiteral("C"), fTV, 1, 3, 1, 1)});
    // The read stops after two keys have been asked. Two channels are kept, and only the opening
    // log line is written.
    FStopAfterRows = 2;
    ReadDVBVChannels(FDVBViewer, FSteps);
    EXPECT_EQ(DVBVChannels().Count(), 2);
    EXPECT_EQ(FLog, QStringList{QStringLiteral("Reading 3 DVBViewer Channels")});
}

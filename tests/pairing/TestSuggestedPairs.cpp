// The matcher's suggestions on the channel lists of an analysis: destination channels with a pairing get none,
// turned-down suggestions stay away (also after the list is written and read again), a renamed guide channel takes
// its pairings along, and the headless run adds only what scores high enough.
#include "pairing/USuggestedPairs.h"

#include "pairing/UPairingsFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SuggestedPairs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        qputenv("TAVO_DATA_DIR", FDir.path().toUtf8());
        Clear();
    }
    void TearDown() override
    {
        Clear();
        qunsetenv("TAVO_DATA_DIR");
    }
    static void Clear()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
    }
    static TDVBVChannel* Service(int64_t id, const char* name)
    {
        auto channel = std::make_unique<TDVBVChannel>();
        channel->rEPGChannelID.ID = id;
        channel->Name = QString::fromUtf8(name);
        return DVBVChannels().Add(std::move(channel));
    }
    static TXMLTVChannel* Guide(const char* id, const char* name, uint8_t mode = umChannelElement)
    {
        return XMLTVChannels().Add(
            std::make_unique<TXMLTVChannel>(TXMLTVChannel{QString::fromUtf8(id), QString::fromUtf8(name), mode}));
    }
    static void Pair(const char* xmltvID, int64_t id, const char* xmltvName = "")
    {
        auto pair = std::make_unique<TChannelPair>();
        pair->rEPGChannelID.ID = id;
        pair->ID = QString::fromUtf8(xmltvID);
        pair->XMLTVName = QString::fromUtf8(xmltvName);
        ChannelPairs().Add(std::move(pair));
    }
    // "xmltv id>service name score" of each suggestion.
    static QStringList Suggested(const TRejectedPairs& rejected = TRejectedPairs(), int minScore = ReviewMinScore)
    {
        TMatcherOptions options;
        options.MinScore = minScore;
        QStringList lines;
        for (const TSuggestedPair& p : SuggestPairsForUnpaired(rejected, options))
            lines.append(p.Guide->ID + u'>' + p.Service->Name + u' ' + QString::number(p.Score));
        return lines;
    }
    QTemporaryDir FDir;
};

TEST_F(SuggestedPairs, OnlyChannelsWithoutPairingGetSuggestionsAndTurnedDownOnesStayAway)
{
    Guide("DasErste.de", "Das Erste");
    Guide("ZDF.de", "ZDF");
    Guide("only.in.pairings", "Das Erste", 0);
    Service(1, "Das Erste HD");
    Service(2, "Das Erste");
    Service(3, "ZDF HD");
    // The user gave "Das Erste HD" a guide of their own choice: it is not suggested another.
    Pair("ZDF.de", 1);
    EXPECT_EQ(Suggested(),
              (QStringList{QStringLiteral("DasErste.de>Das Erste 100"), QStringLiteral("ZDF.de>ZDF HD 100")}));

    TRejectedPairs rejected;
    for (const TSuggestedPair& p : SuggestPairsForUnpaired(rejected, TMatcherOptions())) {
        if (p.Service->Name == QLatin1String("ZDF HD"))
            rejected.Add(p);
    }
    EXPECT_EQ(Suggested(rejected), QStringList(QStringLiteral("DasErste.de>Das Erste 100")));
    // Kept in the data folder, and read back the same.
    ASSERT_TRUE(rejected.Save(RejectedPairsFileName()));
    TRejectedPairs again;
    again.Load(RejectedPairsFileName());
    EXPECT_EQ(again.Count(), 1);
    EXPECT_TRUE(again.Contains(QStringLiteral("ZDF.de"), 3));
    EXPECT_EQ(Suggested(again), QStringList(QStringLiteral("DasErste.de>Das Erste 100")));
}

TEST_F(SuggestedPairs, RenamedGuideChannelTakesItsPairingsAlong)
{
    Guide("old.id", "", 0); // known only from Pairings.xml
    Guide("new.id", "Das Erste");
    Guide("two.a", "Arte");
    Guide("two.b", "Arte");
    Guide("kept.id", "ZDF");
    Pair("old.id", 1, "Das Erste");
    Pair("old.id", 2, "Das Erste");
    // A name that two guide channels carry tells nothing; a pairing whose id the guide still has stays.
    Pair("gone.arte", 3, "Arte");
    Pair("kept.id", 4, "Das Erste");
    const QStringList lines = FollowRenamedChannels();
    EXPECT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    QStringList ids;
    for (int32_t i = 0; i < ChannelPairs().Count(); ++i)
        ids.append(ChannelPairs().At(i)->ID);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("new.id"), QStringLiteral("new.id"), QStringLiteral("gone.arte"),
                                QStringLiteral("kept.id")}));
}

TEST_F(SuggestedPairs, HeadlessRunAddsWhatScoresHighEnoughAndReportsEverything)
{
    Guide("DasErste.de", "Das Erste");
    Guide("NatGeoWild.de", "Nat Geo Wild");
    Service(1, "Das Erste HD");
    Service(2, "National Geographic Wild HD");
    Service(3, "Sky Cinema");
    const QString report = FDir.filePath(QStringLiteral("report.tsv"));
    const QStringList all = Suggested();
    ASSERT_EQ(all.size(), 2) << all.join(u'\n').toStdString();

    const TAutoPairResult result = AddSuggestedPairs(90, report);
    EXPECT_EQ(result.Added, 1);
    EXPECT_EQ(result.ForReview, 1);
    EXPECT_EQ(result.GuideChannelsUnpaired, 1);
    EXPECT_EQ(result.ChannelsUnpaired, 2);
    EXPECT_TRUE(result.PairingsSaved);
    ASSERT_EQ(ChannelPairs().Count(), 1);
    EXPECT_EQ(ChannelPairs().At(0)->ID, QStringLiteral("DasErste.de"));
    EXPECT_EQ(ChannelPairs().At(0)->rEPGChannelID.ID, 1);
    EXPECT_TRUE(QFile::exists(PairingsFileName()));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("100\tadded\tDasErste.de\tDas Erste\tDas Erste HD\t1\t")));
    EXPECT_TRUE(
        lines.at(2).contains(QStringLiteral("\treview\tNatGeoWild.de\tNat Geo Wild\tNational Geographic Wild HD\t2\t")))
        << lines.at(2).toStdString();
}

} // namespace

// Name matching, the automatic pairing run, the search step, orphans and timings.
#include "pairing/UAutoPair.h"

#include "TestPrinting.h"
#include "core/UGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of the name-rule table: the rule, the two raw names, the character count used by the
// first- and any-characters rules, the normalisation options and the expected answer.
struct TMatchCase
{
    TMatchType Type;
    const char* X;
    const char* D;
    int Count;
    TNameOptions Options;
    bool Expected;
};

class MatchRules : public ::testing::TestWithParam<TMatchCase>
{
};

TEST_P(MatchRules, ApplyToNormalisedNames)
{
    const TMatchCase& c = GetParam();
    // Both names go through the same normalisation before matching, so each row tests the rule and
    // the options together.
    const QString x = NormalizeName(QString::fromUtf8(c.X), c.Options);
    const QString d = NormalizeName(QString::fromUtf8(c.D), c.Options);
    EXPECT_EQ(NamesMatch(c.Type, x, d, c.Count), c.Expected) << c.X << " / " << c.D;
}

// The rows with {true, false} show the second option is what lets "BBC-One HD" equal "bbc one hd"
// and lets "zdf" be found in "ZDF HD".
constexpr TNameOptions Loose{true, true};
constexpr TNameOptions Strict{false, false};

// In these rows an empty XMLTV name counts as contained in any name. With a count of 3, "Sk" fails
// because it is too short, and "Ska" fails because its first three characters differ from "Sky".
INSTANTIATE_TEST_SUITE_P(
    Names, MatchRules,
    ::testing::Values(TMatchCase{mtExact, "BBC-One HD", "bbc one hd", 0, Loose, true},
                      TMatchCase{mtExact, "BBC-One HD", "bbc one hd", 0, TNameOptions{true, false}, false},
                      TMatchCase{mtExact, "BBC One", "BBC One", 0, Strict, true},
                      TMatchCase{mtExact, "BBC One", "BBC-One", 0, Strict, false},
                      TMatchCase{mtXMLTVInDVBV, "Das Erste", "Das Erste HD", 0, Loose, true},
                      TMatchCase{mtXMLTVInDVBV, "", "Anything", 0, Loose, true},
                      TMatchCase{mtXMLTVInDVBV, "Das Erste HD", "Das Erste", 0, Loose, false},
                      TMatchCase{mtDVBVInXMLTV, "ZDF HD", "zdf", 0, Loose, true},
                      TMatchCase{mtDVBVInXMLTV, "ZDF HD", "zdf", 0, TNameOptions{true, false}, false},
                      TMatchCase{mtFirstChars, "Sky Cinema", "Sky Sport", 3, Loose, true},
                      TMatchCase{mtFirstChars, "Sky Cinema", "Sk", 3, Loose, false},
                      TMatchCase{mtFirstChars, "Sky Cinema", "Ska", 3, Loose, false},
                      TMatchCase{mtAnyChars, "Euro", "Eurosport", 5, Loose, false},
                      TMatchCase{mtAnyChars, "Eurosport 1", "Eurosport 2", 5, Loose, true},
                      TMatchCase{mtAnyChars, "Kabel Eins", "Kabel 1 Doku", 5, Loose, true},
                      TMatchCase{mtAnyChars, "Kabel Eins", "Nickelodeon", 5, Loose, false}));

TEST(MatchTypeNames, FollowTheNumberFieldAsTyped)
{
    EXPECT_EQ(MatchTypeName(mtExact), QStringLiteral("Exact"));
    EXPECT_EQ(MatchTypeName(mtXMLTVInDVBV), QStringLiteral("XMLTV name in DVBVierwer name"));
    // The count text is inserted exactly as typed, so "03" keeps its leading zero.
    EXPECT_EQ(MatchTypeName(mtFirstChars, QStringLiteral("03")), QStringLiteral("First 03 Characters"));
    EXPECT_EQ(MatchTypeName(mtAnyChars, QStringLiteral("5")), QStringLiteral("Any 5 Characters"));
}

TEST(CharCounts, MustBePositiveIntegers)
{
    int count = 7;
    EXPECT_FALSE(ParseCharCount(QString(), count));
    EXPECT_FALSE(ParseCharCount(QStringLiteral("0"), count));
    EXPECT_FALSE(ParseCharCount(QStringLiteral("-2"), count));
    EXPECT_FALSE(ParseCharCount(QStringLiteral("x"), count));
    // Each failed parse leaves the previous value (7) untouched; only a successful parse writes
    // the count.
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(ParseCharCount(QStringLiteral("4"), count));
    EXPECT_EQ(count, 4);
}

// The pairing window's trees reduced to two lists; answers come from a script.
class TFakeTarget final : public TAutoPairTarget
{
public:
    // Each XMLTV channel gets the id "id." plus its name and the channel-element update mode only.
    // The services get only a name.
    TFakeTarget(const QStringList& xmltv, const QStringList& dvbv)
    {
        for (const QString& name : xmltv) {
            FX.push_back(TXMLTVChannel{QStringLiteral("id.") + name, name, umChannelElement});
        }
        for (const QString& name : dvbv) {
            TDVBVChannel channel;
            channel.Name = name;
            FD.push_back(channel);
        }
    }
    int XMLTVCount() const override { return static_cast<int>(FX.size()); }
    const TXMLTVChannel* XMLTV(int x) const override { return &FX[x]; }
    // All pairing state is derived from Pairs through Count, so each Pair call is visible at once
    // to later questions in the same run.
    bool XMLTVHasPairings(int x) const override { return Count(x, -1) > 0; }
    int DVBVCount() const override { return static_cast<int>(FD.size()); }
    const TDVBVChannel* DVBV(int d) const override { return &FD[d]; }
    bool DVBVHasPairings(int d) const override { return Count(-1, d) > 0; }
    bool IsPairedVisual(int x, int d) const override { return Count(x, d) > 0; }
    void Pair(int x, int d) override { Pairs.push_back({x, d}); }
    TAskPairAnswer Ask(int x, int d, const QString& caption) override
    {
        // Each question is recorded as caption, XMLTV display name and service name, so tests can
        // check both the order and the wording.
        Asked.append(caption + QLatin1Char(' ') + FX[x].DisplayName + QLatin1Char('/') + FD[d].Name);
        // Scripted answers are used front to back; once the script is used up, every further
        // question gets No.
        if (Answers.empty())
            return TAskPairAnswer::apNo;
        const TAskPairAnswer answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }

    std::vector<std::pair<int, int>> Pairs;
    std::vector<TAskPairAnswer> Answers;
    QStringList Asked;

private:
    // A negative x or d is a wildcard. For example, Count(0, -1) counts every pair of XMLTV
    // channel 0, and Count(-1, -1) counts all pairs.
    int Count(int x, int d) const
    {
        int n = 0;
        for (const auto& [px, pd] : Pairs)
            n += (x < 0 || px == x) && (d < 0 || pd == d) ? 1 : 0;
        return n;
    }
    std::vector<TXMLTVChannel> FX;
    std::vector<TDVBVChannel> FD;
};

using Pairs = std::vector<std::pair<int, int>>;

TEST(AutoPairRun, ExactMatchesPairWithoutAskingAndLaterPassesSkipPairedChannels)
{
    TFakeTarget target({QStringLiteral("BBC-One HD"), QStringLiteral("ZDF")},
                       {QStringLiteral("ZDF"), QStringLiteral("bbc one hd")});
    TAutoPairCriteria criteria;
    // Default criteria pair exact matches silently. "BBC-One HD" finds "bbc one hd" at service 1
    // and "ZDF" finds service 0, in XMLTV order. Later rules add nothing because both sides are
    // already paired.
    EXPECT_EQ(RunAutoPair(criteria, target), 2);
    EXPECT_EQ(target.Pairs, (Pairs{{0, 1}, {1, 0}}));
    EXPECT_TRUE(target.Asked.isEmpty());
}

TEST(AutoPairRun, AsksWithTheMatchTypeAndMovesOnAfterNo)
{
    TFakeTarget target({QStringLiteral("Sky Cinema")}, {QStringLiteral("Sky Sport"), QStringLiteral("Sky News")});
    TAutoPairCriteria criteria;
    criteria.Use[mtFirstChars] = true;
    criteria.Use[mtAnyChars] = false;
    target.Answers = {TAskPairAnswer::apNo, TAskPairAnswer::apYes};
    // Exact matching finds nothing here. First-characters matching then asks about "Sky Sport",
    // which gets No, moves on to "Sky News", which gets Yes, and pairs {0, 1}. The caption shows
    // the default count of 3.
    EXPECT_EQ(RunAutoPair(criteria, target), 1);
    EXPECT_EQ(target.Pairs, (Pairs{{0, 1}}));
    EXPECT_EQ(target.Asked,
              (QStringList{QStringLiteral("PAIR?    (Match type: First 3 Characters) Sky Cinema/Sky Sport"),
                           QStringLiteral("PAIR?    (Match type: First 3 Characters) Sky Cinema/Sky News")}));
}

TEST(AutoPairRun, IgnoreLeavesTheChannelAndStopEndsEveryPass)
{
    TFakeTarget target({QStringLiteral("Arte"), QStringLiteral("Arte HD"), QStringLiteral("Artemis")},
                       {QStringLiteral("Arte HD"), QStringLiteral("Arte FR")});
    TAutoPairCriteria criteria;
    criteria.Use[mtExact] = false;
    target.Answers = {TAskPairAnswer::apIgnore, TAskPairAnswer::apStop};
    // "Arte" is asked once and Ignore drops it from further questions. "Arte HD" is asked against
    // "Arte HD" and Stop ends all passes, so "Artemis" is never asked and nothing is paired.
    EXPECT_EQ(RunAutoPair(criteria, target), 0);
    // Arte: asked once and ignored; Arte HD: asked once and the run stops.
    EXPECT_EQ(target.Asked.size(), 2);
    EXPECT_TRUE(target.Asked[1].endsWith(QStringLiteral("Arte HD/Arte HD")));
}

TEST(AutoPairRun, EPGSharingPairsEveryMatchOfAChannel)
{
    TFakeTarget target({QStringLiteral("Arte")}, {QStringLiteral("Arte HD"), QStringLiteral("Arte DE")});
    TAutoPairCriteria criteria;
    criteria.Ask[mtXMLTVInDVBV] = false;
    criteria.SearchEPGSharing = true;
    // With EPG sharing, the one XMLTV channel is paired with every matching service, in service
    // order. With asking turned off, no question is put.
    EXPECT_EQ(RunAutoPair(criteria, target), 2);
    EXPECT_EQ(target.Pairs, (Pairs{{0, 0}, {0, 1}}));
}

TEST(AutoPairRun, TimeSharingOffersDVBViewerChannelsThatArePairedAlready)
{
    const QStringList xmltv{QStringLiteral("Arte"), QStringLiteral("Arte DE")};
    const QStringList dvbv{QStringLiteral("Arte DE"), QStringLiteral("Arte HD")};
    TAutoPairCriteria criteria;
    criteria.Ask[mtXMLTVInDVBV] = false;
    TFakeTarget plain(xmltv, dvbv);
    // Without time sharing, the exact pass gives "Arte DE" service 0 first. The contains pass then
    // skips the taken service 0 and pairs "Arte" with "Arte HD".
    EXPECT_EQ(RunAutoPair(criteria, plain), 2);
    EXPECT_EQ(plain.Pairs, (Pairs{{1, 0}, {0, 1}}));

    criteria.SearchTimeSharing = true;
    TFakeTarget shared(xmltv, dvbv);
    EXPECT_EQ(RunAutoPair(criteria, shared), 2);
    // With time sharing, service 0 is still offered, so "Arte" takes the first match, 0, even
    // though "Arte DE" already has it.
    EXPECT_EQ(shared.Pairs, (Pairs{{1, 0}, {0, 0}}));
}

TEST(AutoPairRun, WithoutSharingAPairedDVBViewerChannelIsNeverOffered)
{
    TFakeTarget target({QStringLiteral("Arte"), QStringLiteral("Arte DE")}, {QStringLiteral("Arte DE")});
    TAutoPairCriteria criteria;
    criteria.Ask[mtXMLTVInDVBV] = false;
    // The only service is taken by the exact pair with "Arte DE", so "Arte" is left unpaired.
    EXPECT_EQ(RunAutoPair(criteria, target), 1);
    EXPECT_EQ(target.Pairs, (Pairs{{1, 0}}));
}

TEST(PartialMatch, SkipsNodesWithoutChannelAndSearchesBothWays)
{
    // Empty names stand for tree nodes without a channel and are never returned.
    const QList<QString> names{QString(), QStringLiteral("ard"), QString(), QStringLiteral("zdf"),
                               QStringLiteral("ardalpha")};
    EXPECT_EQ(FindPartialMatch(names, QStringLiteral("ard"), 0, true), 1);
    // Searching forward from 2 passes over "zdf" and finds "ard" inside "ardalpha" at 4. Searching
    // backward from 3 finds 1, and from 0 finds nothing (-1).
    EXPECT_EQ(FindPartialMatch(names, QStringLiteral("ard"), 2, true), 4);
    EXPECT_EQ(FindPartialMatch(names, QStringLiteral("ard"), 3, false), 1);
    EXPECT_EQ(FindPartialMatch(names, QStringLiteral("ard"), 0, false), -1);
    // An empty search text matches the first name that is not empty.
    EXPECT_EQ(FindPartialMatch(names, QString(), 0, true), 1);
    EXPECT_EQ(FindPartialMatch(names, QStringLiteral("sat"), 0, true), -1);
}

class Orphants : public ::testing::Test
{
protected:
    // The channel and pair lists are global, so each test starts and ends with all three cleared
    // to stay independent of the others.
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }
    static void ClearAll()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
    }
    static void AddXMLTV(const QString& id, uint8_t mode)
    {
        // The display name is the id plus " name". The mode is the given set of update-mode bits.
        XMLTVChannels().Add(std::make_unique<TXMLTVChannel>(TXMLTVChannel{id, id + QStringLiteral(" name"), mode}));
    }
    static void AddPair(const QString& id, int64_t epgID)
    {
        auto pair = std::make_unique<TChannelPair>();
        pair->ID = id;
        pair->rEPGChannelID.ID = epgID;
        ChannelPairs().Add(std::move(pair));
    }
};

TEST_F(Orphants, EachKindSelectsItsExactUpdateMode)
{
    AddXMLTV(QStringLiteral("full"), umChannelElement | umProgrammeElement);
    AddXMLTV(QStringLiteral("prog"), umProgrammeElement);
    AddXMLTV(QStringLiteral("chan"), umChannelElement);
    AddXMLTV(QStringLiteral("none"), 0);
    AddXMLTV(QStringLiteral("prog2"), umProgrammeElement);
    QStringList list{QStringLiteral("stale")};
    // The list's old contents ("stale") are dropped. Each kind selects only channels whose mode is
    // exactly its combination: "prog" and "prog2" have the programme bit alone, while "full" and
    // "none" are left out.
    GetXMLTVOrphants(list, dxNotInChannels);
    EXPECT_EQ(list, (QStringList{QStringLiteral("prog"), QStringLiteral("prog2")}));
    GetXMLTVOrphants(list, dxNotInProgramme);
    EXPECT_EQ(list, QStringList{QStringLiteral("chan")});
    GetXMLTVOrphants(list, dxNoWhere);
    EXPECT_EQ(list, QStringList{QStringLiteral("none")});
}

TEST_F(Orphants, DeletingRemovesEveryPairingAndTheChannelButNothingElse)
{
    AddXMLTV(QStringLiteral("chan"), umChannelElement);
    AddXMLTV(QStringLiteral("keep"), umChannelElement | umProgrammeElement);
    AddPair(QStringLiteral("chan"), 1);
    AddPair(QStringLiteral("keep"), 1);
    AddPair(QStringLiteral("chan"), 2);
    // Both pairings of "chan" and the channel itself go, and the unknown id is passed over; the
    // call returns 2 for this input.
    EXPECT_EQ(DeleteXMLTVOrphantLists({QStringLiteral("chan"), QStringLiteral("unknown")}), 2);
    ASSERT_EQ(ChannelPairs().Count(), 1);
    EXPECT_EQ(ChannelPairs().At(0)->ID, QStringLiteral("keep"));
    ASSERT_EQ(XMLTVChannels().Count(), 1);
    EXPECT_EQ(XMLTVChannels().At(0)->ID, QStringLiteral("keep"));
}

TEST_F(Orphants, ListedSortedWithoutDuplicates)
{
    // Sorting puts "A" before "b", and the repeated "b" appears once.
    EXPECT_EQ(SortedOrphants({QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}),
              (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(Timings, IconAndMinutesField)
{
    TChannelPair pair;
    // A fresh pair has no timings. A non-zero adjustment, or a from and to of 0 rather than -1, is
    // enough to count as having them.
    EXPECT_FALSE(HasTimings(pair));
    pair.tsAdjust = -60;
    EXPECT_TRUE(HasTimings(pair));
    pair.tsAdjust = 0;
    pair.tsFrom = 0;
    pair.tsTo = 0;
    EXPECT_TRUE(HasTimings(pair));
    SetTimings(pair, TTimings{1320, 360, 5});
    // Setting and reading back the three values gives the same triple.
    EXPECT_EQ(TimingsOf(pair), (TTimings{1320, 360, 5}));
    EXPECT_EQ(ParseAdjustMinutes(QStringLiteral(" -60 ")), -60);
    // Surrounding spaces are trimmed, but a fraction or an empty text throws EConvertError instead
    // of returning a number.
    EXPECT_THROW(ParseAdjustMinutes(QStringLiteral("1.5")), EConvertError);
    EXPECT_THROW(ParseAdjustMinutes(QString()), EConvertError);
}

} // namespace

// The pair matcher: the compared form of names, hard cases from public channel lists, the kinds of score, and
// the figures on the real households of ../shared/data/pairing.
#include "pairing/UPairMatcher.h"

#include "../RealGuides.h"
#include "PairingHouseholds.h"
#include "TestPrinting.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// ---- The compared form ----

struct TKeyCase
{
    // The two names under test: for Same == true they must reduce to one match key, for Same ==
    // false to different keys.
    const char* A;
    const char* B;
    bool Same;
};

// GoogleTest uses this PrintTo to show a case as "A" == "B" or "A" != "B" in test names and
// failure messages.
void PrintTo(const TKeyCase& c, std::ostream* os)
{
    *os << '"' << c.A << (c.Same ? "\" == \"" : "\" != \"") << c.B << '"';
}

class MatchKeys : public ::testing::TestWithParam<TKeyCase>
{
};

TEST_P(MatchKeys, SetAsideWhatDoesNotTellChannelsApart)
{
    const TKeyCase& c = GetParam();
    // MatchKey reduces a name to the form the matcher compares. None of the names here may reduce
    // to an empty key.
    const QString a = MatchKey(QString::fromUtf8(c.A));
    const QString b = MatchKey(QString::fromUtf8(c.B));
    EXPECT_FALSE(a.isEmpty());
    if (c.Same)
        EXPECT_EQ(a, b);
    else
        EXPECT_NE(a, b);
}

// Names as receivers and guides write them (A1 TV Austria, Astra 19.2E, Freesat, French and Polish lists).
INSTANTIATE_TEST_SUITE_P(
    Names, MatchKeys,
    ::testing::Values(
        TKeyCase{"Das Erste HD", "Das Erste.de", true}, TKeyCase{"ZDFinfo", "ZDF Info", true},
        TKeyCase{"ORF1 HD", "ORF 1", true}, TKeyCase{"ORF eins", "ORF 1", true}, TKeyCase{"ORF III HD", "ORF 3", true},
        TKeyCase{"RTL II", "RTL 2", true}, TKeyCase{"Rai Uno", "Rai 1", true}, TKeyCase{"SRF zwei HD", "SRF 2", true},
        TKeyCase{"TéléToon+", "TELETOON+", true}, TKeyCase{"Téva", "TEVA", true},
        TKeyCase{"Chasse et Pêche", "Chasse & Peche", true}, TKeyCase{"WDR Köln", "WDR Koeln", true},
        TKeyCase{"Servus TV Österreich", "Servus TV Oesterreich", true},
        TKeyCase{"TVP 3 Białystok", "TVP 3 Bialystok", true}, TKeyCase{"TV 2 Øst", "TV2 Ost", true},
        TKeyCase{"Straße", "Strasse", true}, TKeyCase{"Đakovo", "Dakovo", true}, TKeyCase{"Sat.1", "SAT 1", true},
        TKeyCase{"KI.KA HD", "KIKA", true}, TKeyCase{"zdf_neo", "ZDF neo", true},
        TKeyCase{"Canal+", "Canal Plus", true}, TKeyCase{"ITV +1", "ITV plus 1", true},
        TKeyCase{"5STAR+1", "5STAR +1", true}, TKeyCase{"RTL HD+", "RTL", true},
        TKeyCase{"Eleven Sports 1 4K", "Eleven Sports 1", true}, TKeyCase{"EUROSPORT1HD", "Eurosport 1", true},
        TKeyCase{"TVN HD_", "TVN", true}, TKeyCase{"Canal+ UHD HDR", "CANAL+", true},
        TKeyCase{"arte (FR)", "ARTE", true}, TKeyCase{"Comedy Central NL", "Comedy Central", true},
        TKeyCase{"KinoPolska PL", "Kino Polska", true}, TKeyCase{"HD", "hd", true},
        TKeyCase{"[PL] TVP 2 HD", "TVP 2", true}, TKeyCase{"ProSieben", "ProSieben Maxx", false},
        TKeyCase{"RTL", "RTL 2", false}, TKeyCase{"TVP 1 HD", "TVP 2 HD", false},
        TKeyCase{"Sat.1", "SAT 1 Gold", false}, TKeyCase{"BBC One HD", "BBC One NI HD", false},
        TKeyCase{"ITV", "ITV +1", false}, TKeyCase{"5", "5+1", false}, TKeyCase{"WDR HD Köln", "WDR HD", false},
        TKeyCase{"France 3", "France 3 Alpes", false}, TKeyCase{"France 2", "France", false},
        TKeyCase{"ZDF", "ZDFneo", false}, TKeyCase{"BR Fernsehen Süd HD", "BR Fernsehen Nord HD", false},
        TKeyCase{"Eska TV", "Eska TV Extra", false}));

// ---- Hard cases ----

struct TGuideRow
{
    // Id of a guide channel, as in xmltv. A country suffix such as ".de" or "@Poland" is part of
    // the id.
    const char* ID;
    // Display names of the guide channel. The list may be empty, as for "LaUne.be@HD".
    std::vector<const char*> Names;
};

using TExpectedPair = std::pair<std::string, std::string>; // xmltv id, service name

struct TPairCase
{
    // Used only as the case's printed name.
    const char* Title;
    std::vector<TGuideRow> Guide;
    std::vector<const char*> Services;
    std::set<TExpectedPair> Expected; // every proposal; a service not named here gets none
    // Each case uses DefaultMinScore unless it names a lower minimum, such as OtherCountryScore or
    // 60.
    int MinScore = DefaultMinScore;
};

void PrintTo(const TPairCase& c, std::ostream* os)
{
    *os << c.Title;
}

// Each row becomes a guide channel with its id and its display names in order. An empty name list
// gives a channel with no display names.
QList<TGuideChannelNames> GuideOf(const std::vector<TGuideRow>& rows)
{
    QList<TGuideChannelNames> guide;
    for (const TGuideRow& row : rows) {
        guide.append({QString::fromUtf8(row.ID), {}});
        for (const char* name : row.Names)
            guide.last().DisplayNames.append(QString::fromUtf8(name));
    }
    return guide;
}

QList<TServiceName> ServicesOf(const std::vector<const char*>& names)
{
    QList<TServiceName> services;
    // Every service here gets false in the second field. That is the field the radio test sets to
    // true for a radio station.
    for (const char* name : names)
        services.append({QString::fromUtf8(name), false});
    return services;
}

std::set<TExpectedPair> Proposed(const TPairCase& c)
{
    TMatcherOptions options;
    options.MinScore = c.MinScore;
    std::set<TExpectedPair> proposed;
    // Proposals carry indices into the guide and service lists. Mapping them back to the case's id
    // and name strings makes the comparison independent of the order in which the proposals come.
    for (const TPairProposal& p : SuggestPairs(GuideOf(c.Guide), ServicesOf(c.Services), options))
        proposed.insert({c.Guide[p.Guide].ID, c.Services[p.Service]});
    return proposed;
}

class HardCases : public ::testing::TestWithParam<TPairCase>
{
};

TEST_P(HardCases, ProposeExactlyTheTruePairs)
{
    // Equality fails on a missing true pair and also on any extra proposal, so a service left out
    // of Expected must get no proposal.
    EXPECT_EQ(Proposed(GetParam()), GetParam().Expected);
}

// Guide channels and services from public lists: Freesat and Freeview (UK), A1 TV Austria with the ids of
// xmltv.se, Astra 19.2E receivers, French and Polish IPTV and satellite lists, Belgian xmltv ids.
const std::vector<TPairCase>& HardCaseTable()
{
    // The table is built once and shared. HardCases runs each case alone, and
    // OneGuideChannelPerServiceInOrder concatenates every case into one list.
    static const std::vector<TPairCase> table{
        TPairCase{"HD and SD twins share a guide channel",
                  {{"DasErste.de", {"Das Erste"}}, {"One.de", {"ONE"}}},
                  {"Das Erste HD", "Das Erste", "ONE HD", "Das Erste Info"},
                  {{"DasErste.de", "Das Erste HD"}, {"DasErste.de", "Das Erste"}, {"One.de", "ONE HD"}}},
        TPairCase{"+1 is another channel",
                  {{"5.uk", {"5 HD"}}, {"5Plus1.uk", {"5+1"}}, {"5Star.uk", {"5STAR"}}, {"5StarPlus1.uk", {"5STAR+1"}}},
                  {"5 HD", "5+1", "5STAR", "5STAR +1", "5USA", "5USA+1"},
                  {{"5.uk", "5 HD"}, {"5Plus1.uk", "5+1"}, {"5Star.uk", "5STAR"}, {"5StarPlus1.uk", "5STAR +1"}}},
        TPairCase{"BBC regions",
                  {{"BBCOneLondonHD.uk", {"BBC One London HD"}},
                   {"BBCOneNorthernIreland.uk", {"BBC One NI HD"}},
                   {"BBCOneScotHD.uk", {"BBC One Scotland HD"}},
                   {"BBCTwoHD.uk", {"BBC Two HD"}}},
                  {"BBC One NI HD", "BBC One HD", "BBC One ScotHD", "BBC One Wst HD", "BBC Two NI HD", "BBC Two HD"},
                  {{"BBCOneNorthernIreland.uk", "BBC One NI HD"},
                   {"BBCOneScotHD.uk", "BBC One ScotHD"},
                   {"BBCTwoHD.uk", "BBC Two HD"}}},
        TPairCase{"German regional windows are not the whole channel",
                  {{"wdr.daserste.de", {"WDR"}},
                   {"hr.daserste.de", {"hr"}},
                   {"ndr.daserste.de", {"NDR"}},
                   {"mdr.daserste.de", {"MDR"}}},
                  {"WDR HD Köln", "WDR Koeln", "hr-fernsehen HD", "NDR FS HH HD", "MDR Sachsen Anhalt", "MDR HD"},
                  {{"hr.daserste.de", "hr-fernsehen HD"}, {"mdr.daserste.de", "MDR HD"}}},
        TPairCase{"Numbers, abbreviations and old xmltv.se ids",
                  {{"orf1.orf.at", {"ORF eins"}},
                   {"orf2.orf.at", {"ORF 2"}},
                   {"orf3.orf.at", {"ORF III"}},
                   {"infokanal.zdf.de", {"ZDFinfo"}},
                   {"neo.zdf.de", {"ZDFneo", "zdf_neo"}},
                   {"zdf.de", {"ZDF"}}},
                  {"ORF1 HD", "ORF2 HD", "ORF 2 W", "ORF 3", "ZDF Info HD", "ZDF Neo", "ZDF HD", "zdf.kultur"},
                  {{"orf1.orf.at", "ORF1 HD"},
                   {"orf2.orf.at", "ORF2 HD"},
                   {"orf3.orf.at", "ORF 3"},
                   {"infokanal.zdf.de", "ZDF Info HD"},
                   {"neo.zdf.de", "ZDF Neo"},
                   {"zdf.de", "ZDF HD"}}},
        TPairCase{"Sat.1 and its family",
                  {{"sat1.de", {"Sat.1"}}, {"gold.sat1.de", {"Sat.1 Gold"}}, {"prosieben.de", {"ProSieben"}}},
                  {"SAT.1", "SAT 1 Gold", "Sat.1 Gold Austria", "ProSieben Maxx", "ProSieben"},
                  {{"sat1.de", "SAT.1"}, {"gold.sat1.de", "SAT 1 Gold"}, {"prosieben.de", "ProSieben"}}},
        TPairCase{"Another country's edition only with a lower minimum",
                  {{"sat1.de", {"Sat.1"}}, {"gold.sat1.de", {"Sat.1 Gold"}}, {"prosieben.de", {"ProSieben"}}},
                  {"SAT.1", "Sat.1 Gold Austria", "ProSieben"},
                  {{"sat1.de", "SAT.1"}, {"gold.sat1.de", "Sat.1 Gold Austria"}, {"prosieben.de", "ProSieben"}},
                  OtherCountryScore},
        TPairCase{"TVP channels differ by number and region",
                  {{"TVP1.pl", {"TVP 1"}},
                   {"TVP2.pl", {"TVP 2"}},
                   {"TVP3Bialystok.pl", {"TVP 3 Białystok"}},
                   {"TVPInfo.pl", {"TVP Info"}}},
                  {"TVP 1 HD", "TVP 2 HD", "TVP 3 Bialystok", "TVP 3", "TVP INFO HD", "TVP 2 4K"},
                  {{"TVP1.pl", "TVP 1 HD"},
                   {"TVP2.pl", "TVP 2 HD"},
                   {"TVP2.pl", "TVP 2 4K"},
                   {"TVP3Bialystok.pl", "TVP 3 Bialystok"},
                   {"TVPInfo.pl", "TVP INFO HD"}}},
        TPairCase{"Accents and joining words",
                  {{"TeletoonPlus.fr", {"TéléToon+"}},
                   {"TeletoonPlus1.fr", {"TéléToon+1"}},
                   {"Teva.fr", {"Téva"}},
                   {"ChasseEtPeche.fr", {"Chasse et Pêche"}}},
                  {"TELETOON+", "TELETOON+1", "TEVA", "Chasse & Peche"},
                  {{"TeletoonPlus.fr", "TELETOON+"},
                   {"TeletoonPlus1.fr", "TELETOON+1"},
                   {"Teva.fr", "TEVA"},
                   {"ChasseEtPeche.fr", "Chasse & Peche"}}},
        TPairCase{"The same name in two countries: the list's country wins (de)",
                  {{"RTL.be", {"RTL"}},
                   {"RTL.de", {"RTL", "RTL Television"}},
                   {"VOX.de", {"VOX"}},
                   {"ProSieben.de", {"ProSieben"}},
                   {"SAT1.de", {"Sat.1"}}},
                  {"RTL", "VOX", "ProSieben", "SAT.1"},
                  {{"RTL.de", "RTL"}, {"VOX.de", "VOX"}, {"ProSieben.de", "ProSieben"}, {"SAT1.de", "SAT.1"}}},
        TPairCase{"The same name in two countries: the list's country wins (be)",
                  {{"RTL.de", {"RTL"}},
                   {"RTL.be", {"RTL"}},
                   {"LaUne.be", {"La Une"}},
                   {"LaDeux.be", {"La Deux"}},
                   {"RTLTVI.be", {"RTL tvi"}}},
                  {"RTL", "La Une", "La Deux", "RTL-TVI"},
                  {{"RTL.be", "RTL"}, {"LaUne.be", "La Une"}, {"LaDeux.be", "La Deux"}, {"RTLTVI.be", "RTL-TVI"}}},
        TPairCase{"Country tags agree or leave the pair out",
                  {{"servustv.com", {"ServusTV"}},
                   {"KinoPolska.pl", {"Kino Polska"}},
                   {"KinoTV.pl", {"Kino TV"}},
                   {"nick.de", {"Nickelodeon"}},
                   {"CartoonNetworkCEE.uk@Poland", {"Cartoon Network"}}},
                  {"Servus TV Oesterreich", "KinoPolska PL", "Kino TV HD", "Nickelodeon Austria",
                   "Cartoon Network Poland HD"},
                  {{"servustv.com", "Servus TV Oesterreich"},
                   {"KinoPolska.pl", "KinoPolska PL"},
                   {"KinoTV.pl", "Kino TV HD"},
                   {"CartoonNetworkCEE.uk@Poland", "Cartoon Network Poland HD"}}},
        TPairCase{"Regional editions and variants in ids",
                  {{"France3.fr@RhoneAlpes", {"France 3", "France 3 Rhône-Alpes"}},
                   {"France3.fr", {"France 3"}},
                   {"France3.fr@CentreValdeLoire", {"France 3 Centre-Val de Loire"}},
                   {"LaUne.be@HD", {}},
                   {"SkyCinemaUno.it@Plus24", {}}},
                  {"France 3", "FRANCE 3 HD", "France 3 Centre", "La Une", "Sky Cinema Uno"},
                  {{"France3.fr", "France 3"}, {"France3.fr", "FRANCE 3 HD"}, {"LaUne.be@HD", "La Une"}}},
        TPairCase{"Ids keep the TV of a brand",
                  {{"OneTV.ch", {"CARAC 2"}}},
                  {"ONE HD", "Carac 2"},
                  {{"OneTV.ch", "Carac 2"}},
                  60},
        TPairCase{"Generic words",
                  {{"RTVNoord.nl", {"RTV Noord"}}, {"SR.de", {"SR"}}, {"DisneyChannel.de", {"Disney Channel"}}},
                  {"TV Noord", "SR Fernsehen HD", "Disney", "TV"},
                  {{"RTVNoord.nl", "TV Noord"}, {"SR.de", "SR Fernsehen HD"}}},
        TPairCase{"Shortened names only with a lower minimum",
                  {{"NationalGeographicWild.fr", {"National Geographic Wild"}}, {"BBCOneWest.uk", {"BBC One West HD"}}},
                  {"Nat Geo Wild", "BBC One Wst HD"},
                  {{"NationalGeographicWild.fr", "Nat Geo Wild"}},
                  60},
        TPairCase{"Similar spelling alone is not proposed by default",
                  {{"SkySportsNews.uk", {"Sky Sports News"}}, {"SkySportAustria.at", {"Sky Sport Austria"}}},
                  {"Sky Sport News HD", "Sky Sport Austria HD"},
                  {{"SkySportAustria.at", "Sky Sport Austria HD"}}},
        TPairCase{"Shortened names are not proposed by default",
                  {{"NationalGeographicWild.fr", {"National Geographic Wild"}}},
                  {"Nat Geo Wild"},
                  {}}};
    return table;
}

// ValuesIn copies each TPairCase into the suite, and PrintTo names each test by the case's Title.
INSTANTIATE_TEST_SUITE_P(PublicLists, HardCases, ::testing::ValuesIn(HardCaseTable()));

// ---- Kinds of score ----

struct TScoreCase
{
    const char* Guide;
    const char* Service;
    // Low and High are inclusive bounds on the one proposal's score. High == 0 means that no
    // proposal may be made at all.
    int Low;
    int High;
};

void PrintTo(const TScoreCase& c, std::ostream* os)
{
    *os << c.Guide << " / " << c.Service;
}

class ScoreKinds : public ::testing::TestWithParam<TScoreCase>
{
};

// One guide channel of de and one service: the score follows the kind of match.
TEST_P(ScoreKinds, FollowTheKindOfMatch)
{
    const TScoreCase& c = GetParam();
    // The guide id ends in ".de", which gives the guide channel its country for the tag
    // comparisons in the cases below.
    const QList<TGuideChannelNames> guide{{QStringLiteral("Channel.de"), {QString::fromUtf8(c.Guide)}}};
    const QList<TServiceName> services{{QString::fromUtf8(c.Service), false}};
    TMatcherOptions options;
    // A minimum of 1 lets any scored pair through, so the cases with bounds of 0 show that those
    // pairs get no score at all, not merely a low one.
    options.MinScore = 1;
    const QList<TPairProposal> proposals = SuggestPairs(guide, services, options);
    if (c.High == 0) {
        EXPECT_TRUE(proposals.isEmpty());
        return;
    }
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_GE(proposals[0].Score, c.Low);
    EXPECT_LE(proposals[0].Score, c.High);
    // Every proposal carries a non-empty reason in Why.
    EXPECT_FALSE(proposals[0].Why.isEmpty());
}

// "France 3 Provence Alpes" against "F3 PROV ALPES" gets nothing, while "F3 Provence Alpes"
// against the same service scores at least 60. A single differing number or a "+1" suffix gives
// nothing as well.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScoreKinds,
    ::testing::Values(TScoreCase{"Das Erste", "DAS ERSTE HD", SameNameScore, SameNameScore},
                      TScoreCase{"Comedy Central", "Comedy Central DE", SameNameScore, SameNameScore},
                      TScoreCase{"Sky Sport Austria", "Sky Sport", OtherCountryScore, OtherCountryScore},
                      TScoreCase{"Comedy Central", "Comedy Central Hungary", OtherCountryScore, OtherCountryScore},
                      TScoreCase{"hr", "hr-fernsehen", SameNameGenericScore, SameNameGenericScore},
                      TScoreCase{"Bloomberg Europe TV", "Bloomberg European TV", 80, SimilarNameTopScore},
                      TScoreCase{"France 3 Provence Alpes", "F3 PROV ALPES", 0, 0},
                      TScoreCase{"F3 Provence Alpes", "F3 PROV ALPES", 60, SimilarNameTopScore},
                      TScoreCase{"Sky Cinema Action", "Sky Cinema Family", 0, 0},
                      TScoreCase{"Polsat Sport 1", "Polsat Sport 2", 0, 0},
                      TScoreCase{"Nickelodeon", "Nickelodeon +1", 0, 0}, TScoreCase{"Fokus TV", "Focus TV", 0, 0},
                      TScoreCase{"Sky Sports News", "Sky Sport News HD", 60, SimilarNameTopScore}));

TEST(ScoreKinds, ATagOnOneSideAloneAgreesWithTheHomeCountry)
{
    // Two services of de make de the household's country; "Animal Planet Deutschland" then is its edition.
    const QList<TGuideChannelNames> guide{
        {QStringLiteral("AnimalPlanetGermany.de"), {QStringLiteral("Animal Planet Deutschland")}},
        {QStringLiteral("ZDF.de"), {QStringLiteral("ZDF")}},
        {QStringLiteral("VOX.de"), {QStringLiteral("VOX")}}};
    const QList<TServiceName> services{
        {QStringLiteral("ZDF"), false}, {QStringLiteral("VOX"), false}, {QStringLiteral("Animal Planet HD"), false}};
    // Default options apply here, including DefaultMinScore and the pairing of twin services.
    const QList<TPairProposal> proposals = SuggestPairs(guide, services);
    ASSERT_EQ(proposals.size(), 3);
    // Proposals are sorted by guide channel, and the Animal Planet channel comes first in the
    // guide. So the first proposal is its pair with service 2, "Animal Planet HD", scored
    // SameNameOtherTagScore.
    EXPECT_EQ(proposals[0].Service, 2);
    EXPECT_EQ(proposals[0].Score, SameNameOtherTagScore);
    EXPECT_TRUE(proposals[0].Why.contains(QStringLiteral("Animal Planet Deutschland")));
}

// ---- Options, radio, order ----

TEST(SuggestPairs, WithoutTwinsEachGuideChannelKeepsItsBestService)
{
    const QList<TGuideChannelNames> guide{{QStringLiteral("RTVNoord.nl"), {QStringLiteral("RTV Noord")}}};
    const QList<TServiceName> services{{QStringLiteral("TV Noord"), false},
                                       {QStringLiteral("RTV Noord HD"), false},
                                       {QStringLiteral("RTV Noord"), false}};
    // With twins allowed, all three services are proposed for the one guide channel: "TV Noord",
    // the HD service and the plain one.
    EXPECT_EQ(SuggestPairs(guide, services).size(), 3);
    TMatcherOptions options;
    options.PairTwins = false;
    // With PairTwins off, only one service is kept. Both "RTV Noord HD" and "RTV Noord" carry the
    // guide name, and the expected pick is service 1, the earlier of the two, scored
    // SameNameScore.
    const QList<TPairProposal> proposals = SuggestPairs(guide, services, options);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0].Service, 1);
    EXPECT_EQ(proposals[0].Score, SameNameScore);
}

TEST(SuggestPairs, ARadioStationOfTheSameNameKeepsTheGuideChannelFromTV)
{
    const QList<TGuideChannelNames> guide{{QStringLiteral("Radio538.nl"), {QStringLiteral("Radio 538")}}};
    const QList<TServiceName> tvOnly{{QStringLiteral("Radio 538 TV"), false}};
    // With only the TV service present, the guide channel is proposed for it.
    ASSERT_EQ(SuggestPairs(guide, tvOnly).size(), 1);

    const QList<TServiceName> both{{QStringLiteral("Radio 538 TV"), false}, {QStringLiteral("Radio 538"), true}};
    const QList<TPairProposal> proposals = SuggestPairs(guide, both);
    ASSERT_EQ(proposals.size(), 1);
    // Once a radio service named exactly like the guide channel is added, the single proposal
    // moves to that radio service (index 1), and the TV service gets none.
    EXPECT_EQ(proposals[0].Service, 1);
}

TEST(SuggestPairs, EmptyListsAndNamesProposeNothing)
{
    // The guide has a channel with an empty id and no names, and a channel whose only name is
    // empty. The services are an empty name and a name of only spaces.
    const QList<TGuideChannelNames> guide{{QString(), {}}, {QStringLiteral("X.de"), {QString()}}};
    const QList<TServiceName> services{{QString(), false}, {QStringLiteral("   "), false}};
    EXPECT_TRUE(SuggestPairs({}, services).isEmpty());
    EXPECT_TRUE(SuggestPairs(guide, {}).isEmpty());
    EXPECT_TRUE(SuggestPairs(guide, services).isEmpty());
}

// What holds for any lists: one guide channel per service at most, every guide channel and service in range,
// no score under the minimum, sorted by guide channel and then service.
void ExpectWellFormed(const QList<TPairProposal>& proposals, qsizetype guideCount, qsizetype serviceCount, int minScore)
{
    // Collects the services already seen. insert reports false for a service proposed a second
    // time.
    std::set<int> services;
    for (qsizetype i = 0; i < proposals.size(); ++i) {
        const TPairProposal& p = proposals[i];
        EXPECT_TRUE(services.insert(p.Service).second) << "service " << p.Service << " proposed twice";
        EXPECT_TRUE(p.Guide >= 0 && p.Guide < guideCount);
        EXPECT_TRUE(p.Service >= 0 && p.Service < serviceCount);
        EXPECT_GE(p.Score, minScore);
        // SameNameScore is taken as the highest score a proposal can have.
        EXPECT_LE(p.Score, SameNameScore);
        if (i > 0) {
            const TPairProposal& q = proposals[i - 1];
            // Each proposal must sort strictly after the one before it, by guide index and then by
            // service index, so two identical entries also fail.
            EXPECT_TRUE(q.Guide < p.Guide || (q.Guide == p.Guide && q.Service < p.Service));
        }
    }
}

// Every hard case in one list, at every minimum: many guide channels share names there.
TEST(SuggestPairs, OneGuideChannelPerServiceInOrder)
{
    QList<TGuideChannelNames> guide;
    QList<TServiceName> services;
    for (const TPairCase& c : HardCaseTable()) {
        // Concatenation shifts the indices and repeats guide ids across cases, for example
        // "sat1.de" in two cases, so many guide channels compete for the same services.
        guide.append(GuideOf(c.Guide));
        services.append(ServicesOf(c.Services));
    }
    // Runs from the lowest minimum up to SameNameScore. Each run must still propose something and
    // keep every rule of ExpectWellFormed.
    for (const int minScore : {1, OtherCountryScore, DefaultMinScore, SameNameScore}) {
        TMatcherOptions options;
        options.MinScore = minScore;
        const QList<TPairProposal> proposals = SuggestPairs(guide, services, options);
        EXPECT_FALSE(proposals.isEmpty());
        ExpectWellFormed(proposals, guide.size(), services.size(), minScore);
    }
}

// ---- Real households ----

QString PairingDataFolder()
{
    // TAVO_SHARED_DATA is a string literal that is joined to "/pairing/" at compile time.
    return QStringLiteral(TAVO_SHARED_DATA "/pairing/");
}

// Without the household folder the test fails when RunningUnderCI reports a CI run, and is skipped
// otherwise. The do/while(false) lets the macro stand as one statement followed by a semicolon.
#define TAVO_REQUIRE_PAIRING_DATA()                                                                                    \
    do {                                                                                                               \
        if (!QDir(PairingDataFolder()).exists()) {                                                                     \
            if (RunningUnderCI())                                                                                      \
                FAIL() << "the pairing households are missing under CI: " << PairingDataFolder().toStdString();        \
            GTEST_SKIP() << "needs the pairing households, which are not here: " << PairingDataFolder().toStdString(); \
        }                                                                                                              \
    } while (false)

class Households : public ::testing::TestWithParam<const char*>
{
};

TEST_P(Households, MatcherProposalsAreRightAndHoldTheTruePairs)
{
    // FAIL and GTEST_SKIP return from the function they are used in, so this macro must sit
    // directly in the test body.
    TAVO_REQUIRE_PAIRING_DATA();
    // GetParam names a household's folder under the pairing data folder.
    const THousehold household = ReadHousehold(PairingDataFolder() + QString::fromUtf8(GetParam()));
    ASSERT_FALSE(household.Guide.isEmpty());
    ASSERT_FALSE(household.Services.isEmpty());
    ASSERT_FALSE(household.Truth.isEmpty());
    // The proposals use default options, so the check below uses DefaultMinScore as the minimum.
    const QList<TPairProposal> proposals = SuggestPairs(household.Guide, household.Services);
    ExpectWellFormed(proposals, household.Guide.size(), household.Services.size(), DefaultMinScore);
    // Proposals are turned into named pairs and scored against the household's true pairs. The
    // same scoring of OldRulePairs gives the figures the matcher is compared with.
    const TPairFigures matcher = JudgePairs(NamedPairs(household, proposals), household.Truth);
    const TPairFigures oldRules = JudgePairs(OldRulePairs(household), household.Truth);
    // Prints the figures for every household, whether or not the checks below pass.
    std::printf("%s: matcher service-side precision %.1f%%, precision %.1f%%, recall %.1f%%; "
                "old rules %.1f%%, %.1f%%, %.1f%%\n",
                GetParam(), matcher.ServicePrecision(), matcher.Precision(), matcher.Recall(),
                oldRules.ServicePrecision(), oldRules.Precision(), oldRules.Recall());
    // Service-side precision must reach 95% and recall 90%, and recall must not fall below that of
    // the old rules.
    EXPECT_GE(matcher.ServicePrecision(), 95.0);
    EXPECT_GE(matcher.Recall(), 90.0);
    EXPECT_GE(matcher.Recall(), oldRules.Recall());
}

// Each value is the name of a household folder under the pairing data folder.
INSTANTIATE_TEST_SUITE_P(Pairing, Households, ::testing::Values("FR", "NL", "PL"));

} // namespace

// What a destination channel is given once: duplicates within one guide, and what a later guide or a second XMLTV
// channel would lay over the programmes already delivered.
#include "delivery/UDeliveredTimes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TVerdict = TDeliveredTimes::TVerdict;

struct TOffer
{
    int Source; // 1, 2, ...: the XMLTV channel of a guide
    int64_t Start;
    int64_t Stop;
    TVerdict Expected;
};

struct TCase
{
    const char* Name;
    std::vector<TOffer> Offers;
};

int ChannelA = 0;
int ChannelB = 0;

TDeliveredTimes::TSource SourceOf(int source)
{
    // Sources 1 and 2 are two XMLTV channels of the first guide, 3 and 4 those of the second.
    return TDeliveredTimes::TSource{source <= 2 ? 0 : 1, source % 2 == 1 ? &ChannelA : &ChannelB};
}

TEST(DeliveredTimes, EachTimeOfAChannelIsGivenOnce)
{
    constexpr TVerdict deliver = TVerdict::dvDeliver;
    constexpr TVerdict duplicate = TVerdict::dvDuplicate;
    constexpr TVerdict overlap = TVerdict::dvOverlap;
    const std::vector<TCase> cases{
        {"a guide in order", {{1, 0, 30, deliver}, {1, 30, 60, deliver}, {1, 60, 90, deliver}}},
        {"an exact duplicate right after", {{1, 0, 30, deliver}, {1, 0, 30, duplicate}, {1, 30, 60, deliver}}},
        {"the whole day listed twice",
         {{1, 0, 30, deliver}, {1, 30, 60, deliver}, {1, 0, 30, duplicate}, {1, 30, 60, duplicate}}},
        {"two programmes starting at once: the first is kept", {{1, 0, 60, deliver}, {1, 0, 30, duplicate}}},
        {"a guide's own overlap stays", {{1, 0, 35, deliver}, {1, 30, 60, deliver}}},
        {"a guide out of order", {{1, 60, 90, deliver}, {1, 0, 30, deliver}, {1, 30, 60, deliver}}},
        {"a marker without duration before the programme of its minute",
         {{1, 30, 30, deliver}, {1, 30, 60, deliver}, {1, 30, 30, deliver}}},
        {"a second guide only fills gaps",
         {{1, 0, 60, deliver},
          {1, 120, 180, deliver},
          {3, 0, 60, overlap},
          {3, 55, 125, overlap},
          {3, 60, 120, deliver},
          {3, 180, 240, deliver}}},
        {"a second XMLTV channel of one guide, five minutes apart",
         {{1, 0, 60, deliver},
          {1, 60, 120, deliver},
          {2, 5, 65, overlap},
          {2, 65, 125, overlap},
          {2, 125, 185, deliver}}},
        {"time-shared channels take turns",
         {{1, 360, 1080, deliver}, {2, 1080, 1800, deliver}, {1, 1800, 2520, deliver}, {2, 2520, 3240, deliver}}},
        {"the first guide's own times do not hold back its later programmes",
         {{1, 0, 60, deliver}, {3, 60, 90, deliver}, {1, 90, 120, deliver}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeliveredTimes times;
        for (size_t i = 0; i < c.Offers.size(); ++i) {
            const TOffer& o = c.Offers[i];
            EXPECT_EQ(times.Take(SourceOf(o.Source), o.Start, o.Stop), o.Expected) << "offer " << i;
        }
    }
}

// Stretches that a later programme joins are merged, in any order of arrival.
TEST(DeliveredTimes, StretchesMergeWhereverTheyArrive)
{
    TDeliveredTimes times;
    for (const int64_t start : {300, 0, 600, 120, 480, 60, 240, 180, 360, 540, 420})
        ASSERT_EQ(times.Take(SourceOf(1), start, start + 60), TVerdict::dvDeliver) << start;
    // A second guide finds no gap from 0 to 660, and the time after it free.
    for (const int64_t start : {0, 59, 330, 599})
        EXPECT_EQ(times.Take(SourceOf(3), start, start + 2), TVerdict::dvOverlap) << start;
    EXPECT_EQ(times.Take(SourceOf(3), 660, 700), TVerdict::dvDeliver);
}

} // namespace

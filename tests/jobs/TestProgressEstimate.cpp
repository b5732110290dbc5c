// The percentage and time left that the progress dialog shows for a reading or a download.
#include "jobs/UProgressEstimate.h"

#include <gtest/gtest.h>

namespace {

// One Update call: bytes done, total bytes (0 when unknown) and the clock in ms.
struct TStep
{
    int64_t Done;
    int64_t Total;
    int64_t ClockMs;
};

// The pace counts from the first report of the current file: going from 100 to 550 of 1000 over
// 9000 ms leaves 450 bytes at 0.05 per ms, which is 9000 ms. Falling progress or a new total
// restarts the count, so 500 to 1000 of 4000 in 1000 ms leaves 3000 bytes, which is 6000 ms.
TEST(ProgressEstimate, PercentAndTimeLeftFromThePaceSinceTheStart)
{
    const struct
    {
        const char* Name;
        std::vector<TStep> Steps;
        int Percent;
        int64_t MSecsLeft;
    } cases[] = {
        {"nothing yet", {}, 0, -1},
        {"a quarter in 1 s: 3 s left", {{0, 1000, 0}, {250, 1000, 1000}}, 25, 3000},
        {"half in 10 s: 10 s left", {{0, 1000, 0}, {100, 1000, 2000}, {500, 1000, 10000}}, 50, 10000},
        {"the pace counts from the first report", {{100, 1000, 1000}, {550, 1000, 10000}}, 55, 9000},
        {"too early to judge", {{0, 1000, 0}, {500, 1000, 400}}, 50, -1},
        {"too little done to judge", {{0, 1000000, 0}, {1000, 1000000, 5000}}, 0, -1},
        {"done", {{0, 1000, 0}, {1000, 1000, 5000}}, 100, 0},
        {"no total: no percentage, no estimate", {{0, 0, 0}, {500, 0, 5000}}, 0, -1},
        {"a new file starts afresh", {{0, 1000, 0}, {900, 1000, 1000}, {100, 1000, 2000}, {600, 1000, 7000}}, 60, 4000},
        {"a new total starts afresh",
         {{0, 1000, 0}, {500, 1000, 1000}, {500, 4000, 1000}, {1000, 4000, 2000}},
         25,
         6000},
        {"large files read slowly", {{0, 8000000000, 0}, {4000000000, 8000000000, 3600000}}, 50, 3600000},
    };
    for (const auto& c : cases) {
        TProgressEstimate estimate;
        for (const TStep& step : c.Steps)
            estimate.Update(step.Done, step.Total, step.ClockMs);
        EXPECT_EQ(estimate.Percent(), c.Percent) << c.Name;
        EXPECT_EQ(estimate.MSecsLeft(), c.MSecsLeft) << c.Name;
    }
}

TEST(ProgressEstimate, Texts)
{
    const struct
    {
        int64_t MSecsLeft;
        const char* Text;
    } times[] = {
        {-1, ""},
        {0, ""},
        {1, "about 1 s left"},
        {40000, "about 40 s left"},
        {59001, "about 1 min left"},
        {60000, "about 1 min left"},
        {150000, "about 3 min left"},
        {3599000, "about 1 h 0 min left"},
        {3569000, "about 59 min left"},
        {3600000, "about 1 h 0 min left"},
        {4800000, "about 1 h 20 min left"},
    };
    // Minutes round to the nearest: 150000 ms (2.5 min) shows 3, 3569000 ms (59.48 min) shows 59,
    // and 3599000 ms reaches 60, which shows as 1 h 0 min. Both 0 and -1 show nothing.
    for (const auto& t : times)
        EXPECT_EQ(TProgressEstimate::TimeLeftText(t.MSecsLeft), QString::fromLatin1(t.Text)) << t.MSecsLeft;

    // Units are decimal, so 12345678 bytes are 12.3 MB and 2048 bytes are 2.0 kB; a total of 0
    // leaves out the `of` part.
    EXPECT_EQ(TProgressEstimate::BytesText(12345678, 0), QStringLiteral("12.3 MB"));
    EXPECT_EQ(TProgressEstimate::BytesText(12345678, 40000000), QStringLiteral("12.3 MB of 40.0 MB"));
    EXPECT_EQ(TProgressEstimate::BytesText(512, 2048), QStringLiteral("512 bytes of 2.0 kB"));
}

} // namespace

/*
 * Tests XMLTV time handling: parsing a guide time with an optional zone into local time and its
 * canonical 14-digit text, a cache that must answer exactly as the parse does, reading zone
 * offsets, and start-time tables that take a programme's stop from the next start on its channel.
 * The last tests run the whole start-time pass over test data with each of three engines, checking
 * the collected starts, the logged statistics, and how a stop request or an unreadable file ends
 * the pass. TScopedTZ brackets each zone-dependent test so the process zone is put back
 * afterwards.
 */
#include "xmltv/UStartTimes.h"

#include "core/UGlobals.h"
#include "core/URunState.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Sets TZ for one test and restores it afterwards.
class TScopedTZ
{
public:
    // Whether TZ was set is kept apart from its value so the destructor restores exactly what it
    // found, unsetting it when it was absent; tzset runs on both sides so the C library rereads
    // the zone.
    explicit TScopedTZ(const char* zone) : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TScopedTZ()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool FHad;
    QByteArray FOld;
};

struct TTimeCase
{
    const char* Zone;
    const char* Text;
    // In these cases true converts to the system zone, while false keeps the clock time, e.g.
    // "20231212183000 +0500" in Berlin stays 18:30.
    bool UsePCTimeZone;
    const char* Expected; // nullptr: the text is invalid
};

class TParseTimeTest : public ::testing::TestWithParam<TTimeCase>
{
};

// A failed parse must leave the text as given; a successful one rewrites it to canonical form, and
// formatting the value must reproduce that text, tying text and value together.
TEST_P(TParseTimeTest, NormalisesToLocalTime)
{
    const TTimeCase& c = GetParam();
    TScopedTZ tz(c.Zone);
    QString text = QString::fromLatin1(c.Text);
    TDateTime dt = -1;
    const bool ok = ParseXMLTVTime(text, dt, c.UsePCTimeZone);
    if (c.Expected == nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, QString::fromLatin1(c.Text));
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(text, QString::fromLatin1(c.Expected));
    EXPECT_EQ(FormatXMLTVTime(dt), text);
}

// The first round fills the cache and the second must be answered from it identically; a failed
// parse must also leave dt at its -1.
TEST_P(TParseTimeTest, CacheGivesWhatTheParseGivesTheFirstTimeAndAfter)
{
    const TTimeCase& c = GetParam();
    TScopedTZ tz(c.Zone);
    TXMLTVTimeCache cache;
    cache.Reset(c.UsePCTimeZone);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QString text = QString::fromLatin1(c.Text);
        TDateTime dt = -1;
        EXPECT_EQ(cache.Parse(text, dt), c.Expected != nullptr);
        EXPECT_EQ(text, QString::fromLatin1(c.Expected ? c.Expected : c.Text));
        if (c.Expected)
            EXPECT_EQ(FormatXMLTVTime(dt), text);
        else
            EXPECT_EQ(dt, -1);
    }
}

// Worked cases: Berlin summer "20230712183000 +0100" is 17:30 UTC plus two hours, 19:30; with no
// zone the time is read as UTC, so 18:30 becomes 19:30 in winter Berlin; 01:30 UTC on 26 March
// falls just after the switch and gives 03:30; seconds are dropped (183059 to 183000); "-0330" in
// UTC adds 3:30, 22:00; "EST" in Berlin is 23:30 UTC, 00:30 next day; "+5:30" in UTC gives 13:00.
// The invalid ones include February 30, hour 24, an offset of 24 hours, too few digits, a dashed
// form and empty text.
INSTANTIATE_TEST_SUITE_P(
    Zones, TParseTimeTest,
    ::testing::Values(
        // Central European time: winter +0100, summer +0200, switching on 26 March 2023 at 01:00 UTC.
        TTimeCase{"Europe/Berlin", "20231212183000 +0100", true, "20231212183000"},
        TTimeCase{"Europe/Berlin", "20230712183000 +0100", true, "20230712193000"},
        TTimeCase{"Europe/Berlin", "20230326003000 +0000", true, "20230326013000"},
        TTimeCase{"Europe/Berlin", "20230326013000 +0000", true, "20230326033000"},
        TTimeCase{"Europe/Berlin", "20231212183000", true, "20231212193000"},
        TTimeCase{"Europe/Berlin", "  20231212183059 +0100  ", true, "20231212183000"},
        TTimeCase{"Europe/Berlin", "20231212183000 +0500", false, "20231212183000"},
        TTimeCase{"Europe/Berlin", "20231212183000 +01:00", false, "20231212183000"},
        TTimeCase{"UTC", "20231212183000 +0100", true, "20231212173000"},
        TTimeCase{"UTC", "20231212183000 Z", true, "20231212183000"},
        TTimeCase{"UTC", "20230712183000 bst", true, "20230712173000"},
        TTimeCase{"UTC", "20231212183000 -0330", true, "20231212220000"},
        TTimeCase{"UTC", "20231212183000+0100", true, "20231212173000"},
        TTimeCase{"UTC", "202312121830", true, "20231212183000"},
        TTimeCase{"America/New_York", "20231212183000 +0100", true, "20231212123000"},
        TTimeCase{"America/New_York", "20230712183000 +0000", true, "20230712143000"},
        TTimeCase{"America/New_York", "20150712200000 -0400", true, "20150712200000"},
        // The zone forms of real guides besides "+hhmm".
        TTimeCase{"UTC", "20231212183000 +01:00", true, "20231212173000"},
        TTimeCase{"UTC", "20231212183000 UTC", true, "20231212183000"},
        TTimeCase{"UTC", "20231212183000 CET", true, "20231212173000"},
        TTimeCase{"Europe/Berlin", "20230712183000 CEST", true, "20230712183000"},
        TTimeCase{"Europe/Berlin", "20231212183000 EST", true, "20231213003000"},
        TTimeCase{"UTC", "20231212183000 +5:30", true, "20231212130000"},
        // Invalid texts and zones.
        TTimeCase{"UTC", "20231212183000 IST", true, nullptr}, TTimeCase{"UTC", "20231212183000 +2400", true, nullptr},
        TTimeCase{"UTC", "20230230183000 +0000", true, nullptr},
        TTimeCase{"UTC", "20231212243000 +0000", true, nullptr}, TTimeCase{"UTC", "2023121218", true, nullptr},
        TTimeCase{"UTC", "2023-12-12 18:30", false, nullptr}, TTimeCase{"UTC", "", true, nullptr}));

// ZoneOffset returns a fraction of a day, hence minutes / 1440, and throws EConvertError where a
// form is rejected; the cases show spaces inside are ignored and an empty zone means 0.
TEST(ZoneOffset, ReadsTheKnownForms)
{
    struct TCase
    {
        const char* Zone;
        int Minutes;
    };
    for (const TCase& c :
         {TCase{"+0100", 60}, TCase{"-0500", -300}, TCase{"+0530", 330}, TCase{"-0330", -210}, TCase{"Z", 0},
          TCase{"z", 0}, TCase{"BST", 60}, TCase{"bst", 60}, TCase{"", 0}, TCase{" + 01 00 ", 60}, TCase{"-0030", -30},
          TCase{"+010099", 60}, TCase{"-2359", -1439}, TCase{"0100", 600}}) {
        SCOPED_TRACE(c.Zone);
        EXPECT_DOUBLE_EQ(ZoneOffset(QString::fromLatin1(c.Zone)), c.Minutes / 1440.0);
    }
    // Rejected forms include minutes of 60 or more, hours of 24 or more, letters among digits, a
    // doubled sign, a sign with nothing after it, and zone names it does not list.
    for (const char* bad : {"+1", "+2400", "+0160", "+01x0", "-2400", "+0a00", "IST", "XYZ", "Europe/Berlin", "+1:5",
                            "+01:60", "+24:00", "+123:00", "+1:000", "UTC+", "GMT+1x", "CETX", "++0100", "+:30"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ZoneOffset(QString::fromLatin1(bad)), EConvertError);
    }
}

// Guides write their zones in many forms: every one that has a single meaning gives its offset.
TEST(ZoneOffset, ReadsTheFormsGuidesWrite)
{
    struct TCase
    {
        const char* Zone;
        int Minutes;
    };
    for (const TCase& c :
         {TCase{"+01:00", 60},    TCase{"-05:00", -300},  TCase{"+1:00", 60},      TCase{"-3:30", -210},
          TCase{"+5:30", 330},    TCase{"+530", 330},     TCase{"-330", -210},     TCase{"+100", 60},
          TCase{" +05:45 ", 345}, TCase{"UTC", 0},        TCase{"utc", 0},         TCase{"UT", 0},
          TCase{"GMT", 0},        TCase{"UTC+01:00", 60}, TCase{"GMT-0500", -300}, TCase{"UTC+5:30", 330},
          TCase{"WET", 0},        TCase{"WEST", 60},      TCase{"CET", 60},        TCase{"cest", 120},
          TCase{"EET", 120},      TCase{"EEST", 180},     TCase{"MSK", 180},       TCase{"BST", 60},
          TCase{"EST", -300},     TCase{"EDT", -240},     TCase{"CST", -360},      TCase{"CDT", -300},
          TCase{"MST", -420},     TCase{"MDT", -360},     TCase{"PST", -480},      TCase{"PDT", -420},
          TCase{"AEST", 600},     TCase{"AEDT", 660},     TCase{"JST", 540}}) {
        SCOPED_TRACE(c.Zone);
        // Starting from 12345 shows each call writes the result, including the zero offsets of
        // UTC, UT and GMT.
        int minutes = 12345;
        EXPECT_TRUE(TryZoneOffsetMinutes(QString::fromLatin1(c.Zone), minutes));
        EXPECT_EQ(minutes, c.Minutes);
    }
}

// The format drops seconds and does not pad the year, so year 987 yields the 13-character
// "9870102030400".
TEST(XMLTVTime, FormatDropsSecondsAndShiftKeepsDuration)
{
    TDateTime start = 0;
    ASSERT_TRUE(TryEncodeDateTime(2023, 12, 12, 18, 30, start));
    EXPECT_EQ(FormatXMLTVTime(start + 59.0 / 86400), QStringLiteral("20231212183000"));
    TDateTime early = 0;
    ASSERT_TRUE(TryEncodeDateTime(987, 1, 2, 3, 4, early));
    EXPECT_EQ(FormatXMLTVTime(early), QStringLiteral("9870102030400"));

    QString strStart = QStringLiteral("20231212183000");
    QString strStop = QStringLiteral("20231212200000");
    TDateTime stop = 0;
    ASSERT_TRUE(ParseXMLTVTime(strStop, stop, false));
    // Shifting both ends by -60 minutes moves 18:30 to 17:30 and 20:00 to 19:00, and the 1.5-hour
    // difference must stay within 1e-9 of a day.
    const TDateTime duration = stop - start;
    ShiftXMLTVTime(strStart, start, -60);
    ShiftXMLTVTime(strStop, stop, -60);
    EXPECT_EQ(strStart, QStringLiteral("20231212173000"));
    EXPECT_EQ(strStop, QStringLiteral("20231212190000"));
    EXPECT_NEAR(stop - start, duration, 1e-9);

    // A zero shift leaves even text that is no time untouched, and the value too.
    QString untouched = QStringLiteral("as written");
    TDateTime same = start;
    ShiftXMLTVTime(untouched, same, 0);
    EXPECT_EQ(untouched, QStringLiteral("as written"));
    EXPECT_EQ(same, start);
}

// With TZ at UTC, the Kolkata id set by SetLocalTimeZoneId decides the result: 18:30 UTC plus 5:30
// is midnight of the next day.
TEST(XMLTVTime, ZoneSeamOverridesTheSystemZone)
{
    TScopedTZ tz("UTC");
    SetLocalTimeZoneId("Asia/Kolkata");
    QString text = QStringLiteral("20231212183000 +0000");
    TDateTime dt = 0;
    EXPECT_TRUE(ParseXMLTVTime(text, dt, true));
    // The override is cleared with an empty id before checking, so later tests run in the process
    // zone.
    SetLocalTimeZoneId(QByteArray());
    EXPECT_EQ(text, QStringLiteral("20231213000000"));
}

// More times than the cache has places, each met several times in a changing order, the same cache reset from
// one conversion to the other: every answer is the parse's own.
TEST(XMLTVTimeCache, ManyTimesAndBothConversionsKeptApart)
{
    TScopedTZ tz("Europe/Berlin");
    QStringList times;
    // Five-minute steps over three days from 25 March, across Berlin's switch on the 26th, give
    // 864 times; minutes divisible by 15 get +0000, the rest +0100.
    for (int minute = 0; minute < 3 * 1440; minute += 5) {
        const int day = 25 + minute / 1440;
        times.append(QString::asprintf("202303%02d%02d%02d00 %s", day, minute % 1440 / 60, minute % 60,
                                       minute % 3 == 0 ? "+0000" : "+0100"));
    }
    // An impossible date, empty text and blanks make the total 867, adding the failing parse to
    // what the cache must reproduce.
    times.append(QStringLiteral("20230230183000 +0000"));
    times.append(QString());
    times.append(QStringLiteral("  "));
    TXMLTVTimeCache cache;
    for (const bool usePC : {true, false}) {
        cache.Reset(usePC);
        for (int round = 0; round < 3; ++round) {
            for (qsizetype i = 0; i < times.size(); ++i) {
                // With 867 = 3 * 17 * 17 entries, steps 7 and 14 visit each entry once in a new
                // order, while step 21 visits every third entry three times.
                const QString& raw = times[(i * (round + 1) * 7) % times.size()];
                QString expected = raw;
                QString cached = raw;
                TDateTime expectedValue = -1;
                TDateTime cachedValue = -1;
                // The uncached parse of a separate copy is the reference: result, rewritten text
                // and value must all match, and ASSERT stops at the first difference.
                const bool ok = ParseXMLTVTime(expected, expectedValue, usePC);
                ASSERT_EQ(cache.Parse(cached, cachedValue), ok) << raw.toStdString();
                ASSERT_EQ(cached, expected) << raw.toStdString() << " usePC " << usePC;
                ASSERT_EQ(cachedValue, expectedValue) << raw.toStdString();
            }
        }
    }
}

// A cache serves one reading: reset, it follows a zone that has changed since.
TEST(XMLTVTimeCache, ResetItFollowsTheZone)
{
    TScopedTZ tz("UTC");
    TXMLTVTimeCache cache;
    cache.Reset(true);
    const auto parse = [&cache] {
        QString text = QStringLiteral("20231212183000 +0000");
        TDateTime dt = 0;
        EXPECT_TRUE(cache.Parse(text, dt));
        return text;
    };
    EXPECT_EQ(parse(), QStringLiteral("20231212183000"));
    SetLocalTimeZoneId("Asia/Kolkata");
    // The cache is reset after the zone changes, as one reading needs; the same text then gives
    // Kolkata time.
    cache.Reset(true);
    const QString inKolkata = parse();
    SetLocalTimeZoneId(QByteArray());
    EXPECT_EQ(inKolkata, QStringLiteral("20231213000000"));
}

// Sorting follows all additions and precedes any GetStopTime call; the duplicate start in the next
// test is kept, which that test relies on.
TChannelStartTimes Channel(std::initializer_list<const char*> starts)
{
    TChannelStartTimes channel;
    for (const char* s : starts)
        channel.AddTime(QString::fromLatin1(s));
    channel.SortTimes();
    return channel;
}

// Arguments are start, stop and stopTime written back, 180 maximum minutes, and whether to
// truncate; neither the last start nor a start not in the table writes stop or stopTime.
TEST(ChannelStartTimes, StopIsTheNextStart)
{
    const TChannelStartTimes c = Channel({"20231212200000", "20231212180000", "20231212190000", "20231212190000"});
    QString stop = QStringLiteral("unchanged");
    TDateTime stopTime = -1;
    EXPECT_EQ(c.GetStopTime(QStringLiteral("20231212180000"), stop, stopTime, 180, true),
              TCalcStopTimeResult::crNormal);
    EXPECT_EQ(stop, QStringLiteral("20231212190000"));
    EXPECT_EQ(FormatXMLTVTime(stopTime), stop);
    // A start that occurs twice: the second occurrence is the stop, zero duration.
    EXPECT_EQ(c.GetStopTime(QStringLiteral("20231212190000"), stop, stopTime, 180, true),
              TCalcStopTimeResult::crNormal);
    EXPECT_EQ(stop, QStringLiteral("20231212190000"));

    stop = QStringLiteral("unchanged");
    stopTime = -1;
    EXPECT_EQ(c.GetStopTime(QStringLiteral("20231212200000"), stop, stopTime, 180, true),
              TCalcStopTimeResult::crIgnored);
    EXPECT_EQ(c.GetStopTime(QStringLiteral("20231212210000"), stop, stopTime, 180, true),
              TCalcStopTimeResult::crUnknown);
    EXPECT_EQ(stop, QStringLiteral("unchanged"));
    EXPECT_EQ(stopTime, -1);
}

// 180 minutes from 18:00 is 21:00: a next start at 20:59 is normal, one exactly at 21:00 already
// reports truncated, later ones are cut to 21:00, and without truncation the next start stands
// however far off.
TEST(ChannelStartTimes, TruncatesAtTheMaximumDuration)
{
    struct TCase
    {
        const char* Next;
        bool DoTruncate;
        TCalcStopTimeResult Result;
        const char* Stop;
    };
    for (const TCase& t : {TCase{"20231212205900", true, TCalcStopTimeResult::crNormal, "20231212205900"},
                           TCase{"20231212210000", true, TCalcStopTimeResult::crTruncated, "20231212210000"},
                           TCase{"20231212210100", true, TCalcStopTimeResult::crTruncated, "20231212210000"},
                           TCase{"20231213060000", true, TCalcStopTimeResult::crTruncated, "20231212210000"},
                           TCase{"20231213060000", false, TCalcStopTimeResult::crNormal, "20231213060000"}}) {
        SCOPED_TRACE(t.Next);
        const TChannelStartTimes c = Channel({"20231212180000", t.Next});
        QString stop;
        TDateTime stopTime = 0;
        EXPECT_EQ(c.GetStopTime(QStringLiteral("20231212180000"), stop, stopTime, 180, t.DoTruncate), t.Result);
        EXPECT_EQ(stop, QString::fromLatin1(t.Stop));
        EXPECT_EQ(FormatXMLTVTime(stopTime), stop);
    }
}

// Starts of a channel added at different times are merged and sorted; the channel id must match
// exactly, so "A.TV" is unknown, and b.tv's only start has no next one, so it is ignored.
TEST(AllStartTimes, ChannelsMatchExactlyAndStartIsCut)
{
    TAllStartTimes all;
    all.AddTime(QStringLiteral("a.tv"), QStringLiteral("20231212190000"));
    all.AddTime(QStringLiteral("b.tv"), QStringLiteral("20231212180000"));
    all.AddTime(QStringLiteral("a.tv"), QStringLiteral("20231212180000"));
    all.SortTimes();
    ASSERT_EQ(all.Count(), 2);
    EXPECT_EQ(all.Item(0).Channel, QStringLiteral("a.tv"));
    EXPECT_EQ(all.Item(0).StartTimes(), QStringList({"20231212180000", "20231212190000"}));

    QString start = QStringLiteral("20231212180000 +0100");
    QString stop;
    TDateTime stopTime = 0;
    // The start is cut to its canonical form in place: "20231212180000 +0100" in the process zone
    // keeps its clock digits here.
    EXPECT_EQ(all.GetStopTime(QStringLiteral("a.tv"), start, stop, stopTime, 180, true), TCalcStopTimeResult::crNormal);
    EXPECT_EQ(start, QStringLiteral("20231212180000"));
    EXPECT_EQ(stop, QStringLiteral("20231212190000"));
    EXPECT_EQ(all.GetStopTime(QStringLiteral("A.TV"), start, stop, stopTime, 180, true),
              TCalcStopTimeResult::crUnknown);
    EXPECT_EQ(all.GetStopTime(QStringLiteral("b.tv"), start, stop, stopTime, 180, true),
              TCalcStopTimeResult::crIgnored);
}

// Each engine must read the same start times and log the same statistics from the same file.
class TStartTimePassTest : public ::testing::TestWithParam<TXMLTVEngine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, TStartTimePassTest,
                         ::testing::Values(TXMLTVEngine::xeIE, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml));

// stChannels preset to 7 is what the log reports for channel nodes; the pass's own counts of
// programmes, paired nodes and illegal starts appear only in the log, while the counters keep 0
// for them and 1 missing channel id.
TEST_P(TStartTimePassTest, CollectsPairedStartsAndLogsStatistics)
{
    TScopedTZ tz("UTC");
    TJobSettings job;
    job.XMLTVEngine = GetParam();
    TStartTimeCounters counters;
    counters.stChannels = 7;
    QStringList log;
    TStartTimePassHooks hooks;
    hooks.IsPaired = [](const QString& channel) { return channel == u"a.tv" || channel == u"b.tv"; };
    hooks.Log = [&log](const QString& line) { log << line; };
    int ends = 0;
    // Counting the calls proves the pass checks for a stop while reading.
    hooks.CheckStop = [&ends] { ++ends; };
    const QString file = QStringLiteral(TAVO_TEST_DATA "/xmltv/start-times.xml");
    const auto all = ReadStartTimes(job, file, counters, hooks);

    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ(all->Find(QStringLiteral("a.tv"))->StartTimes(),
              QStringList({"20231212180000", "20231212190000", "20231212200000"}));
    EXPECT_EQ(all->Find(QStringLiteral("b.tv"))->StartTimes(), QStringList({"20231212180000", "20231212210000"}));
    const QStringList expected = {QStringLiteral("Reading start times for paired channels in:"),
                                  file,
                                  QStringLiteral("__BEGIN__Start times reading statistics_______"),
                                  QStringLiteral("channel nodes crawled: 7"),
                                  QStringLiteral("programme nodes crawled: 9"),
                                  QStringLiteral("Paired nodes found: 7"),
                                  QStringLiteral("Missing Channel IDs: 1"),
                                  QStringLiteral("Illegal start times for paired nodes: 2"),
                                  QStringLiteral("__END____Start times reading statistics_______")};
    // Only the closing lines are compared, from the heading on, since earlier log lines are not
    // fixed here.
    const QStringList tail = log.mid(log.size() - expected.size());
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(counters.stRead, 0U);
    EXPECT_EQ(counters.stPaired, 0U);
    EXPECT_EQ(counters.stIllegal, 0U);
    EXPECT_EQ(counters.stMissingChannelIDs, 1U);
    EXPECT_GT(ends, 0);
}

TEST(StartTimePass, StopRequestAndXmlErrorsEndIt)
{
    TJobSettings job;
    TStartTimeCounters counters;
    TStartTimePassHooks hooks;
    hooks.IsPaired = [](const QString&) { return true; };
    hooks.Log = [](const QString&) {};
    // A throw from CheckStop must leave ReadStartTimes as the same exception type.
    hooks.CheckStop = [] { throw TavoException(QStringLiteral("Process aborted")); };
    EXPECT_THROW(ReadStartTimes(job, QStringLiteral(TAVO_TEST_DATA "/xmltv/start-times.xml"), counters, hooks),
                 TavoException);

    // Where the file cannot be read on, the pass ends with what it read and says where: the import's own reading
    // reads up to the same place and reports the fault.
    TScopedTZ tz("UTC");
    hooks.CheckStop = nullptr;
    const struct
    {
        const char* File;
        int Line;
        const char* Reason;
    } cases[] = {{"truncated-programme.xml", 4, "Premature end of data"},
                 {"programme-after-root-end.xml", 5, "Extra content at the end of the document"}};
    for (const TXMLTVEngine engine : {TXMLTVEngine::xeIE, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.File) + " engine " + std::to_string(int(engine)));
            job.XMLTVEngine = engine;
            // The global ErrorType is cleared before each reading and must stay 0, showing an
            // unreadable file is logged rather than flagged; it is cleared again at the end for
            // later tests.
            ErrorType = 0;
            QStringList log;
            hooks.Log = [&log](const QString& line) { log << line; };
            const auto all = ReadStartTimes(job, QStringLiteral(TAVO_TEST_DATA "/xmltv/") + c.File, counters, hooks);
            EXPECT_EQ(ErrorType.load(), 0);
            // The line naming where reading stopped is the second-to-last, just before the
            // statistics close.
            const QString ended = log.value(log.size() - 2);
            if (engine == TXMLTVEngine::xeIE && c.Line == 5) {
                // The document-model engine fails loading before it raises any event: nothing is read.
                EXPECT_EQ(all->Count(), 0);
                EXPECT_TRUE(ended.startsWith(QStringLiteral("Start times read up to where the file cannot be read "
                                                            "on: ") +
                                             QLatin1String(c.Reason)))
                    << ended.toStdString();
                continue;
            }
            // Other engines keep what they read before the fault: one.example's single start,
            // 17:30 in UTC.
            ASSERT_NE(all->Find(QStringLiteral("one.example")), nullptr);
            EXPECT_EQ(all->Find(QStringLiteral("one.example"))->StartTimes(), QStringList{"20231212173000"});
            EXPECT_TRUE(ended.startsWith(
                QStringLiteral("Start times read up to line %1, where the file cannot be read on: ").arg(c.Line) +
                QLatin1String(c.Reason)))
                << ended.toStdString();
        }
    }
    ErrorType = 0;
}

} // namespace

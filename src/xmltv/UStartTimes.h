#pragma once

#include "core/UJobSettings.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// XMLTV times ("20231212183000 +0100") and the stop times derived from the next start of a channel.
//
// Programme times are kept as normalised texts: the year (not padded), then month, day, hour and minute as
// two digits each, then "00" (seconds are never kept). Text order equals time order, so stop-time lookups
// compare texts and never do date arithmetic.

// Days since 30 December 1899; the fraction is the time of day (one minute is 1/1440).
using TDateTime = double;

// The date-time of a calendar date and time of day; false for an impossible one.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, TDateTime& result);
// Milliseconds since 1970-01-01 00:00 of a date-time read as UTC, and back.
int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(int64_t msecs);

// Parses an XMLTV time. On success rewrites text into the normalised form and sets dateTime. With
// usePCTimeZone the zone of the text is read (none counts as UTC) and the time converted to the PC's local
// time, with the daylight-saving rules of that date; without it the zone is ignored. On failure (a non-number,
// an impossible date or time, an unreadable zone) returns false and leaves text unchanged.
bool ParseXMLTVTime(QString& text, TDateTime& dateTime, bool usePCTimeZone);
// ParseXMLTVTime with the results of the times met lately kept: a guide writes the same few times over and
// over (a programme starts when the one before it on its channel stops, and channels share the hours), and
// finding a time again costs a fraction of reading and converting it. One cache serves one reading of a file:
// Reset starts it with the reading's choice of conversion, and the zone must not change until the next Reset.
class TXMLTVTimeCache
{
public:
    void Reset(bool usePCTimeZone);
    bool Parse(QString& text, TDateTime& dateTime);

private:
    // An unused place holds the empty text, which is no time: found, it gives what parsing it gives.
    struct TEntry
    {
        QString Raw;
        QString Normalised;
        TDateTime Value = 0;
        bool Valid = false;
    };
    static constexpr size_t SlotCount = 1024;
    std::array<TEntry, SlotCount> FEntries;
    bool FUsePCTimeZone = false;
};

// The offset of an XMLTV zone designator as a signed day fraction; an empty zone is UTC. Read are "+hhmm" (the
// XMLTV form), "+hh:mm", "+h:mm", "+hmm" and their "-" forms, "Z", "UT", "UTC", "GMT", "UTC" or "GMT" followed
// by an offset, and the zone names of NamedZones in UStartTimes.cpp (CET, CEST, EST, ...; letter case ignored).
// Raises EConvertError for a zone it cannot read ("IST", "+1", "Europe/Berlin").
TDateTime ZoneOffset(QStringView zone);
// The same in minutes, without raising.
bool TryZoneOffsetMinutes(QStringView zone, int& minutes);
// The normalised text of a date-time.
QString FormatXMLTVTime(TDateTime dateTime);
// Adds minutes to dateTime and rewrites text; changes nothing when minutes is 0.
void ShiftXMLTVTime(QString& text, TDateTime& dateTime, int32_t minutes);

// The PC's time zone. By default the system zone, which honours TZ; tests may name a zone (an IANA id)
// instead, and an empty id returns to the system zone.
void SetLocalTimeZoneId(const QByteArray& ianaId);
// Milliseconds since the epoch: UTC to the PC's local wall-clock time.
int64_t UTCToLocalMSecs(int64_t utcMSecs);

// The outcome of a stop-time lookup.
enum class TCalcStopTimeResult : uint8_t {
    crNormal = 0,    // stop = start of the next programme of the channel
    crTruncated = 1, // as crNormal, cut to the maximum duration
    crIgnored = 2,   // the channel's last programme: no stop time
    crUnknown = 3    // channel or start time not in the lists: no stop time
};

// The normalised start texts of one channel, in file order until sorted; duplicates are kept.
class TChannelStartTimes final
{
public:
    QString Channel;

    void AddTime(const QString& strStart);
    // Ascending text order, which is time order.
    void SortTimes();
    int Count() const { return int(FStartTimes.size()); }
    const QStringList& StartTimes() const { return FStartTimes; }
    // Finds strStart and takes the next start as strStop and Stop. strStop and Stop are set only for
    // crNormal and crTruncated. With doTruncate a stop at or beyond maxDuration minutes after the start is
    // cut to exactly maxDuration minutes (crTruncated).
    TCalcStopTimeResult GetStopTime(const QString& strStart, QString& strStop, TDateTime& Stop, int32_t maxDuration,
                                    bool doTruncate) const;

private:
    QStringList FStartTimes;
    bool FSorted = false;
};

// The start times of all channels of one file, one entry per channel id (exact, letter case matters) in
// order of first appearance.
class TAllStartTimes final
{
public:
    void AddTime(const QString& Channel, const QString& strStart);
    void SortTimes();
    int Count() const { return int(FItems.size()); }
    const TChannelStartTimes& Item(int index) const { return *FItems[size_t(index)]; }
    const TChannelStartTimes* Find(const QString& Channel) const;
    // Cuts strStart to its first 14 characters, then asks the channel's list; crUnknown for an unknown channel.
    TCalcStopTimeResult GetStopTime(const QString& Channel, QString& strStart, QString& strStop, TDateTime& Stop,
                                    int32_t maxDuration, bool doTruncate) const;

private:
    std::vector<std::unique_ptr<TChannelStartTimes>> FItems;
    QHash<QString, TChannelStartTimes*> FIndex;
};

// The import thread's counters that the start-time pass uses.
struct TStartTimeCounters
{
    uint64_t stRead = 0;
    uint64_t stPaired = 0;
    uint64_t stIllegal = 0;
    uint64_t stChannels = 0;
    uint64_t stMissingChannelIDs = 0;
};

// What the start-time pass needs from the thread that runs it.
struct TStartTimePassHooks
{
    // Whether an XMLTV channel id has a pairing; required.
    std::function<bool(const QString& channel)> IsPaired;
    // Called with stRead at every 100th programme.
    std::function<void(uint64_t read)> Progress;
    // Called at every end element; raises to stop the reading ("Process aborted").
    std::function<void()> CheckStop;
    // Where log lines go; LogMessage when empty.
    std::function<void(const QString& line)> Log;
};

// The first reading of a file for a job that computes missing stop times: collects the normalised start
// times of the paired channels' programmes, sorts them and logs the statistics lines. It reads the file as the
// import does: a damaged programme is left out; where the file cannot be read on (cut short, not well-formed
// outside the root) it ends with what it has read and says so in a line, and the import's own reading reports
// the fault. A file that cannot be read at all raises EFileError; every exception leaves it with the lists freed.
std::unique_ptr<TAllStartTimes> ReadStartTimes(const TJobSettings& job, const QString& fileName,
                                               TStartTimeCounters& counters, const TStartTimePassHooks& hooks);

#include "xmltv/UStartTimes.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/UStringLength.h"
#include "xmltv/UGuideFaults.h"
#include "xmltv/USAX.h"
#include "xmltv/USaxText.h"

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int64_t MSecsPerDay = 86400000;
constexpr int64_t MSecsPerMinute = 60000;
// 1970-01-01 as a day count from 1899-12-30.
constexpr double UnixEpochDays = 25569.0;
constexpr int64_t JulianDayOf18991230 = 2415019;

bool ReadDigits(QStringView text, qsizetype from, qsizetype count, int& value)
{
    if (text.size() < from + count)
        return false;
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

bool TryEncodeMSecs(int year, int month, int day, int hour, int minute, int64_t& msecs)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !QDate::isValid(year, month, day))
        return false;
    const int64_t days = QDate(year, month, day).toJulianDay() - JulianDayOf18991230 - int64_t(UnixEpochDays);
    msecs = days * MSecsPerDay + (int64_t(hour) * 60 + minute) * MSecsPerMinute;
    return true;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The calendar date of a day number counted from 1970-01-01 (proleptic Gregorian), by integer arithmetic.
void CivilFromDays(int64_t z, int64_t& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Writes the normalised text into out, reusing its storage.
void FormatMSecsInto(QString& out, int64_t msecs)
{
    const int64_t days = FloorDiv(msecs, MSecsPerDay);
    const int minutes = int((msecs - days * MSecsPerDay) / MSecsPerMinute);
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1000 || year > 9999) {
        char buffer[40];
        const int n = std::snprintf(buffer, sizeof buffer, "%lld%02d%02d%02d%02d00", static_cast<long long>(year),
                                    month, day, minutes / 60, minutes % 60);
        out = QString::fromLatin1(buffer, n);
        return;
    }
    SetLength(out, 14);
    QChar* p = out.data();
    auto put2 = [&p](int v) {
        *p++ = QChar(u'0' + v / 10);
        *p++ = QChar(u'0' + v % 10);
    };
    put2(int(year / 100));
    put2(int(year % 100));
    put2(month);
    put2(day);
    put2(minutes / 60);
    put2(minutes % 60);
    put2(0);
}

QString FormatMSecs(int64_t msecs)
{
    QString text;
    FormatMSecsInto(text, msecs);
    return text;
}

// Local time: the zone's offset is constant between two transitions, so one lookup serves every time of
// that interval and the import does not ask the zone database per programme.
struct TZoneCache
{
    int Generation = -1;
    bool HasTz = false;
    std::string Tz;
    int64_t From = 0;
    int64_t To = -1;
    int OffsetSecs = 0;
    bool Valid = false;
    QTimeZone Zone;
};

thread_local TZoneCache ZoneCache;
QMutex OverrideLock;
QByteArray OverrideZoneId;
std::atomic<int> OverrideGeneration{0};

// Whether the zone the cache holds is still the one to use: the override and TZ are compared without
// building any text, since this runs for every programme time.
bool ZoneCacheCurrent(const TZoneCache& cache, int generation, const char* tz)
{
    if (!cache.Valid || cache.Generation != generation || cache.HasTz != (tz != nullptr))
        return false;
    return tz == nullptr || cache.Tz == tz;
}

QTimeZone CurrentZone()
{
    {
        QMutexLocker locker(&OverrideLock);
        if (!OverrideZoneId.isEmpty())
            return QTimeZone(OverrideZoneId);
    }
    return QTimeZone::systemTimeZone();
}

} // namespace

void SetLocalTimeZoneId(const QByteArray& ianaId)
{
    QMutexLocker locker(&OverrideLock);
    OverrideZoneId = ianaId;
    ++OverrideGeneration;
}

int64_t UTCToLocalMSecs(int64_t utcMSecs)
{
    TZoneCache& cache = ZoneCache;
    const int generation = OverrideGeneration.load();
    const char* tz = std::getenv("TZ");
    if (!ZoneCacheCurrent(cache, generation, tz)) {
        cache.Generation = generation;
        cache.HasTz = tz != nullptr;
        cache.Tz = tz != nullptr ? tz : "";
        cache.Zone = CurrentZone();
        cache.Valid = true;
        cache.From = 0;
        cache.To = -1;
    }
    if (utcMSecs >= cache.From && utcMSecs < cache.To)
        return utcMSecs + int64_t(cache.OffsetSecs) * 1000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::UTC);
    if (!cache.Zone.isValid()) {
        // A zone Qt cannot name: the C library's local time, which also honours TZ.
        const QDateTime local = at.toLocalTime();
        return utcMSecs + int64_t(local.offsetFromUtc()) * 1000;
    }
    cache.OffsetSecs = cache.Zone.offsetFromUtc(at);
    const auto previous = cache.Zone.previousTransition(at.addMSecs(1));
    const auto next = cache.Zone.nextTransition(at);
    cache.From = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch() : std::numeric_limits<int64_t>::min();
    cache.To = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<int64_t>::max();
    if (utcMSecs < cache.From || utcMSecs >= cache.To) {
        cache.From = utcMSecs;
        cache.To = utcMSecs + 1;
    }
    return utcMSecs + int64_t(cache.OffsetSecs) * 1000;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, TDateTime& result)
{
    int64_t msecs = 0;
    if (!TryEncodeMSecs(year, month, day, hour, minute, msecs))
        return false;
    result = MSecsToDateTime(msecs);
    return true;
}

int64_t DateTimeToMSecs(TDateTime value)
{
    return std::llround((value - UnixEpochDays) * double(MSecsPerDay));
}

TDateTime MSecsToDateTime(int64_t msecs)
{
    return UnixEpochDays + double(msecs) / double(MSecsPerDay);
}

namespace {

struct TNamedZone
{
    QStringView Name;
    int Minutes;
};

// The zone names guides write in place of an offset, each with the one meaning it has in the listings that use
// it (CST and EST as in North America). IST is not among them: Irish, Israel and India Standard Time all write
// it, an hour, two hours or five and a half apart.
constexpr TNamedZone NamedZones[] = {
    {u"Z", 0},      {u"UT", 0},     {u"UTC", 0},     {u"GMT", 0},     {u"WET", 0},    {u"WEST", 60},  {u"BST", 60},
    {u"CET", 60},   {u"MEZ", 60},   {u"CEST", 120},  {u"MESZ", 120},  {u"EET", 120},  {u"EEST", 180}, {u"MSK", 180},
    {u"SAST", 120}, {u"EST", -300}, {u"EDT", -240},  {u"CST", -360},  {u"CDT", -300}, {u"MST", -420}, {u"MDT", -360},
    {u"PST", -480}, {u"PDT", -420}, {u"AKST", -540}, {u"AKDT", -480}, {u"HST", -600}, {u"AWST", 480}, {u"ACST", 570},
    {u"ACDT", 630}, {u"AEST", 600}, {u"AEDT", 660},  {u"NZST", 720},  {u"NZDT", 780}, {u"JST", 540},  {u"KST", 540},
    {u"HKT", 480},  {u"SGT", 480}};

bool DigitsOnly(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

// "+hh:mm", "+h:mm" and "+hmm" (and the same west of UTC): the offsets written otherwise than "+hhmm".
bool ReadLooseOffset(QStringView text, int& minutes)
{
    if (text.size() < 4 || (text[0] != u'+' && text[0] != u'-'))
        return false;
    const QStringView body = text.mid(1);
    const qsizetype colon = body.indexOf(u':');
    QStringView hoursText;
    QStringView minutesText;
    if (colon >= 0) {
        hoursText = body.left(colon);
        minutesText = body.mid(colon + 1);
    } else if (body.size() == 3) {
        hoursText = body.left(1);
        minutesText = body.mid(1);
    }
    if (hoursText.size() < 1 || hoursText.size() > 2 || minutesText.size() != 2 || !DigitsOnly(hoursText) ||
        !DigitsOnly(minutesText))
        return false;
    const int hours = hoursText.toInt();
    const int mins = minutesText.toInt();
    if (hours > 23 || mins > 59)
        return false;
    minutes = (text[0] == u'-' ? -1 : 1) * (hours * 60 + mins);
    return true;
}

// A zone name, or "UTC" / "GMT" followed by an offset ("UTC+01:00", "GMT-0500").
bool ReadNamedZone(QStringView text, int& minutes)
{
    for (const TNamedZone& zone : NamedZones) {
        if (text.compare(zone.Name, Qt::CaseInsensitive) == 0) {
            minutes = zone.Minutes;
            return true;
        }
    }
    for (const QStringView base : {QStringView(u"UTC"), QStringView(u"GMT")}) {
        if (text.size() > base.size() && text.startsWith(base, Qt::CaseInsensitive)) {
            const QStringView offset = text.mid(base.size());
            return ReadLooseOffset(offset, minutes) || TryZoneOffsetMinutes(offset, minutes);
        }
    }
    return false;
}

} // namespace

bool TryZoneOffsetMinutes(QStringView zone, int& minutes)
{
    // The first five characters that are not white space; a fixed buffer, as this runs per programme time.
    char16_t buffer[5];
    qsizetype size = 0;
    for (const QChar c : zone) {
        if (size == 5)
            break;
        if (!c.isSpace())
            buffer[size++] = c.unicode();
    }
    QStringView compact(buffer, size);
    // Guides almost always write "+hhmm" or "-hhmm": read that without the general number parsing.
    const auto digit = [&buffer](int i) { return buffer[i] >= u'0' && buffer[i] <= u'9'; };
    if (size == 5 && (buffer[0] == u'+' || buffer[0] == u'-') && digit(1) && digit(2) && digit(3) && digit(4)) {
        const int hours = (buffer[1] - u'0') * 10 + (buffer[2] - u'0');
        const int mins = (buffer[3] - u'0') * 10 + (buffer[4] - u'0');
        if (hours > 23 || mins > 59)
            return false;
        minutes = (buffer[0] == u'-' ? -1 : 1) * (hours * 60 + mins);
        return true;
    }
    if (compact.isEmpty()) {
        minutes = 0;
        return true;
    }
    const QStringView trimmed = zone.trimmed();
    if (ReadLooseOffset(trimmed, minutes) || ReadNamedZone(trimmed, minutes))
        return true;
    // Hours are the first three characters with their sign ("+01", "-05"), minutes the next two.
    bool ok = false;
    const int hours = compact.left(3).toInt(&ok);
    if (!ok || hours < -23 || hours > 23)
        return false;
    int mins = 0;
    if (!ReadDigits(compact, 3, compact.size() - 3, mins) || compact.size() <= 3 || mins > 59)
        return false;
    // The sign is taken from the text so that "-0030" is west of UTC, not east.
    const bool negative = compact.startsWith(u'-');
    minutes = (negative ? -1 : 1) * (std::abs(hours) * 60 + mins);
    return true;
}

TDateTime ZoneOffset(QStringView zone)
{
    int minutes = 0;
    if (!TryZoneOffsetMinutes(zone, minutes))
        throw EConvertError(QStringLiteral("'%1' is not a valid time zone").arg(zone));
    return double(minutes) / 1440.0;
}

bool ParseXMLTVTime(QString& text, TDateTime& dateTime, bool usePCTimeZone)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    const QStringView t = QStringView(text).mid(begin, end - begin);

    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int64_t msecs = 0;
    if (!ReadDigits(t, 0, 4, year) || !ReadDigits(t, 4, 2, month) || !ReadDigits(t, 6, 2, day) ||
        !ReadDigits(t, 8, 2, hour) || !ReadDigits(t, 10, 2, minute) ||
        !TryEncodeMSecs(year, month, day, hour, minute, msecs))
        return false;

    if (usePCTimeZone) {
        qsizetype zoneStart = 0;
        while (zoneStart < t.size() && t[zoneStart].isDigit())
            ++zoneStart;
        int offset = 0;
        if (!TryZoneOffsetMinutes(t.mid(zoneStart), offset))
            return false;
        msecs = UTCToLocalMSecs(msecs - int64_t(offset) * MSecsPerMinute);
    }
    FormatMSecsInto(text, msecs);
    dateTime = MSecsToDateTime(msecs);
    return true;
}

namespace {

size_t TimeSlot(const QString& text, size_t slotCount)
{
    // Eight bytes at a time: the texts are short, and this runs for every programme time.
    constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    const char* bytes = reinterpret_cast<const char*>(text.constData());
    size_t size = size_t(text.size()) * sizeof(QChar);
    uint64_t hash = size;
    for (; size >= sizeof(uint64_t); size -= sizeof(uint64_t), bytes += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        hash = (hash ^ word) * Multiplier;
    }
    uint64_t tail = 0;
    if (size > 0)
        std::memcpy(&tail, bytes, size);
    hash = (hash ^ tail) * Multiplier;
    return size_t(hash >> 40) & (slotCount - 1);
}

} // namespace

void TXMLTVTimeCache::Reset(bool usePCTimeZone)
{
    FUsePCTimeZone = usePCTimeZone;
    for (TEntry& entry : FEntries) {
        SetLength(entry.Raw, 0);
        entry.Valid = false;
    }
}

bool TXMLTVTimeCache::Parse(QString& text, TDateTime& dateTime)
{
    static_assert((SlotCount & (SlotCount - 1)) == 0, "the slot is taken from the hash's low bits");
    TEntry& entry = FEntries[TimeSlot(text, SlotCount)];
    if (entry.Raw == text) {
        if (entry.Valid) {
            AssignChars(text, entry.Normalised);
            dateTime = entry.Value;
        }
        return entry.Valid;
    }
    AssignChars(entry.Raw, text);
    entry.Valid = ParseXMLTVTime(text, dateTime, FUsePCTimeZone);
    if (entry.Valid) {
        AssignChars(entry.Normalised, text);
        entry.Value = dateTime;
    }
    return entry.Valid;
}

QString FormatXMLTVTime(TDateTime dateTime)
{
    return FormatMSecs(DateTimeToMSecs(dateTime));
}

void ShiftXMLTVTime(QString& text, TDateTime& dateTime, int32_t minutes)
{
    if (minutes == 0)
        return;
    dateTime += double(minutes) / 1440.0;
    FormatMSecsInto(text, DateTimeToMSecs(dateTime));
}

// ---- TChannelStartTimes

void TChannelStartTimes::AddTime(const QString& strStart)
{
    FStartTimes.append(strStart);
    FSorted = false;
}

void TChannelStartTimes::SortTimes()
{
    std::sort(FStartTimes.begin(), FStartTimes.end());
    FSorted = true;
}

TCalcStopTimeResult TChannelStartTimes::GetStopTime(const QString& strStart, QString& strStop, TDateTime& Stop,
                                                    int32_t maxDuration, bool doTruncate) const
{
    // The first entry equal to strStart: found by halving in a sorted list, else by walking it.
    qsizetype index = -1;
    if (FSorted) {
        const auto it = std::lower_bound(FStartTimes.cbegin(), FStartTimes.cend(), strStart);
        if (it != FStartTimes.cend() && *it == strStart)
            index = it - FStartTimes.cbegin();
    } else {
        index = FStartTimes.indexOf(strStart);
    }
    if (index < 0)
        return TCalcStopTimeResult::crUnknown;
    if (index + 1 >= FStartTimes.size())
        return TCalcStopTimeResult::crIgnored;

    QString nextStart = FStartTimes.at(index + 1);
    QString start = strStart;
    TDateTime s = 0;
    TDateTime e = 0;
    if (!ParseXMLTVTime(start, s, false) || !ParseXMLTVTime(nextStart, e, false))
        return TCalcStopTimeResult::crUnknown;
    strStop = FStartTimes.at(index + 1);
    Stop = e;
    // Whole minutes, so that a programme exactly maxDuration long counts as truncated.
    const int64_t durationMinutes = (DateTimeToMSecs(e) - DateTimeToMSecs(s)) / MSecsPerMinute;
    if (doTruncate && durationMinutes >= maxDuration) {
        Stop = MSecsToDateTime(DateTimeToMSecs(s) + int64_t(maxDuration) * MSecsPerMinute);
        strStop = FormatXMLTVTime(Stop);
        return TCalcStopTimeResult::crTruncated;
    }
    return TCalcStopTimeResult::crNormal;
}

// ---- TAllStartTimes

void TAllStartTimes::AddTime(const QString& Channel, const QString& strStart)
{
    TChannelStartTimes* entry = FIndex.value(Channel, nullptr);
    if (entry == nullptr) {
        auto created = std::make_unique<TChannelStartTimes>();
        entry = created.get();
        entry->Channel = Channel;
        FItems.push_back(std::move(created));
        FIndex.insert(Channel, entry);
    }
    entry->AddTime(strStart);
}

void TAllStartTimes::SortTimes()
{
    for (auto& item : FItems)
        item->SortTimes();
}

const TChannelStartTimes* TAllStartTimes::Find(const QString& Channel) const
{
    return FIndex.value(Channel, nullptr);
}

TCalcStopTimeResult TAllStartTimes::GetStopTime(const QString& Channel, QString& strStart, QString& strStop,
                                                TDateTime& Stop, int32_t maxDuration, bool doTruncate) const
{
    strStart.truncate(14);
    const TChannelStartTimes* entry = Find(Channel);
    if (entry == nullptr)
        return TCalcStopTimeResult::crUnknown;
    return entry->GetStopTime(strStart, strStop, Stop, maxDuration, doTruncate);
}

// ---- The start-time pass

namespace {

// Ends the pass where the file cannot be read on; the import's own reading reports why.
struct TPassEnded
{
    int64_t Line;
    QString Reason;
};

} // namespace

std::unique_ptr<TAllStartTimes> ReadStartTimes(const TJobSettings& job, const QString& fileName,
                                               TStartTimeCounters& counters, const TStartTimePassHooks& hooks)
{
    const auto log = [&hooks](const QString& line) {
        if (hooks.Log)
            hooks.Log(line);
        else
            LogMessage(line);
    };
    auto doc = CreateJobSaxXMLDocument(job);
    // The pass reads the file as the import will: a damaged programme is left out, and where the file cannot be
    // read on (its end cut off, junk after the root) the pass keeps what it has, for the import to read up to the
    // same place and to report it. A start that was read stays in the lists though its programme is left out: it
    // is still where the programme before it ends.
    const auto ended = [](int64_t line, int64_t, const QString& message) {
        // The OXml engine's report is "Reason: ...", then the source text: the reason is what the line needs.
        const QString reason = message.startsWith(QLatin1String("Reason: ")) ? message.mid(8) : message;
        throw TPassEnded{line, reason.section(QStringLiteral("\r\n"), 0, 0)};
    };
    doc->SetOnFatalError(ended);
    doc->SetOnError(ended);
    doc->SetOnWarning(ended);
    log(QStringLiteral("Reading start times for paired channels in:"));
    log(fileName);
    auto startTimes = std::make_unique<TAllStartTimes>();

    int depth = -1;
    QString channel;
    QString start;
    doc->SetOnParseStartElement([&](TAbstractSaxXMLDocument*, const QString& name, const TSaxAttributes& attributes) {
        const int before = depth++;
        if (before != 0 || name != u"programme")
            return;
        ++counters.stRead;
        if (counters.stRead % 100 == 0 && hooks.Progress)
            hooks.Progress(counters.stRead);
        channel = attributes.Value(u"channel");
        if (channel.isEmpty()) {
            ++counters.stMissingChannelIDs;
            return;
        }
        if (!hooks.IsPaired || !hooks.IsPaired(channel))
            return;
        ++counters.stPaired;
        start = attributes.Value(u"start");
        TDateTime parsed = 0;
        if (ParseXMLTVTime(start, parsed, job.UsePCTimeZone))
            startTimes->AddTime(channel, start);
        else
            ++counters.stIllegal;
    });
    doc->SetOnParseEndElement([&](TAbstractSaxXMLDocument*, const QString&) {
        --depth;
        if (hooks.CheckStop)
            hooks.CheckStop();
    });
    uint64_t damaged = 0;
    doc->SetOnParseFault([&](TAbstractSaxXMLDocument*, const TGuideFault& fault) {
        if (fault.Kind == TGuideFaultKind::gfRepaired)
            return;
        if (fault.Kind == TGuideFaultKind::gfTruncated)
            throw TPassEnded{fault.Line, fault.Reason};
        if (TGuideFaultLog::IsProgramme(fault.Element))
            ++damaged;
        depth = 0;
    });
    doc->SetFileName(fileName);
    QString endedEarly;
    try {
        doc->parseXML();
    } catch (const TPassEnded& end) {
        endedEarly = QStringLiteral("Start times read up to line %1, where the file cannot be read on: %2")
                         .arg(end.Line)
                         .arg(end.Reason);
    } catch (const EDOMParseError& e) {
        // The document-model engine's load failure.
        endedEarly = QStringLiteral("Start times read up to where the file cannot be read on: ") + e.Message();
    }
    doc.reset();

    startTimes->SortTimes();
    log(QStringLiteral("__BEGIN__Start times reading statistics_______"));
    log(QStringLiteral("channel nodes crawled: ") + QString::number(counters.stChannels));
    log(QStringLiteral("programme nodes crawled: ") + QString::number(counters.stRead));
    log(QStringLiteral("Paired nodes found: ") + QString::number(counters.stPaired));
    log(QStringLiteral("Missing Channel IDs: ") + QString::number(counters.stMissingChannelIDs));
    log(QStringLiteral("Illegal start times for paired nodes: ") + QString::number(counters.stIllegal));
    if (damaged != 0)
        log(QStringLiteral("Damaged programmes left out: ") + QString::number(damaged));
    if (!endedEarly.isEmpty())
        log(endedEarly);
    log(QStringLiteral("__END____Start times reading statistics_______"));
    counters.stRead = 0;
    counters.stPaired = 0;
    counters.stIllegal = 0;
    return startTimes;
}

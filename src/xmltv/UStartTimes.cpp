#include "xmltv/UStartTimes.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "xmltv/USAX.h"

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

QString FormatMSecs(int64_t msecs)
{
    const int64_t days = FloorDiv(msecs, MSecsPerDay);
    const int64_t ofDay = msecs - days * MSecsPerDay;
    const QDate date = QDate::fromJulianDay(days + int64_t(UnixEpochDays) + JulianDayOf18991230);
    const int minutes = int(ofDay / MSecsPerMinute);
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%d%02d%02d%02d%02d00", date.year(), date.month(), date.day(),
                                minutes / 60, minutes % 60);
    return QString::fromLatin1(buffer, n);
}

// Local time: the zone's offset is constant between two transitions, so one lookup serves every time of
// that interval and the import does not ask the zone database per programme.
struct TZoneCache
{
    std::string Key;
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

std::string CurrentZoneKey()
{
    std::string key = std::to_string(OverrideGeneration.load());
    {
        QMutexLocker locker(&OverrideLock);
        if (!OverrideZoneId.isEmpty())
            return key + "=" + OverrideZoneId.toStdString();
    }
    const char* tz = std::getenv("TZ");
    return key + "TZ:" + (tz != nullptr ? tz : "");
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
    std::string key = CurrentZoneKey();
    if (!cache.Valid || cache.Key != key) {
        cache.Key = std::move(key);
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

bool TryZoneOffsetMinutes(QStringView zone, int& minutes)
{
    QString compact;
    compact.reserve(zone.size());
    for (const QChar c : zone) {
        if (!c.isSpace())
            compact += c;
    }
    compact.truncate(5);
    if (compact.compare(u"Z", Qt::CaseInsensitive) == 0)
        compact = QStringLiteral("+0000");
    else if (compact.compare(u"BST", Qt::CaseInsensitive) == 0)
        compact = QStringLiteral("+0100");
    if (compact.isEmpty()) {
        minutes = 0;
        return true;
    }
    // Hours are the first three characters with their sign ("+01", "-05"), minutes the next two.
    bool ok = false;
    const int hours = QStringView(compact).left(3).toInt(&ok);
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
    text = FormatMSecs(msecs);
    dateTime = MSecsToDateTime(msecs);
    return true;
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
    text = FormatXMLTVTime(dateTime);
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
    BindSharedErrorHandler(*doc);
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
    doc->SetFileName(fileName);
    doc->parseXML();
    doc.reset();

    startTimes->SortTimes();
    log(QStringLiteral("__BEGIN__Start times reading statistics_______"));
    log(QStringLiteral("channel nodes crawled: ") + QString::number(counters.stChannels));
    log(QStringLiteral("programme nodes crawled: ") + QString::number(counters.stRead));
    log(QStringLiteral("Paired nodes found: ") + QString::number(counters.stPaired));
    log(QStringLiteral("Missing Channel IDs: ") + QString::number(counters.stMissingChannelIDs));
    log(QStringLiteral("Illegal start times for paired nodes: ") + QString::number(counters.stIllegal));
    log(QStringLiteral("__END____Start times reading statistics_______"));
    counters.stRead = 0;
    counters.stPaired = 0;
    counters.stIllegal = 0;
    return startTimes;
}

// The import thread's reading of one XMLTV file: programmes of paired channels become programme elements.
#include "delivery/UThreads.h"

#include "core/URunState.h"
#include "core/UStringLength.h"
#include "pairing/UChannels.h"
#include "xmltv/USaxText.h"

#include <QDateTime>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Element names are matched without regard to letter case against short fixed tables.
bool SameLatin1(const QString& name, QLatin1String word)
{
    if (name.size() != word.size())
        return false;
    const QChar* chars = name.constData();
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (chars[i].unicode() != static_cast<unsigned char>(word[i].toLatin1()))
            return false;
    }
    return true;
}

// A table of element names, looked up by length first: the name of every element of a guide is looked up.
class TNameTable
{
public:
    template <size_t N>
    explicit TNameTable(const std::array<QLatin1String, N>& names) : FNames(names.begin(), names.end())
    {
        for (size_t i = 0; i < N; ++i)
            FByLength[static_cast<size_t>(qMin(names[i].size(), MaxLength))].push_back(static_cast<int32_t>(i));
    }

    int32_t IndexOf(const QString& name) const
    {
        const auto& candidates = FByLength[static_cast<size_t>(qMin(name.size(), MaxLength))];
        // Guides write the names in lower case: the exact comparison finds them without case folding.
        for (const int32_t i : candidates) {
            if (SameLatin1(name, FNames[static_cast<size_t>(i)]))
                return i;
        }
        for (const int32_t i : candidates) {
            const QLatin1String word = FNames[static_cast<size_t>(i)];
            if (word.size() == name.size() && name.compare(word, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

private:
    static constexpr qsizetype MaxLength = 31; // longer names share the last list
    std::vector<QLatin1String> FNames;
    std::array<std::vector<int32_t>, MaxLength + 1> FByLength;
};

const std::array<QLatin1String, 2> Depth1Names{QLatin1String("programme"), QLatin1String("channel")};

const std::array<QLatin1String, 23> Depth2Names{QLatin1String("title"),        QLatin1String("sub-title"),
                                                QLatin1String("desc"),         QLatin1String("category"),
                                                QLatin1String("credits"),      QLatin1String("date"),
                                                QLatin1String("language"),     QLatin1String("orig-language"),
                                                QLatin1String("length"),       QLatin1String("country"),
                                                QLatin1String("episode-num"),  QLatin1String("video"),
                                                QLatin1String("audio"),        QLatin1String("previously-shown"),
                                                QLatin1String("premiere"),     QLatin1String("last-chance"),
                                                QLatin1String("new"),          QLatin1String("subtitles"),
                                                QLatin1String("rating"),       QLatin1String("star-rating"),
                                                QLatin1String("display-name"), QLatin1String("icon"),
                                                QLatin1String("review")};

// The attribute each depth-2 element brings along (empty: none).
const std::array<const char16_t*, 23> Depth2Attributes{
    u"lang", u"lang", u"lang", u"lang", nullptr, nullptr, nullptr,   nullptr, u"units", nullptr, u"system", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, u"type", u"system", nullptr, nullptr,  u"src",  u"type"};

const std::array<QLatin1String, 16> Depth3Names{
    QLatin1String("director"), QLatin1String("actor"),     QLatin1String("writer"),      QLatin1String("adapter"),
    QLatin1String("producer"), QLatin1String("presenter"), QLatin1String("commentator"), QLatin1String("guest"),
    QLatin1String("colour"),   QLatin1String("aspect"),    QLatin1String("quality"),     QLatin1String("stereo"),
    QLatin1String("value"),    QLatin1String("present"),   QLatin1String("composer"),    QLatin1String("editor")};

const TNameTable Depth1Table(Depth1Names);
const TNameTable Depth2Table(Depth2Names);
const TNameTable Depth3Table(Depth3Names);

enum : int32_t {
    d2Title,
    d2SubTitle,
    d2Desc,
    d2Category,
    d2Credits,
    d2Date,
    d2Language,
    d2OrigLanguage,
    d2Length,
    d2Country,
    d2EpisodeNum,
    d2Video,
    d2Audio,
    d2PreviouslyShown,
    d2Premiere,
    d2LastChance,
    d2New,
    d2Subtitles,
    d2Rating,
    d2StarRating,
    d2DisplayName,
    d2Icon,
    d2Review
};

enum : int32_t {
    d3Director,
    d3Actor,
    d3Writer,
    d3Adapter,
    d3Producer,
    d3Presenter,
    d3Commentator,
    d3Guest,
    d3Colour,
    d3Aspect,
    d3Quality,
    d3Stereo,
    d3Value,
    d3Present,
    d3Composer,
    d3Editor
};

bool SameText(const QString& text, const char* word)
{
    return QStringView(text).trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

int32_t MinuteOfDay(TDateTime dt)
{
    const double minutes = std::round((dt - std::floor(dt)) * 1440.0);
    return static_cast<int32_t>(minutes) % 1440;
}

int32_t AspectIcon(const QString& text)
{
    QString compact;
    for (const QChar c : text) {
        if (!c.isSpace())
            compact += c;
    }
    static const std::array<QLatin1String, 5> ratios{QLatin1String("4:3"), QLatin1String("14:9"), QLatin1String("16:9"),
                                                     QLatin1String("21:9"), QLatin1String("16:10")};
    for (size_t i = 0; i < ratios.size(); ++i) {
        if (compact == ratios[i])
            return 25 + static_cast<int32_t>(i);
    }
    return -1;
}

int32_t StereoIcon(const QString& text)
{
    static const std::array<const char*, 6> words{"mono", "stereo", "dolby", "dolby digital", "surround", "bilingual"};
    for (size_t i = 0; i < words.size(); ++i) {
        if (SameText(text, words[i]))
            return 1 + static_cast<int32_t>(i);
    }
    return -1;
}

// Empties text without fresh memory. The information managers keep the texts and attributes of a programme
// by sharing them, so a text is mostly shared here, and emptying it in place would first copy it into memory of
// its own, once for every element of a guide; a shared text is let go instead.
void EmptyText(QString& text)
{
    static const QString empty = QStringLiteral("");
    if (text.isDetached())
        SetLength(text, 0);
    else
        text = empty;
}

// The name of the element at depth (1: the programme) of the programme being read, as its tables know it.
QString ElementAtDepth(int32_t depth, int32_t depth2ID, int32_t depth3ID)
{
    if (depth == 1)
        return Depth1Names[0];
    if (depth == 2 && depth2ID >= 0)
        return Depth2Names[static_cast<size_t>(depth2ID)];
    if (depth == 3 && depth3ID >= 0)
        return Depth3Names[static_cast<size_t>(depth3ID)];
    return QString();
}

// The reading engines keep a text up to MaxElementTextBytes: only a broken or hostile guide has a longer one,
// and the user is told which programme lost the rest of it, once for each such element. start is the
// programme's start as the import keeps it (local time, yyyymmddhhmmss).
QString CutTextWarning(const QString& element, const QString& channel, const QString& start)
{
    const QString what = element.isEmpty() ? QStringLiteral("an element") : u'<' + element + u'>';
    return QStringLiteral("WARNING: The text of %1 in the programme of channel \"%2\" starting %3 is longer than %4 "
                          "bytes: only its beginning is imported")
        .arg(what, channel, start)
        .arg(MaxElementTextBytes);
}

// The clock of the import. Tests and benchmarks fix it with TAVO_NOW_UTC=yyyy-mm-ddThh:mm (UTC) to import
// guides of any date.
qint64 NowUTCMSecs()
{
    const QString fixed = qEnvironmentVariable("TAVO_NOW_UTC");
    const QDateTime now = QDateTime::fromString(fixed + QLatin1Char('Z'), Qt::ISODate);
    return fixed.isEmpty() || !now.isValid() ? QDateTime::currentMSecsSinceEpoch() : now.toMSecsSinceEpoch();
}

} // namespace

void TImportEPGThread::Text(const QString& text)
{
    if (NotUseDepth1Node)
        return;
    NodeText = text;
    if (TAbstractSaxXMLDocument::TextCut()) [[unlikely]]
        LogLine(CutTextWarning(ElementAtDepth(NodeDepth, Depth2ID, Depth3ID), FEPGParse->XMLTVID, FEPGParse->strStart));
}

void TImportEPGThread::Fault(const TGuideFault& fault)
{
    // What is known of the element: a programme's channel, and its start once the import has taken the programme
    // up (as the import keeps it, like the warning of a cut text); a channel element's id.
    QString channel;
    QString start;
    const bool programme = Depth1ID == 0;
    if (fault.Open && NodeDepth >= 1) {
        if (programme) {
            channel = FEPGParse->XMLTVID;
            if (!NotUseDepth1Node)
                start = FEPGParse->strStart;
        } else if (Depth1ID == 1) {
            channel = FChannelID;
        }
    }
    if (fault.Kind == TGuideFaultKind::gfTruncated) {
        // The programmes that ended before the cut: those begun, less those left out and the one cut.
        const uint64_t complete = stNodeCount - FFileFirstNode - FFaults.SkippedOpenProgrammes() -
                                  (fault.Open && programme && TGuideFaultLog::IsProgramme(fault.Element) ? 1 : 0);
        SetErrorTypeIfNone(XMLErrorType);
        throw EGuideTruncated(TGuideFaultLog::TruncatedText(CurrentFileName(), fault, complete));
    }
    FFaults.Note(fault, channel, start);
    if (fault.Kind == TGuideFaultKind::gfRepaired) {
        ++stRepairs;
        return;
    }
    if (TGuideFaultLog::IsProgramme(fault.Element))
        ++stDamagedLeftOut;
    // The element is dropped with what was gathered of it: the reading is back at the root's level.
    NodeDepth = 0;
    NotUseDepth1Node = true;
}

void TImportEPGThread::StartElement(const QString& name, const TSaxAttributes& attributes)
{
    ++NodeDepth;
    // An element without character data has empty text.
    EmptyText(NodeText);
    switch (NodeDepth) {
    case 1:
        NotUseDepth1Node = true;
        Depth1ID = Depth1Table.IndexOf(name);
        if (Depth1ID == 0) {
            StartProgramme(attributes);
        } else if (Depth1ID == 1) {
            ++stChannels;
            attributes.CopyValue(u"id", FChannelID);
            if (FChannelID.isEmpty())
                ++stMissingXMLTVIDs;
            else
                FCoverage.ChannelElement(FChannelID);
        }
        break;
    case 2:
        ++stDepth2NodeCount;
        if (!NotUseDepth1Node)
            StartDepth2(name, attributes);
        break;
    case 3:
        if (!NotUseDepth1Node) {
            Depth3ID = Depth3Table.IndexOf(name);
            if (Depth3ID == d3Actor) {
                attributes.CopyValue(u"role", role);
                attributes.CopyValue(u"guest", guest);
            }
        }
        break;
    default:
        break;
    }
}

void TImportEPGThread::StartProgramme(const TSaxAttributes& attributes)
{
    ++stNodeCount;
    if (stNodeCount % 100 == 0)
        LogCount(stNodeCount);
    TEPGParse& p = *FEPGParse;
    attributes.CopyValue(u"channel", p.XMLTVID);
    if (p.XMLTVID.isEmpty()) {
        ++stMissingChannelIDs;
        return;
    }
    const auto pairs = FPairsByXMLTVID.constFind(p.XMLTVID);
    if (pairs == FPairsByXMLTVID.constEnd())
        return;
    FCurrentPairs = &pairs.value();

    attributes.CopyValue(u"start", p.strStart);
    if (!FTimes.Parse(p.strStart, FStart)) {
        ++stMissingOrInvalidStartTimes;
        NoteLeftOut(&TChannelDelivery::UnreadableStart, p.strStart);
        return;
    }
    attributes.CopyValue(u"stop", p.strStop);
    if (!FTimes.Parse(p.strStop, FStop)) {
        if (!ActualJob->CalculateMissingStopTimes || !FAllStartTimes) {
            ++stMissingOrInvalidStopTimes;
            NoteLeftOut(&TChannelDelivery::UnusableStop, p.strStop);
            return;
        }
        switch (FAllStartTimes->GetStopTime(p.XMLTVID, p.strStart, p.strStop, FStop, ActualJob->MaxDuration,
                                            ActualJob->MaxDurationIs)) {
        case TCalcStopTimeResult::crNormal:
            ++stNormal;
            break;
        case TCalcStopTimeResult::crTruncated:
            ++stTruncated;
            break;
        case TCalcStopTimeResult::crIgnored:
        case TCalcStopTimeResult::crUnknown:
            ++stIgnored;
            NoteLeftOut(&TChannelDelivery::UnusableStop, QString());
            return;
        }
    }
    p.Duration = static_cast<int64_t>(std::llround((FStop - FStart) * 86400.0));
    ShiftXMLTVTime(p.strStart, FStart, ActualJob->TimezoneMinutes);
    ShiftXMLTVTime(p.strStop, FStop, ActualJob->TimezoneMinutes);
    p.InitializeForNewProgramme();
    NotUseDepth1Node = false;
}

// A programme of a paired channel that none of its pairings gets, for the coverage's reason.
void TImportEPGThread::NoteLeftOut(uint64_t TChannelDelivery::*reason, const QString& time)
{
    for (const TChannelPair* pair : *FCurrentPairs)
        ++(FCoverage.Of(*pair).*reason);
    if (reason == &TChannelDelivery::UnreadableStart && !time.trimmed().isEmpty())
        FCoverage.NoteUnreadableTime(time);
}

void TImportEPGThread::StartDepth2(const QString& name, const TSaxAttributes& attributes)
{
    Depth2ID = Depth2Table.IndexOf(name);
    if (Depth2ID < 0)
        return;
    const char16_t* attribute = Depth2Attributes[static_cast<size_t>(Depth2ID)];
    if (attribute)
        attributes.CopyValue(QStringView(attribute), AttributeValue);
    else
        EmptyText(AttributeValue);
    if (Depth2ID == d2Review && SameText(AttributeValue, "text")) {
        attributes.CopyValue(u"source", source);
        attributes.CopyValue(u"reviewer", reviewer);
    }
}

void TImportEPGThread::EndElement()
{
    if (StopRequested())
        throw EAbort(QStringLiteral("Process aborted"));
    if (!NotUseDepth1Node) {
        switch (NodeDepth) {
        case 1:
            EndProgramme();
            break;
        case 2:
            EndDepth2();
            break;
        case 3:
            ++stDepth3NodeCount;
            EndDepth3();
            break;
        default:
            break;
        }
    }
    --NodeDepth;
}

void TImportEPGThread::EndProgramme()
{
    FEPGParse->Format();
    for (const TChannelPair* pair : *FCurrentPairs) {
        ++stPairedCount;
        WriteProgramme(*pair);
    }
    if (xml.ItemsBuffered() > Settings.XMLShunkSize)
        ChunkFull();
}

void TImportEPGThread::EndDepth2()
{
    TEPGParse& p = *FEPGParse;
    switch (Depth2ID) {
    case d2Title:
        p.manTitle.Add2(NodeText, AttributeValue);
        break;
    case d2SubTitle:
        p.manEvent.Add2(NodeText, AttributeValue);
        break;
    case d2Desc:
        p.manDescription.Add2(NodeText, AttributeValue);
        break;
    case d2Category:
        p.Category.Add2(NodeText, AttributeValue);
        break;
    case d2Date:
        p.AddDate(NodeText);
        break;
    case d2Language:
        p.Language.Add(NodeText);
        break;
    case d2OrigLanguage:
        p.OriginalLanguage.Add(NodeText);
        break;
    case d2Length:
        p.ProgramLength.Add2(NodeText, AttributeValue);
        break;
    case d2Country:
        p.Country.Add(NodeText);
        break;
    case d2EpisodeNum:
        p.AddEpisodeNum(AttributeValue, NodeText);
        break;
    case d2PreviouslyShown:
        p.IconManager.Add(13);
        break;
    case d2Premiere:
        p.IconManager.Add(14);
        break;
    case d2LastChance:
        p.IconManager.Add(15);
        break;
    case d2New:
        p.IconManager.Add(16);
        break;
    case d2Subtitles:
        // The subtitle type is compared exactly: "Teletext" is not "teletext".
        if (AttributeValue == QLatin1String("teletext"))
            p.IconManager.Add(17);
        else if (AttributeValue == QLatin1String("onscreen"))
            p.IconManager.Add(18);
        else if (AttributeValue == QLatin1String("deaf-signed"))
            p.IconManager.Add(19);
        break;
    case d2Icon:
        p.IconUrl.Add(AttributeValue);
        break;
    case d2Review:
        if (SameText(AttributeValue, "url"))
            p.ReviewUrl.Add(NodeText);
        else if (SameText(AttributeValue, "text"))
            p.ReviewText.Add3(NodeText, source, reviewer);
        break;
    default:
        break;
    }
}

void TImportEPGThread::EndDepth3()
{
    TEPGParse& p = *FEPGParse;
    switch (Depth3ID) {
    case d3Director:
        p.Directors.Add(NodeText);
        break;
    case d3Actor:
        p.Actors.Add3(NodeText, role, guest);
        break;
    case d3Writer:
        p.Writers.Add(NodeText);
        break;
    case d3Adapter:
        p.Adapters.Add(NodeText);
        break;
    case d3Producer:
        p.Producers.Add(NodeText);
        break;
    case d3Presenter:
        p.Presenters.Add(NodeText);
        break;
    case d3Commentator:
        p.Commentators.Add(NodeText);
        break;
    case d3Guest:
        p.Guests.Add(NodeText);
        break;
    case d3Colour:
        if (Depth2ID == d2Video && SameText(NodeText, "No"))
            p.IconManager.Add(24);
        break;
    case d3Aspect: {
        p.VideoAspect.Add(NodeText);
        const int32_t icon = AspectIcon(NodeText);
        if (icon >= 0)
            p.IconManager.Add(icon);
        break;
    }
    case d3Quality:
        p.VideoQuality.Add(NodeText);
        break;
    case d3Stereo: {
        const int32_t icon = StereoIcon(NodeText);
        if (icon >= 0)
            p.IconManager.Add(icon);
        break;
    }
    case d3Value:
        if (Depth2ID == d2Rating)
            p.Ratings.Add2(NodeText, AttributeValue);
        else if (Depth2ID == d2StarRating)
            p.StarRating.Add(NodeText);
        break;
    case d3Present:
        if (Depth2ID == d2Audio && SameText(NodeText, "No"))
            p.IconManager.Add(0);
        break;
    case d3Composer:
        p.Composers.Add(NodeText);
        break;
    case d3Editor:
        p.Editors.Add(NodeText);
        break;
    default:
        break;
    }
}

// Where the guide lets a programme of this channel run past the start of the next, it ends at that start, as long
// as it has not been sent (the last full chunk waits while the next is written, for a successor in the next).
void TImportEPGThread::EndOverlaps(TDeliveredTimes& times, int64_t startMinute, int64_t& stopMinute)
{
    const uint32_t oldestUnsent = OldestUnsentSerial();
    TDeliveredTimes::TPlaced* before = times.RunningInto(startMinute, oldestUnsent);
    if (before && UnsentDocument(before->Place).ReplaceStop(before->Place, FProgrammeStart)) {
        before->Stop = startMinute;
        ++stOverlapsEnded;
    }
    if (const TDeliveredTimes::TPlaced* after = times.RunInto(startMinute, stopMinute, oldestUnsent)) {
        FProgrammeStop = UnsentDocument(after->Place).StartOf(after->Place);
        stopMinute = after->Start;
        ++stOverlapsEnded;
    }
}

uint32_t TImportEPGThread::OldestUnsentSerial() const
{
    return FFullChunk.ItemsBuffered() > 0 ? FFullChunk.Serial() : xml.Serial();
}

TEPGDocument& TImportEPGThread::UnsentDocument(const TProgrammePlace& place)
{
    return place.Serial == xml.Serial() ? xml : FFullChunk;
}

TDateTime TImportEPGThread::CurrentLocalTime()
{
    // The clock is read again at most once a second: a long import need not ask the zone rules per programme.
    if (!FNowAge.isValid() || FNowAge.elapsed() >= 1000) {
        FNow = MSecsToDateTime(UTCToLocalMSecs(NowUTCMSecs()));
        FNowAge.start();
    }
    return FNow;
}

void TImportEPGThread::WriteProgramme(const TChannelPair& pair)
{
    const TEPGParse& p = *FEPGParse;
    TChannelDelivery& delivery = FCoverage.Of(pair);
    ++delivery.InGuide;
    // Copied, not shared: the reader sets the times of the next programme in place.
    AssignChars(FProgrammeStart, p.strStart);
    AssignChars(FProgrammeStop, p.strStop);
    TDateTime start = FStart;
    TDateTime stop = FStop;
    if (pair.tsAdjust != 0) {
        ShiftXMLTVTime(FProgrammeStart, start, pair.tsAdjust);
        ShiftXMLTVTime(FProgrammeStop, stop, pair.tsAdjust);
    }
    if (IsOutsideTimeWindow(pair.tsFrom, pair.tsTo, MinuteOfDay(start))) {
        ++stOutsideTimeWindows;
        ++delivery.OutsideWindow;
        return;
    }
    // Compared at minute precision, as the times are kept: a programme ending this minute is still sent.
    if (std::round(stop * 1440.0) < std::floor(CurrentLocalTime() * 1440.0)) {
        ++stEndedLeftOut;
        ++delivery.Ended;
        return;
    }
    const int64_t startMinute = std::llround(start * 1440.0);
    int64_t stopMinute = std::llround(stop * 1440.0);
    TDeliveredTimes& times = FDeliveredTimes.Of(pair.rEPGChannelID.ID);
    switch (times.Take(TDeliveredTimes::TSource{FCurrentFileNo, &pair}, startMinute, stopMinute)) {
    case TDeliveredTimes::TVerdict::dvDuplicate:
        ++stDuplicatesLeftOut;
        ++delivery.Duplicate;
        return;
    case TDeliveredTimes::TVerdict::dvOverlap:
        ++stOverlapsLeftOut;
        ++delivery.Overlap;
        return;
    case TDeliveredTimes::TVerdict::dvDeliver:
        break;
    }
    const bool hasDuration = stopMinute > startMinute;
    if (hasDuration)
        EndOverlaps(times, startMinute, stopMinute);
    // The composed texts are written where they stand: a copy would share them, and the next programme's
    // composition would then need fresh memory for each of them.
    const TProgrammePlace place = xml.Append(TEPGProgrammeView{
        FProgrammeStart, FProgrammeStop, pair.rEPGChannelID.ID, p.Title, p.Event, p.Description, p.CharSet, p.Content,
        p.IconManager.pIcons, p.IconUrl.pURL, p.ReviewUrl.pURL, p.ReviewText.Value()});
    if (hasDuration)
        times.Placed(TDeliveredTimes::TPlaced{startMinute, stopMinute, place});
    delivery.Deliver(stop);
}

/*
 * Runs the channel analysis behind pairing: Execute loads the pairings, creates DVBViewer access
 * unless the media server is the destination, then Analyse streams each queued XMLTV file through
 * a SAX reader, reads the destination's channel list, registers channels known only from the
 * pairings and validates the pairings. The parse callbacks share per-element state (NodeDepth,
 * Depth1ID, Depth2ID, XMLTVID, display_name, OtherDisplayNames, XMLTVUpdatedMode), which is reset
 * at each child of the root and consumed by Register. Failures are reported through ErrorType and
 * exceptions, and any std::exception ends Execute.
 */
#include "pairing/UPairingThread.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "jobs/UJobList.h"
#include "pairing/UChannels.h"
#include "pairing/UDVBVChannels.h"
#include "pairing/UPairingsFile.h"
#include "xmltv/USAX.h"

#include <QFileInfo>

#include <new>

namespace {

// Compares an element name with a Latin-1 literal regardless of case, so "Channel" and "channel"
// are both accepted.
bool SameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

TPairingThread::TPairingThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent)
    : TAbstractThread(observer, priority, parent)
{
}

void TPairingThread::Execute()
{
    try {
        LogLine(QStringLiteral("CHANNEL PAIRING LOG"));
        // LoadPairings returns false only when the file is absent and throws on a parse failure,
        // so this note is logged only for a missing file when no error is set and no stop is
        // requested.
        const bool found = LoadPairings(Steps());
        if (!found && ErrorType == 0 && !StopRequested())
            LogLine(QStringLiteral("  This is not an Error: Going to create it!"));
        if (!StopRequested()) {
            // With the media server as the destination, no DVBViewer access is created, because
            // Analyse takes its list from ReadMediaServerChannels instead.
            if (!FromMediaServer())
                CreateDVBViewer();
            Analyse();
            ClosingReport();
        }
    } catch (const std::exception& e) {
        LogException(e);
        // ReadFile sets 15 and ParseError 16 before their throws; 9 is the code passed for an
        // exception caught here.
        SetErrorTypeIfNone(9);
    }
}

void TPairingThread::Analyse()
{
    // Files are read in queue order. ReadFile throws on a missing file or a parse error, so the
    // ErrorType check covers errors set without a throw, such as ErrorType 2 from Register when
    // memory runs out.
    for (int32_t i = 0; i < FFileNames.size(); ++i) {
        ReadFile(i);
        if (ErrorType != 0 || StopRequested())
            break;
    }
    if (StopRequested())
        return;
    if (FromMediaServer()) {
        // The reader expects an emptied list, so the list must be cleared before the call.
        ClearDVBVChannels();
        ReadMediaServerChannels(
            DVBVChannels(), [this](const QString& line) { LogLine(line); }, [this] { return StopRequested(); });
    } else {
        ReadDVBViewerChannels();
    }
    if (StopRequested())
        return;
    // Channels known only from Pairings.xml enter the list with no mode bits.
    const TChannelPairList& pairs = ChannelPairs();
    for (int32_t i = 0; i < pairs.Count(); ++i)
        Register(pairs.At(i)->ID, QString(), 0);
    // Validation is skipped after an error; RemoveInvalidPairings decides whether pairings without
    // a channel are dropped or only logged.
    if (ErrorType == 0)
        ValidatePairings(Steps(), RemoveInvalidPairings);
}

bool TPairingThread::FromMediaServer() const
{
    // Both conditions are needed: EPGDestination 1 selects the media server, and without a reader
    // set by the caller the DVBViewer list is read instead.
    return GlobalSettings().EPGDestination == 1 && ReadMediaServerChannels;
}

void TPairingThread::ReadDVBViewerChannels()
{
    ConnectDVBViewer();
    // The catch disconnects and rethrows, so the connection is closed on both paths and Execute
    // still sees the error.
    try {
        ReadDVBVChannels(*FDVBViewer, Steps());
    } catch (...) {
        DisconnectDVBViewer();
        throw;
    }
    DisconnectDVBViewer();
}

void TPairingThread::ReadFile(int32_t fileNo)
{
    FCurrentFileNo = fileNo;
    const QString fileName = FFileNames.at(fileNo);
    LogLine(QStringLiteral("Processing: ") + fileName);
    if (!QFileInfo::exists(fileName)) {
        // 15 marks a missing file; the exception then ends the whole analysis through Execute's
        // catch.
        ErrorType = 15;
        throw TavoException(QStringLiteral("File not Found: ") + fileName);
    }
    // Starting at -1 means the root's start tag brings the depth to 0, its children to 1 and its
    // grandchildren to 2.
    NodeDepth = -1;
    const int32_t jobNo = FJobNumbers.at(fileNo);
    const TJobList& jobs = XMLTVJobList();
    // A job number outside the job list falls back to default job settings, which then choose the
    // reader engine and strictness.
    ActualJob = jobNo >= 0 && jobNo < jobs.size() ? jobs.at(jobNo) : TJobSettings();
    std::unique_ptr<TAbstractSaxXMLDocument> reader = CreateSaxXMLDocument(ActualJob.XMLTVEngine, ActualJob.StrictXML);
    if (ActualJob.XMLTVEngine == TXMLTVEngine::xeIE)
        LogLine(QString::fromLatin1(RecommendedEngineText));
    reader->SetOnParseProcessingInstruction([this](TAbstractSaxXMLDocument*, const QString& target,
                                                   const QString& data) { ParseProcessingInstruction(target, data); });
    reader->SetOnParseStartElement([this](TAbstractSaxXMLDocument*, const QString& name,
                                          const TSaxAttributes& attributes) { ParseStartElement(name, attributes); });
    reader->SetOnParseEndElement([this](TAbstractSaxXMLDocument*, const QString& name) { ParseEndElement(name); });
    reader->SetOnParseText([this](TAbstractSaxXMLDocument*, const QString& text) { ParseText(text); });
    reader->SetOnParseFault([this](TAbstractSaxXMLDocument*, const TGuideFault& fault) { ParseFault(fault); });
    FFaults.Start(QFileInfo(fileName).fileName(), [this](const QString& line) { LogLine(line); });
    // One handler serves fatal errors, errors and warnings alike, so even a warning aborts the
    // file through ParseError's throw.
    const auto onError = [this](int64_t lineNr, int64_t colNr, const QString& errMsg) {
        ParseError(lineNr, colNr, errMsg);
    };
    reader->SetOnFatalError(onError);
    reader->SetOnError(onError);
    reader->SetOnWarning(onError);
    reader->SetFileName(fileName);
    // The pointer is valid only while ReadWithProgress runs; it is cleared on both the normal and
    // the exception path, so ParseProcessingInstruction never reads a stale reader.
    FXMLTVSaxReader = reader.get();
    try {
        ReadWithProgress(*reader);
    } catch (...) {
        FFaults.Finish();
        FXMLTVSaxReader = nullptr;
        throw;
    }
    FFaults.Finish();
    FXMLTVSaxReader = nullptr;
}

void TPairingThread::ParseProcessingInstruction(const QString& target, const QString& data)
{
    LogLine(QStringLiteral("XMLTV reader Engine: ") + (FXMLTVSaxReader ? FXMLTVSaxReader->GetEngineName() : QString()));
    LogLine(target + QLatin1Char(' ') + data);
}

void TPairingThread::ParseStartElement(const QString& name, const TSaxAttributes& attributes)
{
    // A stop is checked at every start tag, so a long file is abandoned mid-read; the exception
    // unwinds through the reader to Execute.
    if (StopRequested())
        throw EAbort(QStringLiteral("Process aborted"));
    ++NodeDepth;
    if (NodeDepth == 1) {
        StartRootChild(name, attributes);
    } else if (NodeDepth == 2) {
        // Depth2ID is set only at depth 2; ParseText ignores deeper text, so text nested inside a
        // display-name is not collected.
        Depth2ID = SameName(name, "display-name") ? d2DisplayName : SameName(name, "desc") ? d2Desc : d2Other;
        if (Depth2ID == d2Desc && !attributes.ValueView(u"lang").isEmpty())
            ++stLanguageAttributes;
    }
}

void TPairingThread::StartRootChild(const QString& name, const TSaxAttributes& attributes)
{
    // Each root child starts fresh: the previous element's mode bits and names are cleared here,
    // after its end event has registered them.
    XMLTVUpdatedMode = 0;
    display_name.clear();
    OtherDisplayNames.clear();
    Depth1ID = SameName(name, "programme") ? d1Programme : SameName(name, "channel") ? d1Channel : d1Other;
    if (Depth1ID == d1Programme) {
        XMLTVID = attributes.Value(u"channel");
        if (!XMLTVID.isEmpty())
            XMLTVUpdatedMode |= umProgrammeElement;
        else
            ++stMissingChannelIDs;
        // Only an empty or absent start or stop attribute is counted here.
        if (attributes.ValueView(u"start").isEmpty())
            ++stMissingOrInvalidStartTimes;
        if (attributes.ValueView(u"stop").isEmpty())
            ++stMissingOrInvalidStopTimes;
    } else if (Depth1ID == d1Channel) {
        ++stChannels;
        XMLTVID = attributes.Value(u"id");
        if (!XMLTVID.isEmpty())
            XMLTVUpdatedMode |= umChannelElement;
        else
            ++stMissingXMLTVIDs;
    }
    ++stNodeCount;
    // Logs progress once per 100 children of the root.
    if (stNodeCount % 100 == 0)
        LogCount(stNodeCount);
}

void TPairingThread::ParseText(const QString& text)
{
    // Only text directly inside a channel's display-name is kept. For the names "ARD", "Das
    // Erste", "ARD", display_name becomes "ARD" and OtherDisplayNames becomes ["Das Erste"].
    if (NodeDepth != 2 || Depth1ID != d1Channel || Depth2ID != d2DisplayName)
        return;
    if (display_name.isEmpty())
        display_name = text;
    else if (text != display_name && !OtherDisplayNames.contains(text))
        OtherDisplayNames.append(text);
}

void TPairingThread::ParseEndElement(const QString&)
{
    --NodeDepth;
    // Registered after each grandchild, and once more when a channel or programme itself ends, so that an
    // element without children is registered too.
    if (NodeDepth == 1 || (NodeDepth == 0 && Depth1ID != d1Other))
        Register(XMLTVID, display_name, XMLTVUpdatedMode);
}

void TPairingThread::ParseFault(const TGuideFault& fault)
{
    // A file cut short fails the analysis with the parser's error that follows, as it fails the import.
    if (fault.Kind == TGuideFaultKind::gfTruncated)
        return;
    // The current XMLTVID goes with the note only when fault.Open is set.
    FFaults.Note(fault, fault.Open ? XMLTVID : QString(), QString());
    if (fault.Kind == TGuideFaultKind::gfRepaired)
        return;
    // The damaged element is left out, as the import leaves it out: the reading is back at the root's level.
    NodeDepth = 0;
    // Depth1ID d1Other keeps an end event at depth 0 from registering the damaged element.
    Depth1ID = d1Other;
}

void TPairingThread::ParseError(int64_t lineNr, int64_t colNr, const QString& errMsg)
{
    LogLine(QStringLiteral("\r\n-- Fatal Error on line: %1, col: %2\r\n%3\r\n").arg(lineNr).arg(colNr).arg(errMsg));
    SetErrorTypeIfNone(16);
    // This never returns: the throw unwinds through the reader and ReadFile's catch to Execute.
    throw TavoException(QStringLiteral("Process Aborted"));
}

void TPairingThread::Register(const QString& id, const QString& displayName, uint8_t mode)
{
    // A known channel is merged: mode bits are ORed, so a channel seen both as a channel element
    // and in a programme carries both bits. The first non-empty display name wins, and other names
    // are appended without duplicates or the main name.
    if (TXMLTVChannel* channel = FindXMLTVChannel(id)) {
        channel->UpdateMode |= mode;
        if (channel->DisplayName.isEmpty())
            channel->DisplayName = displayName;
        for (const QString& name : std::as_const(OtherDisplayNames)) {
            if (name != channel->DisplayName && !channel->OtherNames.contains(name))
                channel->OtherNames.append(name);
        }
        return;
    }
    try {
        // A new channel takes the current OtherDisplayNames. Running out of memory sets ErrorType
        // 2 without throwing, and Analyse's loop stops after the current file.
        XMLTVChannels().Add(std::make_unique<TXMLTVChannel>(TXMLTVChannel{id, displayName, mode, OtherDisplayNames}));
    } catch (const std::bad_alloc&) {
        ErrorType = 2;
        LogLine(QStringLiteral("ERROR: Out of memory"));
    }
}

void TPairingThread::ClosingReport()
{
    LogStatisticsHead();
    LogLine(QStringLiteral("Language Attributes: %1").arg(stLanguageAttributes));
    CheckMissingXMLTVIDs();
}

void AddImportableJobs(TAbstractThread& thread, const TJobList& jobs)
{
    // Only importable jobs are queued, each with its index i, so ReadFile can find the job's
    // settings in XMLTVJobList.
    for (int32_t i = 0; i < jobs.size(); ++i) {
        if (IsImportable(jobs.at(i)))
            thread.AddFileNameAndJobNo(jobs.at(i).GrabbedFile, i);
    }
}

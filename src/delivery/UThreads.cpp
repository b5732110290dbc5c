/*
 * Runs one import: it prepares the destination (DVBViewer or its Media Server), reads each queued
 * guide file with the job of the same index, sends the programme elements in chunks and logs what
 * reached the destination. Execute calls RunSteps, then PrepareDestination, then ImportFiles,
 * which calls ImportFile for each file; ReadFile hands a SAX reader the element callbacks that
 * fill xml. Two documents alternate: xml is being written while FFullChunk waits to be sent, so an
 * overlap with the next chunk can still be ended in it. ErrorType is shared by all steps and
 * Stopped checks it between them; a job's own failure is moved to FFirstJobError and ErrorType is
 * cleared, so the later files are still read.
 */
#include "delivery/UThreads.h"

#include "core/UCryptVars.h"
#include "core/UDVBViewerAccess.h"
#include "core/UFolders.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/UTextFile.h"
#include "delivery/UEPGDestinations.h"
#include "delivery/uHTTPpost.h"
#include "pairing/UChannels.h"
#include "pairing/UDVBVChannels.h"
#include "pairing/UPairingsFile.h"
#include "xmltv/UStartTimes.h"
#include "xmltv/UXMLInput.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Frames the log of each file: ImportFile writes it before and after the file, and ReadFile writes
// it again before processing.
const QString Tildes = QString(28, QLatin1Char('~'));
// A guide that delivered nothing of what it holds for paired channels.
constexpr int32_t NothingDeliveredErrorType = 41;

// The file's name without its folder, as the log and the job summaries show it.
QString BaseName(const QString& fileName)
{
    return QFileInfo(fileName).fileName();
}

} // namespace

// The connection factory only runs when PrepareMediaServer calls it, so the stored password is
// decrypted only then.
TImportEPGThread::TImportEPGThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent)
    : TAbstractThread(observer, priority, parent), Settings(GlobalSettings()), Jobs(XMLTVJobList()),
      FEPGParse(std::make_unique<TEPGParse>())
{
    CreateDMSConnection = [](const TGlobalSettings& settings) {
        return CreateDMSAccess(DMSAddressFromSettings(settings, DecryptString(settings.Password)));
    };
}

// A thread still running is terminated and waited for, so that Execute does not go on while the
// members it uses are destroyed.
TImportEPGThread::~TImportEPGThread()
{
    if (isRunning()) {
        Terminate();
        wait();
    }
}

// Any error type, or a stop request, ends the steps: RunSteps, the preparations and ImportFiles
// check this between steps.
bool TImportEPGThread::Stopped() const
{
    return ErrorType != 0 || StopRequested();
}

// A std::exception from any step becomes error 5 unless an earlier error was set. Other exception
// types are not caught here.
void TImportEPGThread::Execute()
{
    try {
        RunSteps();
    } catch (const std::exception& e) {
        SetErrorTypeIfNone(5);
        LogException(e);
    }
    // However the import ended, the log says how much of it reached the destination, and why.
    if (!FStatisticsLogged) {
        try {
            LogStatistics();
        } catch (const std::exception& e) {
            LogException(e);
        }
    }
    // The first failed job is the run's first cause; the jobs after it were read all the same.
    if (FFirstJobError != 0)
        ErrorType = FFirstJobError;
    // The DVBViewer connection is let go on every way out, once the statistics are written.
    DisconnectDVBViewer();
}

void TImportEPGThread::RunSteps()
{
    LogLine(QStringLiteral("Tavo ") + QLatin1String(TavoVersionText));
    LogLine(QStringLiteral("IMPORT LOG"));
    LogLine(QStringLiteral("DESTINATION: ") +
            (ToMediaServer() ? QStringLiteral("DVBViewer Media Server") : QStringLiteral("DVBViewer")));
    // A failed preparation leaves ErrorType set, so Stopped ends the run before any file is read.
    PrepareDestination();
    if (Stopped())
        return;
    ImportFiles();
    // DVBViewer may close while the last chunk is being taken in: its close is only heard when asked.
    if (!ToMediaServer() && FDVBViewer && FDVBViewer->ClosedByDVBViewer())
        SetErrorTypeIfNone(7);
    if (Stopped())
        return;
    // The server has something to take in only when a chunk arrived.
    if (ToMediaServer() && FDestination && FDestination->ChunksDelivered() > 0) {
        // Each Media Server step runs only when the step before it left the run unstopped: first
        // the wait, then the AutoTimer, then the client updates.
        WaitForMediaServer();
        if (Stopped())
            return;
        RunAutoTimer();
        if (Stopped())
            return;
        UpdateClients();
        if (Stopped())
            return;
    }
    LogStatistics();
}

void TImportEPGThread::PrepareDestination()
{
    // Pairings that cannot be loaded fail the run with error 15 before any destination is
    // contacted.
    if (!LoadPairings(Steps())) {
        SetErrorTypeIfNone(15);
        return;
    }
    if (ToMediaServer())
        PrepareMediaServer();
    else
        PrepareDVBViewer();
    if (FDestination) {
        // Both documents take the destination's encoding. With no destination they are left as
        // they were.
        xml = TEPGDocument(FDestination->Encoding());
        FFullChunk = TEPGDocument(FDestination->Encoding());
    }
    // Runs on every path that got past the pairings, even when the preparation was stopped.
    IndexPairings();
}

void TImportEPGThread::PrepareMediaServer()
{
    // The version and the rights are checked before the first chunk is sent, so a server that
    // cannot take the import fails here.
    FDMSAccess = CreateDMSConnection(Settings);
    FDMS = std::make_unique<TDMSClient>(
        *FDMSAccess, [this](const QString& line) { LogLine(line); }, [this] { return StopRequested(); });
    FDMS->CheckVersion();
    FDMS->CheckRights();
    // A test import always starts afresh; a scheduled one only when the user asked for it.
    FDeleteOldEPGPending = Settings.DeleteOldEPG || !Silent;
    // The same character set is set on both destination paths.
    FEPGParse->CharSet = 255;
    FDestination = CreateMediaServerDestination(*FDMS, Settings.XMLShunkDelay);
}

void TImportEPGThread::PrepareDVBViewer()
{
    // Each DVBViewer step needs the one before it: connect, read its channels, then validate the
    // pairings against them. A stop between steps skips the rest.
    CreateDVBViewer();
    if (Stopped())
        return;
    ConnectDVBViewer();
    FEPGParse->CharSet = 255;
    if (Stopped())
        return;
    FDeleteOldEPGPending = Settings.DeleteOldEPG || !Silent;
    ReadDVBVChannels(*FDVBViewer, Steps());
    if (Stopped())
        return;
    ValidatePairings(Steps());
    FDestination = CreateDVBViewerDestination(*FDVBViewer, Settings.DVBViewerFileName, Settings.XMLShunkDelay);
}

void TImportEPGThread::IndexPairings()
{
    // Maps each XMLTV id to its pairs in pair-list order. When two pairs share an id, the list
    // holds both, and EndProgramme writes each programme of that channel once for each pair.
    FPairsByXMLTVID.clear();
    const TChannelPairList& pairs = ChannelPairs();
    for (int32_t i = 0; i < pairs.Count(); ++i)
        FPairsByXMLTVID[pairs.At(i)->ID].append(pairs.At(i));
}

void TImportEPGThread::ImportFiles()
{
    // Only a failure that leaves Stopped true ends the loop: EndJob clears a job's own error, so
    // the next file is still read.
    for (int i = 0; i < FFileNames.size(); ++i) {
        ImportFile(i);
        if (Stopped())
            return;
    }
    LogCount(stNodeCount);
}

void TImportEPGThread::ImportFile(int fileNo)
{
    // WriteProgramme takes this index as the source of the delivered times, to tell one guide's
    // programmes from another's.
    FCurrentFileNo = fileNo;
    const QString fileName = FFileNames.at(fileNo);
    const int jobNo = FJobNumbers.at(fileNo);
    LogLine(Tildes);
    // A missing file is a failure of its job: EndJob records it with error 15 and, as for any job
    // failure, lets the next file be read.
    if (!QFileInfo::exists(fileName)) {
        SetErrorTypeIfNone(15);
        LogLine(ErrorLine(15) + QStringLiteral(": ") + fileName);
        EndJob(fileName, TChannelDelivery(), ErrorType, ErrorTypeText(15));
        return;
    }
    const TJobSettings& job = Jobs.at(jobNo);
    // When stop times are calculated, a first pass collects every start time of the file.
    // StartProgramme asks FAllStartTimes for a stop when a programme has no usable one.
    const bool firstPass = job.CalculateMissingStopTimes;
    bool coverageStarted = false;
    TChannelDelivery totals;
    int32_t jobError = 0;
    QString failure;
    try {
        if (firstPass) {
            // The pass shows the thread's channel and missing-id counts as they stand, and adds to the latter.
            TStartTimeCounters counters;
            counters.stChannels = stChannels;
            counters.stMissingChannelIDs = stMissingChannelIDs;
            TStartTimePassHooks hooks;
            hooks.IsPaired = [this](const QString& channel) { return FPairsByXMLTVID.contains(channel); };
            hooks.CheckStop = [this] {
                if (StopRequested())
                    throw EAbort(QStringLiteral("Process aborted"));
            };
            hooks.Log = [this](const QString& line) { LogLine(line); };
            // The pass's missing-id count is copied back on every way out, including an abort
            // thrown by CheckStop.
            const auto countBack = qScopeGuard([&] { stMissingChannelIDs = counters.stMissingChannelIDs; });
            FAllStartTimes = ReadStartTimes(job, fileName, counters, hooks);
        }
        xml.Start();
        FCoverage.StartFile(fileName, ChannelPairs());
        coverageStarted = true;
        // Programmes are written into xml during the reading. A chunk that grows past XMLShunkSize
        // is handed on by ChunkFull.
        ReadFile(fileName, job);
        FFaults.Finish();
        // The waiting chunk goes before the current one, so the destination gets the programmes in
        // file order. The flush then waits until every chunk has been delivered or has failed.
        SendChunk();
        FlushChunks();
        totals = FCoverage.FileTotals();
        // If stNodeCount has not moved since FFileFirstNode, the file held no programme element at
        // all. Otherwise the coverage names why nothing was delivered, if that is the case. Either
        // reason fails the job with error 41.
        failure = stNodeCount == FFileFirstNode ? QStringLiteral("the guide holds no programme")
                                                : FCoverage.NothingDeliveredReason();
        if (!failure.isEmpty())
            jobError = NothingDeliveredErrorType;
        LogNoHits(fileName);
    } catch (const std::exception& e) {
        FFaults.Finish();
        SetErrorTypeIfNone(5);
        LogException(e);
        jobError = ErrorType;
        // Only the first line of the error text, up to the first carriage return, goes into the
        // job summary.
        failure = ErrorTypeText(jobError).section(QLatin1Char('\r'), 0, 0);
        // The complete programmes read before the failure still go out, unless the destination itself failed. A
        // chunk may also still be on its way: the file's import ends when it has arrived or failed.
        try {
            if (!FDestinationFailed && !StopRequested()) {
                int32_t expected = jobError;
                // ErrorType is reset to 0 only while it still holds this job's error, so an error
                // set meanwhile by another step is kept.
                ErrorType.compare_exchange_strong(expected, 0);
                if (ItemsUnsent() > 0)
                    LogLine(
                        QStringLiteral("Sending the %1 programme elements read before the failure").arg(ItemsUnsent()));
                SendChunk();
            }
            // The flush runs even after a destination failure or a stop, so the file's import ends
            // only when the chunk in flight has arrived or failed.
            FlushChunks();
        } catch (const std::exception& late) {
            LogException(late);
        }
        if (coverageStarted)
            totals = FCoverage.FileTotals();
    }
    // The coverage is ended only when it was started: a failure in the start-time pass leaves it
    // untouched and the totals empty.
    if (coverageStarted) {
        if (totals.UnreadableStart > 0)
            LogUnreadableStarts(fileName, totals.UnreadableStart);
        FCoverage.EndFile();
    }
    EndJob(fileName, totals, jobError, failure);
    LogLine(Tildes);
    // Both documents are emptied between files, so a failure cannot carry unsent programmes into
    // the next guide.
    xml.Clear();
    FFullChunk.Clear();
    if (FAllStartTimes) {
        FAllStartTimes.reset();
        LogLine(QStringLiteral("__BEGIN____Statistics: Stop times calculation_________"));
        LogLine(QStringLiteral("Normal: %1").arg(stNormal));
        LogLine(QStringLiteral("Truncated:%1").arg(stTruncated));
        LogLine(QStringLiteral("Ignored (The very last item): %1").arg(stIgnored));
        LogLine(QStringLiteral("__END______Statistics: Stop times calculation_________"));
    }
    // The stop-time counters count one file. They are logged above only when this file calculated
    // stop times.
    stNormal = stTruncated = stIgnored = 0;
    // After a stop, the file's own log is not written.
    if (Stopped())
        return;
    LogLine(QStringLiteral("++++++++++++  ") + BaseName(fileName) + QStringLiteral("  +++++++++++++++++"));
    LogLine(FileLog().GetLogText());
}

void TImportEPGThread::ReadFile(const QString& fileName, const TJobSettings& job)
{
    ActualJob = &job;
    FTimes.Reset(job.UsePCTimeZone);
    // StartElement raises the depth before it reads it, so the root is depth 0. A programme or
    // channel element is then depth 1 and its children are depth 2.
    NodeDepth = -1;
    // Nothing is collected until StartProgramme takes a programme up.
    NotUseDepth1Node = true;
    std::unique_ptr<TAbstractSaxXMLDocument> reader = CreateSaxXMLDocument(job.XMLTVEngine, job.StrictXML);
    // Composing and writing the programmes is as much work as parsing: both run at once on two threads.
    reader->SetReadAhead(true);
    if (job.XMLTVEngine == TXMLTVEngine::xeIE)
        LogLine(QLatin1String(RecommendedEngineText));
    // A fault the reading cannot leave behind (after the root, in a file that is no XML) fails the file; the log
    // names the file, and what was read before the fault is still delivered (ImportFile).
    const auto failed = [this, name = BaseName(fileName)](int64_t line, int64_t column, const QString& message) {
        LogLine(QStringLiteral("ERROR: %1, line %2: the file cannot be read on; the programmes read before this "
                               "line are delivered")
                    .arg(name)
                    .arg(line));
        SharedXMLErrorHandler(line, column, message);
    };
    reader->SetOnFatalError(failed);
    reader->SetOnError(failed);
    reader->SetOnWarning(failed);
    reader->SetOnParseFault([this](TAbstractSaxXMLDocument*, const TGuideFault& fault) { Fault(fault); });
    FFaults.Start(BaseName(fileName), [this](const QString& line) { LogLine(line); });
    // Counts this file's programmes from here: Fault uses it for the complete count of a truncated
    // guide, and ImportFile uses it to detect an empty guide.
    FFileFirstNode = stNodeCount;
    reader->SetOnParseProcessingInstruction(
        [this](TAbstractSaxXMLDocument* sender, const QString& target, const QString& data) {
            LogLine(QStringLiteral("XMLTV reader Engine: ") + sender->GetEngineName() + QLatin1Char(' ') + target +
                    QLatin1Char(' ') + data);
        });
    reader->SetOnParseStartElement([this](TAbstractSaxXMLDocument*, const QString& name,
                                          const TSaxAttributes& attributes) { StartElement(name, attributes); });
    reader->SetOnParseEndElement([this](TAbstractSaxXMLDocument*, const QString&) { EndElement(); });
    reader->SetOnParseText([this](TAbstractSaxXMLDocument*, const QString& text) { Text(text); });
    try {
        // The parser's log lines are written whether or not the initialisation throws. A throw
        // fails the file with error 10.
        FEPGParse->InitializeForNewFile(job);
        LogLine(FEPGParse->LogList.join(QStringLiteral("\r\n")));
    } catch (...) {
        LogLine(FEPGParse->LogList.join(QStringLiteral("\r\n")));
        SetErrorTypeIfNone(10);
        throw;
    }
    FEPGParse->MoveSubtitleMode = job.XMLTVSubtitleMoveIndex;
    reader->SetFileName(fileName);
    LogLine(Tildes);
    LogLine(QStringLiteral("Processing: ") + QFileInfo(fileName).absoluteFilePath());
    ReadWithProgress(*reader);
}

void TImportEPGThread::LogNoHits(const QString& fileName)
{
    const TCategoryManager& category = FEPGParse->Category;
    if (!category.SearchETSI || category.NoHits().isEmpty())
        return;
    const QStringList& noHits = category.NoHits();
    // More than 20 genres without a hit go to a file in the data folder instead of the log. If
    // that write fails, only a warning is logged.
    if (noHits.size() > 20) {
        const QString name = QFileInfo(fileName).completeBaseName() + QStringLiteral("_NoHits.txt");
        try {
            WriteTextFile(DataFolder() + name, noHits);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("WARNING: ") + ExceptionMessage(e));
        }
        LogLine(QString::number(noHits.size()) + QStringLiteral(" Not hitting Genres found, view file ") + name +
                QStringLiteral(" in Tavo Data Folder"));
    } else {
        LogLine(QStringLiteral("Not hitting Genres in ") + BaseName(fileName) + QLatin1Char(':'));
        LogLine(noHits.join(QStringLiteral("\r\n")));
    }
}

void TImportEPGThread::WaitForMediaServer()
{
    LogLine(QStringLiteral("Waiting until Media Server has processed imported EPG..."));
    // The count keeps the programmes of the import: the wait says how far the server has come in words of its own.
    const TDMSWaitResult result = FDMS->WaitForImport(Settings.WaitForDMSTimeOut, [this](int, int current) {
        // The status line is shown only in a run that is not silent. It is cleared afterwards
        // either way.
        if (!Silent)
            ShowStatus(QStringLiteral("Waiting for the media server to take in the guides: %1 import %2 running")
                           .arg(current)
                           .arg(current == 1 ? QStringLiteral("thread") : QStringLiteral("threads")));
    });
    ShowStatus(QString());
    // A stopped wait aborts the steps that follow, AutoTimer and client updates included.
    if (result == TDMSWaitResult::dwStopped)
        throw EAbort(QStringLiteral("Process aborted"));
}

void TImportEPGThread::RunAutoTimer()
{
    if (Settings.InvokeAutoTimer)
        FDMS->RunAutoTimer();
}

void TImportEPGThread::UpdateClients()
{
    if (Settings.ClientsToUpdate.isEmpty())
        return;
    // Entries are taken as they stand, blanks included: they name the clients exactly.
    const QStringList clients = Settings.ClientsToUpdate.split(QLatin1Char(','));
    for (const QString& client : clients) {
        LogLine(QStringLiteral("DVBViewer Client EPG Update: ") + client);
        try {
            FDMS->UpdateClient(client);
        } catch (const std::exception&) {
            // A failed client is logged only: the error it set is cleared, so the other clients
            // are updated and the run does not fail.
            ErrorType = 0;
            LogLine(client + QStringLiteral(" FAILED"));
        }
    }
}

// Names where the first unreadable start time stands in the guide, and its zone when that is what cannot be read:
// the user has something to show the guide's maker or to look up.
void TImportEPGThread::LogUnreadableStarts(const QString& fileName, uint64_t count)
{
    const QString sample = FCoverage.SampleTime();
    if (sample.isEmpty())
        return;
    // The leading digits are the time and the rest is its zone. For a sample of 14 digits followed
    // by " ABC", digits is 14 and the zone is "ABC". The zone is blamed only if
    // TryZoneOffsetMinutes cannot read it.
    qsizetype digits = 0;
    while (digits < sample.size() && sample.at(digits).isDigit())
        ++digits;
    const QString zone = sample.mid(digits).trimmed();
    int minutes = 0;
    const QString why =
        !zone.isEmpty() && digits >= 12 && !TryZoneOffsetMinutes(zone, minutes)
            ? QStringLiteral(" (the time zone \"%1\" is not known: write it as an offset such as +0100)").arg(zone)
            : QString();
    // A line number of 0 or less is left out of the warning.
    const int64_t line = LineOfFirst(fileName, sample.toUtf8());
    LogLine(QStringLiteral("WARNING: %1%2: %3 programme%4 left out for an unreadable start time, the first \"%5\"%6")
                .arg(BaseName(fileName), line > 0 ? QStringLiteral(", line %1").arg(line) : QString())
                .arg(count)
                .arg(count == 1 ? QString() : QStringLiteral("s"), sample, why));
}

void TImportEPGThread::EndJob(const QString& fileName, const TChannelDelivery& totals, int32_t errorType,
                              const QString& failure)
{
    // For example "Job a.xml: 90 of 100 programmes for paired channels delivered (left out: 10 had
    // ended)".
    QString line = QStringLiteral("Job ") + BaseName(fileName) + QStringLiteral(": ");
    if (!failure.isEmpty())
        line += QStringLiteral("FAILED: ") + failure;
    // A guide that delivered nothing has said its counts already.
    if (errorType != NothingDeliveredErrorType)
        line += (failure.isEmpty() ? QString() : QStringLiteral("; ")) +
                QStringLiteral("%1 of %2 programmes for paired channels delivered")
                    .arg(totals.Delivered)
                    .arg(totals.ProgrammesInGuide());
    QStringList leftOut;
    const auto reason = [&leftOut](uint64_t count, const char* what) {
        if (count > 0)
            leftOut.append(QString::number(count) + QLatin1Char(' ') + QLatin1String(what));
    };
    reason(totals.UnreadableStart, "with unreadable start times");
    reason(totals.UnusableStop, "without a usable stop time");
    reason(totals.Ended, "had ended");
    reason(totals.OutsideWindow, "outside time windows");
    reason(totals.Duplicate, "duplicates");
    reason(totals.Overlap, "overlapping an earlier guide");
    if (!leftOut.isEmpty() && errorType != NothingDeliveredErrorType)
        line += QStringLiteral(" (left out: ") + leftOut.join(QStringLiteral(", ")) + QLatin1Char(')');
    FJobSummaries.append(line);
    if (failure.isEmpty())
        return;
    NoteFailure(BaseName(fileName) + QStringLiteral(": ") + failure);
    LogLine(QStringLiteral("ERROR: ") + line);
    // After a destination failure or a stop, ErrorType stays set, so the run ends after this file.
    if (FDestinationFailed || StopRequested())
        return;
    // The failure is the job's own: the next job's guide is read all the same, and the run ends as failed.
    if (FFirstJobError == 0)
        FFirstJobError = errorType != 0 ? errorType : 5;
    int32_t expected = errorType;
    ErrorType.compare_exchange_strong(expected, 0);
}

void TImportEPGThread::LogJobSummaries()
{
    if (FJobSummaries.isEmpty())
        return;
    LogLine(QStringLiteral("--------------Jobs----------------------"));
    for (const QString& line : FJobSummaries)
        LogLine(line);
}

void TImportEPGThread::LogStatistics()
{
    // The flag is set before anything can throw, so Execute does not log the statistics a second
    // time.
    FStatisticsLogged = true;
    if (FDestination)
        stChunksSent = FDestination->ChunksDelivered();
    LogStatisticsHead();
    LogLine(QStringLiteral("Channel nodes Crawled: %1").arg(stChannels));
    LogLine(QStringLiteral("Chunks Sent: %1").arg(stChunksSent));
    LogLine(QStringLiteral("Paired <programme> items found: %1").arg(stPairedCount));
    // Why a run may send less than the guide holds, or nothing at all.
    LogLine(QStringLiteral("Programmes left out as already ended: %1").arg(stEndedLeftOut));
    LogLine(QStringLiteral("Programmes left out by time windows: %1").arg(stOutsideTimeWindows));
    LogLine(QStringLiteral("Programmes left out as duplicates: %1").arg(stDuplicatesLeftOut));
    LogLine(QStringLiteral("Programmes left out as overlapping an earlier guide: %1").arg(stOverlapsLeftOut));
    LogLine(QStringLiteral("Programmes ended at the start of the next: %1").arg(stOverlapsEnded));
    LogLine(QStringLiteral("Damaged programmes left out: %1").arg(stDamagedLeftOut));
    LogLine(QStringLiteral("Repairs by the lenient reading: %1").arg(stRepairs));
    LogLine(QStringLiteral("Depth 2 Nodes crawled: %1").arg(stDepth2NodeCount));
    LogLine(QStringLiteral("Depth 3 Nodes crawled: %1").arg(stDepth3NodeCount));
    LogLine(QStringLiteral("--------------Statistics----------------------"));
    // A run that left programmes out is no full success, though it delivered all the rest.
    if (stDamagedLeftOut != 0)
        LogLine(QStringLiteral("WARNING: The guides were not read in full: %1 damaged programme%2 left out (see the "
                               "WARNING lines above)")
                    .arg(stDamagedLeftOut)
                    .arg(stDamagedLeftOut == 1 ? QStringLiteral(" was") : QStringLiteral("s were")));
    for (const QString& line : FCoverage.Report(CurrentLocalTime()))
        LogLine(line);
    LogJobSummaries();
    CheckMissingXMLTVIDs();
}

// Sends what is written: the chunk waiting, then the one being written.
void TImportEPGThread::SendChunk()
{
    SendDocument(FFullChunk);
    SendDocument(xml);
}

// The chunk being written is full: it waits while the next is written, and the one that waited goes.
void TImportEPGThread::ChunkFull()
{
    SendDocument(FFullChunk);
    std::swap(xml, FFullChunk);
    xml.Start();
    FDeliveredTimes.DropSent(OldestUnsentSerial());
}

void TImportEPGThread::SendDocument(TEPGDocument& document)
{
    // An empty document sends nothing, so it does not trigger deleting the old EPG.
    if (document.ItemsBuffered() == 0)
        return;
    // The old EPG is deleted just before the first chunk is sent, at most once per run, since
    // DeleteOldEPG clears the flag.
    if (FDeleteOldEPGPending)
        DeleteOldEPG();
    document.Finish();
    try {
        if (document.Encoding() == TDocumentEncoding::deUtf8)
            FDestination->SendChunk(document.Utf8ToSend());
        else
            FDestination->SendChunk(document.TextToSend());
    } catch (...) {
        // A failed send marks the destination failed. ImportFile then sends nothing more, and
        // EndJob keeps the error so the run stops.
        FDestinationFailed = true;
        throw;
    }
    stChunksSent = FDestination->ChunksDelivered();
    // The document is started again after the send, so it can be reused.
    document.Start();
}

void TImportEPGThread::FlushChunks()
{
    if (!FDestination)
        return;
    try {
        FDestination->Flush();
    } catch (...) {
        FDestinationFailed = true;
        throw;
    }
    stChunksSent = FDestination->ChunksDelivered();
}

void TImportEPGThread::DeleteOldEPG()
{
    FDeleteOldEPGPending = false;
    // A Media Server that cannot delete fails the destination. DVBViewer's answer is only logged.
    if (ToMediaServer()) {
        try {
            FDMS->DeleteOldEPG();
        } catch (...) {
            FDestinationFailed = true;
            throw;
        }
        return;
    }
    const bool deleted = FDVBViewer->DeleteOldEPG();
    LogLine(QStringLiteral("Deleting old external EPG: ") +
            (deleted ? QStringLiteral("Success") : QStringLiteral("FAILED")));
}

TImportEPGThread* CreateImportEPGThread(TProgressObserver* observer, const QStringList& fileNames,
                                        const QList<int32_t>& jobNumbers)
{
    // The priority setting is clamped to 0 through 6 before it is cast to a QThread priority.
    const auto priority = static_cast<QThread::Priority>(qBound(0, GlobalSettings().ThreadPriority, 6));
    auto* thread = new TImportEPGThread(observer, priority);
    // File names and job numbers are paired by index, so jobNumbers needs at least as many entries
    // as fileNames.
    for (int i = 0; i < fileNames.size(); ++i)
        thread->AddFileNameAndJobNo(fileNames.at(i), jobNumbers.at(i));
    return thread;
}

#pragma once

#include "core/USettings.h"
#include "delivery/UChannelCoverage.h"
#include "delivery/UDeliveredTimes.h"
#include "delivery/UEPGDocument.h"
#include "format/class_EPGParse.h"
#include "pairing/UAbstractThread.h"
#include "xmltv/UGuideFaults.h"
#include "xmltv/USAX.h"
#include "xmltv/UStartTimes.h"

#include <QElapsedTimer>
#include <QHash>

#include <functional>
#include <memory>

class TDMSAccess;
class TDMSClient;
struct TChannelPair;

// Where finished chunks go: DVBViewer Media Server or DVBViewer. A destination may still be delivering a chunk
// when SendChunk returns; the next SendChunk and Flush wait for it. Both raise with ErrorType set when this or
// an earlier chunk could not be delivered; later chunks are then not sent.
class TEPGDestination
{
public:
    virtual ~TEPGDestination() = default;
    virtual TDocumentEncoding Encoding() const = 0;
    // Delivers the finished document. A destination may take the text over by swapping it with a buffer of its
    // own; document then holds text to be discarded, with memory for the next chunk.
    virtual void SendChunk(QString& document) = 0;
    // The same for a document written as UTF-8 (a destination whose Encoding is deUtf8); the default decodes it
    // and delivers the text.
    virtual void SendChunk(QByteArray& utf8Document);
    // Returns when every chunk handed over has been delivered.
    virtual void Flush() {}
    // The chunks delivered so far.
    virtual uint64_t ChunksDelivered() const = 0;
};

// The whole EPG import: prepares the destination, reads the XMLTV files of the jobs, delivers the programmes
// of paired channels in chunks, lets the server finish and writes the statistics. The outcome is ErrorType.
class TImportEPGThread final : public TAbstractThread
{
    Q_OBJECT

public:
    TImportEPGThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent = nullptr);
    ~TImportEPGThread() override;

    // The settings and jobs of the run, copied when the thread is created.
    TGlobalSettings Settings;
    TJobList Jobs;
    // Opens the connection to the media server; tests replace it.
    std::function<std::unique_ptr<TDMSAccess>(const TGlobalSettings&)> CreateDMSConnection;

    void Execute() override;

    uint64_t stChunksSent = 0;
    uint64_t stPairedCount = 0;
    uint64_t stEndedLeftOut = 0;       // programme elements not sent because the programme has ended
    uint64_t stOutsideTimeWindows = 0; // programme elements not sent because of a pairing's time window
    uint64_t stDuplicatesLeftOut = 0;  // programme elements not sent because the guide had given them already
    uint64_t stOverlapsLeftOut = 0;    // not sent because an earlier guide or XMLTV channel covered their time
    uint64_t stOverlapsEnded = 0;      // sent ending at the next programme's start, which the guide ran them past
    uint64_t stDamagedLeftOut = 0;     // programmes left out because they break the XML rules
    uint64_t stRepairs = 0;            // damage the lenient reading repaired
    uint64_t stDepth2NodeCount = 0;
    uint64_t stDepth3NodeCount = 0;
    uint64_t stNormal = 0;
    uint64_t stTruncated = 0;
    uint64_t stIgnored = 0;

private:
    bool Stopped() const;
    bool ToMediaServer() const { return Settings.EPGDestination == 1; }
    // The import's steps; Execute wraps them with the handling every ending shares.
    void RunSteps();
    void PrepareDestination();
    void PrepareMediaServer();
    void PrepareDVBViewer();
    void IndexPairings();
    void ImportFiles();
    void ImportFile(int fileNo);
    void ReadFile(const QString& fileName, const TJobSettings& job);
    void LogNoHits(const QString& fileName);
    void WaitForMediaServer();
    void RunAutoTimer();
    void UpdateClients();
    void LogStatistics();

    // The reader's events.
    void StartElement(const QString& name, const TSaxAttributes& attributes);
    void EndElement();
    void Text(const QString& text);
    void Fault(const TGuideFault& fault);
    void StartProgramme(const TSaxAttributes& attributes);
    void StartDepth2(const QString& name, const TSaxAttributes& attributes);
    Q_DECL_COLD_FUNCTION void NoteLeftOut(uint64_t TChannelDelivery::*reason, const QString& time);
    void EndProgramme();
    void EndDepth2();
    void EndDepth3();
    void WriteProgramme(const TChannelPair& pair);
    void SendChunk();
    void ChunkFull();
    void SendDocument(TEPGDocument& document);
    void EndOverlaps(TDeliveredTimes& times, int64_t startMinute, int64_t& stopMinute);
    uint32_t OldestUnsentSerial() const;
    TEPGDocument& UnsentDocument(const TProgrammePlace& place);
    int32_t ItemsUnsent() const { return xml.ItemsBuffered() + FFullChunk.ItemsBuffered(); }
    void FlushChunks();
    void DeleteOldEPG();
    // The job's line for the statistics, and its failure, which is its own: the next job is read all the same.
    void EndJob(const QString& fileName, const TChannelDelivery& totals, int32_t errorType, const QString& failure);
    void LogJobSummaries();
    Q_DECL_COLD_FUNCTION void LogUnreadableStarts(const QString& fileName, uint64_t count);
    double CurrentLocalTime();

    // The old EPG goes right before the first chunk of the new one, so that a guide that cannot be read keeps it.
    bool FDeleteOldEPGPending = false;
    // The destination could not take a chunk (or the old EPG could not be deleted): the run ends there.
    bool FDestinationFailed = false;
    // The error of the first job that failed; the run ends with it once every job had its turn.
    int32_t FFirstJobError = 0;
    QStringList FJobSummaries;

    std::unique_ptr<TDMSAccess> FDMSAccess;
    std::unique_ptr<TDMSClient> FDMS;
    bool FStatisticsLogged = false;
    std::unique_ptr<TEPGDestination> FDestination;
    std::unique_ptr<TEPGParse> FEPGParse;
    std::unique_ptr<TAllStartTimes> FAllStartTimes;
    TEPGDocument xml;
    // The last full chunk waits while the next is written: a programme there whose successor runs in (usually
    // from the next chunk) can still be ended at that successor's start.
    TEPGDocument FFullChunk;
    QString FProgrammeStart; // the times of the programme element being written, shifted for its pairing
    QString FProgrammeStop;
    QHash<QString, QList<const TChannelPair*>> FPairsByXMLTVID;
    TChannelCoverage FCoverage;
    TDeliveredTimesByChannel FDeliveredTimes;
    const QList<const TChannelPair*>* FCurrentPairs = nullptr;

    // Reading state of the current file.
    const TJobSettings* ActualJob = nullptr;
    TGuideFaultLog FFaults;
    uint64_t FFileFirstNode = 0; // stNodeCount when the file's reading began
    QString FChannelID;          // of the channel element being read
    int32_t NodeDepth = -1;
    bool NotUseDepth1Node = true;
    int32_t Depth1ID = -1;
    int32_t Depth2ID = -1;
    int32_t Depth3ID = -1;
    QString NodeText;
    QString AttributeValue;
    QString role;
    QString guest;
    QString source;
    QString reviewer;
    TDateTime FStart = 0;
    TDateTime FStop = 0;
    TXMLTVTimeCache FTimes;

    TDateTime FNow = 0;
    QElapsedTimer FNowAge;
};

// The import thread of a silent run or a test import, with the files of every importable job.
TImportEPGThread* CreateImportEPGThread(TProgressObserver* observer, const QStringList& fileNames,
                                        const QList<int32_t>& jobNumbers);

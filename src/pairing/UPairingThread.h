#pragma once

#include "core/UJobSettings.h"
#include "pairing/UAbstractThread.h"
#include "xmltv/UGuideFaults.h"

#include "pairing/UChannels.h"

#include <QString>

#include <cstdint>
#include <functional>

// Reads a destination's channel list into channels (which the caller has emptied), logging through log; raises on
// failure.
using TChannelListReader =
    std::function<void(TDVBVChannelList& channels, const std::function<void(const QString&)>& log,
                       const std::function<bool()>& stopRequested)>;

// The channel analysis behind the pairing window: loads Pairings.xml, reads every job's XMLTV file once to
// collect the XMLTV channels, reads DVBViewer's channel list and checks the pairings against it. Fills the
// three channel lists; the outcome is ErrorType (0 on success).
class TPairingThread : public TAbstractThread
{
    Q_OBJECT

public:
    explicit TPairingThread(TProgressObserver* observer, QThread::Priority priority = QThread::NormalPriority,
                            QObject* parent = nullptr);

    void Execute() override;

    // With the media server as the destination, its channel list stands where DVBViewer's does: the reader is set by
    // the caller (the server's client lives above this library). Unset, DVBViewer's list is read.
    TChannelListReader ReadMediaServerChannels;
    // A run without the window keeps the pairings whose channel the list does not have: only a user removes them.
    bool RemoveInvalidPairings = true;

    // Kind of the current child of the root.
    enum : int32_t { d1Other = -1, d1Programme = 0, d1Channel = 1 };
    // Kind of the current grandchild of the root; only these two matter here.
    enum : int32_t { d2Other = -1, d2DisplayName = 0, d2Desc = 1 };

    int32_t Depth1ID = d1Other;
    int32_t Depth2ID = d2Other;
    QString XMLTVID;
    QString display_name;
    QStringList OtherDisplayNames; // of the current channel element, after the first
    int32_t stLanguageAttributes = 0;
    uint8_t XMLTVUpdatedMode = 0;

    // The reader's events.
    void ParseProcessingInstruction(const QString& target, const QString& data);
    void ParseStartElement(const QString& name, const TSaxAttributes& attributes);
    void ParseEndElement(const QString& name);
    void ParseText(const QString& text);
    void ParseFault(const TGuideFault& fault);
    [[noreturn]] void ParseError(int64_t lineNr, int64_t colNr, const QString& errMsg);

private:
    void Analyse();
    void ReadFile(int32_t fileNo);
    void ReadDVBViewerChannels();
    bool FromMediaServer() const;
    void ClosingReport();
    void Register(const QString& id, const QString& displayName, uint8_t mode);
    void StartRootChild(const QString& name, const TSaxAttributes& attributes);

    int32_t NodeDepth = -1;
    TJobSettings ActualJob;
    TAbstractSaxXMLDocument* FXMLTVSaxReader = nullptr;
    TGuideFaultLog FFaults;
};

// Adds every job that has an XMLTV file and is to be imported to the analysis, with its index.
void AddImportableJobs(TAbstractThread& thread, const TJobList& jobs);

#pragma once

#include "core/UJobSettings.h"
#include "pairing/UAbstractThread.h"
#include "xmltv/UGuideFaults.h"

#include <QString>

#include <cstdint>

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

    // Kind of the current child of the root.
    enum : int32_t { d1Other = -1, d1Programme = 0, d1Channel = 1 };
    // Kind of the current grandchild of the root; only these two matter here.
    enum : int32_t { d2Other = -1, d2DisplayName = 0, d2Desc = 1 };

    int32_t Depth1ID = d1Other;
    int32_t Depth2ID = d2Other;
    QString XMLTVID;
    QString display_name;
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

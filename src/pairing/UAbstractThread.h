#pragma once

#include "core/UGlobals.h"
#include "jobs/UVThread.h"
#include "pairing/UWorkerSteps.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <exception>

class TAbstractSaxXMLDocument;
class TDVBViewerAccess;

// A reading stopped because the thread was asked to stop.
class EAbort : public TavoException
{
public:
    using TavoException::TavoException;
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

// Base of the threads that read the jobs' XMLTV files: the channel analysis and the import. It holds the
// file list, the thread-side log line and progress count, the DVBViewer connection and the statistics
// counters both share.
class TAbstractThread : public TVisualThread
{
    Q_OBJECT

public:
    TAbstractThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent = nullptr);
    ~TAbstractThread() override;

    // Before the start; a relative file name is taken relative to the data folder.
    void AddFileNameAndJobNo(const QString& fileName, int32_t jobNo);
    bool HasXMLTVFiles() const { return !FFileNames.isEmpty(); }
    const QStringList& FileNames() const { return FFileNames; }

    // Asks the work to stop at its next opportunity; also honoured when Execute runs on the caller's thread.
    void Terminate();
    bool StopRequested() const { return FStopRequested.load() || isInterruptionRequested(); }

    // The whole work of the thread; run() calls it.
    virtual void Execute() = 0;

    uint64_t stNodeCount = 0;
    uint64_t stChannels = 0;
    uint64_t stMissingChannelIDs = 0;
    uint64_t stMissingXMLTVIDs = 0;
    uint64_t stMissingOrInvalidStopTimes = 0;
    uint64_t stMissingOrInvalidStartTimes = 0;

protected:
    void run() override;

    // A line to the log file when running silently, to the progress dialog otherwise.
    void LogLine(const QString& line);
    // The progress count; shown in interactive runs only, during ReadWithProgress with the bytes read of all the
    // files of the run.
    void LogCount(uint64_t count);
    // Reads the file of reader; meanwhile LogCount also shows how much of the file has been read.
    void ReadWithProgress(TAbstractSaxXMLDocument& reader);
    // The log operation and stop flag for the pairing steps.
    TWorkerSteps Steps();
    // The two lines a worker writes for an exception it caught.
    void LogException(const std::exception& e);

    // Takes the DVBViewer client of the program (ErrorType 17 when there is none) and connects it
    // (ErrorType 8 when that fails). Both raise.
    void CreateDVBViewer();
    void ConnectDVBViewer();
    void DisconnectDVBViewer();

    // The heading and the first five statistics lines.
    void LogStatisticsHead();
    // ErrorType 40 and TavoException when a channel element without id was met.
    void CheckMissingXMLTVIDs();
    QString CurrentFileName() const;

    QStringList FFileNames;
    QList<int32_t> FJobNumbers;
    int32_t FCurrentFileNo = -1;
    TDVBViewerAccess* FDVBViewer = nullptr;
    bool FIsConnected = false;

private:
    std::atomic<bool> FStopRequested{false};
    void MeasureRun();

    const TAbstractSaxXMLDocument* FReader = nullptr;
    int64_t FReaderFileSize = 0;
    // The bytes of the files before the one read, and of all the files of the run.
    int64_t FRunBytesBefore = 0;
    int64_t FRunBytes = 0;
};

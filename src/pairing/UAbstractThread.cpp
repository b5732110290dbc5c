#include "pairing/UAbstractThread.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "jobs/UJobList.h"
#include "xmltv/USAX.h"

#include <QFileInfo>
#include <QScopeGuard>

TAbstractThread::TAbstractThread(TProgressObserver* observer, QThread::Priority priority, QObject* parent)
    : TVisualThread(observer, priority, parent)
{
}

TAbstractThread::~TAbstractThread()
{
    if (isRunning()) {
        Terminate();
        wait();
    }
    DisconnectDVBViewer();
}

void TAbstractThread::AddFileNameAndJobNo(const QString& fileName, int32_t jobNo)
{
    FFileNames.append(ResolveDataPath(fileName));
    FJobNumbers.append(jobNo);
}

void TAbstractThread::Terminate()
{
    FStopRequested = true;
    if (isRunning())
        requestInterruption();
}

void TAbstractThread::run()
{
    Execute();
}

void TAbstractThread::LogLine(const QString& line)
{
    if (Silent)
        LogMessage(line);
    else
        ShowLine(line);
}

void TAbstractThread::LogCount(uint64_t count)
{
    if (Silent)
        return;
    if (FReader)
        ShowProgress(TProgress{FRunBytesBefore + FReader->FileBytesRead(), FRunBytes, count});
    else
        ShowCount(count);
}

void TAbstractThread::ReadWithProgress(TAbstractSaxXMLDocument& reader)
{
    FReader = &reader;
    FReaderFileSize = QFileInfo(reader.FileName()).size();
    MeasureRun();
    const auto done = qScopeGuard([this] { FReader = nullptr; });
    reader.parseXML();
    // The reading has ended well: its progress ends at the whole file, whatever an engine left unread after the
    // root element.
    if (!Silent)
        ShowProgress(TProgress{FRunBytesBefore + FReaderFileSize, FRunBytes, stNodeCount});
}

// The progress goes over the bytes of all the files of the run, so that it never falls back at the next file: a
// file read in part (failed or stopped) counts whole once the next one begins.
void TAbstractThread::MeasureRun()
{
    FRunBytesBefore = 0;
    FRunBytes = 0;
    for (qsizetype i = 0; i < FFileNames.size(); ++i) {
        const int64_t size = i == FCurrentFileNo ? FReaderFileSize : QFileInfo(FFileNames.at(i)).size();
        if (i < FCurrentFileNo)
            FRunBytesBefore += size;
        FRunBytes += size;
    }
    // Read by a caller that keeps no file number: the file alone.
    if (FCurrentFileNo < 0 || FCurrentFileNo >= FFileNames.size()) {
        FRunBytesBefore = 0;
        FRunBytes = FReaderFileSize;
    }
}

TWorkerSteps TAbstractThread::Steps()
{
    return TWorkerSteps{[this](const QString& line) { LogLine(line); }, [this] { return StopRequested(); }};
}

void TAbstractThread::LogException(const std::exception& e)
{
    LogLine(QStringLiteral("\n\rERROR TYPE: ") + ErrorTypeText(ErrorType) + QStringLiteral("\n\r"));
    LogLine(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') + ExceptionMessage(e));
    NoteFailure(ExceptionMessage(e));
}

void TAbstractThread::CreateDVBViewer()
{
    FDVBViewer = DVBViewerAccess();
    if (!FDVBViewer) {
        SetErrorTypeIfNone(17);
        throw TavoException(ErrorLine(17));
    }
}

void TAbstractThread::ConnectDVBViewer()
{
    if (!FDVBViewer)
        CreateDVBViewer();
    try {
        FDVBViewer->Connect();
        FIsConnected = true;
    } catch (...) {
        SetErrorTypeIfNone(8);
        throw;
    }
}

void TAbstractThread::DisconnectDVBViewer()
{
    if (!FIsConnected)
        return;
    FIsConnected = false;
    try {
        FDVBViewer->Disconnect();
    } catch (...) {
        // Nothing more is asked of DVBViewer; a failing goodbye changes no result.
    }
}

void TAbstractThread::LogStatisticsHead()
{
    LogLine(QStringLiteral("--------------Statistics----------------------"));
    LogLine(QStringLiteral("Nodes crawled: %1").arg(stNodeCount));
    LogLine(QStringLiteral("Missing Channel IDs: %1").arg(stMissingChannelIDs));
    LogLine(QStringLiteral("Missing Or Invalid Stop Times: %1").arg(stMissingOrInvalidStopTimes));
    LogLine(QStringLiteral("Missing Or Invalid Start Times: %1").arg(stMissingOrInvalidStartTimes));
    LogLine(QStringLiteral("Missing XMLTV IDs: %1").arg(stMissingXMLTVIDs));
}

void TAbstractThread::CheckMissingXMLTVIDs()
{
    if (stMissingXMLTVIDs == 0)
        return;
    ErrorType = 40;
    throw TavoException(ErrorLine(40) + QStringLiteral("\r\nFile: ") + CurrentFileName());
}

QString TAbstractThread::CurrentFileName() const
{
    if (FCurrentFileNo < 0 || FCurrentFileNo >= FFileNames.size())
        return {};
    return FFileNames.at(FCurrentFileNo);
}

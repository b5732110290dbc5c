#pragma once

#include "core/UJobSettings.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>

// One XMLTV file handed to the import, with the index of the job it belongs to.
struct TImportFile
{
    QString FileName;
    int JobIndex = 0;
};

// The pieces of a silent run that other parts of the program provide; main() installs them.
struct TSilentServices
{
    // Runs the grab jobs one after another and calls done on the main thread when the sequence ended;
    // a failure leaves ErrorType set.
    std::function<void(const TJobList& jobs, std::function<void()> done)> RunGrabSequence;
    // Creates the import thread for the files (not started). Raises when it cannot be created.
    std::function<QThread*(const QList<TImportFile>& files)> CreateImportThread;
    // Sends the e-mail report of the run (empty text on success).
    std::function<void(const QString& errString)> SendEmailReport;
    // Shows the tray icon of a silent run where there is a desktop.
    std::function<void()> ShowTrayIcon;
    // Empties the pairing list and DVBViewer's channel list before and after an import.
    std::function<void()> ClearChannelLists;
    // Creates the channel analysis for the files (not started), reading the destination's channel list.
    std::function<QThread*(const QList<TImportFile>& files)> CreatePairingThread;
    // Asks the running grab sequence to stop its worker; the sequence still calls its done.
    std::function<void()> StopGrabSequence;
};

// The orchestration of the silent run modes: grab, import, wake up and the end action. Everything runs on
// the main thread; workers report back through their end handlers and queued requests.
class TSilentRun final : public QObject
{
    Q_OBJECT

public:
    explicit TSilentRun(TSilentServices services, QObject* parent = nullptr);
    ~TSilentRun() override;

    bool SilentGrabEPG();
    // False when the import did not start; the end action has then already run.
    bool SilentImportEPG();
    // The headless pairing: the channel analysis, then the suggested pairings added and reported. False when it
    // did not start; the run has then ended already.
    bool SilentAutoPair();
    void InitializeSuspendTimer();
    void ExecuteEndAction(const QString& errString);
    // The system stops the run (signalName names how): the work stops as on a stop request and the run ends
    // through the exit request, with its log, but without the end action.
    void StopBySignal(const QString& signalName);
    // Finished has been emitted.
    bool HasFinished() const { return FFinished; }

    // The milliseconds between two wake-up ticks (a minute; tests shorten it).
    void SetTickInterval(int milliseconds) { timEndAction.setInterval(milliseconds); }
    // How long a freshly launched DVBViewer is given before the import talks to it.
    int LaunchSettleMilliseconds = 5000;

    // The error text the end action ran with; empty when the run succeeded.
    QString EndActionError;
    bool DVBViewerLaunched = false;
    int32_t TimerTick = 0;
    QPointer<QThread> ImportEPGThread;

signals:
    // The run is over; the program ends.
    void Finished();

private:
    void GrabSequenceDone(bool hadJobs);
    void PostExitRequest(bool joinImportThread);
    void ExitRequest(bool joinImportThread);
    void StartImportRequest();
    void ImportFinished();
    void AutoPairAnalysed();
    void TimerTicked();
    bool CheckRunningDVBViewer();
    bool LaunchDVBViewerWhenNeeded();
    void SuspendPC();
    void EndActionWithDVBViewer(const QString& errString);
    void Finish();

    TSilentServices FServices;
    QTimer timEndAction;
    QString FStopSignal;
    bool FGrabRunning = false;
    bool FExitPosted = false;
    bool FFinished = false;
};

// The XMLTV files of every job that takes part in imports, in job order.
QList<TImportFile> ImportableFiles(const TJobList& jobs);
// The folder of a program file, with a trailing "/".
QString ProgramFolderOf(const QString& fileName);
// Waits while the event loop goes on.
void Sleep(int milliseconds);
// Every job with a grabber program or URL, in job order.
TJobList GrabbableJobs(const TJobList& jobs);

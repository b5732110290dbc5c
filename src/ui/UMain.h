#pragma once

#include "app/USilentRun.h"
#include "jobs/UVThread.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class TBusyIndicator;
class QPushButton;
class QTimer;
class TfrmParingLog;
class TfrmTaskDialog;
class TfrmTavoLog;
class TJobListView;
class TVisualsStore;

// The windows and workers of other parts of the program that the main window opens and starts. A missing
// one leaves its command present, and using it says that this build does not have it.
struct TMainWindowServices
{
    // The channel analysis and the import of the files, reporting to the observer; created, not started.
    std::function<TVisualThread*(const QList<TImportFile>& files, TProgressObserver* observer)> CreatePairingThread;
    std::function<TVisualThread*(const QList<TImportFile>& files, TProgressObserver* observer)> CreateImportThread;
    // Empties DVBViewer's channel list, the XMLTV channel list and the pairing list.
    std::function<void()> ClearChannelLists;
    // The pairing window; returns true when it saved the pairings.
    std::function<bool(QWidget* parent)> ShowPairingWindow;
    std::function<void(QWidget* parent)> ShowOptionsWindow;
    std::function<void(QWidget* parent)> ShowAutomateWindow;
};

// The window of the interactive program: the job list and the five numbered steps. It exists only in
// interactive runs; settings and jobs are loaded before it is made, saved at each job change the user confirms
// (added, edited, removed, moved) and once more after it closed.
class TfrmMain final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(TMainWindowServices services = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TfrmTaskDialog* TaskDialog() const { return frmTaskDialog; }
    TfrmParingLog* ParingLog() const { return frmParingLog; }
    TfrmTavoLog* TavoLog() const { return frmTavoLog; }

    // Rebuilds every row from the job list; row i shows job i.
    void RefreshJobList();
    void RefreshStepButtons();

    bool ImportEPGThreadIsRunning = false;
    bool PairingThreadIsRunning = false;
    int32_t GrabThreadsRunning = 0;
    bool DVBViewerLaunched = false;
    bool PairingsSaved = false;
    QPointer<TVisualThread> ImportEPGThread;
    QPointer<TVisualThread> PairingThread;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectCommands();
    void RestoreVisuals();
    void SaveVisuals();
    void ApplyColumnWidths();
    void UpdateEditRemove();
    void SelectRow(int row);
    int SelectedRow() const;
    void SetRowTexts(int row);

    void btnAddClick();
    void btnEditClick();
    void btnRemoveClick();
    void JobDropped(int from, int to);
    void btnRunGrabbersClick();
    void btnChannelPairingClick();
    void btnTestImportClick();
    void btnViewLOGClick();
    void PairingDone();
    void ImportDone();
    void CleanUpAfterRun();

    TMainWindowServices FServices;
    std::unique_ptr<TVisualsStore> FVisuals;
    bool FApplyingColumns = false;

    TfrmTaskDialog* frmTaskDialog = nullptr;
    TfrmTavoLog* frmTavoLog = nullptr;
    TfrmParingLog* frmParingLog = nullptr;

    QLabel* llTavoDataFolder = nullptr;
    QPushButton* btnAbout = nullptr;
    TJobListView* lvXMLTVJobs = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnChannelPairing = nullptr;
    QPushButton* btnOptions = nullptr;
    QPushButton* btnTestImport = nullptr;
    QPushButton* btnAutomate = nullptr;
    QPushButton* btnRunGrabbers = nullptr;
    QPushButton* btnViewLOG = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnExit = nullptr;
    QLabel* lblStatus = nullptr;
    std::unique_ptr<TBusyIndicator> FBusy;
    // Ends the busy indication once a modal window's own event loop runs.
    QTimer* tiEndBusy = nullptr;
};

// Shown before the pairing window when DVBViewer listed no channel to pair with.
inline constexpr const char* NoDVBViewerChannelsText =
    "DVBViewer sent no TV or radio channels, so the DVBViewer side of the pairing window stays empty.\r\n"
    "Scan for channels in DVBViewer (or check its channel list), then run Channel Pairing again.";

// Whether a DVBViewer runs that is not the installation of the settings; its program folder in folder.
bool WrongDVBViewerRunning(QString* folder);
// Starts the DVBViewer of the settings without extra parameters and waits for it.
bool LaunchDVBViewer(const QString& fileName, QString* error);

#pragma once

#include "app/UOptionsValues.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// What the install window offers: DVBViewer alone (the options window, which has its own media server panel), or
// also the media server (the first start, for a user without DVBViewer on this computer).
enum class TInstallWays { iwDVBViewer, iwDVBViewerOrMediaServer };

// Finds where to import into. DVBViewer: the user browses to its program, "&Execute" starts it once to read its
// data folder and closes it again; only then "&OK" takes both over. The media server: its address, no DVBViewer
// needed; "&OK" as soon as there is an address and a port.
class TfrmInstall final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmInstall(QWidget* parent = nullptr, TInstallWays ways = TInstallWays::iwDVBViewerOrMediaServer);
    ~TfrmInstall() override;

    QString DVBViewerFileName() const;
    QString DVBViewerDataFolder() const;
    // The way chosen and its values.
    TInstallChoice Choice() const;

    // Seconds given to a freshly started DVBViewer before it is asked for its data folder.
    int SettleMilliseconds = 6000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* CreateDVBViewerPanel();
    QWidget* CreateMediaServerPanel();
    bool MediaServerChosen() const;
    TMediaServerAddress ServerAddress() const;
    void WayChosen();
    void UpdateOK();
    void BrowseClick();
    void ExecuteClick();
    // Starts DVBViewer, reads its data folder and closes it again; the error text, or empty on success.
    QString DetectDataFolder();

    bool FDataFolderFound = false;
    TRadioGroup* rgImportInto = nullptr;
    QWidget* pnlDVBViewer = nullptr;
    QWidget* pnlMediaServer = nullptr;
    QLineEdit* edtDVBViewerPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnExecute = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblDataFolder = nullptr;
    QLineEdit* edtIP = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnTestConnection = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReadMe = nullptr;
};

// Runs the install window; true with the user's choice when it was confirmed.
bool RunInstall(QWidget* parent, TInstallWays ways, TInstallChoice& choice);

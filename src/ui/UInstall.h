#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Finds the DVBViewer to import into: the user browses to its program, "&Execute" starts it once to read
// its data folder and closes it again; only then "&OK" takes both over.
class TfrmInstall final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmInstall(QWidget* parent = nullptr);
    ~TfrmInstall() override;

    QString DVBViewerFileName() const;
    QString DVBViewerDataFolder() const;

    // Seconds given to a freshly started DVBViewer before it is asked for its data folder.
    int SettleMilliseconds = 6000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BrowseClick();
    void ExecuteClick();
    // Starts DVBViewer, reads its data folder and closes it again; the error text, or empty on success.
    QString DetectDataFolder();

    QLineEdit* edtDVBViewerPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnExecute = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblDataFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReadMe = nullptr;
};

// Runs the install window; true with the two settings when it was confirmed.
bool RunInstall(QWidget* parent, QString& dataFolder, QString& fileName);

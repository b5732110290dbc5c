#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Builds the command line with which a scheduler (cron, a systemd timer, or the media server's task list)
// starts the program silently. It schedules nothing itself: the user copies the texts into the scheduler.
class TfrmAutomate final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAutomate(QWidget* parent = nullptr);
    ~TfrmAutomate() override;

    // The executable the texts name; the running program's by default.
    void SetExecutable(const QString& fileName);

private:
    void Recompute();
    void CopyField(QLineEdit* field);

    QString FExecutable;
    QButtonGroup* rgRunMode = nullptr;
    QLineEdit* edtMinutes = nullptr;
    QComboBox* cbEndAction = nullptr;
    QLineEdit* edtCommand = nullptr;
    QPushButton* btnCopyC = nullptr;
    QLineEdit* edtParameters = nullptr;
    QPushButton* btnCopyP = nullptr;
    QLineEdit* edtCommandLine = nullptr;
    QPushButton* btnCopyCommandLine = nullptr;
    QLabel* lblCrontab = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnHelpHowTo = nullptr;
    QPushButton* btnHelpWeb = nullptr;
    QPushButton* btnHelpTecnical = nullptr;
};

// The web page about automation that "Help (web)" opens.
inline constexpr const char* AutomateHelpURL = "https://manpages.debian.org/stable/cron/crontab.5.en.html";

// Runs the automate window modally.
void ShowAutomate(QWidget* parent);

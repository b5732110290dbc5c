#pragma once

#include <QDialog>

#include "app/USchedule.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;

// Builds the command line with which a scheduler (cron, a systemd timer, or the media server's task list)
// starts the program silently, for the user to copy; and writes a systemd service and timer pair that start the
// same command line on chosen days, with the list of the program's timers to remove them again.
class TfrmAutomate final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAutomate(QWidget* parent = nullptr);
    ~TfrmAutomate() override;

    // The executable the texts name; the running program's by default.
    void SetExecutable(const QString& fileName);

    // The schedule that "Create" would set up from the window's current choices.
    TScheduleRequest ScheduleRequest() const;

private:
    void Recompute();
    void CopyField(QLineEdit* field);
    void CopyField(QPlainTextEdit* field);
    unsigned ScheduleDays() const;
    void UpdateSchedulePreview();
    void UpdateCrontabExample();
    void CreateSchedule();
    void RefreshSchedules();
    void RemoveSchedule();
    void ShowOutcome(const QString& message, const QStringList& commands);

    QString FExecutable;
    QButtonGroup* rgRunMode = nullptr;
    QLineEdit* edtMinutes = nullptr;
    QComboBox* cbEndAction = nullptr;
    QLineEdit* edtCommand = nullptr;
    QPushButton* btnCopyC = nullptr;
    QLineEdit* edtParameters = nullptr;
    QPushButton* btnCopyP = nullptr;
    // Wrapped, as a command line with its data folder is wider than the window.
    QPlainTextEdit* edtCommandLine = nullptr;
    QPushButton* btnCopyCommandLine = nullptr;
    QLabel* lblCrontab = nullptr;
    QTimeEdit* tmeSchedule = nullptr;
    QCheckBox* chkDays[ScheduleDayCount] = {};
    QLabel* lblOnCalendar = nullptr;
    QLabel* lblScheduleNote = nullptr;
    QPushButton* btnCreateSchedule = nullptr;
    QPlainTextEdit* memScheduleResult = nullptr;
    QTreeWidget* lvSchedules = nullptr;
    QPushButton* btnRefreshSchedules = nullptr;
    QPushButton* btnRemoveSchedule = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnHelpHowTo = nullptr;
    QPushButton* btnHelpWeb = nullptr;
    QPushButton* btnHelpTecnical = nullptr;
};

// The web page about automation that "Help (web)" opens.
inline constexpr const char* AutomateHelpURL = "https://manpages.debian.org/stable/cron/crontab.5.en.html";

// Runs the automate window modally.
void ShowAutomate(QWidget* parent);

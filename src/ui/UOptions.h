#pragma once

#include "app/UOptionsValues.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class TCollapsiblePanel;
class TEditEx;
class TRadioGroup;

enum class TPasswordInput { piBullits, piText };

// "Global Options": edits the global settings, a collapsible panel per area. Apply and OK take the values over and
// save them to Config.ini at once; the passwords go back in their encrypted form.
class TfrmOptions final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Takes the fields over into the settings and saves them; false (after telling the user) when a field is not
    // valid. A save that fails is told, and the values taken stay.
    bool Apply();

    TPasswordInput PasswordInput = TPasswordInput::piBullits;
    TPasswordInput MailPasswordInput = TPasswordInput::piBullits;

private:
    void CreatePanels(QVBoxLayout* column);
    QWidget* CreateGeneral();
    QWidget* CreateDVBViewer();
    QWidget* CreateMediaServer();
    QWidget* CreateEmail();
    QWidget* CreateInstall();
    QWidget* CreateTechnical();
    void ConnectChanges();
    void RestorePanels();
    void SavePanels() const;

    TOptionsValues Values() const;
    void SetValues(const TOptionsValues& values);
    void UpdateSSLControls();
    void TogglePassword(QLineEdit* field, QPushButton* button, TPasswordInput& state);

    void BrowseLanguageClick();
    void TestConnectionClick();
    void DetectClientsClick();
    void SendTestEmailClick();
    void InstallClick();
    void EPGFormatEditorClick();

    // The values the window opened with; a list that shows no item (a setting out of its range) keeps its value.
    TOptionsValues FLoaded;
    QList<TCollapsiblePanel*> FPanels;
    TCollapsiblePanel* cpGeneral = nullptr;
    TCollapsiblePanel* cpDVBViewer = nullptr;
    TCollapsiblePanel* cpDVBViewerMediaServer = nullptr;
    TCollapsiblePanel* cpEMail = nullptr;
    TCollapsiblePanel* cpInstall = nullptr;
    TCollapsiblePanel* cpTecnical = nullptr;

    QCheckBox* cbDeleteOldEPG = nullptr;
    QCheckBox* cbCreateLOGFile = nullptr;
    QComboBox* coMaxLOGSize = nullptr;
    TRadioGroup* rgImportInto = nullptr;
    QPushButton* btnEPGFormatEditor = nullptr;

    QLineEdit* edtProgressMessagesTimeout = nullptr;
    QLineEdit* edtErrorMessagesTimeout = nullptr;
    QLineEdit* edtSleepWarningTimeout = nullptr;
    QLineEdit* edtCloseDVBViewerWarningTimeout = nullptr;
    QLineEdit* edtOSDMessageLanguage = nullptr;
    QPushButton* btnBrowseLanguage = nullptr;
    TRadioGroup* rgOnEndAction = nullptr;
    TEditEx* edtLaunchDVBViewerTimeOut = nullptr;

    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnTextBullits = nullptr;
    QLineEdit* edtIP = nullptr;
    TEditEx* edtPort = nullptr;
    QLineEdit* edtWaitForDMSTimeOut = nullptr;
    QCheckBox* chbInvokeAutoTimer = nullptr;
    QLineEdit* edtClientsToUpdate = nullptr;
    QPushButton* btnTestConnection = nullptr;
    QPushButton* btnDetectClients = nullptr;

    QCheckBox* chbActivateEmail = nullptr;
    TEditEx* edtSMTPServer = nullptr;
    QLineEdit* edtSMTPPort = nullptr;
    QCheckBox* chbAllowPlainSMTPPassword = nullptr;
    QCheckBox* chbSSLConnection = nullptr;
    QComboBox* cbSSLMethod = nullptr;
    QComboBox* cbUseTLS = nullptr;
    TEditEx* edtSenderEmail = nullptr;
    TEditEx* edtSMTPUserName = nullptr;
    TEditEx* edtSMTPPassword = nullptr;
    QPushButton* btnMailTextBullits = nullptr;
    TEditEx* edtToEmail = nullptr;
    QPushButton* btnSendTestEmail = nullptr;
    TRadioGroup* rgIncludeLogFile = nullptr;
    TRadioGroup* rgSendEmail = nullptr;

    QPushButton* btnInstall = nullptr;
    QLineEdit* edtParameters = nullptr;

    QSpinBox* edtXMLShunkSize = nullptr;
    QSpinBox* edtXMLShunkDelay = nullptr;

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnHelp = nullptr;
};

// Runs the options window modally.
void ShowOptions(QWidget* parent);

// "Test Connection" of the options and the install window: asks the media server for its version and the user's
// rights, and shows the answer. A failure is shown, and leaves the run's error alone.
void TestMediaServerConnection(QWidget* parent, const TMediaServerAddress& address);

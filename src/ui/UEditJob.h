#pragma once

#include "jobs/UEditJob.h"

#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TEditEx;

// The job editor: shows one job's values, switches controls on and off by the enabling rules after every
// change (AnyChange), and checks the values when closed with OK.
class TfrmEditJob final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmEditJob(QWidget* parent = nullptr);
    ~TfrmEditJob() override;

    void SetValues(const TEditJobValues& values);
    TEditJobValues Values() const;

    bool IsBullits() const { return FIsBullits; }

    // Opens the EPG format editor with a format file name and returns the name it ends with. Without one
    // the "&EPG Format Editor..." button stays disabled.
    static std::function<QString(QWidget* parent, const QString& formatFile)>& FormatEditor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectChanges();
    void AnyChange();
    void ApplyBullits();
    void OKClick();
    void BrowseXMLTVFile();
    void BrowseGrabber();
    void BrowseWorkingDirectory();
    void BrowseFormatFile();
    void BrowseLanguageFile(QLineEdit* field);
    void EPGFormatEditorClick();

    bool FIsBullits = false;
    bool FFilling = false;

    TEditEx* edtXMLTVData = nullptr;
    QPushButton* btnBrowseXMLTVFile = nullptr;
    TEditEx* edtGrabber = nullptr;
    QPushButton* btnBrowseGrabber = nullptr;
    QPushButton* btnTextBullits = nullptr;
    QCheckBox* chbEncryptURL = nullptr;
    QCheckBox* chbHideGrabber = nullptr;
    QCheckBox* chbDontImport = nullptr;
    TEditEx* edtParameters = nullptr;
    TEditEx* edtWorkingDirectory = nullptr;
    QPushButton* btnBrowseWorkingDirectory = nullptr;
    QGroupBox* rgXMLTVEngine = nullptr;
    QButtonGroup* FEngineButtons = nullptr;
    QCheckBox* cbStrictXML = nullptr;
    QLineEdit* edtFormatFile = nullptr;
    QPushButton* btnBrowseFormatFile = nullptr;
    QLineEdit* edtFormatLanguageFile = nullptr;
    QPushButton* btnBrowseFormatLanguageFile = nullptr;
    QLineEdit* edtExtraGenreSearch = nullptr;
    QPushButton* btnExtraGenreSearchBrowse = nullptr;
    QCheckBox* cbUsePCTimezone = nullptr;
    QLineEdit* edtTimezoneMinutes = nullptr;
    QCheckBox* cbTitleSelect = nullptr;
    QCheckBox* cbSubtitleSelect = nullptr;
    QCheckBox* cbDescriptionSelect = nullptr;
    QCheckBox* cbCalculateMissingStopTimes = nullptr;
    QCheckBox* cbMaxDurationIs = nullptr;
    QLineEdit* edtMaxDuration = nullptr;
    QComboBox* coXMLTVSubtitleMove = nullptr;
    QPushButton* btnEPGFormatEditor = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
};

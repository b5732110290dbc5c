/*
 * Edits one job in a modal dialog: builds the controls, fills them from a TEditJobValues with
 * SetValues and reads them back with Values. Every edit, tick, engine choice and combo change runs
 * AnyChange, which passes the current values to EditorEnabling and switches controls on and off by
 * the result. FFilling silences AnyChange while SetValues writes many controls at once, and a
 * single call follows at the end. OK runs ValidateEditor and, on failure, shows the message and
 * focuses the control it names by object name. The browse buttons go through the replaceable
 * FileDialogs table, and the format editor button calls the static FormatEditor function, which
 * stays empty until something assigns it.
 */
#include "ui/UEditJob.h"

#include "core/UFolders.h"
#include "jobs/UJobList.h"
#include "ui/UEditEx.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UMessageBoxes.h"
#include "ui/UScreenFit.h"
#include "ui/UVisuals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The bullet of the masked grabber field, whatever the style would draw.
const QString BulletStyle = QStringLiteral("lineedit-password-character: 8226;");

// Narrow "..." button; the object name lets findChild locate it, as OKClick does with the control
// an error names.
QPushButton* BrowseButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedWidth(32);
    return button;
}

// The buddy makes the label's & mnemonic move the focus to that widget.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// Returns the widget with its own type, so creating, naming and storing a control fit in one
// expression.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// A function-local static shared by every job editor; it stays empty until assigned, and both
// AnyChange and EPGFormatEditorClick test it before use.
std::function<QString(QWidget*, const QString&)>& TfrmEditJob::FormatEditor()
{
    static std::function<QString(QWidget*, const QString&)> editor;
    return editor;
}

// BuildControls must come before ConnectChanges, which needs the widgets; SetValues comes after,
// so its closing AnyChange applies the enabling rules to the defaults.
TfrmEditJob::TfrmEditJob(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditJob"));
    setWindowTitle(QStringLiteral("XMLTV Job Editor"));
    setModal(true);
    BuildControls();
    ConnectChanges();
    SetValues(NewJobEditorValues());
    RestoreWindowPosition(this, false);
}

TfrmEditJob::~TfrmEditJob()
{
    SaveWindowPosition(this, false);
}

void TfrmEditJob::BuildControls()
{
    edtXMLTVData = Named(new TEditEx(this), "edtXMLTVData");
    edtXMLTVData->SetHint(QStringLiteral("No path required if stored in Tavo Data Folder"));
    btnBrowseXMLTVFile = BrowseButton(this, "btnBrowseXMLTVFile");
    edtGrabber = Named(new TEditEx(this), "edtGrabber");
    edtGrabber->SetHint(QStringLiteral("MUST start with http:// or https:// in case of a URL"));
    // The character number is used only when ApplyBullits switches the echo mode to Password.
    edtGrabber->setStyleSheet(BulletStyle);
    btnBrowseGrabber = BrowseButton(this, "btnBrowseGrabber");
    btnTextBullits = Named(new QPushButton(QStringLiteral("&B"), this), "btnTextBullits");
    btnTextBullits->setFixedWidth(32);
    chbEncryptURL = Named(new QCheckBox(QStringLiteral("Save URL encr&ypted"), this), "chbEncryptURL");
    chbHideGrabber = Named(new QCheckBox(QStringLiteral("Hi&de Grabber"), this), "chbHideGrabber");
    chbDontImport = Named(new QCheckBox(QStringLiteral("Do&n't Import this file"), this), "chbDontImport");
    edtParameters = Named(new TEditEx(this), "edtParameters");
    edtParameters->SetHint(QStringLiteral("Refer to your grabber documentation"));
    edtWorkingDirectory = Named(new TEditEx(this), "edtWorkingDirectory");
    edtWorkingDirectory->SetHint(QStringLiteral("Can normally be left empty"));
    btnBrowseWorkingDirectory = BrowseButton(this, "btnBrowseWorkingDirectory");

    rgXMLTVEngine = Named(new QGroupBox(QStringLiteral("XMLTV File Reading Engine"), this), "rgXMLTVEngine");
    // Button ids 0, 1 and 2 follow the order of the list below; SetValues and Values cast between
    // these ids and TXMLTVEngine.
    FEngineButtons = new QButtonGroup(this);
    auto* engineLayout = new QVBoxLayout(rgXMLTVEngine);
    const QStringList engines = {QStringLiteral("Microso&ft MSXML DOM (for tests only)"),
                                 QStringLiteral("EasyXM&L SAX"), QStringLiteral("OX&ml SAX")};
    for (int i = 0; i < engines.size(); ++i) {
        auto* radio = new QRadioButton(engines.at(i), rgXMLTVEngine);
        // Names run rbXMLTVEngine0 to rbXMLTVEngine2, so a validation error can name a single
        // engine button.
        radio->setObjectName(QStringLiteral("rbXMLTVEngine") + QString::number(i));
        FEngineButtons->addButton(radio, i);
        engineLayout->addWidget(radio);
    }
    cbStrictXML = Named(new QCheckBox(QStringLiteral("Str&ict XML"), this), "cbStrictXML");

    // These three fields are read-only, so they change only through their browse buttons or the
    // format editor.
    edtFormatFile = Named(new QLineEdit(this), "edtFormatFile");
    edtFormatFile->setReadOnly(true);
    btnBrowseFormatFile = BrowseButton(this, "btnBrowseFormatFile");
    edtFormatLanguageFile = Named(new QLineEdit(this), "edtFormatLanguageFile");
    edtFormatLanguageFile->setReadOnly(true);
    btnBrowseFormatLanguageFile = BrowseButton(this, "btnBrowseFormatLanguageFile");
    edtExtraGenreSearch = Named(new QLineEdit(this), "edtExtraGenreSearch");
    edtExtraGenreSearch->setReadOnly(true);
    btnExtraGenreSearchBrowse = BrowseButton(this, "btnExtraGenreSearchBrowse");

    auto* gbTweaks = Named(new QGroupBox(QStringLiteral("Tweaks"), this), "gbTweaks");
    cbUsePCTimezone =
        Named(new QCheckBox(QStringLiteral("Use UTC and PC Local  Timezone"), gbTweaks), "cbUsePCTimezone");
    edtTimezoneMinutes = Named(new QLineEdit(gbTweaks), "edtTimezoneMinutes");
    edtTimezoneMinutes->setMaximumWidth(70);
    auto* gbSelect =
        Named(new QGroupBox(QStringLiteral("Select by Language (lang) attribute"), gbTweaks), "gbSelectByLanguage");
    cbTitleSelect = Named(new QCheckBox(QStringLiteral("title"), gbSelect), "cbTitleSelect");
    cbSubtitleSelect = Named(new QCheckBox(QStringLiteral("sub-title (SubHeader)"), gbSelect), "cbSubtitleSelect");
    cbDescriptionSelect = Named(new QCheckBox(QStringLiteral("desc (Description)"), gbSelect), "cbDescriptionSelect");
    auto* gbStop = Named(new QGroupBox(QStringLiteral("Missing stop times"), gbTweaks), "gbMissingStopTimes");
    cbCalculateMissingStopTimes =
        Named(new QCheckBox(QStringLiteral("Calculate"), gbStop), "cbCalculateMissingStopTimes");
    cbMaxDurationIs = Named(new QCheckBox(QStringLiteral("Max duration is (minutes):"), gbStop), "cbMaxDurationIs");
    edtMaxDuration = Named(new QLineEdit(gbStop), "edtMaxDuration");
    // Accepts only digits, including an empty field; a sign or a decimal point is refused as it is
    // typed.
    edtMaxDuration->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtMaxDuration));
    edtMaxDuration->setMaximumWidth(70);
    coXMLTVSubtitleMove = Named(new QComboBox(gbTweaks), "coXMLTVSubtitleMove");
    // The index of these entries is what Values stores as XMLTVSubtitleMove, so the order must not
    // change.
    coXMLTVSubtitleMove->addItems({QStringLiteral("Keep"), QStringLiteral("Delete"),
                                   QStringLiteral("Move to Start of Description"),
                                   QStringLiteral("Move to End of Description")});

    btnEPGFormatEditor = Named(new QPushButton(QStringLiteral("&EPG Format Editor..."), this), "btnEPGFormatEditor");
    btnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOK");
    // As the default button, OK is pressed by Enter while it is enabled.
    btnOK->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");

    // Files and grabber on top, the engine and format files in the middle, the tweaks below.
    auto* grid = new QGridLayout;
    // Column 1 takes all spare width; the labels in column 0 and the buttons in column 2 keep
    // their size.
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(Label(QStringLiteral("&XMLTV TV Data file :"), edtXMLTVData, this), row, 0);
    grid->addWidget(edtXMLTVData, row, 1);
    // The post-increment on the last widget of a row moves row on to the next line.
    grid->addWidget(btnBrowseXMLTVFile, row++, 2);
    grid->addWidget(Label(QStringLiteral("&Grabber executable/URL:"), edtGrabber, this), row, 0);
    grid->addWidget(edtGrabber, row, 1);
    auto* grabberButtons = new QHBoxLayout;
    grabberButtons->setSpacing(2);
    grabberButtons->addWidget(btnBrowseGrabber);
    grabberButtons->addWidget(btnTextBullits);
    grid->addLayout(grabberButtons, row++, 2);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chbEncryptURL);
    checks->addWidget(chbHideGrabber);
    checks->addWidget(chbDontImport);
    checks->addStretch();
    // The check boxes span columns 1 and 2, under the field and its buttons.
    grid->addLayout(checks, row++, 1, 1, 2);
    grid->addWidget(Label(QStringLiteral("Grabber &Parameters:"), edtParameters, this), row, 0);
    grid->addWidget(edtParameters, row++, 1);
    grid->addWidget(Label(QStringLiteral("Grabber &Working Directory:"), edtWorkingDirectory, this), row, 0);
    grid->addWidget(edtWorkingDirectory, row, 1);
    grid->addWidget(btnBrowseWorkingDirectory, row++, 2);

    auto* engineRow = new QHBoxLayout;
    engineRow->addWidget(rgXMLTVEngine);
    engineRow->addWidget(cbStrictXML, 0, Qt::AlignBottom);
    engineRow->addStretch();
    grid->addLayout(engineRow, row++, 0, 1, 3);
    // The buddy is the browse button, not the field: the field is read-only, so the mnemonic goes
    // to the control that can change it.
    grid->addWidget(Label(QStringLiteral("EPG Form&at file:"), btnBrowseFormatFile, this), row, 0);
    grid->addWidget(edtFormatFile, row, 1);
    grid->addWidget(btnBrowseFormatFile, row++, 2);
    grid->addWidget(Label(QStringLiteral("Format Lang&uage file:"), btnBrowseFormatLanguageFile, this), row, 0);
    grid->addWidget(edtFormatLanguageFile, row, 1);
    grid->addWidget(btnBrowseFormatLanguageFile, row++, 2);
    grid->addWidget(Label(QStringLiteral("Extra Gen&re Search Language file:"), btnExtraGenreSearchBrowse, this), row,
                    0);
    grid->addWidget(edtExtraGenreSearch, row, 1);
    grid->addWidget(btnExtraGenreSearchBrowse, row++, 2);

    auto* selectLayout = new QVBoxLayout(gbSelect);
    selectLayout->addWidget(cbTitleSelect);
    selectLayout->addWidget(cbSubtitleSelect);
    selectLayout->addWidget(cbDescriptionSelect);
    auto* stopLayout = new QGridLayout(gbStop);
    stopLayout->addWidget(cbCalculateMissingStopTimes, 0, 0, 1, 2);
    stopLayout->addWidget(cbMaxDurationIs, 1, 0);
    stopLayout->addWidget(edtMaxDuration, 1, 1);
    stopLayout->setRowStretch(2, 1);
    auto* tweaks = new QGridLayout(gbTweaks);
    tweaks->addWidget(cbUsePCTimezone, 0, 0);
    auto* zone = new QHBoxLayout;
    zone->addWidget(new QLabel(QStringLiteral("Adjust Time Zone by (minutes):"), gbTweaks));
    zone->addWidget(edtTimezoneMinutes);
    zone->addStretch();
    tweaks->addLayout(zone, 0, 1);
    tweaks->addWidget(gbSelect, 1, 0);
    tweaks->addWidget(gbStop, 1, 1);
    auto* subtitle = new QHBoxLayout;
    subtitle->addWidget(Label(QStringLiteral("Original XMLV sub-title (SubHeader):"), coXMLTVSubtitleMove, gbTweaks));
    subtitle->addWidget(coXMLTVSubtitleMove);
    subtitle->addStretch();
    tweaks->addLayout(subtitle, 2, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnEPGFormatEditor);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto* content = new QVBoxLayout;
    content->addLayout(grid);
    content->addWidget(gbTweaks);
    content->addStretch();
    // Taller than a small screen at a large scale: the fields scroll, OK, Cancel and Help stay in sight.
    SetScrollingLayout(this, content, buttons)->SetPreferredWidth(620);
}

void TfrmEditJob::ConnectChanges()
{
    // A range-for over a braced list needs one element type, so the TEditEx fields are cast to
    // QLineEdit* to match the others.
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(edtXMLTVData), static_cast<QLineEdit*>(edtGrabber),
          static_cast<QLineEdit*>(edtParameters), static_cast<QLineEdit*>(edtWorkingDirectory), edtFormatFile,
          edtFormatLanguageFile, edtExtraGenreSearch, edtTimezoneMinutes, edtMaxDuration})
        connect(edit, &QLineEdit::textChanged, this, &TfrmEditJob::AnyChange);
    for (QCheckBox* box : {chbHideGrabber, chbDontImport, cbStrictXML, cbUsePCTimezone, cbTitleSelect, cbSubtitleSelect,
                           cbDescriptionSelect, cbCalculateMissingStopTimes, cbMaxDurationIs})
        connect(box, &QCheckBox::toggled, this, &TfrmEditJob::AnyChange);
    // Ticking or unticking the encryption box also sets the bullet display to match, overriding
    // any earlier click on btnTextBullits.
    connect(chbEncryptURL, &QCheckBox::toggled, this, [this](bool checked) {
        FIsBullits = checked;
        ApplyBullits();
        AnyChange();
    });
    // idToggled fires for the button being switched off as well as the one switched on, so
    // AnyChange can run twice for one choice.
    connect(FEngineButtons, &QButtonGroup::idToggled, this, &TfrmEditJob::AnyChange);
    connect(coXMLTVSubtitleMove, &QComboBox::currentIndexChanged, this, &TfrmEditJob::AnyChange);

    // Toggling the bullets changes only how the grabber is shown, not a value, so AnyChange is not
    // called and OK is left as it is.
    connect(btnTextBullits, &QPushButton::clicked, this, [this] {
        FIsBullits = !FIsBullits;
        ApplyBullits();
    });
    connect(btnBrowseXMLTVFile, &QPushButton::clicked, this, &TfrmEditJob::BrowseXMLTVFile);
    connect(btnBrowseGrabber, &QPushButton::clicked, this, &TfrmEditJob::BrowseGrabber);
    connect(btnBrowseWorkingDirectory, &QPushButton::clicked, this, &TfrmEditJob::BrowseWorkingDirectory);
    connect(btnBrowseFormatFile, &QPushButton::clicked, this, &TfrmEditJob::BrowseFormatFile);
    connect(btnBrowseFormatLanguageFile, &QPushButton::clicked, this,
            [this] { BrowseLanguageFile(edtFormatLanguageFile); });
    connect(btnExtraGenreSearchBrowse, &QPushButton::clicked, this,
            [this] { BrowseLanguageFile(edtExtraGenreSearch); });
    connect(btnEPGFormatEditor, &QPushButton::clicked, this, &TfrmEditJob::EPGFormatEditorClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditJob::OKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(htEditJob); });
}

// FIsBullits is set directly because setChecked emits no toggled when the box already has that
// state, and the bullet display would then keep its old mode.
void TfrmEditJob::SetValues(const TEditJobValues& v)
{
    FFilling = true;
    edtXMLTVData->setText(v.XMLTVData);
    edtGrabber->setText(v.Grabber);
    chbEncryptURL->setChecked(v.EncryptURL);
    FIsBullits = v.EncryptURL;
    ApplyBullits();
    chbHideGrabber->setChecked(v.HideGrabber);
    chbDontImport->setChecked(v.DontImport);
    edtParameters->setText(v.Parameters);
    edtWorkingDirectory->setText(v.WorkingDirectory);
    // button returns null for an id outside 0 to 2; the engine selection then stays as it was.
    if (QAbstractButton* engine = FEngineButtons->button(static_cast<int>(v.XMLTVEngine)))
        engine->setChecked(true);
    cbStrictXML->setChecked(v.StrictXML);
    edtFormatFile->setText(v.FormatFile);
    edtFormatLanguageFile->setText(v.FormatLanguageFile);
    edtExtraGenreSearch->setText(v.ExtraGenreSearch);
    cbUsePCTimezone->setChecked(v.UsePCTimezone);
    edtTimezoneMinutes->setText(v.TimezoneMinutes);
    cbTitleSelect->setChecked(v.TitleSelect);
    cbSubtitleSelect->setChecked(v.SubtitleSelect);
    cbDescriptionSelect->setChecked(v.DescriptionSelect);
    cbCalculateMissingStopTimes->setChecked(v.CalculateMissingStopTimes);
    cbMaxDurationIs->setChecked(v.MaxDurationIs);
    edtMaxDuration->setText(v.MaxDuration);
    coXMLTVSubtitleMove->setCurrentIndex(v.XMLTVSubtitleMove);
    FFilling = false;
    // Runs once with FFilling cleared, so the enabling matches all the new values together.
    AnyChange();
}

TEditJobValues TfrmEditJob::Values() const
{
    TEditJobValues v;
    v.XMLTVData = edtXMLTVData->text();
    v.Grabber = edtGrabber->text();
    v.EncryptURL = chbEncryptURL->isChecked();
    v.HideGrabber = chbHideGrabber->isChecked();
    v.DontImport = chbDontImport->isChecked();
    v.Parameters = edtParameters->text();
    v.WorkingDirectory = edtWorkingDirectory->text();
    // checkedId is -1 when no engine button is checked; std::max maps that to 0, the first engine.
    v.XMLTVEngine = static_cast<TXMLTVEngine>(std::max(0, FEngineButtons->checkedId()));
    v.StrictXML = cbStrictXML->isChecked();
    v.FormatFile = edtFormatFile->text();
    v.FormatLanguageFile = edtFormatLanguageFile->text();
    v.ExtraGenreSearch = edtExtraGenreSearch->text();
    v.UsePCTimezone = cbUsePCTimezone->isChecked();
    v.TimezoneMinutes = edtTimezoneMinutes->text();
    v.TitleSelect = cbTitleSelect->isChecked();
    v.SubtitleSelect = cbSubtitleSelect->isChecked();
    v.DescriptionSelect = cbDescriptionSelect->isChecked();
    v.CalculateMissingStopTimes = cbCalculateMissingStopTimes->isChecked();
    v.MaxDurationIs = cbMaxDurationIs->isChecked();
    v.MaxDuration = edtMaxDuration->text();
    v.XMLTVSubtitleMove = coXMLTVSubtitleMove->currentIndex();
    return v;
}

void TfrmEditJob::AnyChange()
{
    // Skipped while SetValues writes controls, which would otherwise run the rules once per signal
    // with half-filled values.
    if (FFilling)
        return;
    const TEditJobEnabling e = EditorEnabling(Values());
    for (QWidget* w : {static_cast<QWidget*>(edtParameters), static_cast<QWidget*>(edtWorkingDirectory),
                       static_cast<QWidget*>(btnBrowseWorkingDirectory), static_cast<QWidget*>(chbHideGrabber)})
        w->setEnabled(e.GrabberProgram);
    chbEncryptURL->setEnabled(e.EncryptURL);
    chbDontImport->setEnabled(e.DontImport);
    for (QWidget* w : {static_cast<QWidget*>(rgXMLTVEngine), static_cast<QWidget*>(edtTimezoneMinutes),
                       static_cast<QWidget*>(cbUsePCTimezone), static_cast<QWidget*>(cbCalculateMissingStopTimes),
                       static_cast<QWidget*>(edtFormatFile), static_cast<QWidget*>(btnBrowseFormatFile),
                       static_cast<QWidget*>(edtFormatLanguageFile), static_cast<QWidget*>(btnBrowseFormatLanguageFile),
                       static_cast<QWidget*>(edtExtraGenreSearch), static_cast<QWidget*>(btnExtraGenreSearchBrowse),
                       static_cast<QWidget*>(cbTitleSelect), static_cast<QWidget*>(cbSubtitleSelect),
                       static_cast<QWidget*>(cbDescriptionSelect), static_cast<QWidget*>(coXMLTVSubtitleMove)})
        w->setEnabled(e.FileOptions);
    cbStrictXML->setEnabled(e.StrictXML);
    cbMaxDurationIs->setEnabled(e.MaxDurationIs);
    edtMaxDuration->setEnabled(e.MaxDuration);
    btnOK->setEnabled(e.OK);
    // The button follows only whether a format editor function has been assigned, not the job's
    // values.
    btnEPGFormatEditor->setEnabled(static_cast<bool>(FormatEditor()));
}

void TfrmEditJob::ApplyBullits()
{
    // Password mode shows the grabber as bullets; the button then offers &T to show text, and &B
    // to go back to bullets.
    edtGrabber->setEchoMode(FIsBullits ? QLineEdit::Password : QLineEdit::Normal);
    btnTextBullits->setText(FIsBullits ? QStringLiteral("&T") : QStringLiteral("&B"));
}

void TfrmEditJob::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Events sent by the window system, such as restoring a minimised window, skip the reset
    // below, so OK keeps the state the user's changes gave it.
    if (event->spontaneous())
        return;
    // OK becomes available only after a change.
    AnyChange();
    // AnyChange may have enabled OK; disabling it afterwards leaves OK off until the first change.
    btnOK->setEnabled(false);
    btnBrowseXMLTVFile->setFocus();
}

void TfrmEditJob::OKClick()
{
    // FocusControl is an object name, matched against the names Named gave the controls; an
    // unknown name just leaves the focus where it is.
    if (const std::optional<TEditJobError> error = ValidateEditor(Values())) {
        ErrorBox(this, error->Message);
        if (auto* control = findChild<QWidget*>(error->FocusControl))
            control->setFocus();
        return;
    }
    accept();
}

void TfrmEditJob::BrowseXMLTVFile()
{
    const QString file = FileDialogs().OpenFile(this, QStringLiteral("Select or key in TV data file"), DataFolder(),
                                                QLatin1String(GuideFilesFilter), QStringLiteral("xml"));
    // The chosen path goes through DataFolderRelative before it is shown, in line with the field's
    // hint.
    if (!file.isEmpty())
        edtXMLTVData->setText(DataFolderRelative(file));
}

void TfrmEditJob::BrowseGrabber()
{
    const QString file = FileDialogs().OpenProgram(this, QStringLiteral("Select Grabber Executable"), DataFolder());
    if (!file.isEmpty())
        edtGrabber->setText(DataFolderRelative(file));
}

void TfrmEditJob::BrowseWorkingDirectory()
{
    const QString folder = FileDialogs().PickFolder(this, QStringLiteral("Select Working Directory"), DataFolder());
    if (!folder.isEmpty())
        edtWorkingDirectory->setText(folder);
}

void TfrmEditJob::BrowseFormatFile()
{
    const QString file = FileDialogs().OpenFile(this, QStringLiteral("Select an EPG Format file"), EPGFormatsFolder(),
                                                QStringLiteral("EPG Format files (*.xml)"), QStringLiteral("xml"));
    // Only the file name is kept, since jobs look for their format files in the EPG formats
    // folder.
    if (!file.isEmpty())
        edtFormatFile->setText(QFileInfo(file).fileName());
}

void TfrmEditJob::BrowseLanguageFile(QLineEdit* field)
{
    const QString file =
        FileDialogs().OpenFile(this, QStringLiteral("Select an EPG Format Language file"), LanguageFolder(),
                               QStringLiteral("Language files (*.xml)"), QStringLiteral("xml"));
    // As with the format file, only the file name is stored in the field passed in.
    if (!file.isEmpty())
        field->setText(QFileInfo(file).fileName());
}

void TfrmEditJob::EPGFormatEditorClick()
{
    // The button is disabled while no editor is assigned; this guard also covers a call without
    // it.
    if (!FormatEditor())
        return;
    const QString name = FormatEditor()(this, edtFormatFile->text());
    // An empty name means the edited file is not in the EPG formats folder; an unchanged name
    // needs no question.
    if (name.isEmpty() || name == edtFormatFile->text())
        return;
    if (ConfirmBox(this, QStringLiteral("Use ") + name + QStringLiteral(" as new Format file?"))) {
        edtFormatFile->setText(name);
        // setText has already run AnyChange through textChanged; OK is then enabled in any case,
        // so the new name can be kept.
        btnOK->setEnabled(true);
    }
}

/*
 * Builds the Global Options dialog: six collapsible panels in a scrolling column, each filled by
 * its own Create function, with Help, OK, Cancel and Apply below. The constructor first loads a
 * TOptionsValues from the global settings into the controls, and only then connects every editing
 * control to enable Apply. Apply reads the controls back through Values, hands them to
 * ApplyOptionsValues and saves; OK closes only when Apply succeeded. Panel collapse state and
 * window position are read at construction and written in the destructor.
 * TestMediaServerConnection is also usable from other windows.
 */
#include "ui/UOptions.h"

#include "app/UEmail.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "core/UTranslations.h"
#include "delivery/uHTTPpost.h"
#include "platform/UPlatform.h"
#include "ui/UCollapsiblePanel.h"
#include "ui/UEditEx.h"
#include "ui/UEditJob.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UInstall.h"
#include "ui/UMessageBoxes.h"
#include "ui/USaveSettings.h"
#include "ui/UVisuals.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Returns the widget, so creating and naming fit in one expression. Panel object names set this
// way also form the keys of their saved collapse state in RestorePanels and SavePanels.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The pattern accepts only the digits 0 to 9, and its * also accepts an empty field, so a field
// can be cleared. No numeric range is checked here. The validator is parented to the field and is
// deleted with it.
QLineEdit* DigitsField(QLineEdit* field)
{
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    field->setMaximumWidth(80);
    return field;
}

// TEditEx is used wherever a hint text is wanted. It is also passed to DigitsField, which takes it
// as a QLineEdit.
TEditEx* HintField(QWidget* parent, const char* name, const QString& hint)
{
    auto* field = Named(new TEditEx(parent), name);
    field->SetHint(hint);
    return field;
}

// Sets the range and the step that the arrows move by. For example, with a step of 10 from a value
// of 20, one arrow press gives 30, kept inside minimum and maximum.
QSpinBox* ArrowsOnly(QSpinBox* box, int minimum, int maximum, int step)
{
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setMaximumWidth(100);
    // The text is read-only; the arrows and the arrow keys still change the value.
    box->findChild<QLineEdit*>()->setReadOnly(true);
    return box;
}

QPushButton* SmallButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = Named(new QPushButton(text, parent), name);
    button->setFixedWidth(28);
    return button;
}

// Zero margins keep a nested row flush with the other fields of the form. With stretch the widgets
// stay packed to the left. Without it the first widget takes the spare width, as the password
// field beside its toggle button does.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    if (stretch)
        layout->addStretch();
    return row;
}

const char* const CollapsedSuffix = ".Collapsed";

// The chosen item of a list, or the loaded value while the list shows none.
int32_t Chosen(int index, int32_t loaded)
{
    // For example, an index of -1 with a loaded value of 2 gives 2, while index 0 gives 0 whatever
    // was loaded.
    return index < 0 ? loaded : index;
}

} // namespace

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Global Options"));

    // The column has no parent until setWidget hands it to the scroll area, which then owns it.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(6, 6, 6, 6);
    CreatePanels(columnLayout);
    columnLayout->addStretch();
    auto* scroll = Named(new QScrollArea(this), "sbPanels");
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);

    btnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnApply = Named(new QPushButton(QStringLiteral("&Apply"), this), "btnApply");
    btnHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    // When Apply fails it has already shown the error box, so the dialog stays open with the
    // user's entries intact.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (Apply())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(htOptions); });

    // FLoaded is kept so that Values can fall back to the loaded index of any list that shows no
    // item.
    FLoaded = OptionsValuesFromSettings(GlobalSettings());
    SetValues(FLoaded);
    // SetValues changes the controls and they emit their change signals. Connecting only after it
    // keeps loading from counting as an edit.
    ConnectChanges();
    RestorePanels();
    UpdateSSLControls();
    // Apply starts disabled, whatever the steps above emitted.
    btnApply->setEnabled(false);

    // The width follows the content; on a screen too narrow for it the panels scroll sideways.
    // Collapsed panels hide their content, which then counts for nothing in the column's own size hint.
    int contentWidth = 520;
    // The widest panel content wins, with 520 as the floor. For example, contents of 480 and 610
    // give 610; add a scrollbar 17 wide and 40, and the window is 667 wide.
    for (const TCollapsiblePanel* panel : std::as_const(FPanels))
        contentWidth = qMax(contentWidth, panel->Content()->sizeHint().width());
    const int width = contentWidth + scroll->verticalScrollBar()->sizeHint().width() + 40;
    setMinimumHeight(300);
    resize(width, 640);
    // Called after resize, so any geometry it restores is applied on top of the computed default.
    RestoreWindowPosition(this, true);
}

// The dialog lives on the stack in ShowOptions, so this runs after every close, Cancel included.
// Position and panel states are saved either way.
TfrmOptions::~TfrmOptions()
{
    SaveWindowPosition(this, true);
    SavePanels();
}

void TfrmOptions::CreatePanels(QVBoxLayout* column)
{
    // panel is taken by reference so that the member pointer is set. FPanels keeps the panels in
    // column order, and RestorePanels, SavePanels and the width calculation walk that list.
    const auto add = [this, column](TCollapsiblePanel*& panel, const char* name, const QString& caption,
                                    QWidget* content) {
        panel = Named(new TCollapsiblePanel(caption), name);
        auto* layout = new QVBoxLayout(panel->Content());
        layout->setContentsMargins(8, 6, 8, 8);
        layout->addWidget(content);
        FPanels.append(panel);
        column->addWidget(panel);
    };
    add(cpGeneral, "cpGeneral", QStringLiteral("General"), CreateGeneral());
    add(cpDVBViewer, "cpDVBViewer", QStringLiteral("DVBViewer"), CreateDVBViewer());
    add(cpDVBViewerMediaServer, "cpDVBViewerMediaServer", QStringLiteral("DVBViewer Media Server"),
        CreateMediaServer());
    add(cpEMail, "cpEMail", QStringLiteral("E-mail notification"), CreateEmail());
    add(cpInstall, "cpInstall", QStringLiteral("Install"), CreateInstall());
    add(cpTecnical, "cpTecnical", QStringLiteral("Technical"), CreateTechnical());
}

QWidget* TfrmOptions::CreateGeneral()
{
    auto* page = new QWidget;
    cbDeleteOldEPG =
        Named(new QCheckBox(QStringLiteral("Delete Old External EPG prior to Import"), page), "cbDeleteOldEPG");
    cbCreateLOGFile = Named(new QCheckBox(QStringLiteral("Create LOG File"), page), "cbCreateLOGFile");
    coMaxLOGSize = Named(new QComboBox(page), "coMaxLOGSize");
    coMaxLOGSize->addItems(LogSizeItems());
    rgImportInto = Named(new TRadioGroup(QStringLiteral("Import XMLTV EPG Into"),
                                         {QStringLiteral("DVBViewer"), QStringLiteral("DVBViewer Media Server")}, page),
                         "rgImportInto");
    btnEPGFormatEditor = Named(new QPushButton(QStringLiteral("EPG Format Editor..."), page), "btnEPGFormatEditor");
    // Enabled only when FormatEditor() holds a callable; EPGFormatEditorClick checks it again
    // before calling.
    btnEPGFormatEditor->setEnabled(static_cast<bool>(TfrmEditJob::FormatEditor()));

    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbDeleteOldEPG, 0, 0, 1, 2);
    layout->addWidget(cbCreateLOGFile, 1, 0);
    layout->addWidget(Row(page, {new QLabel(QStringLiteral("Max Size (KB):"), page), coMaxLOGSize}), 1, 1);
    layout->addWidget(rgImportInto, 2, 0, 1, 2);
    layout->addWidget(btnEPGFormatEditor, 3, 0, Qt::AlignLeft);
    connect(btnEPGFormatEditor, &QPushButton::clicked, this, &TfrmOptions::EPGFormatEditorClick);
    return page;
}

QWidget* TfrmOptions::CreateDVBViewer()
{
    auto* page = new QWidget;
    edtProgressMessagesTimeout = DigitsField(Named(new QLineEdit(page), "edtProgressMessagesTimeout"));
    edtErrorMessagesTimeout = DigitsField(Named(new QLineEdit(page), "edtErrorMessagesTimeout"));
    edtSleepWarningTimeout = DigitsField(Named(new QLineEdit(page), "edtSleepWarningTimeout"));
    edtCloseDVBViewerWarningTimeout = DigitsField(Named(new QLineEdit(page), "edtCloseDVBViewerWarningTimeout"));
    edtOSDMessageLanguage = Named(new QLineEdit(page), "edtOSDMessageLanguage");
    // Read-only, so only BrowseLanguageClick fills it, and it holds just a file name from the
    // language folder.
    edtOSDMessageLanguage->setReadOnly(true);
    btnBrowseLanguage = SmallButton(page, "btnBrowseLanguage", QStringLiteral("..."));
    rgOnEndAction =
        Named(new TRadioGroup(QStringLiteral("On Tavo End Action do"),
                              {QStringLiteral("Nothing"), QStringLiteral("Close DVBViewer if launched by Tavo"),
                               QStringLiteral("Always close DVBViewer")},
                              page),
              "rgOnEndAction");
    edtLaunchDVBViewerTimeOut = HintField(page, "edtLaunchDVBViewerTimeOut", QStringLiteral("Min 60"));
    DigitsField(edtLaunchDVBViewerTimeOut);

    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Timeout for OSD Progress Messages (Sec):"), edtProgressMessagesTimeout);
    form->addRow(QStringLiteral("Timeout for OSD Error Messages (Sec):"), edtErrorMessagesTimeout);
    form->addRow(QStringLiteral("Timeout for OSD Standby/Hibernate (Sec):"), edtSleepWarningTimeout);
    form->addRow(QStringLiteral("Timeout for OSD Close DVBViewer warning (Sec):"), edtCloseDVBViewerWarningTimeout);
    form->addRow(QStringLiteral("OSD Message Language:"), Row(page, {edtOSDMessageLanguage, btnBrowseLanguage}, false));
    form->addRow(rgOnEndAction);
    form->addRow(QStringLiteral("Launch DVBViewer TimeOut (Sec):"), edtLaunchDVBViewerTimeOut);
    connect(btnBrowseLanguage, &QPushButton::clicked, this, &TfrmOptions::BrowseLanguageClick);
    return page;
}

QWidget* TfrmOptions::CreateMediaServer()
{
    auto* page = new QWidget;
    edtUsername = Named(new QLineEdit(page), "edtUsername");
    edtPassword = Named(new QLineEdit(page), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    btnTextBullits = SmallButton(page, "btnTextBullits", QStringLiteral("T"));
    edtIP = Named(new QLineEdit(page), "edtIP");
    edtPort = HintField(page, "edtPort", QStringLiteral("Required!"));
    DigitsField(edtPort);
    edtWaitForDMSTimeOut = DigitsField(Named(new QLineEdit(page), "edtWaitForDMSTimeOut"));
    chbInvokeAutoTimer =
        Named(new QCheckBox(QStringLiteral("Call Auto Timer after Import"), page), "chbInvokeAutoTimer");
    edtClientsToUpdate = Named(new QLineEdit(page), "edtClientsToUpdate");
    btnTestConnection = Named(new QPushButton(QStringLiteral("Test Connection"), page), "btnTestConnection");
    btnDetectClients = Named(new QPushButton(QStringLiteral("Detect Clients"), page), "btnDetectClients");

    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Username:"), edtUsername);
    form->addRow(QStringLiteral("Password:"), Row(page, {edtPassword, btnTextBullits}, false));
    form->addRow(QStringLiteral("IP/Machine:"), edtIP);
    form->addRow(QStringLiteral("Port (Required!):"), edtPort);
    form->addRow(QStringLiteral("TimeOut for DMS to process imported EPG (minutes):"), edtWaitForDMSTimeOut);
    form->addRow(chbInvokeAutoTimer);
    auto* clientsLabel =
        new QLabel(QStringLiteral("DVBViewer Clients (pc names) to update after import (Separate by comma):"), page);
    clientsLabel->setWordWrap(true);
    form->addRow(clientsLabel);
    form->addRow(edtClientsToUpdate);
    form->addRow(Row(page, {btnTestConnection, btnDetectClients}));
    // Each password field has its own state member, so the two toggle buttons work independently.
    connect(btnTextBullits, &QPushButton::clicked, this,
            [this] { TogglePassword(edtPassword, btnTextBullits, PasswordInput); });
    connect(btnTestConnection, &QPushButton::clicked, this, &TfrmOptions::TestConnectionClick);
    connect(btnDetectClients, &QPushButton::clicked, this, &TfrmOptions::DetectClientsClick);
    return page;
}

QWidget* TfrmOptions::CreateEmail()
{
    auto* page = new QWidget;
    chbActivateEmail = Named(new QCheckBox(QStringLiteral("Activate E-mail notification"), page), "chbActivateEmail");

    auto* server = Named(new QGroupBox(QStringLiteral("E-mail server (SMTP)"), page), "gbSMTPServer");
    edtSMTPServer = HintField(server, "edtSMTPServer", QStringLiteral("SMTP-Server address (Host)"));
    edtSMTPPort = DigitsField(Named(new QLineEdit(server), "edtSMTPPort"));
    // Without it the password only goes out over TLS: STARTTLS or smtps.
    chbAllowPlainSMTPPassword =
        Named(new QCheckBox(QStringLiteral("Allow password without TLS"), server), "chbAllowPlainSMTPPassword");
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(QStringLiteral("SMTP-Server:"), edtSMTPServer);
    serverForm->addRow(QStringLiteral("Port:"), edtSMTPPort);
    serverForm->addRow(chbAllowPlainSMTPPassword);

    auto* ssl = Named(new QGroupBox(QStringLiteral("SSL encryption"), page), "gbSSL");
    chbSSLConnection = Named(new QCheckBox(QStringLiteral("Use"), ssl), "chbSSLConnection");
    cbSSLMethod = Named(new QComboBox(ssl), "cbSSLMethod");
    // The item order matters. Values stores the chosen index, and SendTestEmailClick passes
    // currentIndex as SSLMethod directly, so reordering these items changes what stored indexes
    // mean.
    cbSSLMethod->addItems({QStringLiteral("TLS v1"), QStringLiteral("SSL v3"), QStringLiteral("SSL v23")});
    cbUseTLS = Named(new QComboBox(ssl), "cbUseTLS");
    // Like the method list, the position of each item is what gets stored and sent as UseTLS.
    cbUseTLS->addItems({QStringLiteral("No support"), QStringLiteral("Implicit"), QStringLiteral("Require"),
                        QStringLiteral("Explicit")});
    auto* sslForm = new QFormLayout(ssl);
    sslForm->addRow(chbSSLConnection);
    sslForm->addRow(QStringLiteral("Method:"), cbSSLMethod);
    sslForm->addRow(QStringLiteral("TLS:"), cbUseTLS);

    edtSenderEmail = HintField(page, "edtSenderEmail", QStringLiteral(" Your own E-mail address at SMTP-Server"));
    edtSMTPUserName = HintField(page, "edtSMTPUserName", QStringLiteral("SMTP-Server user name"));
    edtSMTPPassword = HintField(page, "edtSMTPPassword", QStringLiteral("SMTP-Server password"));
    edtSMTPPassword->setEchoMode(QLineEdit::Password);
    btnMailTextBullits = SmallButton(page, "btnMailTextBullits", QStringLiteral("T"));
    edtToEmail = HintField(page, "edtToEmail", QStringLiteral("Any E-mail(s). Separate using , or ;"));
    btnSendTestEmail = Named(new QPushButton(QStringLiteral("Send test E-mail"), page), "btnSendTestEmail");
    rgIncludeLogFile =
        Named(new TRadioGroup(QStringLiteral("Include log file"),
                              {QStringLiteral("Never"), QStringLiteral("On error"), QStringLiteral("Always")}, page),
              "rgIncludeLogFile");
    rgSendEmail = Named(
        new TRadioGroup(QStringLiteral("Send E-mail"), {QStringLiteral("On error"), QStringLiteral("Always")}, page),
        "rgSendEmail");

    auto* groups = new QHBoxLayout;
    // The server group takes three parts of the width and the SSL group two.
    groups->addWidget(server, 3);
    groups->addWidget(ssl, 2);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sender E-mail:"), edtSenderEmail);
    form->addRow(QStringLiteral("User name:"), edtSMTPUserName);
    form->addRow(QStringLiteral("Password"), Row(page, {edtSMTPPassword, btnMailTextBullits}, false));
    form->addRow(QStringLiteral("To:"), edtToEmail);
    auto* radios = new QHBoxLayout;
    radios->addWidget(rgIncludeLogFile);
    radios->addWidget(rgSendEmail);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chbActivateEmail);
    layout->addLayout(groups);
    layout->addLayout(form);
    layout->addWidget(btnSendTestEmail, 0, Qt::AlignLeft);
    layout->addLayout(radios);

    // The SSL method and TLS lists are only editable while Use is checked; the constructor calls
    // UpdateSSLControls once to match the loaded state.
    connect(chbSSLConnection, &QCheckBox::toggled, this, [this] { UpdateSSLControls(); });
    connect(btnMailTextBullits, &QPushButton::clicked, this,
            [this] { TogglePassword(edtSMTPPassword, btnMailTextBullits, MailPasswordInput); });
    connect(btnSendTestEmail, &QPushButton::clicked, this, &TfrmOptions::SendTestEmailClick);
    return page;
}

QWidget* TfrmOptions::CreateInstall()
{
    auto* page = new QWidget;
    btnInstall = Named(new QPushButton(QStringLiteral("Install..."), page), "btnInstall");
    edtParameters = Named(new QLineEdit(page), "edtParameters");
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(Row(page, {btnInstall}));
    form->addRow(QStringLiteral("DVBViewer.exe Parameters:"), edtParameters);
    connect(btnInstall, &QPushButton::clicked, this, &TfrmOptions::InstallClick);
    return page;
}

QWidget* TfrmOptions::CreateTechnical()
{
    auto* page = new QWidget;
    edtXMLShunkSize =
        ArrowsOnly(Named(new QSpinBox(page), "edtXMLShunkSize"), ChunkSizeMin, ChunkSizeMax, ChunkSizeStep);
    edtXMLShunkDelay =
        ArrowsOnly(Named(new QSpinBox(page), "edtXMLShunkDelay"), ChunkDelayMin, ChunkDelayMax, ChunkDelayStep);
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Chunk Size:"), edtXMLShunkSize);
    form->addRow(QStringLiteral("Chunk Delay:"), edtXMLShunkDelay);
    return page;
}

void TfrmOptions::ConnectChanges()
{
    const auto changed = [this] { btnApply->setEnabled(true); };
    // findChildren picks up every control of the dialog, so a control added to a panel enables
    // Apply with no extra code, as long as it exists before this runs. A spin box's inner line
    // edit is skipped, since valueChanged below already covers it.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        if (!qobject_cast<QSpinBox*>(field->parentWidget()))
            connect(field, &QLineEdit::textChanged, this, changed);
    }
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, changed);
    for (QComboBox* box : findChildren<QComboBox*>())
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    for (TRadioGroup* group : findChildren<TRadioGroup*>())
        connect(group, &TRadioGroup::ItemIndexChanged, this, changed);
    for (QSpinBox* box : findChildren<QSpinBox*>())
        connect(box, &QSpinBox::valueChanged, this, changed);
}

void TfrmOptions::RestorePanels()
{
    // Without a store, or without a saved key, the value stays 1, so a panel starts collapsed.
    // Only 0 or false, in any case and with spaces trimmed, expands it. For example, " False "
    // expands the panel, while "no" leaves it collapsed.
    for (TCollapsiblePanel* panel : std::as_const(FPanels)) {
        QString value = QStringLiteral("1");
        if (TVisualsStore* store = Visuals())
            value = store->Ini().ReadString(objectName(), panel->objectName() + QLatin1String(CollapsedSuffix), value);
        const QString lower = value.trimmed().toLower();
        panel->SetCollapsed(!(lower == QLatin1String("0") || lower == QLatin1String("false")));
    }
}

void TfrmOptions::SavePanels() const
{
    // Without a store nothing is written, and panels start collapsed again next time.
    TVisualsStore* store = Visuals();
    if (!store)
        return;
    for (const TCollapsiblePanel* panel : FPanels) {
        store->Ini().WriteString(objectName(), panel->objectName() + QLatin1String(CollapsedSuffix),
                                 panel->Collapsed() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TOptionsValues TfrmOptions::Values() const
{
    // Text fields go out as the strings typed. The list and radio indexes go through Chosen, so a
    // control showing no item keeps its loaded value.
    TOptionsValues v;
    v.DeleteOldEPG = cbDeleteOldEPG->isChecked();
    v.CreateLOGFile = cbCreateLOGFile->isChecked();
    v.MaxLOGSizeIndex = Chosen(coMaxLOGSize->currentIndex(), FLoaded.MaxLOGSizeIndex);
    v.EPGDestination = Chosen(rgImportInto->ItemIndex(), FLoaded.EPGDestination);
    v.ProgressMessagesTimeout = edtProgressMessagesTimeout->text();
    v.ErrorMessagesTimeout = edtErrorMessagesTimeout->text();
    v.SleepWarningTimeout = edtSleepWarningTimeout->text();
    v.CloseDVBViewerWarningTimeout = edtCloseDVBViewerWarningTimeout->text();
    v.OSDMessageLanguage = edtOSDMessageLanguage->text();
    v.OnEndAction = Chosen(rgOnEndAction->ItemIndex(), FLoaded.OnEndAction);
    v.LaunchDVBViewerTimeOut = edtLaunchDVBViewerTimeOut->text();
    v.UserName = edtUsername->text();
    v.Password = edtPassword->text();
    v.IP = edtIP->text();
    v.Port = edtPort->text();
    v.WaitForDMSTimeOut = edtWaitForDMSTimeOut->text();
    v.InvokeAutoTimer = chbInvokeAutoTimer->isChecked();
    v.ClientsToUpdate = edtClientsToUpdate->text();
    v.ActivateEmail = chbActivateEmail->isChecked();
    v.SMTPServer = edtSMTPServer->text();
    v.SMTPPort = edtSMTPPort->text();
    v.SSLConnection = chbSSLConnection->isChecked();
    v.SSLMethodIndex = Chosen(cbSSLMethod->currentIndex(), FLoaded.SSLMethodIndex);
    v.UseTLSIndex = Chosen(cbUseTLS->currentIndex(), FLoaded.UseTLSIndex);
    v.AllowPlainSMTPPassword = chbAllowPlainSMTPPassword->isChecked();
    v.SenderEmail = edtSenderEmail->text();
    v.SMTPUserName = edtSMTPUserName->text();
    v.SMTPPassword = edtSMTPPassword->text();
    v.ToEmail = edtToEmail->text();
    v.IncludeLogFileIndex = Chosen(rgIncludeLogFile->ItemIndex(), FLoaded.IncludeLogFileIndex);
    v.SendEmailIndex = Chosen(rgSendEmail->ItemIndex(), FLoaded.SendEmailIndex);
    v.DVBViewerParameters = edtParameters->text();
    v.XMLShunkSize = edtXMLShunkSize->value();
    v.XMLShunkDelay = edtXMLShunkDelay->value();
    return v;
}

void TfrmOptions::SetValues(const TOptionsValues& v)
{
    // Each setter emits the control's change signal, which is why the constructor connects those
    // signals only after this call.
    cbDeleteOldEPG->setChecked(v.DeleteOldEPG);
    cbCreateLOGFile->setChecked(v.CreateLOGFile);
    coMaxLOGSize->setCurrentIndex(v.MaxLOGSizeIndex);
    rgImportInto->SetItemIndex(v.EPGDestination);
    edtProgressMessagesTimeout->setText(v.ProgressMessagesTimeout);
    edtErrorMessagesTimeout->setText(v.ErrorMessagesTimeout);
    edtSleepWarningTimeout->setText(v.SleepWarningTimeout);
    edtCloseDVBViewerWarningTimeout->setText(v.CloseDVBViewerWarningTimeout);
    edtOSDMessageLanguage->setText(v.OSDMessageLanguage);
    rgOnEndAction->SetItemIndex(v.OnEndAction);
    edtLaunchDVBViewerTimeOut->setText(v.LaunchDVBViewerTimeOut);
    edtUsername->setText(v.UserName);
    edtPassword->setText(v.Password);
    edtIP->setText(v.IP);
    edtPort->setText(v.Port);
    edtWaitForDMSTimeOut->setText(v.WaitForDMSTimeOut);
    chbInvokeAutoTimer->setChecked(v.InvokeAutoTimer);
    edtClientsToUpdate->setText(v.ClientsToUpdate);
    chbActivateEmail->setChecked(v.ActivateEmail);
    edtSMTPServer->setText(v.SMTPServer);
    edtSMTPPort->setText(v.SMTPPort);
    chbSSLConnection->setChecked(v.SSLConnection);
    cbSSLMethod->setCurrentIndex(v.SSLMethodIndex);
    cbUseTLS->setCurrentIndex(v.UseTLSIndex);
    chbAllowPlainSMTPPassword->setChecked(v.AllowPlainSMTPPassword);
    edtSenderEmail->setText(v.SenderEmail);
    edtSMTPUserName->setText(v.SMTPUserName);
    edtSMTPPassword->setText(v.SMTPPassword);
    edtToEmail->setText(v.ToEmail);
    rgIncludeLogFile->SetItemIndex(v.IncludeLogFileIndex);
    rgSendEmail->SetItemIndex(v.SendEmailIndex);
    edtParameters->setText(v.DVBViewerParameters);
    edtXMLShunkSize->setValue(v.XMLShunkSize);
    edtXMLShunkDelay->setValue(v.XMLShunkDelay);
}

bool TfrmOptions::Apply()
{
    try {
        // Read before ApplyOptionsValues changes the settings, so the callback can reload the
        // language that was in use.
        const QString previous = GlobalSettings().OSDMessageLanguage;
        ApplyOptionsValues(Values(), GlobalSettings(), [&previous](const QString& fileName) {
            try {
                LoadTranslations(LanguageFolder(), fileName);
            } catch (const TavoException&) {
                // Loading empties the store first: the language in use comes back.
                try {
                    LoadTranslations(LanguageFolder(), previous);
                } catch (const TavoException&) {
                }
                // The error from the fallback is swallowed, so the first failure is what reaches
                // the outer catch. The error box then shows it and Apply returns false.
                throw;
            }
        });
    } catch (const TavoException& e) {
        ErrorBox(this, e.Message());
        return false;
    }
    // The warning does not stop the apply; the values are already taken.
    if (MissingPortWarning(GlobalSettings(), RecordingServiceRunning()))
        WarningBox(this, QString::fromLatin1(MissingPortWarningText));
    btnApply->setEnabled(false);
    // Taken is taken: a save that fails has said so, and the values stay for the next save.
    SaveConfirmedSettings(this);
    return true;
}

void TfrmOptions::UpdateSSLControls()
{
    cbSSLMethod->setEnabled(chbSSLConnection->isChecked());
    cbUseTLS->setEnabled(chbSSLConnection->isChecked());
}

void TfrmOptions::TogglePassword(QLineEdit* field, QPushButton* button, TPasswordInput& state)
{
    // Flips the state. While the text is hidden the button reads T, offering plain text; while it
    // is shown the button reads B, offering bullets.
    state = state == TPasswordInput::piBullits ? TPasswordInput::piText : TPasswordInput::piBullits;
    const bool bullits = state == TPasswordInput::piBullits;
    field->setEchoMode(bullits ? QLineEdit::Password : QLineEdit::Normal);
    button->setText(bullits ? QStringLiteral("T") : QStringLiteral("B"));
}

void TfrmOptions::BrowseLanguageClick()
{
    // With no OpenFile dialog set, the button does nothing.
    if (!FileDialogs().OpenFile)
        return;
    const QString fileName =
        FileDialogs().OpenFile(this, QStringLiteral("Select an OSD Message Language file"), LanguageFolder(),
                               QStringLiteral("Language files (*.xml)"), QStringLiteral("xml"));
    if (!fileName.isEmpty())
        edtOSDMessageLanguage->setText(QFileInfo(fileName).fileName());
}

void TfrmOptions::TestConnectionClick()
{
    // Tests what is typed in the fields, even before Apply has been pressed.
    TestMediaServerConnection(
        this, TMediaServerAddress{edtIP->text(), edtPort->text(), edtUsername->text(), edtPassword->text()});
}

void TfrmOptions::DetectClientsClick()
{
    // A failed fetch marks the run's error. The value is restored in the catch because detecting
    // clients from the window is no part of a run.
    const int32_t runError = ErrorType;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const TGlobalSettings& settings = GlobalSettings();
        // The address is built from the saved global settings, not from the fields, so edits to
        // the media server panel take effect here only after Apply.
        const auto access = CreateDMSAccess(DMSAddressFromSettings(settings, DecryptString(settings.Password)));
        TDMSClient client(*access, [](const QString&) {});
        const QStringList targets = client.ClientTargets();
        QApplication::restoreOverrideCursor();
        // The detected targets are merged with the names already typed in the field.
        edtClientsToUpdate->setText(MergeClientNames(targets, edtClientsToUpdate->text()));
    } catch (const TavoException& e) {
        QApplication::restoreOverrideCursor();
        ErrorType = runError;
        ErrorBox(this, e.Message());
    }
}

void TfrmOptions::SendTestEmailClick()
{
    try {
        TEmailData mail;
        mail.SMTPServer = edtSMTPServer->text();
        // OptionInteger can throw here before the wait cursor is set, which is why the catch
        // checks for an override cursor before restoring one.
        mail.SMTPPort = OptionInteger(edtSMTPPort->text(), QString::fromLatin1(SMTPPortField));
        mail.SSLConnection = chbSSLConnection->isChecked();
        mail.UseTLS = cbUseTLS->currentIndex();
        mail.SSLMethod = cbSSLMethod->currentIndex();
        mail.AllowPlainSMTPPassword = chbAllowPlainSMTPPassword->isChecked();
        mail.SenderEmail = edtSenderEmail->text();
        mail.SMTPUserName = edtSMTPUserName->text();
        mail.SMTPPassword = edtSMTPPassword->text();
        mail.ToEmail = edtToEmail->text();
        mail.Subject = QStringLiteral("Test Email from Tavo");
        mail.SenderApp = QStringLiteral("Tavo");
        mail.Priority = TMessagePriority::mpNormal;
        mail.Body = QStringList{QStringLiteral("This is a test message from Tavo")};
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // leftOut holds the lines added to the success text, such as a refused recipient; an empty
        // list gives the plain success text.
        const QStringList leftOut = mail.Send();
        QApplication::restoreOverrideCursor();
        // No log is kept here: a recipient skipped or refused, or a password sent without TLS, is told in the
        // box itself.
        QString text = QStringLiteral("Test E-Mail sent\r\nPlease check your inbox");
        if (!leftOut.isEmpty())
            text += QStringLiteral("\r\n\r\n") + leftOut.join(QStringLiteral("\r\n"));
        InformationBox(this, text);
    } catch (const TavoException& e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ErrorBox(this, e.Message());
    }
}

// The media server has its own panel here: the install window only looks for DVBViewer.
void TfrmOptions::InstallClick()
{
    TInstallChoice choice;
    if (!RunInstall(this, TInstallWays::iwDVBViewer, choice))
        return;
    // The install choice goes straight into the global settings and is saved at once, without
    // passing through Apply.
    ApplyInstallChoice(choice, GlobalSettings());
    SaveConfirmedSettings(this);
}

void TfrmOptions::EPGFormatEditorClick()
{
    if (TfrmEditJob::FormatEditor())
        TfrmEditJob::FormatEditor()(this, QStringLiteral("Default.xml"));
}

void TestMediaServerConnection(QWidget* parent, const TMediaServerAddress& address)
{
    // A fetch that fails marks the run's error; a test from a window is no part of a run.
    const int32_t runError = ErrorType;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto access = CreateDMSAccess(TDMSAddress{address.IP, address.Port, address.UserName, address.Password});
        // An empty version reply gives an empty version text instead of being parsed.
        const QString versionReply = access->Get(QStringLiteral("api/version.html"));
        const QString version = versionReply.isEmpty() ? QString() : DMSVersionText(versionReply);
        const QString rights = ParseDMSRights(access->Get(QStringLiteral("api/status2.html")));
        QApplication::restoreOverrideCursor();
        // For example, a version text V with rights full gives V, then a line reading rights=full,
        // shown as a success. Any other rights value is shown as an error, even though the
        // connection worked.
        const QString report = version + QStringLiteral("\r\nrights=") + rights;
        if (rights.compare(QLatin1String("full"), Qt::CaseInsensitive) == 0)
            InformationBox(parent, QStringLiteral("Succes!\r\n") + report);
        else
            ErrorBox(parent, QStringLiteral("Connection OK:\r\n") + report + QStringLiteral("\r\n") + ErrorLine(35));
    } catch (const TavoException& e) {
        QApplication::restoreOverrideCursor();
        ErrorType = runError;
        ErrorBox(parent, e.Message());
    }
}

void ShowOptions(QWidget* parent)
{
    // exec runs the dialog modally; when it returns, the destructor saves its position and panel
    // states.
    TfrmOptions options(parent);
    options.exec();
}

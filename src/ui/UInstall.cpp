/*
 * Lets the user choose where guide data is imported: a viewer program on this computer, or a media
 * server reached by its address. TfrmInstall builds both panels and shows one at a time. WayChosen
 * switches the panels, and UpdateOK enables OK only when the visible way is complete. On each
 * non-spontaneous show the fields are refilled from the global settings. For the local way, OK
 * depends on FDataFolderFound, which only a successful Execute sets: DetectDataFolder starts the
 * program, waits, reads its data folder and closes it. RunInstall shows the window modally and,
 * when the user confirms, copies Choice out.
 */
#include "ui/UInstall.h"

#include "app/USilentRun.h"
#include "core/UDVBViewerAccess.h"
#include "core/USettings.h"
#include "ui/UBusyIndicator.h"
#include "ui/UCollapsiblePanel.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UMain.h"
#include "ui/UMessageBoxes.h"
#include "ui/UOptions.h"
#include "ui/UScreenFit.h"
#include "ui/UVisuals.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The data folder label shows this until a folder is known. DVBViewerDataFolder returns the
// label's text, so before detection it reports this text.
const QString UnknownFolder = QStringLiteral("Unknown - Click Execute to detect.");

// The header: a gradient from pale green to white with two lines of text, wrapped where the window is narrow.
class TInstallHeader final : public QWidget
{
public:
    TInstallHeader(QWidget* parent, QString first, QString second)
        : QWidget(parent), FFirst(std::move(first)), FSecond(std::move(second))
    {
        // The height is fixed but comes from heightForWidth at the width the layout gives, so
        // wrapped lines get their rows.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Below about twenty average characters, the lines would wrap into a tall, narrow strip.
        setMinimumWidth(fontMetrics().averageCharWidth() * 20);
    }

    // As wide as the longer line, which the window should show whole where the screen has room.
    QSize sizeHint() const override
    {
        const int width = std::max(fontMetrics().horizontalAdvance(FFirst), fontMetrics().horizontalAdvance(FSecond));
        // The width is the longer line plus one Margin on each side, and the height follows from
        // that width.
        return QSize(width + 2 * Margin, heightForWidth(width + 2 * Margin));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The room is 10000 pixels tall, so only the width decides the wrapping. Its width is kept
        // at 1 or more for widths under 11.
        const QRect room(0, 0, std::max(1, width - 2 * Margin), 10000);
        const int first = fontMetrics().boundingRect(room, Qt::TextWordWrap, FFirst).height();
        const int second = fontMetrics().boundingRect(room, Qt::TextWordWrap, FSecond).height();
        return std::max(52, first + second + 3 * Margin);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(0xC0, 0xDC, 0xC0));
        gradient.setColorAt(1, Qt::white);
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::black);
        QRect room = rect().adjusted(Margin, Margin, -Margin, -Margin);
        const QRect first = painter.boundingRect(room, Qt::TextWordWrap, FFirst);
        painter.drawText(room, Qt::TextWordWrap, FFirst);
        // The second line starts one Margin below the wrapped bottom of the first, matching the
        // height that heightForWidth reserves.
        room.setTop(first.bottom() + Margin);
        painter.drawText(room, Qt::TextWordWrap, FSecond);
    }

private:
    static constexpr int Margin = 5;
    QString FFirst;
    QString FSecond;
};

TInstallHeader* Header(QWidget* parent, TInstallWays ways)
{
    // The options window's way names only the program. The first start names the server too.
    if (ways == TInstallWays::iwDVBViewer)
        return new TInstallHeader(parent, QStringLiteral("Tavo needs to know where DVBViewer.exe is."),
                                  QStringLiteral("Browse to the DVBViewer.exe you want to import XMLTV EPG into."));
    return new TInstallHeader(parent, QStringLiteral("Tavo needs to know where to import XMLTV EPG into."),
                              QStringLiteral("Browse to DVBViewer.exe on this computer, or give the address of a "
                                             "DVBViewer Media Server."));
}

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TfrmInstall::TfrmInstall(QWidget* parent, TInstallWays ways) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(QStringLiteral("Install Tavo (Zevu Riredu RAVIZ)"));
    setModal(true);

    auto* header = Header(this, ways);
    header->setObjectName(QStringLiteral("pnlHeader"));
    rgImportInto =
        Named(new TRadioGroup(QStringLiteral("Import XMLTV EPG Into"),
                              {QStringLiteral("DVBViewer on this computer"), QStringLiteral("DVBViewer Media Server")},
                              this, true),
              "rgImportInto");
    // Item 0 is the program on this computer. With the group hidden for iwDVBViewer it stays 0, so
    // that way always uses the program panel.
    rgImportInto->SetItemIndex(0);
    rgImportInto->setVisible(ways == TInstallWays::iwDVBViewerOrMediaServer);
    pnlDVBViewer = CreateDVBViewerPanel();
    pnlMediaServer = CreateMediaServerPanel();
    btnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOK");
    // OK stays disabled until UpdateOK finds the visible way complete.
    btnOK->setEnabled(false);
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnReadMe = Named(new QPushButton(QStringLiteral("&Read Me!"), this), "btnReadMe");

    auto* choice = new QVBoxLayout;
    choice->setContentsMargins(10, 10, 10, 0);
    choice->addWidget(rgImportInto);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 4, 10, 10);
    buttons->addWidget(btnReadMe);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* content = new QVBoxLayout;
    content->addWidget(header);
    content->addLayout(choice);
    content->addWidget(pnlDVBViewer);
    content->addWidget(pnlMediaServer);
    content->addStretch();
    // The first window a user sees must fit a small screen at a large scale too.
    SetScrollingLayout(this, content, buttons)->SetPreferredWidth(500);
    // Zero margins on the window's layout let the header reach the window's edges. The inner
    // layouts set their own margins.
    layout()->setContentsMargins(0, 0, 0, 0);

    connect(rgImportInto, &TRadioGroup::ItemIndexChanged, this, &TfrmInstall::WayChosen);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnReadMe, &QPushButton::clicked, this, [] { ShowHelpTopic(htReadMe); });
    // The signal fires only on later changes, so this call shows the right panel, sets the default
    // button and sets OK's state once.
    WayChosen();
    RestoreWindowPosition(this, false);
}

QWidget* TfrmInstall::CreateDVBViewerPanel()
{
    auto* panel = Named(new QWidget(this), "pnlDVBViewer");
    edtDVBViewerPath = Named(new QLineEdit(panel), "edtDVBViewerPath");
    // The field is read-only, so the path comes only from Browse or from the settings.
    edtDVBViewerPath->setReadOnly(true);
    btnBrowse = Named(new QPushButton(QStringLiteral("..."), panel), "btnBrowse");
    btnBrowse->setFixedWidth(32);
    btnExecute = Named(new QPushButton(QStringLiteral("&Execute"), panel), "btnExecute");
    lblStatus = Named(new QLabel(panel), "lblStatus");
    lblDataFolder = Named(new QLabel(panel), "lblDataFolder");
    lblDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 4);
    grid->addWidget(new QLabel(QStringLiteral("DVBViewer.exe:"), panel), 0, 0);
    grid->addWidget(edtDVBViewerPath, 0, 1);
    grid->addWidget(btnBrowse, 0, 2);
    auto* execute = new QHBoxLayout;
    execute->addWidget(btnExecute);
    execute->addWidget(lblStatus, 1);
    grid->addLayout(execute, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("DVBViewer Data Folder:"), panel), 2, 0);
    grid->addWidget(lblDataFolder, 2, 1, 1, 2);

    connect(btnBrowse, &QPushButton::clicked, this, &TfrmInstall::BrowseClick);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmInstall::ExecuteClick);
    // Execute needs a path, and this keeps its state in step as the path changes.
    connect(edtDVBViewerPath, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnExecute->setEnabled(!text.isEmpty()); });
    return panel;
}

QWidget* TfrmInstall::CreateMediaServerPanel()
{
    auto* panel = Named(new QWidget(this), "pnlMediaServer");
    edtIP = Named(new QLineEdit(panel), "edtIP");
    edtPort = Named(new QLineEdit(panel), "edtPort");
    // Only digits are allowed, but the pattern also accepts an empty field, which UpdateOK rejects
    // separately.
    edtPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtPort));
    edtPort->setMaximumWidth(80);
    edtUsername = Named(new QLineEdit(panel), "edtUsername");
    edtPassword = Named(new QLineEdit(panel), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    btnTestConnection = Named(new QPushButton(QStringLiteral("&Test Connection"), panel), "btnTestConnection");
    btnTestConnection->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* form = new QFormLayout(panel);
    form->setContentsMargins(10, 10, 10, 4);
    form->addRow(QStringLiteral("IP/Machine:"), edtIP);
    form->addRow(QStringLiteral("Port (Required!):"), edtPort);
    form->addRow(QStringLiteral("Username:"), edtUsername);
    form->addRow(QStringLiteral("Password:"), edtPassword);
    form->addRow(QString(), btnTestConnection);

    // Only the address and the port decide OK. The username and password may stay empty.
    for (QLineEdit* field : {edtIP, edtPort})
        connect(field, &QLineEdit::textChanged, this, &TfrmInstall::UpdateOK);
    // The test uses the fields as they stand now, not the saved settings.
    connect(btnTestConnection, &QPushButton::clicked, this,
            [this] { TestMediaServerConnection(this, ServerAddress()); });
    return panel;
}

TfrmInstall::~TfrmInstall()
{
    SaveWindowPosition(this, false);
}

QString TfrmInstall::DVBViewerFileName() const
{
    return edtDVBViewerPath->text();
}

QString TfrmInstall::DVBViewerDataFolder() const
{
    return lblDataFolder->text();
}

bool TfrmInstall::MediaServerChosen() const
{
    // Index 1 is the second item, the media server.
    return rgImportInto->ItemIndex() == 1;
}

TMediaServerAddress TfrmInstall::ServerAddress() const
{
    // Only the address is trimmed. The port, username and password go on exactly as typed.
    return TMediaServerAddress{edtIP->text().trimmed(), edtPort->text(), edtUsername->text(), edtPassword->text()};
}

TInstallChoice TfrmInstall::Choice() const
{
    // Only the chosen way's fields are filled. The others keep TInstallChoice's defaults.
    TInstallChoice choice;
    choice.MediaServer = MediaServerChosen();
    if (choice.MediaServer) {
        choice.Server = ServerAddress();
    } else {
        choice.DVBViewerDataFolder = DVBViewerDataFolder();
        choice.DVBViewerFileName = DVBViewerFileName();
    }
    return choice;
}

void TfrmInstall::WayChosen()
{
    const bool server = MediaServerChosen();
    pnlDVBViewer->setVisible(!server);
    pnlMediaServer->setVisible(server);
    // The window is refitted to the panel now shown.
    FitToContent(this);
    // Enter browses for DVBViewer; with the media server's fields filled in it confirms.
    btnBrowse->setDefault(!server);
    btnOK->setDefault(server);
    UpdateOK();
}

void TfrmInstall::UpdateOK()
{
    // An IP of "  " trims to empty and keeps OK disabled. The local way needs a detected folder: a
    // path taken from the settings alone does not enable OK.
    if (MediaServerChosen())
        btnOK->setEnabled(!edtIP->text().trimmed().isEmpty() && !edtPort->text().isEmpty());
    else
        btnOK->setEnabled(FDataFolderFound);
}

void TfrmInstall::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when the window is restored
    // from minimized. Refilling the fields then would drop what the user typed.
    if (event->spontaneous())
        return;
    const TGlobalSettings& settings = GlobalSettings();
    edtDVBViewerPath->setText(settings.DVBViewerFileName);
    // Set directly because setText with unchanged text emits no textChanged, so the connected
    // lambda would not run.
    btnExecute->setEnabled(!settings.DVBViewerFileName.isEmpty());
    lblDataFolder->setText(settings.DVBViewerDataFolder.isEmpty() ? UnknownFolder : settings.DVBViewerDataFolder);
    // The server's fields as the options window reads them, the password decrypted.
    const TOptionsValues values = OptionsValuesFromSettings(GlobalSettings());
    edtIP->setText(values.IP);
    edtPort->setText(values.Port);
    edtUsername->setText(values.UserName);
    edtPassword->setText(values.Password);
}

void TfrmInstall::BrowseClick()
{
    const QString file =
        FileDialogs().OpenProgram(this, QStringLiteral("Browse to dvbviever.exe"), QStringLiteral("/"));
    // An empty result means the dialog was cancelled, and the current path is kept.
    if (!file.isEmpty())
        edtDVBViewerPath->setText(file);
}

void TfrmInstall::ExecuteClick()
{
    // The check runs again after each OK, so the loop ends only when no instance is running or the
    // user cancels.
    while (DVBViewerIsRunning()) {
        if (!OkCancelBox(this, QStringLiteral("Please close running DVBViewer.")))
            return;
    }
    const QString error = DetectDataFolder();
    // On success OK is re-evaluated. On failure FDataFolderFound keeps its earlier value and the
    // error is shown.
    if (error.isEmpty()) {
        FDataFolderFound = true;
        UpdateOK();
    } else {
        ErrorBox(this, error);
    }
}

QString TfrmInstall::DetectDataFolder()
{
    // Starting DVBViewer and giving it time to settle takes seconds: the wait is shown, and the buttons that
    // would start a second detection stay locked meanwhile.
    TBusyIndicator busy(lblStatus);
    busy.Show(QStringLiteral("Starting DVBViewer to read its data folder, please wait..."));
    btnExecute->setEnabled(false);
    btnBrowse->setEnabled(false);
    // The guard re-enables the buttons on every return below, the early error returns included.
    // Execute is enabled again only if a path is still present.
    const auto unlock = qScopeGuard([this] {
        btnExecute->setEnabled(!edtDVBViewerPath->text().isEmpty());
        btnBrowse->setEnabled(true);
    });
    QString error;
    if (!LaunchDVBViewer(edtDVBViewerPath->text(), &error))
        return QStringLiteral("Failed to launch DVBViewer\r\n") + error;
    // Waits SettleMilliseconds, 6000 by default, that is six seconds, before the freshly started
    // program is asked anything.
    Sleep(SettleMilliseconds);
    TDVBViewerAccess* access = DVBViewerAccess();
    try {
        // The label gets the folder before closing is tried. After a close failure the label shows
        // the folder, but the returned error leaves FDataFolderFound unchanged.
        lblDataFolder->setText(access->DataFolder());
    } catch (const std::exception&) {
        return QStringLiteral("Failed to connect to DVBViewer using interface IDVBViewer2\r\nIs the DVBViewer version "
                              "is too old?");
    }
    try {
        access->SendCommand(DVBViewerCmdClose);
    } catch (const std::exception&) {
        return QStringLiteral("Failed to close DVBViewer!");
    }
    // ExecuteClick takes empty text as success.
    return QString();
}

bool RunInstall(QWidget* parent, TInstallWays ways, TInstallChoice& choice)
{
    // The window lives on the stack: exec runs it modally, and its destructor saves its position
    // when RunInstall returns.
    TfrmInstall install(parent, ways);
    if (install.exec() != QDialog::Accepted)
        return false;
    choice = install.Choice();
    return true;
}

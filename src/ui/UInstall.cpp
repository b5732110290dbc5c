#include "ui/UInstall.h"

#include "app/USilentRun.h"
#include "core/UDVBViewerAccess.h"
#include "core/USettings.h"
#include "ui/UBusyIndicator.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UMain.h"
#include "ui/UMessageBoxes.h"
#include "ui/UVisuals.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString UnknownFolder = QStringLiteral("Unknown - Click Execute to detect.");

// The header: a gradient from pale green to white with two lines of text.
class TInstallHeader final : public QWidget
{
public:
    explicit TInstallHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(52); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(0xC0, 0xDC, 0xC0));
        gradient.setColorAt(1, Qt::white);
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::black);
        const int ascent = painter.fontMetrics().ascent();
        painter.drawText(5, 10 + ascent, QStringLiteral("Tavo needs to know where DVBViewer.exe is."));
        painter.drawText(5, 30 + ascent,
                         QStringLiteral("Browse to the DVBViewer.exe you want to import XMLTV EPG into."));
    }
};

} // namespace

TfrmInstall::TfrmInstall(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(QStringLiteral("Install Tavo (Zevu Riredu RAVIZ)"));
    setModal(true);

    auto* header = new TInstallHeader(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    edtDVBViewerPath = new QLineEdit(this);
    edtDVBViewerPath->setObjectName(QStringLiteral("edtDVBViewerPath"));
    edtDVBViewerPath->setReadOnly(true);
    edtDVBViewerPath->setMinimumWidth(380);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(32);
    btnBrowse->setDefault(true);
    btnExecute = new QPushButton(QStringLiteral("&Execute"), this);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblDataFolder = new QLabel(this);
    lblDataFolder->setObjectName(QStringLiteral("lblDataFolder"));
    lblDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnReadMe = new QPushButton(QStringLiteral("&Read Me!"), this);
    btnReadMe->setObjectName(QStringLiteral("btnReadMe"));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 10, 10, 4);
    grid->addWidget(new QLabel(QStringLiteral("DVBViewer.exe:"), this), 0, 0);
    grid->addWidget(edtDVBViewerPath, 0, 1);
    grid->addWidget(btnBrowse, 0, 2);
    auto* execute = new QHBoxLayout;
    execute->addWidget(btnExecute);
    execute->addWidget(lblStatus, 1);
    grid->addLayout(execute, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("DVBViewer Data Folder:"), this), 2, 0);
    grid->addWidget(lblDataFolder, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 4, 10, 10);
    buttons->addWidget(btnReadMe);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnBrowse, &QPushButton::clicked, this, &TfrmInstall::BrowseClick);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmInstall::ExecuteClick);
    connect(edtDVBViewerPath, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnExecute->setEnabled(!text.isEmpty()); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnReadMe, &QPushButton::clicked, this, [] { ShowHelpTopic(htReadMe); });
    RestoreWindowPosition(this, false);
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

void TfrmInstall::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const TGlobalSettings& settings = GlobalSettings();
    edtDVBViewerPath->setText(settings.DVBViewerFileName);
    btnExecute->setEnabled(!settings.DVBViewerFileName.isEmpty());
    lblDataFolder->setText(settings.DVBViewerDataFolder.isEmpty() ? UnknownFolder : settings.DVBViewerDataFolder);
}

void TfrmInstall::BrowseClick()
{
    const QString file =
        FileDialogs().OpenProgram(this, QStringLiteral("Browse to dvbviever.exe"), QStringLiteral("/"));
    if (!file.isEmpty())
        edtDVBViewerPath->setText(file);
}

void TfrmInstall::ExecuteClick()
{
    while (DVBViewerIsRunning()) {
        if (!OkCancelBox(this, QStringLiteral("Please close running DVBViewer.")))
            return;
    }
    const QString error = DetectDataFolder();
    if (error.isEmpty())
        btnOK->setEnabled(true);
    else
        ErrorBox(this, error);
}

QString TfrmInstall::DetectDataFolder()
{
    // Starting DVBViewer and giving it time to settle takes seconds: the wait is shown, and the buttons that
    // would start a second detection stay locked meanwhile.
    TBusyIndicator busy(lblStatus);
    busy.Show(QStringLiteral("Starting DVBViewer to read its data folder, please wait..."));
    btnExecute->setEnabled(false);
    btnBrowse->setEnabled(false);
    const auto unlock = qScopeGuard([this] {
        btnExecute->setEnabled(!edtDVBViewerPath->text().isEmpty());
        btnBrowse->setEnabled(true);
    });
    QString error;
    if (!LaunchDVBViewer(edtDVBViewerPath->text(), &error))
        return QStringLiteral("Failed to launch DVBViewer\r\n") + error;
    Sleep(SettleMilliseconds);
    TDVBViewerAccess* access = DVBViewerAccess();
    try {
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
    return QString();
}

bool RunInstall(QWidget* parent, QString& dataFolder, QString& fileName)
{
    TfrmInstall install(parent);
    if (install.exec() != QDialog::Accepted)
        return false;
    dataFolder = install.DVBViewerDataFolder();
    fileName = install.DVBViewerFileName();
    return true;
}

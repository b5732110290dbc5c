#include "ui/UStartupUi.h"

#include "core/UMessages.h"
#include "ui/UMain.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace {

// Message windows for code below the windows.
class TWidgetMessages final : public TUserMessages
{
public:
    void ShowInformation(const QString& heading, const QString& text) override
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Tavo"), heading, QMessageBox::Ok);
        box.setInformativeText(text);
        box.exec();
    }
    void ShowError(const QString& heading, const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tavo"), heading, QMessageBox::Ok);
        box.setInformativeText(text);
        box.exec();
    }
};

TWidgetMessages WidgetMessages;

} // namespace

TWidgetStartupUi::TWidgetStartupUi()
{
    SetUserMessages(&WidgetMessages);
}

TWidgetStartupUi::~TWidgetStartupUi()
{
    SetUserMessages(nullptr);
}

void TWidgetStartupUi::ShowErrorBox(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Tavo"), text);
}

void TWidgetStartupUi::ShowInformationBox(const QString& text)
{
    QMessageBox::information(nullptr, QStringLiteral("Tavo"), text);
}

void TWidgetStartupUi::CreateHelpManager()
{
}

void TWidgetStartupUi::ApplyDefaultFont()
{
    if (QFontDatabase::families().contains(QStringLiteral("Segoe UI")))
        QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavo"));
}

void TWidgetStartupUi::CreateMainWindow()
{
    FMainWindow = std::make_unique<TfrmMain>();
}

bool TWidgetStartupUi::RunInstallWindow(QString& dataFolder, QString& fileName)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Install Tavo"));
    auto* layout = new QFormLayout(&dialog);
    auto* edtFileName = new QLineEdit(&dialog);
    auto* edtDataFolder = new QLineEdit(&dialog);
    layout->addRow(QStringLiteral("DVBViewer program:"), edtFileName);
    layout->addRow(QStringLiteral("DVBViewer data folder:"), edtDataFolder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted || edtFileName->text().isEmpty() || edtDataFolder->text().isEmpty())
        return false;
    fileName = edtFileName->text();
    dataFolder = edtDataFolder->text();
    return true;
}

void TWidgetStartupUi::ShowMainWindow()
{
    if (FMainWindow) {
        FMainWindow->RefreshJobList();
        FMainWindow->show();
    }
}

void TWidgetStartupUi::ShowTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!tiSilent) {
        tiSilent = std::make_unique<QSystemTrayIcon>();
        tiSilent->setToolTip(QStringLiteral("Tavo"));
    }
    tiSilent->show();
    tiSilent->showMessage(QStringLiteral("Tavo"), QStringLiteral("RirizaVIVEZ working"));
}

#include "ui/UFileDialogs.h"

#include <QFileDialog>

namespace {

QString OpenWithDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                       const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString SaveWithDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                       const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString PickWithDialog(QWidget* parent, const QString& title, const QString& folder)
{
    // Qt's folder dialog always offers a button for a new folder.
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

TFileDialogs Default()
{
    return TFileDialogs{OpenWithDialog, PickWithDialog, SaveWithDialog};
}

TFileDialogs Dialogs = Default();

} // namespace

TFileDialogs& FileDialogs()
{
    return Dialogs;
}

void ResetFileDialogs()
{
    Dialogs = Default();
}

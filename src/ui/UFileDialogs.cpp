/*
 * Keeps a replaceable table of file dialog functions (open file, open program, pick folder, save
 * file) that FileDialogs returns by reference and ResetFileDialogs restores to the Qt dialogs
 * below. Each default opens a modal QFileDialog, sized by SizeToContent, and returns the first
 * selected path or an empty string. The program dialog adds TProgramFilter, which hides every file
 * but executables while a programs filter is selected.
 */
#include "ui/UFileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace {

// Qt's own dialog (where the desktop offers none) opens small and cuts names and dates: it opens larger, within
// the screen, and its list's columns follow their content whenever a folder has been read.
void SizeToContent(QFileDialog& dialog)
{
    // expandedTo keeps the larger size in each direction: a hint of 600×700 becomes 860×700.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(860, 520)));
    auto* files = dialog.findChild<QFileSystemModel*>();
    // Without a file system model there are no columns to fit, so only the size is set.
    if (!files)
        return;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&dialog] {
        if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
            details->header()->resizeSections(QHeaderView::ResizeToContents);
    });
}

QString OpenWithDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                       const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    SizeToContent(dialog);
    // Cancel or an empty selection gives an empty string, which callers take as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString SaveWithDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                       const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With this option the dialog does not ask before an existing file is chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultSuffix);
    SizeToContent(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString OpenProgramWithDialog(QWidget* parent, const QString& title, const QString& folder)
{
    const std::unique_ptr<QFileDialog> dialog = CreateProgramDialog(parent, title, folder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}

QString PickWithDialog(QWidget* parent, const QString& title, const QString& folder)
{
    // Qt's folder dialog always offers a button for a new folder.
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    SizeToContent(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

TFileDialogs Default()
{
    // The order must follow the field order of TFileDialogs, which this brace list fills by
    // position.
    return TFileDialogs{OpenWithDialog, OpenProgramWithDialog, PickWithDialog, SaveWithDialog};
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

TProgramFilter::TProgramFilter(QFileDialog* dialog) : QSortFilterProxyModel(dialog), FDialog(dialog)
{
    connect(dialog, &QFileDialog::filterSelected, this, [this] { invalidateFilter(); });
}

bool TProgramFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QString selected = FDialog->selectedNameFilter();
    // Any other filter, such as all files, shows every row.
    if (selected != QLatin1String(ProgramsFilterName) && selected != QLatin1String(ProgramsFilter))
        return true;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files)
        return true;
    const QFileInfo info = files->fileInfo(files->index(sourceRow, 0, sourceParent));
    // Folders stay visible so the user can still move through them.
    return info.isDir() || info.isExecutable();
}

std::unique_ptr<QFileDialog> CreateProgramDialog(QWidget* parent, const QString& title, const QString& folder)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder);
    // Qt applies a proxy model only to its own dialog, so the native dialog is switched off here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QLatin1String(ProgramsFilter), QLatin1String(AllFilesFilter)});
    dialog->setProxyModel(new TProgramFilter(dialog.get()));
    SizeToContent(*dialog);
    return dialog;
}

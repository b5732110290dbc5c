#pragma once

#include <QString>

#include <QSortFilterProxyModel>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// File and folder pickers. The program shows Qt's dialogs; tests replace them to answer without a window.
struct TFileDialogs
{
    // filter in Qt's form ("TV data (*.xml)"); an empty result means cancelled. The user may key in a file
    // that does not exist yet.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix)>
        OpenFile;
    // A program to run: the dialog lists folders and the files the user may run (any name, as this system marks
    // programs by their execute permission), with "All Files" as the other choice.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder)> OpenProgram;
    std::function<QString(QWidget* parent, const QString& title, const QString& folder)> PickFolder;
    // The program asks itself before overwriting, so the dialog does not.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix)>
        SaveFile;
};

TFileDialogs& FileDialogs();
// Back to Qt's dialogs.
void ResetFileDialogs();

// The choices of the program dialog. The dialog shows and reports the first one by its name alone.
inline constexpr const char* ProgramsFilterName = "Programs";
inline constexpr const char* ProgramsFilter = "Programs (*)";
inline constexpr const char* AllFilesFilter = "All Files (*)";
// The choices of the guide file dialog: grabbers and downloads often give compressed guides, which the import reads.
inline constexpr const char* GuideFilesFilter = "TV data (*.xml *.xml.gz *.xml.xz *.gz *.xz);;All Files (*)";

// Hides the files without execute permission while the dialog's "Programs" choice is selected.
class TProgramFilter final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TProgramFilter(QFileDialog* dialog);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QFileDialog* FDialog;
};

// The dialog OpenProgram shows (Qt's own, as only that one takes a filter model).
std::unique_ptr<QFileDialog> CreateProgramDialog(QWidget* parent, const QString& title, const QString& folder);

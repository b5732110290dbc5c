#pragma once

#include <QString>

#include <functional>

class QWidget;

// File and folder pickers. The program shows Qt's dialogs; tests replace them to answer without a window.
struct TFileDialogs
{
    // filter in Qt's form ("TV data (*.xml)"); an empty result means cancelled. The user may key in a file
    // that does not exist yet.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix)>
        OpenFile;
    std::function<QString(QWidget* parent, const QString& title, const QString& folder)> PickFolder;
    // The program asks itself before overwriting, so the dialog does not.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                          const QString& defaultSuffix)>
        SaveFile;
};

TFileDialogs& FileDialogs();
// Back to Qt's dialogs.
void ResetFileDialogs();

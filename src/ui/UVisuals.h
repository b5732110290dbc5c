#pragma once

#include "core/UIniFile.h"

#include <QList>
#include <QString>

class QHeaderView;
class QWidget;

inline constexpr const char* VisualsFileName = "Tavo.Visuals.ini";

// Window positions and sizes of the interactive program ("Tavo.Visuals.ini" in the data folder). Each window
// has a section named after its object name. While a window is maximized, control sizes and column widths use
// keys with ".Maximized" appended, and the window's own keys keep its normal-state rectangle.
class TVisualsStore final
{
public:
    // Loads the file; a missing file gives an empty store. Raises EFileError when it cannot be read.
    explicit TVisualsStore(QString fileName);

    // Writes the store back atomically. Raises EFileError on failure.
    void Save() const;
    const QString& FileName() const { return FFileName; }
    TMemIniFile& Ini() { return FIni; }

    // Nothing happens while the window is minimized. Only a sizable window keeps its size and state. "Top" and
    // "Left" are where the window's frame stands, "Width" and "Height" the size of its inside: restored, the
    // window stands where it stood, if it fits the screen there (else it is centred and shrunk: FitWindowOnScreen).
    // A window without a stored place is placed by the window manager, and it is stored only once it was shown or
    // put somewhere.
    void RestoreWindow(QWidget* window, bool sizable);
    void SaveWindow(const QWidget* window, bool sizable);

    // A control size or column width: key gets ".Maximized" while the window is maximized. A missing value
    // is written with current; a missing maximized value becomes the normal value x 1.2, rounded.
    int ReadSize(const QWidget* window, const QString& key, int current);
    void WriteSize(const QWidget* window, const QString& key, int value);

    void RestoreColumns(const QWidget* window, QHeaderView* header);
    void SaveColumns(const QWidget* window, const QHeaderView* header);
    void SaveColumns(const QWidget* window, const QList<int>& widths);

    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& key, int value);

private:
    QString FFileName;
    TMemIniFile FIni;
};

// The store of the running interactive program; null in silent runs and before the main window made it.
TVisualsStore* Visuals();
void SetVisuals(TVisualsStore* store);

// Shortcuts that do nothing when there is no store.
void RestoreWindowPosition(QWidget* window, bool sizable);
void SaveWindowPosition(const QWidget* window, bool sizable);

QString ColumnWidthKey(int column);

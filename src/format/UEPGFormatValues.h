#pragma once

#include "core/UStrStrings.h"
#include "format/classes_Format.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// What the EPG format editor edits, without its widgets: the option controls of the item pages (their
// names are the keys of a format file's "HowToDisplay" section), the values of a format, and reading and
// writing them with the exact keys.

enum class TFormatControlKind { fckCheck, fckEdit, fckChoice };

struct TFormatControl
{
    QString Name;
    TFormatControlKind Kind = TFormatControlKind::fckEdit;
    uint16_t Item = 0;
    QString Caption;
    // Edit: its text; check box: "1" or "0"; choice: the selected index in decimal.
    QString Default;
    QStringList Choices;
    // A choice shown as a radio group (Caption is the group's title) rather than a drop-down list.
    bool Radio = false;
};

// Every option control, in the order the editor creates them: the descriptor check boxes and final output
// edits of all items in list order, then the controls of the single pages.
const QList<TFormatControl>& FormatControls();
// The control of that name (letter case ignored), null when there is none.
const TFormatControl* FindFormatControl(const QString& name);

struct TFormatValues
{
    std::array<TWords, DisplayGroupCount> Groups;
    // By control name as FormatControls spells it: text, "1"/"0" or an index in decimal.
    QHash<QString, QString> Values;
};

TFormatValues DefaultFormatValues();
// Replaces the groups and sets the controls a file names. Item numbers outside the item table are skipped,
// entries naming no control are ignored. Raises EConvertError for a group that is not a list of numbers, a
// check box or choice value that is not a number, or a choice index out of range.
void ReadFormatValues(const TStrStrings& file, TFormatValues& values);
// A fresh store: "WhereToDisplay" entries for the groups that hold items, then every control's value.
TStrStrings WriteFormatValues(const TFormatValues& values);

// "Line Break" and "Review (Text)" make no sense in a title or sub-title.
bool ItemAllowedInGroup(uint16_t item, int group);
// A bare file name is taken from the EPG formats folder.
QString FormatFilePath(const QString& formatFile);
// Whether the file (its name only, letter case ignored) is one of the delivered formats.
bool IsDeliveredFormat(const QString& formatFile, const QStringList& delivered);
// The delivered formats' file names, one a line; blank lines are skipped, a missing file gives none.
QStringList ReadDeliveredFormats(const QString& listFile);

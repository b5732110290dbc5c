#include "ui/UEditEx.h"

TEditEx::TEditEx(QWidget* parent) : QLineEdit(parent)
{
}

void TEditEx::SetHint(const QString& hint)
{
    // Qt keeps the placeholder of an empty field visible while it has the focus, which is the cue
    // behaviour wanted here.
    setPlaceholderText(hint);
    setToolTip(hint);
}

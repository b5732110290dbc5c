/*
 * Shows the busy cursor and a status text, and End removes both. Repeated Show calls change the
 * one override cursor rather than stacking another, so End's single restore clears it.
 */
#include "ui/UBusyIndicator.h"

#include <QApplication>

void TBusyIndicator::Show(const QString& text, Qt::CursorShape cursor)
{
    if (FActive)
        QApplication::changeOverrideCursor(cursor);
    else
        QApplication::setOverrideCursor(cursor);
    FActive = true;
    if (FStatus)
        FStatus->setText(text);
}

void TBusyIndicator::End()
{
    if (FActive)
        QApplication::restoreOverrideCursor();
    FActive = false;
    if (FStatus)
        FStatus->clear();
}

#pragma once

#include <QString>

// QString::resize for strings kept from one programme to the next: the import sets the length of such a string
// hundreds of thousands of times, nearly always within the memory it already owns alone. That case is done
// here without leaving the caller; every other case (shared data, a literal, too little room) is Qt's.
// Mirrors QString::resize of Qt 6: the same test for room at the end, the same terminating null.
Q_ALWAYS_INLINE void SetLength(QString& text, qsizetype length)
{
    QString::DataPointer& d = text.data_ptr();
    if (length >= 0 && !d.needsDetach() && length <= d.constAllocatedCapacity() - d.freeSpaceAtBegin()) {
        d.size = length;
        d.data()[length] = u'\0';
        return;
    }
    text.resize(length);
}

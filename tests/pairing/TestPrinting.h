/*
 * Provides PrintTo overloads so failed assertions on QString and QStringList show quoted text, one
 * indented line per list item.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* os)
{
    for (const QString& line : lines)
        *os << "\n    \"" << line.toStdString() << '"';
}

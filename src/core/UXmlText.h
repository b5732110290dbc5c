#pragma once

#include <QString>

// Standard XML escaping for text written by the program. Characters that XML 1.0 cannot carry are dropped;
// CR, LF and TAB are written as character references where a reader would otherwise normalise them.
QString XmlEscapeText(const QString& text);
QString XmlEscapeAttribute(const QString& text);
// Removes blanks and control characters (code 32 or below) at both ends.
QString TrimControl(const QString& text);

/*
 * Escapes text for XML element content or attribute values, and trims blanks and control
 * characters from both ends of a string. Both escaping forms share one routine, which differs only
 * in how it writes quotes, line feeds and tabs.
 */
#include "core/UXmlText.h"

namespace {

// Below 0x20 only tab, LF and CR pass; every value from 0x20 up passes here, surrogate halves
// included.
bool IsXmlChar(char16_t c)
{
    return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r';
}

QString Escape(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        case u'\n':
            out += attribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case u'\t':
            out += attribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            // Other control characters and the noncharacters U+FFFE and U+FFFF are dropped without
            // a replacement.
            if (IsXmlChar(c) && c != 0xFFFE && c != 0xFFFF)
                out += qc;
        }
    }
    return out;
}

} // namespace

QString XmlEscapeText(const QString& text)
{
    return Escape(text, false);
}

QString XmlEscapeAttribute(const QString& text)
{
    return Escape(text, true);
}

// For example "\t abc \r\n" gives "abc", and text made only of blanks gives an empty string.
QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

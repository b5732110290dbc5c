#include "delivery/UEPGDocument.h"

#include "core/URunState.h"

namespace {

void AppendNumber(QString& out, qint64 value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(0) - quint64(value) : quint64(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        out += QLatin1Char('-');
    while (n)
        out += QLatin1Char(digits[--n]);
}

} // namespace

void AppendEscaped(QString& out, const QString& text)
{
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    // Plain runs between the characters that need escaping are appended whole.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c >= 32 && c != u'"' && c != u'&' && c != u'\'' && c != u'<' && c != u'>')
            continue;
        out.append(data + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'\'':
            out += QLatin1String("&apos;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case 0:
            break;
        default:
            out += QLatin1String("&#");
            AppendNumber(out, c);
            out += QLatin1Char(';');
        }
    }
    out.append(data + runStart, n - runStart);
}

QString EscapeEPGText(const QString& text)
{
    QString out;
    AppendEscaped(out, text);
    return out;
}

TEPGDocument::TEPGDocument(TDocumentEncoding encoding) : FEncoding(encoding)
{
}

void TEPGDocument::Start()
{
    FText.truncate(0);
    FItems = 0;
    FText += QLatin1String(FEncoding == TDocumentEncoding::deUtf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                                  : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    FText += QLatin1String("<epg Generator=\"Tavo\" Version=\"");
    FText += QLatin1String(TavoVersionText);
    FText += QLatin1String("\">");
}

void TEPGDocument::Append(const TEPGProgramme& p)
{
    FText += QLatin1String("<programme start=\"");
    FText += p.Start;
    FText += QLatin1String("\" stop=\"");
    FText += p.Stop;
    FText += QLatin1String("\" channel=\"");
    AppendNumber(FText, p.Channel);
    FText += QLatin1String("\"><title>");
    AppendEscaped(FText, p.Title);
    FText += QLatin1String("</title><event>");
    AppendEscaped(FText, p.Event);
    FText += QLatin1String("</event><description>");
    AppendEscaped(FText, p.Description);
    FText += QLatin1String("</description><charset>");
    AppendNumber(FText, p.CharSet);
    FText += QLatin1String("</charset><content>");
    AppendNumber(FText, p.Content);
    FText += QLatin1String("</content><icons>");
    AppendNumber(FText, p.Icons);
    FText += QLatin1String("</icons><iconurl>");
    AppendEscaped(FText, p.IconUrl);
    FText += QLatin1String("</iconurl><reviewurl>");
    AppendEscaped(FText, p.ReviewUrl);
    FText += QLatin1String("</reviewurl><reviewtext>");
    AppendEscaped(FText, p.ReviewText);
    FText += QLatin1String("</reviewtext></programme>");
    ++FItems;
}

void TEPGDocument::Finish()
{
    FText += QLatin1String("</epg>");
}

void TEPGDocument::Clear()
{
    FText.truncate(0);
    FItems = 0;
}

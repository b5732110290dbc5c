#include "common/UEPGDocumentCheck.h"

#include "core/URunState.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

const QStringList ProgrammeChildren = {
    QStringLiteral("title"),   QStringLiteral("event"),     QStringLiteral("description"),
    QStringLiteral("charset"), QStringLiteral("content"),   QStringLiteral("icons"),
    QStringLiteral("iconurl"), QStringLiteral("reviewurl"), QStringLiteral("reviewtext")};

bool IsTimeText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{12}00$"));
    return pattern.match(text).hasMatch();
}

bool CheckNumber(const QString& name, const QString& text, QString* error)
{
    bool ok = false;
    if (name == QLatin1String("icons"))
        text.toUInt(&ok);
    else
        text.toInt(&ok);
    if (!ok)
        *error = QStringLiteral("<%1> holds \"%2\", which is no number").arg(name, text);
    return ok;
}

class TChecker
{
public:
    explicit TChecker(const QString& body) : FReader(body) {}

    bool Run(TEPGDocumentSummary* summary, QString* error);

private:
    bool Fail(const QString& text)
    {
        FError = text + QStringLiteral(" (line %1, column %2)").arg(FReader.lineNumber()).arg(FReader.columnNumber());
        return false;
    }
    bool NextToken();
    bool CheckRoot();
    bool CheckProgramme(TEPGDocumentSummary* summary);
    bool CheckChild(const QString& expected, QString* text);

    QXmlStreamReader FReader;
    QString FError;
};

// The next token that matters; any character data between elements is refused.
bool TChecker::NextToken()
{
    for (;;) {
        FReader.readNext();
        if (FReader.hasError())
            return Fail(QStringLiteral("not well-formed XML: ") + FReader.errorString());
        switch (FReader.tokenType()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
            continue;
        case QXmlStreamReader::Characters:
            return Fail(QStringLiteral("text between elements"));
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
            return Fail(QStringLiteral("unexpected ") + FReader.tokenString());
        default:
            return true;
        }
    }
}

bool TChecker::CheckRoot()
{
    if (!NextToken() || !FReader.isStartElement() || FReader.name() != QLatin1String("epg"))
        return FError.isEmpty() ? Fail(QStringLiteral("the root element is not <epg>")) : false;
    const QXmlStreamAttributes attributes = FReader.attributes();
    if (attributes.size() != 2 || attributes.value(QLatin1String("Generator")) != QLatin1String("Tavo") ||
        attributes.value(QLatin1String("Version")) != QLatin1String(TavoVersionText))
        return Fail(QStringLiteral("<epg> must carry exactly Generator=\"Tavo\" and Version"));
    return true;
}

bool TChecker::CheckChild(const QString& expected, QString* text)
{
    if (!NextToken())
        return false;
    if (!FReader.isStartElement() || FReader.name() != expected)
        return Fail(QStringLiteral("<programme> lacks <%1> in its place").arg(expected));
    if (!FReader.attributes().isEmpty())
        return Fail(QStringLiteral("<%1> carries attributes").arg(expected));
    *text = FReader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (FReader.hasError())
        return Fail(QStringLiteral("<%1> is not plain text: ").arg(expected) + FReader.errorString());
    return true;
}

bool TChecker::CheckProgramme(TEPGDocumentSummary* summary)
{
    const QXmlStreamAttributes attributes = FReader.attributes();
    const QString start = attributes.value(QLatin1String("start")).toString();
    const QString stop = attributes.value(QLatin1String("stop")).toString();
    const QString channel = attributes.value(QLatin1String("channel")).toString();
    if (attributes.size() != 3 || !attributes.hasAttribute(QLatin1String("start")) ||
        !attributes.hasAttribute(QLatin1String("stop")) || !attributes.hasAttribute(QLatin1String("channel")))
        return Fail(QStringLiteral("<programme> must carry exactly start, stop and channel"));
    if (!IsTimeText(start) || !IsTimeText(stop))
        return Fail(QStringLiteral("<programme> times \"%1\"/\"%2\" are not yyyymmddhhnn00").arg(start, stop));
    bool ok = false;
    channel.toLongLong(&ok);
    if (!ok)
        return Fail(QStringLiteral("<programme> channel \"%1\" is no 64-bit number").arg(channel));
    for (const QString& child : ProgrammeChildren) {
        QString text;
        if (!CheckChild(child, &text))
            return false;
        if ((child == QLatin1String("charset") || child == QLatin1String("content") ||
             child == QLatin1String("icons")) &&
            !CheckNumber(child, text, &FError))
            return false;
    }
    if (!NextToken())
        return false;
    if (!FReader.isEndElement())
        return Fail(QStringLiteral("<programme> has more than its nine children"));
    if (summary->Programmes == 0)
        summary->FirstStart = start;
    summary->LastStart = start;
    ++summary->Programmes;
    return true;
}

bool TChecker::Run(TEPGDocumentSummary* summary, QString* error)
{
    bool ok = CheckRoot();
    while (ok) {
        if (!NextToken()) {
            ok = false;
            break;
        }
        if (FReader.isEndElement())
            break;
        if (!FReader.isStartElement() || FReader.name() != QLatin1String("programme")) {
            ok = Fail(QStringLiteral("<epg> holds <%1>").arg(FReader.name()));
            break;
        }
        ok = CheckProgramme(summary);
    }
    if (ok) {
        FReader.readNext();
        if (!FReader.atEnd() && FReader.tokenType() != QXmlStreamReader::EndDocument)
            ok = Fail(QStringLiteral("content after </epg>"));
    }
    if (!ok)
        *error = FError;
    return ok;
}

} // namespace

bool CheckEPGDocument(const QString& document, const QString& encodingName, TEPGDocumentSummary* summary,
                      QString* error)
{
    const QString header = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + encodingName +
                           QStringLiteral("\"?><epg Generator=\"Tavo\" Version=\"") + QLatin1String(TavoVersionText) +
                           QStringLiteral("\">");
    if (!document.startsWith(header)) {
        *error = QStringLiteral("the document does not begin with the header ") + header;
        return false;
    }
    if (!document.endsWith(QLatin1String("</epg>"))) {
        *error = QStringLiteral("the document does not end with </epg>");
        return false;
    }
    // The reader works on text here, so the declaration's encoding is checked above and left out below.
    const qsizetype declarationEnd = document.indexOf(QLatin1String("?>")) + 2;
    TEPGDocumentSummary result;
    TChecker checker(document.mid(declarationEnd));
    if (!checker.Run(&result, error))
        return false;
    *summary = result;
    return true;
}

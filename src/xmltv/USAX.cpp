#include "xmltv/USAX.h"

#include "core/ULog.h"
#include "core/URunState.h"
#include "xmltv/USaxParser.h"

QStringView TSaxAttributes::Name(int index) const
{
    const QString& line = FLines[size_t(index)];
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView(line) : QStringView(line).left(eq);
}

QStringView TSaxAttributes::ValueAt(int index) const
{
    const QString& line = FLines[size_t(index)];
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView() : QStringView(line).mid(eq + 1);
}

QStringView TSaxAttributes::ValueView(QStringView name) const
{
    for (int i = 0; i < FCount; ++i) {
        const QString& line = FLines[size_t(i)];
        // The name ends at the first "=", so a value may hold further ones.
        if (line.size() <= name.size() || line.at(name.size()) != u'=')
            continue;
        // Names almost always come in the case asked for: the exact comparison is the cheap first try.
        const QStringView head = QStringView(line).left(name.size());
        if (head == name || head.compare(name, Qt::CaseInsensitive) == 0)
            return QStringView(line).mid(name.size() + 1);
    }
    return QStringView();
}

QStringList TSaxAttributes::ToStringList() const
{
    QStringList list;
    list.reserve(FCount);
    for (int i = 0; i < FCount; ++i)
        list.append(FLines[size_t(i)]);
    return list;
}

QString& TSaxAttributes::Append()
{
    QString& line = AppendToSet();
    line.truncate(0);
    return line;
}

TAbstractSaxXMLDocument::~TAbstractSaxXMLDocument() = default;

// ---- TEasyXMLSaxXMLDocument

TEasyXMLSaxXMLDocument::TEasyXMLSaxXMLDocument()
{
    TSaxParserOptions options;
    options.HtmlEntities = true;
    options.ErrorsAsTheyOccur = true;
    options.AllProcessingInstructions = true;
    FRwSAXParser = std::make_unique<TSaxParser>(*this, options);
}

TEasyXMLSaxXMLDocument::~TEasyXMLSaxXMLDocument() = default;

QString TEasyXMLSaxXMLDocument::GetEngineName() const
{
    return QStringLiteral("EasyXML SAX");
}

void TEasyXMLSaxXMLDocument::parseXML()
{
    FRwSAXParser->Parse();
}

// ---- TOXmlSaxXMLDocument

TOXmlSaxXMLDocument::TOXmlSaxXMLDocument()
{
    TSaxParserOptions options;
    options.DropBlankText = true;
    options.DeclarationAsLines = true;
    options.InflateAhead = true;
    FOXmlSAXParser = std::make_unique<TSaxParser>(*this, options);
}

TOXmlSaxXMLDocument::~TOXmlSaxXMLDocument() = default;

QString TOXmlSaxXMLDocument::GetEngineName() const
{
    return QStringLiteral("OXml SAX\r\n"
                          "XML parser: libxml2 by Daniel Veillard and contributors\r\n"
                          "https://gitlab.gnome.org/GNOME/libxml2");
}

void TOXmlSaxXMLDocument::parseXML()
{
    FOXmlSAXParser->Parse();
}

void TOXmlSaxXMLDocument::SetStrictXML(bool value)
{
    FOXmlSAXParser->Options().Recover = !value;
}

// ---- Creation and the shared error handler

std::unique_ptr<TAbstractSaxXMLDocument> CreateSaxXMLDocument(TXMLTVEngine engine, bool strictXML)
{
    switch (engine) {
    case TXMLTVEngine::xeIE:
        return std::make_unique<TIESaxXMLDocument>();
    case TXMLTVEngine::xeEasyXML:
        return std::make_unique<TEasyXMLSaxXMLDocument>();
    case TXMLTVEngine::xeOXml:
        break;
    }
    auto doc = std::make_unique<TOXmlSaxXMLDocument>();
    doc->SetStrictXML(strictXML);
    return doc;
}

std::unique_ptr<TAbstractSaxXMLDocument> CreateJobSaxXMLDocument(const TJobSettings& job)
{
    if (job.XMLTVEngine == TXMLTVEngine::xeIE)
        LogMessage(QString::fromLatin1(RecommendedEngineText));
    return CreateSaxXMLDocument(job.XMLTVEngine, job.StrictXML);
}

void SharedXMLErrorHandler(int64_t LineNr, int64_t ColNr, const QString& ErrMsg)
{
    LogMessage(QStringLiteral("\r\n-- Fatal Error on line: %1, col: %2\r\n%3\r\n").arg(LineNr).arg(ColNr).arg(ErrMsg));
    SetErrorTypeIfNone(XMLErrorType);
    throw TavoException(QStringLiteral("Process Aborted"));
}

void BindSharedErrorHandler(TAbstractSaxXMLDocument& doc)
{
    doc.SetOnFatalError(&SharedXMLErrorHandler);
    doc.SetOnError(&SharedXMLErrorHandler);
    doc.SetOnWarning(&SharedXMLErrorHandler);
}

/*
 * Implements the attribute list's lazy lines, the cut-text flag and the setup of the two streaming
 * engines, then picks an engine for a job and binds the error handler that ends a reading. An
 * attribute entry either holds its "name=value" line or, while Pending, only a name pointer and
 * the value's UTF-8 bytes; each accessor goes through Entry, which runs the filler once, and Line,
 * which decodes the entry on first use. The cut-text flag is per thread and set only around
 * RaiseCutText.
 */
#include "xmltv/USAX.h"

#include "core/ULog.h"
#include "core/URunState.h"
#include "xmltv/USaxParser.h"
#include "xmltv/USaxText.h"

#include <QScopeGuard>

#include <cstring>

// Builds the line from the name, "=" and the value's bytes, so later calls read Line as it stands.
void TSaxAttributes::Decode(TEntry& entry)
{
    AssignUtf8(entry.Line, *entry.Name, u'=', entry.Value, entry.Size);
    entry.Pending = false;
}

QStringView TSaxAttributes::NameOf(const TEntry& entry)
{
    // Name is set only by AppendUtf8Value, so this skips a search and works before the line is
    // decoded.
    if (entry.Name != nullptr)
        return *entry.Name;
    // The name ends at the first "=", so a value may hold further ones.
    const qsizetype eq = entry.Line.indexOf(u'=');
    return eq < 0 ? QStringView(entry.Line) : QStringView(entry.Line).left(eq);
}

QStringView TSaxAttributes::Name(int index) const
{
    return NameOf(Entry(index));
}

QStringView TSaxAttributes::ValueAt(int index) const
{
    TEntry& entry = Entry(index);
    const qsizetype nameSize = NameOf(entry).size();
    const QString& line = Line(entry);
    // The value starts after the "=": for "lang=en" nameSize is 4 and mid(5) gives "en". A line
    // with no "=" has nameSize equal to its size and yields an empty view.
    return nameSize < line.size() ? QStringView(line).mid(nameSize + 1) : QStringView();
}

TSaxAttributes::TEntry* TSaxAttributes::Find(QStringView name) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        TEntry& entry = Entry(i);
        const QStringView entryName = NameOf(entry);
        // A length mismatch rules the entry out before any character is compared.
        if (entryName.size() != name.size())
            continue;
        // Names almost always come in the case asked for: the exact comparison is the cheap first try.
        const bool same = std::memcmp(entryName.utf16(), name.utf16(), size_t(name.size()) * sizeof(char16_t)) == 0;
        if (same || entryName.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QStringView TSaxAttributes::ValueView(QStringView name) const
{
    TEntry* entry = Find(name);
    // The found name has the same length as name, so name.size() + 1 skips exactly the name and
    // "=".
    return entry != nullptr ? QStringView(Line(*entry)).mid(name.size() + 1) : QStringView();
}

void TSaxAttributes::CopyValue(QStringView name, QString& target) const
{
    const TEntry* entry = Find(name);
    // A missing attribute falls through to the last line and sets target to empty.
    if (entry != nullptr && entry->Pending) {
        // Straight from the value's bytes, without making the line.
        AssignUtf8(target, entry->Value, entry->Size);
        return;
    }
    AssignChars(target, entry != nullptr ? QStringView(entry->Line).mid(name.size() + 1) : QStringView());
}

QStringList TSaxAttributes::ToStringList() const
{
    QStringList list;
    const int count = Count();
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append((*this)[i]);
    return list;
}

QString& TSaxAttributes::Append()
{
    QString& line = AppendToSet();
    // The entry may hold an earlier element's line; truncating keeps its memory for reuse.
    line.truncate(0);
    return line;
}

TAbstractSaxXMLDocument::~TAbstractSaxXMLDocument() = default;

namespace {

// Set only while a cut text is being raised, which is rare: the ordinary text event never touches it.
thread_local bool TextEventCut = false;

} // namespace

bool TAbstractSaxXMLDocument::TextCut()
{
    return TextEventCut;
}

void TAbstractSaxXMLDocument::RaiseCutText(const TParseTextEvent& event, const QString& text)
{
    TextEventCut = true;
    // A handler may stop the reading by raising.
    const auto reset = qScopeGuard([] { TextEventCut = false; });
    event(this, text);
}

// ---- TEasyXMLSaxXMLDocument

TEasyXMLSaxXMLDocument::TEasyXMLSaxXMLDocument()
{
    // Every parser message reaches the error events as it occurs, and all processing instructions
    // are delivered, not just the declaration.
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

void TEasyXMLSaxXMLDocument::SetReadAhead(bool value)
{
    FRwSAXParser->Options().ReadAhead = value;
}

// ---- TOXmlSaxXMLDocument

TOXmlSaxXMLDocument::TOXmlSaxXMLDocument()
{
    TSaxParserOptions options;
    // Runs of blanks are dropped, and gzip is inflated ahead of the parser.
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

void TOXmlSaxXMLDocument::SetReadAhead(bool value)
{
    FOXmlSAXParser->Options().ReadAhead = value;
}

void TOXmlSaxXMLDocument::SetStrictXML(bool value)
{
    // Strict reading is the parser's recovery switched off.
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
        // OXml is built after the switch, so a value with no case also gets it.
        break;
    }
    auto doc = std::make_unique<TOXmlSaxXMLDocument>();
    doc->SetStrictXML(strictXML);
    return doc;
}

std::unique_ptr<TAbstractSaxXMLDocument> CreateJobSaxXMLDocument(const TJobSettings& job)
{
    // Engine 0 still runs; the log only recommends the streaming engines.
    if (job.XMLTVEngine == TXMLTVEngine::xeIE)
        LogMessage(QString::fromLatin1(RecommendedEngineText));
    return CreateSaxXMLDocument(job.XMLTVEngine, job.StrictXML);
}

void SharedXMLErrorHandler(int64_t LineNr, int64_t ColNr, const QString& ErrMsg)
{
    LogMessage(QStringLiteral("\r\n-- Fatal Error on line: %1, col: %2\r\n%3\r\n").arg(LineNr).arg(ColNr).arg(ErrMsg));
    SetErrorTypeIfNone(XMLErrorType);
    // The throw makes every error event end the reading, which is why all three severities are
    // bound to this handler.
    throw TavoException(QStringLiteral("Process Aborted"));
}

void BindSharedErrorHandler(TAbstractSaxXMLDocument& doc)
{
    doc.SetOnFatalError(&SharedXMLErrorHandler);
    doc.SetOnError(&SharedXMLErrorHandler);
    doc.SetOnWarning(&SharedXMLErrorHandler);
}

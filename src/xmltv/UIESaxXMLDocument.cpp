// Engine 0: the document-model engine. Loads the whole file into a libxml2 tree, then walks it.

#include "xmltv/USAX.h"

#include "xmltv/USaxParser.h"
#include "xmltv/USaxText.h"
#include "xmltv/UXMLInput.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct TFirstError
{
    bool Set = false;
    int Line = 0;
    int Column = 0;
    QString Message;
    bool StoppedEarly = false; // the parser left part of the file unread
};

thread_local TFirstError* CurrentLoadError = nullptr;

void CollectLoadError(void*, xmlErrorPtr error)
{
    if (CurrentLoadError == nullptr || CurrentLoadError->Set || error->level != XML_ERR_FATAL)
        return;
    CurrentLoadError->Set = true;
    CurrentLoadError->Line = error->line;
    CurrentLoadError->Column = error->int2;
    CurrentLoadError->Message = QString::fromUtf8(error->message).trimmed();
}

// The parser takes a NUL byte after the root element for the end of the file and reports nothing: the tree
// would then lack whatever follows, so the load fails there.
void CheckLoadEnd(void* ctx)
{
    xmlSAX2EndDocument(ctx);
    const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (CurrentLoadError == nullptr || !StoppedBeforeEndOfInput(ctxt))
        return;
    CurrentLoadError->StoppedEarly = true;
    if (CurrentLoadError->Set)
        return;
    CurrentLoadError->Set = true;
    CurrentLoadError->Line = ctxt->input->line;
    CurrentLoadError->Column = ctxt->input->col;
    CurrentLoadError->Message = StoppedBeforeEndReason(ctxt);
}

int ReadInput(void* context, char* buffer, int len)
{
    return static_cast<TXMLInput*>(context)->Read(buffer, len);
}

struct TDocDeleter
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using TDocPtr = std::unique_ptr<xmlDoc, TDocDeleter>;

struct TCtxtDeleter
{
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

TDocPtr LoadDocument(const QString& fileName)
{
    TXMLInput input(fileName, false);
    std::unique_ptr<xmlParserCtxt, TCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw TavoException(QStringLiteral("The XML parser could not be created"));
    ctxt->sax->serror = &CollectLoadError;
    ctxt->sax->endDocument = &CheckLoadEnd;
    TFirstError error;
    CurrentLoadError = &error;
    // No entity substitution and no DTD loading: nothing outside the file is ever read.
    TDocPtr doc(xmlCtxtReadIO(ctxt.get(), &ReadInput, nullptr, &input, nullptr, nullptr, XML_PARSE_NONET));
    CurrentLoadError = nullptr;
    input.CheckError();
    if (!doc || !ctxt->wellFormed || error.StoppedEarly) {
        if (!error.Set)
            error.Message = QStringLiteral("The file is not a well-formed XML document");
        throw EDOMParseError(QStringLiteral("%1\r\nLine: %2, column: %3\r\nFile: %4")
                                 .arg(error.Message)
                                 .arg(error.Line)
                                 .arg(error.Column)
                                 .arg(fileName));
    }
    return doc;
}

QString Utf8(const xmlChar* text)
{
    return text == nullptr ? QString() : QString::fromUtf8(reinterpret_cast<const char*>(text));
}

} // namespace

// Walks a loaded tree depth first and raises the document's events. Adjacent text (text nodes and the
// content of entity references) is joined into one text event.
class TDomWalker final
{
public:
    TDomWalker(TAbstractSaxXMLDocument& owner, xmlDocPtr doc) : FOwner(owner), FDoc(doc) {}

    void RaiseDeclaration()
    {
        if (!FOwner.FOnParseProcessingInstruction)
            return;
        QString data;
        auto add = [&data](const char* name, const QString& value) {
            if (value.isEmpty())
                return;
            if (!data.isEmpty())
                data += u' ';
            data += QString::fromLatin1(name) + QStringLiteral("=\"") + value + u'"';
        };
        // standalone is -1 when the file has no declaration, -2 when the declaration omits it.
        add("version", FDoc->standalone == -1 ? QString() : Utf8(FDoc->version));
        add("encoding", Utf8(FDoc->encoding));
        add("standalone", FDoc->standalone == 1   ? QStringLiteral("yes")
                          : FDoc->standalone == 0 ? QStringLiteral("no")
                                                  : QString());
        FOwner.FOnParseProcessingInstruction(&FOwner, QStringLiteral("xml"), data);
    }

    void Walk()
    {
        if (xmlNodePtr root = xmlDocGetRootElement(FDoc))
            VisitNode(root);
        FlushText();
    }

private:
    void VisitChildren(xmlNodePtr first)
    {
        for (xmlNodePtr node = first; node != nullptr; node = node->next)
            VisitNode(node);
    }

    void VisitNode(xmlNodePtr node)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
            if (node->content != nullptr)
                FRun += reinterpret_cast<const char*>(node->content);
            return;
        case XML_ENTITY_REF_NODE:
            VisitEntityReference(node);
            return;
        case XML_ELEMENT_NODE:
            Framed(ElementName(node), node, [this, node] { VisitChildren(node->children); });
            return;
        case XML_CDATA_SECTION_NODE:
            Framed(QStringLiteral("#cdata-section"), node, [this, node] { RaiseText(FOwner.FOnParseCData, node); });
            return;
        case XML_COMMENT_NODE:
            Framed(QStringLiteral("#comment"), node, [this, node] { RaiseText(FOwner.FOnParseComment, node); });
            return;
        default:
            Framed(Utf8(node->name), node, [] {});
            return;
        }
    }

    void VisitEntityReference(xmlNodePtr node)
    {
        xmlEntityPtr entity = xmlGetDocEntity(FDoc, node->name);
        if (entity == nullptr) {
            // Undeclared, let pass by the parser because the document names a DTD it did not read.
            FRun += '&';
            FRun += reinterpret_cast<const char*>(node->name);
            FRun += ';';
        } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
            if (entity->children != nullptr)
                VisitChildren(entity->children);
            else if (entity->content != nullptr)
                FRun += reinterpret_cast<const char*>(entity->content);
        }
        // External entities were never loaded and contribute nothing.
    }

    template <class F> void Framed(const QString& name, xmlNodePtr node, F&& content)
    {
        FlushText();
        if (FOwner.FOnParseStartElement) {
            FillAttributes(node);
            FOwner.FOnParseStartElement(&FOwner, name, FAttributes);
        }
        content();
        FlushText();
        if (FOwner.FOnParseEndElement)
            FOwner.FOnParseEndElement(&FOwner, name);
    }

    void RaiseText(const TParseTextEvent& event, xmlNodePtr node)
    {
        if (!event)
            return;
        const char* text = node->content != nullptr ? reinterpret_cast<const char*>(node->content) : "";
        AssignUtf8(FText, text, qsizetype(std::strlen(text)));
        event(&FOwner, FText);
    }

    void FlushText()
    {
        if (FRun.empty())
            return;
        if (FOwner.FOnParseText) {
            AssignUtf8(FText, FRun.data(), qsizetype(FRun.size()));
            FRun.clear();
            FOwner.FOnParseText(&FOwner, FText);
        }
        FRun.clear();
    }

    static QString ElementName(xmlNodePtr node)
    {
        if (node->ns != nullptr && node->ns->prefix != nullptr)
            return Utf8(node->ns->prefix) + u':' + Utf8(node->name);
        return Utf8(node->name);
    }

    void FillAttributes(xmlNodePtr node)
    {
        FAttributes.Clear();
        if (node->type != XML_ELEMENT_NODE)
            return;
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
            QString& line = FAttributes.Append();
            line += QStringLiteral("xmlns");
            if (ns->prefix != nullptr)
                line += u':' + Utf8(ns->prefix);
            line += u'=' + Utf8(ns->href);
        }
        for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
            QString& line = FAttributes.Append();
            if (attr->ns != nullptr && attr->ns->prefix != nullptr)
                line += Utf8(attr->ns->prefix) + u':';
            line += Utf8(attr->name);
            line += u'=';
            xmlChar* value = xmlNodeListGetString(FDoc, attr->children, 1);
            if (value != nullptr) {
                AppendUtf8(line, reinterpret_cast<const char*>(value), qsizetype(std::strlen((const char*)value)));
                xmlFree(value);
            }
        }
    }

    TAbstractSaxXMLDocument& FOwner;
    xmlDocPtr FDoc;
    std::string FRun;
    QString FText;
    TSaxAttributes FAttributes;
};

TIESaxXMLDocument::TIESaxXMLDocument() = default;
TIESaxXMLDocument::~TIESaxXMLDocument() = default;

QString TIESaxXMLDocument::GetEngineName() const
{
    return QStringLiteral("Microsoft MSXML DOM");
}

void TIESaxXMLDocument::parseXML()
{
    if (FOnParseStartDocument)
        FOnParseStartDocument(this);
    TDocPtr doc = LoadDocument(FFileName);
    TDomWalker walker(*this, doc.get());
    walker.RaiseDeclaration();
    walker.Walk();
    if (FOnParseEndDocument)
        FOnParseEndDocument(this);
}

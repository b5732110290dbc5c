// Engine 0: the document-model engine. Loads the whole file into a libxml2 tree, then walks it.

#include "xmltv/USAX.h"

#include "xmltv/UReadOn.h"
#include "xmltv/USaxParser.h"
#include "xmltv/USaxText.h"
#include "xmltv/UTextRun.h"
#include "xmltv/UXMLInput.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstring>
#include <list>
#include <memory>

namespace {

struct TFirstError
{
    bool Set = false;
    int Line = 0;
    int Column = 0;
    QString Message;
    bool StoppedEarly = false; // the parser left part of the file unread
};

// Marks a node that ends a run of text cut at MaxElementTextBytes, in the node's application data, which
// libxml2 leaves to us.
char CutMark;

bool MarkedCut(xmlNodePtr node)
{
    return node->_private == &CutMark;
}

// After damage, the elements still open below the child of the root it is in: they raise no end event. The
// child of the root itself (or, for damage between elements, a comment node put in its place) holds the fault in
// its application data.
char OpenAtFaultMark;

// What loading a document gave: the tree, the faults its nodes point to, and, for a file that ends inside damage,
// the load's failure, raised once the walk has raised the events of all that was read before it.
struct TLoaded
{
    struct TDocDeleter
    {
        void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
    };
    std::unique_ptr<xmlDoc, TDocDeleter> Doc;
    std::list<TGuideFault> Faults;
    QString Failure;
};

// Builds the tree with libxml2's own handlers, except that character data does not go into the tree as it
// comes: a run of it (up to the next element, comment, CDATA section or processing instruction, as the walk
// joins it) is collected and becomes a node when the run ends, kept up to MaxElementTextBytes, and a run of
// white space that is not an element's whole content never becomes a node. So the tree does not grow with
// a guide's texts or its blank stretches. Entity content that the parser reads apart (in a context of its
// own) goes to libxml2's handlers unchanged; the parser's limits on entities bound it.
class TDomLoader final
{
public:
    TDomLoader(xmlParserCtxtPtr ctxt, bool keepText, bool skipFaults)
        : FCtxt(ctxt), FKeepText(keepText), FSkipFaults(skipFaults)
    {
        xmlSAXHandler& sax = *ctxt->sax;
        FCharacters = sax.characters;
        FReference = sax.reference;
        FStartElement = sax.startElementNs;
        FEndElement = sax.endElementNs;
        FComment = sax.comment;
        FCData = sax.cdataBlock;
        FProcessingInstruction = sax.processingInstruction;
        sax.characters = &OnCharacters;
        sax.ignorableWhitespace = &OnCharacters;
        sax.reference = &OnReference;
        sax.startElementNs = &OnStartElement;
        sax.endElementNs = &OnEndElement;
        sax.comment = &OnComment;
        sax.cdataBlock = &OnCData;
        sax.processingInstruction = &OnProcessingInstruction;
        sax.serror = &OnError;
        sax.endDocument = &OnEndDocument;
        FStartDocument = sax.startDocument;
        Current = this;
    }
    ~TDomLoader() { Current = nullptr; }
    Q_DISABLE_COPY_MOVE(TDomLoader)

    TFirstError Error;
    std::list<TGuideFault> Faults;
    QString Truncation; // the file ends inside damage: the load's failure

    // After the parser stopped at damage: finds the next element and sets the parser up to read on from there;
    // false when there is nothing to read on from.
    bool TakeUpAfterDamage(TXMLInput& input)
    {
        if (!FDamaged || input.Failed())
            return false;
        FDamaged = false;
        xmlNodePtr root = xmlDocGetRootElement(FCtxt->myDoc);
        if (root == nullptr)
            return false;
        if (FRootStartTag.isEmpty())
            DescribeRoot(root);
        if (!FReadOn)
            FReadOn = std::make_unique<TReadOnInput>(input);
        TLineMap lines = FLines;
        const bool found = FReadOn->Seek(FDamage, FRootName, FRootStartTag, lines);
        TGuideFault& fault = *FFault;
        if (!found) {
            fault.Kind = TGuideFaultKind::gfTruncated;
            Truncation =
                QStringLiteral("%1\r\nLine: %2, column: %3").arg(fault.Reason).arg(fault.Line).arg(fault.Column);
            return false;
        }
        FLines = lines;
        // The parser starts anew on the same dictionary and builds on in the same tree, inside its root.
        FKept.Restart(FCtxt, *FReadOn);
        FCtxt->sax->startDocument = &OnResumedStartDocument;
        FCtxt->sax->startElementNs = &OnResumedRootStart;
        return true;
    }

private:
    // Whether the event belongs to the document itself rather than to entity content parsed apart.
    static TDomLoader* Main(void* ctx) { return Current != nullptr && ctx == Current->FCtxt ? Current : nullptr; }

    static void OnCharacters(void* ctx, const xmlChar* ch, int len)
    {
        TDomLoader* self = Main(ctx);
        if (self == nullptr) {
            Current->FCharacters(ctx, ch, len);
            return;
        }
        if (self->FKeepText)
            self->FRun.Append(reinterpret_cast<const char*>(ch), size_t(len));
    }

    static void OnReference(void* ctx, const xmlChar* name)
    {
        TDomLoader* self = Main(ctx);
        if (self == nullptr) {
            Current->FReference(ctx, name);
            return;
        }
        if (self->FKeepText)
            self->AddReference(name);
    }

    static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                               int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                               const xmlChar** attributes)
    {
        TDomLoader* self = Main(ctx);
        if (self != nullptr)
            self->EndRun(false);
        Current->FStartElement(ctx, localname, prefix, URI, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                               attributes);
        if (self != nullptr)
            self->FLeaf = true;
    }

    static void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI)
    {
        if (TDomLoader* self = Main(ctx))
            self->EndRun(self->FLeaf);
        Current->FEndElement(ctx, localname, prefix, URI);
    }

    static void OnComment(void* ctx, const xmlChar* value)
    {
        if (TDomLoader* self = Main(ctx))
            self->EndRun(false);
        Current->FComment(ctx, value);
    }

    static void OnCData(void* ctx, const xmlChar* value, int len)
    {
        TDomLoader* self = Main(ctx);
        if (self == nullptr) {
            Current->FCData(ctx, value, len);
            return;
        }
        self->EndRun(false);
        // A section is kept up to the limit of a text run as well.
        const auto* bytes = reinterpret_cast<const char*>(value);
        const size_t keep =
            size_t(len) <= MaxElementTextBytes ? size_t(len) : WholeCharacters(bytes, MaxElementTextBytes);
        self->FCData(ctx, value, int(keep));
        if (keep < size_t(len) && self->FCtxt->node != nullptr && self->FCtxt->node->last != nullptr)
            self->FCtxt->node->last->_private = &CutMark;
    }

    static void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
    {
        if (TDomLoader* self = Main(ctx))
            self->EndRun(false);
        Current->FProcessingInstruction(ctx, target, data);
    }

    static void OnError(void*, xmlErrorPtr error)
    {
        TDomLoader& self = *Current;
        TFirstError& first = self.Error;
        if (first.Set || error->level != XML_ERR_FATAL || self.FDamaged)
            return;
        // Inside the root a fault costs the child of the root it is in, when the consumer is ready for that.
        if (self.FSkipFaults && self.FCtxt->nameNr >= 1 && self.FCtxt->nodeNr >= 1) {
            self.NoteDamage(*error);
            return;
        }
        first.Set = true;
        int64_t line = error->line;
        int64_t column = error->int2;
        self.FLines.Map(line, column);
        first.Line = int(line);
        first.Column = int(column);
        first.Message = self.FLines.Message(error->message);
    }

    void NoteDamage(const xmlError& error)
    {
        CaptureDamage(FCtxt, error.line, error.int2, error.message, FLines, FReadOn ? FReadOn->PrefixSize() : 0,
                      FDamage);
        TGuideFault& fault = Faults.emplace_back();
        FFault = &fault;
        fault.Line = FDamage.Line;
        fault.Column = FDamage.Column;
        fault.Reason = FDamage.Reason;
        // The tree holds the elements read: the open child of the root keeps what it has, marked, and the walk
        // raises the fault in place of its end. Damage between elements leaves a marked comment in its place.
        xmlNodePtr root = FCtxt->nodeTab[0];
        if (FCtxt->nodeNr >= 2) {
            xmlNodePtr element = FCtxt->nodeTab[1];
            fault.Open = true;
            fault.Element = Utf8Name(element);
            element->_private = &fault;
            for (int i = 2; i < FCtxt->nodeNr; ++i)
                FCtxt->nodeTab[i]->_private = &OpenAtFaultMark;
            FDamage.RootEndRead = error.code == XML_ERR_TAG_NAME_MISMATCH && error.str2 != nullptr &&
                                  xmlStrEqual(root->name, reinterpret_cast<const xmlChar*>(error.str2));
        } else {
            fault.Element = FDamage.StartTagName;
            xmlNodePtr marker = xmlNewDocComment(FCtxt->myDoc, reinterpret_cast<const xmlChar*>(""));
            if (marker != nullptr) {
                marker->_private = &fault;
                xmlAddChild(root, marker);
            }
        }
        // What had been collected of a text goes with the element.
        FRun.Clear();
        FRunUsed = 0;
        FRunCut = false;
        FRunHasReference = false;
        FRunLastNode = nullptr;
        FLeaf = false;
        FDamaged = true;
        // Stopping frees the parser's buffers: CaptureDamage has taken what reading on needs.
        xmlStopParser(FCtxt);
    }

    static QString Utf8Name(xmlNodePtr node) { return QString::fromUtf8(reinterpret_cast<const char*>(node->name)); }

    void DescribeRoot(xmlNodePtr root)
    {
        FRootName = QByteArray(reinterpret_cast<const char*>(root->name));
        if (root->ns != nullptr && root->ns->prefix != nullptr)
            FRootName = QByteArray(reinterpret_cast<const char*>(root->ns->prefix)) + ':' + FRootName;
        FRootStartTag = '<' + FRootName;
        for (xmlNsPtr ns = root->nsDef; ns != nullptr; ns = ns->next) {
            FRootStartTag += " xmlns";
            if (ns->prefix != nullptr)
                FRootStartTag += ':' + QByteArray(reinterpret_cast<const char*>(ns->prefix));
            QByteArray uri(ns->href != nullptr ? reinterpret_cast<const char*>(ns->href) : "");
            uri.replace('&', "&amp;").replace('<', "&lt;").replace('"', "&quot;");
            FRootStartTag += "=\"" + uri + '"';
        }
        FRootStartTag += '>';
    }

    static void OnResumedStartDocument(void* ctx)
    {
        TDomLoader& self = *Current;
        const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        ctxt->sax->startDocument = self.FStartDocument;
        // The file's document goes on: what its DOCTYPE declared stays known.
        self.FKept.Restore(ctxt);
    }

    static void OnResumedRootStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                                   int, const xmlChar**)
    {
        const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        ctxt->sax->startElementNs = &OnStartElement;
        // The start tag standing for the root: what follows goes into the file's root.
        nodePush(ctxt, xmlDocGetRootElement(ctxt->myDoc));
        ctxt->nodemem = -1;
        ctxt->nodelen = 0;
    }

    // The parser takes a NUL byte after the root element for the end of the file and reports nothing: the tree
    // would then lack whatever follows, so the load fails there.
    static void OnEndDocument(void* ctx)
    {
        xmlSAX2EndDocument(ctx);
        const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        if (Main(ctx) == nullptr || !StoppedBeforeEndOfInput(ctxt))
            return;
        TFirstError& first = Current->Error;
        first.StoppedEarly = true;
        if (first.Set)
            return;
        first.Set = true;
        first.Line = ctxt->input->line;
        first.Column = ctxt->input->col;
        first.Message = StoppedBeforeEndReason(ctxt);
    }

    // Ends the run of text before the next node. closesLeaf: an end tag ends it and its element's start tag came
    // right before it.
    void EndRun(bool closesLeaf)
    {
        if (!FRun.Empty() || FRun.Cut()) {
            // White space between elements; with a reference in it, the run is text.
            if (FRunHasReference || closesLeaf || !FRun.Blank())
                AddRunNode();
        }
        if (FRunCut && FRunLastNode != nullptr)
            FRunLastNode->_private = &CutMark;
        FRun.Clear();
        FRunUsed = 0;
        FRunCut = false;
        FRunHasReference = false;
        FRunLastNode = nullptr;
        FLeaf = false;
    }

    // A reference to an entity that stands for text joins the run as that text, as the walk would join it, so
    // that it counts against the run's limit and adds no node; one whose content has markup becomes a node.
    void AddReference(const xmlChar* name)
    {
        xmlEntityPtr entity = xmlGetDocEntity(FCtxt->myDoc, name);
        if (entity == nullptr) {
            // Undeclared, let pass by the parser because the document names a DTD it did not read.
            FRun.Append("&", 1);
            FRun.Append(reinterpret_cast<const char*>(name), std::strlen(reinterpret_cast<const char*>(name)));
            FRun.Append(";", 1);
            return;
        }
        // External entities were never loaded and contribute nothing.
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY)
            return;
        if (entity->children == nullptr) {
            if (entity->content != nullptr)
                AppendText(entity->content);
            return;
        }
        bool text = true;
        for (xmlNodePtr child = entity->children; child != nullptr && text; child = child->next)
            text = child->type == XML_TEXT_NODE;
        if (text) {
            for (xmlNodePtr child = entity->children; child != nullptr; child = child->next)
                AppendText(child->content);
            return;
        }
        // The text before the reference becomes a node in its place; the run goes on after it with what is left
        // of its limit.
        AddRunNode();
        FRunHasReference = true;
        FRun.Clear(FRunCut ? 0 : MaxElementTextBytes - FRunUsed);
        if (FRunCut)
            return;
        FReference(FCtxt, name);
        NoteLastNode();
    }

    void AppendText(const xmlChar* text)
    {
        if (text != nullptr)
            FRun.Append(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
    }

    // Turns what has been collected of the run into a text node.
    void AddRunNode()
    {
        FRunCut = FRunCut || FRun.Cut();
        if (FRun.Empty())
            return;
        FCharacters(FCtxt, reinterpret_cast<const xmlChar*>(FRun.Data()), int(FRun.Size()));
        FRunUsed += FRun.Size();
        NoteLastNode();
    }

    void NoteLastNode()
    {
        if (FCtxt->node != nullptr && FCtxt->node->last != nullptr)
            FRunLastNode = FCtxt->node->last;
    }

    static thread_local TDomLoader* Current;

    xmlParserCtxtPtr FCtxt;
    bool FKeepText;
    bool FSkipFaults;
    // Reading on after damage.
    bool FDamaged = false;
    TDamage FDamage;
    TGuideFault* FFault = nullptr; // the last fault met
    TLineMap FLines;
    std::unique_ptr<TReadOnInput> FReadOn;
    QByteArray FRootName;
    QByteArray FRootStartTag;
    TKeptDocument FKept;
    startDocumentSAXFunc FStartDocument = nullptr;
    TByteRun FRun;
    size_t FRunUsed = 0;           // bytes of the run already made into nodes (before its references)
    bool FRunCut = false;          // the run went on past the limit
    bool FRunHasReference = false; // an entity reference stands in the run
    bool FLeaf = false;            // nothing came between the last start tag and the run
    xmlNodePtr FRunLastNode = nullptr;

    charactersSAXFunc FCharacters = nullptr;
    referenceSAXFunc FReference = nullptr;
    startElementNsSAX2Func FStartElement = nullptr;
    endElementNsSAX2Func FEndElement = nullptr;
    commentSAXFunc FComment = nullptr;
    cdataBlockSAXFunc FCData = nullptr;
    processingInstructionSAXFunc FProcessingInstruction = nullptr;
};

thread_local TDomLoader* TDomLoader::Current = nullptr;

int ReadInput(void* context, char* buffer, int len)
{
    return static_cast<TXMLInput*>(context)->Read(buffer, len);
}

struct TCtxtDeleter
{
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// keepText: whether the tree is to hold character data at all (a reading without a text handler needs none).
// skipFaults: damage inside the root costs the child of the root it is in (see TGuideFault).
TLoaded LoadDocument(const QString& fileName, bool keepText, bool skipFaults, std::atomic<int64_t>& bytesRead)
{
    TXMLInput input(fileName, false, &bytesRead);
    std::unique_ptr<xmlParserCtxt, TCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw TavoException(QStringLiteral("The XML parser could not be created"));
    TDomLoader loader(ctxt.get(), keepText, skipFaults);
    const TGenericXmlErrorsSilenced silenced;
    // No entity substitution and no DTD loading: nothing outside the file is ever read.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateIO(&ReadInput, nullptr, &input, XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr stream =
        buffer != nullptr ? xmlNewIOInputStream(ctxt.get(), buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (stream == nullptr) {
        if (buffer != nullptr)
            xmlFreeParserInputBuffer(buffer);
        throw TavoException(QStringLiteral("The XML parser could not be created"));
    }
    inputPush(ctxt.get(), stream);
    xmlParseDocument(ctxt.get());
    while (loader.TakeUpAfterDamage(input))
        xmlParseDocument(ctxt.get());
    TLoaded loaded;
    loaded.Doc.reset(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    loaded.Faults = std::move(loader.Faults);
    input.CheckError();
    // A guide the input reads as Windows-1252 shows the parser "UTF-8": the tree keeps the label the file declares.
    if (const char* declared = input.ReplacedEncodingLabel(); declared != nullptr && loaded.Doc) {
        xmlFree(const_cast<xmlChar*>(loaded.Doc->encoding));
        loaded.Doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(declared));
    }
    TFirstError& error = loader.Error;
    const QString place = QStringLiteral("\r\nFile: ") + fileName;
    if (!loader.Truncation.isEmpty() && !error.StoppedEarly) {
        loaded.Failure = loader.Truncation + place;
        return loaded;
    }
    if (!loaded.Doc || !ctxt->wellFormed || error.StoppedEarly) {
        if (!error.Set)
            error.Message = QStringLiteral("The file is not a well-formed XML document");
        throw EDOMParseError(
            QStringLiteral("%1\r\nLine: %2, column: %3").arg(error.Message).arg(error.Line).arg(error.Column) + place);
    }
    return loaded;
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
    TDomWalker(TAbstractSaxXMLDocument& owner, xmlDocPtr doc, const QString& failure)
        : FOwner(owner), FDoc(doc), FFailure(failure)
    {
    }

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
        FlushText(false);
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
                AppendRun(reinterpret_cast<const char*>(node->content));
            FRunCut = FRunCut || MarkedCut(node);
            return;
        case XML_ENTITY_REF_NODE:
            VisitEntityReference(node);
            FRunCut = FRunCut || MarkedCut(node);
            return;
        case XML_ELEMENT_NODE:
            if (node->_private != nullptr) [[unlikely]] {
                VisitDamaged(node);
                return;
            }
            Framed(ElementName(node), node, [this, node] { VisitChildren(node->children); });
            return;
        case XML_CDATA_SECTION_NODE:
            Framed(QStringLiteral("#cdata-section"), node, [this, node] { RaiseText(FOwner.FOnParseCData, node); });
            return;
        case XML_COMMENT_NODE:
            if (node->_private != nullptr) [[unlikely]] {
                RaiseFault(*static_cast<const TGuideFault*>(node->_private));
                return;
            }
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
            FRun.Append("&", 1);
            AppendRun(reinterpret_cast<const char*>(node->name));
            FRun.Append(";", 1);
        } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
            if (entity->children != nullptr)
                VisitChildren(entity->children);
            else if (entity->content != nullptr)
                AppendRun(reinterpret_cast<const char*>(entity->content));
        }
        // External entities were never loaded and contribute nothing.
    }

    // An element the damage was in, or one open in it at the damage: its start and what it held, then no end.
    void VisitDamaged(xmlNodePtr node)
    {
        FlushText(false);
        if (FOwner.FOnParseStartElement) {
            FillAttributes(node);
            FOwner.FOnParseStartElement(&FOwner, ElementName(node), FAttributes);
        }
        FLeaf = true;
        VisitChildren(node->children);
        // Text not ended by a tag before the damage goes with the element, as in the streaming engines.
        FRun.Clear();
        FRunCut = false;
        FLeaf = false;
        if (node->_private != &OpenAtFaultMark)
            RaiseFault(*static_cast<const TGuideFault*>(node->_private));
    }

    void RaiseFault(const TGuideFault& fault)
    {
        FlushText(false);
        if (FOwner.FOnParseFault)
            FOwner.FOnParseFault(&FOwner, fault);
        // Nothing follows a file's end: the load's failure ends the reading.
        if (fault.Kind == TGuideFaultKind::gfTruncated)
            throw EDOMParseError(FFailure);
    }

    template <class F> void Framed(const QString& name, xmlNodePtr node, F&& content)
    {
        FlushText(false);
        if (FOwner.FOnParseStartElement) {
            FillAttributes(node);
            FOwner.FOnParseStartElement(&FOwner, name, FAttributes);
        }
        FLeaf = true;
        content();
        FlushText(FLeaf);
        if (FOwner.FOnParseEndElement)
            FOwner.FOnParseEndElement(&FOwner, name);
    }

    void AppendRun(const char* text) { FRun.Append(text, std::strlen(text)); }

    void RaiseText(const TParseTextEvent& event, xmlNodePtr node)
    {
        if (!event)
            return;
        const char* text = node->content != nullptr ? reinterpret_cast<const char*>(node->content) : "";
        AssignUtf8(FText, text, qsizetype(std::strlen(text)));
        if (MarkedCut(node)) [[unlikely]]
            FOwner.RaiseCutText(event, FText);
        else
            event(&FOwner, FText);
    }

    // Raises the text event for the run joined since the last node that is not text. closesLeaf: the run is the
    // whole content of the element that ends now. The loader has kept white space between elements out of the
    // tree; an entity that stands for nothing but white space can still bring some.
    void FlushText(bool closesLeaf)
    {
        FLeaf = false;
        if (FRun.Empty()) {
            FRunCut = false;
            return;
        }
        // Entity content joined to a run can take it past the limit too.
        const bool cut = FRunCut || FRun.Cut();
        // A run the loader cut was kept as text, whatever the part kept of it holds.
        if (FOwner.FOnParseText && (closesLeaf || cut || !FRun.Blank())) {
            AssignUtf8(FText, FRun.Data(), qsizetype(FRun.Size()));
            FRun.Clear();
            FRunCut = false;
            // The handler may raise.
            if (cut) [[unlikely]]
                FOwner.RaiseCutText(FOwner.FOnParseText, FText);
            else
                FOwner.FOnParseText(&FOwner, FText);
        }
        FRun.Clear();
        FRunCut = false;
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
    const QString& FFailure;
    TByteRun FRun;
    bool FRunCut = false; // a node of the run was cut while loading
    bool FLeaf = false;   // nothing but text has come since the last start event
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
    const TLoaded loaded = LoadDocument(FFileName, bool(FOnParseText), bool(FOnParseFault), FFileBytesRead);
    TDomWalker walker(*this, loaded.Doc.get(), loaded.Failure);
    walker.RaiseDeclaration();
    walker.Walk();
    if (FOnParseEndDocument)
        FOnParseEndDocument(this);
}

#include "xmltv/USaxParser.h"

#include "xmltv/UHtmlEntities.h"
#include "xmltv/UReadOn.h"
#include "xmltv/USaxEventPipe.h"
#include "xmltv/USaxText.h"
#include "xmltv/UTextRun.h"
#include "xmltv/UXMLInput.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

const QString CrLf = QStringLiteral("\r\n");

void IgnoreGenericError(void*, const char*, ...)
{
}

struct TPairHash
{
    size_t operator()(const std::pair<const void*, const void*>& p) const noexcept
    {
        return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
};

void AppendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The kinds of records a reading ahead writes for the events it raises later.
// rkCutText: a text record whose run went on past MaxElementTextBytes.
enum TRecordKind : uint8_t { rkStart, rkEnd, rkText, rkCutText, rkCall };

struct TRecordedError
{
    bool Set = false;
    int64_t Line = 0;
    int64_t Column = 0;
    QString Reason;
    QString SourceText;
    int64_t Position = 0;
};

} // namespace

// The state of one reading: created by TSaxParser::Parse, bound to libxml2's context through _private.
class TSaxRun final
{
public:
    TSaxRun(TAbstractSaxXMLDocument& owner, const TSaxParserOptions& options) : FOwner(owner), FOptions(options)
    {
        FRun.Reserve(64 * 1024);
        FScratch.reserve(1024);
    }
    ~TSaxRun()
    {
        FKept.Discard();
        for (auto& [name, entity] : FOwnEntities) {
            xmlFree(const_cast<xmlChar*>(entity->name));
            xmlFree(entity->content);
            xmlFree(entity);
        }
    }
    Q_DISABLE_COPY_MOVE(TSaxRun)

    void Parse();

private:
    void ParseDocument();
    void ParseAhead();
    void ReplayBlock(const TSaxEventBlock& block);
    static void FillRecordedAttributes(void* context, TSaxAttributes& attributes);
    Q_NEVER_INLINE void RecordStart(const QString& name, int nbNamespaces, const xmlChar** namespaces, int nbAttributes,
                                    const xmlChar** attributes);
    void HandOverIfFull()
    {
        if (FTextRecordAt == NoTextRecord && FPipe->Full()) {
            FPipe->Current().FileBytes = FFileBytesParsed.load(std::memory_order_relaxed);
            FPipe->HandOver(false);
        }
    }
    // Raises a rare event now, or in its place among the recorded ones when reading ahead.
    void EmitCall(std::function<void()> call);
    // The attribute line of a namespace declaration: "xmlns", ":" and the prefix when there is one, "=" and the URI.
    static void AppendNamespaceLine(std::string& out, const xmlChar* prefix, const xmlChar* uri);
    static TSaxRun& Of(void* ctx) { return *static_cast<TSaxRun*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

    // Runs a step of a callback; an exception stops the parser and is raised again after it returned.
    template <class F> static void Guarded(void* ctx, F&& step)
    {
        TSaxRun& self = Of(ctx);
        if (self.FStopped)
            return;
        if (self.FPipe != nullptr && self.FPipe->AbortRequested()) [[unlikely]] {
            self.Stop();
            return;
        }
        try {
            step(self);
        } catch (...) {
            self.FException = std::current_exception();
            self.Stop();
        }
    }

    void Stop()
    {
        FStopped = true;
        xmlStopParser(FCtxt);
    }

    static int ReadInput(void* context, char* buffer, int len)
    {
        return static_cast<TXMLInput*>(context)->Read(buffer, len);
    }

    static void OnStartDocument(void* ctx);
    static void OnEndDocument(void* ctx);
    static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                               int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                               const xmlChar** attributes);
    static void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI);
    static void OnCharacters(void* ctx, const xmlChar* ch, int len);
    static void OnReference(void* ctx, const xmlChar* name);
    static void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data);
    static xmlEntityPtr OnGetEntity(void* ctx, const xmlChar* name);
    static void OnStructuredError(void* ctx, xmlErrorPtr error);

    // Damage inside the root, with a fault handler bound (see TGuideFault).
    void StartRoot(const xmlChar* prefix, const xmlChar* localname, int nbNamespaces, const xmlChar** namespaces);
    bool Repairable(const xmlError& error) const;
    void NoteRepair(const xmlError& error);
    void NoteDamage(const xmlError& error);
    void CaptureAt(const xmlError& error);
    void RaiseRepairs();
    void RaiseFault(const TGuideFault& fault);
    // After the parser stopped at damage: finds the next element, raises the fault and sets the parser up to read on
    // from there; false when there is nothing to read on from.
    bool TakeUpAfterDamage();
    void ReportTruncation();
    static void OnStartAfterRepair(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                                   int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                   const xmlChar** attributes);
    static void OnEndAfterRepair(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI);
    static void OnResumedStartDocument(void* ctx);
    static void OnResumedRootStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                                   int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                   const xmlChar** attributes);

    // Raises the text event for the run collected since the last tag, if any. closesLeaf: an end tag ends the run,
    // and the element's start tag came right before it, so that the run is the element's whole content.
    void FlushText(bool closesLeaf = false)
    {
        if (FPipe != nullptr)
            CloseTextRecord(closesLeaf);
        else if (!FRun.Empty())
            DeliverText(closesLeaf);
        FLeaf = false;
    }
    void DeliverText(bool closesLeaf);
    // Whether a run of blanks is not delivered.
    bool DropsBlank(bool closesLeaf) const { return FOptions.DropBlankText || !closesLeaf; }
    // Reading ahead, text goes straight into a record of the block, opened by its first piece.
    Q_NEVER_INLINE void AppendRecordedText(const char* data, size_t size)
    {
        TSaxRecordBytes& bytes = FPipe->Current().Bytes;
        if (FTextRecordAt == NoTextRecord) {
            const auto kind = uint8_t(rkText);
            bytes.Append(&kind, 1);
            FTextRecordAt = bytes.Size();
            const uint64_t size0 = 0;
            bytes.Append(&size0, sizeof size0);
            FRecordEnd = FTextRecordAt + sizeof size0 + MaxElementTextBytes;
            FRecordCut = false;
            FRecordDroppedNonBlank = false;
        }
        if (bytes.Size() + size > FRecordEnd) [[unlikely]] {
            AppendRecordedTextPastLimit(bytes, data, size);
            return;
        }
        bytes.Append(data, size);
    }
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void AppendRecordedTextPastLimit(TSaxRecordBytes& bytes, const char* data,
                                                                         size_t size);
    void AppendText(const char* data, size_t size)
    {
        if (FPipe != nullptr)
            AppendRecordedText(data, size);
        else
            FRun.Append(data, size);
    }
    void CloseTextRecord(bool closesLeaf);
    Q_NEVER_INLINE void RecordEnd(const QString& name)
    {
        TSaxEventBlock& block = FPipe->Current();
        block.Put(uint8_t(rkEnd));
        block.Put(&name);
        HandOverIfFull();
    }
    // Drops a text record the parser left open when it stopped.
    void DropTextRecord()
    {
        if (FTextRecordAt != NoTextRecord)
            FPipe->Current().Bytes.Truncate(FTextRecordAt - 1);
        FTextRecordAt = NoTextRecord;
    }
    const QString& NameOf(const xmlChar* prefix, const xmlChar* localname)
    {
        // libxml2 interns names in its dictionary, so a name's pointer identifies it for the whole reading; a
        // small direct-mapped cache in front of the maps answers almost every lookup.
        if (prefix == nullptr) {
            const TNameSlot& slot = FNameCache[NameSlotOf(localname)];
            if (slot.Key == localname)
                return *slot.Name;
        }
        return LookUpName(prefix, localname);
    }
    const QString& LookUpName(const xmlChar* prefix, const xmlChar* localname);
    struct TRawAttributes
    {
        int NbNamespaces = 0;
        const xmlChar** Namespaces = nullptr;
        int NbAttributes = 0;
        const xmlChar** Attributes = nullptr;
    };
    static void FillRawAttributes(void* context, TSaxAttributes& attributes);
    void DecodeAttributeValue(const char* begin, const char* end);
    // The UTF-8 value of one of libxml2's attribute entries: in the parser's buffer, or, when references were
    // left in it, decoded into FScratch (valid until its next use).
    struct TValueBytes
    {
        const char* Data;
        size_t Size;
        bool InPlace;
    };
    TValueBytes ValueOf(const xmlChar** attribute)
    {
        const char* begin = reinterpret_cast<const char*>(attribute[3]);
        const char* end = reinterpret_cast<const char*>(attribute[4]);
        if (std::memchr(begin, '&', size_t(end - begin)) == nullptr)
            return {begin, size_t(end - begin), true};
        DecodeAttributeValue(begin, end);
        return {FScratch.data(), FScratch.size(), false};
    }
    xmlEntityPtr OwnEntity(const xmlChar* name, const std::string& content);
    void RaiseDeclaration();
    void RecordFatalError(int64_t line, int64_t column, const QString& reason);
    // Fails a reading that the parser ended before the end of its input without saying so itself.
    void ReportStoppedEarly();
    void ReportAtEnd();

    TAbstractSaxXMLDocument& FOwner;
    const TSaxParserOptions& FOptions;
    xmlParserCtxtPtr FCtxt = nullptr;
    TXMLInput* FInput = nullptr;
    std::atomic<int64_t> FFileBytesParsed{0}; // reading ahead: the bytes of the file the parser has taken
    std::exception_ptr FException;
    bool FStopped = false;
    bool FSawRoot = false;
    bool FEndedNormally = false;
    bool FFatalAfterRoot = false; // the parser reported a fatal error after the root element had closed
    bool FLeaf = false;           // nothing came between the last start tag and the run being collected
    int FDepth = 0;

    TByteRun FRun;
    // The strings of the text events take turns. Consumers often keep a text, sharing it, until their next record
    // (the import until its next programme): a string of its own for each of the last texts means a text mostly
    // lands in one the consumer has let go again, in its memory, instead of in fresh memory.
    static constexpr size_t TextSlots = 32;
    // A string that held a longer text gives its memory back, so the slots keep little of a hostile guide's texts.
    static constexpr qsizetype KeptTextCapacity = 16 * 1024;
    std::array<QString, TextSlots> FTexts;
    size_t FTextSlot = 0;
    QString& NextText()
    {
        FTextSlot = (FTextSlot + 1) % TextSlots;
        QString& text = FTexts[FTextSlot];
        if (text.capacity() > KeptTextCapacity) [[unlikely]]
            text = QString();
        return text;
    }
    std::string FScratch;
    TSaxAttributes FAttributes;
    TRawAttributes FRawAttributes;
    // Reading ahead: the records go through FPipe; the attributes of the start event being raised.
    TSaxEventPipe* FPipe = nullptr;
    const char* FReplayAttributes = nullptr;
    int FReplayCount = 0;
    static constexpr size_t NoTextRecord = size_t(-1);
    size_t FTextRecordAt = NoTextRecord; // where the size of the open text record stands
    size_t FRecordEnd = 0;               // the open text record's text may reach up to here
    bool FRecordCut = false;             // the open text record's run went on past the limit
    bool FRecordDroppedNonBlank = false; // and what was dropped of it held more than white space
    int64_t FEndLine = 0;
    struct TNameSlot
    {
        const void* Key = nullptr;
        const QString* Name = nullptr;
    };
    static constexpr size_t NameCacheSize = 256;
    // The dictionary packs names a few bytes apart, so the pointer is spread over the slots by Fibonacci
    // hashing rather than by its low bits.
    static size_t NameSlotOf(const xmlChar* name)
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ULL) >> 56);
    }
    TNameSlot FNameCache[NameCacheSize];
    // Node-based, so that the cache's pointers stay valid while the map grows.
    std::unordered_map<const void*, QString> FNames;
    std::unordered_map<std::pair<const void*, const void*>, QString, TPairHash> FPrefixedNames;
    std::unordered_map<std::string, xmlEntityPtr> FOwnEntities;
    TRecordedError FFatal;

    // Reading on after damage.
    bool FSkipFaults = false;              // a fault handler is bound
    QByteArray FRootName;                  // the root's name as written
    QByteArray FRootLocalName;             // and without its prefix
    QByteArray FRootStartTag;              // a start tag standing for the root, with its namespace declarations
    TLineMap FLines;                       // of the parser at work
    bool FDamaged = false;                 // the parser was stopped at damage that FDamage describes
    TDamage FDamage;                       // the last damage met
    QString FDamageElement;                // the child of the root it is in
    bool FDamageOpen = false;              // whose start event was raised
    std::vector<TGuideFault> FRepairs;     // repairs not yet raised: no event has come since
    std::unique_ptr<TReadOnInput> FReadOn; // the input after the first damage
    TKeptDocument FKept;                   // the document's declarations while the parser is set up anew
};

void TSaxRun::Parse()
{
    // Reading ahead, the parser runs up to a few blocks of events ahead of the handlers: the progress is that of
    // the block whose events are being raised.
    FOwner.FFileBytesRead = 0;
    FSkipFaults = bool(FOwner.FOnParseFault);
    TXMLInput input(FOwner.FileName(), FOptions.InflateAhead,
                    FOptions.ReadAhead ? &FFileBytesParsed : &FOwner.FFileBytesRead);
    FInput = &input;
    if (FOptions.ReadAhead)
        ParseAhead();
    else
        ParseDocument();
    if (FException)
        std::rethrow_exception(FException);
    input.CheckError();
    if (!FOptions.ErrorsAsTheyOccur)
        ReportAtEnd();
}

void TSaxRun::ParseAhead()
{
    xmlInitParser();
    TSaxEventPipe pipe;
    FPipe = &pipe;
    std::thread parser([this] {
        try {
            ParseDocument();
        } catch (...) {
            FException = std::current_exception();
        }
        DropTextRecord();
        FPipe->Current().FileBytes = FFileBytesParsed.load(std::memory_order_relaxed);
        FPipe->HandOver(true);
    });
    try {
        for (;;) {
            TSaxEventBlock* block = pipe.Next();
            FOwner.FFileBytesRead.store(block->FileBytes, std::memory_order_relaxed);
            ReplayBlock(*block);
            const bool last = block->Last;
            pipe.Recycle(block);
            if (last)
                break;
        }
    } catch (...) {
        // A handler raised: the parsing thread stops at its next event.
        pipe.Abort();
        parser.join();
        FPipe = nullptr;
        throw;
    }
    parser.join();
    FPipe = nullptr;
}

void TSaxRun::ReplayBlock(const TSaxEventBlock& block)
{
    TSaxRecordReader in(block.Bytes.Data());
    const char* const end = block.Bytes.Data() + block.Bytes.Size();
    while (in.Position() < end) {
        switch (in.Get<uint8_t>()) {
        case rkStart: {
            const QString& name = *in.Get<const QString*>();
            const auto count = in.Get<uint32_t>();
            const auto area = in.Get<uint64_t>();
            FReplayAttributes = in.Position();
            FReplayCount = int(count);
            in.Skip(area);
            FAttributes.FillOnDemand(int(count), &FillRecordedAttributes, this);
            FOwner.FOnParseStartElement(&FOwner, name, FAttributes);
            break;
        }
        case rkEnd:
            FOwner.FOnParseEndElement(&FOwner, *in.Get<const QString*>());
            break;
        case rkText: {
            qsizetype size = 0;
            const char* bytes = in.GetBytes(size);
            QString& text = NextText();
            AssignUtf8(text, bytes, size);
            FOwner.FOnParseText(&FOwner, text);
            break;
        }
        case rkCutText: {
            qsizetype size = 0;
            const char* bytes = in.GetBytes(size);
            QString& text = NextText();
            AssignUtf8(text, bytes, size);
            FOwner.RaiseCutText(FOwner.FOnParseText, text);
            break;
        }
        case rkCall:
            block.Calls[in.Get<uint32_t>()]();
            break;
        }
    }
}

void TSaxRun::FillRecordedAttributes(void* context, TSaxAttributes& attributes)
{
    auto& self = *static_cast<TSaxRun*>(context);
    TSaxRecordReader in(self.FReplayAttributes);
    for (int i = 0; i < self.FReplayCount; ++i) {
        const QString* name = in.Get<const QString*>();
        qsizetype size = 0;
        const char* value = in.GetBytes(size);
        // The bytes stay in the block until its events have been raised.
        if (name != nullptr)
            attributes.AppendUtf8Value(*name, value, size);
        else
            AssignUtf8(attributes.AppendToSet(), value, size);
    }
}

void TSaxRun::EmitCall(std::function<void()> call)
{
    if (FPipe == nullptr) {
        call();
        return;
    }
    TSaxEventBlock& block = FPipe->Current();
    block.Calls.push_back(std::move(call));
    block.Put(uint8_t(rkCall));
    block.Put(uint32_t(block.Calls.size() - 1));
    HandOverIfFull();
}

void TSaxRun::AppendNamespaceLine(std::string& out, const xmlChar* prefix, const xmlChar* uri)
{
    out += "xmlns";
    if (prefix != nullptr) {
        out += ':';
        out += reinterpret_cast<const char*>(prefix);
    }
    out += '=';
    if (uri != nullptr)
        out += reinterpret_cast<const char*>(uri);
}

void TSaxRun::RecordStart(const QString& name, int nbNamespaces, const xmlChar** namespaces, int nbAttributes,
                          const xmlChar** attributes)
{
    TSaxEventBlock& block = FPipe->Current();
    block.Put(uint8_t(rkStart));
    block.Put(&name);
    block.Put(uint32_t(nbNamespaces + nbAttributes));
    const size_t areaAt = block.Bytes.Size();
    block.Put(uint64_t(0));
    for (int i = 0; i < nbNamespaces; ++i) {
        FScratch.clear();
        AppendNamespaceLine(FScratch, namespaces[2 * i], namespaces[2 * i + 1]);
        block.Put(static_cast<const QString*>(nullptr));
        block.PutBytes(FScratch.data(), FScratch.size());
    }
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        block.Put(&NameOf(a[1], a[0]));
        const TValueBytes value = ValueOf(a);
        block.PutBytes(value.Data, value.Size);
    }
    const uint64_t area = block.Bytes.Size() - areaAt - sizeof(uint64_t);
    std::memcpy(block.Bytes.Data() + areaAt, &area, sizeof area);
    HandOverIfFull();
}

void TSaxRun::ParseDocument()
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = &OnStartDocument;
    sax.endDocument = &OnEndDocument;
    sax.startElementNs = &OnStartElement;
    sax.endElementNs = &OnEndElement;
    // Without a text handler the parser is not even asked for character data, so none is kept.
    if (FOwner.FOnParseText) {
        sax.characters = &OnCharacters;
        sax.ignorableWhitespace = &OnCharacters;
        sax.reference = &OnReference;
    }
    sax.getEntity = &OnGetEntity;
    // The internal subset is kept so that entities the document declares itself are known; nothing outside
    // the document is ever resolved: no external subset or entity handler is bound.
    sax.internalSubset = &xmlSAX2InternalSubset;
    sax.entityDecl = &xmlSAX2EntityDecl;
    sax.getParameterEntity = &xmlSAX2GetParameterEntity;
    sax.serror = &OnStructuredError;
    if (FOptions.AllProcessingInstructions)
        sax.processingInstruction = &OnProcessingInstruction;

    FCtxt = xmlCreateIOParserCtxt(&sax, nullptr, &ReadInput, nullptr, FInput, XML_CHAR_ENCODING_NONE);
    if (FCtxt == nullptr)
        throw TavoException(QStringLiteral("The XML parser could not be created"));
    struct TContextGuard
    {
        xmlParserCtxtPtr Ctxt;
        ~TContextGuard()
        {
            if (Ctxt->myDoc != nullptr)
                xmlFreeDoc(Ctxt->myDoc);
            Ctxt->myDoc = nullptr;
            xmlFreeParserCtxt(Ctxt);
        }
    } guard{FCtxt};
    FCtxt->_private = this;
    xmlCtxtUseOptions(FCtxt, XML_PARSE_NONET | (FOptions.Recover ? XML_PARSE_RECOVER : 0));

    const TGenericXmlErrorsSilenced silenced;
    xmlParseDocument(FCtxt);
    while (TakeUpAfterDamage())
        xmlParseDocument(FCtxt);
    FEndLine = FCtxt->input != nullptr ? FCtxt->input->line : 0;
    int64_t column = 0;
    FLines.Map(FEndLine, column);
}

void TSaxRun::OnStartDocument(void* ctx)
{
    xmlSAX2StartDocument(ctx);
    Guarded(ctx, [](TSaxRun& self) {
        if (self.FOwner.FOnParseStartDocument)
            self.EmitCall([&owner = self.FOwner] { owner.FOnParseStartDocument(&owner); });
        // libxml2 reports no declaration as such; standalone stays -1 only when the file has none.
        if (self.FCtxt->standalone != -1 && self.FOwner.FOnParseProcessingInstruction)
            self.RaiseDeclaration();
    });
}

void TSaxRun::RaiseDeclaration()
{
    const char* encoding = reinterpret_cast<const char*>(FCtxt->encoding);
    if (encoding == nullptr && FCtxt->input != nullptr)
        encoding = reinterpret_cast<const char*>(FCtxt->input->encoding);
    // A guide the input reads as Windows-1252 shows the parser "UTF-8": the event has the label the file declares.
    if (const char* declared = FInput->ReplacedEncodingLabel())
        encoding = declared;
    QString standalone;
    if (FCtxt->standalone == 1)
        standalone = QStringLiteral("yes");
    else if (FCtxt->standalone == 0)
        standalone = QStringLiteral("no");
    const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("version"), QString::fromUtf8(reinterpret_cast<const char*>(FCtxt->version))},
        {QStringLiteral("encoding"), QString::fromUtf8(encoding)},
        {QStringLiteral("standalone"), standalone}};
    QString data;
    for (const auto& [name, value] : pairs) {
        if (value.isEmpty())
            continue;
        if (FOptions.DeclarationAsLines) {
            data += name + u'=' + value + CrLf;
        } else {
            if (!data.isEmpty())
                data += u' ';
            data += name + QStringLiteral("=\"") + value + u'"';
        }
    }
    EmitCall([this, data] { FOwner.FOnParseProcessingInstruction(&FOwner, QStringLiteral("xml"), data); });
}

void TSaxRun::OnEndDocument(void* ctx)
{
    Guarded(ctx, [](TSaxRun& self) {
        // The parser gave up right after a repair, inside the root: the element is left out after all
        // (TakeUpAfterDamage), with what was collected of its text.
        if (!self.FRepairs.empty() && self.FDepth != 0) [[unlikely]]
            return;
        self.FlushText();
        if (!self.FRepairs.empty()) [[unlikely]]
            self.RaiseRepairs();
        // In lenient mode the parser also ends documents it could not read to their end. Nothing after the root
        // element is ever delivered, so a fatal error there (a second guide joined to the first, junk, a stray end
        // tag that closed the root early) fails the reading in both modes: what follows would be lost unsaid.
        if (self.FDepth != 0 || !self.FSawRoot || self.FFatalAfterRoot)
            return;
        // libxml2 stops quietly at a NUL byte after the root element.
        if (StoppedBeforeEndOfInput(self.FCtxt)) {
            self.ReportStoppedEarly();
            return;
        }
        self.FEndedNormally = true;
        if (self.FOwner.FOnParseEndDocument)
            self.EmitCall([&owner = self.FOwner] { owner.FOnParseEndDocument(&owner); });
    });
}

void TSaxRun::OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int,
                             const xmlChar** attributes)
{
    Guarded(ctx, [&](TSaxRun& self) {
        self.FlushText();
        self.FLeaf = true;
        ++self.FDepth;
        if (!self.FSawRoot) [[unlikely]]
            self.StartRoot(prefix, localname, nbNamespaces, namespaces);
        if (!self.FOwner.FOnParseStartElement)
            return;
        const QString& name = self.NameOf(prefix, localname);
        if (self.FPipe != nullptr) [[unlikely]] {
            self.RecordStart(name, nbNamespaces, namespaces, nbAttributes, attributes);
            return;
        }
        // The parser's arrays stay valid until the event has returned; the lines are made if it asks for them.
        self.FRawAttributes = {nbNamespaces, namespaces, nbAttributes, attributes};
        self.FAttributes.FillOnDemand(nbNamespaces + nbAttributes, &FillRawAttributes, &self);
        self.FOwner.FOnParseStartElement(&self.FOwner, name, self.FAttributes);
    });
}

void TSaxRun::OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*)
{
    Guarded(ctx, [&](TSaxRun& self) {
        self.FlushText(self.FLeaf);
        --self.FDepth;
        if (!self.FOwner.FOnParseEndElement)
            return;
        const QString& name = self.NameOf(prefix, localname);
        if (self.FPipe == nullptr) [[likely]]
            self.FOwner.FOnParseEndElement(&self.FOwner, name);
        else
            self.RecordEnd(name);
    });
}

void TSaxRun::OnCharacters(void* ctx, const xmlChar* ch, int len)
{
    TSaxRun& self = Of(ctx);
    if (self.FStopped)
        return;
    if (self.FPipe == nullptr) [[likely]]
        self.FRun.Append(reinterpret_cast<const char*>(ch), size_t(len));
    else
        self.AppendRecordedText(reinterpret_cast<const char*>(ch), size_t(len));
}

void TSaxRun::OnReference(void* ctx, const xmlChar* name)
{
    TSaxRun& self = Of(ctx);
    if (self.FStopped)
        return;
    // libxml2 also reports references it has expanded, after their content; only an undeclared reference the
    // parser let pass is kept as written.
    if (self.FCtxt->myDoc != nullptr && xmlGetDocEntity(self.FCtxt->myDoc, name) != nullptr)
        return;
    if (self.FOwnEntities.count(reinterpret_cast<const char*>(name)) != 0)
        return;
    self.AppendText("&", 1);
    self.AppendText(reinterpret_cast<const char*>(name), std::strlen(reinterpret_cast<const char*>(name)));
    self.AppendText(";", 1);
}

void TSaxRun::OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    Guarded(ctx, [&](TSaxRun& self) {
        self.FlushText();
        if (!self.FOwner.FOnParseProcessingInstruction)
            return;
        self.EmitCall([&owner = self.FOwner, t = QString::fromUtf8(reinterpret_cast<const char*>(target)),
                       d = QString::fromUtf8(reinterpret_cast<const char*>(data))] {
            owner.FOnParseProcessingInstruction(&owner, t, d);
        });
    });
}

xmlEntityPtr TSaxRun::OnGetEntity(void* ctx, const xmlChar* name)
{
    TSaxRun& self = Of(ctx);
    xmlEntityPtr entity = self.FCtxt->myDoc != nullptr ? xmlGetDocEntity(self.FCtxt->myDoc, name) : nullptr;
    if (entity != nullptr) {
        // An external entity is never handed to the parser, so that it cannot be loaded on any path.
        if (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
            entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
            return self.OwnEntity(name, std::string());
        return entity;
    }
    if (self.FOptions.HtmlEntities) {
        const char32_t c = HtmlEntityChar(reinterpret_cast<const char*>(name));
        if (c != 0) {
            std::string content;
            AppendCodePoint(content, c);
            return self.OwnEntity(name, content);
        }
    }
    return nullptr;
}

xmlEntityPtr TSaxRun::OwnEntity(const xmlChar* name, const std::string& content)
{
    const std::string key(reinterpret_cast<const char*>(name));
    const auto it = FOwnEntities.find(key);
    if (it != FOwnEntities.end())
        return it->second;
    xmlEntityPtr entity = xmlNewEntity(nullptr, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr,
                                       reinterpret_cast<const xmlChar*>(content.c_str()));
    if (entity != nullptr)
        FOwnEntities.emplace(key, entity);
    return entity;
}

void TSaxRun::OnStructuredError(void* ctx, xmlErrorPtr error)
{
    Guarded(ctx, [error](TSaxRun& self) {
        // A failed read ends the input early; the parser's complaint about that is not the cause.
        if (self.FInput->Failed()) {
            self.Stop();
            return;
        }
        if (error->level == XML_ERR_FATAL && self.FSawRoot && self.FDepth == 0)
            self.FFatalAfterRoot = true;
        // Inside the root a fault costs the element it is in, when the consumer is ready for that.
        if (error->level == XML_ERR_FATAL && self.FSkipFaults && self.FDepth >= 1 && !self.FFatalAfterRoot)
            [[unlikely]] {
            if (self.FOptions.Recover && self.Repairable(*error))
                self.NoteRepair(*error);
            else
                self.NoteDamage(*error);
            return;
        }
        int64_t line = error->line;
        int64_t column = error->int2;
        self.FLines.Map(line, column);
        if (!self.FOptions.ErrorsAsTheyOccur) {
            if (error->level == XML_ERR_FATAL)
                self.RecordFatalError(line, column, self.FLines.Message(error->message));
            return;
        }
        self.FlushText();
        const TErrorEvent* event = &self.FOwner.FOnWarning;
        if (error->level == XML_ERR_FATAL)
            event = &self.FOwner.FOnFatalError;
        else if (error->level == XML_ERR_ERROR)
            event = &self.FOwner.FOnError;
        if (*event)
            self.EmitCall([event, line, column, message = self.FLines.Message(error->message)] {
                (*event)(line, column, message);
            });
    });
}

void TSaxRun::RecordFatalError(int64_t line, int64_t column, const QString& reason)
{
    // Strict mode stops at the first fatal error; lenient mode fails only at the end, for the last one.
    if (FFatal.Set && !FOptions.Recover)
        return;
    FFatal.Set = true;
    FFatal.Line = line;
    FFatal.Column = column;
    FFatal.Reason = reason;
    FFatal.SourceText.clear();
    FFatal.Position = 0;
    const xmlParserInputPtr in = FCtxt->input;
    if (in == nullptr || in->base == nullptr || in->cur == nullptr)
        return;
    const xmlChar* cur = in->end != nullptr && in->cur > in->end ? in->end : in->cur;
    const xmlChar* begin = cur;
    while (begin > in->base && begin[-1] != '\n' && begin[-1] != '\r' && cur - begin < 80)
        --begin;
    const xmlChar* end = cur;
    // A NUL byte ends the source text: it would cut the log line short.
    while (end < in->end && *end != '\n' && *end != '\r' && *end != 0 && end - cur < 80)
        ++end;
    FFatal.SourceText = QString::fromUtf8(reinterpret_cast<const char*>(begin), end - begin);
    FFatal.Position = QString::fromUtf8(reinterpret_cast<const char*>(begin), cur - begin).size() + 1;
}

void TSaxRun::ReportStoppedEarly()
{
    int64_t line = FCtxt->input->line;
    int64_t column = FCtxt->input->col;
    FLines.Map(line, column);
    const QString reason = StoppedBeforeEndReason(FCtxt);
    if (!FOptions.ErrorsAsTheyOccur) {
        RecordFatalError(line, column, reason);
        return;
    }
    if (FOwner.FOnFatalError)
        EmitCall([&event = FOwner.FOnFatalError, line, column, reason] { event(line, column, reason); });
}

void TSaxRun::ReportAtEnd()
{
    if (FEndedNormally)
        return;
    if (!FFatal.Set) {
        FFatal.Set = true;
        FFatal.Line = FEndLine;
        FFatal.Reason = QStringLiteral("Premature end of data");
    }
    if (!FOwner.FOnFatalError)
        return;
    const QString message = QStringLiteral("Reason: ") + FFatal.Reason + CrLf + QStringLiteral("Source text:") +
                            FFatal.SourceText + CrLf + QStringLiteral("Position: ") + QString::number(FFatal.Position);
    FOwner.FOnFatalError(FFatal.Line, FFatal.Column, message);
}

void TSaxRun::StartRoot(const xmlChar* prefix, const xmlChar* localname, int nbNamespaces, const xmlChar** namespaces)
{
    FSawRoot = true;
    FRootLocalName = QByteArray(reinterpret_cast<const char*>(localname));
    FRootName =
        prefix != nullptr ? QByteArray(reinterpret_cast<const char*>(prefix)) + ':' + FRootLocalName : FRootLocalName;
    // A parser taken up after damage reads the file's elements inside a start tag of its own, which declares the
    // root's namespaces again.
    FRootStartTag = '<' + FRootName;
    for (int i = 0; i < nbNamespaces; ++i) {
        FRootStartTag += " xmlns";
        if (namespaces[2 * i] != nullptr)
            FRootStartTag += ':' + QByteArray(reinterpret_cast<const char*>(namespaces[2 * i]));
        QByteArray uri(reinterpret_cast<const char*>(namespaces[2 * i + 1]));
        uri.replace('&', "&amp;").replace('<', "&lt;").replace('"', "&quot;");
        FRootStartTag += "=\"" + uri + '"';
    }
    FRootStartTag += '>';
}

bool TSaxRun::Repairable(const xmlError& error) const
{
    // Only repairs that keep the events as the parser's own elements stand: inside a child of the root, with the
    // events raised so far agreeing with the parser about which elements are open.
    if (FDepth < 2 || FCtxt->nameNr != FDepth)
        return false;
    switch (error.code) {
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_ERR_NAME_REQUIRED: // "&" or "<" that starts no reference or tag: the parser passes over it
        return true;
    case XML_ERR_INVALID_CHAR:
        // Bytes that are not UTF-8 would make the parser read all the rest of the file as Latin-1.
        return error.message == nullptr || std::strncmp(error.message, "Input is not proper UTF-8", 25) != 0;
    case XML_ERR_TAG_NAME_MISMATCH:
        // A misspelt end tag closes the element that is open. One that names an element further out would leave
        // that element open, to swallow what follows it.
        for (int i = 0; i < FCtxt->nameNr; ++i) {
            if (error.str2 != nullptr && xmlStrEqual(FCtxt->nameTab[i], reinterpret_cast<const xmlChar*>(error.str2)))
                return false;
        }
        return true;
    default:
        return false;
    }
}

void TSaxRun::CaptureAt(const xmlError& error)
{
    CaptureDamage(FCtxt, error.line, error.int2, error.message, FLines, FReadOn ? FReadOn->PrefixSize() : 0, FDamage);
    FDamageOpen = FDepth >= 2;
    if (FDamageOpen && FCtxt->nameNr >= 2)
        FDamageElement = QString::fromUtf8(reinterpret_cast<const char*>(FCtxt->nameTab[1]));
    else
        FDamageElement = FDamage.StartTagName;
    // A child of the root ended by the root's end tag: the root ends there, and nothing is to be looked for.
    FDamage.RootEndRead =
        FDamageOpen && error.code == XML_ERR_TAG_NAME_MISMATCH && error.str2 != nullptr && FRootLocalName == error.str2;
}

void TSaxRun::NoteRepair(const xmlError& error)
{
    // Should the parser stop right after it, before another event, the element is left out after all: from here.
    TGuideFault fault;
    fault.Kind = TGuideFaultKind::gfRepaired;
    fault.Line = error.line;
    fault.Column = error.int2;
    FLines.Map(fault.Line, fault.Column);
    fault.Reason = FLines.Message(error.message);
    fault.Element = QString::fromUtf8(reinterpret_cast<const char*>(FCtxt->nameTab[1]));
    fault.Open = true;
    const bool first = FRepairs.empty();
    FRepairs.push_back(std::move(fault));
    CaptureAt(error);
    // Raised with the next event, in its place: the hot handlers are left alone until then.
    if (first) {
        FCtxt->sax->startElementNs = &OnStartAfterRepair;
        FCtxt->sax->endElementNs = &OnEndAfterRepair;
    }
}

void TSaxRun::NoteDamage(const xmlError& error)
{
    CaptureAt(error);
    if (!FRepairs.empty()) {
        // The same stretch of damage: it is reported where it began.
        const TGuideFault& first = FRepairs.front();
        FDamage.Line = first.Line;
        FDamage.Column = first.Column;
        FDamage.Reason = first.Reason;
        FRepairs.clear();
    }
    FDamaged = true;
    // Stopping frees the parser's buffers: CaptureAt has taken what reading on needs.
    Stop();
}

void TSaxRun::RaiseRepairs()
{
    FCtxt->sax->startElementNs = &OnStartElement;
    FCtxt->sax->endElementNs = &OnEndElement;
    // The faults met between two events are one stretch of damage, raised where it began.
    if (!FRepairs.empty())
        RaiseFault(FRepairs.front());
    FRepairs.clear();
}

void TSaxRun::RaiseFault(const TGuideFault& fault)
{
    EmitCall([&owner = FOwner, fault] { owner.FOnParseFault(&owner, fault); });
}

void TSaxRun::OnStartAfterRepair(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                                 int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                 const xmlChar** attributes)
{
    // The text before the tag is raised first: reading ahead, it stands open in the block until then.
    Guarded(ctx, [](TSaxRun& self) {
        self.FlushText();
        self.RaiseRepairs();
    });
    OnStartElement(ctx, localname, prefix, URI, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

void TSaxRun::OnEndAfterRepair(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI)
{
    Guarded(ctx, [](TSaxRun& self) {
        self.FlushText(self.FLeaf);
        self.RaiseRepairs();
    });
    OnEndElement(ctx, localname, prefix, URI);
}

bool TSaxRun::TakeUpAfterDamage()
{
    if (FException || FInput->Failed() || (FPipe != nullptr && FPipe->AbortRequested()))
        return false;
    if (!FDamaged && !FRepairs.empty() && !FEndedNormally && FDepth >= 1) {
        // The parser gave up right after a repair: the element is left out after all, reported where its damage
        // began.
        const TGuideFault& first = FRepairs.front();
        FDamage.Line = first.Line;
        FDamage.Column = first.Column;
        FDamage.Reason = first.Reason;
        FRepairs.clear();
        FDamaged = true;
    }
    if (!FDamaged)
        return false;
    FDamaged = false;
    // What had been collected of a text goes with the element.
    FRun.Clear();
    if (FPipe != nullptr)
        DropTextRecord();
    FLeaf = false;
    if (!FReadOn)
        FReadOn = std::make_unique<TReadOnInput>(*FInput);
    TLineMap lines = FLines;
    const bool found = FReadOn->Seek(FDamage, FRootName, FRootStartTag, lines);
    TGuideFault fault;
    fault.Kind = found ? TGuideFaultKind::gfSkipped : TGuideFaultKind::gfTruncated;
    fault.Line = FDamage.Line;
    fault.Column = FDamage.Column;
    fault.Reason = FDamage.Reason;
    fault.Element = FDamageElement;
    fault.Open = FDamageOpen;
    RaiseFault(fault);
    if (!found) {
        ReportTruncation();
        return false;
    }
    FLines = lines;
    FKept.Restart(FCtxt, *FReadOn);
    FCtxt->sax->startDocument = &OnResumedStartDocument;
    FCtxt->sax->startElementNs = &OnResumedRootStart;
    FCtxt->sax->endElementNs = &OnEndElement;
    FStopped = false;
    return true;
}

void TSaxRun::OnResumedStartDocument(void* ctx)
{
    TSaxRun& self = Of(ctx);
    self.FCtxt->sax->startDocument = &OnStartDocument;
    // The file's document goes on: no second start, and what its DOCTYPE declared stays known.
    self.FKept.Restore(self.FCtxt);
}

void TSaxRun::OnResumedRootStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                                 int, const xmlChar**)
{
    TSaxRun& self = Of(ctx);
    self.FCtxt->sax->startElementNs = &OnStartElement;
    // The start tag standing for the root: the file's root was started by the first parser.
    self.FDepth = 1;
    self.FLeaf = false;
}

void TSaxRun::ReportTruncation()
{
    if (FOptions.ErrorsAsTheyOccur) {
        if (FOwner.FOnFatalError)
            EmitCall([&event = FOwner.FOnFatalError, line = FDamage.Line, column = FDamage.Column,
                      reason = FDamage.Reason] { event(line, column, reason); });
        return;
    }
    FFatal.Set = true;
    FFatal.Line = FDamage.Line;
    FFatal.Column = FDamage.Column;
    FFatal.Reason = FDamage.Reason;
    FFatal.SourceText = FDamage.SourceText;
    FFatal.Position = FDamage.Position;
}

void TSaxRun::CloseTextRecord(bool closesLeaf)
{
    if (FTextRecordAt == NoTextRecord)
        return;
    TSaxRecordBytes& bytes = FPipe->Current().Bytes;
    const size_t at = FTextRecordAt;
    FTextRecordAt = NoTextRecord;
    const char* text = bytes.Data() + at + sizeof(uint64_t);
    const uint64_t size = bytes.Size() - at - sizeof(uint64_t);
    if (!FOwner.FOnParseText || (DropsBlank(closesLeaf) && !FRecordDroppedNonBlank && IsBlankPadded(text, size))) {
        bytes.Truncate(at - 1);
        return;
    }
    std::memcpy(bytes.Data() + at, &size, sizeof size);
    if (FRecordCut) [[unlikely]]
        bytes.Data()[at - 1] = char(rkCutText);
    HandOverIfFull();
}

void TSaxRun::AppendRecordedTextPastLimit(TSaxRecordBytes& bytes, const char* data, size_t size)
{
    if (!FRecordCut) {
        const size_t keep = WholeCharacters(data, FRecordEnd - bytes.Size());
        bytes.Append(data, keep);
        FRecordCut = true;
        // Nothing more is kept until the record closes.
        FRecordEnd = 0;
        data += keep;
        size -= keep;
    }
    if (!FRecordDroppedNonBlank && !IsBlank(data, size))
        FRecordDroppedNonBlank = true;
}

void TSaxRun::DeliverText(bool closesLeaf)
{
    // A kept "&name;" is never blank, so the run's bytes alone tell whether it is white space only.
    if (!FOwner.FOnParseText || (DropsBlank(closesLeaf) && FRun.Blank())) {
        FRun.Clear();
        return;
    }
    QString& text = NextText();
    AssignUtf8(text, FRun.Data(), qsizetype(FRun.Size()));
    const bool cut = FRun.Cut();
    FRun.Clear();
    if (cut) [[unlikely]]
        FOwner.RaiseCutText(FOwner.FOnParseText, text);
    else
        FOwner.FOnParseText(&FOwner, text);
}

const QString& TSaxRun::LookUpName(const xmlChar* prefix, const xmlChar* localname)
{
    if (prefix == nullptr) {
        TNameSlot& slot = FNameCache[NameSlotOf(localname)];
        auto [it, inserted] = FNames.try_emplace(localname);
        if (inserted)
            it->second = QString::fromUtf8(reinterpret_cast<const char*>(localname));
        slot.Key = localname;
        slot.Name = &it->second;
        return it->second;
    }
    auto [it, inserted] = FPrefixedNames.try_emplace(std::make_pair(prefix, localname));
    if (inserted)
        it->second = QString::fromUtf8(reinterpret_cast<const char*>(prefix)) + u':' +
                     QString::fromUtf8(reinterpret_cast<const char*>(localname));
    return it->second;
}

void TSaxRun::FillRawAttributes(void* context, TSaxAttributes& attributes)
{
    auto& self = *static_cast<TSaxRun*>(context);
    const auto [nbNamespaces, namespaces, nbAttributes, raw] = self.FRawAttributes;
    for (int i = 0; i < nbNamespaces; ++i) {
        self.FScratch.clear();
        AppendNamespaceLine(self.FScratch, namespaces[2 * i], namespaces[2 * i + 1]);
        AssignUtf8(attributes.AppendToSet(), self.FScratch.data(), qsizetype(self.FScratch.size()));
    }
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = raw + 5 * i;
        const QString& name = self.NameOf(a[1], a[0]);
        const TValueBytes value = self.ValueOf(a);
        // A value in the parser's buffer stays there until the event has returned; a decoded one is made now.
        if (value.InPlace)
            attributes.AppendUtf8Value(name, value.Data, qsizetype(value.Size));
        else
            AssignUtf8(attributes.AppendToSet(), name, u'=', value.Data, qsizetype(value.Size));
    }
}

void TSaxRun::DecodeAttributeValue(const char* begin, const char* end)
{
    // Without entity substitution libxml2 hands over "&#38;" for an escaped ampersand and keeps references to
    // entities other than the predefined ones as written; all else is already decoded.
    FScratch.clear();
    const char* p = begin;
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (amp == nullptr) {
            FScratch.append(p, size_t(end - p));
            break;
        }
        FScratch.append(p, size_t(amp - p));
        const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(end - amp)));
        if (semi == nullptr) {
            FScratch.append(amp, size_t(end - amp));
            break;
        }
        const std::string name(amp + 1, size_t(semi - amp - 1));
        bool done = false;
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            char* stop = nullptr;
            const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), &stop, hex ? 16 : 10);
            if (stop != nullptr && *stop == 0 && code > 0 && code <= 0x10FFFF) {
                AppendCodePoint(FScratch, char32_t(code));
                done = true;
            }
        } else {
            const xmlChar* xname = reinterpret_cast<const xmlChar*>(name.c_str());
            xmlEntityPtr entity = FCtxt->myDoc != nullptr ? xmlGetDocEntity(FCtxt->myDoc, xname) : nullptr;
            if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY && entity->content != nullptr) {
                FScratch += reinterpret_cast<const char*>(entity->content);
                done = true;
            } else if (entity == nullptr && FOptions.HtmlEntities) {
                if (const char32_t c = HtmlEntityChar(name)) {
                    AppendCodePoint(FScratch, c);
                    done = true;
                }
            }
        }
        if (!done)
            FScratch.append(amp, size_t(semi + 1 - amp));
        p = semi + 1;
    }
}

TGenericXmlErrorsSilenced::TGenericXmlErrorsSilenced() : FContext(xmlGenericErrorContext), FHandler(xmlGenericError)
{
    xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
}

TGenericXmlErrorsSilenced::~TGenericXmlErrorsSilenced()
{
    xmlSetGenericErrorFunc(FContext, FHandler);
}

bool StoppedBeforeEndOfInput(const _xmlParserCtxt* ctxt)
{
    const xmlParserInputPtr in = ctxt != nullptr ? ctxt->input : nullptr;
    // The parser reads more input whenever little is left in its buffer, so bytes past the current position
    // are bytes it has not parsed; at a normal end it has consumed them all (trailing white space included).
    return in != nullptr && in->cur != nullptr && in->end != nullptr && in->cur < in->end;
}

QString StoppedBeforeEndReason(const _xmlParserCtxt* ctxt)
{
    if (ctxt->input->cur[0] == 0)
        return QStringLiteral("NUL character after the end of the document; the rest of the file is not read");
    return QStringLiteral("Reading stopped before the end of the file");
}

TSaxParser::TSaxParser(TAbstractSaxXMLDocument& owner, const TSaxParserOptions& options)
    : FOwner(owner), FOptions(options)
{
}

TSaxParser::~TSaxParser() = default;

void TSaxParser::Parse()
{
    TSaxRun run(FOwner, FOptions);
    run.Parse();
}

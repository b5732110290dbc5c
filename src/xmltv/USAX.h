#pragma once

#include "core/UGlobals.h"
#include "core/UJobSettings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The XML reading engines: one small event interface (TAbstractSaxXMLDocument) and three interchangeable
// engines behind it, one per TXMLTVEngine value.
//
// How a consumer reads a file:
//   auto doc = CreateJobSaxXMLDocument(job);          // or CreateSaxXMLDocument(engine, strictXML)
//   BindSharedErrorHandler(*doc);                     // all three error events end the reading
//   doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes& attrs) { ... });
//   doc->SetOnParseFault([&](auto*, const TGuideFault& fault) { ... }); // optional: damaged elements left out
//   doc->SetFileName(path);
//   doc->parseXML();                                  // returns at the end of the file, or raises
//
// Contract shared by all engines:
// - Exactly one end-element event for every start-element event of a reading that ends normally, but for the
//   elements still open when a child of the root is left out as damaged: its fault event stands for their ends.
// - Text arrives whole: one OnParseText event carries all character data between two tags, joined across
//   entity references, CDATA sections, comments and the parser's buffer ends ("Tom &amp; Jerry" arrives as
//   one "Tom & Jerry"). The text of a leaf element is therefore the last text event before its end event.
// - Up to MaxElementTextBytes: of a longer run the event carries the beginning, cut before the character that
//   would pass the limit, and TextCut() says so during the event. The rest is read and dropped as it arrives,
//   so that neither memory nor the events grow with a guide's texts.
// - White space standing alone between elements (a run of blanks that is not an element's whole content) is
//   never delivered; the OXml engine delivers no run of blanks at all. Nothing of it is kept beyond the run
//   buffer's limit while the parser cannot yet tell it from the beginning of a text.
// - A reading without a text handler keeps no character data at all.
// - Event strings are owned by the engine and reused: they are valid during the event only (copying a
//   QString is cheap and safe).
// - Gzip- and xz-compressed files (recognised by their first bytes, whatever their name) are read transparently.
// - A guide declared UTF-8 or with no encoding declared is read as UTF-8, and each byte in it that is not UTF-8 as
//   Windows-1252; a guide declared ISO-8859-1, ASCII or Windows-1252 (in any of their usual labels) is read as
//   Windows-1252. The five bytes Windows-1252 leaves undefined are left out, so no event of such a guide carries a
//   C1 control character or U+FFFD for them; one warning in the log names the file, the count and the first line
//   (TGuideTranscoder). The declaration event still names the label the file declares. Other encodings are read
//   as declared.
// - No engine loads a DTD, an external entity or anything from the network; the parser's limits on entity
//   expansion stay on. A declared external entity contributes nothing; an undeclared entity reference that
//   the parser lets pass is kept as written ("&name;"), except that the EasyXML engine decodes the named
//   character references of HTML 4.01.
// - A handler may stop a reading by raising an exception: no further event is raised, the exception leaves
//   parseXML unchanged and the parser's resources are released.
// - A file that cannot be opened or read makes parseXML raise EFileError.
// - Nothing after the root element is delivered, so anything there but white space, comments and processing
//   instructions (a second guide joined to the first, junk, a NUL byte) fails the reading in every engine and
//   mode, reported where the reading stopped: a success always means the whole file was read.
// - Damage inside the root element: see TGuideFault. A reading with a fault handler bound leaves out the child of
//   the root that breaks the XML rules and reads on at the next one; without one, the first fault fails the
//   reading as described above.

class TAbstractSaxXMLDocument;

// The most of one run of character data an engine keeps and delivers: 1 MiB of UTF-8. Real titles and
// descriptions stay below a few kilobytes (the longest in the real guides we test with is under 1 KB, and
// broadcast EPG texts are far shorter still), so only a broken or hostile guide reaches it; and it keeps the
// text a programme can carry through composition and upload to a few megabytes.
inline constexpr size_t MaxElementTextBytes = 1024 * 1024;

// The attributes of one start-element event: one line per attribute, its name, "=" and its value, in
// document order; empty when the element has none. The streaming engines hand over a value's bytes and the
// line is decoded when it is first asked for: most consumers look at few of an element's attributes.
class TSaxAttributes final
{
public:
    TSaxAttributes() = default;
    Q_DISABLE_COPY_MOVE(TSaxAttributes)

    int Count() const { return FFiller != nullptr ? FPendingCount : FCount; }
    bool IsEmpty() const { return Count() == 0; }
    // The line "name=value" of attribute index.
    const QString& operator[](int index) const { return Line(Entry(index)); }
    QStringView Name(int index) const;
    QStringView ValueAt(int index) const;
    // The value of the first attribute whose name equals name, letter case ignored; empty when missing.
    QStringView ValueView(QStringView name) const;
    QString Value(QStringView name) const { return ValueView(name).toString(); }
    // Sets target to Value(name), reusing target's memory: for values read once per element.
    void CopyValue(QStringView name, QString& target) const;
    QStringList ToStringList() const;

    // Used by the engines: empties the list, keeping the strings' memory for the next element.
    void Clear()
    {
        FCount = 0;
        FFiller = nullptr;
    }
    // Empties the list and has filler(context, *this) fill in count attributes when they are first asked for.
    using TFiller = void (*)(void* context, TSaxAttributes& attributes);
    void FillOnDemand(int count, TFiller filler, void* context)
    {
        FCount = 0;
        FPendingCount = count;
        FFiller = count != 0 ? filler : nullptr;
        FFillerContext = context;
    }
    // Appends an empty line to be filled by the engine.
    QString& Append();
    // Appends a line that still holds an earlier element's text, for the engine to set as a whole.
    QString& AppendToSet()
    {
        TEntry& entry = NextEntry();
        entry.Name = nullptr;
        entry.Pending = false;
        return entry.Line;
    }
    // Appends the attribute name with the UTF-8 value [value, value + size), decoded when first asked for.
    // name and the value's bytes must stay valid until the next Clear.
    void AppendUtf8Value(const QString& name, const char* value, qsizetype size)
    {
        TEntry& entry = NextEntry();
        entry.Name = &name;
        entry.Value = value;
        entry.Size = size;
        entry.Pending = true;
    }

private:
    struct TEntry
    {
        QString Line;
        const QString* Name = nullptr; // set for a line made from a UTF-8 value
        const char* Value = nullptr;
        qsizetype Size = 0;
        bool Pending = false; // Line does not hold the value yet
    };
    TEntry& NextEntry()
    {
        if (size_t(FCount) == FEntries.size())
            FEntries.emplace_back();
        return FEntries[size_t(FCount++)];
    }
    void Fill() const
    {
        const TFiller filler = FFiller;
        FFiller = nullptr;
        // The engine's own list, handed to the consumers as const.
        filler(FFillerContext, const_cast<TSaxAttributes&>(*this));
    }
    TEntry& Entry(int index) const
    {
        if (FFiller != nullptr)
            Fill();
        return FEntries[size_t(index)];
    }
    const QString& Line(TEntry& entry) const
    {
        if (entry.Pending)
            Decode(entry);
        return entry.Line;
    }
    static void Decode(TEntry& entry);
    // The entry of the first attribute whose name equals name, letter case ignored.
    TEntry* Find(QStringView name) const;
    static QStringView NameOf(const TEntry& entry);

    // Decoding on first access changes the entries behind the const interface of the events.
    mutable std::vector<TEntry> FEntries;
    int FCount = 0;
    mutable TFiller FFiller = nullptr;
    void* FFillerContext = nullptr;
    int FPendingCount = 0;
};

using TNotifyEvent = std::function<void(TAbstractSaxXMLDocument* Sender)>;
using TParseProcessingInstructionEvent =
    std::function<void(TAbstractSaxXMLDocument* Sender, const QString& Target, const QString& Data)>;
using TParseStartElementEvent =
    std::function<void(TAbstractSaxXMLDocument* Sender, const QString& Name, const TSaxAttributes& Attributes)>;
using TParseEndElementEvent = std::function<void(TAbstractSaxXMLDocument* Sender, const QString& Name)>;
using TParseTextEvent = std::function<void(TAbstractSaxXMLDocument* Sender, const QString& str)>;
using TErrorEvent = std::function<void(int64_t LineNr, int64_t ColNr, const QString& ErrMsg)>;

// What a reading met of damage inside the root element, raised in its place among the events when a fault handler
// is bound (SetOnParseFault). A guide is read element by element: when a child of the root (a programme, a
// channel) breaks the XML rules (a bad character or entity reference, a control character, a wrong end tag, a bad
// attribute, bytes that are not text), that child is left out and the reading goes on at the next "<programme" or
// "<channel" after the fault (or at the root's end tag), as if the damaged stretch were not there. Damage
// between two children costs nothing but the damaged stretch.
enum class TGuideFaultKind : uint8_t {
    gfSkipped,  // the element, or the damaged stretch between elements, is left out; the reading goes on
    gfRepaired, // the lenient reading (OXml, StrictXML off) repaired the element: its events are delivered
    gfTruncated // the file ends inside the element or before the root's end tag: nothing follows, the reading fails
};

struct TGuideFault
{
    TGuideFaultKind Kind = TGuideFaultKind::gfSkipped;
    int64_t Line = 0; // where the parser met the fault, in the file
    int64_t Column = 0;
    QString Reason;  // the parser's message
    QString Element; // the child of the root the fault is in ("programme", "channel"); empty: between elements
    // Skipped or truncated: the element's start event was raised (and it may have had events of its children), and
    // this event stands for the end events of every element still open below the root, which are not raised. The
    // consumer drops what it holds of the element; the next event is at the root's level again. False: the
    // element's own start tag is damaged, and no event of it was raised.
    bool Open = false;
};

using TParseFaultEvent = std::function<void(TAbstractSaxXMLDocument* Sender, const TGuideFault& Fault)>;

// The event interface over one reading of one file. An unbound event is not raised.
class TAbstractSaxXMLDocument
{
public:
    TAbstractSaxXMLDocument() = default;
    virtual ~TAbstractSaxXMLDocument();
    Q_DISABLE_COPY_MOVE(TAbstractSaxXMLDocument)

    virtual QString GetEngineName() const = 0;
    // Reads the whole file named by FileName and raises the events.
    virtual void parseXML() = 0;

    // Whether the engine parses on a second thread while the events are raised on the calling one: for readings
    // whose handlers do much work. Engines that cannot keep the setting.
    virtual void SetReadAhead(bool) {}

    // During an OnParseText event (or the document-model engine's OnParseCData): whether its text is only the
    // beginning of a run longer than MaxElementTextBytes. The events of a reading are raised on the thread that
    // called parseXML, so a handler bound without the sender can ask too.
    static bool TextCut();

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    // The bytes of the file (as stored: compressed for a compressed file) read so far by the reading under way;
    // the file's size once it has been read. Any thread may ask.
    int64_t FileBytesRead() const { return FFileBytesRead.load(std::memory_order_relaxed); }

    // The XML declaration (Target "xml"); the EasyXML engine also delivers other processing instructions.
    void SetOnParseProcessingInstruction(TParseProcessingInstructionEvent e)
    {
        FOnParseProcessingInstruction = std::move(e);
    }
    void SetOnParseStartDocument(TNotifyEvent e) { FOnParseStartDocument = std::move(e); }
    // Raised only when the reading ended normally.
    void SetOnParseEndDocument(TNotifyEvent e) { FOnParseEndDocument = std::move(e); }
    void SetOnParseStartElement(TParseStartElementEvent e) { FOnParseStartElement = std::move(e); }
    void SetOnParseEndElement(TParseEndElementEvent e) { FOnParseEndElement = std::move(e); }
    void SetOnParseText(TParseTextEvent e) { FOnParseText = std::move(e); }
    // Comments and CDATA sections: the document-model engine only.
    void SetOnParseComment(TParseTextEvent e) { FOnParseComment = std::move(e); }
    void SetOnParseCData(TParseTextEvent e) { FOnParseCData = std::move(e); }
    void SetOnFatalError(TErrorEvent e) { FOnFatalError = std::move(e); }
    void SetOnError(TErrorEvent e) { FOnError = std::move(e); }
    void SetOnWarning(TErrorEvent e) { FOnWarning = std::move(e); }
    // Damage inside the root element (see TGuideFault). A truncated file raises it, then fails as it always did:
    // the handler may raise to end the reading with an error of its own.
    void SetOnParseFault(TParseFaultEvent e) { FOnParseFault = std::move(e); }

    const TParseProcessingInstructionEvent& OnParseProcessingInstruction() const
    {
        return FOnParseProcessingInstruction;
    }
    const TNotifyEvent& OnParseStartDocument() const { return FOnParseStartDocument; }
    const TNotifyEvent& OnParseEndDocument() const { return FOnParseEndDocument; }
    const TParseStartElementEvent& OnParseStartElement() const { return FOnParseStartElement; }
    const TParseEndElementEvent& OnParseEndElement() const { return FOnParseEndElement; }
    const TParseTextEvent& OnParseText() const { return FOnParseText; }
    const TParseTextEvent& OnParseComment() const { return FOnParseComment; }
    const TParseTextEvent& OnParseCData() const { return FOnParseCData; }
    const TErrorEvent& OnFatalError() const { return FOnFatalError; }
    const TErrorEvent& OnError() const { return FOnError; }
    const TErrorEvent& OnWarning() const { return FOnWarning; }
    const TParseFaultEvent& OnParseFault() const { return FOnParseFault; }

protected:
    // The parser objects raise the events of their document.
    friend class TSaxRun;
    friend class TDomWalker;

    // Raises event with a text that is the beginning of a longer run: TextCut() is true while it runs.
    Q_DECL_COLD_FUNCTION void RaiseCutText(const TParseTextEvent& event, const QString& text);

    QString FFileName;
    std::atomic<int64_t> FFileBytesRead{0};
    TParseProcessingInstructionEvent FOnParseProcessingInstruction;
    TNotifyEvent FOnParseStartDocument;
    TNotifyEvent FOnParseEndDocument;
    TParseStartElementEvent FOnParseStartElement;
    TParseEndElementEvent FOnParseEndElement;
    TParseTextEvent FOnParseText;
    TParseTextEvent FOnParseComment;
    TParseTextEvent FOnParseCData;
    TErrorEvent FOnFatalError;
    TErrorEvent FOnError;
    TErrorEvent FOnWarning;
    TParseFaultEvent FOnParseFault;
};

class TSaxParser;

// Engine 0: loads the whole document into a tree (libxml2), then walks it. For tests only.
// Comments and CDATA sections are framed by start and end events named "#comment" and "#cdata-section";
// text nodes raise no element events. A document that is not well-formed raises EDOMParseError from
// loading, before any event after OnParseStartDocument. With a fault handler bound, damage inside the root is
// left out as the streaming engines leave it out, each fault raised in its place as the tree is walked; a file
// that ends inside damage raises EDOMParseError after the events of all that came before.
class TIESaxXMLDocument final : public TAbstractSaxXMLDocument
{
public:
    TIESaxXMLDocument();
    ~TIESaxXMLDocument() override;
    QString GetEngineName() const override;
    void parseXML() override;
};

// Engine 1: streams the file (libxml2 SAX2) and also decodes the named character references of HTML 4.01
// (&Auml;, &Beta;, &nbsp;, ...) from a table built into the program. Every parser message goes to the
// error event of its severity (fatal error, error, warning) as it occurs.
class TEasyXMLSaxXMLDocument final : public TAbstractSaxXMLDocument
{
public:
    TEasyXMLSaxXMLDocument();
    ~TEasyXMLSaxXMLDocument() override;
    QString GetEngineName() const override;
    void parseXML() override;
    void SetReadAhead(bool value) override;

private:
    std::unique_ptr<TSaxParser> FRwSAXParser;
};

// Engine 2, the default: the fastest streaming path (libxml2 SAX2, gzip inflated on a second thread).
// White space that stands alone between two tags is not delivered. A failed reading raises OnFatalError
// once, after the parser stopped, with ErrMsg "Reason: ...\r\nSource text:...\r\nPosition: n"; without a
// fatal-error handler a failed reading returns quietly. Strict (the default): malformed XML fails the
// reading. Lenient: the parser repairs what it can; only a document it cannot read to its end fails. A stray end
// tag that the repair takes for the root's end leaves the rest unread, so that reading fails at the first
// content after it. With a fault handler bound, the lenient reading keeps only the repairs that leave the
// elements as they stand (a stray "&" or "<", a bad character or character reference, an undeclared entity, a
// misspelt end tag), raising a gfRepaired fault for each, and leaves out what it cannot repair so, as the strict
// reading does.
class TOXmlSaxXMLDocument final : public TAbstractSaxXMLDocument
{
public:
    TOXmlSaxXMLDocument();
    ~TOXmlSaxXMLDocument() override;
    QString GetEngineName() const override;
    void parseXML() override;
    void SetReadAhead(bool value) override;
    void SetStrictXML(bool value);

private:
    std::unique_ptr<TSaxParser> FOXmlSAXParser;
};

// Loading a document into the tree failed (engine 0).
class EDOMParseError : public TavoException
{
public:
    using TavoException::TavoException;
    QString ClassName() const override { return QStringLiteral("EDOMParseError"); }
};

// The engine of a TXMLTVEngine value; StrictXML applies to the OXml engine.
std::unique_ptr<TAbstractSaxXMLDocument> CreateSaxXMLDocument(TXMLTVEngine engine, bool strictXML = true);
// The engine a job selects, set up as every consumer does: StrictXML from the job, and for engine 0 the log
// line RecommendedEngineText.
std::unique_ptr<TAbstractSaxXMLDocument> CreateJobSaxXMLDocument(const TJobSettings& job);
inline constexpr const char* RecommendedEngineText =
    "RECOMMENDED: Use the EasyXML SAX or OXml SAX XMLTV Reading Engine";

// The error handler the consumers share for all three error events: logs the error, sets ErrorType 16
// unless a code is already set, and raises TavoException("Process Aborted").
[[noreturn]] void SharedXMLErrorHandler(int64_t LineNr, int64_t ColNr, const QString& ErrMsg);
void BindSharedErrorHandler(TAbstractSaxXMLDocument& doc);
inline constexpr int32_t XMLErrorType = 16;

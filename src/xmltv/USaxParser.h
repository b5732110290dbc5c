#pragma once

#include "xmltv/USAX.h"

#include <memory>

struct _xmlParserCtxt;

// What distinguishes the two streaming engines; both stream the file through libxml2's SAX2 interface.
struct TSaxParserOptions
{
    bool HtmlEntities = false;              // decode HTML 4.01 named references
    bool DropBlankText = false;             // white space alone between two tags is not delivered
    bool Recover = false;                   // lenient: the parser repairs malformed XML where it can
    bool ErrorsAsTheyOccur = false;         // each message to its event at once, else one fatal error at the end
    bool DeclarationAsLines = false;        // declaration data as name=value lines, else as written
    bool AllProcessingInstructions = false; // also deliver processing instructions other than the declaration
    bool InflateAhead = false;              // decompress gzip or xz input on a second thread
    bool ReadAhead = false;                 // parse on a second thread; the events are raised on the caller's
};

// The streaming parser object an engine owns; raises the events of its owning document.
class TSaxParser final
{
public:
    TSaxParser(TAbstractSaxXMLDocument& owner, const TSaxParserOptions& options);
    ~TSaxParser();
    Q_DISABLE_COPY_MOVE(TSaxParser)

    TSaxParserOptions& Options() { return FOptions; }
    // Reads the owner's file and raises its events; see TAbstractSaxXMLDocument for the contract.
    void Parse();

private:
    TAbstractSaxXMLDocument& FOwner;
    TSaxParserOptions FOptions;
};

// Whether the parser, ending its document, has left bytes of its input unread: after "Extra content at the end
// of the document", and without a word after a NUL byte that follows the root element. Such a reading must
// fail, or whatever stands after that point would be lost unsaid.
bool StoppedBeforeEndOfInput(const _xmlParserCtxt* ctxt);
// The reason reported when the parser stopped so without an error of its own.
QString StoppedBeforeEndReason(const _xmlParserCtxt* ctxt);

// libxml2 reports some errors (a failed character conversion, say) through its generic handler as well as to
// the parser's own, and the generic one writes to standard error, where a scheduled run would mail them. While
// an object of this class lives, the calling thread's generic handler drops them; the reading reports them.
class TGenericXmlErrorsSilenced final
{
public:
    TGenericXmlErrorsSilenced();
    ~TGenericXmlErrorsSilenced();
    Q_DISABLE_COPY_MOVE(TGenericXmlErrorsSilenced)

private:
    void* FContext;
    void (*FHandler)(void*, const char*, ...);
};

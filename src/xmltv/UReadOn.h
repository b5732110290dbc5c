#pragma once

// Reading on after damage in a guide: what the parser held when it met a fault, and the input of the parser that
// takes up the reading at the next element after it. The streaming engines and the document-model engine share
// it; see TGuideFault for what a consumer sees.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

struct _xmlParserCtxt;
struct _xmlDoc;
class TXMLInput;
class TReadOnInput;

// What a parser context keeps across its restart on the bytes after damage: the file's document, with what its
// DOCTYPE declared, and the flags that go with it. Both kinds of engine restart their context through it.
class TKeptDocument final
{
public:
    TKeptDocument() = default;
    ~TKeptDocument() { Discard(); }
    TKeptDocument(const TKeptDocument&) = delete;
    TKeptDocument& operator=(const TKeptDocument&) = delete;

    // Takes the document out of ctxt (unless one is kept already), resets ctxt and makes input its source. Raises
    // TavoException when the input cannot be set up.
    void Restart(_xmlParserCtxt* ctxt, TReadOnInput& input);
    // Gives the document back to ctxt: at the start of the restarted parse, which goes on with the same document.
    void Restore(_xmlParserCtxt* ctxt);
    // Frees a document still kept: before what it may refer to goes.
    void Discard();

private:
    _xmlDoc* FDoc = nullptr;
    int FStandalone = -1;
    int FHasExternalSubset = 0;
    int FHasPErefs = 0;
};

// A parser taken up after damage reads a start tag standing for the root before the bytes of the file: its lines
// and columns are made the file's.
struct TLineMap
{
    int64_t LineOffset = 0;     // added to the parser's lines
    int64_t FirstLineShift = 0; // added to the parser's columns on its first line

    void Map(int64_t& line, int64_t& column) const
    {
        if (line == 1)
            column = std::max<int64_t>(1, column + FirstLineShift);
        line += LineOffset;
    }
    // A message of the parser with the lines it names ("... tag title line 5") made the file's.
    QString Message(const char* message) const;
};

// The parser's state at a fault, taken before the parser is stopped (stopping frees its buffers).
struct TDamage
{
    int64_t Line = 0; // the fault, in the file
    int64_t Column = 0;
    QString Reason;
    QString SourceText;   // the line around the parser's position, for a report
    int64_t Position = 0; // the parser's position in SourceText, from 1
    int64_t AtLine = 0;   // the parser's position, in the file
    int64_t AtColumn = 0;
    std::string Carry;           // the parser's decoded (UTF-8) bytes from its position on
    std::string Raw;             // bytes taken from the file but not yet decoded
    std::string Encoding;        // the decoder's name; empty when the file's bytes are read as UTF-8 as they stand
    bool AtRestartPoint = false; // the parser had not got past the "<" of the element it was taken up at
    bool RootEndRead = false;    // the fault is the root's end tag where another element's was due
    QString StartTagName;        // the name of the start tag the parser was reading at the fault, if any
};

// Takes from the parser (its main input) what reading on needs; prefixSize is the size of the start tag the
// parser read before the file's bytes (0 for the parser that started at the file's beginning).
void CaptureDamage(_xmlParserCtxt* ctxt, int64_t errorLine, int64_t errorColumn, const char* message,
                   const TLineMap& lines, size_t prefixSize, TDamage& damage);

// The input of a parser taken up after damage: rootStartTag, then the file from the next element on. The bytes
// the first parser held and had not parsed are read again from where the damage was; after them comes the rest
// of the file, decoded to UTF-8 when the file is in another encoding, so the parsers taken up always read UTF-8.
class TReadOnInput final
{
public:
    explicit TReadOnInput(TXMLInput& file);
    ~TReadOnInput();
    TReadOnInput(const TReadOnInput&) = delete;
    TReadOnInput& operator=(const TReadOnInput&) = delete;

    // Finds the first "<programme", "<channel" or end tag of the root (rootName) at or after the damage and makes
    // it the next bytes of the input, behind rootStartTag; sets lines for the parser that reads them. False when
    // the file ends first.
    bool Seek(const TDamage& damage, const QByteArray& rootName, const QByteArray& rootStartTag, TLineMap& lines);
    // The size of the start tag the parser reads before the file's bytes.
    size_t PrefixSize() const { return FPrefixSize; }
    // libxml2's read callback; context is the TReadOnInput.
    static int Read(void* context, char* buffer, int len);

private:
    class TDecoder;
    // Appends the next bytes after the head to text; false at the end of the file.
    bool More(std::string& text);

    TXMLInput& FFile;
    std::unique_ptr<TDecoder> FDecoder;
    std::string FHead; // bytes to hand out before any more of the file
    size_t FHeadAt = 0;
    size_t FPrefixSize = 0;
};

#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Stands between a guide's bytes and the XML parser, so that guides written in the encodings feeds really use
// read as their authors meant them:
// - A guide declared UTF-8, or with no encoding declared (XML's default), is handed on as it is while it is
//   UTF-8. A byte that does not belong to a complete, valid UTF-8 sequence is read as Windows-1252 (the
//   encoding such bytes are written in almost always: Latin-1 text, Windows quotes and dashes), each byte of the
//   sequence on its own.
// - A guide declared in one of the labels that web browsers read as Windows-1252 (ISO-8859-1, latin1, l1,
//   us-ascii, windows-1252 and their other spellings) is read as Windows-1252; the parser is shown the
//   declaration with "UTF-8" in place of the label and gets the text as UTF-8. Windows-1252 is ISO-8859-1 with
//   printable characters (’ “ ” € ...) in place of the C1 control characters 0x80 to 0x9F, which no guide
//   means.
// - Any other guide (a UTF-16 or UTF-32 byte order mark or layout, another declared encoding) reaches the
//   parser untouched, byte for byte, and the parser reads it as declared.
// The five byte values Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are left out wherever bytes
// are read as Windows-1252: they stand for no character, and a C1 control character in their place would reach
// titles and descriptions. The warning counts them with the rest and says how many were left out.
//
// Valid UTF-8 is handed on without a copy of its own (the check runs sixteen bytes at a time over the caller's
// buffer, where the bytes were read); only a block that holds a byte to convert is converted through a buffer of
// its own. A sequence cut by the end of a block is kept back (at most three bytes) and checked with the next
// block. The conversion adds bytes but never a line break, so the parser's line numbers stay those of the file.
class TGuideTranscoder final
{
public:
    // Fills buffer with up to size bytes of the guide; 0 at its end (or after an error the source keeps).
    using TPull = int (*)(void* context, char* buffer, int size);

    enum class TReading : uint8_t {
        Undecided,   // nothing read yet
        Utf8,        // UTF-8; bytes that are not UTF-8 are read as Windows-1252
        Windows1252, // declared in a label read as Windows-1252
        AsDeclared,  // handed on untouched
    };

    TGuideTranscoder(TPull pull, void* context) noexcept : FPull(pull), FContext(context) {}
    TGuideTranscoder(const TGuideTranscoder&) = delete;
    TGuideTranscoder& operator=(const TGuideTranscoder&) = delete;

    // As TPull: up to size bytes of the guide for the parser; 0 only at the end.
    int Read(char* buffer, int size);

    TReading Reading() const { return FReading; }
    // The bytes the warning counts: read as UTF-8, every byte that was not UTF-8; declared as a label of
    // ISO-8859-1 or ASCII, the bytes 0x80 to 0x9F (where ISO-8859-1 and Windows-1252 differ); declared as
    // Windows-1252, the bytes it does not define. Those left out are among them.
    int64_t Counted() const { return FCounted; }
    // Of Counted, the bytes left out because Windows-1252 does not define them.
    int64_t LeftOut() const { return FLeftOut; }
    // The line of the first counted byte; 0 when none was counted.
    int64_t FirstLine() const { return FFirstLine; }
    // The encoding label as the file declares it, when the parser is shown "UTF-8" in its place; else empty.
    const QByteArray& ReplacedLabel() const { return FReplacedLabel; }
    // The line for the log ("WARNING: name: ..."), or empty when nothing was counted.
    QString Warning(const QString& name) const;

private:
    void Decide();
    void DecideFor(const char* head, size_t size);
    // Converts raw bytes into FPending; an unfinished UTF-8 sequence at their end goes to FCarry unless atEnd.
    void Convert(const char* data, size_t size, bool atEnd);
    // The length of the first part of data that is handed on unchanged (counting its line breaks while no byte
    // has been counted yet).
    size_t Unchanged(const char* data, size_t size);
    void AppendWindows1252(uint8_t byte);
    int Drain(char* buffer, int size);
    // Pulls and converts until FPending holds bytes or the guide has ended.
    void FillPending();

    TPull FPull;
    void* FContext;
    TReading FReading = TReading::Undecided;
    bool FDeclared1252 = false; // declared as Windows-1252 itself (not as ISO-8859-1 or ASCII)
    bool FEnded = false;        // the source has said it has no more
    char FCarry[4] = {};
    size_t FCarrySize = 0;
    std::string FPending; // converted bytes not yet handed on, from FPendingAt
    size_t FPendingAt = 0;
    std::string FRaw;
    int64_t FNewlines = 0; // line breaks before the current position, counted until the first counted byte
    int64_t FCounted = 0;
    int64_t FLeftOut = 0;
    int64_t FFirstLine = 0;
    QByteArray FReplacedLabel;
};

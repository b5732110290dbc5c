/*
 * Checks an EPG document byte for byte against one fixed form: an exact header, then programme
 * elements, and then "</epg>" as the last bytes. Each programme must carry start, stop and channel
 * attributes and nine children in a set order. The public checks build the expected header and
 * pass UTF-8 bytes to CheckUtf8Bytes, which tests the header and the ending before TScanner walks
 * the rest. TScanner keeps one cursor, FPos, that Run, CheckProgramme, OpenChild, ScanText and
 * CloseChild move forward in that order. The first fault records a message with its line and
 * column, and every step returns false up the chain.
 */
#include "common/UEPGDocumentCheck.h"

#include "core/URunState.h"

#include <QStringEncoder>

#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The document is checked as bytes against the one form the program writes, rather than parsed as general
// XML: a media-server upload is megabytes, and the stand-ins must keep up with the program beside them.

namespace {

using namespace std::string_view_literals;

// nkText takes any plain text, nkInt32 a signed 32-bit number, and nkUInt32 an unsigned 32-bit
// number with no minus sign.
enum TNumberKind { nkText, nkInt32, nkUInt32 };

// Open and Close are the exact tags with no attributes or white space, and Take matches them byte
// for byte; Name is used in messages and compared against NameAt.
struct TChild
{
    std::string_view Name;
    std::string_view Open;
    std::string_view Close;
    TNumberKind Number;
};

// The nine children of a programme, in the order the program writes them.
constexpr TChild ProgrammeChildren[] = {
    {"title"sv, "<title>"sv, "</title>"sv, nkText},
    {"event"sv, "<event>"sv, "</event>"sv, nkText},
    {"description"sv, "<description>"sv, "</description>"sv, nkText},
    {"charset"sv, "<charset>"sv, "</charset>"sv, nkInt32},
    {"content"sv, "<content>"sv, "</content>"sv, nkInt32},
    {"icons"sv, "<icons>"sv, "</icons>"sv, nkUInt32},
    {"iconurl"sv, "<iconurl>"sv, "</iconurl>"sv, nkText},
    {"reviewurl"sv, "<reviewurl>"sv, "</reviewurl>"sv, nkText},
    {"reviewtext"sv, "<reviewtext>"sv, "</reviewtext>"sv, nkText},
};

// Bytes that text carries as they stand: printable ASCII except markup and the characters the program always
// writes as references. Control characters and every byte of a multi-byte sequence need a closer look.
constexpr bool IsPlainByte(unsigned char c)
{
    // 0x7F passes as plain, while tab, newline and every byte from 0x80 go to ScanText's slower
    // paths; for example 'A' (0x41) is plain and 0xC3 is not.
    return c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '>' && c != '"' && c != '\'';
}

// Returns the first byte at or after p that IsPlainByte rejects, or end; the SSE2 path must reject
// exactly the same bytes as the scalar loop that finishes the tail.
const char* SkipPlainBytes(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i quot = _mm_set1_epi8('"');
    const __m128i apos = _mm_set1_epi8('\'');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A signed compare catches the control characters and every byte from 0x80 at once.
        __m128i hit = _mm_cmplt_epi8(v, space);
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quot)));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, apos));
        // Bit i of the mask is set when byte i of the block is a hit, so the lowest set bit gives
        // the first one: a '<' at offset 5 with nothing before it returns p + 5.
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && IsPlainByte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Positive results are sequence lengths from 2 to 4, so neither code can be mistaken for a length.
enum TUtf8Result { urMalformed = -1, urNoXmlChar = 0 };

// Length of the well-formed UTF-8 sequence at p (lead byte 0x80 or above): surrogates, overlong forms and code
// points past U+10FFFF are malformed; U+FFFE and U+FFFF are well-formed but no XML character.
int Utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    // The bounds test is part of every continuation check, so a sequence cut off by the end of the
    // buffer counts as malformed rather than being read past the end.
    auto continuation = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    // Lead bytes 0xC0 and 0xC1 can only encode overlong forms, and 0x80 to 0xBF are no lead at
    // all; they fall through to urMalformed.
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1) ? 2 : urMalformed;
    if (c >= 0xE0 && c <= 0xEF) {
        // After E0 a second byte below A0 would be overlong, and after ED one above 9F would
        // encode a surrogate from U+D800 to U+DFFF.
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        if (!continuation(1, low, high) || !continuation(2))
            return urMalformed;
        // EF BF BE is U+FFFE and EF BF BF is U+FFFF.
        return c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE ? urNoXmlChar : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would pass
        // U+10FFFF; leads from F5 up are malformed.
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : urMalformed;
    }
    return urMalformed;
}

bool StartsWith(const char* p, const char* end, std::string_view literal)
{
    // The size is compared first, so memcmp never reads past end.
    return size_t(end - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0;
}

// Length of the reference at p ('&'), or 0: the five entities and the decimal references for codes 1 to 31,
// written as the program writes them.
int ReferenceLength(const char* p, const char* end)
{
    auto entity = [p, end](std::string_view name) { return StartsWith(p, end, name) ? int(name.size()) : 0; };
    // A '&' as the last byte reads as '\0' and takes the default branch, returning 0.
    switch (p + 1 < end ? p[1] : '\0') {
    case 'a':
        // "&a" followed by 'm' can only be "&amp;"; any other "&a" is tried as "&apos;".
        return p + 2 < end && p[2] == 'm' ? entity("&amp;"sv) : entity("&apos;"sv);
    case 'l':
        return entity("&lt;"sv);
    case 'g':
        return entity("&gt;"sv);
    case 'q':
        return entity("&quot;"sv);
    case '#':
        break;
    default:
        return 0;
    }
    // At most three digits are read, with no leading zero and no hex form: "&#9;" gives 4 and
    // "&#10;" gives 5, while "&#09;", "&#32;", "&#x9;" and "&#1234;" all give 0.
    int value = 0;
    int digits = 0;
    const char* q = p + 2;
    for (; q < end && *q >= '0' && *q <= '9' && digits < 3; ++q, ++digits)
        value = value * 10 + (*q - '0');
    const bool plainDecimal = digits > 0 && p[2] != '0';
    return plainDecimal && value >= 1 && value <= 31 && q < end && *q == ';' ? int(q + 1 - p) : 0;
}

// "-"? digits, within [min, max].
bool IsNumber(std::string_view text, qint64 min, quint64 max)
{
    // Only an optional '-' and digits are accepted, with no '+' or spaces, and "-0" is refused
    // where min is 0.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 20 || (negative && min == 0))
        return false;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = quint64(c - '0');
        // Refuses a value that would overflow 64 bits before it is multiplied.
        if (value > (~quint64(0) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // The magnitude of min is taken in unsigned arithmetic: for a 32-bit minimum it is 2147483648,
    // so "-2147483648" passes and "2147483648" is refused against the 32-bit maximum.
    return negative ? value <= quint64(0) - quint64(min) : value <= max;
}

bool IsTimeText(std::string_view text)
{
    // Only the shape is checked, with no calendar ranges: "20300101000000" passes and
    // "203001010000" does not.
    if (text.size() != 14 || text.substr(12) != "00"sv)
        return false;
    for (const char c : text.substr(0, 12)) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Wraps document text in double quotes for messages, reading it as UTF-8.
QString Quoted(std::string_view text)
{
    return QLatin1Char('"') + QString::fromUtf8(text.data(), qsizetype(text.size())) + QLatin1Char('"');
}

// For element names, which NameAt limits to ASCII.
QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

class TScanner
{
public:
    TScanner(const char* begin, const char* end) : FBegin(begin), FPos(begin), FEnd(end) {}

    // From just after the header to the end of the document.
    bool Run(qsizetype headerSize, TEPGDocumentSummary* summary);
    QString Error() const { return FError; }

private:
    bool Fail(const char* at, const QString& text);
    bool Take(std::string_view literal)
    {
        if (!StartsWith(FPos, FEnd, literal))
            return false;
        FPos += literal.size();
        return true;
    }
    std::string_view NameAt(const char* p) const;
    bool FailAtTag(const QString& elementText, const QString& closingText);
    bool CheckProgramme(std::string_view* start);
    bool CheckAttributes(std::string_view* values);
    bool OpenChild(const TChild& child);
    bool ScanText(const TChild& child);
    bool CloseChild(const TChild& child);

    // FBegin stays at the start of the whole document so that Fail can count lines from it; FPos
    // is the shared cursor and FEnd lies one past the last byte.
    const char* FBegin;
    const char* FPos;
    const char* FEnd;
    QString FError;
};

// The line and column are those of the byte where the fault was found, in characters as an editor counts them.
bool TScanner::Fail(const char* at, const QString& text)
{
    // Each byte that is not a UTF-8 continuation byte adds a column, so a four-byte character
    // counts as one column. The walk runs only on failure.
    int line = 1;
    int column = 1;
    for (const char* p = FBegin; p < at; ++p) {
        if (*p == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
            ++column;
        }
    }
    // Returns false so that every check can end with "return Fail(...)".
    FError = text + QStringLiteral(" (line %1, column %2)").arg(line).arg(column);
    return false;
}

// The element name after "<" or "</" at p, empty when there is none.
std::string_view TScanner::NameAt(const char* p) const
{
    const char* q = p;
    // Letters, digits, '_', '-', '.' and ':' make up a name here.
    while (q < FEnd && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9') || *q == '_' ||
                        *q == '-' || *q == '.' || *q == ':'))
        ++q;
    return std::string_view(p, size_t(q - p));
}

// Explains what stands at FPos where a tag of the program was due; the texts take the name found there.
bool TScanner::FailAtTag(const QString& elementText, const QString& closingText)
{
    // The element text and closing text each carry a %1 that takes the name found at FPos.
    if (*FPos != '<')
        return Fail(FPos, QStringLiteral("text between elements"));
    const bool closing = FPos + 1 < FEnd && FPos[1] == '/';
    const std::string_view name = NameAt(FPos + (closing ? 2 : 1));
    if (name.empty()) {
        // Shows at most 12 bytes of markup that has no name, such as a comment or processing
        // instruction.
        const std::string_view markup(FPos, size_t(std::min<qsizetype>(FEnd - FPos, 12)));
        return Fail(FPos, QStringLiteral("unexpected markup ") + Quoted(markup));
    }
    const char* after = name.data() + name.size();
    // An end tag is reported as malformed unless '>' follows its name directly, so "</title >"
    // fails here.
    if (closing && (after == FEnd || *after != '>'))
        return Fail(FPos,
                    QStringLiteral("not well-formed XML: the end tag </%1> is not written as </%1>").arg(Latin1(name)));
    return Fail(FPos, (closing ? closingText : elementText).arg(Latin1(name)));
}

bool TScanner::Run(qsizetype headerSize, TEPGDocumentSummary* summary)
{
    // The header has already been matched by CheckUtf8Bytes.
    FPos = FBegin + headerSize;
    std::string_view firstStart;
    std::string_view lastStart;
    for (;;) {
        // Each pass takes either one whole programme or the closing "</epg>"; anything else ends
        // the scan.
        if (Take("<programme"sv)) {
            if (!CheckProgramme(&lastStart))
                return false;
            // The programme count goes on from the value summary already holds, and the first
            // programme sets firstStart; lastStart is overwritten by each one.
            if (summary->Programmes++ == 0)
                firstStart = lastStart;
            continue;
        }
        if (Take("</epg>"sv)) {
            if (FPos != FEnd)
                return Fail(FPos, QStringLiteral("content after </epg>"));
            break;
        }
        return FailAtTag(QStringLiteral("<epg> holds <%1>"),
                         QStringLiteral("not well-formed XML: <epg> is closed by </%1>"));
    }
    // The starts are views into the document until they are copied here; with no programmes both
    // stay empty.
    summary->FirstStart = Latin1(firstStart);
    summary->LastStart = Latin1(lastStart);
    return true;
}

// The three attributes exactly as the program writes them, their values in values[0..2].
bool TScanner::CheckAttributes(std::string_view* values)
{
    // Ten is the length of "<programme", so faults point at its '<'; this relies on Run having
    // just taken that text.
    const char* tag = FPos - 10;
    int i = 0;
    for (std::string_view attribute : {" start=\""sv, " stop=\""sv, " channel=\""sv}) {
        // Each attribute must follow with a single space and in this order. Its value runs to the
        // next '"' anywhere ahead and is kept raw, with no reference decoding.
        const void* quote = Take(attribute) ? std::memchr(FPos, '"', size_t(FEnd - FPos)) : nullptr;
        if (!quote)
            return Fail(tag, QStringLiteral("<programme> must carry exactly start, stop and channel"));
        values[i++] = std::string_view(FPos, size_t(static_cast<const char*>(quote) - FPos));
        FPos = static_cast<const char*>(quote) + 1;
    }
    if (!Take(">"sv))
        return Fail(tag, QStringLiteral("<programme> must carry exactly start, stop and channel"));
    // The times are checked only after all three attributes and the '>' have been read, so a fault
    // in their layout is reported first.
    if (!IsTimeText(values[0]) || !IsTimeText(values[1]))
        return Fail(
            tag,
            QStringLiteral("<programme> times %1/%2 are not yyyymmddhhnn00").arg(Quoted(values[0]), Quoted(values[1])));
    if (!IsNumber(values[2], std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
        return Fail(tag, QStringLiteral("<programme> channel %1 is no 64-bit number").arg(Quoted(values[2])));
    return true;
}

bool TScanner::CheckProgramme(std::string_view* start)
{
    std::string_view values[3];
    if (!CheckAttributes(values))
        return false;
    *start = values[0];
    for (const TChild& child : ProgrammeChildren) {
        // The text position is found before OpenChild moves the cursor past the open tag, so value
        // spans from there to the '<' where ScanText stopped.
        const char* text = FPos + child.Open.size();
        if (!OpenChild(child) || !ScanText(child))
            return false;
        const std::string_view value(text, size_t(FPos - text));
        if (!CloseChild(child))
            return false;
        // Numbers are checked after the close tag, and a bad number is reported at the start of
        // its text.
        const bool isNumber = child.Number == nkText ||
                              (child.Number == nkInt32 ? IsNumber(value, std::numeric_limits<qint32>::min(),
                                                                  std::numeric_limits<qint32>::max())
                                                       : IsNumber(value, 0, std::numeric_limits<quint32>::max()));
        if (!isNumber)
            return Fail(text,
                        QStringLiteral("<%1> holds %2, which is no number").arg(Latin1(child.Name), Quoted(value)));
    }
    // After the ninth child only "</programme>" may follow, so an extra or repeated child fails
    // here.
    if (Take("</programme>"sv))
        return true;
    return FailAtTag(QStringLiteral("<programme> has more than its nine children (found <%1>)"),
                     QStringLiteral("not well-formed XML: <programme> is closed by </%1>"));
}

bool TScanner::OpenChild(const TChild& child)
{
    if (Take(child.Open))
        return true;
    // Only an exact name match gets these messages: "<title/>" is an empty-element tag and "<title
    // x>" carries attributes, while "<titles>" is reported as a missing child.
    if (*FPos == '<' && NameAt(FPos + 1) == child.Name) {
        const char after = FPos + 1 + child.Name.size() < FEnd ? FPos[1 + child.Name.size()] : '\0';
        const QString name = Latin1(child.Name);
        if (after == '/')
            return Fail(FPos, QStringLiteral("<%1> is written as an empty-element tag").arg(name));
        return Fail(FPos, QStringLiteral("<%1> carries attributes").arg(name));
    }
    const QString lacks = QStringLiteral("<programme> lacks <%1> in its place").arg(Latin1(child.Name));
    return FailAtTag(lacks + QStringLiteral(" (found <%1>)"), lacks + QStringLiteral(" (found </%1>)"));
}

// Runs over the element's text up to the '<' that ends it.
bool TScanner::ScanText(const TChild& child)
{
    const auto* end = reinterpret_cast<const unsigned char*>(FEnd);
    const char* p = FPos;
    for (;;) {
        // Fast skip over plain bytes; each stop is then a '<', a multi-byte sequence, a reference
        // or a refused byte.
        p = SkipPlainBytes(p, FEnd);
        if (p == FEnd)
            return Fail(p, QStringLiteral("the document ends inside <%1>").arg(Latin1(child.Name)));
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        if (*u == '<')
            break;
        if (*u >= 0x80) {
            // Runs of non-ASCII characters (whole words in many scripts) are taken here without a new search.
            do {
                const int length = Utf8SequenceLength(u, end);
                if (length == urMalformed)
                    return Fail(p, QStringLiteral("the document is not UTF-8"));
                if (length == urNoXmlChar)
                    return Fail(p, QStringLiteral("<%1> is not plain text: U+FFFE and U+FFFF are no XML characters")
                                       .arg(Latin1(child.Name)));
                u += length;
            } while (u < end && *u >= 0x80);
            p = reinterpret_cast<const char*>(u);
            continue;
        }
        // A reference that is not recognised is shown up to its ';' when one lies within 12 bytes,
        // and otherwise as "&" alone.
        if (*u == '&') {
            const int length = ReferenceLength(p, FEnd);
            if (length == 0) {
                const void* semicolon = std::memchr(p, ';', size_t(std::min<qsizetype>(FEnd - p, 12)));
                const char* shown = semicolon ? static_cast<const char*>(semicolon) + 1 : p + 1;
                return Fail(p, QStringLiteral("<%1> is not plain text: %2 is none of the references the program writes")
                                   .arg(Latin1(child.Name), Quoted(std::string_view(p, size_t(shown - p)))));
            }
            p += length;
            continue;
        }
        // Only control bytes, '>', '"' and '\'' reach this point, so a tab or newline in text is
        // refused: the program writes them as "&#9;" and "&#10;".
        const QString written = *u == 0     ? QStringLiteral("nothing")
                                : *u < 0x20 ? QStringLiteral("&#%1;").arg(int(*u))
                                            : QLatin1String(*u == '>'   ? "&gt;"
                                                            : *u == '"' ? "&quot;"
                                                                        : "&apos;");
        return Fail(p,
                    QStringLiteral("<%1> is not plain text: character %2 stands unescaped where the program writes %3")
                        .arg(Latin1(child.Name))
                        .arg(int(*u))
                        .arg(written));
    }
    // Leaves FPos on the '<' so that CloseChild can read the tag.
    FPos = p;
    return true;
}

bool TScanner::CloseChild(const TChild& child)
{
    if (Take(child.Close))
        return true;
    const QString name = Latin1(child.Name);
    const char next = FPos + 1 < FEnd ? FPos[1] : '\0';
    // A '<' followed by no name and not by '/', '!' or '?', as in "a < b", is a stray character;
    // anything else is a nested element or a wrong end tag.
    if (NameAt(FPos + 1).empty() && next != '/' && next != '!' && next != '?')
        return Fail(FPos, QStringLiteral("<%1> is not plain text: a stray '<'").arg(name));
    return FailAtTag(QStringLiteral("<") + name + QStringLiteral("> is not plain text: it holds <%1>"),
                     QStringLiteral("not well-formed XML: <") + name + QStringLiteral("> is closed by </%1>"));
}

QByteArray Header(const QByteArray& encodingName)
{
    // The header is compared as bytes, so the encoding name, attribute order and quoting must
    // match exactly.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"") + encodingName +
           QByteArrayLiteral("\"?><epg Generator=\"Tavo\" Version=\"") + TavoVersionText + QByteArrayLiteral("\">");
}

bool CheckUtf8Bytes(QByteArrayView document, const QByteArray& header, TEPGDocumentSummary* summary, QString* error)
{
    // The header and the ending are tested first so that these faults get plain messages before
    // any scan.
    if (!document.startsWith(header)) {
        *error = QStringLiteral("the document does not begin with the header ") + QString::fromLatin1(header);
        return false;
    }
    if (!document.endsWith("</epg>")) {
        *error = QStringLiteral("the document does not end with </epg>");
        return false;
    }
    TEPGDocumentSummary result;
    TScanner scanner(document.data(), document.data() + document.size());
    if (!scanner.Run(header.size(), &result)) {
        *error = scanner.Error();
        return false;
    }
    *summary = result;
    return true;
}

} // namespace

bool CheckEPGDocument(const QString& document, const QString& encodingName, TEPGDocumentSummary* summary,
                      QString* error)
{
    // A lone surrogate cannot be encoded, so the encoder's error flag reports it before any scan.
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray bytes = encoder.encode(document);
    if (encoder.hasError()) {
        *error = QStringLiteral("the document holds a lone surrogate");
        return false;
    }
    // The encoding name appears only in the expected header text; the bytes checked are always
    // UTF-8.
    return CheckUtf8Bytes(bytes, Header(encodingName.toLatin1()), summary, error);
}

bool CheckEPGDocumentUtf8(QByteArrayView document, TEPGDocumentSummary* summary, QString* error)
{
    // The bytes are checked as given, against a header that names UTF-8.
    return CheckUtf8Bytes(document, Header(QByteArrayLiteral("UTF-8")), summary, error);
}

#include "xmltv/UGuideTranscoder.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252; 0 for the five it leaves undefined. The bytes 0xA0 to
// 0xFF are the characters U+00A0 to U+00FF, as in ISO-8859-1.
constexpr char16_t Windows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                          0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool UndefinedInWindows1252(uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 && Windows1252High[byte - 0x80] == 0;
}

// The length of the UTF-8 sequence that begins at p: > 0 when it is complete and valid, 0 when the available
// bytes are the valid beginning of a sequence that goes on past them, -1 when p[0] begins no valid sequence
// (a continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, or a lead byte followed by
// a byte that does not continue it).
Q_ALWAYS_INLINE int SequenceLength(const uint8_t* p, size_t available)
{
    const uint8_t lead = p[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead < 0xC2) {
        return -1;
    } else if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead < 0xF5) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (size_t(k) >= available)
            return 0;
        if (p[k] < low || p[k] > high)
            return -1;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// The end of the run of ASCII bytes that begins at p + i (before n). CountLines: adds the line feeds of the run
// to newlines. Sixteen bytes at a time where the processor has SSE2, else eight.
template <bool CountLines> size_t AsciiRun(const uint8_t* p, size_t i, const size_t n, int64_t& newlines)
{
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    // Per byte lane, the line feeds of up to 255 blocks; summed into newlines before a lane can overflow.
    __m128i feeds = _mm_setzero_si128();
    unsigned blocks = 0;
    const auto sumFeeds = [&] {
        if (blocks == 0)
            return;
        const __m128i sums = _mm_sad_epu8(feeds, _mm_setzero_si128());
        newlines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
        feeds = _mm_setzero_si128();
        blocks = 0;
    };
    while (i + 16 <= n) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto high = unsigned(_mm_movemask_epi8(bytes));
        if (high != 0) {
            const int ascii = std::countr_zero(high);
            if constexpr (CountLines) {
                sumFeeds();
                const unsigned before = (1u << ascii) - 1;
                const unsigned lines = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))) & before;
                if (lines != 0)
                    newlines += std::popcount(lines);
            }
            return i + size_t(ascii);
        }
        if constexpr (CountLines) {
            feeds = _mm_sub_epi8(feeds, _mm_cmpeq_epi8(bytes, lineFeed));
            if (++blocks == 255)
                sumFeeds();
        }
        i += 16;
    }
    if constexpr (CountLines)
        sumFeeds();
#else
    constexpr uint64_t High = 0x8080808080808080ULL;
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    while (i + 8 <= n) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        if ((word & High) != 0)
            break;
        if constexpr (CountLines) {
            // The high bit of every byte that is a line feed: exact, the bytes being ASCII.
            const uint64_t x = word ^ 0x0A0A0A0A0A0A0A0AULL;
            newlines += std::popcount(~(((x & Low7) + Low7) | x) & High);
        }
        i += 8;
    }
#endif
    while (i < n && p[i] < 0x80) {
        if constexpr (CountLines) {
            if (p[i] == '\n')
                ++newlines;
        }
        ++i;
    }
    return i;
}

// The length of the valid, complete UTF-8 that begins p (before n). CountLines: adds its line feeds to newlines.
// This is the path of every byte of a clean guide. Each block of sixteen bytes is taken at once when it holds
// nothing but ASCII and two-byte characters (the accented letters of Latin scripts, Greek, Cyrillic), with a single
// branch that is almost always taken; only a block with a longer character, or with a character cut by its end,
// is checked byte by byte from its first byte that is not ASCII.
template <bool CountLines> size_t ValidUtf8(const uint8_t* p, const size_t n, int64_t& newlines)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The first k bytes of a block: the sixteen bytes from FirstBytes + 16 - k.
    alignas(16) static constexpr uint8_t FirstBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        // Each byte lane of feeds counts the line feeds of up to 255 blocks taken whole (sixteen bytes each, so
        // at most 255 of them before end) and is summed into newlines before it could overflow, and whenever a
        // block is checked byte by byte.
        const size_t end = CountLines ? std::min(n, i + 255 * 16) : n;
        __m128i feeds = _mm_setzero_si128();
        const auto sumFeeds = [&] {
            if constexpr (CountLines) {
                const __m128i sums = _mm_sad_epu8(feeds, _mm_setzero_si128());
                newlines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
                feeds = _mm_setzero_si128();
            }
        };
        while (i + 16 <= end) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i isFeed = _mm_setzero_si128();
            if constexpr (CountLines) {
                isFeed = _mm_cmpeq_epi8(bytes, lineFeed);
                feeds = _mm_sub_epi8(feeds, isFeed);
            }
            // Every byte 0xC2 to 0xDF is followed by one byte 0x80 to 0xBF in the block, every such byte follows one,
            // and there is no other byte above 0x7F. Compared as signed bytes, 0x80 to 0xBF are -128 to -65 and 0xC2
            // to 0xDF are -62 to -33.
            const auto high = unsigned(_mm_movemask_epi8(bytes));
            const auto continuation = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64))));
            const auto lead = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-63)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(-32)))));
            if ((continuation | lead) == high && continuation == lead << 1) {
                i += 16;
                continue;
            }
            const int ascii = std::countr_zero(high);
            if constexpr (CountLines) {
                // Only the line feeds before the block's first byte that is not ASCII count here.
                const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FirstBytes + 16 - ascii));
                feeds = _mm_add_epi8(feeds, _mm_andnot_si128(first, isFeed));
                sumFeeds();
            }
            i += size_t(ascii);
            // Text in a script other than Latin is one multi-byte character after another.
            do {
                const int length = SequenceLength(p + i, n - i);
                if (length <= 0) {
                    sumFeeds();
                    return i;
                }
                i += size_t(length);
            } while (i < n && p[i] >= 0x80);
        }
        sumFeeds();
        if (end == n)
            break;
    }
#endif
    for (;;) {
        i = AsciiRun<CountLines>(p, i, n, newlines);
        while (i < n && p[i] >= 0x80) {
            const int length = SequenceLength(p + i, n - i);
            if (length <= 0)
                return i;
            i += size_t(length);
        }
        if (i == n)
            return n;
    }
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameLabel(std::string_view label, std::string_view lower)
{
    return label.size() == lower.size() &&
           std::equal(label.begin(), label.end(), lower.begin(), [](char a, char b) { return AsciiLower(a) == b; });
}

// The labels that web browsers read as Windows-1252 (the WHATWG Encoding Standard's list).
constexpr std::string_view Windows1252Labels[] = {
    "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
    "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
    "us-ascii",       "windows-1252", "x-cp1252"};
// Of those, the ones that name Windows-1252 itself: a byte 0x80 to 0x9F is meant so and is no cause for a warning.
constexpr std::string_view Windows1252Itself[] = {"cp1252", "windows-1252", "x-cp1252"};

template <size_t N> bool OneOf(std::string_view label, const std::string_view (&labels)[N])
{
    return std::any_of(std::begin(labels), std::end(labels),
                       [label](std::string_view known) { return SameLabel(label, known); });
}

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QString CountOf(int64_t count, const char* one, const char* many)
{
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

} // namespace

int TGuideTranscoder::Read(char* buffer, int size)
{
    if (size <= 0)
        return 0;
    if (FPendingAt < FPending.size())
        return Drain(buffer, size);
    if (FReading == TReading::Undecided) {
        Decide();
        if (FPendingAt < FPending.size())
            return Drain(buffer, size);
    }
    if (FReading == TReading::AsDeclared)
        return FEnded ? 0 : FPull(FContext, buffer, size);
    // The caller's buffer takes the bytes as they come and is checked where it stands; only a block with a
    // byte to convert goes through FPending.
    constexpr size_t SmallestInPlace = 16;
    for (;;) {
        if (FEnded && FCarrySize == 0)
            return 0;
        const size_t carried = FCarrySize;
        if (size_t(size) < carried + SmallestInPlace) {
            FillPending();
            return Drain(buffer, size);
        }
        std::memcpy(buffer, FCarry, carried);
        FCarrySize = 0;
        const int got = FEnded ? 0 : FPull(FContext, buffer + carried, size - int(carried));
        if (got <= 0) {
            // The bytes kept back never got the rest of their sequence.
            FEnded = true;
            Convert(buffer, carried, true);
            return Drain(buffer, size);
        }
        const size_t n = carried + size_t(got);
        const size_t same = Unchanged(buffer, n);
        if (same == n)
            return int(n);
        const auto* rest = reinterpret_cast<const uint8_t*>(buffer + same);
        if (FReading == TReading::Utf8 && SequenceLength(rest, n - same) == 0) {
            // A sequence cut by the end of the block: kept back until the next block tells whether it is UTF-8.
            FCarrySize = n - same;
            std::memcpy(FCarry, rest, FCarrySize);
            if (same > 0)
                return int(same);
            continue;
        }
        FRaw.assign(buffer + same, n - same);
        Convert(FRaw.data(), FRaw.size(), false);
        const int total = int(same) + Drain(buffer + same, size - int(same));
        // Nothing to hand on when all that came was left out or kept back.
        if (total > 0)
            return total;
    }
}

int TGuideTranscoder::Drain(char* buffer, int size)
{
    const size_t n = std::min(size_t(size), FPending.size() - FPendingAt);
    std::memcpy(buffer, FPending.data() + FPendingAt, n);
    FPendingAt += n;
    if (FPendingAt == FPending.size()) {
        FPending.clear();
        FPendingAt = 0;
    }
    return int(n);
}

void TGuideTranscoder::FillPending()
{
    char block[4096];
    while (FPendingAt == FPending.size() && !(FEnded && FCarrySize == 0)) {
        const size_t carried = FCarrySize;
        std::memcpy(block, FCarry, carried);
        FCarrySize = 0;
        const int got = FEnded ? 0 : FPull(FContext, block + carried, int(sizeof block - carried));
        if (got <= 0)
            FEnded = true;
        Convert(block, carried + size_t(std::max(got, 0)), FEnded);
    }
}

void TGuideTranscoder::Decide()
{
    // The declaration stands at the very beginning of the file; any real one is far shorter than this.
    constexpr size_t HeadSize = 1024;
    FRaw.resize(HeadSize);
    size_t got = 0;
    while (got < HeadSize) {
        const int n = FPull(FContext, FRaw.data() + got, int(HeadSize - got));
        if (n <= 0) {
            FEnded = true;
            break;
        }
        got += size_t(n);
    }
    FRaw.resize(got);
    DecideFor(FRaw.data(), got);
    if (FReading == TReading::AsDeclared) {
        FPending.swap(FRaw);
        FPendingAt = 0;
        FRaw.clear();
        return;
    }
    Convert(FRaw.data(), FRaw.size(), FEnded);
}

void TGuideTranscoder::DecideFor(const char* head, size_t size)
{
    const auto* b = reinterpret_cast<const uint8_t*>(head);
    FReading = TReading::AsDeclared;
    // A UTF-16 or UTF-32 byte order mark, or the first characters of a guide in UTF-16, UTF-32 or EBCDIC
    // without one: the parser tells them apart itself.
    if (size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE) || b[0] == 0 || b[1] == 0))
        return;
    if (size >= 4 && b[0] == 0x4C && b[1] == 0x6F && b[2] == 0xA7 && b[3] == 0x94)
        return;
    const bool byteOrderMark = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
    const std::string_view text(head, size);
    const size_t start = byteOrderMark ? 3 : 0;
    // Without a declaration the guide is UTF-8, as XML has it.
    if (text.substr(start, 5) != "<?xml" || text.size() < start + 6 || !IsXmlBlank(text[start + 5])) {
        FReading = TReading::Utf8;
        return;
    }
    const size_t end = text.find("?>", start + 5);
    // A declaration that does not end in the first bytes, or an encoding that is not written as XML has it, is
    // the parser's to report.
    if (end == std::string_view::npos)
        return;
    const std::string_view declaration = text.substr(0, end);
    size_t at = start + 5;
    for (;;) {
        at = declaration.find("encoding", at);
        if (at == std::string_view::npos) {
            FReading = TReading::Utf8;
            return;
        }
        if (IsXmlBlank(declaration[at - 1]))
            break;
        at += 8;
    }
    size_t i = at + 8;
    while (i < declaration.size() && IsXmlBlank(declaration[i]))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return;
    ++i;
    while (i < declaration.size() && IsXmlBlank(declaration[i]))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return;
    const char quote = declaration[i];
    const size_t labelAt = i + 1;
    const size_t labelEnd = declaration.find(quote, labelAt);
    if (labelEnd == std::string_view::npos)
        return;
    const std::string_view label = declaration.substr(labelAt, labelEnd - labelAt);
    if (SameLabel(label, "utf-8") || SameLabel(label, "utf8")) {
        FReading = TReading::Utf8;
        return;
    }
    // Other encodings are the parser's, read as declared (after a UTF-8 byte order mark as well, as it has
    // always read them).
    if (!OneOf(label, Windows1252Labels))
        return;
    // A UTF-8 byte order mark outweighs the label: the guide was saved as UTF-8 under an old declaration.
    FReading = byteOrderMark ? TReading::Utf8 : TReading::Windows1252;
    FDeclared1252 = OneOf(label, Windows1252Itself);
    FReplacedLabel = QByteArray(label.data(), qsizetype(label.size()));
    // The parser is shown "UTF-8" in the label's place, and blanks after the closing quote for the rest of a
    // longer label, so that the columns of the line stay as they are (a label shorter than "UTF8" moves them).
    const std::string_view utf8 = label.size() >= 5 ? "UTF-8" : "UTF8";
    std::string replacement(utf8);
    if (label.size() > utf8.size()) {
        replacement += quote;
        replacement.append(label.size() - utf8.size(), ' ');
        FRaw.replace(labelAt, label.size() + 1, replacement);
    } else {
        FRaw.replace(labelAt, label.size(), replacement);
    }
}

size_t TGuideTranscoder::Unchanged(const char* data, size_t size)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    // Line breaks are only counted until the first counted byte has its line.
    if (FReading == TReading::Utf8)
        return FFirstLine == 0 ? ValidUtf8<true>(p, size, FNewlines) : ValidUtf8<false>(p, size, FNewlines);
    return FFirstLine == 0 ? AsciiRun<true>(p, 0, size, FNewlines) : AsciiRun<false>(p, 0, size, FNewlines);
}

void TGuideTranscoder::Convert(const char* data, size_t size, bool atEnd)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    size_t i = 0;
    while (i < size) {
        const size_t same = Unchanged(data + i, size - i);
        FPending.append(data + i, same);
        i += same;
        if (i == size)
            break;
        if (FReading == TReading::Utf8 && !atEnd && SequenceLength(p + i, size - i) == 0) {
            FCarrySize = size - i;
            std::memcpy(FCarry, data + i, FCarrySize);
            return;
        }
        AppendWindows1252(p[i]);
        ++i;
    }
}

void TGuideTranscoder::AppendWindows1252(uint8_t byte)
{
    // Reading UTF-8, every byte that comes here was not UTF-8. Declared so, the bytes 0x80 to 0x9F differ from
    // what ISO-8859-1 or ASCII would make of them; declared as Windows-1252 itself, only its undefined bytes are
    // amiss.
    const bool counted =
        FReading == TReading::Utf8 || (byte < 0xA0 && (!FDeclared1252 || UndefinedInWindows1252(byte)));
    if (counted) {
        ++FCounted;
        if (FFirstLine == 0)
            FFirstLine = FNewlines + 1;
    }
    if (byte >= 0xA0) {
        FPending += char(0xC0 | (byte >> 6));
        FPending += char(0x80 | (byte & 0x3F));
        return;
    }
    const char16_t c = Windows1252High[byte - 0x80];
    // Undefined: left out (see the class).
    if (c == 0) {
        ++FLeftOut;
        return;
    }
    if (c < 0x800) {
        FPending += char(0xC0 | (c >> 6));
        FPending += char(0x80 | (c & 0x3F));
    } else {
        FPending += char(0xE0 | (c >> 12));
        FPending += char(0x80 | ((c >> 6) & 0x3F));
        FPending += char(0x80 | (c & 0x3F));
    }
}

QString TGuideTranscoder::Warning(const QString& name) const
{
    if (FCounted == 0)
        return {};
    QString what;
    if (FReading == TReading::Utf8) {
        what = CountOf(FCounted, "character that is not UTF-8 was", "characters that are not UTF-8 were") +
               QStringLiteral(" read as Windows-1252");
    } else if (!FDeclared1252) {
        what = CountOf(FCounted, "character", "characters") +
               QStringLiteral(" of Windows-1252 (bytes 0x80 to 0x9F) in a guide declared %1 %2 read as Windows-1252")
                   .arg(QString::fromLatin1(FReplacedLabel), QLatin1String(FCounted == 1 ? "was" : "were"));
    } else {
        what = CountOf(FCounted, "byte that Windows-1252 does not define was",
                       "bytes that Windows-1252 does not "
                       "define were") +
               QStringLiteral(" left out");
    }
    if (FLeftOut > 0 && !(FDeclared1252 && FReading == TReading::Windows1252))
        what += QStringLiteral(" (%1 of them, %2 that Windows-1252 does not define, %3 left out)")
                    .arg(QString::number(FLeftOut), QLatin1String(FLeftOut == 1 ? "a byte" : "bytes"),
                         QLatin1String(FLeftOut == 1 ? "was" : "were"));
    return QStringLiteral("WARNING: %1: %2, the first on line %3").arg(name, what, QString::number(FFirstLine));
}

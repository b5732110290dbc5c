#pragma once

#include "core/UStringLength.h"

#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// UTF-8 to QString conversion into strings whose memory is reused from one element to the next: the
// engines call these for every name, attribute and text, so they must not allocate once warm.

// Decodes the well-formed UTF-8 at the start of [in, end) into out (room for end - in units: UTF-8 never needs
// more UTF-16 units than it has bytes). Stops at the end or at the first byte that does not begin a
// well-formed sequence (overlong forms, surrogates and code points above U+10FFFF are not well-formed), so
// that the caller can hand what is left to Qt's decoder and get Qt's replacement characters exactly.
inline char16_t* DecodeUtf8Prefix(char16_t* out, const unsigned char*& in, const unsigned char* end)
{
    const unsigned char* p = in;
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    bool sawNonAscii = false;
    while (p < end) {
        if (*p < 0x80) {
#if defined(__SSE2__)
            // XMLTV text is mostly ASCII: widen it sixteen bytes at a time, up to the next non-ASCII byte.
            // Units written past that byte lie within out's room and are overwritten by what follows.
            if (end - p >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                const unsigned nonAscii = unsigned(_mm_movemask_epi8(bytes));
                const int ascii = nonAscii != 0 ? std::countr_zero(nonAscii) : 16;
                p += ascii;
                out += ascii;
                continue;
            }
            if (end - p >= 8) {
                // Short values such as times and channel ids: eight bytes at a time.
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
                const unsigned nonAscii = unsigned(_mm_movemask_epi8(bytes)) & 0xFFu;
                const int ascii = nonAscii != 0 ? std::countr_zero(nonAscii) : 8;
                p += ascii;
                out += ascii;
                continue;
            }
            if (end - p >= 4) {
                uint32_t word;
                std::memcpy(&word, p, 4);
                const __m128i bytes = _mm_cvtsi32_si128(int(word));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
                const unsigned nonAscii = unsigned(_mm_movemask_epi8(bytes)) & 0xFu;
                const int ascii = nonAscii != 0 ? std::countr_zero(nonAscii) : 4;
                p += ascii;
                out += ascii;
                continue;
            }
#endif
            *out++ = char16_t(*p++);
            continue;
        }
        const unsigned c = *p;
        const ptrdiff_t left = end - p;
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !cont(p[1]))
                break;
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            sawNonAscii = true;
            continue;
        }
        if ((c & 0xF0) == 0xE0) {
            if (left < 3 || !cont(p[1]) || !cont(p[2]))
                break;
            const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            // Qt's decoder drops a byte order mark at the start of what it is given, and the text's first
            // non-ASCII character has always been handed to it: keep that for U+FEFF.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp == 0xFEFF && !sawNonAscii))
                break;
            *out++ = char16_t(cp);
            p += 3;
            sawNonAscii = true;
            continue;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3]))
                break;
            const unsigned cp = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            if (cp < 0x10000 || cp > 0x10FFFF)
                break;
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
            p += 4;
            sawNonAscii = true;
            continue;
        }
        break;
    }
    in = p;
    return out;
}

// Decodes the rest of a text from its first byte that does not begin a well-formed sequence, as Qt does.
inline char16_t* WriteUtf8ByQt(char16_t* out, const unsigned char* in, const unsigned char* end)
{
    thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* tail = decoder.appendToBuffer(reinterpret_cast<QChar*>(out),
                                         QByteArrayView(reinterpret_cast<const char*>(in), end - in));
    return reinterpret_cast<char16_t*>(tail);
}

// Writes the UTF-8 text to out (room for size units) and returns the end of what was written.
inline char16_t* WriteUtf8(char16_t* out, const char* data, qsizetype size)
{
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const auto* end = in + size;
    out = DecodeUtf8Prefix(out, in, end);
    return in == end ? out : WriteUtf8ByQt(out, in, end);
}

// Sets target to the characters of source in target's own storage: a string kept from one element to the next
// takes them without fresh memory.
inline void AssignChars(QString& target, QStringView source)
{
    SetLength(target, source.size());
    if (!source.isEmpty())
        std::memcpy(static_cast<void*>(target.data()), source.utf16(), size_t(source.size()) * sizeof(char16_t));
}

// Sets target to name, separator and the UTF-8 text (an attribute line), resizing it once.
inline void AssignUtf8(QString& target, QStringView name, char16_t separator, const char* data, qsizetype size)
{
    const qsizetype full = name.size() + 1 + size;
    SetLength(target, full);
    auto* begin = reinterpret_cast<char16_t*>(target.data());
    std::memcpy(begin, name.utf16(), size_t(name.size()) * sizeof(char16_t));
    begin[name.size()] = separator;
    const char16_t* end = WriteUtf8(begin + name.size() + 1, data, size);
    if (end - begin != full)
        SetLength(target, end - begin);
}

// Sets target to the UTF-8 text, resizing it once.
Q_ALWAYS_INLINE void AssignUtf8(QString& target, const char* data, qsizetype size)
{
    // A consumer may have kept the previous text: then fresh memory, without copying that text into it.
    if (target.isDetached())
        SetLength(target, size);
    else
        target = QString(size, Qt::Uninitialized);
    auto* begin = reinterpret_cast<char16_t*>(target.data());
    const char16_t* end = WriteUtf8(begin, data, size);
    if (end - begin != size)
        SetLength(target, end - begin);
}

inline void AppendUtf8(QString& target, const char* data, qsizetype size)
{
    const qsizetype old = target.size();
    SetLength(target, old + size);
    auto* begin = reinterpret_cast<char16_t*>(target.data());
    const char16_t* end = WriteUtf8(begin + old, data, size);
    if (end - begin != old + size)
        SetLength(target, end - begin);
}

#pragma once

#include "xmltv/USAX.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A run of character data as the engines collect it before they deliver it, and the tests they make on it.

#if defined(__SSE2__)
// Bit n of the result is set when byte n of the block is XML white space (space, tab, line feed, carriage return).
Q_ALWAYS_INLINE unsigned BlankMask(const char* block)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i blank = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return unsigned(_mm_movemask_epi8(blank));
}
#endif

Q_ALWAYS_INLINE bool IsBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the bytes are white space only. Reads whole blocks of sixteen bytes, so data must be followed by at
// least fifteen readable bytes (TByteRun's slack).
Q_ALWAYS_INLINE bool IsBlankPadded(const char* data, size_t size)
{
#if defined(__SSE2__)
    for (size_t i = 0; i < size; i += 16) {
        const size_t count = std::min<size_t>(16, size - i);
        const unsigned wanted = count == 16 ? 0xFFFFu : (1u << count) - 1;
        if ((BlankMask(data + i) & wanted) != wanted)
            return false;
    }
    return true;
#else
    for (size_t i = 0; i < size; ++i) {
        if (!IsBlankChar(data[i]))
            return false;
    }
    return true;
#endif
}

// Whether the bytes are white space only, for bytes that may end anywhere (the parser's own buffer).
inline bool IsBlank(const char* data, size_t size)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        if (BlankMask(data + i) != 0xFFFFu)
            return false;
    }
#endif
    for (; i < size; ++i) {
        if (!IsBlankChar(data[i]))
            return false;
    }
    return true;
}

// How many of the first size bytes of the UTF-8 text (which goes on after them) can be kept without keeping
// part of a character: a cut text must not end in half a character, which would decode as a replacement
// character.
inline size_t WholeCharacters(const char* data, size_t size)
{
    const auto continues = [data](size_t i) { return (static_cast<unsigned char>(data[i]) & 0xC0) == 0x80; };
    size_t keep = size;
    // A character has at most three bytes after its first.
    for (int back = 0; back < 3 && keep > 0 && continues(keep); ++back)
        --keep;
    // Not well-formed there: the decoder replaces it whatever is kept.
    return continues(keep) ? size : keep;
}

// The bytes of one run of character data, collected until the engine delivers it: appending is the engines'
// most frequent step, so it is a bare copy into memory kept for the whole reading. A run keeps at most its
// limit (MaxElementTextBytes unless Clear was told less); of a longer run the rest is dropped as it arrives,
// noting only whether it held more than white space, so that memory never grows with what a guide holds.
// Sixteen bytes of slack follow the capacity, so that the run can be read in whole blocks.
class TByteRun
{
public:
    void Append(const char* data, size_t size)
    {
        if (size > FRoom - FSize) [[unlikely]] {
            AppendPastRoom(data, size);
            return;
        }
        char* out = FData.get() + FSize;
        // Entity references arrive as runs of a byte or two: copy those without a call.
        if (size <= 2) {
            if (size != 0)
                out[0] = data[0];
            if (size == 2)
                out[1] = data[1];
        } else {
            std::memcpy(out, data, size);
        }
        FSize += size;
    }
    void Reserve(size_t capacity)
    {
        if (capacity > FCapacity)
            Grow(capacity);
    }
    bool Empty() const { return FSize == 0; }
    const char* Data() const { return FData.get(); }
    size_t Size() const { return FSize; }
    // Whether the run went on past its limit: the bytes held are its beginning only.
    bool Cut() const { return FCut; }
    // Whether the whole run, dropped bytes included, is white space only.
    bool Blank() const { return !FDroppedNonBlank && IsBlankPadded(Data(), FSize); }
    // Starts the next run.
    void Clear()
    {
        FSize = 0;
        if (FCut || FLimit != MaxElementTextBytes) [[unlikely]]
            Reopen(MaxElementTextBytes);
    }
    // Starts the next run, which keeps at most limit bytes.
    void Clear(size_t limit)
    {
        FSize = 0;
        Reopen(limit);
    }

private:
    void Reopen(size_t limit)
    {
        FLimit = limit;
        FRoom = std::min(FCapacity, limit);
        FCut = false;
        FDroppedNonBlank = false;
    }
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void AppendPastRoom(const char* data, size_t size)
    {
        if (!FCut) {
            const size_t room = FLimit - FSize;
            const size_t keep = size <= room ? size : WholeCharacters(data, room);
            if (FSize + keep > FCapacity)
                Grow(FSize + keep);
            if (keep != 0)
                std::memcpy(FData.get() + FSize, data, keep);
            FSize += keep;
            FRoom = std::min(FCapacity, FLimit);
            if (keep == size)
                return;
            // Nothing more is kept until the run ends.
            FCut = true;
            FRoom = FSize;
            data += keep;
            size -= keep;
        }
        if (!FDroppedNonBlank && !IsBlank(data, size))
            FDroppedNonBlank = true;
    }
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Grow(size_t needed)
    {
        // Doubling, but never past the limit a run can reach.
        const size_t capacity = std::max(needed, std::min(FCapacity * 2, MaxElementTextBytes));
        auto data = std::make_unique_for_overwrite<char[]>(capacity + Slack);
        if (FSize != 0)
            std::memcpy(data.get(), FData.get(), FSize);
        FData = std::move(data);
        FCapacity = capacity;
        FRoom = FCut ? FSize : std::min(FCapacity, FLimit);
    }

    static constexpr size_t Slack = 16;
    std::unique_ptr<char[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
    size_t FLimit = MaxElementTextBytes;
    // The size the run may reach without a look at its capacity or limit: the lesser of the two, or the size held
    // once the run is cut, so that the one comparison of Append also stops a cut run.
    size_t FRoom = 0;
    bool FCut = false;
    bool FDroppedNonBlank = false;
};

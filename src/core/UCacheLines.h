#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Takes the memory [data, data + size) out of every cache. Meant for a buffer that one thread has read and
// another thread is about to write again: otherwise each line the writer touches must first be taken back from
// the reader's core, and on virtual machines that costs more than fetching the line from memory. Where the
// processor has no such instruction this does nothing.
inline void EvictFromCaches(const void* data, std::size_t size)
{
#if defined(__SSE2__)
    constexpr std::uintptr_t LineBytes = 64;
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(LineBytes - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    for (std::uintptr_t line = begin; line < end; line += LineBytes)
        _mm_clflush(reinterpret_cast<const void*>(line));
#else
    (void)data;
    (void)size;
#endif
}

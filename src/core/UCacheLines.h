#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

// Moves the memory [data, data + size) out of this core's own caches into the cache the cores share. Meant for
// a buffer that one thread has read and another thread is about to write again: the writer then finds each
// line in the shared cache instead of first taking it back from the reader's core. A hint only: the processor
// may ignore it, and processors without the instruction run it as a no-op. Flushing the lines from every cache
// instead spared the writer more on a quiet host but cost the reader more on a busy one.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("cldemote"))) inline void DemoteToSharedCache(const void* data, std::size_t size)
{
    constexpr std::uintptr_t LineBytes = 64;
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(LineBytes - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    for (std::uintptr_t line = begin; line < end; line += LineBytes)
        _cldemote(reinterpret_cast<void*>(line));
}
#else
inline void DemoteToSharedCache(const void*, std::size_t)
{
}
#endif

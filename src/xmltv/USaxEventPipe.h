#pragma once

#include "core/UCacheLines.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The bytes of recorded events: appending is a capacity check and a copy. Sixteen bytes of slack follow the
// capacity, so that a run of bytes at the end can be read in whole blocks of sixteen.
class TSaxRecordBytes
{
public:
    const char* Data() const { return FData.get(); }
    char* Data() { return FData.get(); }
    size_t Size() const { return FSize; }
    void Clear() { FSize = 0; }
    void Truncate(size_t size) { FSize = size; }
    // Capacity for this many bytes, so that filling up to it copies nothing. The memory is not touched here.
    void Reserve(size_t capacity)
    {
        if (capacity > FCapacity)
            Grow(capacity - FSize);
    }
    void Append(const void* data, size_t size)
    {
        if (size > FCapacity - FSize)
            Grow(size);
        std::memcpy(FData.get() + FSize, data, size);
        FSize += size;
    }

private:
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Grow(size_t more)
    {
        const size_t capacity = std::max<size_t>({FCapacity * 2, FSize + more, 64 * 1024});
        auto data = std::make_unique_for_overwrite<char[]>(capacity + Slack);
        if (FSize != 0)
            std::memcpy(data.get(), FData.get(), FSize);
        FData = std::move(data);
        FCapacity = capacity;
    }

    static constexpr size_t Slack = 16;
    std::unique_ptr<char[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// Recorded reading events, handed from the thread that parses to the thread that raises the events, in blocks.
// A few blocks circulate, so the memory stays bounded however large the file is.
struct TSaxEventBlock
{
    TSaxRecordBytes Bytes;                    // the records, one after another
    std::vector<std::function<void()>> Calls; // events too rare to record, raised by calling these
    bool Last = false;                        // nothing follows this block
    int64_t FileBytes = 0;                    // the bytes of the file read when the block was handed over

    void Clear()
    {
        Bytes.Clear();
        Calls.clear();
        Last = false;
    }
    template <class T> void Put(const T& value) { Bytes.Append(&value, sizeof(T)); }
    void PutBytes(const char* data, size_t size)
    {
        Put(uint64_t(size));
        Bytes.Append(data, size);
    }
};

// Reads the records of a block in order.
class TSaxRecordReader
{
public:
    explicit TSaxRecordReader(const char* data) : FData(data) {}
    template <class T> T Get()
    {
        T value;
        std::memcpy(&value, FData, sizeof(T));
        FData += sizeof(T);
        return value;
    }
    // The next bytes written by PutBytes; they stay in the block.
    const char* GetBytes(qsizetype& size)
    {
        size = qsizetype(Get<uint64_t>());
        const char* bytes = FData;
        FData += size;
        return bytes;
    }
    void Skip(size_t size) { FData += size; }
    const char* Position() const { return FData; }

private:
    const char* FData;
};

class TSaxEventPipe
{
public:
    // A block is handed over once it holds this much. Each hand-over may wake the other thread through the
    // kernel, which is slow on virtual machines: large blocks keep the wake-ups to a few hundred in a large
    // guide, and a block still fits a core's second-level cache.
    static constexpr size_t BlockBytes = 512 * 1024;

    TSaxEventPipe()
    {
        for (TSaxEventBlock& block : FBlocks) {
            // The records that fill a block end a little past BlockBytes.
            block.Bytes.Reserve(BlockBytes + BlockBytes / 8);
            FFree.push_back(&block);
        }
        FCurrent = FFree.back();
        FFree.pop_back();
    }
    Q_DISABLE_COPY_MOVE(TSaxEventPipe)

    // The parsing side: the block being filled.
    TSaxEventBlock& Current() { return *FCurrent; }
    bool Full() const { return FCurrent->Bytes.Size() >= BlockBytes; }
    // Hands the current block over and starts an empty one; waits while all blocks are in use. After Abort the
    // records go nowhere.
    void HandOver(bool last)
    {
        std::unique_lock lock(FMutex);
        if (FAborted) {
            FCurrent->Clear();
            return;
        }
        FCurrent->Last = last;
        FFull.push_back(FCurrent);
        FChanged.notify_all();
        if (last)
            return;
        FChanged.wait(lock, [this] { return !FFree.empty() || FAborted; });
        if (FFree.empty()) {
            // Aborted while every block was queued: the records written from now on are dropped.
            FCurrent = &FSpare;
        } else {
            FCurrent = FFree.back();
            FFree.pop_back();
        }
        FCurrent->Clear();
    }

    // The raising side: the next full block, in order.
    TSaxEventBlock* Next()
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return !FFull.empty(); });
        TSaxEventBlock* block = FFull.front();
        FFull.pop_front();
        return block;
    }
    void Recycle(TSaxEventBlock* block)
    {
        // The parsing thread writes this block again next: its lines are not to be taken back from this core.
        DemoteToSharedCache(block->Bytes.Data(), block->Bytes.Size());
        std::lock_guard lock(FMutex);
        block->Clear();
        FFree.push_back(block);
        FChanged.notify_all();
    }
    // The raising side stops taking blocks: the parsing side is to stop.
    void Abort()
    {
        std::lock_guard lock(FMutex);
        FAborted = true;
        FAbortRequested.store(true, std::memory_order_relaxed);
        FChanged.notify_all();
    }
    bool AbortRequested() const { return FAbortRequested.load(std::memory_order_relaxed); }

private:
    std::array<TSaxEventBlock, 8> FBlocks;
    TSaxEventBlock FSpare;
    TSaxEventBlock* FCurrent = nullptr;
    std::vector<TSaxEventBlock*> FFree;
    std::deque<TSaxEventBlock*> FFull;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FAborted = false;
    std::atomic<bool> FAbortRequested{false};
};

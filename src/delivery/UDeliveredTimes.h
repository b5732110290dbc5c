#pragma once

#include "delivery/UEPGDocument.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// What each destination channel has been given so far in one import, so that a programme is delivered to a channel
// once, and a second guide (or a second XMLTV channel paired with the same channel) only fills the gaps of the
// first. Kept are the stretches of time covered, merged where they meet (a guide that covers a channel without
// gaps keeps one stretch for it), and the start minutes of the source delivering now.
//
// A source is one XMLTV channel of one guide delivering to the channel. Within one source, a programme that starts
// when one of its programmes already delivered started is left out: exact duplicates go, and of two programmes
// starting at the same time the first in the file is kept. A programme of another source is left out when it
// overlaps anything that the sources before it delivered. A programme without duration (guides write such
// markers before the programme that starts at the same minute) takes no place and is always delivered.
//
// Within one source, a programme that runs past the start of the next one ends at that start, while it has not
// been sent: the programmes with duration not yet sent are kept with their places in the upload documents.
class TDeliveredTimes final
{
public:
    enum class TVerdict { dvDeliver, dvDuplicate, dvOverlap };

    struct TSource
    {
        int File = -1;
        const void* Channel = nullptr;
        bool operator==(const TSource& other) const { return File == other.File && Channel == other.Channel; }
    };

    // Decides on the programme from start to stop (minutes) of source and, when it is to be delivered, keeps it.
    TVerdict Take(const TSource& source, int64_t start, int64_t stop);

    // A programme with duration of the current source that still waits to be sent, and where it stands.
    struct TPlaced
    {
        int64_t Start = 0;
        int64_t Stop = 0;
        TProgrammePlace Place;
    };
    // Asked after Take delivered a programme with duration from start to stop; programmes written in documents
    // older than oldestUnsent have gone. The one before it in time that runs past its start, and the one after it
    // in time that it runs into (nullptr when there is none).
    TPlaced* RunningInto(int64_t start, uint32_t oldestUnsent);
    const TPlaced* RunInto(int64_t start, int64_t stop, uint32_t oldestUnsent);
    // The programme with duration just delivered, and where it stands.
    void Placed(const TPlaced& programme);
    // Forgets the places in documents older than oldestUnsent: those have been sent.
    void DropSent(uint32_t oldestUnsent);

private:
    struct TSpan
    {
        int64_t From;
        int64_t To;
    };
    static bool Overlaps(const std::vector<TSpan>& spans, int64_t start, int64_t stop);
    static void Add(std::vector<TSpan>& spans, int64_t start, int64_t stop);
    void ChangeSource(const TSource& source);

    TSource FSource;
    // Ascending by start; what was sent is dropped whenever a chunk goes.
    std::vector<TPlaced> FUnsent;
    std::vector<int64_t> FOwnStarts; // the starts the current source delivered, ascending
    std::vector<TSpan> FOwn;         // what the current source delivered
    std::vector<TSpan> FOthers;      // what the sources before it delivered
};

// The delivered times of every destination channel of an import, by its EPG channel id.
class TDeliveredTimesByChannel final
{
public:
    TDeliveredTimes& Of(int64_t channel)
    {
        if (channel != FLastChannel || !FLast) {
            std::unique_ptr<TDeliveredTimes>& times = FChannels[channel];
            if (!times)
                times = std::make_unique<TDeliveredTimes>();
            FLast = times.get();
            FLastChannel = channel;
        }
        return *FLast;
    }

    // After a chunk went: what every channel keeps of it is dropped, so that the places kept stay within the two
    // chunks not yet sent.
    void DropSent(uint32_t oldestUnsent)
    {
        for (auto& [channel, times] : FChannels)
            times->DropSent(oldestUnsent);
    }

private:
    std::unordered_map<int64_t, std::unique_ptr<TDeliveredTimes>> FChannels;
    TDeliveredTimes* FLast = nullptr;
    int64_t FLastChannel = 0;
};

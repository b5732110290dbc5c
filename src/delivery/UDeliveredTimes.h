#pragma once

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

private:
    std::unordered_map<int64_t, std::unique_ptr<TDeliveredTimes>> FChannels;
    TDeliveredTimes* FLast = nullptr;
    int64_t FLastChannel = 0;
};

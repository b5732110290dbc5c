/*
 * Decides, for one destination channel, whether each programme is delivered, and records what was
 * delivered as sorted, disjoint spans of minutes. Take checks a start against the current source's
 * starts for a duplicate, then the earlier sources' spans for an overlap, and only then records
 * it. A change of source folds the current source's spans into FOthers and forgets its starts and
 * unsent programmes. FUnsent is sorted by start and serves RunningInto and RunInto; DropSent
 * prunes it by document serial.
 */
#include "delivery/UDeliveredTimes.h"

#include <algorithm>

TDeliveredTimes::TVerdict TDeliveredTimes::Take(const TSource& source, int64_t start, int64_t stop)
{
    // A programme of zero or negative length is neither recorded nor checked, so it never makes a
    // later programme a duplicate or an overlap.
    if (stop <= start)
        return TVerdict::dvDeliver;
    // Folding first means the new source is judged against everything delivered before it.
    if (!(source == FSource))
        ChangeSource(source);
    // Guides list a channel's programmes in time order: the start nearly always goes at the end.
    auto at = FOwnStarts.end();
    if (!FOwnStarts.empty() && start <= FOwnStarts.back()) {
        // start is at most the last start here, so lower_bound never returns end and the
        // dereference below is valid; at is also where start goes to keep FOwnStarts ascending.
        at = std::lower_bound(FOwnStarts.begin(), FOwnStarts.end(), start);
        if (*at == start)
            return TVerdict::dvDuplicate;
    }
    // Only earlier sources count: programmes of the same source that overlap each other are still
    // delivered.
    if (Overlaps(FOthers, start, stop))
        return TVerdict::dvOverlap;
    FOwnStarts.insert(at, start);
    Add(FOwn, start, stop);
    return TVerdict::dvDeliver;
}

void TDeliveredTimes::ChangeSource(const TSource& source)
{
    for (const TSpan& span : FOwn)
        Add(FOthers, span.From, span.To);
    FOwn.clear();
    FOwnStarts.clear();
    FUnsent.clear();
    FSource = source;
}

bool TDeliveredTimes::Overlaps(const std::vector<TSpan>& spans, int64_t start, int64_t end)
{
    // The first span that ends after start.
    const auto it = std::upper_bound(spans.begin(), spans.end(), start,
                                     [](int64_t value, const TSpan& span) { return value < span.To; });
    // Spans that only touch do not overlap: with spans {[60,120]}, start 120 finds no span ending
    // after it, while start 100 finds [60,120], whose From 60 lies before the end.
    return it != spans.end() && it->From < end;
}

void TDeliveredTimes::Add(std::vector<TSpan>& spans, int64_t start, int64_t end)
{
    // Guides list a channel's programmes in time order: the new one nearly always continues the last span.
    if (!spans.empty() && start >= spans.back().From && start <= spans.back().To) {
        // With a last span of [60,120], adding [120,180] makes it [60,180].
        spans.back().To = std::max(spans.back().To, end);
        return;
    }
    if (spans.empty() || start > spans.back().To) {
        spans.push_back(TSpan{start, end});
        return;
    }
    // Elsewhere: merge with every span it meets.
    auto first = std::lower_bound(spans.begin(), spans.end(), start,
                                  [](const TSpan& span, int64_t value) { return span.To < value; });
    auto last = first;
    int64_t from = start;
    int64_t to = end;
    // Touching spans merge: with [0,30], [60,90] and [120,150], adding [30,60] starts at [0,30],
    // absorbs [60,90] and stops before [120,150], giving [0,90] and [120,150].
    while (last != spans.end() && last->From <= end) {
        from = std::min(from, last->From);
        to = std::max(to, last->To);
        ++last;
    }
    first = spans.erase(first, last);
    spans.insert(first, TSpan{from, to});
}

namespace {
bool StartsBefore(const TDeliveredTimes::TPlaced& programme, int64_t start)
{
    return programme.Start < start;
}
} // namespace

TDeliveredTimes::TPlaced* TDeliveredTimes::RunningInto(int64_t start, uint32_t oldestUnsent)
{
    auto at = std::lower_bound(FUnsent.begin(), FUnsent.end(), start, StartsBefore);
    if (at == FUnsent.begin())
        return nullptr;
    --at;
    // Only the nearest earlier programme can run past start. The pointer goes into FUnsent and
    // holds only until FUnsent next changes.
    return at->Stop > start && at->Place.Serial >= oldestUnsent ? &*at : nullptr;
}

const TDeliveredTimes::TPlaced* TDeliveredTimes::RunInto(int64_t start, int64_t stop, uint32_t oldestUnsent)
{
    // A guide in time order has nothing after: this is the common answer, found without a search.
    if (FUnsent.empty() || FUnsent.back().Start <= start)
        return nullptr;
    // The check above ensures that some programme starts after start, so at is not end.
    const auto at = std::upper_bound(FUnsent.begin(), FUnsent.end(), start,
                                     [](int64_t value, const TPlaced& programme) { return value < programme.Start; });
    return at->Start < stop && at->Place.Serial >= oldestUnsent ? &*at : nullptr;
}

void TDeliveredTimes::Placed(const TPlaced& programme)
{
    if (FUnsent.empty() || FUnsent.back().Start < programme.Start)
        FUnsent.push_back(programme);
    else
        FUnsent.insert(std::lower_bound(FUnsent.begin(), FUnsent.end(), programme.Start, StartsBefore), programme);
}

void TDeliveredTimes::DropSent(uint32_t oldestUnsent)
{
    // A document older than oldestUnsent has gone, so its stops can no longer be rewritten.
    std::erase_if(FUnsent, [oldestUnsent](const TPlaced& p) { return p.Place.Serial < oldestUnsent; });
}

#pragma once

#include <QString>

#include <cstdint>

// The percentage of a reading or download and the time it still needs, judged from the pace since it began.
class TProgressEstimate final
{
public:
    // Each progress, with the milliseconds of a clock that runs through the work. Done falling back (the next
    // file) or a new total begins a new estimate.
    void Update(int64_t done, int64_t total, int64_t clockMs);
    void Reset() { *this = TProgressEstimate(); }

    // 0 to 100; 0 while the total is not known.
    int Percent() const;
    // The milliseconds still needed; -1 while the pace is not yet known (too little done or too little time).
    int64_t MSecsLeft() const;

    // "about 40 s left", "about 3 min left", "about 1 h 20 min left"; empty for -1 and at the end.
    static QString TimeLeftText(int64_t msecsLeft);
    // "12.3 MB" or "12.3 MB of 40.0 MB" when the total is known.
    static QString BytesText(int64_t done, int64_t total);

    // The pace is judged only once this much time and this share of the total have passed.
    static constexpr int64_t SettleMs = 500;
    static constexpr int SettlePerMille = 5;

private:
    int64_t FDone = 0;
    int64_t FTotal = 0;
    int64_t FStartDone = 0;
    int64_t FStartMs = -1;
    int64_t FNowMs = 0;
};

/*
 * Estimates the progress of a byte count. Update records the latest count and restarts the rate's
 * baseline whenever the count goes back or the total changes. MSecsLeft extrapolates from the
 * progress made since that baseline, and gives -1 until SettleMs have passed and SettlePerMille of
 * the total has come.
 */
#include "jobs/UProgressEstimate.h"

#include <QLocale>

#include <algorithm>

void TProgressEstimate::Update(int64_t done, int64_t total, int64_t clockMs)
{
    if (FStartMs < 0 || done < FDone || total != FTotal) {
        FStartMs = clockMs;
        FStartDone = done;
    }
    FDone = done;
    FTotal = total;
    FNowMs = clockMs;
}

int TProgressEstimate::Percent() const
{
    if (FTotal <= 0)
        return 0;
    return int(std::clamp<int64_t>(FDone * 100 / FTotal, 0, 100));
}

int64_t TProgressEstimate::MSecsLeft() const
{
    if (FTotal <= 0)
        return -1;
    if (FDone >= FTotal)
        return 0;
    const int64_t elapsed = FNowMs - FStartMs;
    const int64_t progressed = FDone - FStartDone;
    // Example: total 1000, with 400 done since a baseline 2000 ms ago, gives 600 × 2000 / 400 =
    // 3000 ms left.
    if (elapsed < SettleMs || progressed <= 0 || progressed * 1000 < FTotal * SettlePerMille)
        return -1;
    // Long double: bytes times milliseconds passes 64 bits on large files read slowly.
    return int64_t(static_cast<long double>(FTotal - FDone) * elapsed / progressed);
}

QString TProgressEstimate::TimeLeftText(int64_t msecsLeft)
{
    if (msecsLeft <= 0)
        return {};
    // Seconds round up and minutes round to the nearest: 89 500 ms gives 90 s, then "about 2 min
    // left".
    const int64_t seconds = (msecsLeft + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(seconds);
    const int64_t minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString TProgressEstimate::BytesText(int64_t done, int64_t total)
{
    const QLocale c = QLocale::c();
    const QString doneText = c.formattedDataSize(done, 1, QLocale::DataSizeSIFormat);
    if (total <= 0)
        return doneText;
    return doneText + QStringLiteral(" of ") + c.formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
}

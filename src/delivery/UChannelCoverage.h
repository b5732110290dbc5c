#pragma once

#include "pairing/UChannels.h"
#include "xmltv/UStartTimes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What one guide gave one pairing.
struct TChannelDelivery
{
    uint64_t InGuide = 0;   // programmes of the pairing's XMLTV id with usable times
    uint64_t Delivered = 0; // of them, the programme elements sent
    TDateTime LastStop = 0; // the latest stop sent, local time as sent
    bool ChannelElement = false;
    // Why programmes of the pairing's XMLTV id were not sent.
    uint64_t UnreadableStart = 0; // start time missing or unreadable
    uint64_t UnusableStop = 0;    // stop time missing or unreadable, and none could be derived
    uint64_t Ended = 0;
    uint64_t OutsideWindow = 0;
    uint64_t Duplicate = 0; // the guide had given the channel this programme already
    uint64_t Overlap = 0;   // an earlier guide or XMLTV channel had given the channel this time

    bool Carried() const { return ChannelElement || InGuide > 0 || UnreadableStart > 0 || UnusableStop > 0; }
    uint64_t ProgrammesInGuide() const { return InGuide + UnreadableStart + UnusableStop; }
    void Deliver(TDateTime stop)
    {
        ++Delivered;
        if (stop > LastStop)
            LastStop = stop;
    }
};

// The channel coverage of an import: for every file, what each pairing received, and the block the log shows
// after the statistics. Paired channels that got nothing, or whose guide ends within a day, are listed first;
// on guides with many channels the others are summed up in one line.
class TChannelCoverage final
{
public:
    // Begins a file with every pairing of pairs (which must stay in place until the file ends).
    void StartFile(const QString& fileName, const TChannelPairList& pairs);
    // A channel element of the guide.
    void ChannelElement(const QString& id);
    // The counts of one pairing of the file being read. Guides list a channel's programmes one after another, so
    // the pairing of the previous call is nearly always the one asked for again.
    TChannelDelivery& Of(const TChannelPair& pair)
    {
        if (&pair != FLastPair) {
            FLastPair = &pair;
            FLastRow = &FRows[size_t(FRowOfPair.value(&pair))];
        }
        return *FLastRow;
    }
    void EndFile();

    // The first unreadable time of the file being read, for the reason the block gives.
    void NoteUnreadableTime(const QString& text)
    {
        if (FSampleTime.isEmpty())
            FSampleTime = text.trimmed();
    }
    const QString& SampleTime() const { return FSampleTime; }
    // The counts of the file being read summed over its pairings.
    TChannelDelivery FileTotals() const;
    // Why the file being read delivered nothing although it held programmes of paired channels (empty when it
    // delivered something or held none).
    QString NothingDeliveredReason() const;

    // The blocks of every file read, in order; now is the run's local time.
    QStringList Report(TDateTime now) const;

    // Up to this many pairings, a block lists every one of them.
    static constexpr int ListAllUpTo = 12;
    // At most this many flagged pairings are named; the rest are counted.
    static constexpr int FlaggedLinesAtMost = 30;

private:
    struct TRow
    {
        QString Label; // "DVBViewer channel <- XMLTV id"
        TChannelDelivery Delivery;
    };
    struct TFile
    {
        QString Name;
        std::vector<TRow> Rows;
        QString SampleTime;
    };

    QStringList FileBlock(const TFile& file, const std::vector<bool>& carriedByNone, bool lastFile,
                          TDateTime now) const;

    std::vector<TFile> FFiles;
    std::vector<TChannelDelivery> FRows;
    QStringList FLabels;
    QString FFileName;
    QString FSampleTime;
    QHash<const TChannelPair*, int32_t> FRowOfPair;
    QHash<QString, QList<int32_t>> FRowsOfID;
    const TChannelPair* FLastPair = nullptr;
    TChannelDelivery* FLastRow = nullptr;
};

/*
 * Reads DVBViewer's channel list into DVBVChannels. ReadRows walks the table row by row, and
 * TChannelRow reads each cell as an integer or as text, throwing EConvertError for a missing
 * column or a cell that is not an integer. ChannelID builds each row's EPG channel id, and
 * FavoriteKey builds the key used to ask DVBViewer whether the channel is a favourite.
 * ReadDVBVChannels wraps ReadRows so that any exception first sets ErrorType 1 and is then
 * rethrown.
 */
#include "pairing/UDVBVChannels.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/URunState.h"
#include "pairing/UChannels.h"

#include <QSet>
#include <QVariant>

namespace {

// Columns of a row of DVBViewer's channel list.
enum TChannelColumn : int {
    ccRoot = 0,
    ccName = 1,
    ccCategory = 2,
    ccFlags = 3,
    ccTunerType = 4,
    ccHash = 6,
    ccHashNetworkID = 7,
    ccFavoritePart = 20,
    ccTransportStreamID = 23,
    ccNetworkID = 25,
    ccServiceID = 26,
};

// For this tuner type the id comes from the hash columns instead of the service, stream and
// network id columns.
inline constexpr uint8_t HashTunerType = 6;

class TChannelRow
{
public:
    TChannelRow(const QVariantList& cells, int32_t rowNo) : FCells(cells), FRowNo(rowNo) {}

    const QVariant& Cell(int column) const
    {
        if (column >= FCells.size())
            throw EConvertError(QStringLiteral("DVBViewer channel %1 has no column %2").arg(FRowNo).arg(column));
        return FCells.at(column);
    }
    int64_t Integer(int column) const
    {
        bool ok = false;
        const qlonglong value = Cell(column).toLongLong(&ok);
        if (!ok) {
            throw EConvertError(QStringLiteral("DVBViewer channel %1, column %2: \"%3\" is not an integer")
                                    .arg(FRowNo)
                                    .arg(column)
                                    .arg(Cell(column).toString()));
        }
        return value;
    }
    QString Text(int column) const { return Cell(column).toString(); }

private:
    // Only a reference is held, so the row's cells must outlive the TChannelRow; in ReadRows the
    // table lives through the whole loop.
    const QVariantList& FCells;
    int32_t FRowNo;
};

// Keeps each part of a hash-built id from being zero: hash 0x00050000 gives SID 1 and TID 5.
uint16_t AtLeastOne(uint16_t value)
{
    return value == 0 ? 1 : value;
}

TEPGChannelID ChannelID(const TChannelRow& row, uint8_t tunerType)
{
    TEPGChannelID id;
    if (tunerType == HashTunerType) {
        const uint32_t hash = static_cast<uint32_t>(row.Integer(ccHash));
        id.SetSID(AtLeastOne(static_cast<uint16_t>(hash)));
        id.SetTID(AtLeastOne(static_cast<uint16_t>(hash >> 16)));
        id.SetNID(AtLeastOne(static_cast<uint16_t>(row.Integer(ccHashNetworkID))));
    } else {
        id.SetSID(static_cast<uint16_t>(row.Integer(ccServiceID)));
        id.SetTID(static_cast<uint16_t>(row.Integer(ccTransportStreamID)));
        id.SetNID(static_cast<uint16_t>(row.Integer(ccNetworkID)));
    }
    // DVBViewer's tuner type is stored plus 1, so tuner type 0 is stored as 1.
    id.SetTunerType(static_cast<uint8_t>(tunerType + 1));
    id.SetSource(0);
    return id;
}

void ReadRows(TDVBViewerAccess& access, const TWorkerSteps& steps)
{
    const TDVBViewerChannelTable table = access.ChannelList();
    const int32_t count = table.Count;
    steps.LogLine(QStringLiteral("Reading %1 DVBViewer Channels").arg(count));
    TDVBVChannelList& channels = DVBVChannels();
    // Seeded with the ids already in the list, so that each EPG id keeps only the first row that
    // has it.
    QSet<int64_t> taken;
    for (int32_t i = 0; i < channels.Count(); ++i)
        taken.insert(channels.At(i)->rEPGChannelID.ID);
    for (int32_t r = 0; r < count; ++r) {
        // A table with fewer rows than Count throws; rows beyond Count are never read.
        if (r >= table.Rows.size())
            throw EConvertError(QStringLiteral("DVBViewer reported %1 channels but sent %2").arg(count).arg(r));
        const TChannelRow row(table.Rows.at(r), r);
        const uint8_t tunerType = static_cast<uint8_t>(row.Integer(ccTunerType));
        const TEPGChannelID id = ChannelID(row, tunerType);
        const int64_t flags = row.Integer(ccFlags);
        // Rows whose id is already taken, and data rows with neither video nor audio, are skipped.
        if (!taken.contains(id.ID) && (flags & (cfVideo | cfAudio)) != 0) {
            taken.insert(id.ID);
            TDVBVChannel* channel = channels.Add(std::make_unique<TDVBVChannel>());
            channel->rEPGChannelID = id;
            channel->Root = row.Text(ccRoot);
            channel->IsRadio = (flags & cfVideo) == 0;
            channel->Category = row.Text(ccCategory);
            channel->Name = row.Text(ccName);
            channel->IsEncrypted = (flags & cfEncrypted) != 0;
            // The row index, which still counts the skipped rows.
            channel->ChannelNo = r;
            const auto column20 = static_cast<uint32_t>(row.Integer(ccFavoritePart));
            channel->IsFavorite = access.IsFavorite(FavoriteKey(id.TunerType(), column20, id.SID(), channel->Name));
        }
        // A stop returns after the current row, without logging the totals.
        if (steps.Stopped())
            return;
    }
    steps.LogLine(QStringLiteral("Different DVBViewer Channels found: %1").arg(channels.Count()));
    // Counts duplicates and data rows together, because the list started empty.
    steps.LogLine(QStringLiteral("Duplicate or Data Channels found: %1").arg(count - channels.Count()));
}

} // namespace

QString FavoriteKey(uint8_t tunerType, uint32_t column20, uint16_t sid, const QString& name)
{
    // Tuner type 1, column20 0 and SID 100 give 536870912 + 100 = 536871012, so the key is
    // "536871012|" followed by the name.
    const uint64_t key = (uint64_t(tunerType) << 29) + (uint64_t(column20) << 16) + sid;
    return QString::number(key) + QLatin1Char('|') + name;
}

void ReadDVBVChannels(TDVBViewerAccess& access, const TWorkerSteps& steps)
{
    try {
        ReadRows(access, steps);
    } catch (...) {
        // Channels appended before the failure stay in the list.
        SetErrorTypeIfNone(1);
        throw;
    }
}

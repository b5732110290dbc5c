/*
 * Collects, for each guide file of an import, what every channel pairing received, and turns the
 * results into the coverage blocks of the log. StartFile lays out one row per pairing in the pair
 * list's order. ChannelElement, Of and NoteUnreadableTime fill the rows while the file is read,
 * and EndFile stores them with their labels. Report then builds one block per stored file.
 * StartFile and EndFile must bracket each file, because Of indexes rows that only exist between
 * them.
 */
#include "delivery/UChannelCoverage.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

// A pairing without a DVBViewer name is labelled by its EPG channel id instead.
QString PairLabel(const TChannelPair& pair)
{
    const QString channel = pair.DVBViewerName.isEmpty()
                                ? QStringLiteral("channel") + EPGChannelIDText(pair.rEPGChannelID)
                                : pair.DVBViewerName;
    return channel + QStringLiteral(" <- ") + pair.ID;
}

// Local wall time as the import keeps it.
QString TimeText(TDateTime time)
{
    // Formatting in UTC prints the stored clock time as it stands, with no further shift by the
    // machine's zone.
    return QDateTime::fromMSecsSinceEpoch(DateTimeToMSecs(time), Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// For example, 1 gives "1 programme" and 0 gives "0 programmes".
QString Programmes(uint64_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" programme") : QStringLiteral(" programmes"));
}

QString Warning(const QString& text)
{
    return QStringLiteral("WARNING: ") + text;
}

// Why the programmes of d were not sent, part by part: "all 259 with unreadable start times such as ...".
QString LeftOutReasons(const TChannelDelivery& d, const QString& sampleTime)
{
    const uint64_t all = d.ProgrammesInGuide();
    QStringList parts;
    // Counts of 0 are left out. For example, with 259 programmes in the guide, UnreadableStart 259
    // gives "all 259 with unreadable start times", while Ended 3 gives "3 had ended".
    const auto part = [&parts, all](uint64_t count, const QString& what) {
        if (count > 0)
            parts.append((count == all ? QStringLiteral("all %1 ").arg(count) : QString::number(count) + u' ') + what);
    };
    part(d.UnreadableStart, QStringLiteral("with unreadable start times") +
                                (sampleTime.isEmpty() ? QString() : QStringLiteral(" such as \"%1\"").arg(sampleTime)));
    part(d.UnusableStop, QStringLiteral("without a usable stop time"));
    part(d.Ended, QStringLiteral("had ended"));
    part(d.OutsideWindow, QStringLiteral("fell outside the pairing's time window"));
    part(d.Duplicate, QStringLiteral("were duplicates"));
    part(d.Overlap, QStringLiteral("overlapped what an earlier guide or channel gave"));
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Row i belongs to pairs.At(i). Several pairings may share one XMLTV id, so each id maps to a list
// of rows. The cached last pairing is reset because pointers from an earlier file may point to
// other pairings now.
void TChannelCoverage::StartFile(const QString& fileName, const TChannelPairList& pairs)
{
    FFileName = QFileInfo(fileName).fileName();
    FRows.assign(size_t(pairs.Count()), TChannelDelivery());
    FLastPair = nullptr;
    FLabels.clear();
    FRowOfPair.clear();
    FRowsOfID.clear();
    for (int32_t i = 0; i < pairs.Count(); ++i) {
        const TChannelPair* pair = pairs.At(i);
        FLabels.append(PairLabel(*pair));
        FRowOfPair.insert(pair, i);
        FRowsOfID[pair->ID].append(i);
    }
}

// Ids that no pairing uses are ignored; otherwise every row with that id is marked.
void TChannelCoverage::ChannelElement(const QString& id)
{
    const auto rows = FRowsOfID.constFind(id);
    if (rows == FRowsOfID.constEnd())
        return;
    for (const int32_t row : rows.value())
        FRows[size_t(row)].ChannelElement = true;
}

// Sums every count; LastStop and ChannelElement are left at their defaults.
TChannelDelivery TChannelCoverage::FileTotals() const
{
    TChannelDelivery total;
    for (const TChannelDelivery& d : FRows) {
        total.InGuide += d.InGuide;
        total.Delivered += d.Delivered;
        total.UnreadableStart += d.UnreadableStart;
        total.UnusableStop += d.UnusableStop;
        total.Ended += d.Ended;
        total.OutsideWindow += d.OutsideWindow;
        total.Duplicate += d.Duplicate;
        total.Overlap += d.Overlap;
    }
    return total;
}

// Empty when anything was delivered or when the file held no programmes of paired channels.
QString TChannelCoverage::NothingDeliveredReason() const
{
    const TChannelDelivery total = FileTotals();
    if (total.Delivered > 0 || total.ProgrammesInGuide() == 0)
        return QString();
    return QStringLiteral("none of its %1 programmes for paired channels was delivered: %2")
        .arg(total.ProgrammesInGuide())
        .arg(LeftOutReasons(total, FSampleTime));
}

// The sample time moves into the stored file and is cleared for the next one. FLabels is kept and
// is rebuilt by the next StartFile.
void TChannelCoverage::EndFile()
{
    TFile file{FFileName, {}, FSampleTime};
    FSampleTime.clear();
    for (size_t i = 0; i < FRows.size(); ++i)
        file.Rows.push_back(TRow{FLabels.at(qsizetype(i)), FRows[i]});
    FFiles.push_back(std::move(file));
    FRows.clear();
    FRowOfPair.clear();
    FLastPair = nullptr;
}

QStringList TChannelCoverage::Report(TDateTime now) const
{
    if (FFiles.empty())
        return {};
    // A pairing that no guide of the import carries is flagged once, in the last block; one that another guide
    // carries belongs to that guide's block.
    std::vector<bool> carriedByNone(FFiles.front().Rows.size(), true);
    for (const TFile& file : FFiles) {
        // Rows are matched across files by position; rows past the first file's count never clear
        // a flag.
        for (size_t i = 0; i < file.Rows.size() && i < carriedByNone.size(); ++i) {
            if (file.Rows[i].Delivery.Carried())
                carriedByNone[i] = false;
        }
    }
    QStringList lines;
    for (size_t f = 0; f < FFiles.size(); ++f)
        lines += FileBlock(FFiles[f], carriedByNone, f + 1 == FFiles.size(), now);
    return lines;
}

QStringList TChannelCoverage::FileBlock(const TFile& file, const std::vector<bool>& carriedByNone, bool lastFile,
                                        TDateTime now) const
{
    const bool oneFile = FFiles.size() == 1;
    QStringList empty;
    QStringList endingSoon;
    std::vector<const TRow*> others;
    for (size_t i = 0; i < file.Rows.size(); ++i) {
        const TRow& row = file.Rows[i];
        const TChannelDelivery& d = row.Delivery;
        const bool notCarried = i < carriedByNone.size() && carriedByNone[i];
        // A row this guide does not carry is skipped, unless no guide carries it and this is the
        // last block.
        if (!d.Carried() && !(notCarried && lastFile))
            continue;
        // Pairings whose programmes reach at least one day past now are fine and are only listed
        // or summed up; the others with deliveries are flagged as ending soon.
        if (d.Delivered > 0 && d.LastStop >= now + 1.0) {
            others.push_back(&row);
        } else if (d.Delivered > 0) {
            endingSoon.append(Warning(row.Label + QStringLiteral(": ") + Programmes(d.Delivered) +
                                      QStringLiteral(" until ") + TimeText(d.LastStop) +
                                      QStringLiteral(", the guide ends within a day")));
        } else if (!d.Carried()) {
            // What usually happened: the guide renamed or dropped the channel after it was paired.
            empty.append(Warning(row.Label + QStringLiteral(": no programmes, ") +
                                 (oneFile ? QStringLiteral("the guide does not carry this XMLTV id")
                                          : QStringLiteral("no guide of this import carries this XMLTV id")) +
                                 QStringLiteral(" (usually the guide renamed or dropped the channel: pair it again)")));
        } else if (d.ProgrammesInGuide() > 0) {
            empty.append(Warning(row.Label + QStringLiteral(": no programmes, ") + LeftOutReasons(d, file.SampleTime)));
        } else {
            empty.append(
                Warning(row.Label + QStringLiteral(": no programmes, the guide lists the channel without programmes")));
        }
    }

    QStringList lines{QStringLiteral("--------------Channel coverage: ") + file.Name +
                      QStringLiteral("--------------")};
    // Empty pairings come before those ending soon. For example, 35 flagged rows give 30 warnings
    // and "and 5 more …".
    const QStringList flagged = empty + endingSoon;
    lines += flagged.mid(0, FlaggedLinesAtMost);
    if (flagged.size() > FlaggedLinesAtMost)
        lines.append(Warning(QStringLiteral("and %1 more paired channels without programmes or ending within a day")
                                 .arg(flagged.size() - FlaggedLinesAtMost)));
    // Up to ListAllUpTo rows, every fine pairing gets its own line. Above that they share one line
    // with the summed programmes and the earliest last stop, and none when every row is flagged.
    const qsizetype rows = flagged.size() + qsizetype(others.size());
    if (rows == 0) {
        lines.append(QStringLiteral("No paired channel in this guide"));
    } else if (rows <= ListAllUpTo) {
        for (const TRow* row : others)
            lines.append(row->Label + QStringLiteral(": ") + Programmes(row->Delivery.Delivered) +
                         QStringLiteral(" until ") + TimeText(row->Delivery.LastStop));
    } else if (!others.empty()) {
        uint64_t programmes = 0;
        TDateTime earliest = others.front()->Delivery.LastStop;
        for (const TRow* row : others) {
            programmes += row->Delivery.Delivered;
            earliest = std::min(earliest, row->Delivery.LastStop);
        }
        lines.append(QStringLiteral("%1 %2 paired channels: %3, each until %4 or later")
                         .arg(flagged.isEmpty() ? QStringLiteral("All") : QStringLiteral("The other"))
                         .arg(others.size())
                         .arg(Programmes(programmes), TimeText(earliest)));
    }
    lines.append(QStringLiteral("--------------Channel coverage----------------------"));
    return lines;
}

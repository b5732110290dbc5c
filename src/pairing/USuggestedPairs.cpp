/*
 * Turns the matcher's proposals into pairings and writes the tab-separated files that go with
 * them. SuggestPairsForUnpaired gives the matcher the names of the guide channels in use and of
 * the destination channels without a pairing, maps its index-based proposals back to channels, and
 * drops those in TRejectedPairs. AddSuggestedPairs runs the headless pass: FollowRenamedChannels
 * first moves pairings whose guide channel is gone, then proposals at or above minScore are added
 * and lower ones are only reported. After that the report is written, Pairings.xml is saved when
 * something changed, and the unpaired counts are logged.
 */
#include "pairing/USuggestedPairs.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/UTextFile.h"
#include "pairing/UPairingsFile.h"

#include <QFile>
#include <QHash>

namespace {

// Tabs and line feeds become blanks and carriage returns are removed, so a value can never split a
// cell or a line of the tab-separated files.
QString Cell(const QString& text)
{
    QString cell = text;
    cell.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cell.remove(QLatin1Char('\r'));
}

// Tab-separated files for other programs: plain UTF-8 lines, no byte-order mark.
bool WriteLines(const QString& fileName, const QStringList& lines)
{
    try {
        // Every line, the last included, ends with a line feed; any std::exception from the write
        // turns into false.
        WriteFileAtomically(fileName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void TRejectedPairs::Add(const TSuggestedPair& pair)
{
    // The XMLTV id and the EPG channel id form the key; the two names go only into the line, for a
    // reader.
    const std::pair<QString, int64_t> key{pair.Guide->ID, pair.Service->rEPGChannelID.ID};
    if (FPairs.contains(key))
        return;
    FPairs.insert(key);
    FLines.append(Cell(key.first) + QLatin1Char('\t') + QString::number(key.second) + QLatin1Char('\t') +
                  Cell(pair.Guide->DisplayName) + QLatin1Char('\t') + Cell(pair.Service->Name));
}

void TRejectedPairs::Load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        // Trimming drops the line end and surrounding blanks; Load adds to what the list already
        // holds.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList cells = line.split(QLatin1Char('\t'));
        bool ok = false;
        // A line with fewer than two cells or a second cell that is not a number leaves ok false
        // and is skipped, as are lines with an empty id and repeated keys.
        const int64_t epgID = cells.size() >= 2 ? cells.at(1).toLongLong(&ok) : 0;
        if (!ok || cells.at(0).isEmpty() || FPairs.contains({cells.at(0), epgID}))
            continue;
        FPairs.insert({cells.at(0), epgID});
        FLines.append(line);
    }
}

bool TRejectedPairs::Save(const QString& fileName) const
{
    return WriteLines(fileName, FLines);
}

QString RejectedPairsFileName()
{
    return DataFolder() + QStringLiteral("Pairings.Rejected.tsv");
}

QList<TSuggestedPair> SuggestPairsForUnpaired(const TRejectedPairs& rejected, const TMatcherOptions& options)
{
    QList<const TXMLTVChannel*> guideChannels;
    QList<TGuideChannelNames> guideNames;
    const TXMLTVChannelList& xmltv = XMLTVChannels();
    for (int32_t i = 0; i < xmltv.Count(); ++i) {
        const TXMLTVChannel* channel = xmltv.At(i);
        // Guide channels with UpdateMode 0 or without an id are not offered to the matcher.
        if (channel->UpdateMode == 0 || channel->ID.isEmpty())
            continue;
        guideChannels.append(channel);
        QStringList names = channel->OtherNames;
        if (!channel->DisplayName.isEmpty())
            names.prepend(channel->DisplayName);
        // guideNames and guideChannels grow in step, so the matcher's index p.Guide points back
        // into guideChannels; the same holds for serviceNames and services.
        guideNames.append(TGuideChannelNames{channel->ID, names});
    }
    QList<const TDVBVChannel*> services;
    QList<TServiceName> serviceNames;
    const TDVBVChannelList& dvbv = DVBVChannels();
    for (int32_t i = 0; i < dvbv.Count(); ++i) {
        const TDVBVChannel* channel = dvbv.At(i);
        if (IsDVBVPaired(*channel))
            continue;
        services.append(channel);
        serviceNames.append(TServiceName{channel->Name, channel->IsRadio});
    }
    QList<TSuggestedPair> result;
    for (const TPairProposal& p : SuggestPairs(guideNames, serviceNames, options)) {
        const TSuggestedPair pair{guideChannels.at(p.Guide), services.at(p.Service), p.Score, p.Why};
        // Rejections are filtered only after matching, so options.MinScore applies first.
        if (!rejected.Contains(pair.Guide->ID, pair.Service->rEPGChannelID.ID))
            result.append(pair);
    }
    return result;
}

QStringList FollowRenamedChannels()
{
    // Guide channels without pairings by their display-names; a name that two of them carry tells nothing.
    QHash<QString, const TXMLTVChannel*> byName;
    QSet<QString> ambiguous;
    const TXMLTVChannelList& xmltv = XMLTVChannels();
    for (int32_t i = 0; i < xmltv.Count(); ++i) {
        const TXMLTVChannel* channel = xmltv.At(i);
        if (channel->UpdateMode == 0 || channel->DisplayName.isEmpty() || IsXMLTVPaired(*channel))
            continue;
        const QString key = channel->DisplayName.toCaseFolded();
        // A case-folded name carried by a second channel is marked ambiguous; the map keeps the
        // last channel, but ambiguous names are never followed.
        if (byName.contains(key))
            ambiguous.insert(key);
        byName.insert(key, channel);
    }
    QStringList lines;
    TChannelPairList& pairs = ChannelPairs();
    for (int32_t i = 0; i < pairs.Count(); ++i) {
        TChannelPair& pair = *pairs.At(i);
        const TXMLTVChannel* old = FindXMLTVChannel(pair.ID);
        // Only pairings whose guide channel is gone or has UpdateMode 0 are moved, and only when
        // they hold the display-name they were made with.
        if ((old && old->UpdateMode != 0) || pair.XMLTVName.isEmpty())
            continue;
        const QString key = pair.XMLTVName.toCaseFolded();
        const TXMLTVChannel* renamed = byName.value(key);
        if (!renamed || ambiguous.contains(key))
            continue;
        lines.append(QStringLiteral("Pairing of %1 follows the guide's renamed channel \"%2\": %3 -> %4")
                         .arg(pair.DVBViewerName.isEmpty() ? EPGChannelIDText(pair.rEPGChannelID) : pair.DVBViewerName,
                              pair.XMLTVName, pair.ID, renamed->ID));
        // Only the id changes; the names stored in the pairing stay as they were.
        pair.ID = renamed->ID;
    }
    return lines;
}

bool WritePairingReport(const QString& fileName, const QList<TSuggestedPair>& pairs, const QStringList& decisions)
{
    QStringList lines{QStringLiteral("score\tdecision\txmltv id\tdisplay-name\tchannel\tepg id\twhy")};
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const TSuggestedPair& p = pairs.at(i);
        // decisions.value(i) gives an empty cell wherever decisions is shorter than pairs.
        lines.append(QString::number(p.Score) + QLatin1Char('\t') + decisions.value(i) + QLatin1Char('\t') +
                     Cell(p.Guide->ID) + QLatin1Char('\t') + Cell(p.Guide->DisplayName) + QLatin1Char('\t') +
                     Cell(p.Service->Name) + QLatin1Char('\t') + QString::number(p.Service->rEPGChannelID.ID) +
                     QLatin1Char('\t') + Cell(p.Why));
    }
    return WriteLines(fileName, lines);
}

namespace {

int GuideChannelsWithoutPairing()
{
    int count = 0;
    const TXMLTVChannelList& xmltv = XMLTVChannels();
    for (int32_t i = 0; i < xmltv.Count(); ++i)
        count += xmltv.At(i)->UpdateMode != 0 && !IsXMLTVPaired(*xmltv.At(i)) ? 1 : 0;
    return count;
}

int ChannelsWithoutPairing()
{
    int count = 0;
    const TDVBVChannelList& dvbv = DVBVChannels();
    for (int32_t i = 0; i < dvbv.Count(); ++i)
        count += IsDVBVPaired(*dvbv.At(i)) ? 0 : 1;
    return count;
}

} // namespace

TAutoPairResult AddSuggestedPairs(int minScore, const QString& reportFile)
{
    TAutoPairResult result;
    result.LogLines = FollowRenamedChannels();
    const bool renamed = !result.LogLines.isEmpty();
    TRejectedPairs rejected;
    rejected.Load(RejectedPairsFileName());
    TMatcherOptions options;
    // The matcher is asked down to ReviewMinScore when minScore is higher: with minScore 80 it
    // returns 60 and up, where 80 and above are added and 60 to 79 are left for review. With
    // minScore 50 everything returned is added.
    options.MinScore = std::min(minScore, ReviewMinScore);
    const QList<TSuggestedPair> pairs = SuggestPairsForUnpaired(rejected, options);
    QStringList decisions;
    for (const TSuggestedPair& pair : pairs) {
        const bool add = pair.Score >= minScore;
        decisions.append(add ? QStringLiteral("added") : QStringLiteral("review"));
        // AddPair returning false is raised as an out-of-memory error.
        if (add && !AddPair(*pair.Service, *pair.Guide))
            throw TavoException(QStringLiteral("Out of memory"));
        ++(add ? result.Added : result.ForReview);
    }
    // The report is written even when nothing was proposed, and then holds only the header.
    if (!WritePairingReport(reportFile, pairs, decisions))
        throw TavoException(QStringLiteral("Cannot write ") + reportFile);
    // Saved when proposals were added or a renamed guide channel moved a pairing.
    if (result.Added > 0 || renamed) {
        if (!SavePairings())
            throw TavoException(QStringLiteral("Cannot write ") + PairingsFileName());
        result.PairingsSaved = true;
    }
    // Counted after the additions, so the summary shows what is still unpaired.
    result.GuideChannelsUnpaired = GuideChannelsWithoutPairing();
    result.ChannelsUnpaired = ChannelsWithoutPairing();
    result.LogLines.append(
        QStringLiteral("Suggested pairings added (score %1 or more): %2").arg(minScore).arg(result.Added));
    result.LogLines.append(QStringLiteral("Suggested pairings left for review: %1").arg(result.ForReview));
    result.LogLines.append(
        QStringLiteral("XMLTV channels of the guides without pairing: %1").arg(result.GuideChannelsUnpaired));
    result.LogLines.append(
        QStringLiteral("Channels of the destination without pairing: %1").arg(result.ChannelsUnpaired));
    return result;
}

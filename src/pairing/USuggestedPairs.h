#pragma once

#include "pairing/UChannels.h"
#include "pairing/UPairMatcher.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// The matcher's proposals between the channels of the guides and the destination's channels, on the three channel
// lists as the channel analysis leaves them: for the review list and the headless pairing run.

// One proposal: a guide channel (in the guides, paired or not) for a destination channel that has no pairing.
struct TSuggestedPair
{
    const TXMLTVChannel* Guide = nullptr;
    const TDVBVChannel* Service = nullptr;
    int Score = 0;
    QString Why;
};

// Proposals the user turned down, by XMLTV id and EPG channel id: never proposed again. Kept in the data folder
// ("Pairings.Rejected.tsv": XMLTV id, EPG channel id, and the two names for a reader, one proposal a line).
class TRejectedPairs final
{
public:
    bool Contains(const QString& xmltvID, int64_t epgID) const { return FPairs.contains({xmltvID, epgID}); }
    void Add(const TSuggestedPair& pair);
    // A file that is missing is an empty list; lines that cannot be read are passed over.
    void Load(const QString& fileName);
    // Written whole (QSaveFile); false when it could not be.
    bool Save(const QString& fileName) const;
    int Count() const { return int(FLines.size()); }

private:
    QSet<std::pair<QString, int64_t>> FPairs;
    QStringList FLines;
};

QString RejectedPairsFileName();

// The proposals at or above options.MinScore for every destination channel without a pairing, best first within
// a guide channel; rejected proposals are left out. Guide channels known only from Pairings.xml take no part.
QList<TSuggestedPair> SuggestPairsForUnpaired(const TRejectedPairs& rejected, const TMatcherOptions& options);

// A guide that renamed a channel id: a pairing whose XMLTV id no guide carries any more moves to the one guide
// channel without pairings that carries the display-name the pairing was made with. One log line for each.
QStringList FollowRenamedChannels();

// Writes every proposal with its score and decision (tab-separated, a header first) with QSaveFile.
bool WritePairingReport(const QString& fileName, const QList<TSuggestedPair>& pairs, const QStringList& decisions);

// The lowest score the review list and the report show: below it names are only alike by chance.
inline constexpr int ReviewMinScore = 60;

struct TAutoPairResult
{
    QStringList LogLines; // the renamed channels followed, then the summary
    int Added = 0;
    int ForReview = 0;
    int GuideChannelsUnpaired = 0;
    int ChannelsUnpaired = 0;
    bool PairingsSaved = false; // Pairings.xml was written (something changed)
};

// The headless pairing on the lists the channel analysis left: follows renamed channels, adds the proposals at
// or above minScore, leaves the others down to ReviewMinScore for the review list, writes every proposal with its
// decision to reportFile and saves Pairings.xml when something changed. Raises when a file cannot be written.
TAutoPairResult AddSuggestedPairs(int minScore, const QString& reportFile);

#pragma once
// The channel lists of real households beside the project (../shared/data/pairing/FR, NL, PL), read in place
// and never copied into it: the guide channels, the services, the true pairs, and the figures of proposed
// pairs judged as the folder's score.py judges them. Used by the matcher's tests and by bench_pairing.

#include "pairing/UAutoPair.h"
#include "pairing/UPairMatcher.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

using TNamedPair = QPair<QString, QString>; // xmltv id, service name

struct THousehold
{
    QString Folder;
    QList<TGuideChannelNames> Guide;
    QList<TServiceName> Services;
    QList<TNamedPair> Truth;
};

inline QStringList HouseholdLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).remove(QLatin1Char('\r'));
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('#')))
            lines.append(text);
    }
    return lines;
}

// xmltv-channels.tsv: id TAB display-names joined by " | "; dvb-channels.txt: one service a line; truth.tsv:
// id TAB display-names TAB service TAB source.
inline THousehold ReadHousehold(const QString& folder)
{
    THousehold household;
    household.Folder = folder;
    for (const QString& line : HouseholdLines(folder + QStringLiteral("/xmltv-channels.tsv"))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        TGuideChannelNames channel{fields.value(0), {}};
        if (!fields.value(1).isEmpty())
            channel.DisplayNames = fields.value(1).split(QStringLiteral(" | "));
        household.Guide.append(channel);
    }
    for (const QString& line : HouseholdLines(folder + QStringLiteral("/dvb-channels.txt")))
        household.Services.append(TServiceName{line, false});
    for (const QString& line : HouseholdLines(folder + QStringLiteral("/truth.tsv"))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        household.Truth.append({fields.value(0), fields.value(2)});
    }
    return household;
}

// The figures of score.py: a pair is judged when its id or its service is named by the truth; precision is
// over the judged pairs, the service-side precision over the pairs whose service the truth names (an HD/SD
// twin the truth leaves out does not count against it), recall over the true pairs.
struct TPairFigures
{
    int Proposed = 0;
    int Judged = 0;
    int Correct = 0;
    int ServiceJudged = 0;
    int ServiceCorrect = 0;
    int TruePairs = 0;

    double Precision() const { return Judged ? 100.0 * Correct / Judged : 0.0; }
    double ServicePrecision() const { return ServiceJudged ? 100.0 * ServiceCorrect / ServiceJudged : 0.0; }
    double Recall() const { return TruePairs ? 100.0 * Correct / TruePairs : 0.0; }
};

inline TPairFigures JudgePairs(const QList<TNamedPair>& proposed, const QList<TNamedPair>& truth)
{
    const QSet<TNamedPair> truePairs(truth.begin(), truth.end());
    QSet<QString> trueIDs;
    QSet<QString> trueServices;
    for (const TNamedPair& pair : truePairs) {
        trueIDs.insert(pair.first);
        trueServices.insert(pair.second);
    }
    TPairFigures figures;
    figures.TruePairs = int(truePairs.size());
    QSet<TNamedPair> seen;
    for (const TNamedPair& pair : proposed) {
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        ++figures.Proposed;
        const bool correct = truePairs.contains(pair);
        if (trueIDs.contains(pair.first) || trueServices.contains(pair.second)) {
            ++figures.Judged;
            figures.Correct += correct ? 1 : 0;
        }
        if (trueServices.contains(pair.second)) {
            ++figures.ServiceJudged;
            figures.ServiceCorrect += correct ? 1 : 0;
        }
    }
    return figures;
}

inline QList<TNamedPair> NamedPairs(const THousehold& household, const QList<TPairProposal>& proposals)
{
    QList<TNamedPair> pairs;
    for (const TPairProposal& p : proposals)
        pairs.append({household.Guide[p.Guide].ID, household.Services[p.Service].Name});
    return pairs;
}

// The pairing window's lists for the five old name rules: each guide channel by its first display-name, as
// the channel list keeps it, and every question answered "yes".
class THouseholdAutoPairTarget final : public TAutoPairTarget
{
public:
    explicit THouseholdAutoPairTarget(const THousehold& household)
    {
        for (const TGuideChannelNames& channel : household.Guide)
            FXMLTV.push_back(TXMLTVChannel{channel.ID, channel.DisplayNames.value(0), umChannelElement});
        for (const TServiceName& service : household.Services) {
            TDVBVChannel channel;
            channel.Name = service.Name;
            FDVBV.push_back(channel);
        }
    }
    int XMLTVCount() const override { return int(FXMLTV.size()); }
    const TXMLTVChannel* XMLTV(int x) const override { return &FXMLTV[x]; }
    bool XMLTVHasPairings(int x) const override { return FPairedXMLTV.contains(x); }
    int DVBVCount() const override { return int(FDVBV.size()); }
    const TDVBVChannel* DVBV(int d) const override { return &FDVBV[d]; }
    bool DVBVHasPairings(int d) const override { return FPairedDVBV.contains(d); }
    bool IsPairedVisual(int x, int d) const override { return Pairs.contains({x, d}); }
    void Pair(int x, int d) override
    {
        Pairs.append({x, d});
        FPairedXMLTV.insert(x);
        FPairedDVBV.insert(d);
    }
    TAskPairAnswer Ask(int, int, const QString&) override { return TAskPairAnswer::apYes; }

    QList<QPair<int, int>> Pairs;

private:
    std::vector<TXMLTVChannel> FXMLTV;
    std::vector<TDVBVChannel> FDVBV;
    QSet<int> FPairedXMLTV;
    QSet<int> FPairedDVBV;
};

inline QList<TNamedPair> OldRulePairs(const THousehold& household)
{
    THouseholdAutoPairTarget target(household);
    RunAutoPair(TAutoPairCriteria(), target);
    QList<TNamedPair> pairs;
    for (const auto& [x, d] : target.Pairs)
        pairs.append({household.Guide[x].ID, household.Services[d].Name});
    return pairs;
}

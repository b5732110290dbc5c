// The pair matcher and the five old name rules on real households: precision, recall and time. See README.md.
#include "pairing/PairingHouseholds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

void Usage()
{
    // Printed to stderr, and main then exits with code 2 when no folder is given.
    std::fprintf(stderr, "usage: bench_pairing [--proposals DIR] HOUSEHOLD_FOLDER...\n"
                         "  a folder holds xmltv-channels.tsv, dvb-channels.txt and truth.tsv\n"
                         "  --proposals DIR  writes NAME-matcher.tsv and NAME-old-rules.tsv (xmltv id TAB service)\n");
}

void WritePairs(const QString& fileName, const QList<TNamedPair>& pairs)
{
    QFile file(fileName);
    // A file that cannot be opened is reported and skipped, so the other households and files are
    // still written; Truncate replaces output of an earlier run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return;
    }
    QTextStream out(&file);
    // One pair per line: the first member, a tab, then the second.
    for (const TNamedPair& pair : pairs)
        out << pair.first << '\t' << pair.second << '\n';
}

void PrintRow(const QString& household, const char* what, const TPairFigures& f)
{
    // One row of the Markdown table whose header main prints; each percentage is followed by its
    // numerator and denominator, and recall is shown against TruePairs.
    std::printf("| %s | %s | %d | %.1f%% (%d/%d) | %.1f%% (%d/%d) | %.1f%% (%d/%d) |\n", qPrintable(household), what,
                f.Proposed, f.ServicePrecision(), f.ServiceCorrect, f.ServiceJudged, f.Precision(), f.Correct, f.Judged,
                f.Recall(), f.Correct, f.TruePairs);
}

// The figures at each minimum score, to show what a lower threshold buys and costs.
void PrintThresholds(const THousehold& household)
{
    // Only MinScore changes between runs; every other matcher option keeps its default, so the
    // rows differ by the threshold alone.
    for (const int minScore : {60, 70, 80, 85, 90, 95, 100}) {
        TMatcherOptions options;
        options.MinScore = minScore;
        const TPairFigures f = JudgePairs(
            NamedPairs(household, SuggestPairs(household.Guide, household.Services, options)), household.Truth);
        std::printf("    MinScore %3d: %3d proposed, service-side precision %.1f%%, precision %.1f%%, recall %.1f%%\n",
                    minScore, f.Proposed, f.ServicePrecision(), f.Precision(), f.Recall());
    }
}

void RunHousehold(const QString& folder, const QString& proposalsDir)
{
    const THousehold household = ReadHousehold(folder);
    const QString name = QFileInfo(folder).fileName();
    // A folder missing any of the three lists is reported and skipped instead of printing figures
    // over nothing.
    if (household.Guide.isEmpty() || household.Services.isEmpty() || household.Truth.isEmpty()) {
        std::fprintf(stderr, "%s: no household here\n", qPrintable(folder));
        return;
    }
    QElapsedTimer timer;
    // The timer covers SuggestPairs with default options only; naming and judging the pairs lie
    // outside it.
    timer.start();
    const QList<TPairProposal> proposals = SuggestPairs(household.Guide, household.Services);
    const qint64 matcherMs = timer.elapsed();
    const QList<TNamedPair> matcher = NamedPairs(household, proposals);
    const QList<TNamedPair> oldRules = OldRulePairs(household);
    PrintRow(name, "matcher", JudgePairs(matcher, household.Truth));
    TMatcherOptions noTwins;
    // The same matcher with twin pairing switched off, to show what that option contributes.
    noTwins.PairTwins = false;
    PrintRow(
        name, "matcher, no twins",
        JudgePairs(NamedPairs(household, SuggestPairs(household.Guide, household.Services, noTwins)), household.Truth));
    PrintRow(name, "old rules", JudgePairs(oldRules, household.Truth));
    std::printf("    %lld guide channels x %lld services: matcher %lld ms\n", qint64(household.Guide.size()),
                qint64(household.Services.size()), matcherMs);
    PrintThresholds(household);
    if (!proposalsDir.isEmpty()) {
        // mkpath also creates missing parent folders; output names come from the household
        // folder's last component, so two folders with the same last name overwrite each other's
        // files.
        QDir().mkpath(proposalsDir);
        WritePairs(proposalsDir + QLatin1Char('/') + name + QStringLiteral("-matcher.tsv"), matcher);
        WritePairs(proposalsDir + QLatin1Char('/') + name + QStringLiteral("-old-rules.tsv"), oldRules);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString proposalsDir;
    // --proposals is recognised only as the first two arguments; anywhere else it would be read as
    // a household folder.
    if (args.size() >= 2 && args.first() == QLatin1String("--proposals")) {
        proposalsDir = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        Usage();
        return 2;
    }
    // Printed once, before the first household, with the columns PrintRow fills.
    std::printf("| household | pairs by | proposed | service-side precision | precision | recall |\n"
                "|---|---|---:|---:|---:|---:|\n");
    for (const QString& folder : args)
        RunHousehold(folder, proposalsDir);
    return 0;
}

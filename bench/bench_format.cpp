// Composes the texts of many programmes with a delivered format and counts the allocations per programme.
//   bench_format [--format Default.xml] [--programmes N]
#include "core/UFolders.h"
#include "core/UJobSettings.h"
#include "format/class_EPGParse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// Every allocation of the process goes through here, so the count covers Qt's strings as well.
static std::atomic<uint64_t> Allocations{0};
// Declared by hand so that the replacement malloc below can forward to glibc's own allocator
// instead of calling itself.
extern "C" void* __libc_malloc(size_t size);
// Defining malloc here replaces the library's for the whole process; each call is counted once and
// then passed on unchanged.
extern "C" void* malloc(size_t size)
{
    // Relaxed order is enough because only the total is read, and no other memory is published
    // through the counter.
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

void FillProgramme(TEPGParse& p, int n)
{
    // Called before anything is added, so each call fills a freshly initialised programme;
    // Format() runs last, after every field is in.
    p.InitializeForNewProgramme();
    p.manTitle.Add2(QStringLiteral("Inspector Lewis"), QStringLiteral("en"));
    // The part number cycles 1, 2, 3 with n (n = 4 gives part 2), so the event text is not the
    // same on every call.
    p.manEvent.Add2(QStringLiteral("The Lions of Nemea, part %1").arg(n % 3 + 1), QStringLiteral("en"));
    p.manDescription.Add2(QStringLiteral("A body is found near the river & the inspector returns to an old case. "
                                         "Hathaway follows a lead at the college."),
                          QStringLiteral("en"));
    p.Category.Add2(QStringLiteral("Drama"), QStringLiteral("en"));
    p.Category.Add2(QStringLiteral("Crime"), QStringLiteral("en"));
    p.Directors.Add(QStringLiteral("Bill Anderson"));
    p.Actors.Add3(QStringLiteral("Kevin Whately"), QStringLiteral("Robbie Lewis"), QString());
    p.Actors.Add3(QStringLiteral("Laurence Fox"), QStringLiteral("James Hathaway"), QString());
    p.AddDate(QStringLiteral("2012"));
    p.AddEpisodeNum(QStringLiteral("xmltv_ns"), QStringLiteral("5.2.0/2"));
    p.AddEpisodeNum(QStringLiteral("onscreen"), QStringLiteral("S06E03"));
    p.StarRating.Add(QStringLiteral("3/4"));
    p.Country.Add(QStringLiteral("GB"));
    p.Format();
}

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs("usage: bench_format [--format FILE.xml] [--programmes N]\n"
                       "Composes the texts of N generated programmes with the format and prints the time.\n",
                       stdout);
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    QString format = QStringLiteral("Default.xml");
    int programmes = 200000;
    // Options are taken as name-value pairs from the first argument on; i + 1 < argc keeps a
    // trailing name without a value from reading past argv.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--format") == 0)
            format = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--programmes") == 0)
            programmes = std::atoi(argv[i + 1]);
    }
    QTemporaryDir dir;
    // The temporary directory lives until main returns; its path is exported before the data
    // folder is prepared from DataFolder().
    qputenv("TAVO_DATA_DIR", dir.path().toUtf8());
    if (!InstallDefaultDataFiles(DataFolder())) {
        std::fprintf(stderr, "cannot prepare a data folder\n");
        return 1;
    }
    TJobSettings job;
    job.FormatFile = format;
    TEPGParse parse;
    parse.InitializeForNewFile(job);
    // Untimed warm-up: its allocations and time fall before the snapshot and the clock start.
    FillProgramme(parse, 0); // first use fills the caches

    QElapsedTimer clock;
    clock.start();
    const uint64_t before = Allocations.load();
    size_t checksum = 0;
    for (int n = 0; n < programmes; ++n) {
        FillProgramme(parse, n);
        // Summing the sizes of the composed texts uses every Format() result and gives one number
        // to compare runs.
        checksum += size_t(parse.Description.size() + parse.Title.size() + parse.Event.size());
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Every allocation in the loop counts, including the strings built while filling; 12,000,000
    // allocations over 200000 programmes print 60.0.
    const double perProgramme = double(Allocations.load() - before) / programmes;
    std::printf("format %s: %d programmes in %.3f s, %.0f programmes/s, %.1f allocations per programme "
                "(filling the managers included), checksum %zu\n",
                qPrintable(format), programmes, seconds, programmes / seconds, perProgramme, checksum);
    return 0;
}

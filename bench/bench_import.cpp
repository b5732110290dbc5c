// Measures the whole import of one XMLTV file into a media server that discards what it gets, and prints one
// line as bench_xmltv does:
//   bench_import [--channels N] [--engine 0|1|2] [--format FILE] [--digest] FILE
// Every channel chNNN.bench.tv of gen_xmltv (N of them, default 300) is paired once. The import runs as the
// silent import does (log lines into the log buffer, no progress), with the clock set before the generated
// guide's dates so that no programme is dropped as ended. The data folder is a fresh temporary one with the
// delivered format and language files (--format names another delivered format than Default.xml). --digest
// also prints the SHA-256 of all uploaded documents in order, to compare what two builds deliver. Each run is
// its own process, so its peak memory is the import's own.

#include "core/UFolders.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "delivery/UThreads.h"
#include "delivery/uHTTPpost.h"
#include "pairing/UChannels.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Answers the requests of a healthy, idle server and throws every upload away, counting it.
class TNullDMS final : public TDMSAccess
{
public:
    TNullDMS(uint64_t* bytes, uint64_t* programmes, QCryptographicHash* digest)
        : FBytes(bytes), FProgrammes(programmes), FDigest(digest)
    {
    }

    QString Get(const QString& request) override
    {
        if (request == QLatin1String("api/version.html"))
            return QStringLiteral("<version iver=\"50397185\">DVBViewer Media Server 3.1.0.1</version>");
        if (request == QLatin1String("api/status2.html"))
            return QStringLiteral("<status><rights>full</rights></status>");
        if (request == QLatin1String("api/epgstatus.html"))
            return QStringLiteral("<epgstatus><importstate>0</importstate></epgstatus>");
        return QStringLiteral("OK");
    }
    void PostEPG(const QByteArray& utf8Document, const TStopRequested&) override
    {
        *FBytes += uint64_t(utf8Document.size());
        // Counting the elements keeps the document from being optimised away and checks the run.
        for (qsizetype at = 0; (at = utf8Document.indexOf("<programme ", at)) >= 0; at += 11)
            ++*FProgrammes;
        if (FDigest != nullptr)
            FDigest->addData(utf8Document);
    }

private:
    uint64_t* FBytes;
    uint64_t* FProgrammes;
    QCryptographicHash* FDigest;
};

bool WritePairings(const QString& fileName, int channels)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><section name=\"Channels\">\n";
    for (int c = 0; c < channels; ++c) {
        char id[64];
        std::snprintf(id, sizeof id, "ch%03d.bench.tv", c);
        text += "<entry name=\"" + QByteArray(id) + "\">" + QByteArray::number(562954319130000LL + c) + "</entry>\n";
    }
    text += "</section></settings>\n";
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

int main(int argc, char** argv)
{
    int channels = 300;
    int engine = 2;
    const char* format = "Default.xml";
    bool digest = false;
    const char* input = nullptr;
    const char* usageText = "usage: bench_import [--channels N] [--engine 0|1|2] [--format FILE] [--digest] FILE\n"
                            "Imports FILE into a media server held in memory and prints the time and peak memory;\n"
                            "--digest: also the SHA-256 of the uploaded documents.\n";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--channels") && i + 1 < argc)
            channels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--engine") && i + 1 < argc)
            engine = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc)
            format = argv[++i];
        else if (!std::strcmp(argv[i], "--digest"))
            digest = true;
        else {
            if (argv[i][0] == '-') { // an option misspelt is no file name
                input = nullptr;
                break;
            }
            input = argv[i];
        }
    }
    if (input == nullptr || engine < 0 || engine > 2) {
        std::fputs(usageText, stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("TAVO_DATA_DIR", data.path().toUtf8());
    qputenv("TAVO_NOW_UTC", "2000-01-01T00:00");
    if (!data.isValid() || !InstallDefaultDataFiles(DataFolder()) ||
        !WritePairings(DataFolder() + QStringLiteral("Pairings.xml"), channels)) {
        std::fprintf(stderr, "cannot prepare the data folder\n");
        return 1;
    }
    // A silent run: the log lines go into the log buffer.
    Silent = true;
    StartLog(true);
    const QString file = QFileInfo(QString::fromLocal8Bit(input)).absoluteFilePath();

    uint64_t uploaded = 0, programmes = 0;
    QCryptographicHash documents(QCryptographicHash::Sha256);
    const auto begin = std::chrono::steady_clock::now();
    {
        TImportEPGThread thread(nullptr, QThread::NormalPriority);
        thread.Settings = TGlobalSettings();
        thread.Settings.EPGDestination = 1;
        TJobSettings job;
        job.XMLTVEngine = static_cast<TXMLTVEngine>(engine);
        job.FormatFile = QString::fromLocal8Bit(format);
        thread.Jobs = {job};
        thread.CreateDMSConnection = [&](const TGlobalSettings&) {
            return std::make_unique<TNullDMS>(&uploaded, &programmes, digest ? &documents : nullptr);
        };
        thread.AddFileNameAndJobNo(file, 0);
        thread.Execute();
        if (ErrorType != 0) {
            std::fprintf(stderr, "import failed: %s\n%s\n", qPrintable(ErrorTypeText(ErrorType)),
                         qPrintable(LogLines().join(QLatin1Char('\n'))));
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double mb = double(QFileInfo(file).size()) / 1048576.0;
    std::printf("import%d  %7.1f MB file  wall %6.3f s %7.1f MB/s %8.0f programmes/s  cpu %6.3f s  %8llu programmes  "
                "%7.1f MB uploaded  peak %6.1f MB\n",
                engine, mb, seconds, mb / seconds, double(programmes) / seconds, cpu, (unsigned long long)programmes,
                double(uploaded) / 1048576.0, double(usage.ru_maxrss) / 1024.0);
    if (digest)
        std::printf("sha256 %s\n", documents.result().toHex().constData());
    ClearChannelPairs();
    return 0;
}

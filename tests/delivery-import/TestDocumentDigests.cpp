// The documents the import delivers stay byte for byte what they were when the table of digests was written:
// every real guide with each delivered format, and dense generated guides in a zone with daylight saving time.
// Work on the speed of the import must not change a single delivered byte; a wanted change of the documents
// writes the table anew: TAVO_WRITE_DOCUMENT_DIGESTS=1 import_thread_test --gtest_filter='DocumentDigests.*'.
#include "../RealGuides.h"
#include "ImportThreadHarness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSaveFile>

namespace {

const QString DigestFile = QStringLiteral(TAVO_TEST_DATA "/delivery/document-digests.txt");
const QStringList Formats{QStringLiteral("Default.xml"), QStringLiteral("Detailed.xml"), QStringLiteral("Compact.xml"),
                          QStringLiteral("Plain.xml")};

bool WritingDigests()
{
    return qEnvironmentVariable("TAVO_WRITE_DOCUMENT_DIGESTS") == QLatin1String("1");
}

// "guide format" -> SHA-256 of the UTF-8 documents in order.
QMap<QString, QString> ReadDigests()
{
    QMap<QString, QString> digests;
    QFile file(DigestFile);
    if (!file.open(QIODevice::ReadOnly))
        return digests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            digests.insert(QString::fromUtf8(fields[0] + ' ' + fields[1]), QString::fromLatin1(fields[2]));
    }
    return digests;
}

class DocumentDigests : public ImportThreadTest
{
protected:
    // Imports file with every delivered format and checks (or records) the digest of each run's documents.
    void CheckEveryFormat(const QString& file, const QString& name)
    {
        for (const QString& format : Formats) {
            const QString key = name + u' ' + format;
            SCOPED_TRACE(key.toStdString());
            job.FormatFile = format;
            RunAfresh(file);
            // A guide that delivers nothing fails its job (error 41), and only such a guide.
            ASSERT_EQ(ErrorType.load(), server->Documents.isEmpty() ? 41 : 0) << Log().toStdString();
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (const QString& document : server->Documents)
                hash.addData(document.toUtf8());
            const QString digest = QString::fromLatin1(hash.result().toHex());
            if (WritingDigests())
                FWritten.insert(key, digest);
            else
                EXPECT_EQ(digest, FExpected.value(key))
                    << "the documents of " << key.toStdString()
                    << " changed; when the change is meant, write the table anew with "
                       "TAVO_WRITE_DOCUMENT_DIGESTS=1 build/bin/import_thread_test --gtest_filter='DocumentDigests.*' "
                       "and say in the commit why the documents differ";
        }
    }
    void TearDown() override
    {
        if (WritingDigests() && !FWritten.isEmpty()) {
            QMap<QString, QString> all = ReadDigests();
            all.insert(FWritten);
            QSaveFile file(DigestFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            for (auto it = all.cbegin(); it != all.cend(); ++it)
                file.write((it.key() + u' ' + it.value() + u'\n').toUtf8());
            ASSERT_TRUE(file.commit());
        }
        ImportThreadTest::TearDown();
    }

    const QMap<QString, QString> FExpected = ReadDigests();
    // Some of the small project test guides deliver nothing; the table holds the digest of no documents for them.
    // Six of them (clump, clump_extract, intervals, overlap, sort1, test_remove_some_overlapping) hold programmes of
    // one channel that start at the same minute, on purpose: of such, only the first in the file is delivered, so
    // their digests are those of the documents without the later ones. The four full real guides hold none.
    // Three (fr-kazer-2014, intervals, test_remove_some_overlapping) let programmes of one channel run past the
    // start of the next: those end at that start, so their digests are those of the documents with the stop
    // times shortened.
    QMap<QString, QString> FWritten;
};

TEST_F(DocumentDigests, RealGuidesWithEveryFormat)
{
    TAVO_REQUIRE_REAL_GUIDES();
    SetNow("1990-01-01T00:00");
    job.CalculateMissingStopTimes = true;
    const QString real = RealGuideFolder();
    for (const QString& folder : QStringList{real, real + QStringLiteral("xmltv-project-tests/")}) {
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            const QString file = folder + name;
            // Every channel the guide names is paired once.
            QStringList ids;
            QFile guide(file);
            ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
            static const QRegularExpression channel(QStringLiteral("channel=\"([^\"]+)\""));
            for (auto it = channel.globalMatch(QString::fromUtf8(guide.readAll())); it.hasNext();) {
                const QString id = it.next().captured(1);
                if (!ids.contains(id))
                    ids.append(id);
            }
            QList<std::tuple<QString, qint64, QString>> pairs;
            for (qsizetype i = 0; i < ids.size(); ++i)
                pairs.append({ids.at(i), 1000 + i, QString()});
            WritePairings(pairs);
            if (!ids.isEmpty())
                CheckEveryFormat(file, name);
        }
    }
}

TEST_F(DocumentDigests, DenseGeneratedGuides)
{
    const QString generator = QStringLiteral(TAVO_BIN_DIR "/gen_xmltv");
    if (!QFileInfo::exists(generator))
        GTEST_SKIP() << "needs the guide generator of the benchmarks: " << generator.toStdString();
    // Summer and winter time: the zone's rules shift the times the documents carry.
    SetLocalTimeZoneId("Europe/Berlin");
    SetNow("2000-01-01T00:00");
    const int channels = 20;
    QList<std::tuple<QString, qint64, QString>> pairs;
    for (int c = 0; c < channels; ++c)
        pairs.append({QStringLiteral("ch%1.bench.tv").arg(c, 3, 10, QLatin1Char('0')), 562954319130000 + c, QString()});
    WritePairings(pairs);
    for (const char* profile : {"dense", "light"}) {
        const QString file = DataFolder() + QLatin1String(profile) + QStringLiteral(".xml");
        QStringList arguments{QStringLiteral("--size-mb"), QStringLiteral("1"), QStringLiteral("--channels"),
                              QString::number(channels), file};
        if (QLatin1String(profile) == QLatin1String("light"))
            arguments.prepend(QStringLiteral("--light"));
        QProcess process;
        process.start(generator, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        CheckEveryFormat(file, QStringLiteral("gen_xmltv-%1-1MB").arg(QLatin1String(profile)));
    }
}

} // namespace

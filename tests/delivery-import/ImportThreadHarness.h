#pragma once

// Runs the import thread's whole work on the test's thread against a media server held in memory, with a
// private data folder, a fixed clock and UTC as the PC's zone.

#include "../delivery/EPGDocumentReading.h"
#include "MemoryDMS.h"
#include "core/UFolders.h"
#include "core/URunState.h"
#include "delivery/UThreads.h"
#include "delivery/uHTTPpost.h"
#include "pairing/UChannels.h"
#include "xmltv/UStartTimes.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TLineRecorder final : public TProgressObserver
{
public:
    void ShowLine(const QString& text) override { Lines.append(text); }
    void ShowCount(uint64_t) override {}
    QStringList Lines;
};

class ImportThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("TAVO_DATA_DIR", dir.path().toUtf8());
        ASSERT_TRUE(InstallDefaultDataFiles(DataFolder()));
        SetLocalTimeZoneId("UTC");
        SetNow("2030-06-01T12:00");
        FWasSilent = Silent;
        Silent = false;
        ErrorType = 0;
        ClearChannelPairs();
        settings.EPGDestination = 1;
        settings.IP = QStringLiteral("127.0.0.1");
    }
    void TearDown() override
    {
        ClearChannelPairs();
        ErrorType = 0;
        Silent = FWasSilent;
        SetLocalTimeZoneId(QByteArray());
        qunsetenv("TAVO_NOW_UTC");
        qunsetenv("TAVO_DATA_DIR");
    }

    static void SetNow(const char* utc) { qputenv("TAVO_NOW_UTC", utc); }

    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
    }
    // A guide around the given programme elements, written to the data folder.
    QString WriteGuide(const QString& name, const QByteArray& body)
    {
        WriteFile(DataFolder() + name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + body + "</tv>\n");
        return DataFolder() + name;
    }
    // Pairings.xml from entry lines: name, EPG id and further attributes.
    void WritePairings(const QList<std::tuple<QString, qint64, QString>>& entries)
    {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><section name=\"Channels\">\n";
        for (const auto& [id, epg, extra] : entries)
            text +=
                "<entry name=\"" + id.toUtf8() + "\" " + extra.toUtf8() + ">" + QByteArray::number(epg) + "</entry>\n";
        WriteFile(DataFolder() + QStringLiteral("Pairings.xml"), text + "</section></settings>\n");
    }

    // Runs the whole import of the files (job i reads file i unless jobNumbers says otherwise).
    void Run(const QStringList& files, const QList<int32_t>& jobNumbers = {})
    {
        while (jobs.size() < files.size())
            jobs.append(job);
        TImportEPGThread thread(&recorder, QThread::NormalPriority);
        thread.Settings = settings;
        thread.Jobs = jobs;
        thread.CreateDMSConnection = [this](const TGlobalSettings&) { return std::make_unique<TMemoryDMS>(server); };
        for (qsizetype i = 0; i < files.size(); ++i)
            thread.AddFileNameAndJobNo(files.at(i), jobNumbers.isEmpty() ? int32_t(i) : jobNumbers.at(i));
        thread.Execute();
        ChunksSent = thread.stChunksSent;
        PairedCount = thread.stPairedCount;
    }

    // Another import of file into an empty server, as if it were the first: the earlier run's jobs, log lines,
    // pairings and error are gone.
    void RunAfresh(const QString& file)
    {
        jobs.clear();
        recorder.Lines.clear();
        server = std::make_shared<TMemoryServer>();
        ErrorType = 0;
        ClearChannelPairs();
        Run({file});
    }

    QStringList AllProgrammes() const
    {
        QStringList all;
        for (const QString& document : server->Documents)
            all += ProgrammeElements(document);
        return all;
    }
    QString Log() const { return recorder.Lines.join(QLatin1Char('\n')); }
    // The number of the last log line that begins with prefix (-1 when there is none).
    qsizetype LoggedCount(const QString& prefix) const
    {
        for (qsizetype i = recorder.Lines.size() - 1; i >= 0; --i) {
            if (recorder.Lines.at(i).startsWith(prefix))
                return recorder.Lines.at(i).mid(prefix.size()).toLongLong();
        }
        return -1;
    }

    static QString DataFolder() { return ::DataFolder(); }

    QTemporaryDir dir;
    TGlobalSettings settings;
    TJobSettings job;
    TJobList jobs;
    std::shared_ptr<TMemoryServer> server = std::make_shared<TMemoryServer>();
    TLineRecorder recorder;
    uint64_t ChunksSent = 0;
    uint64_t PairedCount = 0;
    bool FWasSilent = false;
};

#pragma once

// Runs the real program's silent import with a private data folder against the media-server emulator or the
// DVBViewer stand-in, with guides written by the test, and reads what arrived.

#include "../delivery/EPGDocumentReading.h"
#include "../delivery/ToolProcesses.h"
#include "../e2e/TavoRun.h"

#include "core/UTextFile.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

inline const QString TavoProgram = QStringLiteral(TAVO_BIN_DIR "/tavo");

// One programme of a written guide. Times are UTC.
struct TGuideProgramme
{
    QString Channel;
    QDateTime Start;
    QDateTime Stop;
    // Already XML text: the test writes entities and references as it wants them to stand in the file.
    QByteArray Title;
    QByteArray Children;
};

inline QByteArray XMLTVTime(const QDateTime& utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + " +0000";
}

// The normalised form the upload document carries (the program runs in UTC here).
inline QString DocumentTime(const QDateTime& utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyyMMddhhmm")) + QStringLiteral("00");
}

// The first full hour after tomorrow's midnight (UTC): programmes from there on have not ended yet.
inline QDateTime Tomorrow()
{
    return QDateTime(QDateTime::currentDateTimeUtc().date().addDays(1), QTime(0, 0), QTimeZone::utc());
}

// A guide with a channel element per channel (an empty id writes a channel element without "id").
inline QByteArray GuideText(const QStringList& channels, const QList<TGuideProgramme>& programmes)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"e2e\">\n";
    for (const QString& channel : channels) {
        text += channel.isEmpty() ? QByteArray("  <channel>\n") : "  <channel id=\"" + channel.toUtf8() + "\">\n";
        text += "    <display-name>" + (channel.isEmpty() ? QByteArray("Nameless") : channel.toUtf8()) +
                "</display-name>\n  </channel>\n";
    }
    for (const TGuideProgramme& p : programmes) {
        text += "  <programme start=\"" + XMLTVTime(p.Start) + "\" stop=\"" + XMLTVTime(p.Stop) + "\" channel=\"" +
                p.Channel.toUtf8() + "\">\n    <title lang=\"en\">" + p.Title + "</title>\n" + p.Children +
                "  </programme>\n";
    }
    return text + "</tv>\n";
}

// perChannel programmes of `minutes` each on every channel, channel after channel in time order, titled
// "<channel> #<n>".
inline QList<TGuideProgramme> Schedule(const QStringList& channels, int perChannel, int minutes = 30,
                                       const QDateTime& from = Tomorrow())
{
    QList<TGuideProgramme> programmes;
    for (int n = 0; n < perChannel; ++n) {
        for (const QString& channel : channels) {
            const QDateTime start = from.addSecs(qint64(n) * minutes * 60);
            programmes.append(TGuideProgramme{channel, start, start.addSecs(minutes * 60),
                                              channel.toUtf8() + " #" + QByteArray::number(n), QByteArray()});
        }
    }
    return programmes;
}

inline QStringList ChannelIds(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QStringLiteral("ch%1.e2e.tv").arg(i));
    return ids;
}

// One pairing of Pairings.xml.
struct TPairing
{
    QString XMLTVID;
    qint64 EPGID = 0;
    QString Extra; // further attributes as they stand, e.g. tsAdjust="-30"
};

inline QByteArray PairingsText(const QList<TPairing>& pairs)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n  <section name=\"Channels\">\n";
    for (const TPairing& p : pairs) {
        text += "    <entry name=\"" + p.XMLTVID.toUtf8() + "\" XMLTVName=\"" + p.XMLTVID.toUtf8() +
                "\" DVBViewerName=\"TV " + QByteArray::number(p.EPGID) + "\" " + p.Extra.toUtf8() + ">" +
                QByteArray::number(p.EPGID) + "</entry>\n";
    }
    return text + "  </section>\n</settings>\n";
}

class ImportRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& folder : {DataFolder(), RuntimeFolder(), StoreFolder(), DVBViewerDataFolder()})
            QDir().mkpath(folder);
        QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // This process reaches the same stand-in as the program does.
        qputenv("XDG_RUNTIME_DIR", RuntimeFolder().toUtf8());
        const QString script = dir.filePath(QStringLiteral("power.sh"));
        QFile recorder(script);
        ASSERT_TRUE(recorder.open(QIODevice::WriteOnly));
        recorder.write("#!/bin/sh\necho \"$@\" >> '" + dir.filePath(QStringLiteral("power.txt")).toUtf8() + "'\n");
        recorder.close();
        recorder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVO_DATA_DIR"), DataFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        env.insert(QStringLiteral("TAVO_POWER_COMMAND"), script);
        env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("20"));
        env.remove(QStringLiteral("TAVO_NOW_UTC"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    }

    QString DataFolder() const { return dir.filePath(QStringLiteral("data")) + QLatin1Char('/'); }
    QString RuntimeFolder() const { return dir.filePath(QStringLiteral("run")); }
    QString StoreFolder() const { return dir.filePath(QStringLiteral("received")); }
    QString DVBViewerDataFolder() const { return dir.filePath(QStringLiteral("dvbviewer")) + QLatin1Char('/'); }
    QString JournalFile() const { return dir.filePath(QStringLiteral("journal.jsonl")); }

    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
    }
    void WriteGuide(const QString& name, const QByteArray& text) { WriteFile(DataFolder() + name, text); }
    void WritePairings(const QList<TPairing>& pairs) { WriteFile(DataFolder() + "Pairings.xml", PairingsText(pairs)); }
    // One pairing per channel, EPG ids from firstID on.
    void PairEach(const QStringList& channels, qint64 firstID = 562954319130000)
    {
        QList<TPairing> pairs;
        for (qsizetype i = 0; i < channels.size(); ++i)
            pairs.append(TPairing{channels.at(i), firstID + i, QString()});
        WritePairings(pairs);
    }

    // Config.ini for the media server of Port with the given further lines, and one job per guide file.
    void WriteMediaServerConfig(const QStringList& globals, const QStringList& guides = {"guide.xml"})
    {
        QStringList lines{QStringLiteral("[Globals]"),
                          QStringLiteral("DVBViewerFileName=") + StandinProgram,
                          QStringLiteral("DVBViewerDataFolder=") + DVBViewerDataFolder(),
                          QStringLiteral("EPGDestination=1"),
                          QStringLiteral("IP=127.0.0.1"),
                          QStringLiteral("Port=%1").arg(Port)};
        WriteConfig(lines + globals, guides);
    }
    void WriteConfig(const QStringList& globals, const QStringList& guides)
    {
        QStringList lines = globals;
        for (qsizetype i = 0; i < guides.size(); ++i)
            lines << QString() << QStringLiteral("[Job%1]").arg(i) << QStringLiteral("XMLTVData=") + guides.at(i);
        WriteFile(DataFolder() + "Config.ini", lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }

    // Starts the emulator with the store, the journal and no waiting for its import threads unless asked.
    void StartEmulator(const QStringList& extra = {})
    {
        QStringList arguments{QStringLiteral("--port"),    QStringLiteral("0"),
                              QStringLiteral("--store"),   StoreFolder(),
                              QStringLiteral("--journal"), JournalFile()};
        if (!extra.contains(QStringLiteral("--import-polls")))
            arguments << QStringLiteral("--import-polls") << QStringLiteral("0");
        const QString url = emulator.Start(DMSEmulatorProgram, arguments + extra);
        const QRegularExpressionMatch port = QRegularExpression(QStringLiteral(":(\\d+)/$")).match(url);
        ASSERT_TRUE(port.hasMatch()) << url.toStdString();
        Port = port.captured(1).toInt();
    }

    // Puts tests/e2e-import/fault_proxy.py in front of the emulator: Port becomes the proxy's.
    void StartFaultProxy(QProcess& proxy, int failPost, const QString& action, const QString& postDelay = QString())
    {
        QStringList arguments{QStringLiteral(TAVO_E2E_IMPORT_SOURCE_DIR "/fault_proxy.py"), QString::number(Port),
                              QString::number(failPost), action};
        if (!postDelay.isEmpty())
            arguments << postDelay;
        proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proxy.start(QStringLiteral("/usr/bin/python3"), arguments);
        ASSERT_TRUE(proxy.waitForStarted());
        while (!proxy.canReadLine() && proxy.waitForReadyRead(10000)) {
        }
        const QByteArray ready = proxy.readLine().trimmed();
        ASSERT_TRUE(ready.startsWith("READY ")) << ready.constData();
        Port = ready.mid(6).toInt();
    }

    // What the power command was called with, one call a line.
    QByteArray PowerCalls() const
    {
        QFile file(dir.filePath(QStringLiteral("power.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    int RunTavo(const QStringList& arguments = {QStringLiteral("-xImport")})
    {
        return RunTavoProcess(TavoProgram, env, arguments, 120000);
    }

    // The log's messages without their time stamps; multi-line messages stay split into their lines.
    QStringList LogMessages() const { return LogFileMessages(DataFolder() + QLatin1String(LogFileName())); }
    static const char* LogFileName() { return "Tavo.LOG"; }
    QString LogText() const { return LogMessages().join(QLatin1Char('\n')); }

    // The stored upload documents in the order they arrived (UTF-8 from the emulator, UTF-16 from the stand-in).
    QStringList StoredDocuments() const
    {
        QStringList documents;
        for (const QString& name :
             QDir(StoreFolder()).entryList({QStringLiteral("epg-*.xml")}, QDir::Files, QDir::Name)) {
            QFile file(StoreFolder() + QLatin1Char('/') + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            if (bytes.startsWith("\xFF\xFE"))
                documents.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                    (bytes.size() - 2) / 2));
            else
                documents.append(QString::fromUtf8(bytes));
        }
        return documents;
    }
    QList<int> ProgrammesPerDocument() const
    {
        QList<int> counts;
        for (const QString& document : StoredDocuments())
            counts.append(int(ProgrammeElements(document).size()));
        return counts;
    }
    QList<QJsonObject> Requests(const QString& path) const
    {
        return EntriesOf(ReadJournal(JournalFile()), QStringLiteral("path"), path);
    }
    QStringList RequestPaths() const
    {
        QStringList paths;
        for (const QJsonObject& entry : ReadJournal(JournalFile()))
            paths.append(entry.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                         entry.value(QStringLiteral("path")).toString());
        return paths;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    TToolProcess emulator;
    int Port = 0;
};

// The silent import of the real program into the media-server emulator: what arrives, in which chunks, and how
// the run ends when the server or the guide is not as it should be.
#include "ImportRun.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QThread>

#include <csignal>

namespace {

// As in the other test files: the static Argc outlives the never-deleted application object, which
// exists before any test runs.
int Argc = 1;
char Arg0[] = "e2e_import_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// Uses ImportRun as it is: a real run of the program against the media-server emulator.
class MediaServerImport : public ImportRun
{
};

TEST_F(MediaServerImport, ProgrammesArriveInChunksOfOneMoreThanTheChunkSize)
{
    const QStringList channels = ChannelIds(5);
    // Five channels with 500 slots each makes 2,500 programmes.
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 500)));
    PairEach(channels);
    StartEmulator({QStringLiteral("--import-polls"), QStringLiteral("1")});
    WriteMediaServerConfig({});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    // A chunk holds one more programme than the default chunk size: 1001 + 1001 + 498 = 2,500.
    EXPECT_EQ(ProgrammesPerDocument(), (QList<int>{1001, 1001, 498}));
    // Every programme once, on the channel its XMLTV channel is paired with, in the order of the guide.
    const QList<TGuideProgramme> expected = Schedule(channels, 500);
    QStringList all;
    for (const QString& document : StoredDocuments())
        all += ProgrammeElements(document);
    ASSERT_EQ(all.size(), expected.size());
    // Every 97th programme is checked, at indices 0, 97, … up to 2425, which is 26 samples spread
    // over all three chunks.
    for (qsizetype i = 0; i < all.size(); i += 97) {
        const TGuideProgramme& p = expected.at(i);
        EXPECT_EQ(AttributeOf(all.at(i), QStringLiteral("start")), DocumentTime(p.Start));
        EXPECT_EQ(AttributeOf(all.at(i), QStringLiteral("stop")), DocumentTime(p.Stop));
        // The test expects the n-th XMLTV channel of the list to arrive as 562954319130000 + n.
        EXPECT_EQ(AttributeOf(all.at(i), QStringLiteral("channel")).toLongLong(),
                  562954319130000 + channels.indexOf(p.Channel));
        EXPECT_EQ(ChildText(all.at(i), QStringLiteral("title")), QString::fromUtf8(p.Title));
        EXPECT_EQ(ChildText(all.at(i), QStringLiteral("charset")), QStringLiteral("255"));
    }

    // Version and rights before the first upload, the wait and the AutoTimer after the last; a scheduled run
    // keeps the old EPG.
    const QStringList paths = RequestPaths();
    // The order is checked against the first and the last upload, so preparation must precede
    // every chunk and the follow-up must come after all of them.
    const qsizetype firstPost = paths.indexOf(QStringLiteral("POST /cgi-bin/EPGimport"));
    const qsizetype lastPost = paths.lastIndexOf(QStringLiteral("POST /cgi-bin/EPGimport"));
    ASSERT_GE(firstPost, 0);
    EXPECT_LT(paths.indexOf(QStringLiteral("GET /api/version.html")), firstPost);
    EXPECT_LT(paths.indexOf(QStringLiteral("GET /api/status2.html")), firstPost);
    EXPECT_GT(paths.indexOf(QStringLiteral("GET /api/epgstatus.html")), lastPost);
    EXPECT_GT(paths.indexOf(QStringLiteral("GET /tasks.html")), lastPost);
    EXPECT_FALSE(paths.contains(QStringLiteral("GET /api/epgclear.html")));

    const QStringList log = LogMessages();
    for (const char* line :
         {"IMPORT LOG", "DESTINATION: DVBViewer Media Server", "DMS Version=3.1.0.1", "rights=full",
          "Waiting until Media Server has processed imported EPG...", "Running DMS import threads: 2",
          "Running DMS import threads: 0", "DVBViewer Media Server Auto Timer called", "Nodes crawled: 2500",
          "Chunks Sent: 3", "Paired <programme> items found: 2500", "Missing XMLTV IDs: 0", "Channel nodes Crawled: 5",
          "OSD Message: Import EPG Finished", "ExecuteEndAction called"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
    // The whole log is joined so that "ERROR" is caught inside any line, not only as a whole
    // message.
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("ERROR")));
}

// An administrator without the windows gives the server's password on standard input; the scheduled run finds it in
// Config.enc, and Config.ini never held it.
TEST_F(MediaServerImport, PasswordSetFromStandardInputLogsTheImportIn)
{
    // A space, a non-ASCII letter and a dollar sign show that the secret survives standard input
    // and storage byte for byte.
    const QString password = QStringLiteral("pa55 w\u00f6rd$");
    const QStringList channels = ChannelIds(1);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 3)));
    PairEach(channels);
    StartEmulator({QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--password"), password});
    WriteMediaServerConfig({QStringLiteral("UserName=admin")});
    // Without a password the server turns the run away, which proves the second run logs in only
    // because of the stored secret.
    ASSERT_EQ(RunTavo(), 1) << "the server wants the password";

    QProcess set;
    set.setProcessEnvironment(env);
    set.start(TavoProgram, {QStringLiteral("--set-secret"), QStringLiteral("Password")});
    ASSERT_TRUE(set.waitForStarted());
    // The password is written as UTF-8 with a trailing newline. Closing the write channel then
    // gives the program end of input.
    set.write(password.toUtf8() + "\n");
    set.closeWriteChannel();
    ASSERT_TRUE(set.waitForFinished(30000));
    EXPECT_EQ(set.exitCode(), 0);
    EXPECT_EQ(set.readAllStandardError(), QByteArray("tavo: set-secret: Password is stored in Config.enc\n"));
    EXPECT_TRUE(set.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(ReadTextFile(DataFolder() + QStringLiteral("Config.ini")).contains(QStringLiteral("\nPassword=")));
    // Masking off the owner and user read and write bits must leave nothing, so any group, other
    // or execute permission fails the check.
    EXPECT_EQ(QFileInfo(DataFolder() + "Config.enc").permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();
    EXPECT_EQ(ProgrammesPerDocument(), QList<int>{3});
    // The secret must not appear anywhere in the log of the successful run.
    EXPECT_FALSE(LogText().contains(password));
}

TEST_F(MediaServerImport, ChannelPairedTwiceYieldsBothChannelNumbers)
{
    const QStringList channels{QStringLiteral("one.e2e.tv"), QStringLiteral("other.e2e.tv")};
    // Schedule's third argument is the slot length in minutes: 60 here, which is why the expected
    // starts below are t0 and t0 + 3600 s.
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 2, 60)));
    // channels[0] is paired twice, the second time with tsAdjust="-30", which the expected list
    // shows as a shift of -1800 s.
    WritePairings({{channels[0], 562954319130058, QString()},
                   {channels[0], 562954319130060, QStringLiteral("tsAdjust=\"-30\"")},
                   {channels[1], 562954319130070, QString()}});
    StartEmulator();
    WriteMediaServerConfig({});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    ASSERT_EQ(StoredDocuments().size(), 1);
    const QStringList programmes = ProgrammeElements(StoredDocuments().at(0));
    const QDateTime t0 = Tomorrow();
    QStringList seen;
    for (const QString& p : programmes)
        seen.append(AttributeOf(p, QStringLiteral("channel")) + QLatin1Char(' ') +
                    AttributeOf(p, QStringLiteral("start")) + QLatin1Char(' ') + ChildText(p, QStringLiteral("title")));
    // Each programme of the twice-paired channel once per pairing in the order of the pairings, the second
    // shifted by its half hour.
    const auto line = [](const char* channel, const QDateTime& start, const char* title) -> QString {
        return QLatin1String(channel) + QLatin1Char(' ') + DocumentTime(start) + QLatin1Char(' ') +
               QLatin1String(title);
    };
    // Within each slot the programmes come in guide channel order, and a twice-paired channel
    // yields one programme per pairing in pairing order. Two slots with three pairings each gives
    // the 6 items counted below.
    EXPECT_EQ(seen, (QStringList{line("562954319130058", t0, "one.e2e.tv #0"),
                                 line("562954319130060", t0.addSecs(-1800), "one.e2e.tv #0"),
                                 line("562954319130070", t0, "other.e2e.tv #0"),
                                 line("562954319130058", t0.addSecs(3600), "one.e2e.tv #1"),
                                 line("562954319130060", t0.addSecs(1800), "one.e2e.tv #1"),
                                 line("562954319130070", t0.addSecs(3600), "other.e2e.tv #1")}));
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("Paired <programme> items found: 6")));
}

TEST_F(MediaServerImport, SpecialCharactersAndLineBreaksAreEscaped)
{
    const QStringList channels{QStringLiteral("one.e2e.tv")};
    const QDateTime t0 = Tomorrow();
    // The title holds entities that are already escaped, and the description holds CR and LF as
    // character references. Both must reach the server still escaped: not decoded, and not escaped
    // a second time.
    WriteGuide(QStringLiteral("guide.xml"),
               GuideText(channels, {{channels[0], t0, t0.addSecs(3600), "Tom &amp; &lt;Jerry&gt;",
                                     "    <desc lang=\"en\">line one&#13;&#10;line two</desc>\n"}}));
    PairEach(channels);
    StartEmulator();
    WriteMediaServerConfig({});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    ASSERT_EQ(StoredDocuments().size(), 1);
    const QStringList programmes = ProgrammeElements(StoredDocuments().at(0));
    ASSERT_EQ(programmes.size(), 1);
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("title")), QStringLiteral("Tom &amp; &lt;Jerry&gt;"));
    EXPECT_TRUE(
        ChildText(programmes[0], QStringLiteral("description")).contains(QStringLiteral("line one&#13;&#10;line two")))
        << programmes[0].toStdString();
}

TEST_F(MediaServerImport, ServerOlderThanRequiredFailsBeforeAnyUpload)
{
    const QStringList channels = ChannelIds(1);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 3)));
    PairEach(channels);
    StartEmulator({QStringLiteral("--server-version"), QStringLiteral("3.1.0.0")});
    WriteMediaServerConfig({});
    EXPECT_EQ(RunTavo(), 1);

    EXPECT_TRUE(Requests(QStringLiteral("/cgi-bin/EPGimport")).isEmpty());
    // Nothing reached the store, so the failure came before the first chunk.
    EXPECT_TRUE(QDir(StoreFolder()).isEmpty());
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("DMS Version=3.1.0.0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Required DMS version: 3.1.0.1")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Wrong DVBViewer Media Server version.")));
    // No status2 request was logged, so the run stopped at the version check before asking for the
    // rights.
    EXPECT_FALSE(log.contains(QStringLiteral("GET STATUS2:")));
}

TEST_F(MediaServerImport, RightsOtherThanFullFailBeforeAnyUpload)
{
    const QStringList channels = ChannelIds(1);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 3)));
    PairEach(channels);
    // The emulator answers the rights query with "read" instead of "full".
    StartEmulator({QStringLiteral("--rights"), QStringLiteral("read")});
    WriteMediaServerConfig({});
    EXPECT_EQ(RunTavo(), 1);

    EXPECT_TRUE(Requests(QStringLiteral("/cgi-bin/EPGimport")).isEmpty());
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("rights=read")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Tavo requires full access rights to DMS.")));
}

TEST_F(MediaServerImport, UnreachableClientDoesNotFailTheImport)
{
    const QStringList channels = ChannelIds(1);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 3)));
    PairEach(channels);
    // The emulator knows only Kitchen and Den, so Attic, which the config also names, is answered
    // with 404.
    StartEmulator(
        {QStringLiteral("--target"), QStringLiteral("Kitchen"), QStringLiteral("--target"), QStringLiteral("Den")});
    WriteMediaServerConfig({QStringLiteral("ClientsToUpdate=Kitchen,Attic,Den")});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    QStringList asked;
    for (const QJsonObject& request : Requests(QStringLiteral("/api/dvbcommand.html")))
        asked.append(request.value(QStringLiteral("query")).toString() + QLatin1Char(' ') +
                     QString::number(request.value(QStringLiteral("status")).toInt()));
    // Each client is asked in the order of ClientsToUpdate with the same command, and the failed
    // Attic does not stop Den from being asked.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("target=Kitchen&cmd=-x8276 200"),
                                  QStringLiteral("target=Attic&cmd=-x8276 404"),
                                  QStringLiteral("target=Den&cmd=-x8276 200")}));
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("DVBViewer Client EPG Update: Attic")));
    EXPECT_TRUE(log.contains(QStringLiteral("Attic FAILED")));
    EXPECT_FALSE(log.contains(QStringLiteral("Kitchen FAILED")));
    EXPECT_FALSE(log.contains(QStringLiteral("Den FAILED")));
    EXPECT_TRUE(log.contains(QStringLiteral("Chunks Sent: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("OSD Message: Import EPG Finished")));
}

TEST_F(MediaServerImport, FailedSecondUploadEndsWithError18AndKeepsTheFirstChunk)
{
    const QStringList channels = ChannelIds(3);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 500)));
    PairEach(channels);
    StartEmulator();
    // A proxy in front of the emulator answers the second upload itself: a refusal, or a redirect.
    for (const char* status : {"500", "302"}) {
        SCOPED_TRACE(status);
        // The store is emptied per pass so that ProgrammesPerDocument counts only this pass. The
        // upload count is instead measured against uploadsBefore, because the emulator's requests
        // build up across passes.
        QDir(StoreFolder()).removeRecursively();
        QDir().mkpath(StoreFolder());
        const qsizetype uploadsBefore = Requests(QStringLiteral("/cgi-bin/EPGimport")).size();
        QProcess proxy;
        // Port goes back to its value from before StartFaultProxy once the config is written, so
        // the next pass starts again from the emulator's port.
        const int emulatorPort = Port;
        StartFaultProxy(proxy, 2, QLatin1String(status));
        WriteMediaServerConfig({});
        Port = emulatorPort;
        EXPECT_EQ(RunTavo(), 1);
        proxy.kill();
        proxy.waitForFinished();

        EXPECT_EQ(ProgrammesPerDocument(), QList<int>{1001});
        // Only the first upload reached the emulator, because the proxy answered the second
        // itself.
        EXPECT_EQ(Requests(QStringLiteral("/cgi-bin/EPGimport")).size() - uploadsBefore, 1);
        // The import ended at the failed chunk: no third chunk, no wait for the server, no statistics.
        EXPECT_TRUE(Requests(QStringLiteral("/api/epgstatus.html")).isEmpty());
        const QStringList log = LogMessages();
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Posting to DVBViewer Media Server")));
        // The statistics say how far the import came.
        EXPECT_TRUE(log.contains(QStringLiteral("--------------Statistics----------------------")));
        EXPECT_TRUE(log.contains(QStringLiteral("Chunks Sent: 1")));
        EXPECT_FALSE(log.contains(QStringLiteral("OSD Message: Import EPG Finished")));
    }
}

TEST_F(MediaServerImport, UploadThatStallsEndsWithThePostErrorAndTheEndAction)
{
    const QStringList channels = ChannelIds(3);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 500)));
    PairEach(channels);
    StartEmulator();
    // The proxy takes the first kilobyte of the second upload and then goes quiet.
    QProcess proxy;
    // The second upload stalls after its first kilobyte.
    StartFaultProxy(proxy, 2, QStringLiteral("stall"));
    WriteMediaServerConfig({});
    // TAVO_STALL_TIMEOUT=2 goes into the environment of the run below. The test then requires the
    // whole run to end within 20 s.
    env.insert(QStringLiteral("TAVO_STALL_TIMEOUT"), QStringLiteral("2"));
    QElapsedTimer clock;
    clock.start();
    // -eStandby asks for an end action. The stub records it as "suspend" even though the run
    // failed.
    EXPECT_EQ(RunTavo({QStringLiteral("-xImport"), QStringLiteral("-eStandby")}), 1);
    EXPECT_LT(clock.elapsed(), 20000);
    proxy.kill();
    proxy.waitForFinished();

    EXPECT_EQ(ProgrammesPerDocument(), QList<int>{1001});
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Posting to DVBViewer Media Server")));
    EXPECT_TRUE(log.contains(QStringLiteral("ExecuteEndAction called")));
    EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
}

TEST_F(MediaServerImport, StopSignalInTheMiddleOfTheImportDeliversNothingTwice)
{
    const QStringList channels = ChannelIds(4);
    // Four channels with 2,500 slots each is 10,000 programmes, which makes 10 uploads: 9 of 1001
    // and one of 991.
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 2500)));
    PairEach(channels);
    StartEmulator();
    // A busy server: every upload takes a third of a second, ten uploads in all.
    QProcess proxy;
    // Each upload is held for 0.3 s, so the run is still uploading when SIGTERM arrives.
    StartFaultProxy(proxy, 0, QStringLiteral("500"), QStringLiteral("0.3"));
    WriteMediaServerConfig({});

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(TavoProgram, {QStringLiteral("-xImport"), QStringLiteral("-eStandby")});
    ASSERT_TRUE(run.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // The signal goes out only once the first chunk has been stored, so at least one document
    // exists.
    while (!QFile::exists(StoreFolder() + QStringLiteral("/epg-0001.xml")) && clock.elapsed() < 30000)
        QThread::msleep(10);
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    clock.restart();
    ASSERT_TRUE(run.waitForFinished(15000));
    EXPECT_LT(clock.elapsed(), 5000);
    // 143 is the shell convention for a death by signal 15 (128 + 15). The run must reach it
    // within 5 s of the signal.
    EXPECT_EQ(run.exitCode(), 143);
    proxy.kill();
    proxy.waitForFinished();

    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: SIGTERM received: the run stops")));
    // The skipped end action must be the very last log message, and no power call may have been
    // made.
    EXPECT_EQ(log.last(), QStringLiteral("End action skipped: the run was stopped by SIGTERM"));
    EXPECT_TRUE(PowerCalls().isEmpty());
    // Some chunks arrived, not all, and every programme at most once.
    const QList<int> counts = ProgrammesPerDocument();
    EXPECT_GE(counts.size(), 1);
    EXPECT_LT(counts.size(), 10);
    // The log counts what the server holds, the chunk whose reply came after the signal too.
    EXPECT_TRUE(log.contains(QStringLiteral("Chunks Sent: %1").arg(counts.size()))) << LogText().toStdString();
    QSet<QString> seen;
    for (const QString& document : StoredDocuments()) {
        for (const QString& programme : ProgrammeElements(document)) {
            // Channel and start together identify a programme. A repeated key would mean a chunk
            // was delivered twice.
            const QString key = AttributeOf(programme, QStringLiteral("channel")) + QLatin1Char(' ') +
                                AttributeOf(programme, QStringLiteral("start"));
            EXPECT_FALSE(seen.contains(key)) << key.toStdString();
            seen.insert(key);
        }
    }
}

TEST_F(MediaServerImport, MissingGuideEndsWithError15BeforeAnythingIsSent)
{
    PairEach(ChannelIds(1));
    StartEmulator();
    // The only job names a file that does not exist.
    WriteMediaServerConfig({}, {QStringLiteral("missing.xml")});
    EXPECT_EQ(RunTavo(), 1);

    EXPECT_TRUE(Requests(QStringLiteral("/cgi-bin/EPGimport")).isEmpty());
    EXPECT_TRUE(Requests(QStringLiteral("/api/epgstatus.html")).isEmpty());
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("ERROR: File not Found")));
}

TEST_F(MediaServerImport, ChannelWithoutIdImportsEveryProgrammeAndEndsWithError40)
{
    const QStringList paired = ChannelIds(2);
    // An empty QString in the channel list writes a channel node without an id between the two
    // paired channels. Its four programmes per paired channel, eight in all, still arrive.
    WriteGuide(QStringLiteral("guide.xml"), GuideText({paired[0], QString(), paired[1]}, Schedule(paired, 4)));
    PairEach(paired);
    StartEmulator();
    WriteMediaServerConfig({});
    EXPECT_EQ(RunTavo(), 1);

    EXPECT_EQ(ProgrammesPerDocument(), QList<int>{8});
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("Missing XMLTV IDs: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Channel nodes Crawled: 3")));
    // The position of the error message is not used further. The assertion only requires that the
    // message is present.
    const qsizetype error = log.indexOf(QStringLiteral("ERROR: Missing \"id\" attribute in channel node."));
    ASSERT_GE(error, 0) << LogText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("File: ") + DataFolder() + QStringLiteral("guide.xml")))
        << LogText().toStdString();
}

int FreePort()
{
    // Listening on port 0 lets the system pick a free loopback port. The probe is destroyed on
    // return, which frees the port again for the mail server.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A mail server on loopback that stores each message it receives as <n>.eml in folder.
void StartMailServer(QProcess& smtp, const QString& folder, int* port)
{
    QDir().mkpath(folder);
    *port = FreePort();
    // Only standard error is forwarded, so standard output stays readable for the READY line.
    smtp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    smtp.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(TAVO_SMTP_SERVER_SCRIPT), QString::number(*port), folder});
    ASSERT_TRUE(smtp.waitForStarted());
    // The loop body is empty: it waits, up to 10 s per wait, until a whole line has arrived or no
    // more data comes.
    while (!smtp.canReadLine() && smtp.waitForReadyRead(10000)) {
    }
    // The mail server announces READY once it accepts mail, and only then may a run send to it.
    ASSERT_EQ(smtp.readLine().trimmed(), QByteArray("READY"));
}

QStringList MailSettings(int smtpPort)
{
    // Loopback server on the given port; the sender and recipient addresses need only reach the
    // mail server started above.
    return {QStringLiteral("ActivateEmail=1"), QStringLiteral("SMTPServer=127.0.0.1"),
            QStringLiteral("SMTPPort=%1").arg(smtpPort), QStringLiteral("SenderEmail=tavo@example.org"),
            QStringLiteral("ToEmail=night@example.org")};
}

TEST_F(MediaServerImport, EmailReportCarriesTheLogAsItsBody)
{
    const QString mailFolder = dir.filePath(QStringLiteral("mail"));
    int smtpPort = 0;
    QProcess smtp;
    StartMailServer(smtp, mailFolder, &smtpPort);

    const QStringList channels = ChannelIds(2);
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, Schedule(channels, 3)));
    PairEach(channels);
    StartEmulator();
    WriteMediaServerConfig(MailSettings(smtpPort));
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();
    smtp.kill();
    smtp.waitForFinished();

    // The first message the mail server received is stored as 1.eml.
    QFile eml(mailFolder + QStringLiteral("/1.eml"));
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly)) << LogText().toStdString();
    const QByteArray raw = eml.readAll();
    // Headers and body are split at the first blank line. The body is decoded from base64 and then
    // split into lines at CRLF.
    const qsizetype split = raw.indexOf("\r\n\r\n");
    EXPECT_TRUE(raw.left(split).contains("Subject: Tavo processed succesfully\r\n"));
    const QStringList body =
        QString::fromUtf8(QByteArray::fromBase64(raw.mid(split + 4))).split(QStringLiteral("\r\n"));
    // The body is the log as it stood when the run ended, time stamps and all, after a short preamble.
    const QString logFile = ReadTextFile(DataFolder() + QLatin1String(LogFileName()));
    const QStringList logLines = SplitTextLines(logFile);
    // Finds the log line that reports the mail as sent. Every line before it was written before
    // the mail went out and so must be in the body.
    const qsizetype sent = logLines.indexOf(QRegularExpression(QStringLiteral(".* E-Mail sent to night@example.org$")));
    ASSERT_GT(sent, 10) << logFile.toStdString();
    // The body's log starts two lines after "LOG:". If "LOG:" is missing, indexOf gives -1, start
    // becomes 1, and the next assertion fails.
    const qsizetype start = body.indexOf(QStringLiteral("LOG:")) + 2;
    ASSERT_GE(start, 2);
    EXPECT_EQ(body.mid(start, sent), logLines.mid(0, sent));
    EXPECT_TRUE(body.join(QLatin1Char('\n')).contains(QStringLiteral("Chunks Sent: 1")));
}

// The old EPG is deleted right before the first chunk of the new one: a guide that is missing, empty, not a guide
// or without a programme to deliver keeps it.
TEST_F(MediaServerImport, OldEPGGoesOnlyWhenTheNewOneIsReady)
{
    const QStringList channels = ChannelIds(2);
    PairEach(channels);
    StartEmulator();
    struct TCase
    {
        const char* Name;
        // This distinction relies on a default QByteArray being null, whereas QByteArray("") is
        // empty but not null.
        QByteArray Guide; // empty: the file is missing
        int ExitCode;
    };
    QList<TGuideProgramme> unreadable = Schedule(channels, 2);
    const QList<TCase> cases{
        {"missing", QByteArray(), 1},
        {"zero bytes", QByteArray(""), 1},
        {"an HTML page", "<!DOCTYPE html><html><head><title>Moved</title></head><body>gone</body></html>", 1},
        {"a guide without programmes", GuideText(channels, {}), 1},
        {"programmes that all ended", GuideText(channels, Schedule(channels, 2, 30, Tomorrow().addDays(-3))), 1},
        {"a good guide", GuideText(channels, Schedule(channels, 2)), 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DataFolder() + QStringLiteral("guide.xml"));
        // isNull tells "missing" apart from "zero bytes": only the default QByteArray is null, and
        // the empty literal still writes a file.
        if (!c.Guide.isNull())
            WriteGuide(QStringLiteral("guide.xml"), c.Guide);
        // The journal is removed and the emulator restarted, so that the paths read below come
        // from this case's run.
        QFile::remove(JournalFile());
        emulator.Stop();
        StartEmulator();
        WriteMediaServerConfig({QStringLiteral("DeleteOldEPG=1")});
        EXPECT_EQ(RunTavo(), c.ExitCode) << LogText().toStdString();
        const QStringList paths = RequestPaths();
        if (c.ExitCode != 0) {
            EXPECT_FALSE(paths.contains(QStringLiteral("GET /api/epgclear.html"))) << paths.join(u' ').toStdString();
            EXPECT_FALSE(paths.contains(QStringLiteral("POST /cgi-bin/EPGimport")));
            continue;
        }
        const qsizetype clear = paths.indexOf(QStringLiteral("GET /api/epgclear.html"));
        ASSERT_GE(clear, 0) << paths.join(u' ').toStdString();
        // The clear must be followed at once by the first upload, with no other request in
        // between.
        EXPECT_EQ(paths.at(clear + 1), QStringLiteral("POST /cgi-bin/EPGimport"));
        // A run that sends several chunks still clears only once.
        EXPECT_EQ(paths.count(QStringLiteral("GET /api/epgclear.html")), 1);
    }
}

// A job that fails is named and the run goes on with the next: what the others deliver arrives, the server is
// waited for and its AutoTimer runs, and the run ends as failed with the first job's error, its mail subject on
// one line.
TEST_F(MediaServerImport, EachJobStandsAloneAndTheRunEndsAsFailed)
{
    const QStringList channels = ChannelIds(3);
    PairEach(channels);
    // A guide cut short in its sixteenth programme, as after an interrupted download.
    const QByteArray whole = GuideText(channels, Schedule(channels, 10));
    qsizetype cut = -1;
    // After sixteen searches, cut points at the start of the sixteenth "<programme ". Keeping 40
    // bytes past it leaves that programme unfinished, so 15 complete programmes come before it.
    for (int i = 0; i < 16; ++i)
        cut = whole.indexOf("<programme ", cut + 1);
    WriteGuide(QStringLiteral("broken.xml"), whole.left(cut + 40));
    // Twenty slots on three channels makes 60 programmes. They start two days later, so they
    // overlap nothing from the broken guide.
    WriteGuide(QStringLiteral("good.xml"), GuideText(channels, Schedule(channels, 20, 30, Tomorrow().addDays(2))));
    StartEmulator({QStringLiteral("--import-polls"), QStringLiteral("1")});
    const QString mailFolder = dir.filePath(QStringLiteral("mail"));
    int smtpPort = 0;
    QProcess smtp;
    StartMailServer(smtp, mailFolder, &smtpPort);
    // A failed job, a missing job and a good job in that order. The run must carry on past the
    // first two.
    WriteMediaServerConfig(MailSettings(smtpPort) + QStringList{QStringLiteral("InvokeAutoTimer=1")},
                           {QStringLiteral("broken.xml"), QStringLiteral("missing.xml"), QStringLiteral("good.xml")});
    EXPECT_EQ(RunTavo(), 1) << LogText().toStdString();
    smtp.kill();
    smtp.waitForFinished();

    // The 15 programmes before the fault and all 60 of the good guide.
    QStringList titles;
    for (const QString& document : StoredDocuments()) {
        for (const QString& programme : ProgrammeElements(document))
            titles.append(ChildText(programme, QStringLiteral("title")));
    }
    // 15 programmes from broken.xml and 60 from good.xml. missing.xml adds nothing.
    EXPECT_EQ(titles.size(), 15 + 60) << LogText().toStdString();
    const QStringList paths = RequestPaths();
    EXPECT_TRUE(paths.contains(QStringLiteral("GET /api/epgstatus.html")));
    EXPECT_TRUE(paths.contains(QStringLiteral("GET /tasks.html")));

    const QStringList log = LogMessages();
    for (const char* line :
         {"Job broken.xml: FAILED: File is not a legal XML file; 15 of 15 programmes for paired channels delivered",
          "Job missing.xml: FAILED: File not Found; 0 of 0 programmes for paired channels delivered",
          "Job good.xml: 60 of 60 programmes for paired channels delivered", "Chunks Sent: 2"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << LogText().toStdString();
    // The jobs table appears once for the whole run, not once per job.
    EXPECT_EQ(log.count(QStringLiteral("--------------Jobs----------------------")), 1);
    // The run's error line once, on one line.
    EXPECT_EQ(log.count(QStringLiteral("ERROR: File is not a legal XML file")), 1) << LogText().toStdString();

    QFile eml(mailFolder + QStringLiteral("/1.eml"));
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly)) << LogText().toStdString();
    const QByteArray raw = eml.readAll();
    // The subject is matched as a whole header line between CRLFs, so a subject broken over two
    // lines would not match.
    EXPECT_TRUE(raw.left(raw.indexOf("\r\n\r\n")).contains("\r\nSubject: ERROR: File is not a legal XML file\r\n"))
        << raw.left(600).constData();
}

// A guide whose programmes all have unreadable times delivers nothing: the run fails, and the coverage says why.
TEST_F(MediaServerImport, GuideThatDeliversNothingFailsWithTheReason)
{
    const QStringList channels = ChannelIds(2);
    PairEach(channels);
    QByteArray guide = GuideText(channels, Schedule(channels, 3));
    // Every start and stop loses its +0000 offset for the zone name IST, which the run cannot
    // read.
    guide.replace(" +0000\"", " IST\"");
    WriteGuide(QStringLiteral("guide.xml"), guide);
    StartEmulator();
    WriteMediaServerConfig({});
    EXPECT_EQ(RunTavo(), 1) << LogText().toStdString();

    EXPECT_TRUE(StoredDocuments().isEmpty());
    const QString log = LogText();
    // Each paired channel has three programmes, and the job counts 2 × 3 = 6.
    EXPECT_TRUE(log.contains(QStringLiteral("TV 562954319130000 <- ch0.e2e.tv: no programmes, all 3 with unreadable "
                                            "start times such as \"")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Job guide.xml: FAILED: none of its 6 programmes for paired channels was "
                                            "delivered: all 6 with unreadable start times such as \"")))
        << log.toStdString();
    // The first such time is named with its line and the zone that could not be read.
    const qsizetype first = guide.indexOf("start=\"") + 7;
    const QString sample = QString::fromUtf8(guide.mid(first, guide.indexOf('"', first) - first));
    EXPECT_TRUE(
        log.contains(QStringLiteral("WARNING: guide.xml, line %1: 6 programmes left out for an unreadable start "
                                    "time, the first \"%2\" (the time zone \"IST\" is not known: write it as "
                                    "an offset such as +0100)")
                         .arg(guide.left(first).count('\n') + 1)
                         .arg(sample)))
        << log.toStdString();
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("ERROR: A guide delivered no programme")));
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("OSD ErrorMessage: Import EPG Error")));
    EXPECT_FALSE(LogMessages().contains(QStringLiteral("OSD Message: Import EPG Finished")));
}

// A guide that lists programmes twice delivers them once; a second job for the same channel, five minutes off,
// only fills what the first left open; the statistics and the job lines count what was left out.
TEST_F(MediaServerImport, DuplicatesAndOverlapsOfJobsAreDeliveredOnce)
{
    const QStringList channels = ChannelIds(2);
    PairEach(channels);
    QList<TGuideProgramme> first = Schedule(channels, 10);
    // 20 programmes plus the first six again, 26 in all, of which 6 are duplicates.
    first += first.mid(0, 6); // the first three slots of both channels again
    WriteGuide(QStringLiteral("first.xml"), GuideText(channels, first));
    // Twenty slots from five minutes after the first guide's start: the last ten lie after its end.
    WriteGuide(QStringLiteral("second.xml"),
               GuideText(channels, Schedule(channels, 20, 30, Tomorrow().addSecs(5 * 60))));
    StartEmulator();
    WriteMediaServerConfig({}, {QStringLiteral("first.xml"), QStringLiteral("second.xml")});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    QMap<qint64, QList<QPair<QString, QString>>> byChannel;
    for (const QString& document : StoredDocuments()) {
        for (const QString& p : ProgrammeElements(document))
            byChannel[AttributeOf(p, QStringLiteral("channel")).toLongLong()].append(
                {AttributeOf(p, QStringLiteral("start")), AttributeOf(p, QStringLiteral("stop"))});
    }
    ASSERT_EQ(byChannel.size(), 2);
    for (auto it = byChannel.begin(); it != byChannel.end(); ++it) {
        QList<QPair<QString, QString>> times = it.value();
        // Ten of the first guide, and the ten of the second that start after the first ends.
        EXPECT_EQ(times.size(), 10 + 10);
        // Sorting by start, then requiring each stop to be no later than the next start, finds any
        // overlap on the channel.
        std::sort(times.begin(), times.end());
        for (qsizetype i = 1; i < times.size(); ++i)
            EXPECT_LE(times.at(i - 1).second, times.at(i).first) << "overlap on " << it.key();
    }
    const QStringList log = LogMessages();
    for (const char* line :
         {"Programmes left out as duplicates: 6", "Programmes left out as overlapping an earlier guide: 20",
          "Job first.xml: 20 of 26 programmes for paired channels delivered (left out: 6 duplicates)",
          "Job second.xml: 20 of 40 programmes for paired channels delivered (left out: 20 overlapping an earlier "
          "guide)"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << LogText().toStdString();
}

// Servers end connections on their own: some time after each reply, at once, or when one has stood idle, and
// never say so in the reply. Each upload here is larger than the program hands to the socket at once, so a
// request written into a connection that the server is closing breaks off in the middle. Every run must deliver
// every programme exactly once, and no request may go into a connection the server had finished with.
struct TClosingServer
{
    // Name is used for the test name and in failure messages.
    const char* Name;
    // Emulator options that choose when the server ends its connections.
    QStringList Options;
    // How many complete runs each server gets, so that closes falling at different moments are
    // met.
    int Runs;
};

// Lets GoogleTest print the parameter by its name instead of its raw bytes.
void PrintTo(const TClosingServer& server, std::ostream* out)
{
    *out << server.Name;
}

class MediaServerConnections : public ImportRun, public ::testing::WithParamInterface<TClosingServer>
{
};

TEST_P(MediaServerConnections, EveryRunDeliversEveryProgrammeOnce)
{
    const QStringList channels = ChannelIds(6);
    QList<TGuideProgramme> programmes = Schedule(channels, 200);
    // The sentence is 36 bytes, so each description is 36 × 300 = 10,800 bytes. That makes each
    // upload larger than one write to the socket.
    const QByteArray description = QByteArray("A long description of what happens. ").repeated(300);
    for (TGuideProgramme& p : programmes)
        p.Children = "    <desc>" + description + "</desc>\n";
    WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, programmes));
    PairEach(channels);
    StartEmulator(GetParam().Options);
    // XMLShunkSize=99 gives chunks of 100, so the 6 × 200 = 1,200 programmes make the 12 documents
    // checked below.
    WriteMediaServerConfig({QStringLiteral("XMLShunkSize=99")});

    for (int run = 0; run < GetParam().Runs; ++run) {
        SCOPED_TRACE(run);
        // Store and log are reset for every run, so each run is checked on its own.
        QDir(StoreFolder()).removeRecursively();
        QDir().mkpath(StoreFolder());
        QFile::remove(DataFolder() + QLatin1String(LogFileName()));
        ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

        const QStringList documents = StoredDocuments();
        EXPECT_EQ(documents.size(), 12);
        EXPECT_TRUE(LogMessages().contains(QStringLiteral("Chunks Sent: %1").arg(documents.size())));
        QSet<QString> seen;
        for (const QString& document : documents) {
            for (const QString& programme : ProgrammeElements(document)) {
                const QString key = AttributeOf(programme, QStringLiteral("channel")) + QLatin1Char(' ') +
                                    AttributeOf(programme, QStringLiteral("start"));
                EXPECT_FALSE(seen.contains(key)) << key.toStdString();
                seen.insert(key);
            }
        }
        // Together with the duplicate check, this count shows that each of the 1,200 programmes
        // arrived exactly once.
        EXPECT_EQ(seen.size(), programmes.size());
    }
    // A journal entry with status "reset" would mean a request went into a connection the server
    // had finished with. Across all runs there must be none.
    EXPECT_TRUE(EntriesOf(ReadJournal(JournalFile()), QStringLiteral("status"), QStringLiteral("reset")).isEmpty());
}

// ClosesWhileTheNextRequestIsOnItsWay gets 10 runs, the others 2 or 3. The last argument names
// each instance after its Name.
INSTANTIATE_TEST_SUITE_P(
    Servers, MediaServerConnections,
    ::testing::Values(TClosingServer{"KeepsItsConnections", {}, 2},
                      TClosingServer{"ClosesWhileTheNextRequestIsOnItsWay", {"--close-after-reply", "200"}, 10},
                      TClosingServer{"ClosesAtOnceAfterEachReply", {"--close-after-reply", "0"}, 3},
                      TClosingServer{"ClosesIdleConnections", {"--idle-close", "2"}, 3}),
    [](const ::testing::TestParamInfo<TClosingServer>& info) { return std::string(info.param.Name); });

} // namespace

// The silent import of the real program into the DVBViewer stand-in, which the run launches itself: the
// documents arrive in UTF-16 through the EPG import call, and the end action closes DVBViewer as told.
#include "ImportRun.h"

#include "delivery/DVBViewerServer_TLB.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// QCoreApplication keeps a reference to argc, so Argc and Argv are namespace-scope statics that
// outlive it. The application object is built during static initialisation, before any test runs,
// and is never deleted.
int Argc = 1;
char Arg0[] = "e2e_import_dvbviewer_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// Two channels of the stand-in's list; their EPG ids are SID + TID·2^16 + NID·2^32 + (tuner type + 1)·2^48.
const qint64 ErsteID = 28106 + (qint64(1079) << 16) + (qint64(1) << 32) + (qint64(2) << 48);
// Worked through the formula: 28106 + 1079·65536 + 2^32 + 2·2^48 gives 562954319130058 for
// ErsteID. ZDFID differs only in its service id, so it is 562954319130059, and ZDFID + 1 is
// 562954319130060. The "tuner type + 1" term is 2 because channels.json below gives both channels
// TunerType 1.
const qint64 ZDFID = 28107 + (qint64(1079) << 16) + (qint64(1) << 32) + (qint64(2) << 48);

class DVBViewerImport : public ImportRun
{
protected:
    void SetUp() override
    {
        ImportRun::SetUp();
        WriteFile(DVBViewerDataFolder() + QStringLiteral("channels.json"),
                  R"({"channels": [
  {"Root": "Astra 19.2E", "Name": "Das Erste HD", "Category": "ARD", "Flags": 8, "TunerType": 1,
   "TransportStreamID": 1079, "NetworkID": 1, "ServiceID": 28106},
  {"Root": "Astra 19.2E", "Name": "ZDF HD", "Category": "ZDF", "Flags": 8, "TunerType": 1,
   "TransportStreamID": 1079, "NetworkID": 1, "ServiceID": 28107}]})");
    }
    void TearDown() override
    {
        // A stand-in the run left open is no child of this test: it is closed as DVBViewer is.
        TDVBViewer dvbv;
        if (dvbv.IsRunning())
            dvbv.SendCommand(DVBViewerCmdClose);
    }

    void WriteDVBViewerConfig(const QStringList& globals)
    {
        const QStringList standin{QStringLiteral("--store"),       StoreFolder(),
                                  QStringLiteral("--journal"),     JournalFile(),
                                  QStringLiteral("--data-folder"), DVBViewerDataFolder()};
        // EPGDestination=0 selects DVBViewer, which the first test checks as "DESTINATION:
        // DVBViewer" in the log. The caller's lines come after the fixed ones, and guide.xml is
        // the only job.
        WriteConfig(QStringList{QStringLiteral("[Globals]"), QStringLiteral("EPGDestination=0"),
                                QStringLiteral("DVBViewerFileName=") + StandinProgram,
                                QStringLiteral("DVBViewerDataFolder=") + DVBViewerDataFolder(),
                                QStringLiteral("DVBViewerParameters=") + standin.join(QLatin1Char(' ')),
                                QStringLiteral("ProgressMessagesTimeout=0"), QStringLiteral("ErrorMessagesTimeout=0"),
                                QStringLiteral("CloseDVBViewerWarningTimeout=1")} +
                        globals,
                    {QStringLiteral("guide.xml")});
    }
    void WriteGuideAndPairings()
    {
        const QStringList channels{QStringLiteral("erste.e2e.tv"), QStringLiteral("zdf.e2e.tv"),
                                   QStringLiteral("gone.e2e.tv")};
        // Three channels with three slots each gives nine programmes. Only the six of the first
        // two channels can be delivered.
        QList<TGuideProgramme> programmes = Schedule(channels, 3);
        programmes[0].Title = "M\xC3\xBC"
                              "ller &amp; S\xC3\xB6hne \xE2\x98\x86";
        WriteGuide(QStringLiteral("guide.xml"), GuideText(channels, programmes));
        // The third pairing names a channel DVBViewer does not have: validation drops it.
        WritePairings(
            {{channels[0], ErsteID, QString()}, {channels[1], ZDFID, QString()}, {channels[2], ZDFID + 1, QString()}});
    }
    QList<QJsonObject> Calls(const char* call) const
    {
        // Keeps the journal entries whose "call" field equals call, in journal order.
        return EntriesOf(ReadJournal(JournalFile()), QStringLiteral("call"), QLatin1String(call));
    }
    QList<int> Commands() const
    {
        QList<int> actions;
        for (const QJsonObject& entry : Calls("SendCommand"))
            actions.append(entry.value(QStringLiteral("action")).toInt());
        return actions;
    }
};

TEST_F(DVBViewerImport, LaunchesDVBViewerImportsInUTF16AndClosesItAtTheEnd)
{
    WriteGuideAndPairings();
    // XMLShunkSize=2 with OnEndAction=1: small chunks so that two imports happen, and a close at
    // the end.
    WriteDVBViewerConfig({QStringLiteral("OnEndAction=1"), QStringLiteral("XMLShunkSize=2")});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    EXPECT_EQ(Calls("started").size(), 1);
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("DVBViewer is NOT running at start of import")));
    EXPECT_TRUE(log.contains(QStringLiteral("DVBViewer launched successfully")));
    EXPECT_TRUE(log.contains(QStringLiteral("DESTINATION: DVBViewer")));

    // Six programmes of the two channels DVBViewer has, in chunks of three (more than XMLShunkSize).
    const QStringList documents = StoredDocuments();
    ASSERT_EQ(documents.size(), 2) << LogText().toStdString();
    for (const QString& document : documents) {
        EXPECT_TRUE(document.startsWith(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><epg Generator=\"Tavo\" Version=\"0.7.5.2\">")));
        EXPECT_TRUE(document.endsWith(QStringLiteral("</programme></epg>")));
    }
    // A chunk holds one more programme than XMLShunkSize, so 2 gives chunks of 3, and the six
    // deliverable programmes split as 3 and 3.
    EXPECT_EQ(ProgrammesPerDocument(), (QList<int>{3, 3}));
    QList<QJsonObject> imports = Calls("EPGManager2.ImportEPG");
    ASSERT_EQ(imports.size(), 2);
    EXPECT_EQ(imports[0].value(QStringLiteral("programmes")).toInt(), 3);
    const QStringList first = ProgrammeElements(documents[0]);
    EXPECT_EQ(ChildText(first[0], QStringLiteral("title")), QStringLiteral(u"M\u00FCller &amp; S\u00F6hne \u2606"));
    // The schedule lists slots in channel order, so the first two programmes are the first slots
    // of Erste and ZDF.
    EXPECT_EQ(AttributeOf(first[0], QStringLiteral("channel")).toLongLong(), ErsteID);
    EXPECT_EQ(AttributeOf(first[1], QStringLiteral("channel")).toLongLong(), ZDFID);
    // None of the six may carry the id of the third pairing, which validation dropped.
    for (const QString& document : documents) {
        for (const QString& programme : ProgrammeElements(document))
            EXPECT_NE(AttributeOf(programme, QStringLiteral("channel")).toLongLong(), ZDFID + 1);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Chunks Sent: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("OSD Message: Import EPG Finished")));

    // OnEndAction 1 closes the DVBViewer this run launched.
    EXPECT_EQ(Commands(), QList<int>{12326});
    EXPECT_EQ(Calls("closed").size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Close request sent to DVBViewer")));
}

TEST_F(DVBViewerImport, OnEndActionZeroLeavesTheLaunchedDVBViewerRunning)
{
    WriteGuideAndPairings();
    // DeleteOldEPG=1 without XMLShunkSize, so all six programmes travel in one chunk.
    WriteDVBViewerConfig({QStringLiteral("OnEndAction=0"), QStringLiteral("DeleteOldEPG=1")});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    EXPECT_EQ(ProgrammesPerDocument(), QList<int>{6});
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("Deleting old external EPG: Success")));
    // The old EPG is deleted through a single SendMessage call, as the next test shows by its
    // position in the journal.
    EXPECT_EQ(Calls("SendMessage").size(), 1);
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_TRUE(Calls("closed").isEmpty());
    TDVBViewer dvbv;
    EXPECT_TRUE(dvbv.IsRunning());
}

// The old EPG is deleted right before the first chunk of the new one: a guide that is missing or empty keeps it.
TEST_F(DVBViewerImport, GuideMissingOrEmptyKeepsTheOldEPG)
{
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        // WriteGuideAndPairings also writes the pairings. The guide it writes is then removed, and
        // for the empty case it is replaced by a file of zero bytes.
        WriteGuideAndPairings();
        QFile::remove(DataFolder() + QStringLiteral("guide.xml"));
        if (!missing)
            WriteFile(DataFolder() + QStringLiteral("guide.xml"), QByteArray());
        // The journal is cleared so that the checks below see only this case's calls.
        QFile::remove(JournalFile());
        WriteDVBViewerConfig({QStringLiteral("OnEndAction=0"), QStringLiteral("DeleteOldEPG=1")});
        EXPECT_EQ(RunTavo(), 1) << LogText().toStdString();

        EXPECT_TRUE(Calls("SendMessage").isEmpty()) << LogText().toStdString();
        EXPECT_TRUE(Calls("EPGManager2.ImportEPG").isEmpty());
        EXPECT_FALSE(LogText().contains(QStringLiteral("Deleting old external EPG"))) << LogText().toStdString();
    }
}

// With a guide, the delete comes before the first chunk.
TEST_F(DVBViewerImport, OldEPGIsDeletedRightBeforeTheFirstChunk)
{
    WriteGuideAndPairings();
    WriteDVBViewerConfig(
        {QStringLiteral("OnEndAction=0"), QStringLiteral("DeleteOldEPG=1"), QStringLiteral("XMLShunkSize=2")});
    ASSERT_EQ(RunTavo(), 0) << LogText().toStdString();

    QStringList calls;
    for (const QJsonObject& entry : ReadJournal(JournalFile())) {
        const QString call = entry.value(QStringLiteral("call")).toString();
        // Only the delete and the imports are kept, so the order check ignores every other call.
        if (call == QLatin1String("SendMessage") || call == QLatin1String("EPGManager2.ImportEPG"))
            calls.append(call);
    }
    // The delete comes first, then the two chunks that XMLShunkSize=2 makes of the six programmes.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("SendMessage"), QStringLiteral("EPGManager2.ImportEPG"),
                                  QStringLiteral("EPGManager2.ImportEPG")}));
}

TEST_F(DVBViewerImport, DVBViewerClosedWhileTheLastChunkIsTakenInFailsTheRun)
{
    WriteGuideAndPairings();
    // One chunk, and a long pause after it in which DVBViewer is closed.
    WriteDVBViewerConfig(
        {QStringLiteral("OnEndAction=0"), QStringLiteral("XMLShunkSize=100"), QStringLiteral("XMLShunkDelay=3000")});
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // Started directly instead of through RunTavo, so the test can act while the run is still
    // going.
    run.start(TavoProgram, {QStringLiteral("-xImport")});
    ASSERT_TRUE(run.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // Polls the journal every 20 ms, for up to 30 s, until the one import has been taken in.
    while (Calls("EPGManager2.ImportEPG").isEmpty() && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_EQ(Calls("EPGManager2.ImportEPG").size(), 1);
    // The close arrives during the 3,000 ms XMLShunkDelay that follows the chunk.
    TDVBViewer().SendCommand(DVBViewerCmdClose);
    ASSERT_TRUE(run.waitForFinished(30000));

    EXPECT_EQ(run.exitCode(), 1);
    // The chunk taken in before the close is kept, even though the run fails.
    EXPECT_EQ(ProgrammesPerDocument(), QList<int>{6});
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: DVBViewer closed during operation"))) << LogText().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("OSD Message: Import EPG Finished")));
}

} // namespace

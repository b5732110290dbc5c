// The DVBViewer client against the stand-in, both as they run.
#include "ToolProcesses.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "core/UTranslations.h"
#include "delivery/DVBViewerServer_TLB.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// QCoreApplication keeps a reference to argc and uses argv, so both must outlive the application
// object created here during static initialisation.
int Argc = 1;
char Arg0[] = "delivery_dvbviewer_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// Every socket of these tests lives in a runtime folder of their own.
QTemporaryDir* RuntimeFolder = nullptr;

// The trailing slash matches the form in which ProgramFolder reports the folder.
const QString BinFolder = QDir(QStringLiteral(TAVO_BIN_DIR)).absolutePath() + QLatin1Char('/');

// Only the encoding declaration is rewritten. The text is already UTF-16 in a QString, but a
// document that still declares UTF-8 is refused (see the malformed-document test).
QString AsUtf16Document(const QByteArray& utf8Document)
{
    return QString::fromUtf8(utf8Document)
        .replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
}

class DVBViewerClientTest : public ::testing::Test
{
protected:
    // Set once before any test runs, so that every test in the suite resolves its sockets under
    // the same fresh folder.
    static void SetUpTestSuite()
    {
        RuntimeFolder = new QTemporaryDir;
        qputenv("XDG_RUNTIME_DIR", RuntimeFolder->path().toUtf8());
    }
    // Deleting the QTemporaryDir removes the folder and any sockets left in it.
    static void TearDownTestSuite()
    {
        delete RuntimeFolder;
        RuntimeFolder = nullptr;
    }

    void SetUp() override
    {
        ErrorType = 0;
        GlobalSettings() = TGlobalSettings();
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(DataFolder());
        ASSERT_TRUE(QFile::copy(DeliveryData + QStringLiteral("channels.json"), DataFolder() + "channels.json"));
    }

    void TearDown() override
    {
        dvbv.Disconnect();
        // A stand-in this test launched itself is not a child of the test: it is closed the way DVBViewer is.
        if (standin.Process().state() == QProcess::NotRunning && dvbv.IsRunning())
            dvbv.SendCommand(DVBViewerCmdClose);
    }

    // Ends with a slash because DataFolder on the client returns the folder in that form.
    QString DataFolder() const { return dir.filePath(QStringLiteral("dvbviewer")) + QLatin1Char('/'); }
    QString JournalFile() const { return dir.filePath(QStringLiteral("journal.jsonl")); }
    QString StoreFolder() const { return dir.filePath(QStringLiteral("imported")); }
    QList<QJsonObject> Calls(const char* call) const
    {
        return EntriesOf(ReadJournal(JournalFile()), QStringLiteral("call"), QLatin1String(call));
    }
    QStringList StandinArguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("--journal"), JournalFile(), QStringLiteral("--data-folder"), DataFolder(),
                           QStringLiteral("--store"),   StoreFolder()} +
               extra;
    }
    void StartStandin(const QStringList& extra = {})
    {
        // Start returns an empty value on failure. The assertion only ends this helper, not the
        // calling test.
        ASSERT_FALSE(standin.Start(StandinProgram, StandinArguments(extra)).isEmpty());
    }

    // Returns the message of a TavoException thrown by call, or an empty string when nothing is
    // thrown. Other exception types pass through.
    template <typename F> static QString RaisedMessage(F call)
    {
        try {
            call();
        } catch (const TavoException& e) {
            return e.Message();
        }
        return QString();
    }

    // Each test gets its own temporary folder. Declared before standin and dvbv, it is destroyed
    // after both, so no process or connection outlives its files.
    QTemporaryDir dir;
    TToolProcess standin;
    TDVBViewer dvbv;
};

TEST_F(DVBViewerClientTest, WithoutDVBViewerNothingAnswers)
{
    EXPECT_FALSE(dvbv.IsRunning());
    // Before any program runs, queries raise "not running", while DeleteOldEPG returns false
    // instead of raising and ErrorType stays 0.
    EXPECT_EQ(RaisedMessage([&] { dvbv.ProgramFolder(); }), QStringLiteral("DVBViewer is not running"));
    EXPECT_EQ(RaisedMessage([&] { dvbv.Connect(); }), QStringLiteral("DVBViewer is not running"));
    EXPECT_FALSE(dvbv.DeleteOldEPG());
    EXPECT_EQ(ErrorType, 0);
}

TEST_F(DVBViewerClientTest, RunningStandinReportsItsFolders)
{
    StartStandin();
    EXPECT_TRUE(dvbv.IsRunning());
    EXPECT_EQ(dvbv.ProgramFolder(), BinFolder);
    EXPECT_EQ(dvbv.DataFolder(), DataFolder());
}

TEST_F(DVBViewerClientTest, QuestionBoxIsAnsweredByTheRuleForItsTitle)
{
    StartStandin({QStringLiteral("--osd-rule"), QStringLiteral("Standby=no"), QStringLiteral("--osd-rule"),
                  QStringLiteral("Broken=fail")});
    // No rule matches this title, so the box times out and returns 0. The next title contains
    // Standby, takes the no rule and returns 1.
    EXPECT_EQ(dvbv.ShowQuestionBox(QStringLiteral("Tavo: Close DVBViewer in 5 min"), QStringLiteral("a"),
                                   QStringLiteral("b"), 5, QStringLiteral("NO")),
              0);
    EXPECT_EQ(dvbv.ShowQuestionBox(QStringLiteral("Tavo: Standby/Slumber in 300 min"), QString(), QString(), 300,
                                   QStringLiteral("NO")),
              1);
    EXPECT_TRUE(RaisedMessage([&] {
                    dvbv.ShowQuestionBox(QStringLiteral("Broken"), QString(), QString(), 1, QStringLiteral("OK"));
                }).startsWith(QLatin1String("OSD.QuestionBox failed: ")));
    const QList<QJsonObject> boxes = Calls("OSD.QuestionBox");
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0].value(QStringLiteral("line1")).toString(), QStringLiteral("a"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("line2")).toString(), QStringLiteral("b"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("timeout")).toInt(), 5);
    EXPECT_EQ(boxes[0].value(QStringLiteral("answer")).toString(), QStringLiteral("timeout"));
    EXPECT_EQ(boxes[1].value(QStringLiteral("answer")).toString(), QStringLiteral("no"));
}

TEST_F(DVBViewerClientTest, CommandsAreRecordedAndUnknownOnesRefused)
{
    StartStandin();
    dvbv.SendCommand(DVBViewerCmdHibernate);
    dvbv.SendCommand(DVBViewerCmdStandby);
    dvbv.SendCommand(DVBViewerCmdMinimize);
    EXPECT_EQ(RaisedMessage([&] { dvbv.SendCommand(999); }), QStringLiteral("SendCommand failed: unknown action 999"));
    const QList<QJsonObject> commands = Calls("SendCommand");
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[0].value(QStringLiteral("command")).toString(), QStringLiteral("hibernate"));
    EXPECT_EQ(commands[1].value(QStringLiteral("command")).toString(), QStringLiteral("standby"));
    EXPECT_EQ(commands[2].value(QStringLiteral("command")).toString(), QStringLiteral("minimize"));
    EXPECT_TRUE(dvbv.IsRunning());
}

TEST_F(DVBViewerClientTest, CloseEndsDVBViewerAndRaisesTheCloseEventOnTheConnection)
{
    StartStandin();
    dvbv.Connect();
    EXPECT_TRUE(dvbv.IsConnected());
    // Closing while connected sets the closed flag and ErrorType 7. After that, calls raise
    // "closed during operation" instead of "not running".
    dvbv.SendCommand(DVBViewerCmdClose);
    EXPECT_TRUE(standin.WaitForEnd());
    EXPECT_TRUE(dvbv.ClosedByDVBViewer());
    EXPECT_EQ(ErrorType, 7);
    EXPECT_EQ(RaisedMessage([&] { dvbv.ProgramFolder(); }), QStringLiteral("DVBViewer closed during operation"));
    EXPECT_FALSE(dvbv.IsRunning());
    EXPECT_EQ(Calls("closed").size(), 1);
}

TEST_F(DVBViewerClientTest, CloseWithoutAConnectionLeavesTheErrorAlone)
{
    StartStandin();
    // Without a connection no close event fires, so ErrorType stays 0 and no event is journaled.
    dvbv.SendCommand(DVBViewerCmdClose);
    EXPECT_TRUE(standin.WaitForEnd());
    EXPECT_EQ(ErrorType, 0);
    EXPECT_TRUE(Calls("event").isEmpty());
}

TEST_F(DVBViewerClientTest, ChannelListRowsAndFavouritesComeFromTheChannelFile)
{
    StartStandin();
    const TDVBViewerChannelTable table = dvbv.ChannelList();
    // Every row has 27 columns. Row 2 column 6 holds 4294901760, which is above the int range, so
    // it is read with toLongLong.
    ASSERT_EQ(table.Count, 4);
    ASSERT_EQ(table.Rows.size(), 4);
    for (const QVariantList& row : table.Rows)
        EXPECT_EQ(row.size(), 27);
    EXPECT_EQ(table.Rows[0][0].toString(), QStringLiteral("Astra 19.2E"));
    EXPECT_EQ(table.Rows[0][1].toString(), QStringLiteral("Das Erste HD"));
    EXPECT_EQ(table.Rows[0][2].toString(), QStringLiteral("ARD"));
    EXPECT_EQ(table.Rows[0][3].toInt(), 8);
    EXPECT_EQ(table.Rows[0][4].toInt(), 1);
    EXPECT_EQ(table.Rows[0][20].toInt(), 3);
    EXPECT_EQ(table.Rows[0][23].toInt(), 1019);
    EXPECT_EQ(table.Rows[0][25].toInt(), 1);
    EXPECT_EQ(table.Rows[0][26].toInt(), 10301);
    EXPECT_EQ(table.Rows[2][4].toInt(), 6);
    EXPECT_EQ(table.Rows[2][6].toLongLong(), 4294901760LL);
    EXPECT_EQ(table.Rows[2][7].toInt(), 0);

    // 2 * 2^29 + 3 * 2^16 + 10301, and for the tuner type 6 row 7 * 2^29 + SID 1 (its hash has a zero low half).
    EXPECT_TRUE(dvbv.IsFavorite(QStringLiteral("1073948733|Das Erste HD")));
    // A favourite key is the hash, a bar, and the channel name. The name must match whole, so Das
    // Erste fails against Das Erste HD, and a known hash with another name fails too.
    EXPECT_TRUE(dvbv.IsFavorite(QStringLiteral("3758096385|Stream One")));
    EXPECT_TRUE(dvbv.IsFavorite(QStringLiteral("1073741824|Listed Only")));
    EXPECT_FALSE(dvbv.IsFavorite(QStringLiteral("1073948733|Das Erste")));
    EXPECT_FALSE(dvbv.IsFavorite(QStringLiteral("1073741824|Bayern 3")));
}

TEST_F(DVBViewerClientTest, AWholeUtf16DocumentIsImportedAndStored)
{
    StartStandin();
    const QString document = AsUtf16Document(ReadFixture(QStringLiteral("good-chunk.xml")));
    dvbv.ImportEPG(document);
    const QList<QJsonObject> imports = Calls("EPGManager2.ImportEPG");
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(imports[0].value(QStringLiteral("programmes")).toInt(), 2);
    // The characters count is the QString length in UTF-16 units, which shows the document reached
    // the program uncut.
    EXPECT_EQ(imports[0].value(QStringLiteral("characters")).toInt(), document.size());
    QFile stored(StoreFolder() + QStringLiteral("/epg-0001.xml"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    // FF FE is the little-endian UTF-16 byte order mark. Everything after it is compared as UTF-16
    // units, so the stored file must hold the same text.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2),
              document);
}

TEST_F(DVBViewerClientTest, AMalformedDocumentReachesTheProgramAsARaisedCall)
{
    StartStandin();
    QStringList names = {QStringLiteral("line-break-between-programmes.xml"),
                         QStringLiteral("programme-without-channel.xml"),
                         QStringLiteral("children-out-of-order.xml"),
                         QStringLiteral("missing-closing-epg.xml"),
                         QStringLiteral("content-not-a-number.xml"),
                         QStringLiteral("start-not-a-time-text.xml"),
                         QStringLiteral("other-program-version.xml"),
                         QStringLiteral("foreign-element-in-epg.xml"),
                         QStringLiteral("unescaped-ampersand.xml")};
    // Each fixture breaks the document in a different way, and each must come back as a raised
    // call carrying this prefix.
    for (const QString& name : names) {
        const QString message = RaisedMessage([&] { dvbv.ImportEPG(AsUtf16Document(ReadFixture(name))); });
        EXPECT_TRUE(message.startsWith(QLatin1String("EPGManager2.ImportEPG failed: "))) << name.toStdString();
    }
    // DVBViewer takes UTF-16 documents only.
    EXPECT_FALSE(RaisedMessage([&] {
                     dvbv.ImportEPG(QString::fromUtf8(ReadFixture(QStringLiteral("good-chunk.xml"))));
                 }).isEmpty());
    // Every attempt reaches the program and is journaled, but none of them is stored, and the
    // program keeps running.
    EXPECT_EQ(Calls("EPGManager2.ImportEPG").size(), names.size() + 1);
    EXPECT_FALSE(QDir(StoreFolder()).exists(QStringLiteral("epg-0001.xml")));
    EXPECT_TRUE(dvbv.IsRunning());
}

TEST_F(DVBViewerClientTest, ARefusedImportRaisesToo)
{
    StartStandin({QStringLiteral("--reject-import")});
    // With --reject-import even a well-formed document raises, and the refusal text follows the
    // prefix.
    EXPECT_EQ(RaisedMessage([&] { dvbv.ImportEPG(AsUtf16Document(ReadFixture(QStringLiteral("good-chunk.xml")))); }),
              QStringLiteral("EPGManager2.ImportEPG failed: the EPG import is refused"));
}

TEST_F(DVBViewerClientTest, DeleteOldEPGSendsTheWindowMessage)
{
    StartStandin();
    EXPECT_TRUE(dvbv.DeleteOldEPG());
    const QList<QJsonObject> messages = Calls("SendMessage");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].value(QStringLiteral("class")).toString(), QStringLiteral("TfrmMain"));
    EXPECT_EQ(messages[0].value(QStringLiteral("title")).toString(), QStringLiteral("DVB Viewer"));
    EXPECT_EQ(messages[0].value(QStringLiteral("message")).toInt(), 45762);
    EXPECT_EQ(messages[0].value(QStringLiteral("wparam")).toInt(), 8981);
    EXPECT_EQ(messages[0].value(QStringLiteral("lparam")).toInt(), 4);
}

TEST_F(DVBViewerClientTest, DeleteOldEPGFailsWhenDVBViewerAnswersOtherThanOne)
{
    StartStandin({QStringLiteral("--delete-epg-result"), QStringLiteral("0")});
    // Any result other than 1 from the program makes DeleteOldEPG return false.
    EXPECT_FALSE(dvbv.DeleteOldEPG());
}

TEST_F(DVBViewerClientTest, LaunchStartsTheProgramAndWaitsUntilItRuns)
{
    QString error;
    // Launch takes the arguments as one string, so the list is joined with spaces.
    ASSERT_TRUE(dvbv.Launch(StandinProgram, StandinArguments().join(QLatin1Char(' ')), &error)) << error.toStdString();
    EXPECT_TRUE(dvbv.IsRunning());
    EXPECT_EQ(dvbv.DataFolder(), DataFolder());
    // Already running: nothing more is started.
    EXPECT_TRUE(dvbv.Launch(StandinProgram, StandinArguments().join(QLatin1Char(' ')), &error));
    // The second Launch sees the program running and starts nothing, so started is journaled only
    // once.
    EXPECT_EQ(Calls("started").size(), 1);
}

TEST_F(DVBViewerClientTest, LaunchFailsForAMissingProgramAndOnTimeOut)
{
    QString error;
    // The missing program's error starts with the execute error code.
    EXPECT_FALSE(dvbv.Launch(dir.filePath(QStringLiteral("no-such-program")), QString(), &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("ExecuteFile error code: "))) << error.toStdString();

    GlobalSettings().LaunchDVBViewerTimeOut = 0;
    // /bin/true exits at once and never reports as running. With a time-out of 0, Launch gives the
    // time-out error.
    EXPECT_FALSE(dvbv.Launch(QStringLiteral("/bin/true"), QString(), &error));
    EXPECT_EQ(error, QStringLiteral("TimeOut error - You can increase the limit in Tavo Options"));
}

TEST_F(DVBViewerClientTest, CloseRequestAsksUntilDVBViewerIsGoneOrCancelled)
{
    StartStandin();
    QStringList asked;
    // The callback receives the request text. Returning false cancels the request, and
    // RequestDVBViewerClose then returns false.
    EXPECT_FALSE(RequestDVBViewerClose(dvbv, [&](const QString& text) {
        asked.append(text);
        return false;
    }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Please close running DVBViewer.")});
    // Returning true after the program has ended makes RequestDVBViewerClose return true.
    EXPECT_TRUE(RequestDVBViewerClose(dvbv, [&](const QString&) {
        dvbv.SendCommand(DVBViewerCmdClose); // the user closes DVBViewer, then answers OK
        standin.WaitForEnd();
        return true;
    }));
    EXPECT_FALSE(dvbv.IsRunning());
}

class OSDMessageTest : public DVBViewerClientTest
{
protected:
    // Different progress and error time-outs (7 and 9) show which setting each box used.
    // SetDVBViewerAccess points the global OSD functions at this fixture's client, and logging
    // starts after that.
    void SetUp() override
    {
        DVBViewerClientTest::SetUp();
        LoadTranslations(DeliveryData, QStringLiteral("Testing.xml"));
        GlobalSettings().ProgressMessagesTimeout = 7;
        GlobalSettings().ErrorMessagesTimeout = 9;
        SetDVBViewerAccess(&dvbv);
        StartLog(true);
    }
    void TearDown() override
    {
        // The steps run in reverse order of SetUp, so the global access is cleared before the base
        // TearDown disconnects dvbv, which is destroyed afterwards.
        DiscardLog();
        SetDVBViewerAccess(nullptr);
        DVBViewerClientTest::TearDown();
    }

    bool Logged(const QString& message) const
    {
        // A match on the end of the line, after a space, ignores whatever prefix each log line
        // carries.
        for (const QString& line : LogLines()) {
            if (line.endsWith(QLatin1Char(' ') + message))
                return true;
        }
        return false;
    }
};

TEST_F(OSDMessageTest, ProgressAndErrorMessagesAreTranslatedAndShown)
{
    StartStandin();
    ShowOSDMessage(QStringLiteral("Import EPG Finished"), QStringLiteral("Success!"));
    ShowOSDError(QStringLiteral("Import EPG Error"), QStringLiteral("Inspect LOG file"));
    ShowOSDMessage(QStringLiteral("Starting EPG Grabber(s)"));
    const QList<QJsonObject> boxes = Calls("OSD.QuestionBox");
    ASSERT_EQ(boxes.size(), 3);
    // Progress boxes use the plain title, while error boxes use the translated error title and the
    // error time-out.
    EXPECT_EQ(boxes[0].value(QStringLiteral("title")).toString(), QStringLiteral("Tavo"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("line1")).toString(), QStringLiteral("Import fertig"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("line2")).toString(), QStringLiteral("Erfolg!"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("timeout")).toInt(), 7);
    EXPECT_EQ(boxes[0].value(QStringLiteral("button")).toString(), QStringLiteral("OK"));
    EXPECT_EQ(boxes[1].value(QStringLiteral("title")).toString(), QStringLiteral("Tavo: FEHLER!"));
    EXPECT_EQ(boxes[1].value(QStringLiteral("line1")).toString(), QStringLiteral("Importfehler"));
    EXPECT_EQ(boxes[1].value(QStringLiteral("line2")).toString(), QStringLiteral("Protokoll ansehen"));
    EXPECT_EQ(boxes[1].value(QStringLiteral("timeout")).toInt(), 9);
    // A text the translation file lacks is shown empty.
    EXPECT_EQ(boxes[2].value(QStringLiteral("line1")).toString(), QString());
    // The log keeps the untranslated English text, one line per message line.
    EXPECT_TRUE(Logged(QStringLiteral("OSD Message: Import EPG Finished")));
    EXPECT_TRUE(Logged(QStringLiteral("OSD Message: Success!")));
    EXPECT_TRUE(Logged(QStringLiteral("OSD ErrorMessage: Import EPG Error")));
    EXPECT_TRUE(Logged(QStringLiteral("OSD ErrorMessage: Inspect LOG file")));
}

TEST_F(OSDMessageTest, ATimeOutOfZeroOnlyLogs)
{
    StartStandin();
    GlobalSettings().ProgressMessagesTimeout = 0;
    ShowOSDMessage(QStringLiteral("Import EPG Finished"));
    // A progress time-out of 0 skips the box, but the message is still logged.
    EXPECT_TRUE(Calls("OSD.QuestionBox").isEmpty());
    EXPECT_TRUE(Logged(QStringLiteral("OSD Message: Import EPG Finished")));
}

TEST_F(OSDMessageTest, AFailingBoxLogsFailed)
{
    StartStandin({QStringLiteral("--osd-answer"), QStringLiteral("fail")});
    ShowOSDError(QStringLiteral("Import EPG Error"));
    EXPECT_EQ(Calls("OSD.QuestionBox").size(), 1);
    // The failure is logged and not raised, so the test goes on after ShowOSDError.
    EXPECT_TRUE(Logged(QStringLiteral("Failed!")));
}

} // namespace

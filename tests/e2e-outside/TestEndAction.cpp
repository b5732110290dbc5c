// Runs the real program silently against the DVBViewer stand-in and checks the end action of a run: what
// DVBViewer is asked, what the log says and what reaches the power command (a recorder; nothing is ever
// suspended).
#include "../delivery/ToolProcesses.h"
#include "../e2e/TavoRun.h"

#include "core/UTextFile.h"
#include "delivery/DVBViewerServer_TLB.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Argc and Argv have static storage because QCoreApplication keeps a reference to them for its
// whole lifetime; the application object is created once during static initialization and shared
// by every test in this file.
int Argc = 1;
char Arg0[] = "e2e_outside_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// TAVO_BIN_DIR is a build-time string macro, joined with the literal to give the path of the
// program under test.
const QString Tavo = QStringLiteral(TAVO_BIN_DIR "/tavo");

class EndActionTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary tree of data, DVBViewer data and runtime folders, a
    // power-command recorder and an environment for the program, so no run sees another's files.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(DataFolder());
        QDir().mkpath(DVBViewerDataFolder());
        QDir().mkpath(RuntimeFolder());
        // The XDG base directory rules expect a runtime directory that only its owner can access.
        QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // This process talks to the same stand-in as the program does.
        qputenv("XDG_RUNTIME_DIR", RuntimeFolder().toUtf8());
        // The recorder appends its arguments as one line per call to power.txt, so a run asking to
        // suspend leaves exactly "suspend\n" and a run without a power call leaves no file.
        const QString script = dir.filePath(QStringLiteral("power.sh"));
        QFile recorder(script);
        ASSERT_TRUE(recorder.open(QIODevice::WriteOnly));
        recorder.write("#!/bin/sh\necho \"$@\" >> '" + PowerFile().toUtf8() + "'\n");
        recorder.close();
        recorder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program inherits this process's environment, redirected to the private folders, with
        // a 20 ms timer tick and no display, so it runs silently on the minimal platform plugin.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVO_DATA_DIR"), DataFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        env.insert(QStringLiteral("TAVO_POWER_COMMAND"), script);
        env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("20"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    }

    void TearDown() override
    {
        // A stand-in the program launched is no child of this test: it is closed as DVBViewer is.
        TDVBViewer dvbv;
        try {
            if (standin.Process().state() == QProcess::NotRunning && dvbv.IsRunning())
                dvbv.SendCommand(DVBViewerCmdClose);
        } catch (const std::exception&) {
            // It was already on its way out.
        }
    }

    QString DataFolder() const { return dir.filePath(QStringLiteral("data")); }
    QString DVBViewerDataFolder() const { return dir.filePath(QStringLiteral("dvbviewer")) + QLatin1Char('/'); }
    QString RuntimeFolder() const { return dir.filePath(QStringLiteral("run")); }
    QString PowerFile() const { return dir.filePath(QStringLiteral("power.txt")); }
    QString JournalFile() const { return dir.filePath(QStringLiteral("journal.jsonl")); }
    QStringList StandinArguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("--journal"), JournalFile(), QStringLiteral("--data-folder"),
                           DVBViewerDataFolder()} +
               extra;
    }

    // The fixed keys come first, then the caller's Globals lines, then any extra sections, all
    // with CRLF line ends. SleepWarningTimeout=2 and CloseDVBViewerWarningTimeout=3 appear as "in
    // 2 min" and "in 3 min" in the warning titles the tests expect.
    void WriteConfig(const QString& globals, const QString& extraSections = QString())
    {
        const QString text = QStringLiteral("[Globals]\r\nDVBViewerFileName=") + StandinProgram +
                             QStringLiteral("\r\nDVBViewerDataFolder=") + DVBViewerDataFolder() +
                             QStringLiteral("\r\nSleepWarningTimeout=2\r\nCloseDVBViewerWarningTimeout=3\r\n") +
                             globals + QStringLiteral("\r\n") + extraSections;
        // Opening WriteOnly truncates, so each call replaces the whole configuration.
        QFile file(DataFolder() + QStringLiteral("/Config.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    void StartStandin(const QStringList& extra = {})
    {
        ASSERT_FALSE(standin.Start(StandinProgram, StandinArguments(extra), env).isEmpty());
    }

    // The program gets 60 seconds, enough for warnings that count down on a 20 ms tick.
    int RunTavo(const QStringList& arguments) { return RunTavoProcess(Tavo, env, arguments, 60000); }

    // The messages of the log, without their time stamps.
    QStringList LogMessages() const { return LogFileMessages(DataFolder() + QStringLiteral("/Tavo.LOG")); }

    // The log from "ExecuteEndAction called" on.
    QStringList EndActionLines() const
    {
        const QStringList messages = LogMessages();
        // indexOf finds the first occurrence; when the end action never started it returns -1 and
        // the result is empty, so such a run fails every comparison with a non-empty list.
        const qsizetype start = messages.indexOf(QStringLiteral("ExecuteEndAction called"));
        return start < 0 ? QStringList() : messages.mid(start);
    }

    QByteArray PowerRequests() const
    {
        QFile file(PowerFile());
        // A missing file means the power command was never called and yields an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QList<QJsonObject> Calls(const char* call) const
    {
        return EntriesOf(ReadJournal(JournalFile()), QStringLiteral("call"), QLatin1String(call));
    }

    QList<int> Commands() const
    {
        QList<int> actions;
        for (const QJsonObject& entry : Calls("SendCommand"))
            actions.append(entry.value(QStringLiteral("action")).toInt());
        return actions;
    }

    // QTemporaryDir removes the directory and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QProcessEnvironment env;
    TToolProcess standin;
};

TEST_F(EndActionTest, WakeUpWithoutDVBViewerPutsThePCToSleep)
{
    const struct
    {
        const char* Action;
        QByteArray Request;
    } cases[] = {{"-eStandby", "suspend\n"}, {"-eHibernate", "hibernate\n"}, {"-eNone", ""}};
    // The recorder appends and the log grows across runs, so both files are removed before each
    // case to check each run on its own. With "-eNone" the power file must stay absent.
    for (const auto& c : cases) {
        QFile::remove(PowerFile());
        QFile::remove(DataFolder() + QStringLiteral("/Tavo.LOG"));
        WriteConfig(QString());
        EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QLatin1String(c.Action)}), 0) << c.Action;
        EXPECT_EQ(PowerRequests(), c.Request) << c.Action;
        const QStringList messages = LogMessages();
        EXPECT_TRUE(messages.contains(QStringLiteral("Good morning?, at your service!")));
        EXPECT_TRUE(messages.contains(QStringLiteral("WakeUp PC: RunMode = WakeUp")));
        EXPECT_TRUE(messages.contains(QStringLiteral("Time for a sleep?: Executing EndAction")));
        // Without DVBViewer nothing follows the first end-action line, for any of the three
        // actions.
        EXPECT_EQ(EndActionLines(), QStringList{QStringLiteral("ExecuteEndAction called")}) << c.Action;
    }
}

TEST_F(EndActionTest, WakeUpWithDVBViewerAsksItToStandByWhenTheWarningTimesOut)
{
    WriteConfig(QString());
    StartStandin({QStringLiteral("--osd-answer"), QStringLiteral("timeout")});
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 0);

    const QList<QJsonObject> boxes = Calls("OSD.QuestionBox");
    ASSERT_EQ(boxes.size(), 1);
    // The 2 in the title and in the timeout comes from SleepWarningTimeout=2 in WriteConfig.
    EXPECT_EQ(boxes[0].value(QStringLiteral("title")).toString(), QStringLiteral("Tavo: Standby/Slumber in 2 min"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("line1")).toString(), QStringLiteral("(OSD-Exit/OSD-Menu: Do it now!)"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("line2")).toString(), QStringLiteral("Do you want this?"));
    EXPECT_EQ(boxes[0].value(QStringLiteral("timeout")).toInt(), 2);
    EXPECT_EQ(boxes[0].value(QStringLiteral("button")).toString(), QStringLiteral("NO"));
    // Timing out counts as yes: the program sends exactly one command.
    EXPECT_EQ(Commands(), QList<int>{12324});
    EXPECT_EQ(EndActionLines(),
              (QStringList{QStringLiteral("ExecuteEndAction called"), QStringLiteral("DVBViewer is running"),
                           QStringLiteral("Displaying EndAction OSD warning: Standby/Slumber"),
                           QStringLiteral("OSD warning window closed, DoEndAction = True"),
                           QStringLiteral("Standby request sent to DVBViewer"), QStringLiteral("EndAction executed")}));
    EXPECT_TRUE(PowerRequests().isEmpty());
    // Standby is DVBViewer's to do: it keeps running here.
    EXPECT_EQ(standin.Process().state(), QProcess::Running);
}

// Answering no suppresses every command, even the close that OnEndAction=2 would add.
TEST_F(EndActionTest, AnsweringNoLeavesDVBViewerAndThePCAlone)
{
    WriteConfig(QStringLiteral("OnEndAction=2"));
    StartStandin({QStringLiteral("--osd-rule"), QStringLiteral("Standby/Slumber=no")});
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eStandby")}), 0);
    EXPECT_EQ(Calls("OSD.QuestionBox").size(), 1);
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_EQ(EndActionLines().last(), QStringLiteral("OSD warning window closed, DoEndAction = False"));
    EXPECT_TRUE(PowerRequests().isEmpty());
}

TEST_F(EndActionTest, OnEndActionTwoAlwaysClosesDVBViewer)
{
    WriteConfig(QStringLiteral("OnEndAction=2"));
    StartStandin();
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0"), QStringLiteral("-eHibernate")}), 0);
    EXPECT_EQ(Calls("OSD.QuestionBox").value(0).value(QStringLiteral("title")).toString(),
              QStringLiteral("Tavo: Hibernate/Slumber in 2 min"));
    EXPECT_EQ(Commands(), (QList<int>{12323, 12326}));
    EXPECT_TRUE(standin.WaitForEnd());
    // mid(4) skips the four lines that come before the request, the same four the standby test
    // lists.
    EXPECT_EQ(EndActionLines().mid(4),
              (QStringList{QStringLiteral("Hibernate request sent to DVBViewer"),
                           QStringLiteral("Close request sent to DVBViewer"), QStringLiteral("EndAction executed")}));
}

TEST_F(EndActionTest, OnEndActionTwoClosesDVBViewerEvenWithoutAnEndAction)
{
    WriteConfig(QStringLiteral("OnEndAction=2"));
    StartStandin();
    // Without -e the only warning is for closing, timed by CloseDVBViewerWarningTimeout=3.
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);
    EXPECT_EQ(Calls("OSD.QuestionBox").value(0).value(QStringLiteral("title")).toString(),
              QStringLiteral("Tavo: Close DVBViewer in 3 min"));
    EXPECT_EQ(Commands(), QList<int>{12326});
    EXPECT_TRUE(standin.WaitForEnd());
    EXPECT_TRUE(PowerRequests().isEmpty());
}

// With OnEndAction=1, a DVBViewer that was already running before the run gets no warning and no
// command, and the log stops after "DVBViewer is running".
TEST_F(EndActionTest, OnEndActionOneLeavesADVBViewerThisRunDidNotLaunch)
{
    WriteConfig(QStringLiteral("OnEndAction=1"));
    StartStandin();
    EXPECT_EQ(RunTavo({QStringLiteral("-xWakeUp"), QStringLiteral("-t0")}), 0);
    EXPECT_TRUE(Calls("OSD.QuestionBox").isEmpty());
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_EQ(EndActionLines(),
              (QStringList{QStringLiteral("ExecuteEndAction called"), QStringLiteral("DVBViewer is running")}));
}

TEST_F(EndActionTest, OnEndActionOneClosesTheDVBViewerTheImportLaunched)
{
    // An empty guide is enough to make the import start DVBViewer when none is running.
    const QString xmltv = dir.filePath(QStringLiteral("guide.xml"));
    QFile guide(xmltv);
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv></tv>");
    guide.close();
    WriteConfig(QStringLiteral("OnEndAction=1\r\nProgressMessagesTimeout=0\r\nErrorMessagesTimeout=0\r\n"
                               "DVBViewerParameters=") +
                    StandinArguments().join(QLatin1Char(' ')),
                QStringLiteral("[Job0]\r\nXMLTVData=") + xmltv + QStringLiteral("\r\n"));
    // The exit code of the import is not checked; only the launch and close are.
    RunTavo({QStringLiteral("-xImport")});

    const QStringList messages = LogMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("DVBViewer is NOT running at start of import")));
    EXPECT_TRUE(messages.contains(QStringLiteral("DVBViewer launched successfully")));
    // One "started" entry shows that only the instance the program launched ran.
    EXPECT_EQ(Calls("started").size(), 1);
    EXPECT_EQ(Calls("OSD.QuestionBox").value(0).value(QStringLiteral("title")).toString(),
              QStringLiteral("Tavo: Close DVBViewer in 3 min"));
    EXPECT_EQ(Commands(), QList<int>{12326});
    // The stand-in that tavo launched ends on its own after the close command; give it the time to say so.
    QElapsedTimer clock;
    clock.start();
    // That instance is not a child of this test, so its end is seen only through the journal,
    // polled every 50 ms for at most 10 seconds.
    while (Calls("closed").isEmpty() && clock.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_EQ(Calls("closed").size(), 1);
    EXPECT_TRUE(EndActionLines().contains(QStringLiteral("Close request sent to DVBViewer")));
    EXPECT_TRUE(PowerRequests().isEmpty());
}

} // namespace

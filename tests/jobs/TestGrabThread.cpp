/*
 * Runs grabber programs through TGrabThread and TSilentGrabThread, using shell scripts written
 * into a temporary data folder, and checks the lines, statuses, error types and files that result.
 * The scripts record what they saw, such as arguments, working folder or a child's pid, in files
 * the test then reads. Some scripts wait for marker files that a TLineCollector callback writes,
 * which shows that output is handed over while the grabber still runs. TStdoutCapture points the
 * test process's stdout at a temporary file, to show that grabber output never reaches it.
 * Time-limit cases set TAVO_GRABBER_TIME_LIMIT and unset it afterwards.
 */
#include "../ProcessGone.h"
#include "jobs/UGrabThread.h"

#include "TestSupport.h"
#include "core/ULog.h"
#include "core/URunState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct GrabThreadTest : ::testing::Test
{
    void SetUp() override
    {
        EnsureApplication();
        ErrorType = 0;
        Silent = false;
    }

    // Runs one grabber to its end and returns the collected lines; the empty workingDir default is
    // passed on as it is.
    QStringList Run(const QString& program, const QString& parameters, const QString& workingDir = QString())
    {
        TLineCollector lines;
        TGrabThread thread(program, parameters, workingDir, &lines);
        RunToEnd(thread);
        return lines.Lines;
    }

    TTempDataFolder folder;
};

TEST_F(GrabThreadTest, BareNameRunsFromTheDataFolderWithArgumentsSplitWithoutAShell)
{
    // The script appends each argument it receives, in brackets and one per line, to args.txt next
    // to itself.
    folder.WriteFile(QStringLiteral("grab.sh"),
                     "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> \"$(dirname \"$0\")/args.txt\"; done\n", true);
    const QString path = folder.FilePath(QStringLiteral("grab.sh"));
    // A bare name is looked up in the data folder; the Running and Finished lines show the full
    // path.
    const QStringList lines = Run(QStringLiteral("grab.sh"), QStringLiteral("--out \"my tv.xml\" $HOME;ls"));
    EXPECT_EQ(ErrorType, 0);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Running: ") + path,
                                  QStringLiteral("   Parameters: --out \"my tv.xml\" $HOME;ls"),
                                  QStringLiteral("Finished: ") + path}));
    // No shell ran: the quotes grouped, nothing was expanded or split at the semicolon.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("args.txt")), QByteArray("[--out]\n[my tv.xml]\n[$HOME;ls]\n"));
}

TEST_F(GrabThreadTest, NonZeroExitWithoutOutputStillSucceedsWithAWarning)
{
    folder.WriteFile(QStringLiteral("fails.sh"), "#!/bin/sh\nexit 3\n", true);
    const QString path = folder.FilePath(QStringLiteral("fails.sh"));
    const QStringList lines = Run(path, QString());
    EXPECT_EQ(ErrorType, 0);
    // Four lines in all: Running, Parameters, the warning and Finished; exit code 3 with no output
    // still leaves ErrorType at 0.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(2), QStringLiteral("WARNING: Grabber exit code 3: ") + path);
    EXPECT_EQ(lines.at(3), QStringLiteral("Finished: ") + path);
}

TEST_F(GrabThreadTest, WorkingDirectoryIsUsed)
{
    QDir().mkpath(folder.FilePath(QStringLiteral("work")));
    folder.WriteFile(QStringLiteral("pwd.sh"), "#!/bin/sh\npwd > where.txt\n", true);
    Run(QStringLiteral("pwd.sh"), QString(), folder.FilePath(QStringLiteral("work")));
    EXPECT_EQ(ErrorType, 0);
    // pwd writes into the folder it runs in, so where.txt is found under work only if the working
    // folder was applied; canonicalPath evens out symlinked paths.
    EXPECT_EQ(QDir(QString::fromUtf8(folder.ReadFile(QStringLiteral("work/where.txt")).trimmed())).canonicalPath(),
              QDir(folder.FilePath(QStringLiteral("work"))).canonicalPath());
}

TEST_F(GrabThreadTest, MissingProgramIsFileNotFound)
{
    const QStringList lines = Run(QStringLiteral("no-such-grabber"), QStringLiteral("-x"));
    EXPECT_EQ(ErrorType, 15);
    // A single line: the bare name resolved in the data folder, and no Running line before it.
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR-File not found: ") +
                                 folder.FilePath(QStringLiteral("no-such-grabber"))});
}

// What keeps a grabber from starting is said in words, on the error line and as the reason of the failure.
TEST_F(GrabThreadTest, ProgramThatCannotBeStartedIsALaunchFailureThatSaysWhy)
{
    folder.WriteFile(QStringLiteral("not-executable.sh"), "#!/bin/sh\nexit 0\n", false);
    folder.WriteFile(QStringLiteral("ok.sh"), "#!/bin/sh\nexit 0\n", true);
    // Three launch failures: a script written without the execute permission (the false argument),
    // an absolute working folder that does not exist, and a relative one, which the message shows
    // resolved in the data folder.
    const struct
    {
        const char* Program;
        const char* WorkingDir;
        QString Reason;
    } cases[] = {
        {"not-executable.sh", "",
         QStringLiteral("the program is not executable (it lacks the permission to run): ") +
             folder.FilePath(QStringLiteral("not-executable.sh"))},
        {"ok.sh", "/no/such/folder", QStringLiteral("its working folder does not exist: /no/such/folder")},
        {"ok.sh", "missing-work",
         QStringLiteral("its working folder does not exist: ") + folder.FilePath(QStringLiteral("missing-work"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program + std::string(" in ") + c.WorkingDir);
        ErrorType = 0;
        const QString path = folder.FilePath(QLatin1String(c.Program));
        TLineCollector lines;
        TGrabThread thread(path, QString(), QLatin1String(c.WorkingDir), &lines);
        RunToEnd(thread);
        EXPECT_EQ(ErrorType, 12);
        // After the launch error come a second Running line and "produced an error", five lines in
        // all.
        EXPECT_EQ(lines.Lines,
                  (QStringList{QStringLiteral("Running: ") + path, QStringLiteral("   Parameters: "),
                               QStringLiteral("ERROR-Failed to launch grabber: ") + c.Reason,
                               QStringLiteral("Running: ") + path, QStringLiteral("  produced an error")}));
        EXPECT_EQ(thread.FailureReason(), QStringLiteral("the grabber could not be started: ") + c.Reason);
    }
}

// Without a working folder of its own the grabber runs in the data folder, wherever the program was started; a
// relative working folder is taken in the data folder too.
TEST_F(GrabThreadTest, GrabberRunsInTheDataFolderUnlessTheJobNamesAFolder)
{
    // The process moves to an unrelated folder first, so a grabber run in the process's current
    // folder would leave where.txt there.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    QDir().mkpath(folder.FilePath(QStringLiteral("work")));
    folder.WriteFile(QStringLiteral("pwd.sh"), "#!/bin/sh\npwd > where.txt\n", true);
    Run(QStringLiteral("pwd.sh"), QString());
    Run(QStringLiteral("pwd.sh"), QString(), QStringLiteral("work"));
    // Restored before the checks, since elsewhere is removed when the test ends.
    QDir::setCurrent(before);
    EXPECT_EQ(ErrorType, 0);
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("where.txt"))));
    EXPECT_EQ(QDir(QString::fromUtf8(folder.ReadFile(QStringLiteral("where.txt")).trimmed())).canonicalPath(),
              QDir(folder.Path()).canonicalPath());
    EXPECT_EQ(QDir(QString::fromUtf8(folder.ReadFile(QStringLiteral("work/where.txt")).trimmed())).canonicalPath(),
              QDir(folder.FilePath(QStringLiteral("work"))).canonicalPath());
}

// The status follows the grabber: its last line, and a line it is still rewriting (a progress counter). Each step
// waits until the status has shown the one before, since only the latest status is handed over.
TEST_F(GrabThreadTest, StatusShowsTheGrabbersLastLineAndALineStillBeingWritten)
{
    // The script prints a line, waits up to 1000 × 0.01 s = 10 s for the file "one", prints two
    // progress states that end in carriage returns and no newline, waits for "two", then prints
    // done.
    folder.WriteFile(QStringLiteral("steps.sh"),
                     "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                     "wait_for() { i=0; while [ ! -e \"$1\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; }\n"
                     "echo 'fetching day 1'\nwait_for one\n"
                     "printf 'download 10%%\\rdownload 20%%\\r'\nwait_for two\necho done\n",
                     true);
    TLineCollector lines;
    // Writing each marker when its status appears lets the script go on; if a status were never
    // shown, the script would wait its full 10 s and the checks below would fail.
    lines.OnStatus = [this](const QString& status) {
        if (status == QStringLiteral("fetching day 1"))
            folder.WriteFile(QStringLiteral("one"), QByteArray());
        if (status == QStringLiteral("download 20%"))
            folder.WriteFile(QStringLiteral("two"), QByteArray());
    };
    TGrabThread thread(QStringLiteral("steps.sh"), QString(), QString(), &lines);
    RunToEnd(thread);
    EXPECT_EQ(ErrorType, 0);
    EXPECT_TRUE(lines.Statuses.contains(QStringLiteral("fetching day 1")));
    EXPECT_TRUE(lines.Statuses.contains(QStringLiteral("download 20%")));
    ASSERT_FALSE(lines.Statuses.isEmpty());
    EXPECT_EQ(lines.Statuses.last(), QStringLiteral("done"));
    // The text takes the line as a terminal shows it at its end: the counter was written over.
    EXPECT_EQ(lines.Lines.mid(2),
              (QStringList{QStringLiteral("   fetching day 1"), QStringLiteral("   done"),
                           QStringLiteral("Finished: ") + folder.FilePath(QStringLiteral("steps.sh"))}));

    // With HideGrabber the status is one fixed line naming the script, with none of its output.
    TLineCollector hidden;
    TGrabThread quiet(QStringLiteral("steps.sh"), QString(), QString(), &hidden);
    quiet.HideGrabber = true;
    RunToEnd(quiet);
    EXPECT_EQ(hidden.Statuses, QStringList{QStringLiteral("Running steps.sh (its output is hidden)")});
}

TEST_F(GrabThreadTest, GrabberPastItsTimeLimitIsEndedAndTheGrabFails)
{
    // A 1 s limit on a script that would sleep 30 s; the run must end in under 10 s.
    qputenv("TAVO_GRABBER_TIME_LIMIT", "1");
    folder.WriteFile(QStringLiteral("slow.sh"), "#!/bin/sh\nexec sleep 30\n", true);
    const QString path = folder.FilePath(QStringLiteral("slow.sh"));
    QElapsedTimer clock;
    clock.start();
    const QStringList lines = Run(path, QString());
    qunsetenv("TAVO_GRABBER_TIME_LIMIT");
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(ErrorType, 13);
    // After the time-limit error come a second Running line and "produced an error".
    EXPECT_EQ(lines.mid(2),
              (QStringList{QStringLiteral("ERROR: The grabber did not end within 1 s and was stopped: ") + path,
                           QStringLiteral("Running: ") + path, QStringLiteral("  produced an error")}));
}

TEST_F(GrabThreadTest, AStoppedGrabberTakesWhatItStartedWithIt)
{
    // The grabber starts a helper of its own and waits for it, as a grabber waiting for a download would.
    folder.WriteFile(QStringLiteral("parent.sh"),
                     "#!/bin/sh\nsleep 300 &\necho $! > \"$(dirname \"$0\")/child.pid\"\nwait\n", true);
    const QString path = folder.FilePath(QStringLiteral("parent.sh"));
    const struct
    {
        const char* Name;
        bool TimeLimit;
        int ErrorType;
    } cases[] = {{"time limit", true, 13}, {"stop request", false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ErrorType = 0;
        // Removed so the wait below cannot read a pid left by the previous case.
        QFile::remove(folder.FilePath(QStringLiteral("child.pid")));
        if (c.TimeLimit)
            qputenv("TAVO_GRABBER_TIME_LIMIT", "1");
        TLineCollector lines;
        TGrabThread thread(path, QString(), QString(), &lines);
        bool ended = false;
        // RunToEnd is not used: the test needs the thread running while it reads the pid and, in
        // the second case, asks it to stop.
        QObject::connect(&thread, &QThread::finished, &thread, [&] { ended = true; });
        thread.Start();
        // Waits for a non-empty child.pid, or for the thread to end, so a script that ends early
        // cannot hang the test.
        WaitFor([&] { return ended || QFileInfo(folder.FilePath(QStringLiteral("child.pid"))).size() > 0; });
        const pid_t child = folder.ReadFile(QStringLiteral("child.pid")).trimmed().toInt();
        // Signal 0 only checks that the process exists.
        EXPECT_EQ(kill(child, 0), 0) << "the helper runs while the grabber does";
        if (!c.TimeLimit)
            thread.requestInterruption();
        WaitFor([&] { return ended; });
        thread.wait();
        qunsetenv("TAVO_GRABBER_TIME_LIMIT");
        // This comes after the variable is unset, so a failing ASSERT cannot leave the time limit
        // set for later cases.
        ASSERT_GT(child, 0);
        EXPECT_EQ(ErrorType, c.ErrorType);
        EXPECT_TRUE(ProcessGone(child, 1000)) << "the grabber's helper " << child << " outlived it";
        // A helper that survived is killed here so it does not outlive the test.
        if (!ProcessGone(child, 0))
            kill(child, SIGKILL);
    }
}

TEST_F(GrabThreadTest, SilentVariantWritesTheLog)
{
    DiscardLog();
    StartLog(true);
    folder.WriteFile(QStringLiteral("ok.sh"), "#!/bin/sh\nexit 0\n", true);
    // The silent variant takes no collector; its lines can only be found in the log.
    TSilentGrabThread thread(QStringLiteral("ok.sh"), QString(), QString());
    RunToEnd(thread);
    const QString log = LogLines().join(QLatin1Char('\n'));
    DiscardLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Finished: ") + folder.FilePath(QStringLiteral("ok.sh"))));
}

// Points this test program's own standard output at a file while it lives; Take returns what was written.
class TStdoutCapture
{
public:
    // Flushes stdout first, so text already buffered still goes to the real output; then keeps a
    // duplicate of descriptor 1 in FSaved and points descriptor 1 at the file.
    TStdoutCapture()
    {
        EXPECT_TRUE(FFile.open());
        std::fflush(stdout);
        FSaved = dup(STDOUT_FILENO);
        dup2(FFile.handle(), STDOUT_FILENO);
    }
    ~TStdoutCapture() { Take(); }
    // Restores stdout only once: FSaved of -1 marks the capture as ended, so the destructor's call
    // after an explicit Take returns an empty array.
    QByteArray Take()
    {
        if (FSaved < 0)
            return QByteArray();
        // Flushed before restoring, so text still in stdio's buffer lands in the file and not on
        // the real output.
        std::fflush(stdout);
        dup2(FSaved, STDOUT_FILENO);
        close(FSaved);
        FSaved = -1;
        // Reads from the start, because the writes through descriptor 1 left the position at the
        // end.
        FFile.seek(0);
        return FFile.readAll();
    }

private:
    QTemporaryFile FFile;
    int FSaved = -1;
};

// Writes to stdout and to stderr, overwrites a progress line with a carriage return, adds an empty
// line, and ends without a newline.
const QByteArray ChattyGrabber = "echo 'fetching day 1'\n"
                                 "echo 'bad channel id' >&2\n"
                                 "printf 'download 10%%\\rdownload 100%%\\n\\n'\n"
                                 "printf 'no line end'\n";
// What the script must become: only the last state of the rewritten line, no empty line, the
// unfinished last line kept, each indented by three spaces.
const QStringList ChattyLines = {QStringLiteral("   fetching day 1"), QStringLiteral("   bad channel id"),
                                 QStringLiteral("   download 100%"), QStringLiteral("   no line end")};

// Where a grabber's lines go: the progress dialog unless it is hidden; the log of a silent run whether it is
// hidden or not; the program's own output never.
TEST_F(GrabThreadTest, GrabberOutputGoesToTheDialogOrTheLogButNeverToTheProgramsOutput)
{
    struct TCase
    {
        bool Silent;
        bool Hidden;
    };
    folder.WriteFile(QStringLiteral("chatty.sh"), "#!/bin/sh\n" + ChattyGrabber, true);
    const QString path = folder.FilePath(QStringLiteral("chatty.sh"));
    // All four combinations of silent or interactive and hidden or shown.
    for (const TCase c : {TCase{false, false}, TCase{false, true}, TCase{true, true}, TCase{true, false}}) {
        SCOPED_TRACE(std::string(c.Silent ? "silent" : "interactive") + (c.Hidden ? ", hidden" : ", shown"));
        DiscardLog();
        StartLog(true);
        TLineCollector lines;
        TStdoutCapture stdoutCapture;
        std::unique_ptr<TGrabThread> thread;
        if (c.Silent)
            thread = std::make_unique<TSilentGrabThread>(path, QString(), QString());
        else
            thread = std::make_unique<TGrabThread>(path, QString(), QString(), &lines);
        thread->HideGrabber = c.Hidden;
        RunToEnd(*thread);
        const QByteArray programOutput = stdoutCapture.Take();
        QStringList log;
        // Each log line begins with its time, "yyyy-mm-dd hh:nn:ss.zzz ".
        for (const QString& line : LogLines())
            log.append(line.mid(24));
        DiscardLog();
        EXPECT_EQ(ErrorType, 0);
        EXPECT_FALSE(programOutput.contains("fetching")) << programOutput.constData();
        // A silent run is checked in the log, an interactive one in the collector.
        const QStringList& reached = c.Silent ? log : lines.Lines;
        QStringList expected{QStringLiteral("Running: ") + path, QStringLiteral("   Parameters: ")};
        if (c.Silent || !c.Hidden)
            expected += ChattyLines;
        expected.append(QStringLiteral("Finished: ") + path);
        for (const QString& line : expected)
            EXPECT_TRUE(reached.contains(line)) << line.toStdString();
        // Only Parameters and the grabber's own lines hold three spaces; for shown output that is
        // 7 - 2 = 5, for hidden 3 - 2 = 1, so no line is missing, repeated or extra.
        EXPECT_EQ(reached.filter(QStringLiteral("   ")).size(), expected.size() - 2);
    }
}

TEST_F(GrabThreadTest, LinesArriveWhileTheGrabberStillRuns)
{
    // The grabber only goes on when its first line was seen; it gives up (exit 9) after 10 s.
    folder.WriteFile(QStringLiteral("waits.sh"),
                     "#!/bin/sh\necho first\ni=0\n"
                     "while [ ! -e \"$(dirname \"$0\")/seen\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                     "[ -e \"$(dirname \"$0\")/seen\" ] || exit 9\necho second\n",
                     true);
    // The script goes on only after the callback writes "seen" on the first line; otherwise it
    // exits 9 after 10 s and "second" never comes.
    TLineCollector lines;
    lines.OnLine = [this](const QString& line) {
        if (line == QStringLiteral("   first"))
            folder.WriteFile(QStringLiteral("seen"), QByteArray());
    };
    TGrabThread thread(QStringLiteral("waits.sh"), QString(), QString(), &lines);
    RunToEnd(thread);
    const QString path = folder.FilePath(QStringLiteral("waits.sh"));
    EXPECT_EQ(lines.Lines, (QStringList{QStringLiteral("Running: ") + path, QStringLiteral("   Parameters: "),
                                        QStringLiteral("   first"), QStringLiteral("   second"),
                                        QStringLiteral("Finished: ") + path}));
}

TEST_F(GrabThreadTest, AGrabberThatWritesItsGuideToItsOutputShowsItsFirstAndLastLines)
{
    folder.WriteFile(QStringLiteral("flood.sh"), "#!/bin/sh\nseq 1 1500\n", true);
    const QStringList lines = Run(QStringLiteral("flood.sh"), QString());
    const int shown = MaxGrabberLines;
    // Of 1500 lines, the first MaxGrabberLines and the last GrabberTailLines are shown, and the
    // rest are counted in one note.
    const int leftOut = 1500 - MaxGrabberLines - GrabberTailLines;
    // Running and Parameters, the shown lines, the note, the tail, and Finished.
    ASSERT_EQ(lines.size(), 2 + shown + 1 + GrabberTailLines + 1);
    EXPECT_EQ(lines.at(2), QStringLiteral("   1"));
    EXPECT_EQ(lines.at(1 + shown), QStringLiteral("   %1").arg(shown));
    EXPECT_EQ(lines.at(2 + shown),
              QStringLiteral("   ... %1 more lines of the grabber's output left out").arg(leftOut));
    // The tail starts at line shown + leftOut + 1, just after the last line left out, and ends at
    // 1500 just before Finished.
    EXPECT_EQ(lines.at(3 + shown), QStringLiteral("   %1").arg(shown + leftOut + 1));
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("   1500"));
}

} // namespace

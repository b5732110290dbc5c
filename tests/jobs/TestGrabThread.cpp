#include "jobs/UGrabThread.h"

#include "TestSupport.h"
#include "core/ULog.h"
#include "core/URunState.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct GrabThreadTest : ::testing::Test
{
    void SetUp() override
    {
        EnsureApplication();
        ErrorType = 0;
        Silent = false;
    }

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
    folder.WriteFile(QStringLiteral("grab.sh"),
                     "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> \"$(dirname \"$0\")/args.txt\"; done\n", true);
    const QString path = folder.FilePath(QStringLiteral("grab.sh"));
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
    EXPECT_EQ(QDir(QString::fromUtf8(folder.ReadFile(QStringLiteral("work/where.txt")).trimmed())).canonicalPath(),
              QDir(folder.FilePath(QStringLiteral("work"))).canonicalPath());
}

TEST_F(GrabThreadTest, MissingProgramIsFileNotFound)
{
    const QStringList lines = Run(QStringLiteral("no-such-grabber"), QStringLiteral("-x"));
    EXPECT_EQ(ErrorType, 15);
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR-File not found: ") +
                                 folder.FilePath(QStringLiteral("no-such-grabber"))});
}

TEST_F(GrabThreadTest, ProgramThatCannotBeStartedIsLaunchFailure)
{
    folder.WriteFile(QStringLiteral("not-executable.sh"), "#!/bin/sh\nexit 0\n", false);
    const QString path = folder.FilePath(QStringLiteral("not-executable.sh"));
    const QStringList lines = Run(path, QString());
    EXPECT_EQ(ErrorType, 12);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Running: ") + path, QStringLiteral("   Parameters: "),
                                  QStringLiteral("ERROR-Failed to launch grabber."), QStringLiteral("Running: ") + path,
                                  QStringLiteral("  produced an error")}));
}

TEST_F(GrabThreadTest, SilentVariantWritesTheLog)
{
    DiscardLog();
    StartLog(true);
    folder.WriteFile(QStringLiteral("ok.sh"), "#!/bin/sh\nexit 0\n", true);
    TSilentGrabThread thread(QStringLiteral("ok.sh"), QString(), QString());
    RunToEnd(thread);
    const QString log = LogLines().join(QLatin1Char('\n'));
    DiscardLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Finished: ") + folder.FilePath(QStringLiteral("ok.sh"))));
}

} // namespace

/*
 * Checks the global log: timestamped lines kept in a buffer, the size index turned into a KB
 * limit, and writing Tavo.LOG either appended to the earlier file or replaced, judged by that
 * file's size. It also covers a file opened early that receives each line as logged, escaping of
 * control characters, owner-only permissions and folders that cannot be written. Each test starts
 * with StartLog and ends with FinishLog or DiscardLog, since the log state is shared by all tests.
 */
#include "core/ULog.h"
#include "core/UTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The log functions get folders with a trailing slash, matching how ReadLog builds the file name.
QString Folder(const QTemporaryDir& dir)
{
    return dir.path() + QLatin1Char('/');
}

QByteArray ReadLog(const QTemporaryDir& dir)
{
    QFile f(Folder(dir) + QStringLiteral("Tavo.LOG"));
    // An empty array stands for a missing or unreadable file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes exactly size bytes: x characters and a final CRLF. For 4096 that is 4094 x and 2 bytes of
// break, so size must be at least 2.
void WriteBytes(const QString& file, qint64 size)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size - 2, 'x') + "\r\n");
}

} // namespace

// Index 0 to 8 doubles the limit from 4 to 1024 KB; -3 gives 4 and 42 gives 1024.
TEST(Log, SizeIndexSelectsTheLimit)
{
    const int expected[] = {4, 8, 16, 32, 64, 128, 256, 512, 1024};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(MaxLogSizeKB(i), expected[i]);
    EXPECT_EQ(MaxLogSizeKB(-3), 4);
    EXPECT_EQ(MaxLogSizeKB(42), 1024);
}

// The message follows the timestamp after one space, and milliseconds are padded to three digits,
// so 78 becomes 078.
TEST(Log, LinesCarryTheTimestampFormat)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(4, 5, 6, 78));
    EXPECT_EQ(FormatLogLine(t, QStringLiteral("Hello")), QStringLiteral("2026-03-07 04:05:06.078 Hello"));
}

// Replacement happens when the earlier size reaches MaxLogSizeKB(index)*1024. So 4095 is below
// 4096 and appended, 4096 is replaced, and 5000 is below 8192 and appended. Either way the file
// starts with the byte order mark.
TEST(Log, AppendsBelowTheLimitAndReplacesAtIt)
{
    const struct
    {
        qint64 existingSize;
        int sizeIndex;
        bool appended;
    } cases[] = {
        {4095, 0, true},  // smaller than 4 KB
        {4096, 0, false}, // 4,096 is not smaller than 4 x 1,024
        {5000, 1, true},
        {6, 0, true}, // a small file is appended to
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        WriteBytes(Folder(dir) + QStringLiteral("Tavo.LOG"), c.existingSize);
        ASSERT_TRUE(StartLog(true));
        LogMessage(QStringLiteral("new run"));
        FinishLog(Folder(dir), c.sizeIndex);
        EXPECT_FALSE(LogActive());
        const QByteArray bytes = ReadLog(dir);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.endsWith(" new run\r\n"));
        EXPECT_EQ(bytes.contains("xxxx"), c.appended) << c.existingSize;
    }
}

TEST(Log, NoBufferMeansNoFileAndNoEffect)
{
    QTemporaryDir dir;
    // Without a buffer, messages are dropped and FinishLog writes no file.
    ASSERT_TRUE(StartLog(false));
    LogMessage(QStringLiteral("ignored"));
    EXPECT_TRUE(LogLines().isEmpty());
    FinishLog(Folder(dir), 5);
    EXPECT_FALSE(QFile::exists(Folder(dir) + QStringLiteral("Tavo.LOG")));
}

// Only the first line of a message gets a timestamp; the second line is written as given.
TEST(Log, MultiLineMessagesKeepTheirBreaksAndOneTimestamp)
{
    QTemporaryDir dir;
    StartLog(true);
    LogMessage(QStringLiteral("WARNING: \r\nsecond line"));
    FinishLog(Folder(dir), 5);
    const QStringList lines = SplitTextLines(ReadTextFile(Folder(dir) + QStringLiteral("Tavo.LOG")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} WARNING: $"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("second line"));
}

// 4 threads of 500 lines give 2000 lines. Each ends with " end", which shows no line was cut or
// mixed with another.
TEST(Log, LinesFromManyThreadsStayWhole)
{
    StartLog(true);
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([t] {
            for (int i = 0; i < 500; ++i)
                LogMessage(QStringLiteral("thread %1 line %2 end").arg(t).arg(i));
        }));
        threads.last()->start();
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.size(), 2000);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral(" end")));
    DiscardLog();
}

// A folder that cannot be written raises nothing, and the log is still ended.
TEST(Log, FailedWriteIsSwallowed)
{
    StartLog(true);
    LogMessage(QStringLiteral("lost"));
    FinishLog(QStringLiteral("/nonexistent/folder/"), 5);
    EXPECT_FALSE(LogActive());
}

// PrintableText keeps tab, CR, LF and printable non-ASCII characters. Other C0 characters, DEL and
// C1 become \x plus two upper-case hex digits.
TEST(Log, ControlCharactersFromAGuideAreShownEscaped)
{
    const struct
    {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("tab\tCR\rLF\n stay"), QStringLiteral("tab\tCR\rLF\n stay")},
        {QStringLiteral("\u00fcber \u2606"), QStringLiteral("\u00fcber \u2606")},
        {QString::fromUtf8("a\x1b[31mred", 9), QStringLiteral("a\\x1B[31mred")},
        {QString::fromUtf8("bell\x07", 5), QStringLiteral("bell\\x07")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("\\x00nul")},
        {QStringLiteral("del\u007f c1\u009b"), QStringLiteral("del\\x7F c1\\x9B")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableText(c.In), c.Out) << c.Out.toStdString();

    // What the log file holds: no byte below 0x20 but tab, CR and LF.
    QTemporaryDir dir;
    ASSERT_TRUE(StartLog(true));
    // Escape, BEL and NUL in a message must reach the file only in escaped form.
    LogMessage(QStringLiteral("Source text:<title>a") + QChar(0x1b) + QStringLiteral("[2Jb") + QChar(7) + QChar(0));
    FinishLog(Folder(dir), 5);
    const QByteArray bytes = ReadLog(dir);
    ASSERT_FALSE(bytes.isEmpty());
    for (const char c : bytes)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') << int(c);
    EXPECT_TRUE(bytes.contains("a\\x1B[2Jb\\x07\\x00"));
}

// OpenLogFile writes the buffered lines at once, then each later line as it is logged. The two
// CRLF show each line landed once.
TEST(Log, OpenFileReceivesEachLineAsItIsLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(StartLog(true));
    LogMessage(QStringLiteral("before the file"));
    ASSERT_TRUE(OpenLogFile(Folder(dir)));
    // The buffered lines are there at once, the later ones as soon as they are logged.
    EXPECT_TRUE(ReadLog(dir).endsWith(" before the file\r\n"));
    LogMessage(QStringLiteral("second"));
    const QByteArray running = ReadLog(dir);
    EXPECT_TRUE(running.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(running.endsWith(" second\r\n"));
    EXPECT_EQ(running.count("\r\n"), 2);
    FinishLog(Folder(dir), 5);
    // Finishing below the limit adds nothing: the file already holds every line once.
    EXPECT_EQ(ReadLog(dir), running);
}

// The file opened early keeps its earlier lines during the run. At the end the rule uses the size
// before the run: 4095 is kept though the run pushed it past 4096, while 4096 and 9000 (8192
// limit) are replaced. The run's line appears once either way.
TEST(Log, RunningLogKeepsTheSizeRuleOfTheFileBeforeTheRun)
{
    const struct
    {
        qint64 existingSize;
        int sizeIndex;
        bool kept;
    } cases[] = {
        {4095, 0, true},  // the run's lines take it past 4 KB: the next run replaces it
        {4096, 0, false}, // at the limit: this run's lines alone remain
        {9000, 1, false},
        {100, 0, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        WriteBytes(Folder(dir) + QStringLiteral("Tavo.LOG"), c.existingSize);
        ASSERT_TRUE(StartLog(true));
        ASSERT_TRUE(OpenLogFile(Folder(dir)));
        LogMessage(QStringLiteral("new run"));
        // While the run goes the earlier lines are still there.
        EXPECT_TRUE(ReadLog(dir).contains("xxxx")) << c.existingSize;
        FinishLog(Folder(dir), c.sizeIndex);
        const QByteArray bytes = ReadLog(dir);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << c.existingSize;
        EXPECT_TRUE(bytes.endsWith(" new run\r\n")) << c.existingSize;
        EXPECT_EQ(bytes.count(" new run\r\n"), 1) << c.existingSize;
        EXPECT_EQ(bytes.contains("xxxx"), c.kept) << c.existingSize;
    }
}

// A file with LF breaks, no byte order mark and no final break gets the mark, CRLF breaks and a
// closing break before the new lines.
TEST(Log, FileWithoutTheByteOrderMarkOrFinalBreakIsPutInShapeBeforeAppending)
{
    QTemporaryDir dir;
    const QString fileName = Folder(dir) + QStringLiteral("Tavo.LOG");
    {
        QFile f(fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old line one\nold line two");
    }
    ASSERT_TRUE(StartLog(true));
    ASSERT_TRUE(OpenLogFile(Folder(dir)));
    LogMessage(QStringLiteral("new run"));
    FinishLog(Folder(dir), 5);
    const QByteArray bytes = ReadLog(dir);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFold line one\r\nold line two\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith(" new run\r\n"));
}

// Masking with all ignores execute and other bits. Even a file first made world-writable ends with
// owner read and write only, on all four paths.
TEST(Log, FileIsReadableByItsOwnerOnly)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    const struct
    {
        const char* Name;
        qint64 existingSize; // 0: no file before the run
        bool openEarly;
    } cases[] = {
        {"new file, opened as the run starts", 0, true},
        {"new file, written at the end", 0, false},
        {"file of an earlier run, appended to", 100, true},
        {"file of an earlier run, replaced", 5000, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString fileName = Folder(dir) + QStringLiteral("Tavo.LOG");
        if (c.existingSize > 0) {
            WriteBytes(fileName, c.existingSize);
            ASSERT_TRUE(QFile::setPermissions(fileName, all));
        }
        ASSERT_TRUE(StartLog(true));
        if (c.openEarly) {
            ASSERT_TRUE(OpenLogFile(Folder(dir)));
        }
        LogMessage(QStringLiteral("line"));
        FinishLog(Folder(dir), 0);
        EXPECT_EQ(QFileInfo(fileName).permissions() & all, ownerOnly) << c.Name;
    }
}

TEST(Log, FileThatCannotBeOpenedLeavesTheLinesInTheBuffer)
{
    ASSERT_TRUE(StartLog(true));
    LogMessage(QStringLiteral("kept"));
    // A failed open returns false, and this and later lines stay buffered for FinishLog to write
    // elsewhere.
    EXPECT_FALSE(OpenLogFile(QStringLiteral("/nonexistent/folder/")));
    LogMessage(QStringLiteral("also kept"));
    EXPECT_EQ(LogLines().size(), 2);
    QTemporaryDir dir;
    FinishLog(Folder(dir), 5);
    const QByteArray bytes = ReadLog(dir);
    EXPECT_TRUE(bytes.contains(" kept\r\n"));
    EXPECT_TRUE(bytes.endsWith(" also kept\r\n"));
}

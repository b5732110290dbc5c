// Guides built to exhaust memory, imported by the real program into the media-server emulator with every
// reading engine: hundreds of megabytes of white space between two programmes, a title of half a gigabyte, a
// description of 200 MB. The program's own peak memory stays under 100 MB, the text past MaxElementTextBytes
// is left out with one warning in the log, and the programmes around it arrive.
#include "../xmltv/GuideWriter.h"
#include "ImportRun.h"

#include "xmltv/USAX.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

int Argc = 1;
char Arg0[] = "e2e_import_hostile_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 Limit = qint64(MaxElementTextBytes);
constexpr double PeakLimitMB = 100.0;
const QString Channel = QStringLiteral("hostile.e2e.tv");

struct TMeasuredRun
{
    int ExitCode = -1;
    double PeakMB = -1;
    double Seconds = 0;
};

// Runs the program as a child of this process alone and waits for it with wait4, whose usage figures are of that
// child (and of children it waited for itself): its peak resident memory, not the emulator's nor this test's.
TMeasuredRun RunMeasured(const QString& program, const QProcessEnvironment& env, const QStringList& arguments,
                         int timeoutMs)
{
    QList<QByteArray> argBytes{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        argBytes.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> envBytes;
    for (const QString& variable : env.toStringList())
        envBytes.append(variable.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    TMeasuredRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return run;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "wait4 failed: " << errno;
            return run;
        }
        if (timer.elapsed() > timeoutMs) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            ADD_FAILURE() << "tavo did not end";
            return run;
        }
        QThread::msleep(10);
    }
    run.Seconds = double(timer.elapsed()) / 1000.0;
    run.PeakMB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The first `limit` bytes of the UTF-8 text, less the beginning of a character they would cut in two.
QString Beginning(const QByteArray& utf8, qint64 limit)
{
    qint64 keep = qMin<qint64>(limit, utf8.size());
    while (keep > 0 && keep < utf8.size() && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80)
        --keep;
    return QString::fromUtf8(utf8.left(keep));
}

QByteArray ProgrammeHead(const QDateTime& start)
{
    return "  <programme start=\"" + XMLTVTime(start) + "\" stop=\"" + XMLTVTime(start.addSecs(3600)) +
           "\" channel=\"" + Channel.toUtf8() + "\">\n";
}

QByteArray Programme(const QDateTime& start, const QByteArray& title)
{
    return ProgrammeHead(start) + "    <title lang=\"en\">" + title + "</title>\n  </programme>\n";
}

const QByteArray GuideHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"hostile\">\n"
                             "  <channel id=\"hostile.e2e.tv\">\n    <display-name>Hostile</display-name>\n"
                             "  </channel>\n";

// The repeated units of the huge texts: a title with non-ASCII text, a description of plain words (the upload
// escapes nothing of it, so that its text can be compared as it stands).
const QByteArray TitleUnit = "A title without end \xe2\x98\xba \xc3\xa4 ";
const QByteArray DescriptionUnit = "Endless description text, sentence after sentence. ";

struct TGuides
{
    QTemporaryDir Dir;
    QDateTime First = Tomorrow();
    QString Blanks;      // gzip: 512 MiB of white space between two programmes
    QString Title;       // gzip: a title of 512 MiB between two programmes
    QString Description; // plain: a description of 200 MB between two programmes
};

TGuides* Guides = nullptr;

class HostileGuides : public ImportRun, public ::testing::WithParamInterface<int>
{
public:
    // The guides are written once for every engine, piece by piece.
    static void SetUpTestSuite()
    {
        Guides = new TGuides;
        const QDateTime t = Guides->First;
        Guides->Blanks = Guides->Dir.filePath(QStringLiteral("blanks.xml.gz"));
        TGuideWriter blanks(Guides->Blanks, true);
        blanks.Write(GuideHead + Programme(t, "Before the blanks"));
        blanks.Repeat("  \r\n\t", 512 * MiB / 5);
        blanks.Write(Programme(t.addSecs(3600), "After the blanks") + "</tv>\n");
        ASSERT_TRUE(blanks.Close());

        Guides->Title = Guides->Dir.filePath(QStringLiteral("title.xml.gz"));
        TGuideWriter title(Guides->Title, true);
        title.Write(GuideHead + Programme(t, "Before the title") + ProgrammeHead(t.addSecs(3600)) +
                    "    <title lang=\"en\">");
        title.Repeat(TitleUnit, 512 * MiB / TitleUnit.size());
        title.Write("</title>\n    <sub-title>Its sub-title</sub-title>\n  </programme>\n" +
                    Programme(t.addSecs(7200), "After the title") + "</tv>\n");
        ASSERT_TRUE(title.Close());

        Guides->Description = Guides->Dir.filePath(QStringLiteral("description.xml"));
        TGuideWriter description(Guides->Description, false);
        description.Write(GuideHead + Programme(t, "Before the description") + ProgrammeHead(t.addSecs(3600)) +
                          "    <title lang=\"en\">Described</title>\n    <desc lang=\"en\">");
        description.Repeat(DescriptionUnit, 200'000'000 / DescriptionUnit.size());
        description.Write("</desc>\n  </programme>\n" + Programme(t.addSecs(7200), "After the description") +
                          "</tv>\n");
        ASSERT_TRUE(description.Close());
    }
    static void TearDownTestSuite()
    {
        delete Guides;
        Guides = nullptr;
    }

protected:
    // Imports the guide with the engine of the test, the start-time pass first (it reads the guide as well), and
    // checks the program's peak memory.
    TMeasuredRun Import(const QString& guide, const char* label)
    {
        PairEach({Channel});
        StartEmulator();
        WriteMediaServerConfig({}, {guide});
        QFile config(DataFolder() + "Config.ini");
        EXPECT_TRUE(config.open(QIODevice::Append));
        config.write(QStringLiteral("XMLTVEngine=%1\r\nCalculateMissingStopTimes=1\r\n").arg(GetParam()).toUtf8());
        config.close();
        const TMeasuredRun run = RunMeasured(TavoProgram, env, {QStringLiteral("-xImport")}, 120000);
        std::cout << "[ measured ] engine " << GetParam() << ", " << label << ": peak " << run.PeakMB << " MB, "
                  << run.Seconds << " s" << std::endl;
        EXPECT_EQ(run.ExitCode, 0) << LogText().toStdString();
        EXPECT_GT(run.PeakMB, 0.0);
        EXPECT_LT(run.PeakMB, PeakLimitMB);
        const QStringList log = LogMessages();
        EXPECT_TRUE(log.contains(QStringLiteral("Reading start times for paired channels in:")));
        EXPECT_TRUE(log.contains(QStringLiteral("Paired <programme> items found: %1").arg(ProgrammeCount(guide))))
            << LogText().toStdString();
        return run;
    }
    static int ProgrammeCount(const QString& guide) { return guide == Guides->Blanks ? 2 : 3; }

    QStringList Programmes() const
    {
        QStringList all;
        for (const QString& document : StoredDocuments())
            all += ProgrammeElements(document);
        return all;
    }
    // The warnings of cut texts (the coverage block warns of the test guides' few hours, which is not the point).
    QStringList Warnings() const
    {
        return LogMessages().filter(QRegularExpression(QStringLiteral("^WARNING: The text of ")));
    }
    static QString CutWarning(const char* element, const QDateTime& start)
    {
        return QStringLiteral("WARNING: The text of <%1> in the programme of channel \"%2\" starting %3 is longer "
                              "than 1048576 bytes: only its beginning is imported")
            .arg(QLatin1String(element), Channel, DocumentTime(start));
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, HostileGuides, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Engine" + std::to_string(info.param); });

TEST_P(HostileGuides, BlanksBetweenTwoProgrammes)
{
    Import(Guides->Blanks, "512 MiB of blanks (gzip)");
    const QStringList programmes = Programmes();
    ASSERT_EQ(programmes.size(), 2) << LogText().toStdString();
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("title")), QStringLiteral("Before the blanks"));
    EXPECT_EQ(ChildText(programmes[1], QStringLiteral("title")), QStringLiteral("After the blanks"));
    // White space between elements is no text: nothing was cut.
    EXPECT_EQ(Warnings(), QStringList());
}

TEST_P(HostileGuides, HugeTitle)
{
    Import(Guides->Title, "a title of 512 MiB (gzip)");
    const QStringList programmes = Programmes();
    ASSERT_EQ(programmes.size(), 3) << LogText().toStdString();
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("title")), QStringLiteral("Before the title"));
    const QString title = ChildText(programmes[1], QStringLiteral("title"));
    EXPECT_TRUE(title == Beginning(TitleUnit.repeated(Limit / TitleUnit.size() + 1), Limit)) << title.size();
    EXPECT_EQ(ChildText(programmes[1], QStringLiteral("event")), QStringLiteral("Its sub-title"));
    EXPECT_EQ(ChildText(programmes[2], QStringLiteral("title")), QStringLiteral("After the title"));
    EXPECT_EQ(Warnings(), QStringList({CutWarning("title", Guides->First.addSecs(3600))}));
}

TEST_P(HostileGuides, HugeDescription)
{
    Import(Guides->Description, "a description of 200 MB (plain)");
    const QStringList programmes = Programmes();
    ASSERT_EQ(programmes.size(), 3) << LogText().toStdString();
    EXPECT_EQ(ChildText(programmes[0], QStringLiteral("title")), QStringLiteral("Before the description"));
    EXPECT_EQ(ChildText(programmes[1], QStringLiteral("title")), QStringLiteral("Described"));
    const QString description = ChildText(programmes[1], QStringLiteral("description"));
    const QByteArray kept = DescriptionUnit.repeated(Limit / DescriptionUnit.size() + 1);
    EXPECT_TRUE(description.contains(QString::fromLatin1(kept.left(Limit)))) << description.size();
    EXPECT_FALSE(description.contains(QString::fromLatin1(kept.left(Limit + 1))));
    // The upload carries the kept megabyte, not the 200 MB.
    for (const QString& document : StoredDocuments())
        EXPECT_LT(document.toUtf8().size(), 4 * MiB);
    EXPECT_EQ(ChildText(programmes[2], QStringLiteral("title")), QStringLiteral("After the description"));
    EXPECT_EQ(Warnings(), QStringList({CutWarning("desc", Guides->First.addSecs(3600))}));
}

} // namespace

// tavo -xAutoPair end to end: the real program reads the jobs' guides and the emulator's channel list, adds the
// suggested pairings it is sure of to Pairings.xml, keeps the pairings that were there, lists every suggestion in
// Tavo.Pairing.tsv, and ends with the exit code of what happened.
#include "ImportRun.h"

#include <QFile>

namespace {

int Argc = 1;
char Arg0[] = "e2e_autopair_test";
char* Argv[] = {Arg0, nullptr};
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// EPG channel ids of the list below: SID + TID·2^16 + NID·2^32 + 2·2^48 (satellite).
qint64 Id(int sid)
{
    return sid + (qint64(1101) << 16) + (qint64(1) << 32) + (qint64(2) << 48);
}

QByteArray ChannelEntry(int nr, const char* name, int sid, int flags = 24)
{
    return QByteArray("      <channel nr=\"") + QByteArray::number(nr) + "\" name=\"" + name + "\" flags=\"" +
           QByteArray::number(flags) + "\" EPGID=\"" + QByteArray::number(Id(sid)) + "\" ID=\"" +
           QByteArray::number(Id(sid) + 7) + "\"/>\n";
}

const QByteArray ChannelList = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<channels>\n"
                               "  <root name=\"Astra 19.2E\">\n    <group name=\"ARD\">\n" +
                               ChannelEntry(0, "Das Erste HD", 1) + ChannelEntry(1, "Das Erste", 2) +
                               ChannelEntry(2, "arte HD", 3) + ChannelEntry(3, "3sat HD", 4) +
                               ChannelEntry(4, "WDR HD Köln", 5) + ChannelEntry(5, "Bayern 3", 6, 16) +
                               "    </group>\n  </root>\n</channels>\n";

QByteArray GuideChannel(const char* id, const char* names)
{
    QByteArray text = QByteArray("  <channel id=\"") + id + "\">";
    for (const QByteArray& name : QByteArray(names).split('|'))
        text += "<display-name>" + name + "</display-name>";
    return text + "</channel>\n";
}

class AutoPairRun : public ImportRun
{
protected:
    void WriteChannelList(const QByteArray& list) { WriteFile(dir.filePath(QStringLiteral("channels.xml")), list); }
    // The pairings of Pairings.xml as "xmltv id=epg id", in file order.
    QStringList Pairings() const
    {
        QFile file(DataFolder() + QStringLiteral("Pairings.xml"));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no file)")};
        const QString text = QString::fromUtf8(file.readAll());
        QStringList pairs;
        static const QRegularExpression entry(QStringLiteral("<entry name=\"([^\"]*)\"[^>]*>(-?\\d+)</entry>"));
        for (auto it = entry.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            pairs.append(m.captured(1) + u'=' + m.captured(2));
        }
        return pairs;
    }
    QStringList ReportLines() const
    {
        QFile file(DataFolder() + QStringLiteral("Tavo.Pairing.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // A media-server-only set-up: no DVBViewer path.
    void WriteServerOnlyConfig(const QStringList& globals = {})
    {
        WriteConfig(QStringList{QStringLiteral("[Globals]"), QStringLiteral("EPGDestination=1"),
                                QStringLiteral("IP=127.0.0.1"), QStringLiteral("Port=%1").arg(Port)} +
                        globals,
                    {QStringLiteral("guide.xml")});
    }
};

TEST_F(AutoPairRun, AddsTheSurePairsKeepsTheUsersAndReportsEverySuggestion)
{
    WriteGuide(QStringLiteral("guide.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + GuideChannel("DasErste.de", "Das Erste|ARD") +
                   GuideChannel("arte.de", "arte") + GuideChannel("3sat.de", "3sat") +
                   GuideChannel("WDRKoeln.de", "WDR Köln") + GuideChannel("local.de", "Some Local TV") + "</tv>\n");
    // The user paired arte with a channel of their own choice, and 3sat under an id the guide has since renamed.
    WritePairings({{QStringLiteral("arte.de"), Id(4), QString()}, {QStringLiteral("3sat.old"), Id(9), QString()}});
    QFile pairings(DataFolder() + QStringLiteral("Pairings.xml"));
    ASSERT_TRUE(pairings.open(QIODevice::ReadWrite));
    QByteArray text = pairings.readAll();
    text.replace("XMLTVName=\"3sat.old\"", "XMLTVName=\"3sat\"");
    pairings.resize(0);
    pairings.write(text);
    pairings.close();
    WriteChannelList(ChannelList);
    StartEmulator({QStringLiteral("--channels"), dir.filePath(QStringLiteral("channels.xml"))});
    WriteServerOnlyConfig();

    ASSERT_EQ(RunTavo({QStringLiteral("-xAutoPair")}), 0) << LogText().toStdString();

    // Both services of Das Erste get its guide; arte's pairing stays as the user made it, and "arte HD" (which has
    // none) gets arte too; 3sat follows its renamed id; "WDR HD Köln" is WDR Köln's; the local channel gets none.
    const QStringList expected{
        QStringLiteral("arte.de=%1").arg(Id(4)),     QStringLiteral("3sat.de=%1").arg(Id(9)),
        QStringLiteral("DasErste.de=%1").arg(Id(1)), QStringLiteral("DasErste.de=%1").arg(Id(2)),
        QStringLiteral("arte.de=%1").arg(Id(3)),     QStringLiteral("WDRKoeln.de=%1").arg(Id(5))};
    EXPECT_EQ(Pairings().join(u' ').toStdString(), expected.join(u' ').toStdString()) << LogText().toStdString();
    const QStringList report = ReportLines();
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report.first(), QStringLiteral("score\tdecision\txmltv id\tdisplay-name\tchannel\tepg id\twhy"));
    EXPECT_TRUE(report.contains(QStringLiteral("100\tadded\tDasErste.de\tDas Erste\tDas Erste HD\t%1\tsame name as "
                                               "\"Das Erste\"")
                                    .arg(Id(1))))
        << report.join(u'\n').toStdString();
    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Pairing of TV %1 follows the guide's renamed channel \"3sat\": 3sat.old -> 3sat.de")
            .arg(Id(9))))
        << LogText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Suggested pairings added (score 90 or more): 4")))
        << LogText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("XMLTV channels of the guides without pairing: 1")))
        << LogText().toStdString();
    // The pairing of a channel the server does not list is kept: only a user removes pairings.
    EXPECT_TRUE(LogText().contains(QStringLiteral("Not a valid DVBViewer TV/Radio channel, pairing kept")));
    // No EPG was touched.
    EXPECT_FALSE(RequestPaths().contains(QStringLiteral("/api/epgclear.html")));
    EXPECT_TRUE(StoredDocuments().isEmpty());

    // A second run finds nothing more to add and leaves Pairings.xml as it was.
    const QStringList before = Pairings();
    ASSERT_EQ(RunTavo({QStringLiteral("-xAutoPair")}), 0) << LogText().toStdString();
    EXPECT_EQ(Pairings(), before);
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("Suggested pairings added (score 90 or more): 0")));
}

// What ends the run with exit code 1, with the reason in the log, and Pairings.xml untouched.
TEST_F(AutoPairRun, FailuresEndWithTheirReasonAndLeavePairingsAlone)
{
    struct TCase
    {
        const char* Name;
        bool ServerHasList;
        bool Guide;
        const char* Logged;
    };
    const TCase cases[] = {
        {"server without the call", false, true,
         "The media server does not offer its channel list (api/getchannelsxml.html: 404 Not Found); a newer "
         "DVBViewer Media Server is needed"},
        {"no job with a guide", true, false, "ERROR: No XMLTV Jobs found!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        emulator.Stop();
        QFile::remove(DataFolder() + QStringLiteral("Tavo.LOG"));
        WriteGuide(QStringLiteral("guide.xml"),
                   "<?xml version=\"1.0\"?>\n<tv>" + GuideChannel("arte.de", "arte") + "</tv>\n");
        WritePairings({{QStringLiteral("x.de"), Id(1), QString()}});
        const QStringList before = Pairings();
        WriteChannelList(ChannelList);
        StartEmulator(c.ServerHasList
                          ? QStringList{QStringLiteral("--channels"), dir.filePath(QStringLiteral("channels.xml"))}
                          : QStringList{});
        if (c.Guide)
            WriteServerOnlyConfig();
        else
            WriteConfig({QStringLiteral("[Globals]"), QStringLiteral("EPGDestination=1"),
                         QStringLiteral("IP=127.0.0.1"), QStringLiteral("Port=%1").arg(Port)},
                        {});

        EXPECT_EQ(RunTavo({QStringLiteral("-xAutoPair")}), 1) << LogText().toStdString();
        EXPECT_TRUE(LogText().contains(QLatin1String(c.Logged))) << LogText().toStdString();
        EXPECT_EQ(Pairings(), before);
    }
}

} // namespace

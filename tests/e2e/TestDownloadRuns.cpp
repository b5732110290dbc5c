// Silent grab runs of the real program against download servers of the test's own that answer badly: the
// previous guide stays byte for byte, the run fails with its code and line, and no secret of the URL leaks.
#include "StartupFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

const QString TestCertificate = QStringLiteral(TAVO_TEST_DATA "/jobs/test-server.crt");
const QString TestKey = QStringLiteral(TAVO_TEST_DATA "/jobs/test-server.key");

int FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// The loopback mail server of the e-mail tests, keeping every message it receives in a folder.
class TMailServer
{
public:
    ~TMailServer()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    // The port it listens on; 0 when it did not start.
    int Start(const QString& folder)
    {
        const int port = FreePort();
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(TAVO_SMTP_SERVER_SCRIPT), QString::number(port), folder});
        if (!FProcess.waitForStarted())
            return 0;
        while (!FProcess.canReadLine() && FProcess.waitForReadyRead(10000)) {
        }
        return FProcess.readLine().trimmed() == "READY" ? port : 0;
    }

private:
    QProcess FProcess;
};

// Everything the messages in the folder say, their base64 bodies decoded.
QByteArray MailText(const QString& folder)
{
    QByteArray text;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = file.readAll();
        const qsizetype split = raw.indexOf("\r\n\r\n");
        text += raw.left(split) + "\n" + QByteArray::fromBase64(raw.mid(split + 4)) + "\n";
    }
    return text;
}

class DownloadRunTest : public StartupTest
{
protected:
    // The log with messages of several lines split into their lines.
    QStringList LogLines() const { return LogFileMessages(DataFile("Tavo.LOG")); }

    // Starts the mail server that gets the report of every run; returns the [Globals] lines that send it there.
    QByteArray StartMailReports()
    {
        mailFolder = dir.filePath(QStringLiteral("mail"));
        QDir().mkpath(mailFolder);
        const int smtpPort = mail.Start(mailFolder);
        EXPECT_NE(smtpPort, 0);
        return "ActivateEmail=1\r\nSMTPServer=127.0.0.1\r\nSMTPPort=" + QByteArray::number(smtpPort) +
               "\r\nSenderEmail=tavo@example.org\r\nToEmail=me@example.org\r\nIncludeLogFileIndex=2\r\n";
    }
    // Runs a failing -xGrab and returns all that anybody can read of it: the log, the console and the mails.
    QByteArray FailedGrabForEveryone()
    {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(Tavo, {QStringLiteral("-xGrab")});
        EXPECT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 1);
        return ReadFile(DataFile("Tavo.LOG")) + run.readAllStandardOutput() + run.readAllStandardError() +
               MailText(mailFolder);
    }

    TMailServer mail;
    QString mailFolder;
};

} // namespace

TEST_F(DownloadRunTest, EmptyAnswerKeepsTheGuideAndFailsTheRun)
{
    TSlowServer server;
    const int port = server.Start(QStringLiteral("empty"));
    ASSERT_NE(port, 0);
    WriteDownloadJob(QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(port));
    EXPECT_EQ(RunTavo({QStringLiteral("-xGrab"), QStringLiteral("-eStandby")}), 1);

    EXPECT_EQ(ReadFile(DataFile("guide.xml")), OldGuide);
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("guide.xml: the server's answer was empty; the previous guide is kept")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Internet file download")));
    EXPECT_EQ(PowerCalls(), QByteArray("suspend"));
}

TEST_F(DownloadRunTest, SelfSignedHttpsServerFailsWith27AndKeepsTheGuide)
{
    TSlowServer server;
    const int port =
        server.Start(QStringLiteral("empty"), QString(), {QStringLiteral("--tls"), TestCertificate, TestKey});
    ASSERT_NE(port, 0);
    WriteDownloadJob(QStringLiteral("https://127.0.0.1:%1/guide.xml").arg(port));
    EXPECT_EQ(RunTavo({QStringLiteral("-xGrab")}), 1);

    EXPECT_EQ(ReadFile(DataFile("guide.xml")), OldGuide);
    const QStringList log = LogLines();
    const qsizetype line =
        log.indexOf(QRegularExpression(QStringLiteral("^EXCEPTION MESSAGE: SSL certificate.* EDownloadError$")));
    ASSERT_GE(line, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.value(line + 1), QStringLiteral("Failed https download"));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Internet file download")));
}

TEST_F(DownloadRunTest, UrlUserAndPasswordNeverReachTheLogTheConsoleOrTheMail)
{
    TSlowServer server;
    const int port = server.Start(QStringLiteral("empty"));
    ASSERT_NE(port, 0);
    const QByteArray mailLines = StartMailReports();

    // Passwords as users type them, unencoded: several make the URL unparseable.
    for (const char* separator : {"/", "?", "#", "@", ":"}) {
        SCOPED_TRACE(separator);
        QFile::remove(DataFile("Tavo.LOG"));
        WriteInstalledConfig("EPGDestination=1\r\n" + mailLines + "\r\n[Job0]\r\nGrabber=http://nightly:Alpha" +
                             QByteArray(separator) + "Omega@127.0.0.1:" + QByteArray::number(port) +
                             "/guide.xml\r\nXMLTVData=guide.xml\r\n");
        const QByteArray everything = FailedGrabForEveryone();
        EXPECT_TRUE(everything.contains("Downloading: guide.xml From: http://127.0.0.1:")) << everything.constData();
        EXPECT_TRUE(everything.contains("This is an E-mail notification from Tavo."));
        for (const char* secret : {"nightly", "Alpha", "Omega"})
            EXPECT_FALSE(everything.contains(secret)) << everything.constData();
    }
}

TEST_F(DownloadRunTest, UrlKeysAndTokensNeverReachTheLogTheConsoleOrTheMail)
{
    TSlowServer server;
    const int port = server.Start(QStringLiteral("empty"));
    ASSERT_NE(port, 0);
    const QByteArray mailLines = StartMailReports();
    // A grabber that is given the address as a parameter, prints it and writes its guide; the download job
    // after it fails, so that the mail is sent.
    const QString grabber = dir.filePath(QStringLiteral("echo-grabber.sh"));
    WriteFile(grabber, "#!/bin/sh\necho \"fetching $2\"\nprintf '%s' '" + OldGuide + "' > \"$3\"\n");
    ASSERT_TRUE(QFile::setPermissions(grabber, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(port) +
                               "/guide.xml?days=7&apikey=KeyOne&Access_Token=TokenTwo&client_secret=SecretThree";

    WriteInstalledConfig("EPGDestination=1\r\n" + mailLines + "\r\n[Job0]\r\nGrabber=" + grabber.toUtf8() +
                         "\r\nParameters=--url \"" + address + "\" " + DataFile("other.xml").toUtf8() +
                         "\r\nXMLTVData=other.xml\r\n"
                         "\r\n[Job1]\r\nGrabber=" +
                         address + "\r\nXMLTVData=guide.xml\r\n");
    const QByteArray everything = FailedGrabForEveryone();
    const QByteArray masked = "http://127.0.0.1:" + QByteArray::number(port) +
                              "/guide.xml?days=7&apikey=****&Access_Token=****&client_secret=****";
    EXPECT_TRUE(everything.contains(QByteArray(QByteArray("Downloading: guide.xml From: ") + masked)))
        << everything.constData();
    EXPECT_TRUE(everything.contains(QByteArray(QByteArray("Parameters: --url \"") + masked)));
    EXPECT_TRUE(everything.contains(QByteArray(QByteArray("fetching ") + masked)));
    EXPECT_TRUE(everything.contains("This is an E-mail notification from Tavo."));
    for (const char* secret : {"KeyOne", "TokenTwo", "SecretThree"})
        EXPECT_FALSE(everything.contains(secret)) << everything.constData();
}

// Against a server that honours ETag and Last-Modified, directly and through a redirect: the first run
// downloads, an unchanged guide is answered "304 Not Modified" and kept byte for byte, and a guide changed on
// the server, a deleted local file or one changed by hand is downloaded in full again.
TEST_F(DownloadRunTest, GuideIsDownloadedAgainOnlyWhenItChanged)
{
    const QString served = dir.filePath(QStringLiteral("served"));
    const QString requestLog = dir.filePath(QStringLiteral("requests.txt"));
    ASSERT_TRUE(QDir().mkpath(served));
    TScriptServer server;
    const int port = server.Start(QStringLiteral(TAVO_E2E_SOURCE_DIR "/validating_server.py"), {served, requestLog});
    ASSERT_NE(port, 0);
    const QByteArray programme =
        "<programme start=\"20300101000000 +0000\" channel=\"one\"><title>T</title></programme>";
    const QByteArray first = "<?xml version=\"1.0\"?>\n<tv><channel id=\"first\"/>" + programme + "</tv>\n";
    const QByteArray second =
        "<?xml version=\"1.0\"?>\n<tv><channel id=\"second\"/><channel id=\"2\"/>" + programme + "</tv>\n";
    const auto serve = [&](const QByteArray& guide, qint64 secondsAgo) {
        QFile file(served + QStringLiteral("/guide.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written out first: a write at closing would give the file the time of that write.
        ASSERT_TRUE(file.write(guide) == guide.size() && file.flush());
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
    };
    const auto grab = [&] {
        QFile::remove(DataFile("Tavo.LOG"));
        QFile::remove(dir.filePath(QStringLiteral("power.txt")));
        QFile::remove(requestLog);
        return RunTavo({QStringLiteral("-xGrab"), QStringLiteral("-eStandby")});
    };
    const QString local = DataFile("guide.xml");
    const QString keptLine = QStringLiteral("guide.xml: not changed since the last download; the file is kept");

    const struct
    {
        const char* Path;
        const char* Final;      // the path of the final answer
        const char* Conditions; // what a conditional request carries, as the server's log writes it
    } cases[] = {
        {"/guide.xml", "/guide.xml", " if-none-match if-modified-since"},
        {"/lm/guide.xml", "/lm/guide.xml", " if-modified-since"},
        {"/redirect/guide.xml", "/guide.xml", " if-none-match if-modified-since"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // What the server saw: the redirect's answer first, then the final one.
        const auto requests = [&](int status, bool conditional) -> QByteArray {
            const QByteArray conditions = conditional ? QByteArray(c.Conditions) : QByteArray();
            QByteArray lines;
            if (QByteArray(c.Path) != c.Final)
                lines += c.Path + QByteArray(" 302") + conditions + "\n";
            return lines + QByteArray(c.Final) + ' ' + QByteArray::number(status) + conditions + '\n';
        };
        serve(first, 3600);
        // A new URL for the job: what an earlier case left for guide.xml does not apply.
        WriteDownloadJob(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(c.Path)));

        ASSERT_EQ(grab(), 0) << LogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ReadFile(local), first);
        EXPECT_EQ(ReadFile(requestLog), requests(200, false));
        EXPECT_FALSE(LogLines().contains(keptLine));

        const QDateTime downloaded = QFileInfo(local).lastModified();
        EXPECT_EQ(grab(), 0) << LogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ReadFile(requestLog), requests(304, true));
        EXPECT_EQ(ReadFile(local), first);
        EXPECT_EQ(QFileInfo(local).lastModified(), downloaded);
        const QStringList log = LogLines();
        const qsizetype kept = log.indexOf(keptLine);
        ASSERT_GE(kept, 0) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.value(kept + 1), QStringLiteral("Finished: guide.xml"));
        // The run goes on to its end action, as after a download.
        EXPECT_EQ(PowerCalls(), QByteArray("suspend"));

        serve(second, 0);
        EXPECT_EQ(grab(), 0);
        EXPECT_EQ(ReadFile(requestLog), requests(200, true));
        EXPECT_EQ(ReadFile(local), second);

        ASSERT_TRUE(QFile::remove(local));
        EXPECT_EQ(grab(), 0);
        EXPECT_EQ(ReadFile(requestLog), requests(200, false));
        EXPECT_EQ(ReadFile(local), second);

        WriteFile(local, "<tv>changed by hand</tv>\n");
        EXPECT_EQ(grab(), 0);
        EXPECT_EQ(ReadFile(requestLog), requests(200, false));
        EXPECT_EQ(ReadFile(local), second);
    }
}

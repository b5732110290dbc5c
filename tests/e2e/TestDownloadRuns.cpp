// Silent grab runs of the real program against download servers of the test's own that answer badly: the
// previous guide stays byte for byte, the run fails with its code and line, and no secret of the URL leaks.
#include "StartupFixture.h"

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
    const QString mailFolder = dir.filePath(QStringLiteral("mail"));
    QDir().mkpath(mailFolder);
    TMailServer mail;
    const int smtpPort = mail.Start(mailFolder);
    ASSERT_NE(smtpPort, 0);

    // Passwords as users type them, unencoded: several make the URL unparseable.
    for (const char* separator : {"/", "?", "#", "@", ":"}) {
        SCOPED_TRACE(separator);
        QFile::remove(DataFile("Tavo.LOG"));
        WriteInstalledConfig(
            "EPGDestination=1\r\nActivateEmail=1\r\nSMTPServer=127.0.0.1\r\nSMTPPort=" + QByteArray::number(smtpPort) +
            "\r\nSenderEmail=tavo@example.org\r\nToEmail=me@example.org\r\nIncludeLogFileIndex=2\r\n"
            "\r\n[Job0]\r\nGrabber=http://nightly:Alpha" +
            QByteArray(separator) + "Omega@127.0.0.1:" + QByteArray::number(port) +
            "/guide.xml\r\nXMLTVData=guide.xml\r\n");
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(Tavo, {QStringLiteral("-xGrab")});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 1);
        const QByteArray everything = ReadFile(DataFile("Tavo.LOG")) + run.readAllStandardOutput() +
                                      run.readAllStandardError() + MailText(mailFolder);
        EXPECT_TRUE(everything.contains("Downloading: guide.xml From: http://127.0.0.1:")) << everything.constData();
        EXPECT_TRUE(everything.contains("This is an E-mail notification from Tavo."));
        for (const char* secret : {"nightly", "Alpha", "Omega"})
            EXPECT_FALSE(everything.contains(secret)) << everything.constData();
    }
}

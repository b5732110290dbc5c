// The e-mail report against a real SMTP server (aiosmtpd) on loopback.
#include "app/UEmail.h"

#include "core/UCryptVars.h"
#include "core/ULog.h"
#include "core/URunState.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString ServerScript = QStringLiteral(TAVO_TEST_SOURCE_DIR "/smtp_server.py");

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct TReceived
{
    QByteArray Headers;
    QString Body;
    QJsonObject Envelope;
};

class EmailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Silent = true;
        StartLog(true);
        LogMessage(QStringLiteral("first log line"));
        LogMessage(QStringLiteral("second log line"));
        settings.ActivateEmail = true;
        settings.SMTPServer = QStringLiteral("127.0.0.1");
        settings.SenderEmail = QStringLiteral("tavo@example.org");
        settings.ToEmail = QStringLiteral("one@example.org; two@example.org,");
        qunsetenv("TAVO_CA_BUNDLE");
    }
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
        DiscardLog();
    }

    void StartServer(const QStringList& options = {})
    {
        settings.SMTPPort = FreePort();
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{ServerScript, QString::number(settings.SMTPPort), dir.path()} + options);
        ASSERT_TRUE(server.waitForStarted());
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        ASSERT_EQ(server.readLine().trimmed(), QByteArray("READY")) << server.readAll().constData();
    }

    // A self-signed certificate for "localhost" and 127.0.0.1, trusted through TAVO_CA_BUNDLE.
    QStringList Certificate()
    {
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1")});
        EXPECT_TRUE(openssl.waitForFinished(30000));
        EXPECT_EQ(openssl.exitCode(), 0);
        return {cert, key};
    }

    QList<TReceived> Received() const
    {
        QList<TReceived> mails;
        for (int n = 1; QFile::exists(dir.filePath(QStringLiteral("%1.eml").arg(n))); ++n) {
            QFile eml(dir.filePath(QStringLiteral("%1.eml").arg(n)));
            QFile json(dir.filePath(QStringLiteral("%1.json").arg(n)));
            eml.open(QIODevice::ReadOnly);
            json.open(QIODevice::ReadOnly);
            const QByteArray raw = eml.readAll();
            const qsizetype split = raw.indexOf("\r\n\r\n");
            TReceived mail;
            mail.Headers = raw.left(split);
            mail.Body = QString::fromUtf8(QByteArray::fromBase64(raw.mid(split + 4)));
            mail.Envelope = QJsonDocument::fromJson(json.readAll()).object();
            mails.append(mail);
        }
        return mails;
    }

    QString Log() const { return LogLines().join(QLatin1Char('\n')); }

    QTemporaryDir dir;
    QProcess server;
    TGlobalSettings settings;
};

const QString Preamble = QStringLiteral("\r\nThis is an E-mail notification from Tavo.\r\n\r\n") +
                         QString(52, QLatin1Char('-')) + QStringLiteral("\r\n\r\nLOG:\r\n\r\n");

} // namespace

TEST_F(EmailTest, ErrorReportCarriesTheLog)
{
    StartServer();
    settings.IncludeLogFileIndex = 1;
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    const QList<TReceived> mails = Received();
    ASSERT_EQ(mails.size(), 1) << Log().toStdString();
    const TReceived& mail = mails[0];
    EXPECT_TRUE(mail.Headers.contains("Subject: ERROR: File not Found\r\n"));
    EXPECT_TRUE(mail.Headers.contains("X-Priority: 2"));
    EXPECT_TRUE(mail.Headers.contains("Reply-To: tavo@example.org\r\n"));
    EXPECT_TRUE(mail.Headers.contains("From: Tavo (")) << mail.Headers.constData();
    EXPECT_TRUE(mail.Headers.contains("Content-Type: text/plain; charset=UTF-8"));
    EXPECT_TRUE(mail.Body.startsWith(Preamble)) << mail.Body.toStdString();
    EXPECT_TRUE(mail.Body.contains(QStringLiteral(" first log line\r\n")));
    EXPECT_TRUE(mail.Body.contains(QStringLiteral(" second log line\r\n")));
    EXPECT_EQ(mail.Envelope.value(QStringLiteral("to")).toVariant().toStringList(),
              (QStringList{QStringLiteral("one@example.org"), QStringLiteral("two@example.org")}));
    EXPECT_EQ(mail.Envelope.value(QStringLiteral("from")).toString(), QStringLiteral("tavo@example.org"));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("E-Mail sent to one@example.org; two@example.org,")));
}

TEST_F(EmailTest, WhenToSendAndWhatToInclude)
{
    StartServer();
    const struct
    {
        bool active;
        int sendIndex;
        int includeIndex;
        const char* error;
        bool mailed;
        bool withLog;
    } cases[] = {
        {false, 1, 2, "Cancelled by user", false, false}, {true, 0, 2, "", false, false},
        {true, 0, 2, "Cancelled by user", true, true},    {true, 1, 1, "", true, false},
        {true, 1, 0, "Cancelled by user", true, false},   {true, 1, 2, "", true, true},
    };
    int sent = 0;
    for (const auto& c : cases) {
        settings.ActivateEmail = c.active;
        settings.SendEmailIndex = c.sendIndex;
        settings.IncludeLogFileIndex = c.includeIndex;
        SendEMailNotification(QString::fromLatin1(c.error), settings);
        const QList<TReceived> mails = Received();
        if (!c.mailed) {
            EXPECT_EQ(mails.size(), sent) << c.sendIndex << c.includeIndex << c.error;
            continue;
        }
        ASSERT_EQ(mails.size(), ++sent);
        const QString body = mails.last().Body;
        EXPECT_TRUE(body.startsWith(Preamble));
        if (c.withLog)
            EXPECT_TRUE(body.contains(QStringLiteral(" second log line\r\n"))) << body.toStdString();
        else
            EXPECT_EQ(body, Preamble + QStringLiteral("Log file not wanted.\r\n"));
        const bool success = *c.error == 0;
        EXPECT_EQ(mails.last().Headers.contains("Subject: Tavo processed succesfully\r\n"), success);
        EXPECT_EQ(mails.last().Headers.contains("X-Priority: 3"), success);
    }
}

TEST_F(EmailTest, AuthenticatesEvenWithoutPassword)
{
    StartServer({QStringLiteral("--auth"), QStringLiteral("nightly:")});
    settings.SMTPUserName = QStringLiteral("nightly");
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    ASSERT_EQ(Received().size(), 1) << Log().toStdString();
    EXPECT_EQ(Received()[0].Envelope.value(QStringLiteral("auth")).toString(), QStringLiteral("nightly"));
}

TEST_F(EmailTest, WrongPasswordIsLoggedWithoutThePassword)
{
    StartServer({QStringLiteral("--auth"), QStringLiteral("nightly:right")});
    settings.SMTPUserName = QStringLiteral("nightly");
    settings.SMTPPassword = EncryptString(QStringLiteral("Wr0ngSecret"));
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    EXPECT_TRUE(Received().isEmpty());
    EXPECT_TRUE(Log().endsWith(QStringLiteral("Failed to send E-mail")));
    EXPECT_TRUE(Log().contains(QStringLiteral("EXCEPTION MESSAGE---TavoException:")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Wr0ngSecret")));

    settings.SMTPPassword = EncryptString(QStringLiteral("right"));
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    EXPECT_EQ(Received().size(), 1) << Log().toStdString();
}

TEST_F(EmailTest, TlsModesVerifyTheServer)
{
    const struct
    {
        const char* option;
        int useTls;
        bool trusted;
        bool delivered;
    } cases[] = {
        {"--starttls", 2, true, true},   {"--starttls", 3, true, true},       {"--implicit-tls", 1, true, true},
        {"--starttls", 2, false, false}, {"--implicit-tls", 1, false, false},
    };
    for (const auto& c : cases) {
        TearDown();
        StartLog(true);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QStringList pem = Certificate();
        StartServer({QString::fromLatin1(c.option), pem[0], pem[1]});
        if (c.trusted)
            qputenv("TAVO_CA_BUNDLE", pem[0].toUtf8());
        else
            qunsetenv("TAVO_CA_BUNDLE");
        settings.SSLConnection = true;
        settings.UseTLSIndex = c.useTls;
        SendEMailNotification(QStringLiteral("File not Found"), settings);
        const QList<TReceived> mails = Received();
        ASSERT_EQ(mails.size(), c.delivered ? 1 : 0) << c.option << c.useTls << Log().toStdString();
        // The STARTTLS server refuses mail before the handshake, so a delivery proves the encryption.
        if (!c.delivered) {
            EXPECT_TRUE(Log().endsWith(QStringLiteral("Failed to send E-mail")));
        }
    }
}

TEST_F(EmailTest, DeadServerIsLoggedAndTheRunGoesOn)
{
    settings.SMTPPort = FreePort();
    settings.SendEmailIndex = 1;
    SendEMailNotification(QString(), settings);
    EXPECT_TRUE(Log().endsWith(QStringLiteral("Failed to send E-mail")));
}

TEST(EmailMessage, RecipientsAndNonAsciiSubject)
{
    EXPECT_EQ(SplitRecipients(QStringLiteral(" a@b.c ;d@e.f,, g@h.i ")),
              (QStringList{QStringLiteral("a@b.c"), QStringLiteral("d@e.f"), QStringLiteral("g@h.i")}));
    TEmailData data;
    data.SenderApp = QStringLiteral("Tavo");
    data.SenderEmail = QStringLiteral("s@x.org");
    data.ToEmail = QStringLiteral("a@b.c");
    data.Subject = QStringLiteral("ERROR: Überlauf");
    data.Body = {QStringLiteral("Grüße")};
    const QByteArray message = BuildMessage(data, QStringLiteral("htpc"), QDateTime::currentDateTime());
    EXPECT_TRUE(message.contains(
        QByteArray("Subject: =?UTF-8?B?" + QStringLiteral("ERROR: Überlauf").toUtf8().toBase64() + "?=")));
    EXPECT_TRUE(message.contains("From: Tavo (htpc) <s@x.org>\r\n"));
    EXPECT_TRUE(message.endsWith(QByteArray(QByteArray("Grüße\r\n").toBase64() + "\r\n")));
}

// The e-mail report against a real SMTP server (aiosmtpd) on loopback.
#include "app/UEmail.h"

#include "core/UCryptVars.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USettings.h"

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

// The loopback SMTP server script. StartServer runs it with a port, the folder where it stores
// what it receives, and any extra options.
const QString ServerScript = QStringLiteral(TAVO_TEST_SOURCE_DIR "/smtp_server.py");

// Listens on port 0 so that the system picks a free loopback port, and returns that number. The
// probe closes when the function returns, so the server, or nobody in
// DeadServerIsLoggedAndTheRunGoesOn, can then use the port.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One message the server received. Headers are the bytes before the first blank line, and Body is
// the rest decoded from base64. Envelope is the server's JSON record, whose keys "to", "from",
// "auth", "tls" and "refused" the tests read.
struct TReceived
{
    QByteArray Headers;
    QString Body;
    QJsonObject Envelope;
};

// Shares the temporary folder with the server. The server writes n.eml, n.json and auth.log there,
// and Certificate writes its PEM files there. The settings that each test passes to
// SendEMailNotification also live here.
class EmailTest : public ::testing::Test
{
protected:
    // Starts a log that Log() reads back, holding two known lines, so a report can be checked for
    // the log it carries. ToEmail mixes ";" and "," and ends in a comma, and the tests expect two
    // recipients from it. TAVO_CA_BUNDLE is cleared so that a certificate is trusted only where a
    // test sets it.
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
    // Kills a running server and waits for it before dropping the log. NextCase and the TLS loop
    // call this between cases, so it must work when no server was started.
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
        DiscardLog();
    }

    // Writes the chosen port into settings.SMTPPort, so a test that resets its settings afterwards
    // must put the port back. The server's stderr is forwarded to the test output. The server
    // prints READY once it is listening, and without that line the test stops and shows the
    // server's remaining output.
    void StartServer(const QStringList& options = {})
    {
        settings.SMTPPort = FreePort();
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{ServerScript, QString::number(settings.SMTPPort), dir.path()} + options);
        ASSERT_TRUE(server.waitForStarted());
        // Keeps waiting, 10 seconds per read, until a whole line is there. An empty wait ends the
        // loop and leaves the READY check to fail.
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        ASSERT_EQ(server.readLine().trimmed(), QByteArray("READY")) << server.readAll().constData();
    }

    // A self-signed certificate for "localhost" and 127.0.0.1, trusted through TAVO_CA_BUNDLE.
    QStringList Certificate()
    {
        // Both files are written into the shared folder, and their paths come back as {cert, key},
        // which callers use as pem[0] and pem[1]. openssl's output is discarded, and a failure
        // shows only through its exit code. The certificate is valid for one day.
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

    // Reads 1.eml, 2.eml and so on until a number is missing, so the count relies on the server
    // numbering its files from 1 without gaps. The body is base64-decoded because the message
    // carries its text that way, as NonAsciiSubject checks.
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

    // The log lines joined by newlines, so endsWith tests the last line written and contains("
    // text\n") tests a line that is not the last.
    QString Log() const { return LogLines().join(QLatin1Char('\n')); }

    // The AUTH exchanges the server saw, "login tls" or "login plain" each.
    QStringList AuthLog() const
    {
        // An absent auth.log means the server saw no AUTH exchange, which gives an empty list.
        QFile file(dir.filePath(QStringLiteral("auth.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The next case of a table: a new log, no server, no mail; the certificate stays.
    void NextCase()
    {
        // Restarts the log and deletes the received mails and the auth log, so Received and
        // AuthLog start from nothing while cert.pem and key.pem stay for the next case.
        TearDown();
        StartLog(true);
        const QStringList made{QStringLiteral("*.eml"), QStringLiteral("*.json"), QStringLiteral("auth.log")};
        for (const QString& name : QDir(dir.path()).entryList(made, QDir::Files))
            QFile::remove(dir.filePath(name));
    }

    // Removed at the end of the fixture, together with everything the server and openssl wrote
    // into it.
    QTemporaryDir dir;
    QProcess server;
    TGlobalSettings settings;
};

// The opening of every report body: the notice, a line of 52 dashes, then the "LOG:" heading. Each
// line ends in CRLF.
const QString Preamble = QStringLiteral("\r\nThis is an E-mail notification from Tavo.\r\n\r\n") +
                         QString(52, QLatin1Char('-')) + QStringLiteral("\r\n\r\nLOG:\r\n\r\n");

} // namespace

// IncludeLogFileIndex 1 attaches the log to an error report, as the table in the next test also
// expects. The trailing comma in ToEmail yields exactly two envelope recipients, while the closing
// log line repeats the setting as written.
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

// The rows show what the settings do. SendEmailIndex 0 mails only when there is an error, and 1
// mails always. IncludeLogFileIndex 0 never adds the log, 1 adds it only with an error, and 2
// always adds it. ActivateEmail false sends nothing. Without the log, the body is the preamble
// followed by "Log file not wanted.".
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
    // The server keeps numbering files across the rows of one test, so each mailed row expects one
    // more message than before, and an unmailed row expects the count unchanged.
    int sent = 0;
    for (const auto& c : cases) {
        settings.ActivateEmail = c.active;
        settings.SendEmailIndex = c.sendIndex;
        settings.IncludeLogFileIndex = c.includeIndex;
        EXPECT_EQ(SendEMailNotification(QString::fromLatin1(c.error), settings),
                  c.mailed ? TReportMail::rmSent : TReportMail::rmOff);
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
        // An empty error string counts as success, which expects the success subject and
        // X-Priority 3. An error report carries X-Priority 2, as ErrorReportCarriesTheLog shows.
        const bool success = *c.error == 0;
        EXPECT_EQ(mails.last().Headers.contains("Subject: Tavo processed succesfully\r\n"), success);
        EXPECT_EQ(mails.last().Headers.contains("X-Priority: 3"), success);
    }
}

// The server accepts "nightly" with an empty password, and SMTPPassword is never set. The user
// name must still be sent, and the envelope's "auth" shows it.
TEST_F(EmailTest, AuthenticatesEvenWithoutPassword)
{
    StartServer({QStringLiteral("--auth"), QStringLiteral("nightly:")});
    settings.SMTPUserName = QStringLiteral("nightly");
    settings.AllowPlainSMTPPassword = true; // the server offers no TLS
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    ASSERT_EQ(Received().size(), 1) << Log().toStdString();
    EXPECT_EQ(Received()[0].Envelope.value(QStringLiteral("auth")).toString(), QStringLiteral("nightly"));
}

// A refused login leaves no mail, logs the exception and a failure line, and never shows the
// password. The same server then accepts the right password, so the first failure came from the
// password alone.
TEST_F(EmailTest, WrongPasswordIsLoggedWithoutThePassword)
{
    StartServer({QStringLiteral("--auth"), QStringLiteral("nightly:right")});
    settings.SMTPUserName = QStringLiteral("nightly");
    settings.AllowPlainSMTPPassword = true; // the server offers no TLS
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

// Each row runs a new server with a new certificate. UseTLSIndex 2 and 3 are tried against a
// STARTTLS server and 1 against implicit TLS, all with SSLConnection set. Without TAVO_CA_BUNDLE
// pointing at the certificate, nothing may be delivered.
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
        // Emptying the folder clears the previous row's mails and certificate, so Received counts
        // from 1 again. mkpath recreates the folder for the server.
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

// STARTTLS is taken whenever the server offers it, and credentials go out in clear text only when
// AllowPlainSMTPPassword says so, with a warning in the log.
TEST_F(EmailTest, StartTlsWhenOfferedAndThePasswordOnlyOverTls)
{
    // The reasons the log must contain for a refused send. The untrusted one fixes only its start,
    // because the rest of the message comes from the TLS check.
    const QString noTls = QStringLiteral("failed: the server offers no TLS (STARTTLS not supported), and the "
                                         "password is not sent in clear text; set AllowPlainSMTPPassword=true in "
                                         "Config.ini to allow it");
    const QString tlsOff = QStringLiteral("failed: TLS is switched off (\"No support\"), and the password is not "
                                          "sent in clear text; set AllowPlainSMTPPassword=true in Config.ini to "
                                          "allow it");
    const QString untrusted = QStringLiteral("failed: the server's TLS certificate could not be verified (SSL "
                                             "certificate problem: ");
    // tls is the expected "tls" flag in the envelope of a delivered mail. warned expects the one
    // warning that the password went out without TLS.
    const struct
    {
        const char* name;
        const char* tlsOption; // the server's, none when empty
        bool trusted;
        bool sslConnection;
        int useTls;
        bool credentials;
        bool allowPlain;
        QString failure; // a part of the logged reason; empty when the mail is delivered
        bool tls;
        bool warned;
    } cases[] = {
        {"defaults, STARTTLS offered", "--offer-starttls", true, false, 1, true, false, {}, true, false},
        {"defaults, STARTTLS offered, plain allowed", "--offer-starttls", true, false, 1, true, true, {}, true, false},
        {"defaults, no STARTTLS", "", false, false, 1, true, false, noTls, false, false},
        {"Explicit, no STARTTLS", "", false, true, 3, true, false, noTls, false, false},
        {"defaults, no STARTTLS, plain allowed", "", false, false, 1, true, true, {}, false, true},
        {"defaults, no STARTTLS, no credentials", "", false, false, 1, false, false, {}, false, false},
        {"defaults, certificate not trusted", "--offer-starttls", false, false, 1, true, false, untrusted, false,
         false},
        {"defaults, certificate not trusted, no credentials",
         "--offer-starttls",
         false,
         false,
         1,
         false,
         false,
         {},
         true,
         false},
        {"Explicit, certificate not trusted, no credentials", "--offer-starttls", false, true, 3, false, false,
         untrusted, false, false},
        {"No support", "", false, true, 0, true, false, tlsOff, false, false},
        {"No support, STARTTLS offered, plain allowed", "--offer-starttls", true, true, 0, true, true, {}, false, true},
        {"Implicit", "--implicit-tls", true, true, 1, true, false, {}, true, false},
    };
    // One certificate serves every row, because NextCase keeps it.
    const QStringList pem = Certificate();
    // Each row starts from the settings SetUp made. The port must be copied back after the reset
    // because StartServer had just written it.
    const TGlobalSettings defaults = settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        QStringList options;
        if (*c.tlsOption)
            options << QString::fromLatin1(c.tlsOption) << pem[0] << pem[1];
        if (c.credentials)
            options << QStringLiteral("--auth") << QStringLiteral("nightly:S3cret");
        StartServer(options);
        if (c.trusted)
            qputenv("TAVO_CA_BUNDLE", pem[0].toUtf8());
        else
            qunsetenv("TAVO_CA_BUNDLE");
        const int port = settings.SMTPPort;
        settings = defaults;
        settings.SMTPPort = port;
        settings.SSLConnection = c.sslConnection;
        settings.UseTLSIndex = c.useTls;
        settings.AllowPlainSMTPPassword = c.allowPlain;
        if (c.credentials) {
            settings.SMTPUserName = QStringLiteral("nightly");
            settings.SMTPPassword = EncryptString(QStringLiteral("S3cret"));
        }
        // A row with no failure text must be delivered and return rmSent. Any other row must
        // return rmFailed and deliver nothing.
        const bool delivered = c.failure.isEmpty();
        EXPECT_EQ(SendEMailNotification(QStringLiteral("File not Found"), settings),
                  delivered ? TReportMail::rmSent : TReportMail::rmFailed);
        const QString log = Log();
        const QList<TReceived> mails = Received();
        EXPECT_EQ(mails.size(), delivered ? 1 : 0) << log.toStdString();
        // When the count is already wrong, the rest is skipped, so mails[0] is never read from an
        // empty list.
        if (mails.size() != (delivered ? 1 : 0))
            continue;
        const QString via = QStringLiteral("127.0.0.1:%1 ").arg(port);
        if (delivered) {
            EXPECT_EQ(mails[0].Envelope.value(QStringLiteral("tls")).toBool(), c.tls);
            EXPECT_EQ(mails[0].Envelope.value(QStringLiteral("auth")).toString(),
                      c.credentials ? QStringLiteral("nightly") : QString());
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("Sending e-mail via ") + via + c.failure)) << log.toStdString();
        }
        // The server logs one line per login, naming the user and whether TLS was up. A line is
        // expected only when credentials were set and the mail went through.
        const QString login = c.tls ? QStringLiteral("nightly tls") : QStringLiteral("nightly plain");
        EXPECT_EQ(AuthLog(), c.credentials && delivered ? QStringList{login} : QStringList());
        EXPECT_EQ(log.contains(
                      QStringLiteral(" WARNING: the SMTP password was sent without TLS to 127.0.0.1:%1\n").arg(port)),
                  c.warned)
            << log.toStdString();
        // Exactly one mention of "without TLS" when the row expects the warning, and none
        // otherwise.
        EXPECT_EQ(log.count(QStringLiteral("without TLS")), c.warned ? 1 : 0);
        EXPECT_FALSE(log.contains(QStringLiteral("S3cret")));
    }
}

// The setting is read like the other yes/no settings of Config.ini, is off unless set, and is saved.
TEST(EmailSettings, AllowPlainSMTPPasswordIsAYesNoSettingOffByDefault)
{
    // true, Yes, 1 and on allow plain passwords. false, no, 0, an empty value and a missing line
    // do not. "sometimes" is also off, and it is the only row that lands in ValuesNotUnderstood.
    const struct
    {
        const char* line;
        bool allowed;
        bool understood;
    } cases[] = {
        {"", false, true},
        {"AllowPlainSMTPPassword=true\r\n", true, true},
        {"AllowPlainSMTPPassword=Yes\r\n", true, true},
        {"AllowPlainSMTPPassword=1\r\n", true, true},
        {"AllowPlainSMTPPassword=on\r\n", true, true},
        {"AllowPlainSMTPPassword=false\r\n", false, true},
        {"AllowPlainSMTPPassword=no\r\n", false, true},
        {"AllowPlainSMTPPassword=0\r\n", false, true},
        {"AllowPlainSMTPPassword=\r\n", false, true},
        {"AllowPlainSMTPPassword=sometimes\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new folder per row, holding a Config.ini with CRLF lines, the [Globals] section and
        // e-mail switched on, then the row's line.
        QTemporaryDir folder;
        const QString dataFolder = folder.path() + QLatin1Char('/');
        QFile config(dataFolder + QString::fromLatin1(ConfigFileName));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray("[Globals]\r\nActivateEmail=1\r\n") + c.line);
        config.close();
        TSettings store;
        store.Open(dataFolder);
        TGlobalSettings settings;
        TJobList jobs;
        LoadAllSettings(store, settings, jobs, nullptr);
        EXPECT_EQ(settings.AllowPlainSMTPPassword, c.allowed);
        EXPECT_EQ(store.ValuesNotUnderstood().isEmpty(), c.understood)
            << store.ValuesNotUnderstood().join(u'|').toStdString();

        // The value is flipped before saving, so the reload proves that the setting was written.
        // The file stores it as "1" or "0", whatever spelling was read.
        settings.AllowPlainSMTPPassword = !c.allowed;
        SaveAllSettings(store, settings, jobs, nullptr);
        store.Save();
        store.Open(dataFolder);
        TGlobalSettings reloaded;
        LoadAllSettings(store, reloaded, jobs, nullptr);
        EXPECT_EQ(reloaded.AllowPlainSMTPPassword, !c.allowed);
        EXPECT_EQ(store.Ini().ReadString(QString::fromLatin1(GlobalsSection), QStringLiteral("AllowPlainSMTPPassword"),
                                         QString()),
                  c.allowed ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

// No server is started, so nothing listens on the port. The send must return rmFailed and log a
// warning rather than stop the run.
TEST_F(EmailTest, DeadServerIsLoggedAndTheRunGoesOn)
{
    settings.SMTPPort = FreePort();
    settings.SendEmailIndex = 1;
    EXPECT_EQ(SendEMailNotification(QString(), settings), TReportMail::rmFailed);
    EXPECT_TRUE(Log().endsWith(QStringLiteral("WARNING: Failed to send E-mail")));
}

// The entries carry display names, a quoted comma, spaces around separators and a bare <address>.
// The envelope gets only the four addresses, in order. The To: header keeps the names, joined by
// ", ", once its folds are undone. The log must mention no skipped or refused recipient.
TEST_F(EmailTest, DisplayNameAndPlainRecipientsGetTheMail)
{
    StartServer();
    settings.ToEmail = QStringLiteral(
        " Bob Smith <bob@example.org> , \"Smith, Carol\" <carol@example.org>;dave@example.org ;<erin@example.org>");
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    const QList<TReceived> mails = Received();
    ASSERT_EQ(mails.size(), 1) << Log().toStdString();
    EXPECT_EQ(mails[0].Envelope.value(QStringLiteral("to")).toVariant().toStringList(),
              (QStringList{QStringLiteral("bob@example.org"), QStringLiteral("carol@example.org"),
                           QStringLiteral("dave@example.org"), QStringLiteral("erin@example.org")}));
    const QByteArray headers = QByteArray(mails[0].Headers).replace("\r\n ", " ");
    EXPECT_TRUE(headers.contains("\r\nTo: Bob Smith <bob@example.org>, \"Smith, Carol\" <carol@example.org>, "
                                 "dave@example.org, erin@example.org\r\n"))
        << headers.constData();
    EXPECT_FALSE(Log().contains(QStringLiteral("recipient")));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("E-Mail sent to ") + settings.ToEmail));
}

// Calls TEmailData::Send directly, which returns the notices it logged. "Bob Smith" has no
// address, so it is skipped while carol still gets the mail.
TEST_F(EmailTest, EntryWithoutAddressIsSkippedAndLogged)
{
    StartServer();
    TEmailData mail;
    mail.SMTPServer = settings.SMTPServer;
    mail.SMTPPort = settings.SMTPPort;
    mail.SenderEmail = settings.SenderEmail;
    mail.ToEmail = QStringLiteral("Bob Smith, carol@example.org");
    const QString skipped = QStringLiteral("E-mail recipient skipped, no usable address in \"Bob Smith\"");
    EXPECT_EQ(mail.Send(), QStringList{skipped});
    ASSERT_EQ(Received().size(), 1) << Log().toStdString();
    EXPECT_EQ(Received()[0].Envelope.value(QStringLiteral("to")).toVariant().toStringList(),
              QStringList{QStringLiteral("carol@example.org")});
    EXPECT_TRUE(Received()[0].Headers.contains("\r\nTo: carol@example.org\r\n"));
    EXPECT_TRUE(Log().endsWith(skipped)) << Log().toStdString();

    // Nobody left to mail: the report fails, and says why. The log keeps one line per entry.
    settings.ToEmail = QStringLiteral("Bob Smith; carol\r\nRSET");
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    EXPECT_EQ(Received().size(), 1);
    EXPECT_EQ(Log().count(skipped), 2);
    EXPECT_TRUE(Log().contains(QStringLiteral(" E-mail recipient skipped, no usable address in \"carol RSET\"\n")));
    EXPECT_TRUE(Log().contains(QStringLiteral("EXCEPTION MESSAGE---TavoException:No recipient address\n")));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("Failed to send E-mail")));
}

TEST_F(EmailTest, RefusedRecipientIsLoggedAndTheOtherStillGetsTheMail)
{
    // The server refuses carol and requires a login. Bob must still receive the mail, and the
    // envelope lists carol under "refused".
    StartServer({QStringLiteral("--refuse"), QStringLiteral("carol@example.org"), QStringLiteral("--auth"),
                 QStringLiteral("nightly:S3cret")});
    settings.SMTPUserName = QStringLiteral("nightly");
    settings.SMTPPassword = EncryptString(QStringLiteral("S3cret"));
    settings.AllowPlainSMTPPassword = true; // the server offers no TLS
    settings.ToEmail = QStringLiteral("carol@example.org, Bob Smith <bob@example.org>");
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    const QList<TReceived> mails = Received();
    ASSERT_EQ(mails.size(), 1) << Log().toStdString();
    EXPECT_EQ(mails[0].Envelope.value(QStringLiteral("to")).toVariant().toStringList(),
              QStringList{QStringLiteral("bob@example.org")});
    EXPECT_EQ(mails[0].Envelope.value(QStringLiteral("refused")).toVariant().toStringList(),
              QStringList{QStringLiteral("carol@example.org")});
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral(" E-mail recipient refused by the server: carol@example.org (550 5.1.1 "
                                            "<carol@example.org>: mailbox unavailable 5.1.1 try another address)\n")))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("E-Mail sent to ") + settings.ToEmail)) << log.toStdString();
    // Only the refusal line mentions a recipient.
    EXPECT_EQ(log.count(QStringLiteral("recipient")), 1);
    // The session traced for the refusal also carried the credentials.
    for (const QByteArray& secret : {QByteArray("S3cret"), QByteArray("S3cret").toBase64(),
                                     QByteArray("\0nightly\0S3cret", 15).toBase64(), QByteArray("Authentication")})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret.constData();
}

// With both addresses refused, nothing is delivered. Each refusal is logged, then the reason "the
// server refused every recipient", then the failure line.
TEST_F(EmailTest, EveryRecipientRefusedFailsTheSend)
{
    StartServer({QStringLiteral("--refuse"), QStringLiteral("bob@example.org"), QStringLiteral("--refuse"),
                 QStringLiteral("carol@example.org")});
    settings.ToEmail = QStringLiteral("Bob <bob@example.org>; carol@example.org");
    SendEMailNotification(QStringLiteral("File not Found"), settings);
    EXPECT_TRUE(Received().isEmpty());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("E-mail recipient refused by the server: bob@example.org (550 ")));
    EXPECT_TRUE(log.contains(QStringLiteral("E-mail recipient refused by the server: carol@example.org (550 ")));
    EXPECT_TRUE(log.contains(QStringLiteral("failed: the server refused every recipient\n"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("Failed to send E-mail")));
}

TEST(EmailMessage, NonAsciiSubject)
{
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

TEST(EmailRecipients, ParsesAnAddressList)
{
    const struct
    {
        const char* toEmail;
        QList<TMailbox> mailboxes;
        QStringList unusable;
    } cases[] = {
        {"Bob Smith <bob@example.org>, carol@example.org",
         {{"Bob Smith", "bob@example.org"}, {"", "carol@example.org"}},
         {}},
        {"\"Smith, Bob\" <bob@example.org>; carol@example.org",
         {{"Smith, Bob", "bob@example.org"}, {"", "carol@example.org"}},
         {}},
        {R"("Doe; Jane \"JD\" \\ co" <jane@example.org>)", {{R"(Doe; Jane "JD" \ co)", "jane@example.org"}}, {}},
        {"<bob@example.org>", {{"", "bob@example.org"}}, {}},
        {"  bob@example.org  ", {{"", "bob@example.org"}}, {}},
        {"\t Bob \t Smith\t< bob@example.org >\t;carol@example.org",
         {{"Bob Smith", "bob@example.org"}, {"", "carol@example.org"}},
         {}},
        {" a@b.c ;d@e.f,, g@h.i ", {{"", "a@b.c"}, {"", "d@e.f"}, {"", "g@h.i"}}, {}},
        {" ;, ; ,", {}, {}},
        {"", {}, {}},
        {"Bob Smith, carol@example.org", {{"", "carol@example.org"}}, {"Bob Smith"}},
        {"Bob <>; carol@example.org", {{"", "carol@example.org"}}, {"Bob <>"}},
        {"\"Smith, Bob\"", {}, {"\"Smith, Bob\""}},
        {"bob@example.org (Bob at work)", {{"", "bob@example.org"}}, {}},
        {"Bob (work) <bob@example.org> (home)", {{"Bob", "bob@example.org"}}, {}},
        {"\"Bob\" <bob@example.org> Smith", {}, {"\"Bob\" <bob@example.org> Smith"}},
        {"<a@example.org> <b@example.org>", {}, {"<a@example.org> <b@example.org>"}},
        // An opener that is never closed costs its own entry only.
        {"\"Smith, Bob <bob@example.org>, carol@example.org",
         {{"Bob", "bob@example.org"}, {"", "carol@example.org"}},
         {"\"Smith"}},
        {"Bob <bob@example.org, carol@example.org", {{"", "carol@example.org"}}, {"Bob <bob@example.org"}},
        {"(Bob, carol@example.org", {{"", "carol@example.org"}}, {"(Bob"}},
        // A repeated address counts once; domains compare without case.
        {"bob@example.org, Bob <bob@EXAMPLE.org>, BOB@example.org",
         {{"", "bob@example.org"}, {"", "BOB@example.org"}},
         {}},
        {"\"john doe\"@example.org, o'neil+tv@example.org, root@[192.0.2.1], jürgen@bücher.de",
         {{"", "\"john doe\"@example.org"},
          {"", "o'neil+tv@example.org"},
          {"", "root@[192.0.2.1]"},
          {"", "jürgen@bücher.de"}},
         {}},
        {"bob@, @example.org, bob, bob..x@example.org, bob@-example.org, bob@example..org, bob@example.org.,"
         " bob@exa_mple.org, <bob@example.org>>, bob\"@example.org",
         {},
         {"bob@", "@example.org", "bob", "bob..x@example.org", "bob@-example.org", "bob@example..org",
          "bob@example.org.", "bob@exa_mple.org", "<bob@example.org>>", "bob\"@example.org"}},
        // A line break can never reach an SMTP command.
        {"bob@example.org\r\nRSET, <carol@example.org\r\nDATA>",
         {},
         {"bob@example.org\r\nRSET", "<carol@example.org\r\nDATA>"}},
    };
    // Both lists are compared whole, so their order counts as well as their content.
    for (const auto& c : cases) {
        const TRecipientList list = ParseRecipients(QString::fromUtf8(c.toEmail));
        EXPECT_EQ(list.Mailboxes, c.mailboxes) << c.toEmail;
        EXPECT_EQ(list.Unusable, c.unusable) << c.toEmail;
    }
}

namespace {

// The To: field of a message, its folded lines as sent.
QByteArray ToField(const QByteArray& message)
{
    // Starts at a "To:" that opens a line and extends the end over every CRLF followed by a blank
    // or tab, which marks a folded continuation. The result keeps its inner CRLFs and leaves out
    // the last one.
    const qsizetype start = message.indexOf("\r\nTo:") + 2;
    qsizetype end = start;
    do
        end = message.indexOf("\r\n", end + 1);
    while (message.at(end + 2) == ' ' || message.at(end + 2) == '\t');
    return message.mid(start, end - start);
}

// Undoes the folding checked here, where a CRLF is followed by one blank, so the header reads as a
// single line.
QByteArray Unfolded(QByteArray header)
{
    return header.replace("\r\n ", " ");
}

// A message with only the sender, the recipients and a fixed host, so that only the To: field
// varies.
QByteArray BuildFor(const QString& toEmail)
{
    TEmailData data;
    data.SenderApp = QStringLiteral("Tavo");
    data.SenderEmail = QStringLiteral("s@x.org");
    data.ToEmail = toEmail;
    return BuildMessage(data, QStringLiteral("htpc"), QDateTime::currentDateTime());
}

} // namespace

// A name with a "." must be quoted, while an apostrophe may stay bare. Quoted input keeps its
// backslash escapes. A non-ASCII name becomes a base64 encoded word. With no usable address the
// header reads "undisclosed-recipients:;".
TEST(EmailMessage, ToHeaderKeepsDisplayNamesQuotedOrEncoded)
{
    // The payload of the single encoded word expected for the name.
    const QByteArray juergen = QStringLiteral("Jürgen Müller").toUtf8().toBase64();
    const struct
    {
        const char* toEmail;
        QByteArray to;
    } cases[] = {
        {"Bob Smith <bob@example.org>, carol@example.org", "To: Bob Smith <bob@example.org>, carol@example.org"},
        {"\"Smith, Bob\" <bob@example.org>", "To: \"Smith, Bob\" <bob@example.org>"},
        {"Bob J. Smith <bob@example.org>", "To: \"Bob J. Smith\" <bob@example.org>"},
        {R"("Say \"hi\" \\ bye" <x@example.org>)", R"(To: "Say \"hi\" \\ bye" <x@example.org>)"},
        {"O'Neil <o@example.org>", "To: O'Neil <o@example.org>"},
        {"Jürgen Müller <j@example.de>", "To: =?UTF-8?B?" + juergen + "?= <j@example.de>"},
        {"Bob Smith, carol@example.org", "To: carol@example.org"},
        {"Bob Smith", "To: undisclosed-recipients:;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToField(BuildFor(QString::fromUtf8(c.toEmail))), c.to) << c.toEmail;
}

TEST(EmailMessage, LongRecipientListsAndNamesAreFolded)
{
    // Twelve named entries joined by ";" are too long for one line. After unfolding, they must
    // appear in order, joined by ", ".
    QStringList entries;
    QByteArrayList addresses;
    for (int n = 1; n <= 12; ++n) {
        entries.append(QStringLiteral("Recipient %1 <recipient%1@example.org>").arg(n));
        addresses.append(QStringLiteral("Recipient %1 <recipient%1@example.org>").arg(n).toUtf8());
    }
    const QByteArray to = ToField(BuildFor(entries.join(QLatin1Char(';'))));
    const QByteArrayList lines = to.split('\n');
    ASSERT_GT(lines.size(), 1) << to.constData();
    for (const QByteArray& line : lines) {
        // Splitting at '\n' leaves each line's "\r", so the limit of 78 characters becomes 79.
        EXPECT_LE(line.size(), 79) << line.constData(); // 78 and the "\r"
        // Every line after the first is a continuation, so it must start with a blank.
        EXPECT_TRUE(line == lines.first() || line.startsWith(' ')) << line.constData();
    }
    EXPECT_EQ(Unfolded(to), "To: " + addresses.join(", "));

    // RFC 2047 words stay within 75 characters, and no character is cut in two.
    const QString name = QStringLiteral("Ünïcödé ") + QString(40, QChar(0x00E9)) + QStringLiteral(" 日本語の名前");
    // The name mixes Latin letters with accents, 40 copies of é and Japanese text, enough to need
    // several encoded words.
    const QByteArray encoded = ToField(BuildFor(name + QStringLiteral(" <n@example.org>")));
    ASSERT_TRUE(encoded.endsWith(" <n@example.org>")) << encoded.constData();
    QByteArray decoded;
    const QByteArrayList words = encoded.mid(4, encoded.size() - 4 - 16).split('\n');
    ASSERT_GT(words.size(), 1);
    for (QByteArray word : words) {
        word = word.trimmed();
        EXPECT_LE(word.size(), 75) << word.constData();
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        // The bytes of each word must survive a UTF-8 round trip unchanged, which fails if a
        // multi-byte character was cut between two words.
        EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes) << "a character was split";
        decoded += bytes;
    }
    EXPECT_EQ(QString::fromUtf8(decoded), name);
}

// Each step feeds what the client sent or a line the server answered. Only a reply to RCPT TO is
// kept, and only the first complete reply after it. Continuation lines join under one code, so
// "550-5.1.1 mailbox unavailable" plus "550 5.1.1 try another" becomes "550 5.1.1 mailbox
// unavailable 5.1.1 try another". Control characters are dropped, AUTH exchanges are never kept,
// and a RCPT TO left without an answer before the next command is forgotten.
TEST(EmailRecipients, ServerRepliesAreKeptPerRecipientOnly)
{
    struct TStep
    {
        bool sent;
        const char* line;
    };
    const struct
    {
        const char* name;
        QList<TStep> steps;
        QList<TRecipientReplies::TReply> replies;
    } cases[] = {
        {"accepted",
         {{true, "RCPT TO:<bob@example.org>\r\n"}, {false, "250 2.1.5 OK\r\n"}},
         {{"bob@example.org", "250 2.1.5 OK", true}}},
        {"refused over two lines",
         {{true, "RCPT TO:<carol@example.org>\r\n"},
          {false, "550-5.1.1 mailbox unavailable\r\n"},
          {false, "550 5.1.1 try another\r\n"}},
         {{"carol@example.org", "550 5.1.1 mailbox unavailable 5.1.1 try another", false}}},
        {"both lines in one piece",
         {{true, "RCPT TO:<carol@example.org>\r\n"}, {false, "451-busy\r\n451 later\r\n"}},
         {{"carol@example.org", "451 busy later", false}}},
        {"the authentication exchange is not kept",
         {{true, "AUTH PLAIN AG5pZ2h0bHkAUzNjcmV0\r\n"},
          {false, "235 2.7.0 Authentication successful\r\n"},
          {true, "AUTH LOGIN\r\n"},
          {false, "334 VXNlcm5hbWU6\r\n"},
          {true, "UzNjcmV0\r\n"},
          {false, "535 5.7.8 failed\r\n"}},
         {}},
        {"replies to other commands are not taken for the recipient's",
         {{true, "RCPT TO:<bob@example.org>\r\n"},
          {false, "250 OK\r\n"},
          {false, "421 closing\r\n"},
          {true, "DATA\r\n"},
          {false, "354 go ahead\r\n"}},
         {{"bob@example.org", "250 OK", true}}},
        {"a bare code and control characters",
         {{true, "RCPT TO:<bob@example.org>\r\n"}, {false, "550\r\n"}},
         {{"bob@example.org", "550", false}}},
        {"no reply before the next command",
         {{true, "RCPT TO:<bob@example.org>\r\n"},
          {true, "RCPT TO:<carol@example.org>\r\n"},
          {false, "550 no\x01\x1b[2J such\r\n"}},
         {{"carol@example.org", "550 no [2J such", false}}},
    };
    // The steps are replayed in their order, because a reply is matched to the command sent before
    // it.
    for (const auto& c : cases) {
        TRecipientReplies replies;
        for (const TStep& step : c.steps) {
            if (step.sent)
                replies.Sent(step.line);
            else
                replies.Received(step.line);
        }
        ASSERT_EQ(replies.Replies().size(), c.replies.size()) << c.name;
        for (qsizetype i = 0; i < c.replies.size(); ++i) {
            EXPECT_EQ(replies.Replies()[i].Address, c.replies[i].Address) << c.name;
            EXPECT_EQ(replies.Replies()[i].Answer, c.replies[i].Answer) << c.name;
            EXPECT_EQ(replies.Replies()[i].Accepted, c.replies[i].Accepted) << c.name;
        }
    }

    // A server that talks on and on is cut short.
    TRecipientReplies replies;
    // One hundred continuation lines of 1000 characters each must still give a single answer that
    // starts with its code and is capped at 300 characters.
    replies.Sent("RCPT TO:<bob@example.org>\r\n");
    for (int n = 0; n < 100; ++n)
        replies.Received(QByteArray("550-" + QByteArray(1000, 'x') + "\r\n"));
    replies.Received("550 end\r\n");
    ASSERT_EQ(replies.Replies().size(), 1);
    EXPECT_LE(replies.Replies()[0].Answer.size(), 300);
    EXPECT_TRUE(replies.Replies()[0].Answer.startsWith(QStringLiteral("550 xxx")));
}

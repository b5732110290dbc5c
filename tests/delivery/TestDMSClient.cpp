// The media-server client against the emulator, both as they run: requests, checks, errors and the wait loop.
#include "ToolProcesses.h"

#include "core/UGlobals.h"
#include "core/URunState.h"
#include "delivery/uHTTPpost.h"
#include "pairing/UServerChannels.h"

#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>

namespace {

// QCoreApplication keeps references to argc and argv, so both live at namespace scope for the
// whole run of the test program.
int Argc = 1;
char Arg0[] = "delivery_dms_test";
char* Argv[] = {Arg0, nullptr};
// The application object is made when the test program loads, before any test runs, and is never
// deleted, so the QProcess, QTcpServer and other Qt objects the tests create always have an
// application instance.
QCoreApplication* App = new QCoreApplication(Argc, Argv);

// The password holds ':' and '@', the characters that separate user, password and host in a URL;
// the right-credentials cases succeed with it all the same.
const QString Password = QStringLiteral("pa55:w@rd");

// Each test gets a fresh temporary folder for the emulator's journal and its store of received
// documents; StartEmulator sets the port that Access and the journal helpers then use.
class DMSClientTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test; libcurl reads these environment variables, so
    // clearing them sends every request straight to the loopback emulator.
    static void SetUpTestSuite()
    {
        // The emulator is on the loopback interface: no proxy of the machine may stand in between.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    // ErrorType is a global that almost every test asserts, so it is reset here before each one.
    void SetUp() override
    {
        ErrorType = 0;
        ASSERT_TRUE(dir.isValid());
    }

    // The journal and store options come before the test's own options. Start returns the
    // emulator's URL, or an empty string when it did not come up; the port is taken from that URL
    // and read by Access, so this must run before Access unless a test sets port itself.
    void StartEmulator(const QStringList& options)
    {
        const QString url = emulator.Start(DMSEmulatorProgram, QStringList{QStringLiteral("--journal"), JournalFile(),
                                                                           QStringLiteral("--store"), StoreFolder()} +
                                                                   options);
        ASSERT_FALSE(url.isEmpty());
        port = QUrl(url).port();
        ASSERT_GT(port, 0);
    }

    // Leaving user and password empty sends no credentials: against a server that wants them, the
    // journal records such a request as "missing".
    std::unique_ptr<TDMSAccess> Access(const QString& user = QString(), const QString& password = QString()) const
    {
        return CreateDMSAccess(TDMSAddress{QStringLiteral("127.0.0.1"), QString::number(port), user, password});
    }

    // The callback captures this, so it must not outlive the fixture; every line the client logs
    // lands in log in the order it was written.
    TLogLine Log()
    {
        return [this](const QString& line) { log.append(line); };
    }

    QString JournalFile() const { return dir.filePath(QStringLiteral("journal.jsonl")); }
    QString StoreFolder() const { return dir.filePath(QStringLiteral("received")); }
    // Rereads the journal file at each call, so it shows the requests made up to that moment.
    QList<QJsonObject> Journal() const { return ReadJournal(JournalFile()); }
    // The journal entries whose "path" field equals path, e.g. "/cgi-bin/EPGimport" for uploads.
    QList<QJsonObject> Requests(const char* path) const
    {
        return EntriesOf(Journal(), QStringLiteral("path"), QLatin1String(path));
    }

    // The message of the TavoException the call raises (empty when it raises none).
    template <typename F> static QString RaisedMessage(F call)
    {
        // Only TavoException is caught; any other exception passes on to the test and fails it.
        try {
            call();
        } catch (const TavoException& e) {
            return e.Message();
        }
        return QString();
    }

    // Holds journal.jsonl and the "received" folder; both go away with the fixture.
    QTemporaryDir dir;
    TToolProcess emulator;
    // Zero until StartEmulator or a test sets it.
    int port = 0;
    QStringList log;
};

TEST_F(DMSClientTest, VersionCheckLogsBothFormsAndAcceptsTheRequiredVersion)
{
    StartEmulator({QStringLiteral("--server-version"), QStringLiteral("3.1.0.1")});
    auto access = Access();
    TDMSClient client(*access, Log());
    client.CheckVersion();
    EXPECT_EQ(ErrorType, 0);
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], QStringLiteral("GET VERSION:"));
    EXPECT_TRUE(log[1].contains(QLatin1String("<version iver=\"50397185\">DVBViewer Media Server 3.1.0.1</version>")));
    // The integer form packs the four parts into one byte each: 3·2^24 + 1·2^16 + 0·2^8 + 1 =
    // 50,331,648 + 65,536 + 1 = 50,397,185.
    EXPECT_EQ(log[2], QStringLiteral("DMS integer Version=50397185"));
    EXPECT_EQ(log[3], QStringLiteral("DMS Version=3.1.0.1"));
    const QList<QJsonObject> journal = Journal();
    ASSERT_EQ(journal.size(), 2);
    // The client asks for "/" before the version page, so the journal holds two entries for one
    // check.
    EXPECT_EQ(journal[0].value(QStringLiteral("path")).toString(), QStringLiteral("/"));
    EXPECT_EQ(journal[1].value(QStringLiteral("path")).toString(), QStringLiteral("/api/version.html"));
    EXPECT_EQ(journal[1].value(QStringLiteral("userAgent")).toString(), QStringLiteral("Tavo"));
}

TEST_F(DMSClientTest, VersionsBelowTheRequiredOneAreRefused)
{
    for (const char* version : {"3.1.0.0", "2.255.255.255", "1.0.0.0"}) {
        ErrorType = 0;
        // A separate emulator per version, started without journal or store options; the fixture's
        // own emulator is never started here.
        TToolProcess server;
        const QString url =
            server.Start(DMSEmulatorProgram, {QStringLiteral("--server-version"), QLatin1String(version)});
        ASSERT_FALSE(url.isEmpty());
        auto access =
            CreateDMSAccess(TDMSAddress{QStringLiteral("127.0.0.1"), QString::number(QUrl(url).port()), {}, {}});
        TDMSClient client(*access, Log());
        EXPECT_EQ(RaisedMessage([&] { client.CheckVersion(); }),
                  QStringLiteral("Wrong DVBViewer Media Server version.\r\nRequired DMS version: 3.1.0.1"))
            << version;
        EXPECT_EQ(ErrorType, 39) << version;
    }
}

// A version page without a number raises the reply error, ErrorType 38, rather than a version
// refusal.
TEST_F(DMSClientTest, AVersionReplyWithoutANumberIsAnErrorInTheReply)
{
    StartEmulator({QStringLiteral("--fail"), QStringLiteral("api/version.html=malformed")});
    auto access = Access();
    TDMSClient client(*access, Log());
    EXPECT_EQ(RaisedMessage([&] { client.ReadVersion(); }), QStringLiteral("ERROR: Error in xml from DMS GET."));
    EXPECT_EQ(ErrorType, 38);
}

// Any rights value other than full raises ErrorType 35; the log starts with the request line and
// ends with the rights the server reported.
TEST_F(DMSClientTest, RightsOtherThanFullAreRefused)
{
    StartEmulator({QStringLiteral("--rights"), QStringLiteral("read")});
    auto access = Access();
    TDMSClient client(*access, Log());
    EXPECT_EQ(RaisedMessage([&] { client.CheckRights(); }),
              QStringLiteral("ERROR: Tavo requires full access rights to DMS."));
    EXPECT_EQ(ErrorType, 35);
    EXPECT_EQ(log.first(), QStringLiteral("GET STATUS2:"));
    EXPECT_EQ(log.last(), QStringLiteral("rights=read"));
}

// "FULL" passes, so the rights value is compared without regard to case.
TEST_F(DMSClientTest, FullRightsPassWhateverTheirCase)
{
    StartEmulator({QStringLiteral("--rights"), QStringLiteral("FULL")});
    auto access = Access();
    TDMSClient client(*access, Log());
    client.CheckRights();
    EXPECT_EQ(ErrorType, 0);
    EXPECT_EQ(log.last(), QStringLiteral("rights=FULL"));
}

namespace {

// The fixture's document with its programmes repeated until it is larger than bytes.
QByteArray GrownDocument(const QByteArray& document, qsizetype bytes)
{
    // Assumes the document holds at least one "<programme " before "</epg>"; everything between
    // the two is the block that is repeated.
    const qsizetype first = document.indexOf("<programme ");
    const qsizetype last = document.lastIndexOf("</epg>");
    const QByteArray programmes = document.mid(first, last - first);
    QByteArray grown = document.left(first);
    // The loop runs while the size is at most the limit, so the result is always larger than
    // bytes: for 3 MiB, more than 3,145,728 bytes before the closing part is added back.
    while (grown.size() <= bytes)
        grown += programmes;
    return grown + document.mid(last);
}

} // namespace

TEST_F(DMSClientTest, UploadArrivesByteForByteAndIsStored)
{
    // The same fixture is the smallest valid chunk in several tests below.
    const QByteArray fixture = ReadFixture(QStringLiteral("good-chunk.xml"));
    // A small chunk, and one that libcurl reads in several pieces, across the parts of the body.
    const QList<QByteArray> documents{fixture, GrownDocument(fixture, 3 * 1024 * 1024)};
    StartEmulator({});
    auto access = Access();
    TDMSClient client(*access, Log());
    for (const QByteArray& document : documents)
        client.UploadChunk(document);
    EXPECT_EQ(ErrorType, 0);
    // The emulator journals every request on the upload path, so one entry per document proves no
    // upload was sent twice.
    const QList<QJsonObject> posts = Requests("/cgi-bin/EPGimport");
    ASSERT_EQ(posts.size(), documents.size());
    for (qsizetype i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].size());
        EXPECT_EQ(posts[i].value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        EXPECT_EQ(posts[i].value(QStringLiteral("status")).toInt(), 200);
        // The journal counts the bytes of the whole framed body that EPGUploadBody makes, not of
        // the document alone.
        EXPECT_EQ(posts[i].value(QStringLiteral("bytes")).toInt(), EPGUploadBody(documents[i]).size());
        // The emulator numbers its stored documents from 1 with four digits: i = 0 gives
        // epg-0001.xml, i = 1 gives epg-0002.xml.
        QFile stored(StoreFolder() + QStringLiteral("/epg-%1.xml").arg(i + 1, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // What the emulator stored equals the document, so the framing around it was removed
        // exactly and nothing was changed in transit.
        EXPECT_EQ(stored.readAll(), documents[i]);
    }
}

// Every call of an import, one after the other as an import makes them, against a server that closes each
// connection a while after its reply without saying so: each call is answered at its first try, none goes into a
// connection the server had finished with, and each upload arrives once.
TEST_F(DMSClientTest, EveryCallSucceedsAgainstAServerThatClosesItsConnectionsAfterAReply)
{
    // The grown document is large enough to be read in several pieces, so a connection closed
    // mid-upload would show.
    const QByteArray document = GrownDocument(ReadFixture(QStringLiteral("good-chunk.xml")), 3 * 1024 * 1024);
    StartEmulator({QStringLiteral("--close-after-reply"), QStringLiteral("300"), QStringLiteral("--target"),
                   QStringLiteral("PC2"), QStringLiteral("--import-polls"), QStringLiteral("1")});
    auto access = Access();
    TDMSClient client(*access, Log());
    // A short poll interval keeps the wait from slowing the test; the number of polls, not their
    // spacing, is what the journal checks.
    client.PollIntervalMs = 10;
    client.CheckVersion();
    client.CheckRights();
    client.DeleteOldEPG();
    client.UploadChunk(document);
    client.UploadChunk(document);
    // With "--import-polls 1" the journal shows two status requests; the wait test with 2 shows
    // three, one more than the option each time.
    EXPECT_EQ(client.WaitForImport(1), TDMSWaitResult::dwFinished);
    client.RunAutoTimer();
    // ClientTargets names the targets given with --target, and asks the server through
    // dvbcommand.html, which is the first of the two dvbcommand entries below.
    EXPECT_EQ(client.ClientTargets(), QStringList{QStringLiteral("PC2")});
    client.UpdateClient(QStringLiteral("PC2"));
    EXPECT_EQ(ErrorType, 0);

    const QList<QJsonObject> journal = Journal();
    QStringList answered;
    // Every entry must have status 200: a refused or retried call would either fail this or add an
    // entry to the list compared next.
    for (const QJsonObject& entry : journal) {
        EXPECT_EQ(entry.value(QStringLiteral("status")).toInt(), 200)
            << QJsonDocument(entry).toJson(QJsonDocument::Compact).toStdString();
        answered.append(entry.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                        entry.value(QStringLiteral("path")).toString());
    }
    // The exact order, with no repeats, is the proof that each call was answered at its first try:
    // tasks.html comes from RunAutoTimer, then dvbcommand.html from ClientTargets and
    // UpdateClient.
    EXPECT_EQ(answered, (QStringList{"GET /", "GET /api/version.html", "GET /api/status2.html",
                                     "GET /api/epgclear.html", "POST /cgi-bin/EPGimport", "POST /cgi-bin/EPGimport",
                                     "GET /api/epgstatus.html", "GET /api/epgstatus.html", "GET /tasks.html",
                                     "GET /api/dvbcommand.html", "GET /api/dvbcommand.html"}));
}

// Each fixture breaks one rule of the upload format; the emulator answers 400 and the client turns
// that into ErrorType 18.
TEST_F(DMSClientTest, EmulatorRefusesDocumentsTheProgramMustNotSend)
{
    StartEmulator({});
    auto access = Access();
    TDMSClient client(*access, Log());
    // One client is reused for all files, so a refusal leaves it able to send the next upload.
    for (const char* name :
         {"line-break-between-programmes.xml", "programme-without-channel.xml", "children-out-of-order.xml",
          "missing-closing-epg.xml", "content-not-a-number.xml", "start-not-a-time-text.xml",
          "other-program-version.xml", "foreign-element-in-epg.xml", "unescaped-ampersand.xml"}) {
        ErrorType = 0;
        const QString message = RaisedMessage([&] { client.UploadChunk(ReadFixture(QLatin1String(name))); });
        // The raised message carries the server's own HTML error page at its start.
        EXPECT_TRUE(message.startsWith(QLatin1String("<html><head><title>400 Bad Request</title>"))) << name;
        EXPECT_TRUE(message.endsWith(QLatin1String(" Failed. GetLastError = 0"))) << name;
        EXPECT_EQ(ErrorType, 18) << name;
    }
    // None of the refused documents was stored, so the store has no first file.
    EXPECT_FALSE(QDir(StoreFolder()).exists(QStringLiteral("epg-0001.xml")));
}

// Posts a body of its own making, as another client might.
long RawPost(int port, const QByteArray& contentType, const QByteArray& body)
{
    // Uses libcurl directly, so the body reaches the server exactly as built, without the client's
    // own framing.
    CURL* curl = curl_easy_init();
    const QByteArray url = QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/cgi-bin/EPGimport";
    const QByteArray header = "Content-Type: " + contentType;
    curl_slist* headers = curl_slist_append(nullptr, header.constData());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy POSTFIELDS; body stays alive until curl_easy_perform returns, and the
    // explicit size stops libcurl from measuring the body with strlen.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // The unary + turns the captureless lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs; returning size * count tells libcurl the whole reply was taken, and
    // the reply is discarded instead of going to standard output.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    // Stays 0 when the transfer itself fails, so a 0 result means no HTTP answer at all.
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

// The exact body is accepted; each change below alters only the framing and is refused with 400.
TEST_F(DMSClientTest, EmulatorRefusesAnyOtherFraming)
{
    StartEmulator({});
    const QByteArray document = ReadFixture(QStringLiteral("good-chunk.xml"));
    const QByteArray body = EPGUploadBody(document);
    const QByteArray type = EPGUploadContentType;
    EXPECT_EQ(RawPost(port, type, body), 200);
    QByteArray lineBreakBeforeClose = body;
    lineBreakBeforeClose.insert(body.size() - 49, "\r\n"); // before the 49 bytes of the closing delimiter
    EXPECT_EQ(RawPost(port, type, lineBreakBeforeClose), 400);
    // Every run of 29 dashes in the content type gains one, so the boundary it announces no longer
    // matches the one in the body.
    EXPECT_EQ(RawPost(port, QByteArray(type).replace("-----------------------------", "------------------------------"),
                      body),
              400);
    EXPECT_EQ(RawPost(port, type, QByteArray(body).replace("filename=\"epg.xml\"", "filename=\"x.xml\"")), 400);
    // Drops the first two bytes of the body, so it no longer begins with the expected delimiter.
    EXPECT_EQ(RawPost(port, type, body.mid(2)), 400);
    EXPECT_EQ(RawPost(port, type, body + "\r\n"), 400);
    // All six posts are journaled, the refused ones too.
    EXPECT_EQ(Requests("/cgi-bin/EPGimport").size(), 6);
}

// The emulator wants DVBUser with Password; a wrong password and no credentials both get 401 and
// ErrorType 25.
TEST_F(DMSClientTest, WrongOrMissingCredentialsGet401AndTheTextKeepsThePasswordOut)
{
    StartEmulator({QStringLiteral("--user"), QStringLiteral("DVBUser"), QStringLiteral("--password"), Password});
    auto wrong = Access(QStringLiteral("DVBUser"), QStringLiteral("guess"));
    const QString message = RaisedMessage([&] { wrong->Get(QStringLiteral("api/version.html")); });
    EXPECT_EQ(message, QStringLiteral("Get Error: HttpQueryInfo response = 401 failed. GetLastError = 0 (wrong user "
                                      "name or password)"));
    EXPECT_EQ(ErrorType, 25);
    // The raised text names the cause in words but never includes the password that was tried.
    EXPECT_FALSE(message.contains(QLatin1String("guess")));

    auto none = Access();
    EXPECT_EQ(RaisedMessage([&] { none->Get(QStringLiteral("api/version.html")); }),
              QStringLiteral("Get Error: HttpQueryInfo response = 401 failed. GetLastError = 0 (wrong user name or "
                             "password)"));

    auto right = Access(QStringLiteral("DVBUser"), Password);
    EXPECT_TRUE(right->Get(QStringLiteral("api/version.html")).contains(QLatin1String("iver")));

    const QList<QJsonObject> journal = Journal();
    ASSERT_EQ(journal.size(), 3);
    // The journal records how each request's credentials fared: wrong, missing, then ok.
    EXPECT_EQ(journal[0].value(QStringLiteral("auth")).toString(), QStringLiteral("wrong"));
    EXPECT_EQ(journal[1].value(QStringLiteral("auth")).toString(), QStringLiteral("missing"));
    EXPECT_EQ(journal[2].value(QStringLiteral("auth")).toString(), QStringLiteral("ok"));
}

// Both failures raise ErrorType 25 but with different texts: an HTTP status for the 500, a libcurl
// code for the dropped connection.
TEST_F(DMSClientTest, ServerErrorAndDroppedConnectionFailTheGet)
{
    StartEmulator({QStringLiteral("--fail"), QStringLiteral("api/version.html=500"), QStringLiteral("--fail"),
                   QStringLiteral("api/status2.html=drop")});
    auto access = Access();
    EXPECT_EQ(RaisedMessage([&] { access->Get(QStringLiteral("api/version.html")); }),
              QStringLiteral("Get Error: HttpQueryInfo response = 500 failed. GetLastError = 0 (server error)"));
    EXPECT_EQ(ErrorType, 25);
    // Reset so the second assertion proves the dropped connection sets the error again.
    ErrorType = 0;
    EXPECT_EQ(RaisedMessage([&] { access->Get(QStringLiteral("api/status2.html")); }),
              QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = ") +
                  QString::number(CURLE_GOT_NOTHING) +
                  QStringLiteral(" (the server closed the connection without an answer)"));
    EXPECT_EQ(ErrorType, 25);
}

// A port nobody listens on, and a server that takes the connection and never answers, both on loopback.
TEST_F(DMSClientTest, AFailedConnectionNamesItsStepAndItsReason)
{
    // Listening and closing at once yields a loopback port that was just free, so connecting to it
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    port = closed.serverPort();
    closed.close();
    EXPECT_EQ(RaisedMessage([&] { Access()->Get(QStringLiteral("api/version.html")); }),
              QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = ") +
                  QString::number(CURLE_COULDNT_CONNECT) + QStringLiteral(" (connection refused)"));
    EXPECT_EQ(ErrorType, 25);

    // This server accepts the connection but never reads or answers, so only a time-out can end
    // the request.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    port = silent.serverPort();
    // Set only around this one request and removed at once, so no later test runs with the short
    // stall time-out.
    qputenv("TAVO_STALL_TIMEOUT", "1");
    const QString message = RaisedMessage([&] { Access()->Get(QStringLiteral("api/version.html")); });
    qunsetenv("TAVO_STALL_TIMEOUT");
    EXPECT_EQ(message, QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = ") +
                           QString::number(CURLE_OPERATION_TIMEDOUT) + QStringLiteral(" (time-out)"));
}

// Needs no emulator, so it uses plain TEST without the fixture.
TEST(DMSFailureReasons, EveryCommonFailureIsNamedInWords)
{
    struct TCase
    {
        int CurlCode;
        int OsError;
        const char* Reason;
    };
    // The same libcurl code can stand for different causes: CURLE_COULDNT_CONNECT is named by the
    // OS error that came with it.
    const TCase transfers[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, "host not found"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, "connection refused"},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, "time-out"},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, "host not reachable"},
        {CURLE_OPERATION_TIMEDOUT, 0, "time-out"},
        {CURLE_URL_MALFORMAT, 0, "the address is not valid: check IP and port"},
        {CURLE_RECV_ERROR, ECONNRESET, "the connection broke off"},
        {CURLE_SSL_CONNECT_ERROR, 0, "SSL connect error"},
    };
    for (const TCase& c : transfers)
        EXPECT_EQ(TransferFailureReason(c.CurlCode, c.OsError), QLatin1String(c.Reason)) << c.CurlCode;
    // Statuses without a wording of their own, such as 400, give an empty reason.
    const QList<QPair<long, QString>> statuses = {{401, QStringLiteral("wrong user name or password")},
                                                  {403, QStringLiteral("access denied")},
                                                  {503, QStringLiteral("server error")},
                                                  {400, QString()}};
    for (const auto& [status, reason] : statuses)
        EXPECT_EQ(HttpStatusReason(status), reason) << status;
}

// A refused upload raises ErrorType 18 with the server's error page in the message.
TEST_F(DMSClientTest, ServerErrorAndDroppedConnectionFailTheUpload)
{
    const QByteArray document = ReadFixture(QStringLiteral("good-chunk.xml"));
    StartEmulator({QStringLiteral("--fail"), QStringLiteral("cgi-bin/EPGimport=500")});
    auto access = Access();
    TDMSClient client(*access, Log());
    const QString message = RaisedMessage([&] { client.UploadChunk(document); });
    EXPECT_TRUE(message.contains(QLatin1String("<title>500 Internal Server Error</title>"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QLatin1String(" Failed. GetLastError = 0")));
    EXPECT_EQ(ErrorType, 18);

    // A second emulator drops the connection on the upload path; the message then carries the
    // libcurl code instead of an HTTP status.
    ErrorType = 0;
    TToolProcess dropping;
    const QString url =
        dropping.Start(DMSEmulatorProgram, {QStringLiteral("--fail"), QStringLiteral("cgi-bin/EPGimport=drop")});
    auto dropAccess =
        CreateDMSAccess(TDMSAddress{QStringLiteral("127.0.0.1"), QString::number(QUrl(url).port()), {}, {}});
    TDMSClient dropClient(*dropAccess, Log());
    EXPECT_EQ(RaisedMessage([&] { dropClient.UploadChunk(document); }),
              QStringLiteral("HttpSendRequest Failed. GetLastError = ") + QString::number(CURLE_GOT_NOTHING));
    EXPECT_EQ(ErrorType, 18);
}

// A stop sends nothing more; one that comes while the reply is read counts the chunk as the server answered it.
TEST_F(DMSClientTest, StopRequestCountsTheUploadAsTheServerAnsweredIt)
{
    // Each case restarts the emulator with empty journal and store, so the stored file and the
    // journal count belong to that case alone.
    struct TCase
    {
        const char* Name;
        QStringList EmulatorArguments;
        // With 1, the first ask returns 0 >= 1, false, and the upload is sent; the second returns
        // 1 >= 1, true, while the reply is read.
        int StopAfterAsks; // the stop function answers true from this ask on (the first ask is before sending)
        bool Stored;
        QString Failure;
    };
    const QList<TCase> cases{
        {"stop before the upload", {}, 0, false, QStringLiteral("Terminated by user")},
        {"stop after the server's success", {}, 1, true, QString()},
        {"stop after the server's refusal",
         {QStringLiteral("--fail"), QStringLiteral("cgi-bin/EPGimport=500")},
         1,
         false,
         QStringLiteral("Terminated by user")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ErrorType = 0;
        emulator.Stop();
        QFile::remove(JournalFile());
        QDir(StoreFolder()).removeRecursively();
        StartEmulator(c.EmulatorArguments);
        auto access = Access();
        int asks = 0;
        // The third argument is asked whether to stop; asks counts the calls, so the stop comes at
        // a chosen point of the upload.
        TDMSClient client(*access, Log(), [&] { return asks++ >= c.StopAfterAsks; });
        const QString message = RaisedMessage([&] { client.UploadChunk(ReadFixture(QStringLiteral("good-chunk.xml"))); });
        EXPECT_EQ(message, c.Failure);
        // A stop after the server's success is no failure; a stop after its refusal reports the
        // stop, not the server's error, yet keeps ErrorType 18.
        EXPECT_EQ(ErrorType, c.Failure.isEmpty() ? 0 : 18);
        EXPECT_EQ(QDir(StoreFolder()).exists(QStringLiteral("epg-0001.xml")), c.Stored);
        // The upload reaches the journal exactly when the stop did not come at the first ask.
        EXPECT_EQ(Requests("/cgi-bin/EPGimport").isEmpty(), c.StopAfterAsks == 0);
    }
}

// The emulator reports three running import threads for two polls, then none.
TEST_F(DMSClientTest, WaitEndsWhenNoImportThreadRunsAnyMore)
{
    StartEmulator({QStringLiteral("--import-threads"), QStringLiteral("3"), QStringLiteral("--import-polls"),
                   QStringLiteral("2")});
    auto access = Access();
    TDMSClient client(*access, Log());
    client.PollIntervalMs = 1;
    client.UploadChunk(ReadFixture(QStringLiteral("good-chunk.xml")));
    QList<QPair<int, int>> progress;
    // The callback gets the thread count of the first poll and of the current one: (3, 3), (3, 3),
    // then (3, 0).
    EXPECT_EQ(client.WaitForImport(1,
                                   [&](int first, int current) {
                                       progress.append({first, current});
                                   }),
              TDMSWaitResult::dwFinished);
    EXPECT_EQ(ErrorType, 0);
    // The log holds one line per change of the count, not per poll: three polls give two lines.
    EXPECT_EQ(log, (QStringList{QStringLiteral("Running DMS import threads: 3"),
                                QStringLiteral("Running DMS import threads: 0")}));
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{3, 3}, {3, 3}, {3, 0}}));
    EXPECT_EQ(Requests("/api/epgstatus.html").size(), 3);
}

TEST_F(DMSClientTest, WaitTimesOutAfterSixtyPollsAMinute)
{
    // -1 keeps the import running for every poll, so only the limit can end the wait.
    StartEmulator({QStringLiteral("--import-polls"), QStringLiteral("-1")});
    auto access = Access();
    TDMSClient client(*access, Log());
    client.PollIntervalMs = 1;
    client.UploadChunk(ReadFixture(QStringLiteral("good-chunk.xml")));
    // The limit is counted in polls, sixty for one minute: with a 1 ms interval it is reached in
    // 60 polls without a minute passing.
    EXPECT_EQ(client.WaitForImport(1), TDMSWaitResult::dwTimeOut);
    // A time-out is ErrorType 37, the same as a status page the client cannot reach.
    EXPECT_EQ(ErrorType, 37);
    EXPECT_EQ(log.last(), QStringLiteral("TimeOut error: 1 minutes"));
    EXPECT_EQ(Requests("/api/epgstatus.html").size(), 60);
}

TEST_F(DMSClientTest, WaitEndsOnAMalformedReply)
{
    StartEmulator({QStringLiteral("--fail"), QStringLiteral("api/epgstatus.html=malformed")});
    auto access = Access();
    TDMSClient client(*access, Log());
    client.PollIntervalMs = 1;
    // A status reply that cannot be read ends the wait at once with ErrorType 38 and one log line.
    EXPECT_EQ(client.WaitForImport(1), TDMSWaitResult::dwMalformed);
    EXPECT_EQ(ErrorType, 38);
    EXPECT_EQ(log, QStringList{QStringLiteral("Error in xml response from api/epgstatus.html")});
}

TEST_F(DMSClientTest, WaitEndsWhenTheServerCannotBeAsked)
{
    StartEmulator({QStringLiteral("--fail"), QStringLiteral("api/epgstatus.html=drop")});
    auto access = Access();
    TDMSClient client(*access, Log());
    // A dropped status request ends the wait with dwFailed, and its own log line.
    EXPECT_EQ(client.WaitForImport(1), TDMSWaitResult::dwFailed);
    EXPECT_EQ(ErrorType, 37);
    EXPECT_EQ(log, QStringList{QStringLiteral("Connection to Media Server failed")});
}

TEST_F(DMSClientTest, OldEPGIsDeletedWithSourceFour)
{
    StartEmulator({});
    auto access = Access();
    TDMSClient client(*access, Log());
    client.DeleteOldEPG();
    EXPECT_EQ(log, QStringList{QStringLiteral("Old External EPG deleted")});
    const QList<QJsonObject> requests = Requests("/api/epgclear.html");
    ASSERT_EQ(requests.size(), 1);
    // The old guide is cleared with the query "source=4" in one request.
    EXPECT_EQ(requests[0].value(QStringLiteral("query")).toString(), QStringLiteral("source=4"));
    EXPECT_EQ(requests[0].value(QStringLiteral("status")).toInt(), 200);
}

TEST_F(DMSClientTest, FailedDeletionOfTheOldEPGIsItsOwnError)
{
    StartEmulator({QStringLiteral("--fail"), QStringLiteral("api/epgclear.html=500")});
    auto access = Access();
    TDMSClient client(*access, Log());
    // A failed deletion raises its own error, ErrorType 36, and logs a failure line.
    EXPECT_EQ(RaisedMessage([&] { client.DeleteOldEPG(); }), QStringLiteral("ERROR: Failed to delete old EPG."));
    EXPECT_EQ(ErrorType, 36);
    EXPECT_EQ(log, QStringList{QStringLiteral("FAILED: Deleting Old External EPG")});
}

// The demo channel list, located relative to the test data folder.
const QString DemoChannels = QStringLiteral(TAVO_TEST_DATA "/../../demo/channels.xml");
// The text a missing channel-list call (a 404) raises, compared in three tests below.
const QString ChannelListMissing = QStringLiteral("The media server does not offer its channel list "
                                                  "(api/getchannelsxml.html: 404 Not Found); a newer DVBViewer "
                                                  "Media Server is needed");

TEST_F(DMSClientTest, TheChannelListIsAskedWithItsFavouritesAndRead)
{
    StartEmulator({QStringLiteral("--channels"), DemoChannels});
    auto access = Access();
    TDMSClient client(*access, Log());
    TDVBVChannelList channels;
    // The channel list is asked with "fav=1", so the server's favourites come with it; the log
    // reports 41 entries, 6 favourites and no duplicates.
    client.ReadChannelList(channels);
    EXPECT_EQ(ErrorType, 0);
    EXPECT_EQ(log, (QStringList{QStringLiteral("GET CHANNELS:"),
                                QStringLiteral("Media Server channel entries: 41, favourites: 6, left out: 0"),
                                QStringLiteral("Different Media Server Channels found: 41"),
                                QStringLiteral("Duplicate or Data Channels found: 0")}));
    ASSERT_EQ(channels.Count(), 41);
    QStringList favourites;
    for (int32_t i = 0; i < channels.Count(); ++i) {
        if (channels.At(i)->IsFavorite)
            favourites.append(channels.At(i)->Name);
    }
    // Favourites appear in the order of the channel list, not of the favourites root.
    EXPECT_EQ(favourites,
              (QStringList{QStringLiteral("Das Erste HD"), QStringLiteral("arte HD"), QStringLiteral("ZDF HD"),
                           QStringLiteral("Demo One HD"), QStringLiteral("Demo Two HD"), QStringLiteral("Bayern 3")}));
    // The full name joins the parts of the channel's path with backslashes.
    EXPECT_EQ(channels.At(0)->GetFullName(), QStringLiteral("Astra 19.2°E\\ARD\\Das Erste HD"));
    EXPECT_EQ(channels.At(0)->rEPGChannelID.ID, Q_INT64_C(562954319130058));

    const QList<QJsonObject> requests = Requests("/api/getchannelsxml.html");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(QStringLiteral("query")).toString(), QStringLiteral("fav=1"));
    EXPECT_EQ(requests[0].value(QStringLiteral("status")).toInt(), 200);
    EXPECT_EQ(requests[0].value(QStringLiteral("userAgent")).toString(), QStringLiteral("Tavo"));
}

// Without --channels the emulator answers the channel-list path with 404, which is reported in
// words with ErrorType 25.
TEST_F(DMSClientTest, AServerWithoutTheChannelListSaysSoInWords)
{
    StartEmulator({});
    auto access = Access();
    TDMSClient client(*access, Log());
    EXPECT_EQ(RaisedMessage([&] { client.ChannelListReply(); }), ChannelListMissing);
    EXPECT_EQ(ErrorType, 25);
    TDVBVChannelList channels;
    // The failing read leaves the channel list empty and ends the log with its own failure line.
    EXPECT_EQ(RaisedMessage([&] { client.ReadChannelList(channels); }), ChannelListMissing);
    EXPECT_EQ(channels.Count(), 0);
    EXPECT_EQ(log.first(), QStringLiteral("GET CHANNELS:"));
    EXPECT_EQ(log.last(), QStringLiteral("FAILED: Reading the media server's channel list"));
    const QList<QJsonObject> requests = Requests("/api/getchannelsxml.html");
    // Two entries, one per call above: ChannelListReply and ReadChannelList each ask the server.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].value(QStringLiteral("status")).toInt(), 404);
}

// Only a 404 means the call is missing; every other failure keeps the text every GET has.
TEST_F(DMSClientTest, TheChannelListFailsLikeEveryOtherCall)
{
    const struct
    {
        const char* Rule;
        QString Message;
    } cases[] = {
        {"api/getchannelsxml.html=500",
         QStringLiteral("Get Error: HttpQueryInfo response = 500 failed. GetLastError = 0 (server error)")},
        {"api/getchannelsxml.html=drop", QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = ") +
                                             QString::number(CURLE_GOT_NOTHING) +
                                             QStringLiteral(" (the server closed the connection without an answer)")},
        {"api/getchannelsxml.html=404", ChannelListMissing},
    };
    // Each rule gets its own emulator that serves the demo list but fails the channel-list path as
    // the rule says.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rule);
        ErrorType = 0;
        TToolProcess server;
        const QString url = server.Start(DMSEmulatorProgram, {QStringLiteral("--channels"), DemoChannels,
                                                              QStringLiteral("--fail"), QLatin1String(c.Rule)});
        ASSERT_FALSE(url.isEmpty());
        port = QUrl(url).port();
        auto access = Access();
        TDMSClient client(*access, Log());
        TDVBVChannelList channels;
        EXPECT_EQ(RaisedMessage([&] { client.ReadChannelList(channels); }), c.Message);
        EXPECT_EQ(ErrorType, 25);
        EXPECT_EQ(channels.Count(), 0);
    }

    // A refused connection is also reported as any GET reports it, not as a missing call.
    ErrorType = 0;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    port = closed.serverPort();
    closed.close();
    auto access = Access();
    TDMSClient client(*access, Log());
    EXPECT_EQ(RaisedMessage([&] { client.ChannelListReply(); }),
              QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = ") +
                  QString::number(CURLE_COULDNT_CONNECT) + QStringLiteral(" (connection refused)"));
    EXPECT_EQ(ErrorType, 25);
}

// The wrong password stays out of the raised text and out of every log line; the right one reads
// all 41 channels.
TEST_F(DMSClientTest, TheChannelListNeedsTheRightCredentialsAndKeepsThePasswordOut)
{
    StartEmulator({QStringLiteral("--channels"), DemoChannels, QStringLiteral("--user"), QStringLiteral("DVBUser"),
                   QStringLiteral("--password"), Password});
    auto wrong = Access(QStringLiteral("DVBUser"), QStringLiteral("s3cr3t-guess"));
    TDMSClient wrongClient(*wrong, Log());
    const QString message = RaisedMessage([&] { wrongClient.ChannelListReply(); });
    EXPECT_EQ(message, QStringLiteral("Get Error: HttpQueryInfo response = 401 failed. GetLastError = 0 (wrong user "
                                      "name or password)"));
    EXPECT_FALSE(message.contains(QLatin1String("s3cr3t-guess")));
    EXPECT_FALSE(log.join(u'\n').contains(QLatin1String("s3cr3t-guess")));

    auto right = Access(QStringLiteral("DVBUser"), Password);
    TDMSClient client(*right, Log());
    TDVBVChannelList channels;
    client.ReadChannelList(channels);
    EXPECT_EQ(channels.Count(), 41);
}

// A reply that is not well-formed XML raises ErrorType 38, with the parser's reason after the
// fixed prefix.
TEST_F(DMSClientTest, AChannelListThatCannotBeReadIsAnErrorInTheReply)
{
    StartEmulator({QStringLiteral("--channels"), DemoChannels, QStringLiteral("--fail"),
                   QStringLiteral("api/getchannelsxml.html=malformed")});
    auto access = Access();
    TDMSClient client(*access, Log());
    TDVBVChannelList channels;
    const QString message = RaisedMessage([&] { client.ReadChannelList(channels); });
    EXPECT_TRUE(message.startsWith(QLatin1String("The media server's channel list cannot be read "
                                                 "(api/getchannelsxml.html): the reply is not well-formed XML: ")))
        << message.toStdString();
    EXPECT_EQ(ErrorType, 38);
    EXPECT_EQ(channels.Count(), 0);
    EXPECT_EQ(log.last(), QStringLiteral("Error in xml response from api/getchannelsxml.html"));
}

// Asked without fav=1 the emulator leaves out the favourites root, wherever it stands and whatever its name; the
// other parameters a real server knows change nothing.
TEST_F(DMSClientTest, EmulatorServesTheFavouritesOnlyWhenAskedFor)
{
    const QString fixture = DeliveryData + QStringLiteral("server-channels.xml");
    StartEmulator({QStringLiteral("--channels"), fixture});
    const QString file = QString::fromUtf8(ReadFixture(QStringLiteral("server-channels.xml")));
    // The favourites root runs up to the next root, so cutting from one to the other gives the
    // file without it.
    const qsizetype from = file.indexOf(QLatin1String("<root name=\"Favoriten\">"));
    const qsizetype to = file.indexOf(QLatin1String("<root name=\"Hotbird"));
    // Guards the cut: both roots must be found and in this order.
    ASSERT_LT(from, to);
    const QString withoutFavourites = file.left(from) + file.mid(to);

    auto access = Access();
    const struct
    {
        const char* Query;
        bool Favourites;
    } cases[] = {{"?fav=1", true},
                 {"?logo=1&fav=1&upnp=1", true},
                 {"", false},
                 {"?fav=0", false},
                 {"?logo=1&subchannels=1", false}};
    // Only a query with fav=1 brings the favourites root; the same three channels are read either
    // way, and only IsFavorite of the first one differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query);
        const QString reply = access->Get(QStringLiteral("api/getchannelsxml.html") + QLatin1String(c.Query));
        EXPECT_EQ(reply, c.Favourites ? file : withoutFavourites);
        TDVBVChannelList channels;
        TServerChannelsReport report;
        ASSERT_TRUE(ReadServerChannels(reply, channels, report)) << report.Error.toStdString();
        EXPECT_EQ(report.Favourites, c.Favourites ? 1 : 0);
        ASSERT_EQ(channels.Count(), 3);
        EXPECT_EQ(channels.At(0)->IsFavorite, c.Favourites);
        EXPECT_TRUE(channels.At(2)->IsEncrypted);
    }
    const QList<QJsonObject> requests = Requests("/api/getchannelsxml.html");
    // Every query is journaled, and the emulator's note tells which form of the list it served.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[1].value(QStringLiteral("note")).toString(), QStringLiteral("channel list with favourites"));
    EXPECT_EQ(requests[2].value(QStringLiteral("note")).toString(), QStringLiteral("channel list"));
}

TEST_F(DMSClientTest, EmulatorRefusesToStartWithAChannelListItCannotServe)
{
    // A file that ends inside its first root, so it is not well-formed XML.
    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<channels><root name=\"Favourites\">");
    broken.close();
    const struct
    {
        QString File;
        const char* Error;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.xml")), "missing.xml: "},
        {broken.fileName(), "broken.xml: not well-formed XML: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // The emulator is run directly, since TToolProcess expects it to come up.
        QProcess process;
        process.start(DMSEmulatorProgram, {QStringLiteral("--channels"), c.File});
        ASSERT_TRUE(process.waitForFinished(10000));
        // Exit code 1 with standard error naming the file; for the missing file the reason after
        // the name is not checked.
        EXPECT_EQ(process.exitCode(), 1);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(error.contains(QLatin1String(c.Error))) << error.toStdString();
    }
}

TEST_F(DMSClientTest, ClientsAreFoundUpdatedAndTheAutoTimerRuns)
{
    // Two targets, one with a space in its name, to show how names are put into the query.
    StartEmulator(
        {QStringLiteral("--target"), QStringLiteral("Living Room"), QStringLiteral("--target"), QStringLiteral("PC2")});
    auto access = Access();
    TDMSClient client(*access, Log());
    EXPECT_EQ(client.ClientTargets(), (QStringList{QStringLiteral("Living Room"), QStringLiteral("PC2")}));
    client.UpdateClient(QStringLiteral("Living Room"));
    EXPECT_EQ(ErrorType, 0);
    // A name that tries to add a parameter of its own stays one unknown name.
    EXPECT_FALSE(RaisedMessage([&] { client.UpdateClient(QStringLiteral("PC2&cmd=-x1")); }).isEmpty());
    EXPECT_EQ(ErrorType, 25);
    client.RunAutoTimer();
    EXPECT_EQ(log.last(), QStringLiteral("DVBViewer Media Server Auto Timer called"));

    const QList<QJsonObject> commands = Requests("/api/dvbcommand.html");
    ASSERT_EQ(commands.size(), 3);
    // The first dvbcommand entry comes from ClientTargets; the update sends the name with its
    // space as %20 and the command -x8276.
    EXPECT_EQ(commands[1].value(QStringLiteral("query")).toString(), QStringLiteral("target=Living%20Room&cmd=-x8276"));
    EXPECT_EQ(commands[1].value(QStringLiteral("status")).toInt(), 200);
    EXPECT_EQ(commands[2].value(QStringLiteral("status")).toInt(), 404);
    const QList<QJsonObject> tasks = Requests("/tasks.html");
    ASSERT_EQ(tasks.size(), 1);
    // RunAutoTimer asks tasks.html once, with the AutoTimer task.
    EXPECT_EQ(tasks[0].value(QStringLiteral("query")).toString(), QStringLiteral("task=AutoTimer&aktion=tasks"));
}

} // namespace

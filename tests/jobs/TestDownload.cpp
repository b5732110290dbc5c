/*
 * Drives TDownloadFileThread and TGrabSequence against a local TTestHttpServer, over plain HTTP
 * and over TLS, and checks what a download writes, reports and keeps. Each test first sets the
 * routes the server answers with. It then runs a download to its end through Download, RunToEnd or
 * a sequence, and compares three things: the global ErrorType, the lines a TLineCollector
 * gathered, and the contents of the data folder. SetUp puts an older guide in tv.xml, so every
 * failure can be checked to leave that file unchanged with no temporary file beside it. Validator
 * tests run two downloads in turn, because the second request carries what the first answer sent.
 */
#include "jobs/UGrabSequence.h"
#include "jobs/UGrabThread.h"

#include "TestSupport.h"
#include "core/UCryptVars.h"
#include "core/ULog.h"
#include "core/URunState.h"

#include <QSslSocket>

#include <gtest/gtest.h>

namespace {

// Small well-formed guide with one channel and one programme, which the download accepts and
// writes unchanged.
const QByteArray Guide = "<?xml version=\"1.0\"?>\n<tv><channel id=\"one\"/><programme start=\"20300101000000 +0000\" "
                         "channel=\"one\"><title>T</title></programme></tv>\n";
// SetUp writes this to tv.xml before each test; finding it unchanged afterwards shows that a
// failed download kept the previous file.
const QByteArray OldGuide = "<tv>the guide of yesterday</tv>\n";

struct DownloadTest : ::testing::Test
{
    // ErrorType and Silent are process-wide, so each test starts from zero and false; tests that
    // set Silent themselves put it back.
    void SetUp() override
    {
        EnsureApplication();
        ErrorType = 0;
        Silent = false;
        folder.WriteFile(QStringLiteral("tv.xml"), OldGuide);
    }

    // Runs one download to its end and returns the lines it reported; the HTTPS tests pass
    // test-server.crt as caFile so the download can trust their server.
    QStringList Download(const QString& url, const QString& file = QStringLiteral("tv.xml"), bool encrypted = false,
                         const QString& caFile = QString())
    {
        TLineCollector lines;
        TDownloadFileThread thread(file, url, encrypted, &lines);
        // CAFile is set before RunToEnd starts the thread, so the download sees it from its first
        // request.
        thread.CAFile = caFile;
        RunToEnd(thread);
        return lines.Lines;
    }

    // Nothing but the target itself is left in the data folder: no temporary file.
    void ExpectOnlyTheGuideFile() { EXPECT_EQ(folder.Files(), QStringList{QStringLiteral("tv.xml")}); }

    // gtest builds the fixture anew for each test, so every test gets its own folder and its own
    // server.
    TTempDataFolder folder;
    TTestHttpServer server;
};

TEST_F(DownloadTest, OkWritesTheFileAndSendsTheUserAgent)
{
    server.Routes["/guide.xml"] = TTestRoute{200, Guide};
    const QString url = server.Url(QStringLiteral("/guide.xml"));
    const QStringList lines = Download(url);
    EXPECT_EQ(ErrorType, 0);
    // A success gives exactly three lines: the start with the full URL, the size equal to the
    // body's byte count, and Finished.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Downloading: tv.xml From: ") + url,
                                  QStringLiteral("tv.xml Size: ") + QString::number(Guide.size()),
                                  QStringLiteral("Finished: tv.xml")}));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), Guide);
    ExpectOnlyTheGuideFile();
    // One request only, and it carried a User-Agent header.
    ASSERT_EQ(server.UserAgents.size(), 1);
    EXPECT_FALSE(server.UserAgents.at(0).isEmpty());
}

// Only a complete download is remembered: a failed one leaves the validators of the file that stays.
TEST_F(DownloadTest, FailedDownloadsRememberNoValidators)
{
    // Four answers that must each fail: a 404, a 200 cut after 10 bytes, a 200 with no body, and
    // an unrequested 304; every one offers ETag v2, which must never be stored.
    const QByteArray v2 = "ETag: \"v2\"\r\n";
    const TTestRoute failures[] = {
        TTestRoute{404, "gone", v2},
        TTestRoute{200, Guide, v2, 10},
        TTestRoute{200, QByteArray(), v2},
        // A "304" that was not asked for is no answer to keep a file by.
        TTestRoute{304, QByteArray(), v2},
    };
    const QString url = server.Url(QStringLiteral("/guide.xml"));
    // First pass: nothing is stored yet, so each failure only has to set ErrorType and leave
    // tv.xml as the only file.
    for (const TTestRoute& failure : failures) {
        SCOPED_TRACE(failure.Status);
        ErrorType = 0;
        server.Routes["/guide.xml"] = failure;
        Download(url);
        EXPECT_NE(ErrorType, 0);
        ExpectOnlyTheGuideFile();
    }
    ErrorType = 0;
    // A complete download now stores v1 as the validator of tv.xml.
    server.Routes["/guide.xml"] = TTestRoute{200, Guide, "ETag: \"v1\"\r\n"};
    Download(url);
    ASSERT_EQ(ErrorType, 0);
    // Second pass: the 304 is skipped, because once v1 is sent a 304 answers a conditional request
    // and counts as success, as the not-modified test shows.
    for (const TTestRoute& failure : failures) {
        if (failure.Status == 304)
            continue;
        SCOPED_TRACE(failure.Status);
        ErrorType = 0;
        server.Routes["/guide.xml"] = failure;
        Download(url);
        EXPECT_NE(ErrorType, 0);
        // The request just made must still carry v1, so the v2 offered by the previous failure was
        // not remembered.
        EXPECT_TRUE(server.Requests.last().contains("\r\nIf-None-Match: \"v1\"")) << server.Requests.last().data();
    }
    // The guide of the one complete download survives every failure after it.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), Guide);
}

TEST_F(DownloadTest, RedirectsAreFollowed)
{
    // The Location is relative; it must be resolved against the first URL.
    server.Routes["/old"] = TTestRoute{302, "moved", "Location: /new\r\n"};
    server.Routes["/new"] = TTestRoute{200, Guide};
    Download(server.Url(QStringLiteral("/old")));
    EXPECT_EQ(ErrorType, 0);
    // Both paths were requested in order, so the redirect was followed rather than its body saved.
    EXPECT_EQ(server.RequestedPaths, (QList<QByteArray>{"/old", "/new"}));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), Guide);
}

TEST_F(DownloadTest, StatusCodesMapToErrorsAndKeepThePreviousFile)
{
    // status is what the server sends, code the ErrorType expected, and text what follows "tv.xml:
    // ERROR: ".
    struct Case
    {
        int status;
        int32_t code;
        const char* text;
    };
    // 418 has no mapping of its own and falls to code 33 with the generic text.
    for (const Case c : {Case{401, 30, "401: Not authorised"}, Case{404, 31, "404: Internet file not found"},
                         Case{500, 32, "500: Internal server error"}, Case{418, 33, "A status code left unhandled"}}) {
        ErrorType = 0;
        server.Routes["/x"] = TTestRoute{c.status, "an error page"};
        const QStringList lines = Download(server.Url(QStringLiteral("/x")));
        EXPECT_EQ(ErrorType, c.code) << c.status;
        // An error status gives only the start line and the error line: no Size line and no
        // Finished line.
        ASSERT_EQ(lines.size(), 2) << c.status;
        EXPECT_EQ(lines.at(1), QStringLiteral("tv.xml: ERROR: ") + QString::fromLatin1(c.text));
        EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide) << c.status;
        ExpectOnlyTheGuideFile();
    }
}

TEST_F(DownloadTest, ConnectionDroppedMidBodyKeepsThePreviousFileByteForByte)
{
    // The body is cut after 1000 of its 5000 bytes; the partial data must not replace tv.xml.
    server.Routes["/big"] = TTestRoute{200, QByteArray(5000, 'g'), {}, 1000};
    const QStringList lines = Download(server.Url(QStringLiteral("/big")));
    EXPECT_EQ(ErrorType, 24);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("tv.xml: The download broke off: "))) << qPrintable(lines.last());
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide);
    ExpectOnlyTheGuideFile();
}

TEST_F(DownloadTest, EmptyTargetFailsBeforeAnyRequest)
{
    // An empty target name is checked before any connection is made, so the server counts no
    // connections.
    const QStringList lines = Download(server.Url(QStringLiteral("/guide.xml")), QString());
    EXPECT_EQ(ErrorType, 21);
    EXPECT_EQ(lines.last(), QStringLiteral("ERROR: Missing XMLTV download file name"));
    EXPECT_EQ(server.Connections, 0);
}

// The reason names what the system said, not only curl's "Couldn't connect to server".
TEST_F(DownloadTest, NoServerIsAnOpenErrorThatSaysTheConnectionWasRefused)
{
    // The port is taken before the server closes, so the URL points at a local port where nothing
    // listens.
    const quint16 port = server.serverPort();
    server.close();
    TLineCollector lines;
    TDownloadFileThread thread(QStringLiteral("tv.xml"), QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(port),
                               false, &lines);
    RunToEnd(thread);
    EXPECT_EQ(ErrorType, 23);
    EXPECT_EQ(ErrorTypeText(23), QStringLiteral("Cannot reach the server"));
    EXPECT_TRUE(lines.Lines.last().startsWith(QLatin1String("tv.xml: Cannot reach the server: ")));
    // FailureReason starts in lower case, unlike the line, and ends with the system's own message
    // in parentheses.
    EXPECT_TRUE(thread.FailureReason().startsWith(QLatin1String("cannot reach the server: ")));
    EXPECT_TRUE(thread.FailureReason().endsWith(QLatin1String("(Connection refused)")))
        << thread.FailureReason().toStdString();
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide);
}

TEST_F(DownloadTest, StopRequestKeepsThePreviousFile)
{
    // The fifth field keeps the connection open after the first 100 bytes, so the download cannot
    // end by itself; only the stop request ends it.
    server.Routes["/slow"] = TTestRoute{200, QByteArray(5000, 's'), {}, 100, true};
    TLineCollector lines;
    TDownloadFileThread thread(QStringLiteral("tv.xml"), server.Url(QStringLiteral("/slow")), false, &lines);
    // Stops as soon as the size is announced, so the stop arrives while the body is still being
    // read.
    lines.OnLine = [&](const QString& line) {
        if (line.contains(QLatin1String(" Size: ")))
            thread.RequestStop();
    };
    RunToEnd(thread);
    EXPECT_EQ(ErrorType, 3);
    EXPECT_FALSE(lines.Lines.last().startsWith(QLatin1String("Finished")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide);
    ExpectOnlyTheGuideFile();
}

TEST_F(DownloadTest, ProgressShowsTheBytesOfTheAnnouncedLengthAndEndsAtTheWholeFile)
{
    // A guide of 200,000 bytes.
    QByteArray body = Guide;
    // Pads with spaces before </tv>, so the body stays a guide and is Guide.size() + (200000 -
    // Guide.size()) = 200000 bytes long.
    body.insert(body.indexOf("</tv>"), QByteArray(200000 - Guide.size(), ' '));
    // Half the body, then the connection stays open: the progress must say half of the announced length.
    server.Routes["/half"] = TTestRoute{200, body, {}, 100000, true};
    TLineCollector lines;
    TDownloadFileThread thread(QStringLiteral("tv.xml"), server.Url(QStringLiteral("/half")), false, &lines);
    // Stops once exactly the half that was sent has arrived; Total must still be 200000, taken
    // from the announced length and not from the bytes received.
    lines.OnProgress = [&](const TProgress& progress) {
        if (progress.Done == 100000)
            thread.RequestStop();
    };
    RunToEnd(thread);
    ASSERT_FALSE(lines.Progress.isEmpty());
    EXPECT_EQ(lines.Progress.last().Done, 100000);
    EXPECT_EQ(lines.Progress.last().Total, 200000);
    // Done never goes backwards from one report to the next.
    for (qsizetype i = 1; i < lines.Progress.size(); ++i)
        EXPECT_GE(lines.Progress.at(i).Done, lines.Progress.at(i - 1).Done);

    // A second, complete download of the same body must end its progress at 200000 of 200000.
    ErrorType = 0;
    server.Routes["/whole"] = TTestRoute{200, body};
    TLineCollector whole;
    TDownloadFileThread complete(QStringLiteral("tv.xml"), server.Url(QStringLiteral("/whole")), false, &whole);
    RunToEnd(complete);
    EXPECT_EQ(ErrorType, 0);
    ASSERT_FALSE(whole.Progress.isEmpty());
    EXPECT_EQ(whole.Progress.last().Done, 200000);
    EXPECT_EQ(whole.Progress.last().Total, 200000);
}

TEST_F(DownloadTest, EncryptedUrlNeverAppears)
{
    // Keys are built before EncryptString, so the job's Grabber holds text the sequence can
    // decrypt with the same keys.
    SetCryptKeys(BuildCryptKeys(QStringLiteral("download board")));
    DiscardLog();
    StartLog(true);
    // Silent and the log are both reset before the first EXPECT, so a failing check leaves neither
    // behind for later tests.
    Silent = true;
    server.Routes["/secret-guide.xml"] = TTestRoute{404, "gone"};
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    job.EncryptURL = true;
    job.Grabber = EncryptString(server.Url(QStringLiteral("/secret-guide.xml")));
    bool ended = false;
    RunGrabSequence(TJobList{job}, [&] { ended = true; });
    WaitFor([&] { return ended; });
    const QString log = LogLines().join(QLatin1Char('\n'));
    DiscardLog();
    Silent = false;
    EXPECT_EQ(ErrorType, 31);
    // The log shows a placeholder where the URL would be, and neither its path nor its host
    // appears.
    EXPECT_TRUE(log.contains(QLatin1String("<Encrypted URL>")));
    EXPECT_FALSE(log.contains(QLatin1String("secret-guide")));
    EXPECT_FALSE(log.contains(QLatin1String("127.0.0.1")));
}

TEST_F(DownloadTest, UserInformationOfTheUrlIsNeverShown)
{
    // Passwords as users type them, unencoded; some of them make the URL unparseable.
    server.Routes["/guide.xml"] = TTestRoute{404, "gone"};
    // Each separator puts into the password a character that URL parsing treats specially; the
    // empty one gives a plain user:password.
    for (const char* separator : {"", "/", "?", "#", "@", ":"}) {
        SCOPED_TRACE(separator);
        ErrorType = 0;
        QString url = server.Url(QStringLiteral("/guide.xml"));
        url.replace(QLatin1String("http://"),
                    QStringLiteral("http://nightly:Alpha%1Omega@").arg(QLatin1String(separator)));
        const QString shown = Download(url).join(QLatin1Char('\n'));
        EXPECT_NE(ErrorType, 0);
        for (const char* secret : {"nightly", "Alpha", "Omega"})
            EXPECT_FALSE(shown.contains(QLatin1String(secret))) << shown.toStdString();
        // The URL is still shown from its scheme and host on, so only the credentials were
        // removed, not the whole URL.
        EXPECT_TRUE(shown.contains(QLatin1String("From: http://127.0.0.1:"))) << shown.toStdString();
    }
}

// A server that answers 200 with a page of its own (a login, a quota message) instead of the guide.
TEST_F(DownloadTest, AnswerThatIsNoGuideKeepsThePreviousGuide)
{
    server.Routes["/guide.xml"] = TTestRoute{200, "<!DOCTYPE html><html><body>Please log in</body></html>"};
    const QStringList lines = Download(server.Url(QStringLiteral("/guide.xml")));
    EXPECT_EQ(ErrorType, 27);
    // The quote begins at <html>, so the doctype is left out of what the error line shows of the
    // body.
    EXPECT_EQ(lines.last(), QStringLiteral("tv.xml: the download is not an XMLTV guide: it begins with "
                                           "\"<html><body>Please log in</body></html>\"; the previous guide is kept"));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide);
    ExpectOnlyTheGuideFile();
}

TEST_F(DownloadTest, EmptyAnswerKeepsThePreviousGuide)
{
    server.Routes["/guide.xml"] = TTestRoute{200, QByteArray()};
    const QStringList lines = Download(server.Url(QStringLiteral("/guide.xml")));
    // An empty 200 gets the same ErrorType as a page that is not a guide, with its own message.
    EXPECT_EQ(ErrorType, 27);
    EXPECT_EQ(lines.last(), QStringLiteral("tv.xml: the server's answer was empty; the previous guide is kept"));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide);
    ExpectOnlyTheGuideFile();
}

TEST_F(DownloadTest, NotFoundEndsTheRunAndSkipsTheRemainingJobs)
{
    server.Routes["/one.xml"] = TTestRoute{200, Guide};
    server.Routes["/three.xml"] = TTestRoute{200, Guide};
    TJobList jobs(3);
    jobs[0].GrabbedFile = QStringLiteral("one.xml");
    jobs[0].Grabber = server.Url(QStringLiteral("/one.xml"));
    jobs[1].GrabbedFile = QStringLiteral("tv.xml");
    // This job asks for a path with no route; the 404 it gets must end the run before the third
    // job makes a request.
    jobs[1].Grabber = server.Url(QStringLiteral("/missing.xml"));
    jobs[2].GrabbedFile = QStringLiteral("three.xml");
    jobs[2].Grabber = server.Url(QStringLiteral("/three.xml"));

    TLineCollector lines;
    TGrabSequence sequence(&lines);
    sequence.JobList = jobs;
    QList<int> counts;
    // counts records every index the sequence reports through RunningJobChanged.
    QObject::connect(&sequence, &TGrabSequence::RunningJobChanged, &sequence, [&](int n) { counts.append(n); });
    bool ended = false;
    QObject::connect(&sequence, &TGrabSequence::Ended, &sequence, [&] { ended = true; });
    sequence.RunThreadsLinear();
    WaitFor([&] { return ended; });

    EXPECT_EQ(ErrorType, 31);
    EXPECT_TRUE(lines.Lines.contains(QStringLiteral("tv.xml: ERROR: 404: Internet file not found")));
    EXPECT_EQ(server.RequestedPaths, (QList<QByteArray>{"/one.xml", "/missing.xml"}));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("one.xml")), Guide);
    EXPECT_TRUE(folder.ReadFile(QStringLiteral("three.xml")).isEmpty());
    // Index 2 is reported although three.xml is never requested, so the signal fires even for a
    // job that makes no request.
    EXPECT_EQ(counts, (QList<int>{0, 1, 2}));
    // FailureText counts jobs from 1, so the job at index 1 is reported as "Job 2 of 3".
    EXPECT_EQ(sequence.FailureText(), QStringLiteral("Job 2 of 3: the server answered HTTP status 404"));
}

// The server's "not modified" keeps the guide as it is: the run succeeds though the file did not change.
TEST_F(DownloadTest, GuideKeptAsNotModifiedIsASuccessOfTheRun)
{
    // The first run stores ETag v1; the second gets a 304 to its conditional request and must
    // count as success with the file untouched.
    server.Routes["/guide.xml"] = TTestRoute{200, Guide, "ETag: \"v1\"\r\n"};
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    job.Grabber = server.Url(QStringLiteral("/guide.xml"));
    // Each call builds a fresh collector and sequence, so the two runs share only the data folder
    // and whatever the first download stored.
    const auto run = [&] {
        ErrorType = 0;
        TLineCollector lines;
        TGrabSequence sequence(&lines);
        sequence.JobList = {job};
        bool ended = false;
        QObject::connect(&sequence, &TGrabSequence::Ended, &sequence, [&] { ended = true; });
        sequence.RunThreadsLinear();
        WaitFor([&] { return ended; });
        return lines.Lines;
    };
    run();
    ASSERT_EQ(ErrorType, 0);
    server.Routes["/guide.xml"] = TTestRoute{304, QByteArray()};
    const QStringList lines = run();
    EXPECT_EQ(ErrorType, 0) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("tv.xml: not changed since the last download; the file is kept")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), Guide);
}

// Adds a TLS server; SetUp skips the test when there is no TLS backend, before the base SetUp
// runs.
struct HttpsDownloadTest : DownloadTest
{
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend for the test server";
        DownloadTest::SetUp();
        tls.Routes["/guide.xml"] = TTestRoute{200, Guide};
    }
    // The true argument makes this server answer over TLS, which is why the tests use its own
    // routes and URL.
    TTestHttpServer tls{true};
};

TEST_F(HttpsDownloadTest, TrustedPeerDownloads)
{
    // The test server's certificate is passed as CAFile; without it, the failures test below
    // expects a certificate error.
    const QStringList lines = Download(tls.Url(QStringLiteral("/guide.xml")), QStringLiteral("tv.xml"), false,
                                       TestDataPath(QStringLiteral("test-server.crt")));
    EXPECT_EQ(ErrorType, 0) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), Guide);
    ASSERT_EQ(tls.UserAgents.size(), 1);
    // The User-Agent is exactly DownloadUserAgent.
    EXPECT_EQ(tls.UserAgents.at(0), QByteArray(DownloadUserAgent));
}

TEST_F(HttpsDownloadTest, UnchangedGuideIsAskedForWithItsValidatorsAndKept)
{
    const QString trusted = TestDataPath(QStringLiteral("test-server.crt"));
    const QString url = tls.Url(QStringLiteral("/guide.xml"));
    // The first answer sends a weak ETag and a Last-Modified date; the second request must return
    // both unchanged, as If-None-Match and If-Modified-Since.
    tls.Routes["/guide.xml"].ExtraHeaders = "ETag: W/\"v1\"\r\nLast-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n";
    Download(url, QStringLiteral("tv.xml"), false, trusted);
    ASSERT_EQ(ErrorType, 0);
    tls.Routes["/guide.xml"] = TTestRoute{304, QByteArray()};
    const QStringList lines = Download(url, QStringLiteral("tv.xml"), false, trusted);
    EXPECT_EQ(ErrorType, 0);
    // mid(1) skips the Downloading line, whose URL depends on the port.
    EXPECT_EQ(lines.mid(1),
              (QStringList{QStringLiteral("tv.xml: not changed since the last download; the file is kept"),
                           QStringLiteral("Finished: tv.xml")}));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), Guide);
    ASSERT_EQ(tls.Requests.size(), 2);
    // The first request carries no conditional headers, because nothing was stored before it.
    EXPECT_FALSE(tls.Requests.at(0).contains("If-"));
    EXPECT_TRUE(tls.Requests.at(1).contains("\r\nIf-None-Match: W/\"v1\""));
    EXPECT_TRUE(tls.Requests.at(1).contains("\r\nIf-Modified-Since: Sat, 12 Dec 2026 10:00:00 GMT"));
}

// Over HTTPS, a certificate failure, an error status and an empty body all share one ErrorType and
// one message layout: the reason after "EXCEPTION MESSAGE: ", then EDownloadError and "Failed
// https download".
TEST_F(HttpsDownloadTest, FailuresAreHttpsDownloadFailuresAndKeepThePreviousGuide)
{
    tls.Routes["/missing.xml"] = TTestRoute{404, "gone"};
    tls.Routes["/empty.xml"] = TTestRoute{200, QByteArray()};
    const QString trusted = TestDataPath(QStringLiteral("test-server.crt"));
    const struct
    {
        const char* Path;
        QString CAFile;
        const char* Message;
    } cases[] = {
        {"/guide.xml", QString(), "SSL certificate problem"},
        {"/missing.xml", trusted, "HTTP status 404"},
        {"/empty.xml", trusted, "the server's answer was empty; the previous guide is kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        ErrorType = 0;
        const QStringList lines = Download(tls.Url(QLatin1String(c.Path)), QStringLiteral("tv.xml"), false, c.CAFile);
        EXPECT_EQ(ErrorType, 27);
        const QString last = lines.last();
        EXPECT_TRUE(last.startsWith(QStringLiteral("EXCEPTION MESSAGE: ") + QLatin1String(c.Message)))
            << last.toStdString();
        EXPECT_TRUE(last.endsWith(QStringLiteral(" EDownloadError\r\nFailed https download"))) << last.toStdString();
        EXPECT_EQ(folder.ReadFile(QStringLiteral("tv.xml")), OldGuide);
        ExpectOnlyTheGuideFile();
    }
}

} // namespace

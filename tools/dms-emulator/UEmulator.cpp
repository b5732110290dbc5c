/*
 * Stands in for the media server over HTTP. handleRequest journals each request and checks Basic
 * authorisation and any failure rule for the path. It then drops the connection, answers with the
 * forced error, or lets Answer build the reply from the options. Uploads to the EPG import path
 * must be an exact multipart body whose document passes the strict check; each accepted upload
 * restarts a count of status polls that still report import threads. After each reply, AfterReply
 * may close the connection later or arm an idle timer, and a socket marked as closing is reset on
 * its next request. main calls OpenFiles before listening, so the journal is open and both channel
 * lists are loaded before any request comes in.
 */
#include "UEmulator.h"

#include "common/UEPGDocumentCheck.h"
#include "core/URunState.h"

#include <QDateTime>
#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

// Marks a connection this server has finished with; what arrives on it afterwards gets no answer.
constexpr const char* ClosingProperty = "dmsClosing";
// Object name of the idle timer that ArmIdleClose hangs on a socket, so later replies find and
// restart that same timer instead of adding another.
constexpr const char* IdleTimerName = "dmsIdleClose";

// Put in front of every XML reply body.
const QByteArray XmlDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n");
// The whole Content-Type header of an upload is compared with this byte for byte, so a different
// spacing, case or extra parameter is refused.
const QByteArray HeaderBoundary =
    QByteArrayLiteral("multipart/form-data; boundary=-----------------------------7cf87224d2020a");
const QByteArray BodyDelimiter = QByteArrayLiteral("-------------------------------7cf87224d2020a");
// The delimiter line and the headers of the single form part, up to the blank line; the document
// begins at the first byte after it.
const QByteArray PartHeader =
    BodyDelimiter + QByteArrayLiteral("\r\nContent-Disposition: form-data; name=\"xml\"; "
                                      "filename=\"epg.xml\"\r\nContent-Type: text/xml\r\n\r\n");
// The closing delimiter and its CRLF, which must be the last bytes of the body.
const QByteArray ClosingDelimiter = BodyDelimiter + QByteArrayLiteral("--\r\n");

// Header names are matched without regard to case and the first match wins; an absent header and
// an empty one both come back empty, so callers cannot tell them apart.
QByteArray HeaderValue(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

// Only the label written to the journal; every method other than these three is recorded as
// "OTHER".
QString MethodName(const QHttpServerRequest& request)
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    default:
        return QStringLiteral("OTHER");
    }
}

// Only the statuses used by refusals have their own phrase; any other status, 500 included, gets
// "Internal Server Error".
QString ReasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    default:
        return QStringLiteral("Internal Server Error");
    }
}

// Reads on to the end of the root element the reader stands on: whether it holds a channel with a negative nr.
bool HoldsFavourite(QXmlStreamReader& xml)
{
    // depth starts at 1 because the caller has already read the root's start tag; the loop stops
    // when the root's end tag brings it back to 0, which leaves the reader just past that tag.
    bool found = false;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // Reading goes on after a match so that the reader still ends at the root's end tag.
            // An nr that is absent or not a number reads as 0, which does not count as negative.
            found = found || (xml.name() == u"channel" && xml.attributes().value(QLatin1String("nr")).toLongLong() < 0);
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return found;
}

} // namespace

// Works on the decoded QString so that the reader's character offsets index the same text that
// remove() edits, then encodes the result as UTF-8 again. Example: in <channels><root><channel
// nr="-1"/></root><root>…</root></channels> only the first root is cut.
QByteArray WithoutFavourites(const QByteArray& list, QString* error)
{
    QString text = QString::fromUtf8(list);
    QXmlStreamReader xml(text);
    QList<QPair<qsizetype, qsizetype>> cuts;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // depth is raised for every start tag, and only a root at depth 2 (directly under the
        // document element) is examined; a root nested deeper stays in the list.
        if (xml.isStartElement() && ++depth == 2 && xml.name() == u"root") {
            // The reader stands just past the start tag and keeps no note of where it began; but no "<" stands
            // inside a tag.
            const qsizetype start = text.lastIndexOf(QLatin1Char('<'), xml.characterOffset() - 1);
            // HoldsFavourite reads the root up to and including its end tag, so this loop never
            // sees that end tag and has to lower depth here itself.
            if (HoldsFavourite(xml))
                cuts.append({start, xml.characterOffset()});
            --depth;
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // On a parse error nothing is cut, and the error is the only signal; OpenFiles relies on error
    // being empty when the call succeeds.
    if (xml.hasError()) {
        *error = QStringLiteral("not well-formed XML: %1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        return QByteArray();
    }
    // From the last cut to the first, so that the offsets of the others stay right; the blanks after a cut root
    // go with it so that the next line keeps its indentation.
    for (qsizetype i = cuts.size() - 1; i >= 0; --i) {
        // Example: a cut covering [10,40) that is followed by "\n  <root" is stretched over the
        // line break and the blanks, so the next root moves up into the place where the cut one
        // began.
        qsizetype end = cuts[i].second;
        while (end < text.size() && text.at(end).isSpace())
            ++end;
        text.remove(cuts[i].first, end - cuts[i].first);
    }
    return text.toUtf8();
}

// Example: 404 gives the title and heading "404 Not Found". The reason is HTML-escaped, so a
// client name or path inside it cannot break the markup.
QByteArray ErrorPage(int status, const QString& reason)
{
    const QString title = QString::number(status) + QLatin1Char(' ') + ReasonPhrase(status);
    return (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head><body><h1>") + title +
            QStringLiteral("</h1><p>") + reason.toHtmlEscaped() + QStringLiteral("</p></body></html>"))
        .toUtf8();
}

// Only stores the options; nothing is opened or read until OpenFiles.
TDMSEmulator::TDMSEmulator(TEmulatorOptions options, QObject* parent)
    : QAbstractHttpServer(parent), FOptions(std::move(options))
{
}

// Stops at the first failure and sets error only then. The journal is opened for appending, so
// separate runs add to the same file. The store folder is created here so that Upload only has to
// write files.
bool TDMSEmulator::OpenFiles(QString* error)
{
    if (!FOptions.JournalFile.isEmpty()) {
        FJournal.setFileName(FOptions.JournalFile);
        if (!FJournal.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = FOptions.JournalFile + QStringLiteral(": ") + FJournal.errorString();
            return false;
        }
    }
    if (!FOptions.ChannelsFile.isEmpty()) {
        QFile channels(FOptions.ChannelsFile);
        if (!channels.open(QIODevice::ReadOnly)) {
            *error = FOptions.ChannelsFile + QStringLiteral(": ") + channels.errorString();
            return false;
        }
        FChannels = channels.readAll();
        FChannelsWithoutFavourites = WithoutFavourites(FChannels, error);
        // Relies on error being empty on entry, because WithoutFavourites signals failure only by
        // setting it.
        if (!error->isEmpty()) {
            error->prepend(FOptions.ChannelsFile + QStringLiteral(": "));
            return false;
        }
    }
    if (!FOptions.StoreFolder.isEmpty() && !QDir().mkpath(FOptions.StoreFolder)) {
        *error = QStringLiteral("cannot create ") + FOptions.StoreFolder;
        return false;
    }
    return true;
}

// With no user configured every request passes, and state records only whether an Authorization
// header came anyway. Otherwise the scheme must be exactly "Basic " and the rest, trimmed, must
// equal base64 of user:password; example: user a, password b gives "YTpi".
bool TDMSEmulator::Authorised(const QHttpServerRequest& request, QString* state) const
{
    const QByteArray header = HeaderValue(request, "Authorization");
    if (FOptions.User.isEmpty()) {
        *state = header.isEmpty() ? QStringLiteral("none") : QStringLiteral("ignored");
        return true;
    }
    if (!header.startsWith("Basic ")) {
        *state = QStringLiteral("missing");
        return false;
    }
    const QByteArray expected = (FOptions.User + QLatin1Char(':') + FOptions.Password).toUtf8().toBase64();
    const bool ok = header.mid(6).trimmed() == expected;
    *state = ok ? QStringLiteral("ok") : QStringLiteral("wrong");
    return ok;
}

// A rule may name the path with or without its leading slash, so "api/version.html" matches
// "/api/version.html" and "/" matches the base URL. The first matching rule wins; no match gives
// an empty string.
QString TDMSEmulator::FailureFor(const QString& request) const
{
    for (const TFailure& failure : FOptions.Failures) {
        if (failure.Request == request || QLatin1Char('/') + failure.Request == request)
            return failure.Kind;
    }
    return QString();
}

bool TDMSEmulator::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    // seq counts every request, including those that are reset or dropped, so gaps in the journal
    // cannot come from skipped requests.
    QJsonObject journal{{QStringLiteral("seq"), ++FSequence},
                        {QStringLiteral("method"), MethodName(request)},
                        {QStringLiteral("path"), path},
                        {QStringLiteral("query"), request.url().query(QUrl::FullyEncoded)},
                        {QStringLiteral("userAgent"), QString::fromUtf8(HeaderValue(request, "User-Agent"))}};
    // A request that was already parsed on a connection marked as closing gets no answer, and it
    // is journalled without auth or status details.
    if (socket->property(ClosingProperty).toBool()) {
        ResetClosing(socket, journal);
        return true;
    }
    QString authState;
    const bool authorised = Authorised(request, &authState);
    journal.insert(QStringLiteral("auth"), authState);
    const QString failure = FailureFor(path);

    TAnswer answer;
    // Authorisation comes before the failure rules, so a failure configured for a path only shows
    // up for authorised requests.
    if (!authorised) {
        answer.Status = 401;
        answer.Body = ErrorPage(401, QStringLiteral("User name or password wrong"));
        answer.ContentType = "text/html";
    } else if (failure == QLatin1String("drop")) {
        journal.insert(QStringLiteral("status"), QStringLiteral("dropped"));
        Journal(journal);
        // The journal line is written before the abort because no reply follows and nothing else
        // records this request.
        socket->abort();
        return true;
    } else if (failure == QLatin1String("500") || failure == QLatin1String("404")) {
        answer.Status = failure.toInt();
        answer.Body = ErrorPage(answer.Status, QStringLiteral("failing as told"));
        answer.ContentType = "text/html";
    } else {
        answer = Answer(request, path, failure);
    }
    journal.insert(QStringLiteral("status"), answer.Status);
    if (!answer.Note.isEmpty())
        journal.insert(QStringLiteral("note"), answer.Note);
    if (request.method() == QHttpServerRequest::Method::Post)
        journal.insert(QStringLiteral("bytes"), request.body().size());
    Journal(journal);

    // Only the 401 reply carries the Basic challenge. Every reply goes out without a Connection
    // header, whatever AfterReply does next.
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.Status);
    if (answer.Status == 401) {
        responder.write(
            answer.Body,
            {{"Content-Type", answer.ContentType}, {"WWW-Authenticate", "Basic realm=\"DVBViewer Media Server\""}},
            status);
    } else {
        responder.write(answer.Body, {{"Content-Type", answer.ContentType}}, status);
    }
    // Called after the reply has been written, so a close that follows at once still comes after
    // the reply.
    AfterReply(socket);
    return true;
}

// A close after the reply takes precedence; the idle timer is armed only when CloseAfterReplyMs is
// -1 and IdleCloseMs is positive.
void TDMSEmulator::AfterReply(QTcpSocket* socket)
{
    if (FOptions.CloseAfterReplyMs >= 0)
        CloseLater(socket, FOptions.CloseAfterReplyMs);
    else if (FOptions.IdleCloseMs > 0)
        ArmIdleClose(socket);
}

// The close comes a while after the reply, as from a server that finishes its work on the connection first: a
// client that sends its next request into the connection meanwhile is not answered.
void TDMSEmulator::CloseLater(QTcpSocket* socket, int delayMs)
{
    // The mark makes repeated calls do nothing, so a socket gets a single disconnect timer and a
    // single readyRead handler, whether the call comes from a reply or from the idle timer.
    if (socket->property(ClosingProperty).toBool())
        return;
    socket->setProperty(ClosingProperty, true);
    // A request still arriving in pieces when the server stopped reading is not waited for.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // Data that arrives after the mark is answered with a reset and a journal entry holding
        // only seq, status and note.
        if (socket->state() == QAbstractSocket::ConnectedState)
            ResetClosing(socket, QJsonObject{{QStringLiteral("seq"), ++FSequence}});
    });
    // The timer takes the socket as its context, so it is dropped if the socket goes away first.
    // disconnectFromHost still sends any reply bytes that are waiting before it closes.
    QTimer::singleShot(delayMs, socket, [socket] { socket->disconnectFromHost(); });
}

void TDMSEmulator::ArmIdleClose(QTcpSocket* socket)
{
    // The timer is a child of the socket and is created on the first reply; later replies restart
    // it with the current IdleCloseMs.
    auto* timer = socket->findChild<QTimer*>(QLatin1String(IdleTimerName));
    if (!timer) {
        timer = new QTimer(socket);
        timer->setObjectName(QLatin1String(IdleTimerName));
        timer->setSingleShot(true);
        // An idle timeout goes through CloseLater with no delay, so the same closing mark and
        // reset of late requests apply.
        connect(timer, &QTimer::timeout, this, [this, socket] { CloseLater(socket, 0); });
        // A request on its way keeps the connection open.
        connect(socket, &QTcpSocket::readyRead, timer, qOverload<>(&QTimer::start));
    }
    timer->start(FOptions.IdleCloseMs);
}

// What a closed socket does with a request: no answer, the connection reset.
void TDMSEmulator::ResetClosing(QTcpSocket* socket, const QJsonObject& request)
{
    // Copied so the caller's fields stay as they were; the entry records a reset, and abort()
    // drops the connection instead of closing it in order.
    QJsonObject entry = request;
    entry.insert(QStringLiteral("status"), QStringLiteral("reset"));
    entry.insert(QStringLiteral("note"), QStringLiteral("request on a connection the server had closed"));
    Journal(entry);
    socket->abort();
}

// Answers with the same 404 page as the other refusals.
void TDMSEmulator::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket)
        .write(ErrorPage(404, QStringLiteral("no such page")), "text/html", QHttpServerResponder::StatusCode::NotFound);
}

// The EPG import path is checked before the method check, so a GET there gets its own reason;
// every other page answers GET only. Refusals return early, so the "malformed" failure never
// garbles them.
TDMSEmulator::TAnswer TDMSEmulator::Answer(const QHttpServerRequest& request, const QString& path,
                                           const QString& failure)
{
    const bool malformed = failure == QLatin1String("malformed");
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;
    const QString query = request.url().query(QUrl::FullyEncoded);
    TAnswer answer;
    auto refuse = [&answer](int status, const QString& reason) {
        answer.Status = status;
        answer.Body = ErrorPage(status, reason);
        answer.ContentType = "text/html";
        answer.Note = reason;
        return answer;
    };
    if (path == QLatin1String("/cgi-bin/EPGimport"))
        return isPost ? Upload(request) : refuse(405, QStringLiteral("EPGimport takes POST only"));
    if (isPost || request.method() != QHttpServerRequest::Method::Get)
        return refuse(405, QStringLiteral("GET only"));

    if (path == QLatin1String("/")) {
        answer.ContentType = "text/html";
        answer.Body = "<html><head><title>DVBViewer Media Server</title></head><body>Home</body></html>";
    } else if (path == QLatin1String("/api/version.html")) {
        // With the "malformed" failure, iver is a word instead of the number PackVersion gives for
        // the configured version.
        const QByteArray iver = malformed ? QByteArray("unknown") : QByteArray::number(PackVersion(FOptions.Version));
        answer.Body = XmlDeclaration + "<version iver=\"" + iver + "\">DVBViewer Media Server " +
                      FOptions.Version.toUtf8() + "</version>";
    } else if (path == QLatin1String("/api/status2.html")) {
        answer.Body = XmlDeclaration + "<status><timezone>60</timezone>" +
                      (malformed ? QByteArray() : "<rights>" + FOptions.Rights.toUtf8() + "</rights>") +
                      "<recordcount>0</recordcount></status>";
    } else if (path == QLatin1String("/api/epgclear.html")) {
        // The query is compared as the whole encoded string, so "source=4&x=1" is refused.
        if (query != QLatin1String("source=4"))
            return refuse(400, QStringLiteral("epgclear needs source=4"));
        answer.Body = XmlDeclaration + "<epgclear>source 4 cleared</epgclear>";
    } else if (path == QLatin1String("/api/epgstatus.html")) {
        return EPGStatus(failure);
    } else if (path == QLatin1String("/api/getchannelsxml.html") && !FOptions.ChannelsFile.isEmpty()) {
        answer = ChannelList(request);
    } else if (path == QLatin1String("/tasks.html")) {
        if (query != QLatin1String("task=AutoTimer&aktion=tasks"))
            return refuse(400, QStringLiteral("unknown task request"));
        answer.ContentType = "text/html";
        answer.Body = "<html><head><title>Tasks</title></head><body>AutoTimer started</body></html>";
    } else if (path == QLatin1String("/api/dvbcommand.html")) {
        // With no query the configured targets are listed. Otherwise exactly two items must be
        // present; example: "target=Living%20Room&cmd=-x8276" asks for the target "Living Room",
        // which must match a --target value exactly.
        if (query.isEmpty()) {
            QByteArray targets;
            for (const QString& target : FOptions.Targets)
                targets += "<target>" + target.toHtmlEscaped().toUtf8() + "</target>";
            answer.Body = XmlDeclaration + "<targets>" + targets + "</targets>";
        } else {
            const QUrlQuery items(request.url());
            const QString target = items.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded);
            if (items.queryItems().size() != 2 ||
                items.queryItemValue(QStringLiteral("cmd")) != QLatin1String("-x8276"))
                return refuse(400, QStringLiteral("dvbcommand needs target and cmd=-x8276"));
            if (!FOptions.Targets.contains(target))
                return refuse(404, QStringLiteral("unknown client ") + target);
            answer.Note = QStringLiteral("EPG update sent to ") + target;
            answer.Body = XmlDeclaration + "<dvbcommand>ok</dvbcommand>";
        }
    } else {
        return refuse(404, QStringLiteral("no such page"));
    }
    // Version and status are already malformed in their own way above; every other page that
    // succeeded gets a body that is not XML, while keeping its status and content type.
    if (malformed && path != QLatin1String("/api/version.html") && path != QLatin1String("/api/status2.html"))
        answer.Body = "<<< not the reply you expect";
    return answer;
}

// "malformed" gives an import state that is not a number. Otherwise, with ImportPolls 2 and
// ImportThreads 2, the polls after an upload report 2, 2, then 0. A count of -1 never reaches 0,
// so the threads are reported on every poll.
TDMSEmulator::TAnswer TDMSEmulator::EPGStatus(const QString& failure)
{
    TAnswer answer;
    if (failure == QLatin1String("malformed")) {
        answer.Body = XmlDeclaration + "<epgstatus><importstate>busy</importstate></epgstatus>";
        return answer;
    }
    int threads = 0;
    if (FPollsLeft != 0) {
        threads = FOptions.ImportThreads;
        if (FPollsLeft > 0)
            --FPollsLeft;
    }
    answer.Body =
        XmlDeclaration + "<epgstatus><importstate>" + QByteArray::number(threads) + "</importstate></epgstatus>";
    answer.Note = QStringLiteral("import threads %1").arg(threads);
    return answer;
}

// Parameters other than fav (logo, subchannels, upnp, ...) change what a real server adds to the channels, which
// the program does not read.
TDMSEmulator::TAnswer TDMSEmulator::ChannelList(const QHttpServerRequest& request)
{
    TAnswer answer;
    // Only fav=1 exactly returns the full list; a missing fav or any other value returns the list
    // without favourites.
    const bool favourites = QUrlQuery(request.url()).queryItemValue(QStringLiteral("fav")) == QLatin1String("1");
    answer.Body = favourites ? FChannels : FChannelsWithoutFavourites;
    answer.Note = favourites ? QStringLiteral("channel list with favourites") : QStringLiteral("channel list");
    return answer;
}

// The checks run in order: header, opening part, closing delimiter, trailing line break, then the
// document itself. The first one that fails gives the 400 reason.
TDMSEmulator::TAnswer TDMSEmulator::Upload(const QHttpServerRequest& request)
{
    TAnswer answer;
    auto refuse = [&answer](const QString& reason) {
        answer.Status = 400;
        answer.Body = ErrorPage(400, reason);
        answer.ContentType = "text/html";
        answer.Note = reason;
        return answer;
    };
    if (HeaderValue(request, "Content-Type") != HeaderBoundary)
        return refuse(QStringLiteral("Content-Type must be exactly ") + QString::fromLatin1(HeaderBoundary));
    const QByteArray body = request.body();
    if (!body.startsWith(PartHeader))
        return refuse(QStringLiteral("the body does not begin with the delimiter and part header"));
    // The size check keeps the part header and the closing delimiter from overlapping in a short
    // body, which would make the length of the slice below negative.
    if (!body.endsWith(ClosingDelimiter) || body.size() < PartHeader.size() + ClosingDelimiter.size())
        return refuse(QStringLiteral("the body does not end with the closing delimiter"));
    // The document is checked and stored where it stands in the body: uploads are megabytes each.
    const QByteArrayView document =
        QByteArrayView(body).sliced(PartHeader.size(), body.size() - PartHeader.size() - ClosingDelimiter.size());
    // ClosingDelimiter has no CRLF of its own in front, so a line break before it would stay in
    // the document; it is refused here with its own reason.
    if (document.endsWith('\n'))
        return refuse(QStringLiteral("a line break stands before the closing delimiter"));
    TEPGDocumentSummary summary;
    QString error;
    if (!CheckEPGDocumentUtf8(document, &summary, &error))
        return refuse(error);
    answer.Note = QStringLiteral("%1 programmes").arg(summary.Programmes);
    if (!FOptions.StoreFolder.isEmpty()) {
        // The counter is raised before the write, so files are numbered epg-0001.xml, epg-0002.xml
        // and so on in the order of accepted uploads; past 9999 the number just grows longer.
        const QString fileName =
            FOptions.StoreFolder + QStringLiteral("/epg-%1.xml").arg(++FStoredDocuments, 4, 10, QLatin1Char('0'));
        // QSaveFile writes to a temporary file and renames it only on commit, so a failed write
        // never leaves a partial file under the name.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(document.data(), document.size()) != document.size() ||
            !file.commit()) {
            answer.Status = 500;
            answer.Body = ErrorPage(500, QStringLiteral("cannot store the document"));
            return answer;
        }
        answer.Note += QStringLiteral(", stored as ") + fileName;
    }
    // The poll countdown restarts only for an upload that was accepted, and stored if a store
    // folder is set.
    FPollsLeft = FOptions.ImportPolls;
    answer.ContentType = "text/html";
    answer.Body = "<html><head><title>EPG Import</title></head><body>" + answer.Note.toUtf8() + "</body></html>";
    return answer;
}

// Does nothing without a journal file. Each entry becomes one compact JSON line with the local
// time added, and it is flushed at once so a reader sees it while the server runs.
void TDMSEmulator::Journal(const QJsonObject& entry)
{
    if (!FJournal.isOpen())
        return;
    QJsonObject line = entry;
    line.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    FJournal.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    FJournal.flush();
}

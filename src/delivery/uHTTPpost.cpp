/*
 * Talks to the media server over HTTP through libcurl. TCurlDMSAccess runs each GET, or the
 * multipart EPG upload, on one easy handle that it resets before every request, and turns transfer
 * errors, HTTP statuses and failure replies into a TavoException with ErrorType set. TDMSClient
 * builds the server's steps on a TDMSAccess: version and rights checks, clearing the old EPG,
 * uploading chunks, polling the import state, the auto timer, client updates and the channel list.
 * It logs through FLog and puts a step's own error type in place of the general GET or upload one.
 * Free functions read the small XML replies by plain substring search and turn curl codes and
 * statuses into readable reasons.
 */
#include "delivery/uHTTPpost.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/UNetTimeouts.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "pairing/UServerChannels.h"

#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The reply to an upload is checked in blocks of this size as it arrives, and any remainder is
// checked after the transfer. For example, a 2500-byte reply gives two 1024-byte blocks during the
// transfer, and its last 452 bytes are checked in PostEPG.
constexpr qsizetype PostReplyBlockSize = 1024;
// libcurl hands an upload to the socket in pieces of its upload buffer (64 KB unless set): a buffer that holds a
// whole chunk of about half a megabyte sends it in a few calls instead of a dozen, each with its wait for the socket.
constexpr long UploadBufferBytes = 1024 * 1024;
// These are the general error types of a failed GET and a failed upload. ReplaceErrorType may
// later put a step's own type in their place.
constexpr int32_t ErrGet = 25;
constexpr int32_t ErrPost = 26;
// The channel list page is requested with ?fav=1 and is also named in the failure texts.
const QString ChannelListRequest = QStringLiteral("api/getchannelsxml.html");

// The delimiter opens the only form part. Followed by two dashes in UploadBodyTail, it closes the
// body.
const QByteArray BodyDelimiter = QByteArrayLiteral("-------------------------------7cf87224d2020a");
// The parts of an upload's body before and after the document.
const QByteArray UploadBodyHead =
    BodyDelimiter + QByteArrayLiteral("\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"epg.xml\"\r\n"
                                      "Content-Type: text/xml\r\n\r\n");
const QByteArray UploadBodyTail = BodyDelimiter + QByteArrayLiteral("--\r\n");

// An upload's body as libcurl reads it: the document between the parts around it, read where it stands rather
// than copied into a body of its own first.
struct TUploadBody
{
    // These are views, not copies. The head, the tail and the caller's document must outlive the
    // transfer; PostEPG keeps all of them alive until curl_easy_perform returns.
    std::array<QByteArrayView, 3> Parts;
    // Part is the index of the part being read. It reaches 3 once the whole body has been handed
    // over.
    size_t Part = 0;
    qsizetype At = 0; // in Parts[Part]

    explicit TUploadBody(const QByteArray& utf8Document) : Parts{UploadBodyHead, utf8Document, UploadBodyTail} {}
    // The sum is given to libcurl as the POST size, so the request carries a length instead of
    // libcurl having to find the body's end itself.
    qsizetype Size() const { return Parts[0].size() + Parts[1].size() + Parts[2].size(); }
};

// Fills up to size*count bytes, crossing from one part to the next within one call. It returns 0
// once every part is read, which libcurl takes as the end of the body. Example: room 100 with 30
// bytes of the head left copies those 30, then 70 bytes of the document, leaving At at 70 in part
// 1.
size_t ReadUploadBody(char* buffer, size_t size, size_t count, void* user)
{
    auto& body = *static_cast<TUploadBody*>(user);
    const size_t room = size * count;
    size_t filled = 0;
    while (filled < room && body.Part < body.Parts.size()) {
        const QByteArrayView part = body.Parts[body.Part];
        // An empty part, such as an empty document, gives n = 0: nothing is copied and the check
        // below moves on to the next part.
        const size_t n = std::min(room - filled, size_t(part.size() - body.At));
        if (n > 0)
            std::memcpy(buffer + filled, part.data() + body.At, n);
        filled += n;
        body.At += qsizetype(n);
        if (body.At == part.size()) {
            ++body.Part;
            body.At = 0;
        }
    }
    return filled;
}

// libcurl rewinds a body only to send it again from its start.
int RewindUploadBody(void* user, curl_off_t offset, int origin)
{
    // Any seek other than one to offset 0 is refused, so libcurl fails the resend instead of
    // sending a body from the wrong place.
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    auto& body = *static_cast<TUploadBody*>(user);
    body.Part = 0;
    body.At = 0;
    return CURL_SEEKFUNC_OK;
}

// ErrorType is set only if no error is recorded yet, so the first failure of the run keeps its
// type. The text then travels in the exception.
[[noreturn]] void Fail(int32_t errorType, const QString& text)
{
    SetErrorTypeIfNone(errorType);
    throw TavoException(text);
}

// A step's own error type takes the place of the request's general one.
void ReplaceErrorType(int32_t requestCode, int32_t stepCode)
{
    // The exchange succeeds only while ErrorType still holds this request's general code. Example:
    // a failed GET sets 25, and DeleteOldEPG turns it into 36. If an earlier failure had already
    // set another type, that type stays.
    int32_t expected = requestCode;
    if (!ErrorType.compare_exchange_strong(expected, stepCode))
        SetErrorTypeIfNone(stepCode);
}

// Takes the first open tag and the first close tag after it. A missing tag gives an empty string,
// the same as empty content, so callers cannot tell the two apart.
QString TextBetween(const QString& text, const QString& open, const QString& close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return QString();
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return QString();
    return text.mid(from, end - from);
}

// The failed step and its code, then what a person understands of it.
QString GetFailure(const QString& what, long code, const QString& reason = QString())
{
    QString text =
        QStringLiteral("Get Error: ") + what + QStringLiteral(" failed. GetLastError = ") + QString::number(code);
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}

QString PostFailure(const QString& step, long code)
{
    return step + QStringLiteral(" Failed. GetLastError = ") + QString::number(code);
}

// The step of the original upload sequence that a transfer error belongs to.
QString PostStepOf(CURLcode code)
{
    // Any code not listed falls back to the send step.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("InternetConnect");
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("InternetReadFile");
    default:
        return QStringLiteral("HttpSendRequest");
    }
}

// Returning the full count tells libcurl every byte was taken; any other value would abort the
// transfer.
size_t AppendReply(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

bool IsSuccessStatus(long status)
{
    return status >= 200 && status < 300;
}

// State shared by the write callback and PostEPG during one upload.
struct TPostReply
{
    // Points to the caller's stop function, which may be empty; TakeBlock therefore tests it
    // before calling it.
    const TStopRequested* Stop = nullptr;
    CURL* Curl = nullptr;
    // Bytes received but not yet checked. Between callbacks this is always less than one block.
    QByteArray Pending;
    QString Failure;
    // A stop came while the reply of a server that had answered with success was read: the server holds the
    // chunk, so it counts as delivered although the rest of the reply is not read.
    bool StoppedAfterSuccess = false;

    // Returns false to end the reading. A stop is honoured first: the status the server already
    // sent decides whether it counts as delivered or as a failure. Otherwise up to size bytes are
    // taken from Pending and checked for a numeric title.
    bool TakeBlock(qsizetype size)
    {
        if (*Stop && (*Stop)()) {
            long status = 0;
            curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
            StoppedAfterSuccess = IsSuccessStatus(status);
            if (!StoppedAfterSuccess)
                Failure = QStringLiteral("Terminated by user");
            return false;
        }
        // When size exceeds what is pending, left gives the whole rest; PostEPG's final call
        // relies on this.
        const QByteArray block = Pending.left(size);
        Pending.remove(0, block.size());
        if (IsFailureReplyBlock(block)) {
            Failure = PostFailure(QString::fromUtf8(block), 0);
            return false;
        }
        return true;
    }
};

// Only full blocks are checked here. Returning 0 instead of the count makes libcurl abort with a
// write error, and PostEPG then reports reply.Failure rather than that curl code.
size_t TakePostReply(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<TPostReply*>(user);
    reply->Pending.append(data, static_cast<qsizetype>(size * count));
    while (reply->Pending.size() >= PostReplyBlockSize) {
        if (!reply->TakeBlock(PostReplyBlockSize))
            return 0; // ends the transfer with a write error
    }
    return size * count;
}

// Owns a curl_slist, which libcurl needs until curl_easy_perform returns, so each request keeps
// its headers on its own stack for the whole call.
class TCurlHeaders final
{
public:
    // curl_slist_append copies the line, so the caller's buffer may go away afterwards.
    void Add(const char* line) { FList = curl_slist_append(FList, line); }
    curl_slist* List() const { return FList; }
    ~TCurlHeaders() { curl_slist_free_all(FList); }

private:
    curl_slist* FList = nullptr;
};

// One easy handle serves every request of this object in turn. Prepare resets it, so no option
// carries over from one request to the next.
class TCurlDMSAccess final : public TDMSAccess
{
public:
    explicit TCurlDMSAccess(const TDMSAddress& address)
        : FBaseURL(DMSBaseURL(address)), FUser(address.UserName.toUtf8()), FPassword(address.Password.toUtf8())
    {
        // curl_global_init must run before any handle is made and must run only once. The first
        // object constructed in the process does it for all of them.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        // The handle may be null. Get and PostEPG then fail at their first check with error code
        // 0.
        FCurl = curl_easy_init();
    }
    ~TCurlDMSAccess() override
    {
        // The password bytes are overwritten before the buffer is released.
        FPassword.fill('\0');
        if (FCurl)
            curl_easy_cleanup(FCurl);
    }
    Q_DISABLE_COPY_MOVE(TCurlDMSAccess)

    QString Get(const QString& request) override
    {
        if (!FCurl)
            Fail(ErrGet, GetFailure(QStringLiteral("InternetOpen"), 0));
        QByteArray body;
        TCurlHeaders headers;
        Prepare(request, headers);
        curl_easy_setopt(FCurl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, AppendReply);
        curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(FCurl);
        if (result != CURLE_OK) {
            // CURLINFO_OS_ERRNO holds the errno of the failed connection; TransferFailureReason
            // uses it to tell a refusal from a time-out.
            long osError = 0;
            curl_easy_getinfo(FCurl, CURLINFO_OS_ERRNO, &osError);
            Fail(ErrGet, GetFailure(QStringLiteral("InternetOpenUrl"), result,
                                    TransferFailureReason(result, static_cast<int>(osError))));
        }
        long status = 0;
        // Status 0 means no HTTP response came back, although the transfer itself reported
        // success.
        if (curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
            Fail(ErrGet, GetFailure(QStringLiteral("HttpQueryInfo"), 0));
        // After the reset the handle does not follow redirects, so a 302 is accepted and its own
        // body is returned.
        if (status != 200 && status != 302) {
            SetErrorTypeIfNone(ErrGet);
            // The status travels with the exception, so a caller such as ChannelListReply can
            // treat a 404 on its own.
            throw EDMSStatusError(GetFailure(QStringLiteral("HttpQueryInfo response = ") + QString::number(status), 0,
                                             HttpStatusReason(status)),
                                  status);
        }
        return QString::fromUtf8(body);
    }

    void PostEPG(const QByteArray& utf8Document, const TStopRequested& stopRequested) override
    {
        if (!FCurl)
            Fail(ErrPost, PostFailure(QStringLiteral("InternetConnect"), 0));
        // After a stop nothing more goes to the server.
        if (stopRequested && stopRequested())
            Fail(ErrPost, QStringLiteral("Terminated by user"));
        // The body only views utf8Document and the two constants. It lives on this frame until the
        // transfer ends.
        TUploadBody body(utf8Document);
        TPostReply reply;
        reply.Stop = &stopRequested;
        reply.Curl = FCurl;
        TCurlHeaders headers;
        const QByteArray contentType = QByteArrayLiteral("Content-type: ") + EPGUploadContentType;
        headers.Add(contentType.constData());
        Prepare(QStringLiteral("cgi-bin/EPGimport"), headers);
        curl_easy_setopt(FCurl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(FCurl, CURLOPT_POST, 1L);
        curl_easy_setopt(FCurl, CURLOPT_READFUNCTION, ReadUploadBody);
        curl_easy_setopt(FCurl, CURLOPT_READDATA, &body);
        // With a seek function set, libcurl can send the body again from its start when a request
        // has to be repeated.
        curl_easy_setopt(FCurl, CURLOPT_SEEKFUNCTION, RewindUploadBody);
        curl_easy_setopt(FCurl, CURLOPT_SEEKDATA, &body);
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Size()));
        curl_easy_setopt(FCurl, CURLOPT_UPLOAD_BUFFERSIZE, UploadBufferBytes);
        curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, TakePostReply);
        curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &reply);
        const CURLcode result = curl_easy_perform(FCurl);
        // This is tested before the curl result: the aborted write makes curl_easy_perform return
        // a write error that must not count as a failure here.
        if (reply.StoppedAfterSuccess)
            return;
        // A failure found in the reply, or a stop before success, is reported with its own text
        // rather than the curl code.
        if (!reply.Failure.isEmpty())
            Fail(ErrPost, reply.Failure);
        if (result != CURLE_OK)
            Fail(ErrPost, PostFailure(PostStepOf(result), result));
        // The last part of the reply, shorter than a block, is checked only now. A stop noticed at
        // this point still counts as delivered if the status was a success.
        if (!reply.Pending.isEmpty() && !reply.TakeBlock(reply.Pending.size()) && !reply.StoppedAfterSuccess)
            Fail(ErrPost, reply.Failure);
        long status = 0;
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
        // Only a success delivers: a refusal without a title in its reply, or a redirect, does not.
        if (!IsSuccessStatus(status))
            Fail(ErrPost, PostFailure(QStringLiteral("HTTP status ") + QString::number(status), 0));
    }

private:
    // Rebuilds every option of the request, because curl_easy_reset clears them all. A scheme is
    // added only when the URL does not already start with one.
    void Prepare(const QString& request, TCurlHeaders& headers)
    {
        curl_easy_reset(FCurl);
        QString url = FBaseURL + request;
        if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            url.prepend(QStringLiteral("http://"));
        // FURL keeps the URL bytes alive as a member for as long as the handle may refer to them.
        FURL = url.toUtf8();
        curl_easy_setopt(FCurl, CURLOPT_URL, FURL.constData());
        curl_easy_setopt(FCurl, CURLOPT_USERAGENT, "Tavo");
        // Every request has a connection of its own. Servers end connections after a reply without saying so
        // (always after an HTTP/1.0 upload, or when one stands idle), and a request written into a connection the
        // server is closing breaks off: an upload cannot safely be sent again once it may have arrived.
        curl_easy_setopt(FCurl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(FCurl, CURLOPT_FORBID_REUSE, 1L);
        ApplyNetworkTimeouts(FCurl, TNetworkPeer::npMediaServer);
        // Basic authentication is set only when a user name is given; otherwise no credentials are
        // sent.
        if (!FUser.isEmpty()) {
            curl_easy_setopt(FCurl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(FCurl, CURLOPT_USERNAME, FUser.constData());
            curl_easy_setopt(FCurl, CURLOPT_PASSWORD, FPassword.constData());
        }
        headers.Add("Cache-Control: no-cache");
        headers.Add("Pragma: no-cache");
        // The list stays owned by the caller's TCurlHeaders and must outlive curl_easy_perform.
        curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, headers.List());
    }

    CURL* FCurl = nullptr;
    QString FBaseURL;
    QByteArray FUser;
    QByteArray FPassword;
    QByteArray FURL;
};

} // namespace

// Codes that are not listed get libcurl's own description.
QString TransferFailureReason(int curlCode, int osError)
{
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("host not found");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("proxy not found");
    case CURLE_COULDNT_CONNECT:
        // libcurl gives the same code whatever kept the connection from being made.
        if (osError == ECONNREFUSED)
            return QStringLiteral("connection refused");
        if (osError == ETIMEDOUT)
            return QStringLiteral("time-out");
        return QStringLiteral("host not reachable");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("time-out");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("the address is not valid: check IP and port");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("the server closed the connection without an answer");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return QStringLiteral("the connection broke off");
    default:
        return QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode)));
    }
}

// Other statuses give an empty reason, so GetFailure adds no parenthesis to the text.
QString HttpStatusReason(long status)
{
    switch (status) {
    case 401:
        return QStringLiteral("wrong user name or password");
    case 403:
        return QStringLiteral("access denied");
    case 404:
        return QStringLiteral("page not found: is this the DVBViewer Media Server's port?");
    case 407:
        return QStringLiteral("wrong user name or password for the proxy");
    default:
        return status >= 500 && status < 600 ? QStringLiteral("server error") : QString();
    }
}

// Produces the same bytes that ReadUploadBody streams, but as one copied array.
QByteArray EPGUploadBody(const QByteArray& utf8Document)
{
    return UploadBodyHead + utf8Document + UploadBodyTail;
}

QString DMSBaseURL(const TDMSAddress& address)
{
    return QStringLiteral("http://") + address.IP + QLatin1Char(':') + address.Port + QLatin1Char('/');
}

// The password arrives already decrypted; the caller decrypts it, as ReadMediaServerChannelList
// does.
TDMSAddress DMSAddressFromSettings(const TGlobalSettings& settings, const QString& plainPassword)
{
    return TDMSAddress{settings.IP, settings.Port, settings.UserName, plainPassword};
}

std::unique_ptr<TDMSAccess> CreateDMSAccess(const TDMSAddress& address)
{
    return std::make_unique<TCurlDMSAccess>(address);
}

// Reads the digits of the iver attribute. It fails when the attribute is missing or unterminated,
// is not a number, or exceeds 32 bits, and *packed is left untouched on failure.
bool ParseDMSVersion(const QString& reply, uint32_t* packed)
{
    const QString open = QStringLiteral("<version iver=\"");
    const qsizetype start = reply.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype from = start + open.size();
    const qsizetype end = reply.indexOf(QLatin1Char('"'), from);
    if (end < 0)
        return false;
    bool ok = false;
    const qulonglong value = reply.mid(from, end - from).toULongLong(&ok);
    if (!ok || value > UINT32_MAX)
        return false;
    *packed = static_cast<uint32_t>(value);
    return true;
}

// The text runs from the server's name up to </version>, or to the end of the reply when that tag
// is missing.
QString DMSVersionText(const QString& reply)
{
    const qsizetype start = reply.indexOf(QLatin1String("DVBViewer Media Server"));
    if (start < 0)
        return QString();
    const qsizetype end = reply.indexOf(QLatin1String("</version>"), start);
    return end < 0 ? reply.mid(start) : reply.mid(start, end - start);
}

QString UnpackVersion(uint32_t packed)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(packed >> 24)
        .arg((packed >> 16) & 0xFF)
        .arg((packed >> 8) & 0xFF)
        .arg(packed & 0xFF);
}

// An empty result, whether from missing tags or empty content, fails CheckRights just like any
// other value except full.
QString ParseDMSRights(const QString& reply)
{
    return TextBetween(reply, QStringLiteral("<rights>"), QStringLiteral("</rights>")).trimmed();
}

// Both tags must be present and the trimmed content must be an integer. Otherwise false is
// returned and *threads keeps its value.
bool ParseImportState(const QString& reply, int* threads)
{
    if (!reply.contains(QLatin1String("<importstate>")) || !reply.contains(QLatin1String("</importstate>")))
        return false;
    bool ok = false;
    const int value =
        TextBetween(reply, QStringLiteral("<importstate>"), QStringLiteral("</importstate>")).trimmed().toInt(&ok);
    if (ok)
        *threads = value;
    return ok;
}

// Collects every target in order of appearance, untrimmed. It stops at an opening tag that has no
// closing tag after it.
QStringList ParseDMSTargets(const QString& reply)
{
    QStringList targets;
    const QString open = QStringLiteral("<target>");
    const QString close = QStringLiteral("</target>");
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = reply.indexOf(open, from);
        if (start < 0)
            break;
        const qsizetype end = reply.indexOf(close, start + open.size());
        if (end < 0)
            break;
        targets.append(reply.mid(start + open.size(), end - start - open.size()));
        from = end + close.size();
    }
    return targets;
}

// A block counts as a failure when its first <title>, compared case-insensitively, is followed
// (after spaces and tabs) by a word that reads as an integer, ending at whitespace or '<'.
// Example: "<TITLE> 404 Not Found" yields 404 and is a failure, while "<title>Done" is not. An
// empty word never parses.
bool IsFailureReplyBlock(const QByteArray& block)
{
    const QByteArray lower = block.toLower();
    const qsizetype start = lower.indexOf("<title>");
    if (start < 0)
        return false;
    // 7 is the length of "<title>".
    qsizetype pos = start + 7;
    while (pos < lower.size() && (lower.at(pos) == ' ' || lower.at(pos) == '\t'))
        ++pos;
    qsizetype end = pos;
    while (end < lower.size() && !QChar::isSpace(static_cast<uchar>(lower.at(end))) && lower.at(end) != '<')
        ++end;
    bool ok = false;
    lower.mid(pos, end - pos).toLongLong(&ok);
    return ok;
}

TDMSClient::TDMSClient(TDMSAccess& access, TLogLine log, TStopRequested stopRequested)
    : FAccess(access), FLog(std::move(log)), FStopRequested(std::move(stopRequested))
{
    // An empty log function is replaced by one that does nothing, so FLog can be called everywhere
    // without a check.
    if (!FLog)
        FLog = [](const QString&) {};
}

// Lets a step's own error type take the place of ErrGet. The exception itself is rethrown
// unchanged.
QString TDMSClient::GetReplacingError(const QString& request, int32_t stepCode)
{
    try {
        return FAccess.Get(request);
    } catch (const TavoException&) {
        ReplaceErrorType(ErrGet, stepCode);
        throw;
    }
}

uint32_t TDMSClient::ReadVersion()
{
    // The reply from the server's root page is not used; a failure there ends the check before the
    // version page is requested.
    FAccess.Get(QString());
    FLog(QStringLiteral("GET VERSION:"));
    const QString reply = FAccess.Get(QStringLiteral("api/version.html"));
    FLog(reply);
    uint32_t version = 0;
    if (!ParseDMSVersion(reply, &version))
        Fail(38, ErrorLine(38));
    FLog(QStringLiteral("DMS integer Version=") + QString::number(version));
    FLog(QStringLiteral("DMS Version=") + UnpackVersion(version));
    return version;
}

void TDMSClient::CheckVersion()
{
    // Comparing packed values orders versions by their four fields, from most to least
    // significant.
    if (ReadVersion() < PackVersion(QLatin1String(RequiredDMSVersion)))
        Fail(39, ErrorTypeText(39) + QStringLiteral("\r\nRequired DMS version: ") + QLatin1String(RequiredDMSVersion));
}

void TDMSClient::CheckRights()
{
    FLog(QStringLiteral("GET STATUS2:"));
    const QString reply = FAccess.Get(QStringLiteral("api/status2.html"));
    FLog(reply);
    const QString rights = ParseDMSRights(reply);
    FLog(QStringLiteral("rights=") + rights);
    // The comparison ignores case; any other rights, or none at all, fail with type 35.
    if (rights.compare(QLatin1String("full"), Qt::CaseInsensitive) != 0)
        Fail(35, ErrorLine(35));
}

void TDMSClient::DeleteOldEPG()
{
    try {
        // Any failure of the request is rethrown with the text for type 36 in place of its own
        // text.
        GetReplacingError(QStringLiteral("api/epgclear.html?source=4"), 36);
    } catch (const TavoException&) {
        FLog(QStringLiteral("FAILED: Deleting Old External EPG"));
        throw TavoException(ErrorLine(36));
    }
    FLog(QStringLiteral("Old External EPG deleted"));
}

void TDMSClient::UploadChunk(const QByteArray& utf8Document)
{
    try {
        // An upload that stopped after the server answered with success returns normally, so the
        // chunk counts as delivered.
        FAccess.PostEPG(utf8Document, FStopRequested);
    } catch (const TavoException&) {
        ReplaceErrorType(ErrPost, 18);
        throw;
    }
}

TDMSWaitResult TDMSClient::WaitForImport(int minutes, const std::function<void(int, int)>& progress)
{
    // The limit is counted in polls, minutes*60 of them, not in elapsed time. Zero or negative
    // minutes means no poll at all, so the result is an immediate time-out with type 37.
    const int maxPolls = qMax(0, minutes) * 60;
    int first = -1;
    for (int poll = 0; poll < maxPolls; ++poll) {
        if (StopRequested())
            return TDMSWaitResult::dwStopped;
        QString reply;
        try {
            reply = GetReplacingError(QStringLiteral("api/epgstatus.html"), 37);
        } catch (const TavoException&) {
            FLog(QStringLiteral("Connection to Media Server failed"));
            return TDMSWaitResult::dwFailed;
        }
        int threads = 0;
        if (!ParseImportState(reply, &threads)) {
            SetErrorTypeIfNone(38);
            FLog(QStringLiteral("Error in xml response from api/epgstatus.html"));
            return TDMSWaitResult::dwMalformed;
        }
        // The thread count of the first reply is kept and passed to progress with every later
        // count, so the caller can measure how far it has fallen.
        if (first < 0) {
            first = threads;
            FLog(QStringLiteral("Running DMS import threads: ") + QString::number(threads));
        }
        if (progress)
            progress(first, threads);
        if (threads == 0) {
            // The final zero is logged only when a nonzero count was logged by an earlier poll.
            if (poll > 0)
                FLog(QStringLiteral("Running DMS import threads: 0"));
            return TDMSWaitResult::dwFinished;
        }
        // Wait for the next poll in small steps so that a stop request is seen soon.
        for (int waited = 0; waited < PollIntervalMs && !StopRequested(); waited += 50)
            QThread::msleep(static_cast<unsigned long>(qMin(50, PollIntervalMs - waited)));
    }
    SetErrorTypeIfNone(37);
    FLog(QStringLiteral("TimeOut error: ") + QString::number(minutes) + QStringLiteral(" minutes"));
    return TDMSWaitResult::dwTimeOut;
}

void TDMSClient::RunAutoTimer()
{
    FAccess.Get(QStringLiteral("tasks.html?task=AutoTimer&aktion=tasks"));
    FLog(QStringLiteral("DVBViewer Media Server Auto Timer called"));
}

void TDMSClient::UpdateClient(const QString& target)
{
    // The client name is a value of the query: it must not add parameters of its own.
    FAccess.Get(QStringLiteral("api/dvbcommand.html?target=") + QString::fromLatin1(QUrl::toPercentEncoding(target)) +
                QStringLiteral("&cmd=-x8276"));
}

QStringList TDMSClient::ClientTargets()
{
    // The targets are the client names that UpdateClient can address.
    return ParseDMSTargets(FAccess.Get(QStringLiteral("api/dvbcommand.html")));
}

QString TDMSClient::ChannelListReply()
{
    FLog(QStringLiteral("GET CHANNELS:"));
    try {
        return FAccess.Get(ChannelListRequest + QStringLiteral("?fav=1"));
    } catch (const EDMSStatusError& e) {
        FLog(QStringLiteral("FAILED: Reading the media server's channel list"));
        if (e.Status() != 404)
            throw;
        // Servers before the call was added answer it as any page they do not have.
        throw TavoException(QStringLiteral("The media server does not offer its channel list (") + ChannelListRequest +
                            QStringLiteral(": 404 Not Found); a newer DVBViewer Media Server is needed"));
    } catch (const TavoException&) {
        FLog(QStringLiteral("FAILED: Reading the media server's channel list"));
        throw;
    }
}

void TDMSClient::ReadChannelList(TDVBVChannelList& channels)
{
    const QString reply = ChannelListReply();
    TServerChannelsReport report;
    // On failure the report's Error is given in the text along with type 38.
    if (!ReadServerChannels(reply, channels, report)) {
        FLog(QStringLiteral("Error in xml response from ") + ChannelListRequest);
        Fail(38, QStringLiteral("The media server's channel list cannot be read (") + ChannelListRequest +
                     QStringLiteral("): ") + report.Error);
    }
    FLog(QStringLiteral("Media Server channel entries: %1, favourites: %2, left out: %3")
             .arg(report.Entries)
             .arg(report.Favourites)
             .arg(report.LeftOut));
    FLog(QStringLiteral("Different Media Server Channels found: %1").arg(report.Records));
    FLog(QStringLiteral("Duplicate or Data Channels found: %1").arg(report.Duplicates));
    for (const QString& warning : report.Warnings)
        FLog(warning);
}

void ReadMediaServerChannelList(const TGlobalSettings& settings, TDVBVChannelList& channels, const TLogLine& log,
                                const TStopRequested& stopRequested)
{
    // The access object is destroyed on return, including when a step throws.
    const std::unique_ptr<TDMSAccess> access =
        CreateDMSAccess(DMSAddressFromSettings(settings, DecryptString(settings.Password)));
    TDMSClient client(*access, log, stopRequested);
    // The version check comes first, so an older server fails with its own error before the
    // channel list is requested.
    client.CheckVersion();
    client.ReadChannelList(channels);
}

TChannelListReader MediaServerChannelListReader()
{
    // GlobalSettings is read each time the reader runs, not when it was created.
    return [](TDVBVChannelList& channels, const TLogLine& log, const TStopRequested& stop) {
        ReadMediaServerChannelList(GlobalSettings(), channels, log, stop);
    };
}

#include "jobs/UGrabThread.h"

#include "core/UGlobals.h"
#include "core/UNetTimeouts.h"
#include "core/URunState.h"
#include "jobs/UDownloadValidators.h"
#include "jobs/UGuideCheck.h"
#include "jobs/UJobList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <system_error>

namespace {

struct TCurlFree
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct TSlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long ResponseStatus(CURL* curl)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// The status of the response as the program's error code: 0 for 200.
int32_t StatusResult(long status)
{
    switch (status) {
    case 200:
        return 0;
    case 401:
        return 30;
    case 404:
        return 31;
    case 500:
        return 32;
    default:
        return 33;
    }
}

// What one transfer found out; filled by the callbacks, which run inside curl and must not raise.
struct TTransfer
{
    TDownloadFileThread* Thread = nullptr;
    CURL* Curl = nullptr;
    QString ShownFile;
    QString Target;
    std::unique_ptr<QSaveFile> File;
    bool Started = false;
    bool Stopped = false;
    qint64 Bytes = 0;
    curl_off_t BytesShown = -1;
    int32_t StatusResult = 0;
    QString FileFailure;
    TGuideCheck Guide;
};

// Called once the response's status is known: checks it, reports the size and opens the temporary file.
bool StartResponse(TTransfer& t)
{
    t.Started = true;
    t.StatusResult = StatusResult(ResponseStatus(t.Curl));
    if (t.StatusResult != 0)
        return false;
    curl_off_t length = -1;
    curl_easy_getinfo(t.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const QString size = length >= 0 ? QString::number(length) : QStringLiteral("n/a");
    t.Thread->ShowLine(t.ShownFile + QStringLiteral(" Size: ") + size);
    t.File = std::make_unique<QSaveFile>(t.Target);
    if (!t.File->open(QIODevice::WriteOnly)) {
        t.FileFailure = QStringLiteral("Cannot create file \"%1\". %2").arg(t.Target, t.File->errorString());
        return false;
    }
    return true;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    if (!t.Started && !StartResponse(t))
        return 0;
    if (t.Thread->isInterruptionRequested()) {
        t.Stopped = true;
        return 0;
    }
    if (t.File->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
        t.FileFailure = QStringLiteral("Cannot write file \"%1\". %2").arg(t.Target, t.File->errorString());
        return 0;
    }
    t.Bytes += static_cast<qint64>(bytes);
    t.Guide.Feed(data, static_cast<int64_t>(bytes));
    return bytes;
}

int Progress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<TTransfer*>(user);
    // Only the body of the guide counts, not that of a redirect or an error page; the total is 0 when the
    // server does not say it.
    if (t.File && downloaded != t.BytesShown) {
        t.BytesShown = downloaded;
        t.Thread->ShowProgress(TProgress{downloaded, downloadTotal, 0});
    }
    if (!t.Thread->isInterruptionRequested())
        return 0;
    t.Stopped = true;
    return 1;
}

bool IsHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString UserAgent(const QString& url)
{
    if (IsHttps(url))
        return QString::fromLatin1(DownloadUserAgent);
    // Plain http downloads name the program, as they always did.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return program.isEmpty() ? QStringLiteral("Tavo") : program;
}

// A failed download: its error code, the line the plain http path shows after the file name, and the message
// the https path shows; a file that could not be written is reported as such on both. The reason tells the user
// what went wrong in words (the message when empty).
struct TDownloadFailure
{
    int32_t Code = 0;
    QString Line;
    QString Message;
    bool FileError = false;
    QString Reason;

    QString UserReason() const { return Reason.isEmpty() ? Message : Reason; }
};

// What became of a transfer that was not stopped; Code 0 when the guide was saved.
TDownloadFailure Outcome(TTransfer& t, CURLcode rc, const QString& reason)
{
    if (!t.FileFailure.isEmpty())
        return {27, QString(), t.FileFailure, true};
    if (!t.Started) {
        if (ResponseStatus(t.Curl) == 0)
            return {rc == CURLE_GOT_NOTHING ? 29 : 23, QStringLiteral("Cannot reach the server: ") + reason, reason,
                    false, QStringLiteral("cannot reach the server: ") + reason};
        // A response without a body: its status still decides.
        if (StartResponse(t) && rc != CURLE_OK)
            return {24, QStringLiteral("The download broke off: ") + reason, reason, false,
                    QStringLiteral("the download broke off: ") + reason};
        if (!t.FileFailure.isEmpty())
            return {27, QString(), t.FileFailure, true};
    }
    if (t.StatusResult != 0) {
        const QString status = QStringLiteral("HTTP status ") + QString::number(ResponseStatus(t.Curl));
        return {t.StatusResult, ErrorLine(t.StatusResult), status, false,
                QStringLiteral("the server answered ") + status};
    }
    if (rc != CURLE_OK)
        return {24, QStringLiteral("The download broke off: ") + reason, reason, false,
                QStringLiteral("the download broke off: ") + reason};
    if (t.Bytes == 0) {
        const QString text = QStringLiteral("the server's answer was empty; the previous guide is kept");
        return {27, text, text};
    }
    const QString notAGuide = t.Guide.NotAGuideReason();
    if (!notAGuide.isEmpty()) {
        const QString text = notAGuide + QStringLiteral("; the previous guide is kept");
        return {27, text, text};
    }
    // Flushed first: a failing commit no longer says why the data did not get out (a full disk).
    if (!t.File->flush() || !t.File->commit())
        return {27, QString(), QStringLiteral("Cannot write file \"%1\". %2").arg(t.Target, t.File->errorString()),
                true};
    return {};
}

// The request headers that ask the server for the guide only when it differs from the one kept; none without
// validators.
std::unique_ptr<curl_slist, TSlistFree> ConditionalHeaders(const TDownloadValidators& validators)
{
    std::unique_ptr<curl_slist, TSlistFree> headers;
    const auto add = [&headers](const char* name, const QString& value) {
        if (value.isEmpty())
            return;
        const QByteArray line = name + value.toLatin1();
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    };
    add("If-None-Match: ", validators.ETag);
    add("If-Modified-Since: ", validators.LastModified);
    return headers;
}

// The validators of the final answer, after any redirects.
TDownloadValidators ResponseValidators(CURL* curl)
{
    const auto value = [curl](const char* name) {
        curl_header* header = nullptr;
        if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
            return QString();
        return QString::fromLatin1(header->value).trimmed();
    };
    return {value("ETag"), value("Last-Modified")};
}

// curl's own text says "Couldn't connect to server" for a server that is down and one that is not there alike;
// the system's word tells them apart ("Connection refused", "No route to host").
QString WithSystemReason(CURL* curl, const QString& reason)
{
    long osErrno = 0;
    if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno) != CURLE_OK || osErrno == 0)
        return reason;
    const QString system = QString::fromStdString(std::generic_category().message(static_cast<int>(osErrno)));
    if (reason.contains(system, Qt::CaseInsensitive))
        return reason;
    return reason + QStringLiteral(" (") + system + QLatin1Char(')');
}

} // namespace

TDownloadFileThread::TDownloadFileThread(QString xmltvFile, QString url, bool encryptedUrl, TProgressObserver* observer)
    : TVisualThread(observer, QThread::LowestPriority), URL(std::move(url)), XMLTVFile(std::move(xmltvFile)),
      EncryptedURL(encryptedUrl)
{
}

QString TDownloadFileThread::ShownURL() const
{
    if (EncryptedURL)
        return QString::fromLatin1(EncryptedURLText);
    // A password, key or token in the address never reaches a progress line or the log.
    return MaskedURL(URL);
}

void TDownloadFileThread::run()
{
    ShowLine(QStringLiteral("Downloading: ") + XMLTVFile + QStringLiteral(" From: ") + ShownURL());
    if (XMLTVFile.isEmpty()) {
        Fail(21, QStringLiteral("the job names no XMLTV file to download into"));
        ShowLine(ErrorLine(21));
        return;
    }
    const QString target = ResolveDataPath(XMLTVFile);
    try {
        Download(target);
    } catch (const std::exception& e) {
        Fail(27, ExceptionMessage(e));
        ShowLine(QStringLiteral("Failed download:") + ShownURL() + QStringLiteral(" To: ") + target);
        ShowLine(QStringLiteral("EXCEPTION MESSAGE: ") + ExceptionMessage(e));
    }
}

void TDownloadFileThread::Download(const QString& target)
{
    InitCurlOnce();
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl) {
        ShowLine(QStringLiteral("ERROR: the download library could not be initialised"));
        Fail(22, QStringLiteral("the download library could not be initialised"));
        return;
    }
    TTransfer t;
    t.Thread = this;
    t.Curl = curl.get();
    t.ShownFile = XMLTVFile;
    t.Target = target;

    char errorText[CURL_ERROR_SIZE] = {};
    // Blanks and other characters that a URL must carry encoded are encoded here.
    const QUrl parsed(URL, QUrl::TolerantMode);
    const QByteArray url = parsed.isValid() ? parsed.toEncoded() : URL.toUtf8();
    const QByteArray agent = UserAgent(URL).toUtf8();
    const QByteArray caFile = CAFile.toLocal8Bit();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    ApplyNetworkTimeouts(c, TNetworkPeer::npDownload);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // Only a file that is still the one last downloaded is asked for on condition that it changed.
    const TDownloadValidators previous = LoadDownloadValidators(target, URL);
    const std::unique_ptr<curl_slist, TSlistFree> conditions = ConditionalHeaders(previous);
    if (conditions)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, conditions.get());

    const CURLcode rc = curl_easy_perform(c);
    // curl's own text can name the host and port, which are part of an encrypted URL, and of a password typed
    // unencoded when curl misreads it as the host.
    const bool hideDetails = EncryptedURL || URLWithoutUserInfo(URL) != URL;
    const QString reason =
        WithSystemReason(c, hideDetails || errorText[0] == '\0' ? QString::fromUtf8(curl_easy_strerror(rc))
                                                                : QString::fromUtf8(errorText));
    if (t.Stopped) {
        // The temporary file goes with its QSaveFile; the previous XMLTV file stays.
        Fail(3, QStringLiteral("stopped by the user"));
        return;
    }
    if (conditions && rc == CURLE_OK && ResponseStatus(c) == 304) {
        NotModified = true;
        ShowLine(XMLTVFile + QStringLiteral(": not changed since the last download; the file is kept"));
        ShowLine(QStringLiteral("Finished: ") + XMLTVFile);
        return;
    }
    const TDownloadFailure failure = Outcome(t, rc, reason);
    if (failure.Code == 0) {
        // curl need not report the last bytes of a body: the dialog ends at the whole file.
        ShowProgress(TProgress{t.Bytes, t.Bytes, 0});
        RememberValidators(ResponseValidators(c), target);
        ShowLine(QStringLiteral("Finished: ") + XMLTVFile);
        return;
    }
    // Every failure keeps the previous guide: the temporary file goes unsaved.
    if (IsHttps(URL)) {
        Fail(27, failure.UserReason());
        ShowLine(QStringLiteral("EXCEPTION MESSAGE: ") + failure.Message + QStringLiteral(" EDownloadError\r\n") +
                 QStringLiteral("Failed https download"));
        return;
    }
    if (failure.FileError)
        throw EFileError(failure.Message);
    ShowLine(XMLTVFile + QStringLiteral(": ") + failure.Line);
    Fail(failure.Code, failure.UserReason());
}

void TDownloadFileThread::RememberValidators(const TDownloadValidators& validators, const QString& target)
{
    try {
        SaveDownloadValidators(target, URL, validators);
    } catch (const std::exception& e) {
        // The guide itself arrived; without its validators the next run downloads it in full.
        ShowLine(QStringLiteral("WARNING: ") + ExceptionMessage(e));
    }
}

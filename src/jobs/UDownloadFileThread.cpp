#include "jobs/UGrabThread.h"

#include "core/UGlobals.h"
#include "core/UNetTimeouts.h"
#include "core/URunState.h"
#include "jobs/UJobList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct TCurlFree
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    int32_t StatusResult = 0;
    QString FileFailure;
};

// Called once the response's status is known: checks it, reports the size and opens the temporary file.
bool StartResponse(TTransfer& t)
{
    t.Started = true;
    long status = 0;
    curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &status);
    t.StatusResult = StatusResult(status);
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
    return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<TTransfer*>(user);
    if (!t.Thread->isInterruptionRequested())
        return 0;
    t.Stopped = true;
    return 1;
}

QString UserAgent(const QString& url)
{
    if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QString::fromLatin1(DownloadUserAgent);
    // Plain http downloads name the program, as they always did.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return program.isEmpty() ? QStringLiteral("Tavo") : program;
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
    // A password in the address never reaches a progress line or the log.
    const QUrl url(URL);
    return url.password().isEmpty() ? URL : url.toString(QUrl::RemovePassword);
}

void TDownloadFileThread::run()
{
    ShowLine(QStringLiteral("Downloading: ") + XMLTVFile + QStringLiteral(" From: ") + ShownURL());
    if (XMLTVFile.isEmpty()) {
        SetErrorTypeIfNone(21);
        ShowLine(ErrorLine(21));
        return;
    }
    const QString target = ResolveDataPath(XMLTVFile);
    try {
        Download(target);
    } catch (const std::exception& e) {
        SetErrorTypeIfNone(27);
        ShowLine(QStringLiteral("Failed download:") + ShownURL() + QStringLiteral(" To: ") + target);
        ShowLine(QStringLiteral("EXCEPTION MESSAGE: ") + ExceptionMessage(e));
    }
}

void TDownloadFileThread::Download(const QString& target)
{
    InitCurlOnce();
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl) {
        ShowLine(QStringLiteral("InternetOpen ERROR: the download library could not be initialised"));
        SetErrorTypeIfNone(22);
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

    const CURLcode rc = curl_easy_perform(c);
    // curl's own text can name the host, which is part of an encrypted URL.
    const QString reason =
        EncryptedURL || errorText[0] == '\0' ? QString::fromUtf8(curl_easy_strerror(rc)) : QString::fromUtf8(errorText);
    if (t.Stopped) {
        // The temporary file goes with its QSaveFile; the previous XMLTV file stays.
        SetErrorTypeIfNone(3);
        return;
    }
    if (!t.FileFailure.isEmpty())
        throw EFileError(t.FileFailure);
    if (!t.Started) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0) {
            const int32_t code = rc == CURLE_GOT_NOTHING ? 29 : 23;
            ShowLine(XMLTVFile + QStringLiteral(": InternetOpenURL ERROR: ") + reason);
            SetErrorTypeIfNone(code);
            return;
        }
        if (StartResponse(t) && rc != CURLE_OK) {
            ShowLine(XMLTVFile + QStringLiteral(": InternetReadFile ERROR: ") + reason);
            SetErrorTypeIfNone(24);
            return;
        }
        if (!t.FileFailure.isEmpty())
            throw EFileError(t.FileFailure);
    }
    if (t.StatusResult != 0) {
        ShowLine(XMLTVFile + QStringLiteral(": ") + ErrorLine(t.StatusResult));
        SetErrorTypeIfNone(t.StatusResult);
        return;
    }
    if (rc != CURLE_OK) {
        ShowLine(XMLTVFile + QStringLiteral(": InternetReadFile ERROR: ") + reason);
        SetErrorTypeIfNone(24);
        return;
    }
    if (!t.File->commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(target, t.File->errorString()));
    ShowLine(QStringLiteral("Finished: ") + XMLTVFile);
}

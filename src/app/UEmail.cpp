#include "app/UEmail.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/UNetTimeouts.h"
#include "platform/UPlatform.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Headers may only carry ASCII: anything else is sent as an RFC 2047 encoded word.
QByteArray HeaderText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n')
            return "=?UTF-8?B?" + utf8.toBase64() + "?=";
    }
    return utf8;
}

QByteArray Base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

struct TUpload
{
    QByteArray Data;
    qsizetype Offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(upload->Data.size() - upload->Offset);
    const size_t n = std::min(room, left);
    memcpy(buffer, upload->Data.constData() + upload->Offset, n);
    upload->Offset += static_cast<qsizetype>(n);
    return n;
}

struct TCurlFree
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TSlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

QString Dashes52()
{
    return QString(52, QLatin1Char('-'));
}

} // namespace

QStringList SplitRecipients(const QString& toEmail)
{
    QStringList result;
    for (QString part : toEmail.split(QRegularExpression(QStringLiteral("[,;]")))) {
        part = part.trimmed();
        if (!part.isEmpty())
            result.append(part);
    }
    return result;
}

QByteArray BuildMessage(const TEmailData& data, const QString& computerName, const QDateTime& date)
{
    const QByteArray sender = data.SenderEmail.toUtf8();
    const QString displayName = data.SenderApp + QStringLiteral(" (") + computerName + QLatin1Char(')');
    const bool high = data.Priority == TMessagePriority::mpHigh;
    QByteArray m;
    m += "From: " + HeaderText(displayName) + " <" + sender + ">\r\n";
    m += "Reply-To: " + sender + "\r\n";
    m += "To: " + SplitRecipients(data.ToEmail).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + HeaderText(data.Subject) + "\r\n";
    m += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
         (computerName.isEmpty() ? QByteArray("tavo") : computerName.toUtf8()) + ">\r\n";
    m += high ? "X-Priority: 2\r\nImportance: high\r\n" : "X-Priority: 3\r\nImportance: normal\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(data.Body.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return m;
}

void TEmailData::Send() const
{
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl)
        throw TavoException(QStringLiteral("Cannot start the mail client"));
    const QStringList recipients = SplitRecipients(ToEmail);
    if (recipients.isEmpty())
        throw TavoException(QStringLiteral("No recipient address"));

    const bool implicitTls = SSLConnection && UseTLS == 1;
    const QString computer = ComputerName();
    // The path names the client in the EHLO greeting.
    const QByteArray url = (implicitTls ? "smtps://" : "smtp://") + SMTPServer.toUtf8() + ":" +
                           QByteArray::number(static_cast<uint16_t>(SMTPPort)) + "/" +
                           (computer.isEmpty() ? QByteArray("localhost") : computer.toUtf8());
    std::unique_ptr<curl_slist, TSlistFree> rcpt;
    for (const QString& r : recipients)
        rcpt.reset(curl_slist_append(rcpt.release(), QByteArray("<" + r.toUtf8() + ">").constData()));

    TUpload upload{BuildMessage(*this, computer, QDateTime::currentDateTime()), 0};
    const QByteArray from = "<" + SenderEmail.toUtf8() + ">";
    const QByteArray user = SMTPUserName.toUtf8();
    const QByteArray password = SMTPPassword.toUtf8();
    const QByteArray caBundle = qgetenv("TAVO_CA_BUNDLE");
    char error[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    ApplyNetworkTimeouts(c, TNetworkPeer::npMailServer);
    if (SSLConnection) {
        if (UseTLS == 2)
            curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        else if (UseTLS == 3)
            curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caBundle.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caBundle.constData());
    }
    if (!SMTPUserName.isEmpty() || !SMTPPassword.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        const QString reason = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(result));
        throw TavoException(
            QStringLiteral("Sending e-mail via %1:%2 failed: %3").arg(SMTPServer).arg(SMTPPort).arg(reason));
    }
}

void SendEMailNotification(const QString& errString, const TGlobalSettings& settings)
{
    if (!settings.ActivateEmail || (errString.isEmpty() && settings.SendEmailIndex != 1))
        return;
    try {
        TEmailData mail;
        mail.SMTPServer = settings.SMTPServer;
        mail.SMTPPort = settings.SMTPPort;
        mail.UseTLS = settings.UseTLSIndex;
        mail.SSLMethod = settings.SSLMethodIndex;
        mail.SSLConnection = settings.SSLConnection;
        mail.SenderEmail = settings.SenderEmail;
        mail.SMTPUserName = settings.SMTPUserName;
        mail.SMTPPassword = DecryptString(settings.SMTPPassword);
        mail.ToEmail = settings.ToEmail;
        mail.SenderApp = QStringLiteral("Tavo");
        const bool failed = !errString.isEmpty();
        mail.Subject = failed ? QStringLiteral("ERROR: ") + errString : QStringLiteral("Tavo processed succesfully");
        mail.Priority = failed ? TMessagePriority::mpHigh : TMessagePriority::mpNormal;
        const bool withLog = settings.IncludeLogFileIndex == 2 || (failed && settings.IncludeLogFileIndex == 1);
        if (!withLog)
            mail.Body = {QStringLiteral("Log file not wanted.")};
        else if (LogActive())
            mail.Body = LogLines();
        else
            mail.Body = {QStringLiteral("No log was written: creating the LOG file is switched off.")};
        mail.Body = QStringList{QString(), QStringLiteral("This is an E-mail notification from Tavo."),
                                QString(), Dashes52(),
                                QString(), QStringLiteral("LOG:"),
                                QString()} +
                    mail.Body;
        mail.Send();
        LogMessage(QStringLiteral("E-Mail sent to ") + settings.ToEmail);
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') +
                   ExceptionMessage(e));
        LogMessage(QStringLiteral("Failed to send E-mail"));
    }
}

#pragma once

#include "core/USettings.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

enum class TMessagePriority { mpNormal, mpHigh };

// One e-mail message and the SMTP connection that delivers it.
struct TEmailData
{
    QString SMTPServer;
    int32_t SMTPPort = 25;
    int32_t UseTLS = 1;    // 0 "No support", 1 "Implicit", 2 "Require", 3 "Explicit"
    int32_t SSLMethod = 0; // kept for the settings; every choice uses the current TLS versions
    bool SSLConnection = false;
    // Credentials go out without TLS only when this is set; without it they need TLS, which then is required.
    bool AllowPlainSMTPPassword = false;
    QString SenderEmail;
    QString SMTPUserName;
    QString SMTPPassword; // plain text, only while the message is sent
    QString ToEmail;
    QString Subject;
    QString SenderApp;
    TMessagePriority Priority = TMessagePriority::mpNormal;
    QStringList Body;

    // Builds the message and delivers it to every recipient the server accepts. STARTTLS is used whenever the
    // server offers it, unless SSLConnection with UseTLS 0 says "No support". Returns one line for each
    // recipient left out (an entry without a usable address, an address the server refused) and a warning
    // when the credentials went out without TLS; each line is also logged. Raises TavoException with the
    // reason when nobody can get the message, when credentials would have to go out without TLS and
    // AllowPlainSMTPPassword is not set, or on any other failure.
    QStringList Send() const;
};

// One recipient: the bare address goes into the envelope, the name only into the To: header.
struct TMailbox
{
    QString Name;
    QString Address;
    bool operator==(const TMailbox&) const = default;
};

struct TRecipientList
{
    QList<TMailbox> Mailboxes;
    QStringList Unusable; // the entries without a usable address, as the user wrote them
};

// The recipients setting read as an address list: entries separated by "," or ";", each a plain address,
// an address in angle brackets, or a display name (quoted or not) followed by one. Blank entries are
// ignored, a repeated address counts once.
TRecipientList ParseRecipients(const QString& toEmail);

// The message text as it goes on the wire: headers and a base64 body. Exposed for tests.
QByteArray BuildMessage(const TEmailData& data, const QString& computerName, const QDateTime& date);

// The server's answer to each RCPT TO command of one SMTP session, read from the command lines sent and
// the reply lines received. Nothing else of the session is kept: it carries the credentials.
class TRecipientReplies
{
public:
    struct TReply
    {
        QString Address;
        QString Answer; // code and text, continuation lines joined, bounded in length
        bool Accepted = false;
    };

    void Sent(QByteArrayView commandLine);
    void Received(QByteArrayView replyLines);
    const QList<TReply>& Replies() const { return FReplies; }

private:
    QList<TReply> FReplies;
    QString FAddress;
    QString FAnswer;
    bool FAwaiting = false;
};

// What became of the e-mail report of a run.
enum class TReportMail {
    rmOff,    // none was wanted: mail is switched off, or wanted for failures only and the run succeeded
    rmSent,   // the server took it
    rmFailed, // it could not be sent; the log says why
};

// "off", "sent" or "failed".
QString ReportMailWord(TReportMail mail);

// The e-mail report of a silent run; errString is empty on success. Never raises: a failure is logged, ending
// with a WARNING line.
TReportMail SendEMailNotification(const QString& errString, const TGlobalSettings& settings);

#pragma once

#include "core/USettings.h"

#include <QDateTime>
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
    QString SenderEmail;
    QString SMTPUserName;
    QString SMTPPassword; // plain text, only while the message is sent
    QString ToEmail;
    QString Subject;
    QString SenderApp;
    TMessagePriority Priority = TMessagePriority::mpNormal;
    QStringList Body;

    // Builds the message and delivers it; raises TavoException with the reason on any failure.
    void Send() const;
};

// The message text as it goes on the wire: headers and a base64 body. Exposed for tests.
QByteArray BuildMessage(const TEmailData& data, const QString& computerName, const QDateTime& date);
// The recipients of a list separated by "," or ";".
QStringList SplitRecipients(const QString& toEmail);

// The e-mail report of a silent run; errString is empty on success. Never raises: failures are logged.
void SendEMailNotification(const QString& errString, const TGlobalSettings& settings);

#include "app/UEmail.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/UMaskedURL.h"
#include "core/UNetTimeouts.h"
#include "platform/UPlatform.h"

#include <QDateTime>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// An encoded word may be at most 75 characters long: a longer text becomes several words on folded lines,
// each cut between two characters, never inside one.
QByteArray EncodedWords(const QByteArray& utf8)
{
    constexpr qsizetype chunk = 45; // 60 base64 characters, 72 with the frame
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size();) {
        qsizetype n = std::min(chunk, utf8.size() - i);
        while (n > 1 && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80)
            --n;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(i, n).toBase64() + "?=";
        i += n;
    }
    return out;
}

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Headers may only carry ASCII: anything else is sent as RFC 2047 encoded words.
QByteArray HeaderText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n')
            return EncodedWords(utf8);
    }
    return utf8;
}

bool IsAtext(char32_t c)
{
    if (c >= 0x80)
        return !IsControl(c) && !QChar::isSpace(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", static_cast<int>(c)) != nullptr);
}

// A display name goes out as it is when it is made of plain words, quoted when it holds characters that
// mean something in an address list (a "," would split it), encoded when it is not ASCII.
QByteArray DisplayName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    bool plain = true;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || IsControl(c))
            return EncodedWords(utf8);
        plain = plain && (c == ' ' || IsAtext(c));
    }
    if (plain)
        return utf8;
    QByteArray quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

bool IsDotAtom(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QStringView part : text.split(QLatin1Char('.'))) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            if (!IsAtext(c.unicode()))
                return false;
        }
    }
    return true;
}

bool IsQuotedLocalPart(QStringView text)
{
    if (text.size() < 3 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return false;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const char16_t c = text[i].unicode();
        if (IsControl(c) || c == '"')
            return false;
        if (c == '\\' && (++i >= text.size() - 1 || IsControl(text[i].unicode())))
            return false;
    }
    return true;
}

bool IsDomain(QStringView text)
{
    if (text.size() > 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        for (QChar c : text.mid(1, text.size() - 2)) {
            if (IsControl(c.unicode()) || c.isSpace() || c == QLatin1Char('[') || c == QLatin1Char(']') ||
                c == QLatin1Char('\\'))
                return false;
        }
        return true;
    }
    if (text.isEmpty())
        return false;
    for (QStringView label : text.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            const char16_t u = c.unicode();
            const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
            if (!ascii && (u < 0x80 || IsControl(u) || c.isSpace()))
                return false;
        }
    }
    return true;
}

// What a mail server can take in RCPT TO: local part "@" domain, nothing around it. It also keeps line
// breaks out of the SMTP commands.
bool IsUsableAddress(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    const QStringView local = QStringView(address).left(at);
    return (IsDotAtom(local) || IsQuotedLocalPart(local)) && IsDomain(QStringView(address).mid(at + 1));
}

enum class TTokenKind { tkWord, tkQuoted, tkAngle, tkComment, tkBlank, tkSeparator };

struct TToken
{
    TTokenKind Kind;
    QString Text; // a quoted string without its quotes and escapes, the inside of angle brackets
    QString Raw;
};

// Reads the list into words, quoted strings, angle addresses, comments, blanks and separators. A quote,
// "(" or "<" that is never closed counts as a plain character, so that one typo costs one entry and not
// every entry after it.
QList<TToken> Tokenize(const QString& list)
{
    QList<qsizetype> plain;
    const auto opens = [&](qsizetype i) {
        const QChar c = list[i];
        return (c == QLatin1Char('"') || c == QLatin1Char('(') || c == QLatin1Char('<')) && !plain.contains(i);
    };
    const auto ends = [&](qsizetype i) {
        const QChar c = list[i];
        return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';') || opens(i);
    };
    for (;;) {
        QList<TToken> tokens;
        qsizetype unclosed = -1;
        for (qsizetype i = 0; i < list.size() && unclosed < 0;) {
            const QChar c = list[i];
            qsizetype j = i + 1;
            if (c.isSpace()) {
                while (j < list.size() && list[j].isSpace())
                    ++j;
                tokens.append({TTokenKind::tkBlank, QStringLiteral(" "), list.mid(i, j - i)});
            } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
                tokens.append({TTokenKind::tkSeparator, QString(), c});
            } else if (opens(i) && c == QLatin1Char('"')) {
                QString text;
                for (; j < list.size() && list[j] != QLatin1Char('"'); ++j) {
                    if (list[j] == QLatin1Char('\\') && j + 1 < list.size())
                        ++j;
                    text += list[j];
                }
                if (j >= list.size()) {
                    unclosed = i;
                    break;
                }
                ++j;
                tokens.append({TTokenKind::tkQuoted, text, list.mid(i, j - i)});
            } else if (opens(i) && c == QLatin1Char('(')) {
                for (int depth = 1; j < list.size() && depth > 0; ++j) {
                    if (list[j] == QLatin1Char('\\'))
                        ++j;
                    else if (list[j] == QLatin1Char('('))
                        ++depth;
                    else if (list[j] == QLatin1Char(')'))
                        --depth;
                    if (depth == 0)
                        break;
                }
                if (j >= list.size()) {
                    unclosed = i;
                    break;
                }
                ++j;
                tokens.append({TTokenKind::tkComment, QStringLiteral(" "), list.mid(i, j - i)});
            } else if (opens(i)) {
                j = list.indexOf(QLatin1Char('>'), i + 1);
                if (j < 0) {
                    unclosed = i;
                    break;
                }
                ++j;
                tokens.append({TTokenKind::tkAngle, list.mid(i + 1, j - i - 2), list.mid(i, j - i)});
            } else {
                while (j < list.size() && !ends(j))
                    ++j;
                tokens.append({TTokenKind::tkWord, list.mid(i, j - i), list.mid(i, j - i)});
            }
            i = j;
        }
        if (unclosed < 0)
            return tokens;
        plain.append(unclosed);
    }
}

std::optional<TMailbox> ReadEntry(const QList<TToken>& entry)
{
    const auto angle = std::find_if(entry.cbegin(), entry.cend(),
                                    [](const TToken& token) { return token.Kind == TTokenKind::tkAngle; }) -
                       entry.cbegin();
    TMailbox mailbox;
    if (angle < entry.size()) {
        // Anything but a comment after the address (a second address, a word) means a "," is missing:
        // guessing which address was meant could mail a stranger.
        for (qsizetype i = angle + 1; i < entry.size(); ++i) {
            if (entry[i].Kind != TTokenKind::tkBlank && entry[i].Kind != TTokenKind::tkComment)
                return std::nullopt;
        }
        for (qsizetype i = 0; i < angle; ++i)
            mailbox.Name += entry[i].Text;
        mailbox.Name = mailbox.Name.simplified();
        mailbox.Address = entry[angle].Text.trimmed();
    } else {
        bool gap = false;
        for (const TToken& token : entry) {
            if (token.Kind == TTokenKind::tkBlank || token.Kind == TTokenKind::tkComment) {
                gap = !mailbox.Address.isEmpty();
            } else if (gap) {
                return std::nullopt; // a name without angle brackets around the address
            } else {
                mailbox.Address += token.Raw;
            }
        }
    }
    if (!IsUsableAddress(mailbox.Address))
        return std::nullopt;
    return mailbox;
}

// Domains are case-insensitive, local parts belong to the receiving server.
QString AddressKey(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return address.left(at) + address.mid(at).toLower();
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

// Whether the connection carries a TLS session at this moment: libcurl's own answer, whatever TLS library
// it was built with.
bool TlsActive(CURL* curl)
{
    curl_tlssessioninfo* info = nullptr;
    return curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info && info->internals;
}

// What one SMTP session tells about itself.
struct TSessionTrace
{
    TRecipientReplies Replies;
    bool AuthSent = false;
    bool CredentialsInClear = false;
};

// libcurl hands the protocol lines only to a debug callback; the callback passes on nothing but the
// command and reply lines, and TRecipientReplies keeps only what belongs to RCPT TO. The first AUTH
// command carries the credentials or starts their exchange: whether the connection is encrypted at that
// moment is what counts, libcurl's TLS session being the one sure witness.
int TraceSession(CURL* curl, curl_infotype type, char* data, size_t size, void* user)
{
    auto* trace = static_cast<TSessionTrace*>(user);
    try {
        const QByteArrayView line(data, static_cast<qsizetype>(size));
        if (type == CURLINFO_HEADER_OUT) {
            if (!trace->AuthSent && line.startsWith("AUTH ")) {
                trace->AuthSent = true;
                trace->CredentialsInClear = !TlsActive(curl);
            }
            trace->Replies.Sent(line);
        } else if (type == CURLINFO_HEADER_IN) {
            trace->Replies.Received(line);
        }
    } catch (...) {
        // Nothing may unwind through libcurl; a lost reply only costs the detail in the log.
    }
    return 0;
}

// How a session is protected: not at all, smtps from the start, STARTTLS when the server offers it, or
// STARTTLS or no session.
enum class TTlsMode { tmNone, tmImplicit, tmOffered, tmRequired };

// The mode the settings ask for. Without SSLConnection STARTTLS is taken whenever the server offers it:
// only "No support" is a choice of plain text.
TTlsMode ChosenTlsMode(const TEmailData& mail)
{
    if (!mail.SSLConnection)
        return TTlsMode::tmOffered;
    switch (mail.UseTLS) {
    case 0:
        return TTlsMode::tmNone;
    case 1:
        return TTlsMode::tmImplicit;
    case 2:
        return TTlsMode::tmRequired;
    default:
        return TTlsMode::tmOffered;
    }
}

bool HasCredentials(const TEmailData& mail)
{
    return !mail.SMTPUserName.isEmpty() || !mail.SMTPPassword.isEmpty();
}

const QString NoPlainPassword =
    QStringLiteral("the password is not sent in clear text; set AllowPlainSMTPPassword=true in Config.ini to allow it");

QString SendFailure(const TEmailData& mail, const QString& reason)
{
    return QStringLiteral("Sending e-mail via %1:%2 failed: %3").arg(mail.SMTPServer).arg(mail.SMTPPort).arg(reason);
}

struct TTlsPlan
{
    TTlsMode Mode = TTlsMode::tmOffered;
    bool ForCredentials = false; // TLS is a condition only because credentials may not go out in clear text
};

// The settings' mode, made a condition when credentials may not go out in clear text. Raises TavoException
// when they would have to: TLS switched off and AllowPlainSMTPPassword not set.
TTlsPlan PlanTls(const TEmailData& mail)
{
    const TTlsMode chosen = ChosenTlsMode(mail);
    if (!HasCredentials(mail) || mail.AllowPlainSMTPPassword)
        return {chosen, false};
    if (chosen == TTlsMode::tmNone)
        throw TavoException(
            SendFailure(mail, QStringLiteral("TLS is switched off (\"No support\"), and ") + NoPlainPassword));
    if (chosen == TTlsMode::tmOffered)
        return {TTlsMode::tmRequired, true};
    return {chosen, false};
}

// The server's certificate is checked wherever TLS was asked for or protects the credentials. TLS that is only
// taken because the server offers it, for a message that would otherwise go in clear text, is not made to fail
// on a certificate the machine does not trust (a local relay's own): it is still better than none.
bool VerifyServer(const TEmailData& mail)
{
    return mail.SSLConnection || (HasCredentials(mail) && !mail.AllowPlainSMTPPassword);
}

void SetTlsOptions(CURL* c, TTlsMode mode, bool verify, const QByteArray& caBundle)
{
    if (mode == TTlsMode::tmNone)
        return;
    if (mode == TTlsMode::tmRequired)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    else if (mode == TTlsMode::tmOffered)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    if (!caBundle.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caBundle.constData());
}

// libcurl's words for a failed session, with what they mean for the user where that is not plain from them.
QString CurlFailure(CURLcode result, const char* error, bool tlsForCredentials)
{
    const QString text = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(result));
    if (result == CURLE_USE_SSL_FAILED && tlsForCredentials) {
        QString why = text; // "STARTTLS not supported." or "STARTTLS denied, code 454"
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return QStringLiteral("the server offers no TLS (%1), and ").arg(why) + NoPlainPassword;
    }
    if (result == CURLE_PEER_FAILED_VERIFICATION)
        return QStringLiteral("the server's TLS certificate could not be verified (%1); TAVO_CA_BUNDLE can name a "
                              "file with the certificate authority to trust")
            .arg(text);
    return text;
}

// Called CURLOPT_MAIL_RCPT_ALLLOWFAILS before curl 8.2.
#if LIBCURL_VERSION_NUM >= 0x080200
constexpr CURLoption AllowRecipientFailures = CURLOPT_MAIL_RCPT_ALLOWFAILS;
#else
constexpr CURLoption AllowRecipientFailures = CURLOPT_MAIL_RCPT_ALLLOWFAILS;
#endif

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

// Server text goes into the log: one line, no control characters.
QString Printable(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    for (QChar& c : text) {
        if (IsControl(c.unicode()))
            c = QLatin1Char(' ');
    }
    return text.simplified();
}

constexpr qsizetype MaxAnswerLength = 300;

// Long lists are folded between two recipients, so that no line grows much past 78 characters.
QByteArray ToHeader(const QList<TMailbox>& mailboxes)
{
    if (mailboxes.isEmpty())
        return "To: undisclosed-recipients:;\r\n";
    QByteArray header = "To:";
    qsizetype lineLength = header.size();
    for (qsizetype i = 0; i < mailboxes.size(); ++i) {
        const TMailbox& mailbox = mailboxes[i];
        QByteArray item = mailbox.Address.toUtf8();
        if (!mailbox.Name.isEmpty())
            item = DisplayName(mailbox.Name) + " <" + item + ">";
        if (i + 1 < mailboxes.size())
            item += ',';
        const qsizetype firstBreak = item.indexOf("\r\n");
        if (i > 0 && lineLength + 1 + (firstBreak < 0 ? item.size() : firstBreak) > 78) {
            header += "\r\n";
            lineLength = 0;
        }
        header += ' ' + item;
        const qsizetype lastBreak = item.lastIndexOf("\r\n");
        lineLength = lastBreak < 0 ? lineLength + 1 + item.size() : item.size() - lastBreak - 2;
    }
    return header + "\r\n";
}

} // namespace

TRecipientList ParseRecipients(const QString& toEmail)
{
    TRecipientList result;
    QStringList seen;
    const QList<TToken> tokens = Tokenize(toEmail);
    QList<TToken> entry;
    for (qsizetype i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && tokens[i].Kind != TTokenKind::tkSeparator) {
            entry.append(tokens[i]);
            continue;
        }
        QString raw;
        bool blank = true;
        for (const TToken& token : entry) {
            raw += token.Raw;
            blank = blank && token.Kind == TTokenKind::tkBlank;
        }
        if (!blank) {
            if (const std::optional<TMailbox> mailbox = ReadEntry(entry)) {
                const QString key = AddressKey(mailbox->Address);
                if (!seen.contains(key)) {
                    seen.append(key);
                    result.Mailboxes.append(*mailbox);
                }
            } else {
                result.Unusable.append(raw.trimmed());
            }
        }
        entry.clear();
    }
    return result;
}

void TRecipientReplies::Sent(QByteArrayView commandLine)
{
    // Any other command (AUTH among them) ends the RCPT reply and is neither copied nor kept.
    FAwaiting = commandLine.startsWith("RCPT TO:");
    if (!FAwaiting)
        return;
    const qsizetype open = commandLine.indexOf('<');
    const qsizetype close = commandLine.lastIndexOf('>');
    FAddress = open >= 0 && close > open ? Printable(commandLine.sliced(open + 1, close - open - 1))
                                         : Printable(commandLine.sliced(8));
    FAnswer.clear();
}

void TRecipientReplies::Received(QByteArrayView replyLines)
{
    while (FAwaiting && !replyLines.isEmpty()) {
        qsizetype end = replyLines.indexOf('\n');
        end = end < 0 ? replyLines.size() : end + 1;
        const QByteArrayView line = replyLines.first(end);
        replyLines = replyLines.sliced(end);
        if (Printable(line).isEmpty())
            continue;
        // "550-" continues the reply, "550 " ends it; the text after the code is kept from every line.
        const bool last = line.size() < 4 || line[3] != '-';
        QString text = Printable(line.size() > 4 ? line.sliced(4) : QByteArrayView());
        if (FAnswer.isEmpty())
            text = Printable(line.first(std::min<qsizetype>(3, line.size()))) + QLatin1Char(' ') + text;
        FAnswer = QString(FAnswer + QLatin1Char(' ') + text).simplified().left(MaxAnswerLength);
        if (last) {
            FReplies.append({FAddress, FAnswer, line.startsWith('2')});
            FAwaiting = false;
        }
    }
}

QByteArray BuildMessage(const TEmailData& data, const QString& computerName, const QDateTime& date)
{
    const QByteArray sender = data.SenderEmail.toUtf8();
    const QString displayName = data.SenderApp + QStringLiteral(" (") + computerName + QLatin1Char(')');
    const bool high = data.Priority == TMessagePriority::mpHigh;
    QByteArray m;
    m += "From: " + HeaderText(displayName) + " <" + sender + ">\r\n";
    m += "Reply-To: " + sender + "\r\n";
    m += ToHeader(ParseRecipients(data.ToEmail).Mailboxes);
    m += "Subject: " + HeaderText(data.Subject) + "\r\n";
    m += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
         (computerName.isEmpty() ? QByteArray("tavo") : computerName.toUtf8()) + ">\r\n";
    m += high ? "X-Priority: 2\r\nImportance: high\r\n" : "X-Priority: 3\r\nImportance: normal\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(data.Body.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return m;
}

QStringList TEmailData::Send() const
{
    QStringList lines;
    const TRecipientList recipients = ParseRecipients(ToEmail);
    for (const QString& entry : recipients.Unusable) {
        lines.append(
            QStringLiteral("E-mail recipient skipped, no usable address in \"%1\"").arg(Printable(entry.toUtf8())));
        LogMessage(lines.last());
    }
    if (recipients.Mailboxes.isEmpty())
        throw TavoException(QStringLiteral("No recipient address"));
    const TTlsPlan tls = PlanTls(*this);

    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl)
        throw TavoException(QStringLiteral("Cannot start the mail client"));

    const QString computer = ComputerName();
    // The path names the client in the EHLO greeting.
    const QByteArray url = (tls.Mode == TTlsMode::tmImplicit ? "smtps://" : "smtp://") + SMTPServer.toUtf8() + ":" +
                           QByteArray::number(static_cast<uint16_t>(SMTPPort)) + "/" +
                           (computer.isEmpty() ? QByteArray("localhost") : computer.toUtf8());
    std::unique_ptr<curl_slist, TSlistFree> rcpt;
    for (const TMailbox& mailbox : recipients.Mailboxes) {
        curl_slist* list = curl_slist_append(rcpt.get(), QByteArray("<" + mailbox.Address.toUtf8() + ">").constData());
        if (!list)
            throw TavoException(QStringLiteral("Cannot start the mail client"));
        rcpt.release();
        rcpt.reset(list);
    }

    TUpload upload{BuildMessage(*this, computer, QDateTime::currentDateTime()), 0};
    const QByteArray from = "<" + SenderEmail.toUtf8() + ">";
    const QByteArray user = SMTPUserName.toUtf8();
    const QByteArray password = SMTPPassword.toUtf8();
    const QByteArray caBundle = qgetenv("TAVO_CA_BUNDLE");
    char error[CURL_ERROR_SIZE] = {};
    TSessionTrace trace;

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    // One refused address must not cost the others their report; libcurl still fails when all are refused.
    curl_easy_setopt(c, AllowRecipientFailures, 1L);
    // Which address was refused, and why, is only seen in the replies; verbose mode is what makes libcurl
    // hand them to the callback, which replaces its output on stderr.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, TraceSession);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &trace);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    ApplyNetworkTimeouts(c, TNetworkPeer::npMailServer);
    SetTlsOptions(c, tls.Mode, VerifyServer(*this), caBundle);
    if (HasCredentials(*this)) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode result = curl_easy_perform(c);
    if (trace.CredentialsInClear) {
        lines.append(
            QStringLiteral("WARNING: the SMTP password was sent without TLS to %1:%2").arg(SMTPServer).arg(SMTPPort));
        LogMessage(lines.last());
    }
    bool anyAccepted = false;
    for (const TRecipientReplies::TReply& reply : trace.Replies.Replies()) {
        anyAccepted = anyAccepted || reply.Accepted;
        if (reply.Accepted)
            continue;
        lines.append(
            QStringLiteral("E-mail recipient refused by the server: %1 (%2)").arg(reply.Address, reply.Answer));
        LogMessage(lines.last());
    }
    if (result != CURLE_OK) {
        QString reason = CurlFailure(result, error, tls.ForCredentials);
        if (!anyAccepted && trace.Replies.Replies().size() == recipients.Mailboxes.size())
            reason = QStringLiteral("the server refused every recipient");
        throw TavoException(SendFailure(*this, reason));
    }
    return lines;
}

QString ReportMailWord(TReportMail mail)
{
    switch (mail) {
    case TReportMail::rmOff:
        return QStringLiteral("off");
    case TReportMail::rmSent:
        return QStringLiteral("sent");
    case TReportMail::rmFailed:
        return QStringLiteral("failed");
    }
    return QString();
}

TReportMail SendEMailNotification(const QString& errString, const TGlobalSettings& settings)
{
    if (!settings.ActivateEmail || (errString.isEmpty() && settings.SendEmailIndex != 1))
        return TReportMail::rmOff;
    try {
        TEmailData mail;
        mail.SMTPServer = settings.SMTPServer;
        mail.SMTPPort = settings.SMTPPort;
        mail.UseTLS = settings.UseTLSIndex;
        mail.SSLMethod = settings.SSLMethodIndex;
        mail.SSLConnection = settings.SSLConnection;
        mail.AllowPlainSMTPPassword = settings.AllowPlainSMTPPassword;
        mail.SenderEmail = settings.SenderEmail;
        mail.SMTPUserName = settings.SMTPUserName;
        mail.SMTPPassword = DecryptString(settings.SMTPPassword);
        mail.ToEmail = settings.ToEmail;
        mail.SenderApp = QStringLiteral("Tavo");
        const bool failed = !errString.isEmpty();
        // A subject is one line: an error text of several lines gives its first, its URLs masked as in the log.
        mail.Subject = failed ? QStringLiteral("ERROR: ") +
                                    TextWithMaskedURLs(errString.section(QLatin1Char('\r'), 0, 0).trimmed())
                              : QStringLiteral("Tavo processed succesfully");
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
        return TReportMail::rmSent;
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') +
                   ExceptionMessage(e));
        LogMessage(QStringLiteral("WARNING: Failed to send E-mail"));
    }
    return TReportMail::rmFailed;
}

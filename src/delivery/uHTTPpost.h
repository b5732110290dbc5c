#pragma once

#include "core/UGlobals.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

struct TGlobalSettings;

// The client of DVBViewer Media Server (DMS), which is reached over HTTP.

// The multipart upload of one EPG document: the boundary of the header has 29 dashes, the delimiters of the
// body 31, and the closing delimiter follows the document without a line break.
inline constexpr const char* EPGUploadContentType =
    "multipart/form-data; boundary=-----------------------------7cf87224d2020a";
QByteArray EPGUploadBody(const QByteArray& utf8Document);

using TStopRequested = std::function<bool()>;
using TLogLine = std::function<void(const QString&)>;

// The transport to one server, used by one thread at a time; each request opens a connection of its own and
// closes it after the reply. Requests are relative to the base URL. Failures raise TavoException with a text that never
// holds the password.
class TDMSAccess
{
public:
    virtual ~TDMSAccess() = default;
    // GETs the base URL followed by request and returns the reply as text; any status but 200 or 302 fails.
    // A failure sets ErrorType 25.
    virtual QString Get(const QString& request) = 0;
    // POSTs one document as the multipart upload to "cgi-bin/EPGimport". The reply is read in blocks of up to
    // 1,024 bytes; stopRequested is asked before sending and before each block. A stop after the server answered
    // with success ends the reading and still counts as delivered. A failure sets ErrorType 26.
    virtual void PostEPG(const QByteArray& utf8Document, const TStopRequested& stopRequested) = 0;
};

// A GET answered with a status that tells of a failure; its text is that of every failed GET.
class EDMSStatusError : public TavoException
{
public:
    EDMSStatusError(QString message, long status) : TavoException(std::move(message)), FStatus(status) {}
    long Status() const { return FStatus; }
    QString ClassName() const override { return QStringLiteral("EDMSStatusError"); }

private:
    long FStatus;
};

// Where the server is: the base URL is "http://" + IP + ":" + Port + "/", the user and password travel as
// HTTP Basic authorisation when the user is not empty.
struct TDMSAddress
{
    QString IP;
    QString Port;
    QString UserName;
    QString Password; // plain text: never logged, never part of an error text
};

// What a person understands of a failed request, added to the texts of its failed step: of a libcurl result
// (with the system's error number of a failed connection) and of an HTTP status (empty when there is nothing
// to add).
QString TransferFailureReason(int curlCode, int osError);
QString HttpStatusReason(long status);

// The base URL without credentials, as it may be shown.
QString DMSBaseURL(const TDMSAddress& address);
TDMSAddress DMSAddressFromSettings(const TGlobalSettings& settings, const QString& plainPassword);

// The libcurl transport: user agent "Tavo", caches bypassed, a fresh connection per request, proxies taken from
// the environment, TLS peers verified.
std::unique_ptr<TDMSAccess> CreateDMSAccess(const TDMSAddress& address);

// What the replies hold.
inline constexpr const char* RequiredDMSVersion = "3.1.0.1";
// The packed version after the first "<version iver=\"" up to the next quote; false when there is none.
bool ParseDMSVersion(const QString& reply, uint32_t* packed);
// The version text shown to the user: from "DVBViewer Media Server" up to "</version>".
QString DMSVersionText(const QString& reply);
// a.b.c.d of a packed version.
QString UnpackVersion(uint32_t packed);
// The trimmed text between "<rights>" and "</rights>" (empty when missing).
QString ParseDMSRights(const QString& reply);
// The trimmed text of element "importstate" as a number; false when it is missing or no integer.
bool ParseImportState(const QString& reply, int* threads);
// Every text between "<target>" and "</target>".
QStringList ParseDMSTargets(const QString& reply);
// Whether a reply block of an upload reports a failure: its lower-cased "<title>" starts with an integer word.
bool IsFailureReplyBlock(const QByteArray& block);

enum class TDMSWaitResult { dwFinished, dwFailed, dwTimeOut, dwMalformed, dwStopped };

// The requests the import and the options window make, with their checks, log lines and error types.
class TDMSClient
{
public:
    TDMSClient(TDMSAccess& access, TLogLine log, TStopRequested stopRequested = {});

    // Requests the base URL (reply ignored) and "api/version.html", logging the reply and both version forms.
    // Returns the packed version; a reply without one sets ErrorType 38 and raises.
    uint32_t ReadVersion();
    // ReadVersion; a version below 3.1.0.1 sets ErrorType 39 and raises.
    void CheckVersion();
    // Requests "api/status2.html"; rights other than "full" set ErrorType 35 and raise.
    void CheckRights();
    // Requests "api/epgclear.html?source=4"; a failure sets ErrorType 36 and raises.
    void DeleteOldEPG();
    // Posts one chunk; a failure sets ErrorType 18 and raises.
    void UploadChunk(const QByteArray& utf8Document);
    // Polls "api/epgstatus.html" every PollIntervalMs, at most minutes * 60 times, until no import thread runs.
    // progress gets the first and the current number of running import threads.
    TDMSWaitResult WaitForImport(int minutes, const std::function<void(int first, int current)>& progress = {});
    // Runs the server's AutoTimer task.
    void RunAutoTimer();
    // Makes one client update its EPG; raises on failure (ErrorType 25).
    void UpdateClient(const QString& target);
    // The clients the server knows.
    QStringList ClientTargets();
    // Requests the server's channel list with its favourites ("api/getchannelsxml.html?fav=1") and returns the
    // reply. Failures raise as every GET does (ErrorType 25); a server that does not know the call (404) raises a
    // text that says so.
    QString ChannelListReply();
    // ChannelListReply read into channels (which the caller has emptied) by ReadServerChannels, logging what it
    // found and each entry left out. A reply that is no channel list sets ErrorType 38 and raises.
    void ReadChannelList(TDVBVChannelList& channels);

    int PollIntervalMs = 1000;

private:
    QString GetReplacingError(const QString& request, int32_t stepCode);
    bool StopRequested() const { return FStopRequested && FStopRequested(); }

    TDMSAccess& FAccess;
    TLogLine FLog;
    TStopRequested FStopRequested;
};

// The channel list of the media server that settings name, read into channels (which the caller has emptied) after
// the version check; raises as the client's calls do.
void ReadMediaServerChannelList(const TGlobalSettings& settings, TDVBVChannelList& channels, const TLogLine& log,
                                const TStopRequested& stopRequested);
// The reader of the channel analysis for the media server that the program's settings name.
TChannelListReader MediaServerChannelListReader();

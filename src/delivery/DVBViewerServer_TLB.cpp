/*
 * Talks to a running DVBViewer over a local socket, sending length-framed JSON requests that carry
 * an id and reading frames until the reply with that id arrives. A thread that calls Connect gets
 * a persistent connection stored in FConnections under FLock; any other call opens a connection
 * for that call alone and closes it after the reply. Unasked event frames are taken off the same
 * stream and can mark a persistent connection closed, after which its calls raise the ErrorType 7
 * text. Failures are raised as TavoException, never returned.
 */
#include "delivery/DVBViewerServer_TLB.h"

#include "core/UGlobals.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "delivery/UDVBViewerProtocol.h"
#include "platform/UPlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// A running DVBViewer answers a connection at once; a missing one fails at once.
constexpr int ConnectTimeoutMs = 3000;
// Importing one chunk of a thousand programmes may keep DVBViewer busy for a while.
constexpr int ImportTimeoutMs = 300000;

[[noreturn]] void Raise(const QString& text)
{
    throw TavoException(text);
}

QString NotRunningText()
{
    return QStringLiteral("DVBViewer is not running");
}

// A connect that does not succeed within ConnectTimeoutMs counts as a failure.
bool OpenSocket(QLocalSocket& socket)
{
    socket.connectToServer(DVBViewerSocketName());
    return socket.waitForConnected(ConnectTimeoutMs);
}

// On the application's main thread a nested event loop runs for the wait, so that thread's events
// keep being served; any other thread just sleeps.
void WaitAMoment(int milliseconds)
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
}

} // namespace

// One socket with its bytes not yet taken as frames and its own id counter. Only connections made
// by Connect are Persistent, and only those react to the close event.
struct TDVBViewer::TConnection
{
    std::unique_ptr<QLocalSocket> Socket = std::make_unique<QLocalSocket>();
    QByteArray Buffer;
    qint64 NextId = 0;
    bool Persistent = false;
    bool Closed = false;

    // Loops until every byte is written; each wait may take up to ConnectTimeoutMs before the call
    // raises.
    void Send(const QJsonObject& message)
    {
        Socket->write(EncodeDVBViewerFrame(message));
        while (Socket->bytesToWrite() > 0) {
            if (!Socket->waitForBytesWritten(ConnectTimeoutMs))
                Raise(QStringLiteral("DVBViewer does not take the call: ") + Socket->errorString());
        }
    }

    // On a one-call connection the close event is taken off the stream and ignored.
    void HandleEvent(const QJsonObject& message)
    {
        if (message.value(QStringLiteral("event")).toString() == QLatin1String(DVBViewerCloseEvent) && Persistent) {
            Closed = true;
            SetErrorTypeIfNone(7);
        }
    }

    // Takes every complete message off the buffer until the reply to id; events on the way are handled.
    bool TakeReply(qint64 id, QJsonObject* reply)
    {
        for (;;) {
            QJsonObject message;
            QString error;
            switch (TakeDVBViewerFrame(Buffer, &message, &error)) {
            case TFrameResult::frIncomplete:
                return false;
            // The stream is out of step after a broken frame, so the socket is aborted before
            // raising.
            case TFrameResult::frBroken:
                Socket->abort();
                Raise(QStringLiteral("DVBViewer sent a broken answer: ") + error);
            case TFrameResult::frMessage:
                break;
            }
            if (message.contains(QStringLiteral("event"))) {
                HandleEvent(message);
                continue;
            }
            // Non-event messages whose id does not match are dropped. Id 0 never matches, because
            // ids start at 1, so ProcessEvents uses it to empty the buffer.
            if (id != 0 && message.value(QStringLiteral("id")).toInteger() == id) {
                *reply = message;
                return true;
            }
        }
    }

    // Blocks only when the socket holds nothing unread and is still connected; with waitMs 0 it
    // returns at once.
    void ReadAvailable(int waitMs)
    {
        if (Socket->bytesAvailable() == 0 && Socket->state() == QLocalSocket::ConnectedState)
            Socket->waitForReadyRead(waitMs);
        Buffer += Socket->readAll();
    }

    // A reply already in the buffer is returned even after the deadline, because parsing comes
    // before the deadline test. Each read waits at most 500 ms, so the deadline and the socket
    // state are checked again at least that often.
    QJsonObject AwaitReply(qint64 id, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        QJsonObject reply;
        for (;;) {
            if (TakeReply(id, &reply))
                return reply;
            // A socket that is no longer connected but still holds unread bytes is read to the end
            // before this raises.
            if (Socket->state() != QLocalSocket::ConnectedState && Socket->bytesAvailable() == 0) {
                if (Closed)
                    Raise(ErrorTypeText(7));
                Raise(QStringLiteral("DVBViewer closed the connection"));
            }
            if (deadline.hasExpired())
                Raise(QStringLiteral("DVBViewer does not answer"));
            ReadAvailable(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 500)));
        }
    }
};

TDVBViewer::TDVBViewer() = default;

// Deletes the connections that threads did not close with Disconnect.
TDVBViewer::~TDVBViewer()
{
    qDeleteAll(FConnections);
}

TDVBViewer::TConnection* TDVBViewer::ThreadConnection()
{
    QMutexLocker locker(&FLock);
    return FConnections.value(QThread::currentThread(), nullptr);
}

// Opens a connection and drops it again, without the Connect handshake.
bool TDVBViewer::IsRunning()
{
    QLocalSocket socket;
    if (!OpenSocket(socket))
        return false;
    socket.disconnectFromServer();
    return true;
}

// Does nothing if this thread already has a connection. The new connection is registered only
// after DVBViewer answers the handshake with ok; if any step raises, the unique_ptr frees it.
void TDVBViewer::Connect()
{
    if (ThreadConnection())
        return;
    auto connection = std::make_unique<TConnection>();
    if (!OpenSocket(*connection->Socket))
        Raise(NotRunningText());
    connection->Persistent = true;
    const qint64 id = ++connection->NextId;
    connection->Send(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("call"), QLatin1String(DVBViewerCall::Connect)}});
    const QJsonObject reply = connection->AwaitReply(id, CallTimeoutMs);
    if (!reply.value(QStringLiteral("ok")).toBool())
        Raise(QStringLiteral("DVBViewer refused the connection: ") + reply.value(QStringLiteral("error")).toString());
    QMutexLocker locker(&FLock);
    FConnections.insert(QThread::currentThread(), connection.release());
}

// The connection is taken out under the lock but closed and deleted outside it, so other threads
// are not held up by the socket.
void TDVBViewer::Disconnect()
{
    TConnection* connection = nullptr;
    {
        QMutexLocker locker(&FLock);
        connection = FConnections.take(QThread::currentThread());
    }
    if (!connection)
        return;
    connection->Socket->disconnectFromServer();
    delete connection;
}

bool TDVBViewer::IsConnected()
{
    TConnection* connection = ThreadConnection();
    return connection && !connection->Closed && connection->Socket->state() == QLocalSocket::ConnectedState;
}

// Reads what has already arrived without waiting, then handles it; any complete reply among it is
// discarded.
void TDVBViewer::ProcessEvents()
{
    TConnection* connection = ThreadConnection();
    if (!connection)
        return;
    connection->ReadAvailable(0);
    QJsonObject ignored;
    connection->TakeReply(0, &ignored);
}

bool TDVBViewer::ClosedByDVBViewer()
{
    ProcessEvents();
    TConnection* connection = ThreadConnection();
    return connection && connection->Closed;
}

// With a thread connection, pending events are handled first, so a close event that has already
// arrived raises before anything is sent. Without one, a one-call connection is opened without the
// handshake; it is freed by the unique_ptr even when the call raises.
QJsonValue TDVBViewer::Call(const char* call, const QJsonObject& fields, int timeoutMs)
{
    TConnection* connection = ThreadConnection();
    std::unique_ptr<TConnection> oneCall;
    if (connection) {
        ProcessEvents();
        if (connection->Closed)
            Raise(ErrorTypeText(7));
    } else {
        oneCall = std::make_unique<TConnection>();
        if (!OpenSocket(*oneCall->Socket))
            Raise(NotRunningText());
        connection = oneCall.get();
    }
    QJsonObject request = fields;
    const qint64 id = ++connection->NextId;
    request.insert(QStringLiteral("id"), id);
    request.insert(QStringLiteral("call"), QLatin1String(call));
    connection->Send(request);
    const QJsonObject reply = connection->AwaitReply(id, timeoutMs);
    if (oneCall)
        oneCall->Socket->disconnectFromServer();
    // For example, a failed reply with an empty error to a call named "X" raises "X failed: no
    // reason given".
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        const QString error = reply.value(QStringLiteral("error")).toString();
        Raise(QLatin1String(call) + QStringLiteral(" failed: ") +
              (error.isEmpty() ? QStringLiteral("no reason given") : error));
    }
    return reply.value(QStringLiteral("result"));
}

// A trailing slash is appended unless the folder is empty or already ends with one.
QString TDVBViewer::ProgramFolder()
{
    QString folder = Call(DVBViewerCall::ProgramFolder, {}, CallTimeoutMs).toString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString TDVBViewer::DataFolder()
{
    return Call(DVBViewerCall::DataFolder, {}, CallTimeoutMs).toString();
}

int TDVBViewer::ShowQuestionBox(const QString& title, const QString& line1, const QString& line2, int timeoutSeconds,
                                const QString& button)
{
    const QJsonObject fields{{QStringLiteral("title"), title},
                             {QStringLiteral("line1"), line1},
                             {QStringLiteral("line2"), line2},
                             {QStringLiteral("timeout"), timeoutSeconds},
                             {QStringLiteral("button"), button}};
    // For example, a 10-second box waits up to 10000 + 30000 = 40000 ms. A negative time-out
    // counts as 0, and the total is capped at INT_MAX.
    const qint64 wait = qMax(0, timeoutSeconds) * qint64(1000) + CallTimeoutMs;
    const QJsonValue result = Call(DVBViewerCall::QuestionBox, fields, static_cast<int>(qMin<qint64>(wait, INT_MAX)));
    // The box answers with a 16-bit value.
    return static_cast<int16_t>(result.toInteger());
}

void TDVBViewer::SendCommand(int action)
{
    Call(DVBViewerCall::SendCommand, {{QStringLiteral("action"), action}}, CallTimeoutMs);
}

// Returns true at once, starting nothing, when DVBViewer already answers.
bool TDVBViewer::Launch(const QString& fileName, const QString& parameters, QString* error)
{
    if (IsRunning())
        return true;
    QProcess process;
    process.setProgram(fileName);
    process.setArguments(SplitParameters(parameters));
    // The program starts in its own folder, with all three standard streams tied to the null
    // device.
    process.setWorkingDirectory(QFileInfo(fileName).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        if (error) {
            *error = QStringLiteral("ExecuteFile error code: ") + QString::number(static_cast<int>(process.error())) +
                     QStringLiteral(" (") + process.errorString() + QLatin1Char(')');
        }
        return false;
    }
    // For example, LaunchDVBViewerTimeOut 10 allows 50 waits of LaunchPollMs. Each running test
    // can itself take up to ConnectTimeoutMs, and a setting of 0 gives up at the first failed
    // test.
    const int maxWaits = GlobalSettings().LaunchDVBViewerTimeOut * 5;
    int waits = 0;
    while (!IsRunning()) {
        if (++waits > maxWaits) {
            if (error)
                *error = QStringLiteral("TimeOut error - You can increase the limit in Tavo Options");
            return false;
        }
        WaitAMoment(LaunchPollMs);
    }
    return true;
}

// Each row must be a JSON array; it becomes one variant list of channel properties.
TDVBViewerChannelTable TDVBViewer::ChannelList()
{
    const QJsonObject result = Call(DVBViewerCall::ChannelList, {}, CallTimeoutMs).toObject();
    const QJsonValue count = result.value(QStringLiteral("count"));
    const QJsonArray rows = result.value(QStringLiteral("rows")).toArray();
    // The reported count must be a number and equal the row count: a count of 120 with 119 rows
    // raises.
    if (!count.isDouble() || count.toInteger() != rows.size())
        Raise(QStringLiteral("DVBViewer's channel list does not hold the number of channels it reports"));
    TDVBViewerChannelTable table;
    table.Count = static_cast<int>(rows.size());
    table.Rows.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        if (!row.isArray())
            Raise(QStringLiteral("DVBViewer's channel list holds a row that is no list of properties"));
        table.Rows.append(row.toArray().toVariantList());
    }
    return table;
}

bool TDVBViewer::IsFavorite(const QString& favoriteKey)
{
    // Any nonzero result means a favourite; a result that is not a number reads as 0, so false.
    return Call(DVBViewerCall::IsFavorite, {{QStringLiteral("key"), favoriteKey}}, CallTimeoutMs).toInteger() != 0;
}

// The document travels as base64 of little-endian UTF-16 inside a Latin-1 string, with the longer
// ImportTimeoutMs.
void TDVBViewer::ImportEPG(const QString& document)
{
    Call(DVBViewerCall::ImportEPG, {{QStringLiteral("document"), QString::fromLatin1(EncodeUtf16Document(document))}},
         ImportTimeoutMs);
}

// The result counts as success only when DVBViewer reports exactly 1.
bool TDVBViewer::DeleteOldEPG()
{
    const QJsonObject fields{{QStringLiteral("class"), QLatin1String(DVBViewerWindowClass)},
                             {QStringLiteral("title"), QLatin1String(DVBViewerWindowTitle)},
                             {QStringLiteral("message"), DeleteEPGMessage},
                             {QStringLiteral("wparam"), DeleteEPGWParam},
                             {QStringLiteral("lparam"), DeleteEPGLParam}};
    try {
        return Call(DVBViewerCall::SendMessage, fields, CallTimeoutMs).toInteger() == 1;
    } catch (const TavoException&) {
        // No DVBViewer window to take the message: the message was not delivered.
        return false;
    }
}

// Returns true at once, asking nothing, when DVBViewer is not running.
bool RequestDVBViewerClose(TDVBViewerAccess& dvbViewer, const std::function<bool(const QString&)>& askOkCancel)
{
    while (dvbViewer.IsRunning()) {
        if (!askOkCancel(QStringLiteral("Please close running DVBViewer.")))
            return false;
    }
    return true;
}

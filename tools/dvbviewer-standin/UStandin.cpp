/*
 * Plays the DVBViewer automation server on a local socket. Start loads channel rows and favourite
 * keys, opens the journal and the store folder, then listens. Each connection gets a TClient whose
 * buffer ReadRequests cuts into frames. Handle checks every request against the field table,
 * dispatches on its "call" and answers through Reply, which also writes one journal line. Question
 * boxes are answered after a timer, and EPG imports are checked and can be stored. The close
 * command sends a close event to clients that called Connect before the server shuts down and the
 * application quits. FClients is the shared state: the disconnected handler removes entries, so
 * code that runs later looks the socket up again.
 */
#include "UStandin.h"

#include "common/UEPGDocumentCheck.h"
#include "delivery/UDVBViewerProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSaveFile>
#include <QTimer>

namespace {

// Width of every channel-list row. ReadChannel fills the cells no channel property names with an
// empty text in columns 0 to 2 and 0 elsewhere.
constexpr int RowColumns = 27;

const QHash<int, QString> CommandNames = {{12323, QStringLiteral("hibernate")},
                                          {12324, QStringLiteral("standby")},
                                          {12326, QStringLiteral("close")},
                                          {16382, QStringLiteral("minimize")}};

// The fields each call takes besides "id" and "call", with their JSON types.
const QHash<QString, QList<QPair<QString, QJsonValue::Type>>>& CallFields()
{
    // Built once on first use; a call with an empty list takes only "id" and "call".
    static const QHash<QString, QList<QPair<QString, QJsonValue::Type>>> fields = {
        {QLatin1String(DVBViewerCall::Connect), {}},
        {QLatin1String(DVBViewerCall::ProgramFolder), {}},
        {QLatin1String(DVBViewerCall::DataFolder), {}},
        {QLatin1String(DVBViewerCall::ChannelList), {}},
        {QLatin1String(DVBViewerCall::QuestionBox),
         {{QStringLiteral("title"), QJsonValue::String},
          {QStringLiteral("line1"), QJsonValue::String},
          {QStringLiteral("line2"), QJsonValue::String},
          {QStringLiteral("timeout"), QJsonValue::Double},
          {QStringLiteral("button"), QJsonValue::String}}},
        {QLatin1String(DVBViewerCall::SendCommand), {{QStringLiteral("action"), QJsonValue::Double}}},
        {QLatin1String(DVBViewerCall::ImportEPG), {{QStringLiteral("document"), QJsonValue::String}}},
        {QLatin1String(DVBViewerCall::IsFavorite), {{QStringLiteral("key"), QJsonValue::String}}},
        {QLatin1String(DVBViewerCall::SendMessage),
         {{QStringLiteral("class"), QJsonValue::String},
          {QStringLiteral("title"), QJsonValue::String},
          {QStringLiteral("message"), QJsonValue::Double},
          {QStringLiteral("wparam"), QJsonValue::Double},
          {QStringLiteral("lparam"), QJsonValue::Double}}},
    };
    return fields;
}

// Rejects unknown calls, a non-numeric id, extra or missing fields and fields of the wrong JSON
// type, and sets the message in error.
bool CheckRequest(const QJsonObject& request, QString* error)
{
    const QString call = request.value(QStringLiteral("call")).toString();
    const auto found = CallFields().constFind(call);
    if (found == CallFields().constEnd()) {
        *error = QStringLiteral("unknown call \"%1\"").arg(call);
        return false;
    }
    if (!request.value(QStringLiteral("id")).isDouble()) {
        *error = QStringLiteral("the call has no numeric id");
        return false;
    }
    // The two extra fields are "id" and "call". SendCommand, with one field, must therefore arrive
    // with exactly three keys, which also rules out any unknown key.
    if (request.size() != found->size() + 2) {
        *error = QStringLiteral("%1 takes exactly %2 field(s)").arg(call).arg(found->size());
        return false;
    }
    for (const auto& [name, type] : *found) {
        // A missing field reads as Undefined, so absence and a wrong type fail alike. An integer
        // sent as a JSON number counts as Double.
        if (request.value(name).type() != type) {
            *error = QStringLiteral("%1 lacks field \"%2\" of its type").arg(call, name);
            return false;
        }
    }
    return true;
}

// Packs the tuner type plus one into the bits from 29 up, column20 from bit 16, and the service id
// at the bottom, then appends the name. For tuner 0, column20 1, service 100 and name "ARD":
// (1<<29)+(1<<16)+100 = 536936548, giving "536936548|ARD".
QString FavoriteKey(qint64 tunerType, qint64 column20, qint64 serviceId, const QString& name)
{
    const quint64 key =
        (quint64(quint8(tunerType + 1)) << 29) + (quint64(quint32(column20)) << 16) + quint64(quint32(serviceId));
    return QString::number(key) + QLatin1Char('|') + name;
}

// Turns one channel object into a row of RowColumns cells placed by the column table below.
// favoriteKey is set only when "Favorite" is true, and any unknown property or wrongly typed value
// fails the whole channel.
bool ReadChannel(const QJsonObject& channel, QJsonArray* row, QString* favoriteKey, QString* error)
{
    static const QHash<QString, int> columns = {{QStringLiteral("Root"), 0},
                                                {QStringLiteral("Name"), 1},
                                                {QStringLiteral("Category"), 2},
                                                {QStringLiteral("Flags"), 3},
                                                {QStringLiteral("TunerType"), 4},
                                                {QStringLiteral("Hash"), 6},
                                                {QStringLiteral("HashNetworkID"), 7},
                                                {QStringLiteral("Column20"), 20},
                                                {QStringLiteral("TransportStreamID"), 23},
                                                {QStringLiteral("NetworkID"), 25},
                                                {QStringLiteral("ServiceID"), 26}};
    QJsonArray cells;
    for (int i = 0; i < RowColumns; ++i)
        cells.append(i <= 2 ? QJsonValue(QString()) : QJsonValue(0));
    bool favorite = false;
    for (auto it = channel.constBegin(); it != channel.constEnd(); ++it) {
        if (it.key() == QLatin1String("Favorite")) {
            if (!it.value().isBool()) {
                *error = QStringLiteral("\"Favorite\" must be true or false");
                return false;
            }
            favorite = it.value().toBool();
            continue;
        }
        // Names outside the table, apart from "Favorite" handled above, have no column and fail.
        const int column = columns.value(it.key(), -1);
        if (column < 0) {
            *error = QStringLiteral("unknown channel property \"%1\"").arg(it.key());
            return false;
        }
        // Columns 0 to 2 hold texts; every other mapped column holds an integer.
        const bool isText = column <= 2;
        if (isText ? !it.value().isString() : !it.value().isDouble()) {
            *error =
                QStringLiteral("channel property \"%1\" must be %2").arg(it.key(), isText ? "a text" : "an integer");
            return false;
        }
        cells[column] = isText ? it.value() : QJsonValue(it.value().toInteger());
    }
    // The key is built from the final cells, so any property left out counts as 0 or as an empty
    // text.
    if (favorite) {
        const qint64 tuner = cells[4].toInteger();
        qint64 sid = cells[26].toInteger();
        // For tuner type 6 the service id comes from the low 16 bits of the Hash column instead,
        // and a zero there becomes 1. A Hash of 0x12340000 thus gives service id 1.
        if (tuner == 6) {
            sid = cells[6].toInteger() & 0xFFFF;
            if (sid == 0)
                sid = 1;
        }
        *favoriteKey = FavoriteKey(tuner, cells[20].toInteger(), sid, cells[1].toString());
    }
    *row = cells;
    return true;
}

} // namespace

// Appends to rows and favorites rather than replacing them. On failure, error holds the file name
// and, for a bad channel, its zero-based position, which is rows->size() at the moment of failure.
bool LoadChannelFile(const QString& fileName, QJsonArray* rows, QSet<QString>* favorites, QString* error)
{
    QFile file(fileName);
    // A missing file is no error: the list stays empty and nothing is read.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = fileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = fileName + QStringLiteral(": not a JSON object: ") + parseError.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    for (const QJsonValue& channel : root.value(QStringLiteral("channels")).toArray()) {
        QJsonArray row;
        QString key;
        // A non-object entry leaves error as it was, so the message falls back to "not an object"
        // when error was empty.
        if (!channel.isObject() || !ReadChannel(channel.toObject(), &row, &key, error)) {
            *error = fileName + QStringLiteral(", channel %1: ").arg(rows->size()) +
                     (error->isEmpty() ? QStringLiteral("not an object") : *error);
            return false;
        }
        rows->append(row);
        if (!key.isEmpty())
            favorites->insert(key);
    }
    // Keys listed under "favorites" are added as given, next to those derived from channels marked
    // Favorite.
    for (const QJsonValue& key : root.value(QStringLiteral("favorites")).toArray())
        favorites->insert(key.toString());
    return true;
}

TStandin::TStandin(TStandinOptions options, QObject* parent) : QObject(parent), FOptions(std::move(options))
{
    connect(&FServer, &QLocalServer::newConnection, this, &TStandin::NewConnection);
}

// Each step stops at its first failure with error set. The socket is opened last, so no client can
// connect before the channel list is loaded and the journal is open.
bool TStandin::Start(QString* error)
{
    if (!LoadChannelFile(FOptions.DataFolder + QStringLiteral("channels.json"), &FRows, &FFavorites, error))
        return false;
    if (!FOptions.JournalFile.isEmpty()) {
        FJournal.setFileName(FOptions.JournalFile);
        if (!FJournal.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = FOptions.JournalFile + QStringLiteral(": ") + FJournal.errorString();
            return false;
        }
    }
    if (!FOptions.StoreFolder.isEmpty() && !QDir().mkpath(FOptions.StoreFolder)) {
        *error = QStringLiteral("cannot create ") + FOptions.StoreFolder;
        return false;
    }
    const QString name = DVBViewerSocketName();
    // Only this user may talk to it, as only this user may talk to the user's own DVBViewer.
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a leftover socket of the same name, which would otherwise make listen fail.
    QLocalServer::removeServer(name);
    if (!FServer.listen(name)) {
        *error = name + QStringLiteral(": ") + FServer.errorString();
        return false;
    }
    Journal({{QStringLiteral("call"), QStringLiteral("started")}, {QStringLiteral("socket"), name}});
    return true;
}

void TStandin::NewConnection()
{
    // Takes every pending connection, not just one, since one signal may stand for several.
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        FClients.insert(socket, TClient{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        // Dropping the entry here is what makes later lookups of this socket fail. ReadRequests
        // and the question-box timer check for this before answering.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            FClients.remove(socket);
            socket->deleteLater();
        });
    }
}

// Appends what arrived to the client's buffer and handles every complete frame in it, leaving a
// partial frame for the next readyRead.
void TStandin::ReadRequests(QLocalSocket* socket)
{
    auto client = FClients.find(socket);
    if (client == FClients.end())
        return;
    client->Buffer += socket->readAll();
    for (;;) {
        QJsonObject request;
        QString error;
        const TFrameResult result = TakeDVBViewerFrame(client->Buffer, &request, &error);
        if (result == TFrameResult::frIncomplete)
            return;
        // A broken frame ends the connection. abort leads to disconnected, which removes the
        // client, so nothing more is read.
        if (result == TFrameResult::frBroken) {
            Journal({{QStringLiteral("call"), QStringLiteral("broken")}, {QStringLiteral("error"), error}});
            socket->abort();
            return;
        }
        Handle(socket, request);
        // Handle may have changed FClients, so the iterator is looked up again, and the loop stops
        // if the client is gone.
        client = FClients.find(socket);
        if (client == FClients.end())
            return;
    }
}

// The first rule whose text occurs in the title decides. With no match, the default answer from
// the options is used.
QString TStandin::AnswerFor(const QString& title) const
{
    for (const TOSDRule& rule : FOptions.OSDRules) {
        if (title.contains(rule.TitleContains))
            return rule.Answer;
    }
    return FOptions.OSDAnswer;
}

// Every path answers once through Reply: at once, except for QuestionBox, whose reply comes from a
// timer. A request that fails CheckRequest gets only the error.
void TStandin::Handle(QLocalSocket* socket, const QJsonObject& request)
{
    const QString call = request.value(QStringLiteral("call")).toString();
    QJsonObject journal{{QStringLiteral("call"), call}};
    QString error;
    if (!CheckRequest(request, &error)) {
        Reply(socket, request, QJsonValue(), error, journal);
        return;
    }
    if (call == QLatin1String(DVBViewerCall::Connect)) {
        // Only clients that called Connect are sent the close event by CloseDVBViewer.
        FClients[socket].Events = true;
        Reply(socket, request, true, QString(), journal);
    } else if (call == QLatin1String(DVBViewerCall::ProgramFolder)) {
        Reply(socket, request, FOptions.ProgramFolder, QString(), journal);
    } else if (call == QLatin1String(DVBViewerCall::DataFolder)) {
        Reply(socket, request, FOptions.DataFolder, QString(), journal);
    } else if (call == QLatin1String(DVBViewerCall::QuestionBox)) {
        for (const char* field : {"title", "line1", "line2", "timeout", "button"})
            journal.insert(QLatin1String(field), request.value(QLatin1String(field)));
        const QString answer = AnswerFor(request.value(QStringLiteral("title")).toString());
        journal.insert(QStringLiteral("answer"), answer);
        // "no" gives 1, and any other answer, "timeout" included, gives 0. "fail" turns the reply
        // into an error instead.
        const QJsonValue result = answer == QLatin1String("no") ? 1 : 0;
        const QString failure =
            answer == QLatin1String("fail") ? QStringLiteral("the OSD is not available") : QString();
        // The box stays open for a while; other clients are served meanwhile.
        QTimer::singleShot(FOptions.OSDDelayMs, this, [this, socket, request, result, failure, journal] {
            // The request and journal were captured by value. If the client disconnected while the
            // box was open, no reply is sent.
            if (FClients.contains(socket))
                Reply(socket, request, failure.isEmpty() ? result : QJsonValue(), failure, journal);
        });
    } else if (call == QLatin1String(DVBViewerCall::SendCommand)) {
        const int action = request.value(QStringLiteral("action")).toInt();
        journal.insert(QStringLiteral("action"), action);
        if (!CommandNames.contains(action)) {
            Reply(socket, request, QJsonValue(), QStringLiteral("unknown action %1").arg(action), journal);
            return;
        }
        journal.insert(QStringLiteral("command"), CommandNames.value(action));
        Reply(socket, request, true, QString(), journal);
        // The reply is written first, so the caller gets its answer before the close event and the
        // shutdown.
        if (action == 12326)
            CloseDVBViewer();
    } else if (call == QLatin1String(DVBViewerCall::ImportEPG)) {
        const QJsonValue result = ImportEPG(request, &error, &journal);
        Reply(socket, request, result, error, journal);
    } else if (call == QLatin1String(DVBViewerCall::ChannelList)) {
        // The row count is reported next to the rows themselves.
        journal.insert(QStringLiteral("count"), FRows.size());
        Reply(socket, request, QJsonObject{{QStringLiteral("count"), FRows.size()}, {QStringLiteral("rows"), FRows}},
              QString(), journal);
    } else if (call == QLatin1String(DVBViewerCall::IsFavorite)) {
        const QString key = request.value(QStringLiteral("key")).toString();
        journal.insert(QStringLiteral("key"), key);
        // A COM boolean: -1 for yes.
        Reply(socket, request, FFavorites.contains(key) ? -1 : 0, QString(), journal);
    } else if (call == QLatin1String(DVBViewerCall::SendMessage)) {
        // Only a message matching the DVBViewer window class and title, plus the delete-EPG
        // message with both its parameters, counts. That one gets the configured result; every
        // other message gets 0.
        const bool isDeleteEPG =
            request.value(QStringLiteral("class")).toString() == QLatin1String(DVBViewerWindowClass) &&
            request.value(QStringLiteral("title")).toString() == QLatin1String(DVBViewerWindowTitle) &&
            request.value(QStringLiteral("message")).toInt() == DeleteEPGMessage &&
            request.value(QStringLiteral("wparam")).toInt() == DeleteEPGWParam &&
            request.value(QStringLiteral("lparam")).toInt() == DeleteEPGLParam;
        for (const char* field : {"class", "title", "message", "wparam", "lparam"})
            journal.insert(QLatin1String(field), request.value(QLatin1String(field)));
        journal.insert(QStringLiteral("deleteEPG"), isDeleteEPG);
        Reply(socket, request, isDeleteEPG ? FOptions.DeleteEPGResult : 0, QString(), journal);
    }
}

// Returns the programme count on success. Otherwise it returns an undefined value with error set,
// which Reply turns into a failed answer.
QJsonValue TStandin::ImportEPG(const QJsonObject& request, QString* error, QJsonObject* journal)
{
    QString document;
    // The document field is converted to Latin-1 bytes before DecodeUtf16Document reads it. A
    // decoding failure is therefore reported before the content check runs.
    if (!DecodeUtf16Document(request.value(QStringLiteral("document")).toString().toLatin1(), &document)) {
        *error = QStringLiteral("the document is not UTF-16 text");
        return QJsonValue();
    }
    journal->insert(QStringLiteral("characters"), document.size());
    TEPGDocumentSummary summary;
    if (!CheckEPGDocument(document, QStringLiteral("UTF-16"), &summary, error))
        return QJsonValue();
    // The refusal comes after the check, so a bad document still reports its own fault even with
    // RejectImport set.
    if (FOptions.RejectImport) {
        *error = QStringLiteral("the EPG import is refused");
        return QJsonValue();
    }
    journal->insert(QStringLiteral("programmes"), summary.Programmes);
    if (!FOptions.StoreFolder.isEmpty()) {
        // The counter is raised before use, giving epg-0001.xml, epg-0002.xml and so on. It also
        // advances when storing then fails.
        const QString fileName =
            FOptions.StoreFolder + QStringLiteral("/epg-%1.xml").arg(++FStoredDocuments, 4, 10, QLatin1Char('0'));
        QSaveFile file(fileName);
        // The file starts with the bytes FF FE, followed by the string's UTF-16 code units as they
        // lie in memory.
        QByteArray bytes("\xFF\xFE", 2);
        bytes += QByteArray(reinterpret_cast<const char*>(document.utf16()), document.size() * 2);
        // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed
        // write leaves no partial document under the final name.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            *error = QStringLiteral("cannot store the document: ") + file.errorString();
            return QJsonValue();
        }
        journal->insert(QStringLiteral("stored"), fileName);
    }
    return summary.Programmes;
}

void TStandin::Reply(QLocalSocket* socket, const QJsonObject& request, const QJsonValue& result, const QString& error,
                     QJsonObject journal)
{
    // The reply carries the request's id so the caller can match it. ok is true with result, or
    // false with error.
    QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))}};
    if (error.isEmpty()) {
        reply.insert(QStringLiteral("ok"), true);
        reply.insert(QStringLiteral("result"), result);
    } else {
        reply.insert(QStringLiteral("ok"), false);
        reply.insert(QStringLiteral("error"), error);
        // journal is a copy, so adding the error here leaves the caller's object untouched.
        journal.insert(QStringLiteral("error"), error);
    }
    Journal(journal);
    socket->write(EncodeDVBViewerFrame(reply));
    socket->flush();
}

void TStandin::CloseDVBViewer()
{
    // Every client with events attached hears of the close before the sockets go.
    for (auto it = FClients.constBegin(); it != FClients.constEnd(); ++it) {
        if (!it.value().Events)
            continue;
        it.key()->write(
            EncodeDVBViewerFrame(QJsonObject{{QStringLiteral("event"), QLatin1String(DVBViewerCloseEvent)}}));
        Journal({{QStringLiteral("call"), QStringLiteral("event")},
                 {QStringLiteral("event"), QLatin1String(DVBViewerCloseEvent)}});
    }
    for (auto it = FClients.constBegin(); it != FClients.constEnd(); ++it) {
        // Waits for each client's pending frames, including the close event and the SendCommand
        // reply. It waits in steps of up to a second until nothing is left or a wait fails.
        while (it.key()->bytesToWrite() > 0 && it.key()->waitForBytesWritten(1000)) {
        }
    }
    FServer.close();
    Journal({{QStringLiteral("call"), QStringLiteral("closed")}});
    // Quit is queued rather than called, so this call and Handle return into the event loop before
    // it stops.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

// Does nothing when no journal file was given. Otherwise it writes the entry as one compact JSON
// line with the current local time added, and flushes so each line is on disk at once.
void TStandin::Journal(const QJsonObject& entry)
{
    if (!FJournal.isOpen())
        return;
    QJsonObject line = entry;
    line.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    FJournal.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    FJournal.flush();
}

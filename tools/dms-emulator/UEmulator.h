#pragma once

#include <QAbstractHttpServer>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

class QHttpServerResponder;

// How a request is made to fail: "500" (internal server error), "404", "drop" (the connection is closed without
// a reply) or "malformed" (a reply the program cannot read).
struct TFailure
{
    QString Request;
    QString Kind;
};

struct TEmulatorOptions
{
    QString Version = QStringLiteral("3.1.0.1");
    QString Rights = QStringLiteral("full");
    QString User;
    QString Password;
    int ImportThreads = 2;
    int ImportPolls = 2; // polls of api/epgstatus.html after an upload that still see threads; -1: never done
    QStringList Targets;
    QList<TFailure> Failures;
    QString StoreFolder;
    QString JournalFile;
    // The reply of api/getchannelsxml.html with fav=1; empty: the server does not know the call (404).
    QString ChannelsFile;
    // Servers that end connections without a word: after each reply the connection is closed this many
    // milliseconds later (-1: kept open, 0: at once), and a connection without a request for IdleCloseMs is
    // closed (0: never). Replies never carry "Connection: close".
    int CloseAfterReplyMs = -1;
    int IdleCloseMs = 0;
};

// DVBViewer Media Server as far as the program uses it.
class TDMSEmulator final : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit TDMSEmulator(TEmulatorOptions options, QObject* parent = nullptr);
    bool OpenFiles(QString* error);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
        QByteArray ContentType = "text/xml; charset=utf-8";
        QString Note;
    };

    bool Authorised(const QHttpServerRequest& request, QString* state) const;
    QString FailureFor(const QString& request) const;
    TAnswer Answer(const QHttpServerRequest& request, const QString& path, const QString& failure);
    TAnswer Upload(const QHttpServerRequest& request);
    TAnswer EPGStatus(const QString& failure);
    TAnswer ChannelList(const QHttpServerRequest& request);
    void Journal(const QJsonObject& entry);
    void AfterReply(QTcpSocket* socket);
    void CloseLater(QTcpSocket* socket, int delayMs);
    void ArmIdleClose(QTcpSocket* socket);
    void ResetClosing(QTcpSocket* socket, const QJsonObject& request);

    TEmulatorOptions FOptions;
    QFile FJournal;
    // The channel list as asked with fav=1, and without the favourites root.
    QByteArray FChannels;
    QByteArray FChannelsWithoutFavourites;
    int FSequence = 0;
    int FStoredDocuments = 0;
    int FPollsLeft = 0;
};

// An HTML page whose title is the status, as the server answers a refusal.
QByteArray ErrorPage(int status, const QString& reason);

// A channel list without its favourites root: each root directly under the document element that holds a channel
// with a negative nr is cut out, the rest stays byte for byte. Empty, with error set, when the list is not
// well-formed XML.
QByteArray WithoutFavourites(const QByteArray& list, QString* error);

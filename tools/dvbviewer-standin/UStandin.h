#pragma once

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QSet>
#include <QString>

class QLocalSocket;

// How the question box is answered: "timeout" (the box closes by itself: 0), "no" (the button: 1) or "fail"
// (the call raises).
struct TOSDRule
{
    QString TitleContains;
    QString Answer;
};

struct TStandinOptions
{
    QString ProgramFolder;
    QString DataFolder;
    QString JournalFile;
    QString StoreFolder;
    QString OSDAnswer = QStringLiteral("timeout");
    QList<TOSDRule> OSDRules;
    int OSDDelayMs = 0;
    int DeleteEPGResult = 1;
    bool RejectImport = false;
};

// One DVBViewer as the program sees it through its automation server.
class TStandin final : public QObject
{
    Q_OBJECT

public:
    explicit TStandin(TStandinOptions options, QObject* parent = nullptr);

    // Reads the channel file and opens the socket; false with the reason when it cannot.
    bool Start(QString* error);

private:
    struct TClient
    {
        QByteArray Buffer;
        bool Events = false;
    };

    void NewConnection();
    void ReadRequests(QLocalSocket* socket);
    void Handle(QLocalSocket* socket, const QJsonObject& request);
    void Reply(QLocalSocket* socket, const QJsonObject& request, const QJsonValue& result, const QString& error,
               QJsonObject journal);
    QString AnswerFor(const QString& title) const;
    QJsonValue ImportEPG(const QJsonObject& request, QString* error, QJsonObject* journal);
    void CloseDVBViewer();
    void Journal(const QJsonObject& entry);

    TStandinOptions FOptions;
    QLocalServer FServer;
    QFile FJournal;
    QHash<QLocalSocket*, TClient> FClients;
    QJsonArray FRows;
    QSet<QString> FFavorites;
    int FStoredDocuments = 0;
};

// Reads <dataFolder>channels.json into channel-list rows and favourite keys. A missing file is an empty list.
bool LoadChannelFile(const QString& fileName, QJsonArray* rows, QSet<QString>* favorites, QString* error);

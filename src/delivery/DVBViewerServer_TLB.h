#pragma once

#include "core/UDVBViewerAccess.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>

#include <functional>

class QLocalSocket;
class QThread;

// The client of DVBViewer's automation server. It only attaches to a running DVBViewer, found through the local
// socket named after DVBViewer's class identifier, and never starts one except through Launch.
//
// A connection made with Connect belongs to the calling thread: that thread's calls use it, and DVBViewer's
// close event arrives on it (seen at the thread's next call or ProcessEvents, and setting ErrorType 7). Calls
// from threads without such a connection connect for the one call. Every call blocks until DVBViewer answers.
class TDVBViewer final : public TDVBViewerAccess
{
public:
    TDVBViewer();
    ~TDVBViewer() override;
    Q_DISABLE_COPY_MOVE(TDVBViewer)

    bool IsRunning() override;
    QString ProgramFolder() override;
    QString DataFolder() override;
    int ShowQuestionBox(const QString& title, const QString& line1, const QString& line2, int timeoutSeconds,
                        const QString& button) override;
    void SendCommand(int action) override;
    // Starts the program file with its parameters (split as a shell would) and waits, 200 ms at a time, until
    // DVBViewer runs; gives up after LaunchDVBViewerTimeOut * 5 waits.
    bool Launch(const QString& fileName, const QString& parameters, QString* error) override;

    void Connect() override;
    void Disconnect() override;
    bool IsConnected();
    // Handles what DVBViewer sent to this thread's connection without being asked (the close event).
    void ProcessEvents();
    // True once the close event arrived on this thread's connection.
    bool ClosedByDVBViewer() override;

    TDVBViewerChannelTable ChannelList() override;
    bool IsFavorite(const QString& favoriteKey) override;
    void ImportEPG(const QString& document) override;
    bool DeleteOldEPG() override;

    // How long DVBViewer may take to answer a call, beyond a question box's own time-out.
    int CallTimeoutMs = 30000;
    // The wait between two running tests while DVBViewer starts.
    int LaunchPollMs = 200;

private:
    struct TConnection;

    QJsonValue Call(const char* call, const QJsonObject& fields, int timeoutMs);
    TConnection* ThreadConnection();

    QMutex FLock;
    QHash<QThread*, TConnection*> FConnections;
};

// The close request of the install window: while DVBViewer runs, askOkCancel("Please close running
// DVBViewer.") is asked again; false as soon as it answers Cancel (false).
bool RequestDVBViewerClose(TDVBViewerAccess& dvbViewer, const std::function<bool(const QString&)>& askOkCancel);

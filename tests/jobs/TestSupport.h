#pragma once

#include "jobs/UVThread.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

// The application object every test of this program needs for event loops, threads and processes.
void EnsureApplication();

// Collects the lines and counts a worker hands over; an optional hook runs for every line.
class TLineCollector final : public TProgressObserver
{
public:
    void ShowLine(const QString& text) override;
    void ShowCount(uint64_t count) override { Counts.append(count); }
    void ShowProgress(const TProgress& progress) override
    {
        Progress.append(progress);
        if (OnProgress)
            OnProgress(progress);
    }
    void ShowStatus(const QString& text) override
    {
        Statuses.append(text);
        if (OnStatus)
            OnStatus(text);
    }

    QStringList Lines;
    QStringList Statuses;
    std::function<void(const QString&)> OnStatus;
    QList<uint64_t> Counts;
    QList<TProgress> Progress;
    std::function<void(const QString&)> OnLine;
    std::function<void(const TProgress&)> OnProgress;
};

// Starts the thread and runs the event loop until it has ended.
void RunToEnd(QThread& thread);
// Runs the event loop until done() holds.
void WaitFor(const std::function<bool()>& done);

// What the test server answers for one path.
struct TTestRoute
{
    int Status = 200;
    QByteArray Body;
    QByteArray ExtraHeaders; // complete header lines, each ended by CR LF
    int DropAfter = -1;      // close the connection after this many body bytes (the full length is announced)
    bool HoldOpen = false;   // send DropAfter bytes and then keep the connection open
};

// A small HTTP/1.1 server on 127.0.0.1, optionally with TLS, run by the test's event loop.
class TTestHttpServer final : public QTcpServer
{
public:
    explicit TTestHttpServer(bool tls = false);
    QString Url(const QString& path) const;

    QMap<QByteArray, TTestRoute> Routes;
    QList<QByteArray> RequestedPaths;
    QList<QByteArray> Requests; // request line and header lines
    QList<QByteArray> UserAgents;
    int Connections = 0;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void Answer(QTcpSocket* socket, const QByteArray& request);

    bool FTls;
    QSslConfiguration FSsl;
};

// A temporary data folder, announced to the program through TAVO_DATA_DIR for the life of the object.
class TTempDataFolder
{
public:
    TTempDataFolder();
    ~TTempDataFolder();
    QString Path() const { return FDir.path() + QLatin1Char('/'); }
    QString FilePath(const QString& name) const { return Path() + name; }
    // Writes a file; an executable script gets the owner's execute right.
    void WriteFile(const QString& name, const QByteArray& content, bool executable = false) const;
    QByteArray ReadFile(const QString& name) const;
    QStringList Files() const;

private:
    QTemporaryDir FDir;
    QByteArray FOldValue;
    bool FHadValue;
};

QString TestDataPath(const QString& name);

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

void EnsureApplication()
{
    // These are static because QCoreApplication keeps using argc and argv for its whole life,
    // which outlasts this call.
    static int argc = 1;
    static char arg0[] = "test_jobs";
    static char* argv[] = {arg0, nullptr};
    // A second call finds the existing instance and does nothing, so every fixture may call this.
    // The object is never deleted.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void TLineCollector::ShowLine(const QString& text)
{
    Lines.append(text);
    if (OnLine)
        OnLine(text);
}

// Polls done() every 5 ms inside a local loop and has no timeout, so a condition that never holds
// blocks the test forever. The check before exec skips the loop when done() already holds.
void WaitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    if (!done())
        loop.exec();
}

void RunToEnd(QThread& thread)
{
    // The finished connection uses the thread object, which lives in this thread, as context. The
    // flag is therefore set by WaitFor's loop, after run() has returned.
    bool ended = false;
    QObject::connect(&thread, &QThread::finished, &thread, [&] { ended = true; });
    // A TVisualThread is started through its own Start() rather than QThread::start().
    if (auto* visual = qobject_cast<TVisualThread*>(&thread))
        visual->Start();
    else
        thread.start();
    WaitFor([&] { return ended; });
    // finished can arrive before the thread has fully stopped, so wait() joins it before the
    // QThread may be destroyed.
    thread.wait();
}

QString TestDataPath(const QString& name)
{
    return QStringLiteral(TAVO_TEST_DATA "/jobs/") + name;
}

TTestHttpServer::TTestHttpServer(bool tls) : FTls(tls)
{
    // A fixture builds its server before its SetUp runs; without an application the server never accepts.
    EnsureApplication();
    if (FTls) {
        QFile cert(TestDataPath(QStringLiteral("test-server.crt")));
        QFile key(TestDataPath(QStringLiteral("test-server.key")));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        FSsl = QSslConfiguration::defaultConfiguration();
        FSsl.setLocalCertificate(QSslCertificate(cert.readAll()));
        FSsl.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    }
    listen(QHostAddress::LocalHost);
}

QString TTestHttpServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort())
        .arg(path);
}

void TTestHttpServer::incomingConnection(qintptr socketDescriptor)
{
    ++Connections;
    QTcpSocket* socket = nullptr;
    if (FTls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(FSsl);
        ssl->setSocketDescriptor(socketDescriptor);
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
    }
    // The buffer is shared by each readyRead of this connection, because a request head may arrive
    // in several pieces. Nothing is answered until the blank line that ends the head. Any request
    // body is not read.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = buffer->left(end);
        // Removes the head and its four terminator bytes, keeping later bytes for a following
        // request on a held-open connection.
        buffer->remove(0, end + 4);
        Answer(socket, request);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void TTestHttpServer::Answer(QTcpSocket* socket, const QByteArray& request)
{
    const QList<QByteArray> lines = request.split('\n');
    // The path is the second word of the request line, for example "/x" from "GET /x HTTP/1.1".
    const QByteArray path = lines.value(0).split(' ').value(1);
    RequestedPaths.append(path);
    Requests.append(request);
    for (const QByteArray& line : lines) {
        // Lines are split on LF only, so each keeps its CR. trimmed() removes it from the agent
        // after the 11 characters of "user-agent:".
        if (line.toLower().startsWith("user-agent:"))
            UserAgents.append(line.mid(11).trimmed());
    }
    // An unknown path gets status 404 with the body "not here".
    const TTestRoute route = Routes.value(path, TTestRoute{404, "not here"});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.Status) + " Test\r\n";
    // The full body length is announced even when DropAfter cuts the body short, so the client
    // sees a truncated response.
    head += "Content-Length: " + QByteArray::number(route.Body.size()) + "\r\n";
    head += route.ExtraHeaders;
    if (!route.HoldOpen)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    if (route.DropAfter >= 0) {
        socket->write(route.Body.left(route.DropAfter));
        if (!route.HoldOpen)
            socket->disconnectFromHost();
        return;
    }
    socket->write(route.Body);
    // A full body always ends with a disconnect, even when HoldOpen is set; HoldOpen only leaves
    // out the Connection header here.
    socket->disconnectFromHost();
}

TTempDataFolder::TTempDataFolder()
    : FOldValue(qgetenv("TAVO_DATA_DIR")), FHadValue(qEnvironmentVariableIsSet("TAVO_DATA_DIR"))
{
    qputenv("TAVO_DATA_DIR", FDir.path().toUtf8());
}

TTempDataFolder::~TTempDataFolder()
{
    if (FHadValue)
        qputenv("TAVO_DATA_DIR", FOldValue);
    else
        qunsetenv("TAVO_DATA_DIR");
}

void TTempDataFolder::WriteFile(const QString& name, const QByteArray& content, bool executable) const
{
    QFile file(FilePath(name));
    // Creates missing parent folders, so a name may contain subfolders.
    QDir().mkpath(QFileInfo(file).absolutePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

QByteArray TTempDataFolder::ReadFile(const QString& name) const
{
    QFile file(FilePath(name));
    // A missing file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TTempDataFolder::Files() const
{
    // Lists only plain files of the top folder, hidden ones included, sorted by name. Files in
    // subfolders are not listed.
    return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

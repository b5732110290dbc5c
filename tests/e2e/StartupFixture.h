#pragma once
// A private data folder, runtime folder and power-command recorder for running the real program silently.

#include "TavoRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

inline const QString Tavo = QStringLiteral(TAVO_BIN_DIR "/tavo");
inline const QByteArray OldGuide = "<tv>the guide of yesterday</tv>\n";

// A python3 server script of these tests that prints "READY PORT" once it listens; ended when the object goes.
class TScriptServer
{
public:
    ~TScriptServer()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }

    // The port it listens on; 0 when it did not start.
    int Start(const QString& script, const QStringList& arguments)
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
        if (!FProcess.waitForStarted())
            return 0;
        while (!FProcess.canReadLine() && FProcess.waitForReadyRead(10000)) {
        }
        const QByteArray ready = FProcess.readLine().trimmed();
        return ready.startsWith("READY ") ? ready.mid(6).toInt() : 0;
    }

private:
    QProcess FProcess;
};

// tests/e2e/slow_server.py in one of its modes.
class TSlowServer
{
public:
    int Start(const QString& mode, const QString& file = QString(), const QStringList& extra = {})
    {
        QStringList arguments{mode};
        if (!file.isEmpty())
            arguments << file;
        return FServer.Start(QStringLiteral(TAVO_E2E_SOURCE_DIR "/slow_server.py"), arguments + extra);
    }

private:
    TScriptServer FServer;
};

// How a run of the program ended, and what it wrote to stderr.
struct TConsoleRun
{
    int ExitCode = -1;
    QByteArray Stderr;
};

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(DataFolder());
        QDir().mkpath(RuntimeFolder());
        QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString script = dir.filePath(QStringLiteral("power.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$@\" >> '" + dir.filePath(QStringLiteral("power.txt")).toUtf8() + "'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVO_DATA_DIR"), DataFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        env.insert(QStringLiteral("TAVO_POWER_COMMAND"), script);
        env.insert(QStringLiteral("TAVO_TIMER_TICK_MS"), QStringLiteral("20"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    }

    QString DataFolder() const { return dir.filePath(QStringLiteral("data")); }
    QString RuntimeFolder() const { return dir.filePath(QStringLiteral("run")); }
    QString DataFile(const char* name) const { return DataFolder() + QLatin1Char('/') + QLatin1String(name); }

    void StartTavo(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(Tavo, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    int RunTavo(const QStringList& arguments) { return RunTavoProcess(Tavo, env, arguments, 20000); }

    // Runs tavo to its end, keeping what it writes to stderr (its output still goes to the test's).
    TConsoleRun RunTavoReadingStderr(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(Tavo, arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "tavo did not end";
            return {};
        }
        return {process.exitCode(), process.readAllStandardError()};
    }

    // The messages of the log, without their timestamps (which must all be there).
    QStringList LogMessages() const { return LogFileMessages(DataFile("Tavo.LOG"), true); }

    void WriteConfig(const QByteArray& text)
    {
        QFile f(DataFile("Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QByteArray ReadFile(const QString& name) const
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void WriteInstalledConfig(const QByteArray& extra = QByteArray())
    {
        WriteConfig(
            "[Globals]\r\nDVBViewerFileName=/opt/DVBViewer/dvbviewer\r\nDVBViewerDataFolder=/opt/DVBViewer/\r\n" +
            extra);
    }

    // One job that downloads the URL into guide.xml, which holds yesterday's guide.
    void WriteDownloadJob(const QString& url)
    {
        WriteInstalledConfig("EPGDestination=1\r\n\r\n[Job0]\r\nGrabber=" + url.toUtf8() +
                             "\r\nXMLTVData=guide.xml\r\n");
        WriteFile(DataFile("guide.xml"), OldGuide);
    }

    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // What the power command was called with, one call a line.
    QByteArray PowerCalls() const { return ReadFile(dir.filePath(QStringLiteral("power.txt"))).trimmed(); }

    // The single-instance lock of the data folder.
    QString LockFile() const { return DataFile("Tavo123456789.lock"); }

    // Waits until the file exists; false when it did not appear within the time.
    static bool WaitForFile(const QString& name, int milliseconds = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(name)) {
            if (clock.elapsed() > milliseconds)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

#pragma once

// Starts the two stand-ins of the outside products as real processes for a test and reads their journals.

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

inline const QString DMSEmulatorProgram = QStringLiteral(TAVO_BIN_DIR "/dms-emulator");
inline const QString StandinProgram = QStringLiteral(TAVO_BIN_DIR "/dvbviewer-standin");
inline const QString DeliveryData = QStringLiteral(TAVO_TEST_DATA "/delivery/");

// One tool process; it is ended when the object goes.
class TToolProcess
{
public:
    ~TToolProcess() { Stop(); }

    // Starts the program and waits for its "Listening on " line; returns the rest of that line (empty on failure).
    QString Start(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(program, arguments);
        if (!FProcess.waitForStarted(10000))
            return QString();
        while (!FProcess.canReadLine()) {
            if (!FProcess.waitForReadyRead(10000)) {
                ADD_FAILURE() << program.toStdString()
                              << " did not start: " << FProcess.readAllStandardError().toStdString();
                return QString();
            }
        }
        const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
        const QString prefix = QStringLiteral("Listening on ");
        return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
    }

    // True when the process ended by itself within the time.
    bool WaitForEnd(int milliseconds = 10000)
    {
        return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(milliseconds);
    }

    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    QProcess& Process() { return FProcess; }

private:
    QProcess FProcess;
};

inline QList<QJsonObject> ReadJournal(const QString& fileName)
{
    QList<QJsonObject> entries;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

// The journal entries of one call (stand-in) or one path (emulator).
inline QList<QJsonObject> EntriesOf(const QList<QJsonObject>& journal, const QString& key, const QString& value)
{
    QList<QJsonObject> found;
    for (const QJsonObject& entry : journal) {
        if (entry.value(key).toString() == value)
            found.append(entry);
    }
    return found;
}

inline QByteArray ReadFixture(const QString& name)
{
    QFile file(DeliveryData + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return file.readAll();
}

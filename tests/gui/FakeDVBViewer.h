/*
 * Records what the windows do with the access object and answers from public fields that a test
 * sets. The constructor registers the object as the global access and the destructor clears it, so
 * it must outlive every window that uses it. Launch records the file name, runs OnLaunch, then
 * fails with an error text or marks the program running; the close command clears Running.
 */
#pragma once

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"

#include <QList>
#include <QStringList>

#include <functional>

// DVBViewer as far as the windows ask it: started, asked for its folders, sent commands.
class TFakeDVBViewer final : public TDVBViewerAccess
{
public:
    TFakeDVBViewer() { SetDVBViewerAccess(this); }
    ~TFakeDVBViewer() override { SetDVBViewerAccess(nullptr); }

    bool IsRunning() override { return Running; }
    QString ProgramFolder() override { return Folder; }
    int ShowQuestionBox(const QString&, const QString&, const QString&, int, const QString&) override { return 0; }
    void SendCommand(int action) override
    {
        if (FailCommands)
            throw TavoException(QStringLiteral("not reachable"));
        Commands.append(action);
        if (action == DVBViewerCmdClose)
            Running = false;
    }
    bool Launch(const QString& fileName, const QString&, QString* error) override
    {
        Launched.append(fileName);
        // OnLaunch runs before the failure check, so a test can act during a launch that then
        // fails.
        if (OnLaunch)
            OnLaunch();
        if (FailLaunch) {
            *error = QStringLiteral("not found");
            return false;
        }
        Running = true;
        return true;
    }
    QString DataFolder() override
    {
        if (FailDataFolder)
            throw TavoException(QStringLiteral("no interface"));
        return Data;
    }

    bool Running = false;
    bool FailLaunch = false;
    bool FailDataFolder = false;
    bool FailCommands = false;
    QString Folder = QStringLiteral("/opt/dvbviewer/");
    QString Data = QStringLiteral("/home/user/.dvbviewer/");
    QStringList Launched;
    // Runs inside Launch, while the caller waits for DVBViewer.
    std::function<void()> OnLaunch;
    QList<int> Commands;
};

#pragma once

#include "app/UCommandLine.h"
#include "app/USilentRun.h"

#include <QString>
#include <QStringList>

class TSecretStore;

// The windows that start-up needs. The interactive program supplies them; a run without them (no desktop,
// or a silent run) shows nothing.
class TStartupUi
{
public:
    virtual ~TStartupUi() = default;
    virtual void ShowErrorBox(const QString& text) = 0;
    virtual void ShowInformationBox(const QString& text) = 0;
    virtual void CreateHelpManager() = 0;
    virtual void ApplyDefaultFont() = 0;
    // Creates the main window and the progress dialog of an interactive run.
    virtual void CreateMainWindow() = 0;
    // The install window: true with DVBViewer's data folder and program file when confirmed.
    virtual bool RunInstallWindow(QString& dataFolder, QString& fileName) = 0;
    virtual void ShowMainWindow() = 0;
    virtual void ShowTrayIcon() = 0;
};

inline constexpr const char* SingleInstanceName = "Tavo123456789";

struct TStartupOptions
{
    QStringList Arguments;    // the whole command line, program name first
    TStartupUi* Ui = nullptr; // null: nothing is ever shown
    TSecretStore* Secrets = nullptr;
    TSilentServices Services;
};

// Runs the program from start-up to its end and returns the process exit code: 0 for a run without
// error, 1 otherwise. The application object must exist.
int RunTavo(const TStartupOptions& options);

#pragma once

#include "app/UCommandLine.h"
#include "app/UOptionsValues.h"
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
    // The install window: true with the user's choice when confirmed, DVBViewer on this computer or the media
    // server.
    virtual bool RunInstallWindow(TInstallChoice& choice) = 0;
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

// The exit codes of the program. A run stopped by SIGTERM, SIGINT or SIGHUP ends with 128 + the signal's number
// (143, 130, 129); the interactive program then saves its settings first, as when its window is closed.
enum TExitCode : int {
    ecSuccess = 0,
    ecFailed = 1,                // the run, or its start, failed
    ecIllegalCommandLine = 2,    // nothing ran
    ecAlreadyRunning = 3,        // another Tavo works on the same data folder; nothing ran
    ecDataFolderNotWritable = 4, // the data folder cannot be written; nothing ran
};

// How long a silent run stopped by the system may take to end on its own before it is ended at once.
inline constexpr int StopGraceMilliseconds = 5000;

// Sends Qt's own messages to the log of the run instead of stderr, whose every line a scheduler passes on:
// warnings and worse as "Qt: ..." lines, debug and info messages not at all. Those that come before the log
// starts wait for it. For silent runs; call before the application object is created.
void RouteQtMessagesToLog();

// The one line a silent run leaves on stderr at its end:
// "tavo: <mode>: <result>, exit code <n>[: <error text>][; report mail <sent|failed|off>]".
// The error text is the first line of errorText; reportMail is empty when no report was due.
QString RunResultLine(const QString& mode, int exitCode, const QString& result, const QString& errorText,
                      const QString& reportMail);

// Runs the program from start-up to its end and returns the process exit code (TExitCode, or the code of a
// stop by a signal). The application object must exist.
int RunTavo(const TStartupOptions& options);

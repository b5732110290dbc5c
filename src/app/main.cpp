#include "app/UCommandLine.h"
#include "app/UStartup.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "delivery/DVBViewerServer_TLB.h"
#include "delivery/UThreads.h"
#include "jobs/UGrabSequence.h"
#include "pairing/UChannels.h"

#ifdef TAVO_WITH_GUI
#include "ui/UStartupUi.h"
#include <QApplication>
#endif
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

bool DesktopAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
}

QThread* CreateSilentImportThread(const QList<TImportFile>& files)
{
    QStringList names;
    QList<int32_t> jobs;
    for (const TImportFile& file : files) {
        names.append(file.FileName);
        jobs.append(file.JobIndex);
    }
    return CreateImportEPGThread(nullptr, names, jobs);
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine commandLine = ParseCommandLine(arguments.mid(1));
    const bool interactive = commandLine.Legal && commandLine.Mode == TRunMode::rmSetUp;

    // DVBViewer's automation client serves the end action, the on-screen messages and the import.
    TDVBViewer dvbViewer;
    SetDVBViewerAccess(&dvbViewer);

    TStartupOptions options;
    options.Arguments = arguments;
    // The secrets of the settings, and the grab runs of the silent modes.
    TCryptVarsTavo secrets(DataFolder() + QLatin1String(EncFileName));
    options.Secrets = &secrets;
    options.Services.RunGrabSequence = &RunGrabSequence;
    options.Services.CreateImportThread = &CreateSilentImportThread;
    options.Services.ClearChannelLists = [] {
        ClearChannelPairs();
        ClearDVBVChannels();
    };
#ifdef TAVO_WITH_GUI
    if (interactive && !DesktopAvailable()) {
        std::fputs("Tavo: the interactive program needs a display (DISPLAY or WAYLAND_DISPLAY is not set).\n", stderr);
        return 1;
    }
    // Silent runs work without a display; with one they show their tray icon.
    if (interactive || DesktopAvailable()) {
        QApplication app(argc, argv);
        TWidgetStartupUi ui;
        options.Ui = &ui;
        return RunTavo(options);
    }
#else
    Q_UNUSED(interactive);
    Q_UNUSED(DesktopAvailable);
#endif
    QCoreApplication app(argc, argv);
    return RunTavo(options);
}

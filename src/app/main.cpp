#include "app/UCommandLine.h"
#include "app/USetSecretCommand.h"
#include "app/UStartup.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "delivery/DVBViewerServer_TLB.h"
#include "delivery/UThreads.h"
#include "delivery/uHTTPpost.h"
#include "jobs/UGrabSequence.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingThread.h"

#include "platform/UPlatform.h"

#ifdef TAVO_WITH_GUI
#include "ui/UStartupUi.h"
#include <QApplication>
#endif
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>

namespace {

#ifdef TAVO_WITH_GUI
// Creates the GUI application on the display, or off-screen when the display cannot be opened. Returns
// whether the display was opened; the environment of the programs this one starts stays as it was.
bool CreateGuiApplication(std::unique_ptr<QApplication>& app, int& argc, char* argv[], bool quiet)
{
    const bool asked = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray previous = qgetenv("QT_QPA_PLATFORM");
    const bool offscreenAsked = previous.split(';').contains(FallbackDisplayPlatform);
    qputenv("QT_QPA_PLATFORM", DisplayPlatformsWithFallback());
    // A silent run reports a missing display in its log, not in the scheduler's mail.
    if (quiet)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.*=false"));
    app = std::make_unique<QApplication>(argc, argv);
    if (quiet)
        QLoggingCategory::setFilterRules(QString());
    if (asked)
        qputenv("QT_QPA_PLATFORM", previous);
    else
        qunsetenv("QT_QPA_PLATFORM");
    return offscreenAsked || QGuiApplication::platformName() != QLatin1String(FallbackDisplayPlatform);
}
#endif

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

QThread* CreateSilentPairingThread(const QList<TImportFile>& files)
{
    auto* thread = new TPairingThread(nullptr);
    thread->ReadMediaServerChannels = MediaServerChannelListReader();
    thread->RemoveInvalidPairings = false;
    for (const TImportFile& file : files)
        thread->AddFileNameAndJobNo(file.FileName, file.JobIndex);
    return thread;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    switch (CommandLineRequest(arguments.mid(1))) {
    case TCommandLineRequest::crHelp:
        std::fputs(UsageText().toLocal8Bit().constData(), stdout);
        return ecSuccess;
    case TCommandLineRequest::crVersion:
        std::printf("%s\n", VersionText().toLocal8Bit().constData());
        return ecSuccess;
    case TCommandLineRequest::crRun:
        break;
    }
    if (AsksToSetSecret(arguments.mid(1))) {
        QCoreApplication app(argc, argv);
        return RunSetSecret(arguments.mid(1));
    }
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
    options.Services.StopGrabSequence = &StopGrabSequence;
    options.Services.CreateImportThread = &CreateSilentImportThread;
    options.Services.CreatePairingThread = &CreateSilentPairingThread;
    options.Services.ClearChannelLists = [] {
        ClearChannelPairs();
        ClearDVBVChannels();
    };
    // Whatever a silent run writes to stderr reaches the scheduler's mail: Qt's own messages go to the log.
    if (!interactive)
        RouteQtMessagesToLog();
#ifdef TAVO_WITH_GUI
    if (interactive && !DisplayNamed()) {
        std::fputs("Tavo: the interactive program needs a display (DISPLAY or WAYLAND_DISPLAY is not set).\n", stderr);
        return ecFailed;
    }
    // Silent runs work without a display; where one can be opened they show their tray icon.
    if (interactive || DisplayNamed()) {
        std::unique_ptr<QApplication> app;
        const bool displayOpened = CreateGuiApplication(app, argc, argv, !interactive);
        if (interactive && !displayOpened) {
            std::fprintf(stderr, "Tavo: the display \"%s\" cannot be opened.\n",
                         qEnvironmentVariableIsEmpty("DISPLAY") ? qgetenv("WAYLAND_DISPLAY").constData()
                                                                : qgetenv("DISPLAY").constData());
            return ecFailed;
        }
        std::unique_ptr<TWidgetStartupUi> ui;
        if (displayOpened) {
            ui = std::make_unique<TWidgetStartupUi>();
            options.Ui = ui.get();
        }
        return RunTavo(options);
    }
#else
    Q_UNUSED(interactive);
#endif
    QCoreApplication app(argc, argv);
    return RunTavo(options);
}

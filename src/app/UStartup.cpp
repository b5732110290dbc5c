#include "app/UStartup.h"

#include "app/UEmail.h"
#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "core/UTranslations.h"
#include "platform/UPlatform.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

const QString Globals = QString::fromLatin1(GlobalsSection);

class TStartup
{
public:
    explicit TStartup(const TStartupOptions& options) : FOptions(options) {}

    int Run();

private:
    bool OpenSettings();
    bool LoadTranslationStore();
    bool TakeSingleInstance();
    bool LoadSettingsAndJobs();
    bool CheckInstalled();
    bool StartRunMode();
    void Finish();
    void ShowError(const QString& text);
    void InstallStopSignals();
    void StopBySignal(int signal);
    void LogStopSignal(int signal);
    int MaxLogSizeIndex();

    const TStartupOptions& FOptions;
    TSettings FStore;
    QString FDataFolder;
    bool FSettingsLoaded = false;
    bool FFailed = false;
    bool FStopLogged = false;
    std::unique_ptr<TSingleInstance> FInstance;
    std::unique_ptr<TSilentRun> FSilentRun;
};

void TStartup::ShowError(const QString& text)
{
    if (!Silent && FOptions.Ui)
        FOptions.Ui->ShowErrorBox(text);
}

bool TStartup::OpenSettings()
{
    FDataFolder = DataFolder();
    try {
        if (!InstallDefaultDataFiles(FDataFolder))
            throw EFileError(QStringLiteral("Cannot create ") + FDataFolder);
        FStore.Open(FDataFolder);
    } catch (const std::exception&) {
        ShowError(QStringLiteral("Could not access Data Folder/Config.ini"));
        return false;
    }
    return true;
}

void TStartup::InstallStopSignals()
{
    TStopSignalHandlers handlers;
    handlers.Stop = [this](int signal) { StopBySignal(signal); };
    // The main thread is stuck (a server that does not answer while the end action mails the report, say):
    // the log is written from the watcher, and the process ends.
    // It holds copies only: it may run while this object is being destroyed.
    handlers.Overdue = [folder = FDataFolder, sizeIndex = MaxLogSizeIndex()](int signal) {
        LogMessage(QStringLiteral("ERROR: The run did not end within %1 s after %2 and is ended now")
                       .arg(StopGraceMilliseconds / 1000)
                       .arg(StopSignalName(signal)));
        FinishLog(folder, sizeIndex);
    };
    handlers.GraceMs = StopGraceMilliseconds;
    InstallStopSignalHandlers(std::move(handlers));
}

void TStartup::LogStopSignal(int signal)
{
    if (FStopLogged)
        return;
    FStopLogged = true;
    LogMessage(QStringLiteral("ERROR: ") + StopSignalName(signal) + QStringLiteral(" received: the run stops"));
}

void TStartup::StopBySignal(int signal)
{
    LogStopSignal(signal);
    if (FSilentRun)
        FSilentRun->StopBySignal(StopSignalName(signal));
    else
        QCoreApplication::quit();
}

int TStartup::MaxLogSizeIndex()
{
    return FSettingsLoaded ? GlobalSettings().MaxLOGSizeIndex
                           : FStore.ReadInteger(Globals, QStringLiteral("MaxLOGSizeIndex"), 5);
}

bool TStartup::LoadTranslationStore()
{
    const QString fileName =
        FStore.ReadString(Globals, QStringLiteral("OSDMessageLanguage"), QStringLiteral("English.xml"));
    try {
        LoadTranslations(LanguageFolder(), fileName);
    } catch (const std::exception&) {
        const QString text = QStringLiteral("Failed to load global Translation file: ") + fileName;
        LogMessage(text);
        ShowError(QStringLiteral("Tavo: ") + text);
        return false;
    }
    return true;
}

bool TStartup::TakeSingleInstance()
{
    FInstance = std::make_unique<TSingleInstance>(FDataFolder, QString::fromLatin1(SingleInstanceName));
    if (FInstance->TryAcquire()) {
        // The log file is this run's now: its lines go there as they come, and stay when the run is killed.
        OpenLogFile(FDataFolder);
        return true;
    }
    if (FOptions.Arguments.size() <= 1 && FOptions.Ui)
        FOptions.Ui->ShowInformationBox(QStringLiteral("An instance of Tavo is allready running."));
    else if (Silent)
        std::fputs("Tavo: another Tavo is working on this data folder; this run ends.\n", stderr);
    // The running instance owns the log file; this one leaves no trace.
    DiscardLog();
    return false;
}

bool TStartup::LoadSettingsAndJobs()
{
    try {
        LoadAllSettings(FStore, GlobalSettings(), XMLTVJobList(), FOptions.Secrets);
        FSettingsLoaded = true;
        if (!Silent && FOptions.Ui)
            FOptions.Ui->CreateMainWindow();
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') + ExceptionMessage(e);
        LogMessage(text);
        ShowError(text);
        FSettingsLoaded = false;
        return false;
    }
    return true;
}

bool TStartup::CheckInstalled()
{
    TGlobalSettings& settings = GlobalSettings();
    // The media server is reached over the network: a set-up for it needs no DVBViewer on this machine.
    if (settings.EPGDestination == 1 ||
        (!settings.DVBViewerFileName.isEmpty() && !settings.DVBViewerDataFolder.isEmpty()))
        return true;
    if (Silent) {
        LogMessage(QStringLiteral("ERROR: Tavo not properly installed"));
        return false;
    }
    QString dataFolder;
    QString fileName;
    if (!FOptions.Ui || !FOptions.Ui->RunInstallWindow(dataFolder, fileName))
        return false;
    settings.DVBViewerDataFolder = dataFolder;
    settings.DVBViewerFileName = fileName;
    return true;
}

// Returns true when the event loop must run.
bool TStartup::StartRunMode()
{
    if (RunMode == TRunMode::rmSetUp) {
        if (!FOptions.Ui)
            return false;
        FOptions.Ui->ShowMainWindow();
        return true;
    }
    TSilentServices services = FOptions.Services;
    if (FOptions.Ui && !services.ShowTrayIcon)
        services.ShowTrayIcon = [ui = FOptions.Ui] { ui->ShowTrayIcon(); };
    if (!services.SendEmailReport)
        services.SendEmailReport = [](const QString& errString) { SendEMailNotification(errString, GlobalSettings()); };
    if (!services.StopGrabSequence)
        services.StopGrabSequence = [] {};
    FSilentRun = std::make_unique<TSilentRun>(services);
    QObject::connect(FSilentRun.get(), &TSilentRun::Finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const int tick = qEnvironmentVariableIntValue("TAVO_TIMER_TICK_MS");
    if (tick > 0)
        FSilentRun->SetTickInterval(tick);

    switch (RunMode) {
    case TRunMode::rmGrabThenImport:
    case TRunMode::rmGrab:
        return FSilentRun->SilentGrabEPG();
    case TRunMode::rmImport:
        return FSilentRun->SilentImportEPG();
    case TRunMode::rmWakeUp:
        FSilentRun->InitializeSuspendTimer();
        return true;
    case TRunMode::rmAutoPair:
        return FSilentRun->SilentAutoPair();
    case TRunMode::rmSetUp:
        break;
    }
    return false;
}

void TStartup::Finish()
{
    // A silent run that ended its end action with an error text failed, whatever ErrorType says.
    if (FSilentRun && !FSilentRun->EndActionError.isEmpty())
        FFailed = true;
    FSilentRun.reset();
    if (const int signal = ReceivedStopSignal())
        LogStopSignal(signal);
    if (!Silent && FSettingsLoaded) {
        try {
            SaveAllSettings(FStore, GlobalSettings(), XMLTVJobList(), FOptions.Secrets);
        } catch (const std::exception& e) {
            ShowError(ExceptionMessage(e));
        }
    }
    FinishLog(FDataFolder, MaxLogSizeIndex());
    if (!Silent && FSettingsLoaded) {
        try {
            FStore.Save();
        } catch (const std::exception&) {
            ShowError(QStringLiteral("Failed to Save Config File"));
        }
    }
}

int TStartup::Run()
{
    const QStringList parameters = FOptions.Arguments.mid(1);
    const TCommandLine commandLine = ParseCommandLine(parameters);
    RunMode = commandLine.Mode;
    EndAction = commandLine.EndAction;
    WakeUpMinutes = commandLine.WakeUpMinutes;
    Silent = !commandLine.Legal || commandLine.Mode != TRunMode::rmSetUp;

    if (!OpenSettings())
        return ecFailed;
    if (Silent && !StartLog(FStore.ReadBool(Globals, QStringLiteral("CreateLOGFile"), true)))
        return ecFailed;
    if (Silent && commandLine.Legal)
        InstallStopSignals();
    LogMessage(QString());
    LogMessage(QString(70, QLatin1Char('-')));
    LogMessage(ProcessCommandLine(FOptions.Arguments));

    bool runLoop = false;
    if (!commandLine.Legal) {
        LogMessage(QStringLiteral("ERROR: Illegal Command Line Parameters"));
        std::fprintf(stderr, "Tavo: illegal command line: %s\nTry 'tavo --help'.\n",
                     commandLine.Reason.toLocal8Bit().constData());
        Finish();
        return ecIllegalCommandLine;
    } else {
        if (!Silent && FOptions.Ui)
            FOptions.Ui->CreateHelpManager();
        if (!LoadTranslationStore())
            FFailed = true;
        else if (!TakeSingleInstance())
            return ecAlreadyRunning;
        if (!FFailed && FOptions.Ui)
            FOptions.Ui->ApplyDefaultFont();
        QCoreApplication::setApplicationName(QStringLiteral("Tavo"));
        FFailed = FFailed || !LoadSettingsAndJobs() || !CheckInstalled();
        if (!FFailed)
            runLoop = StartRunMode() && !(FSilentRun && FSilentRun->HasFinished());
    }
    if (runLoop)
        QCoreApplication::exec();
    Finish();
    if (const int signal = ReceivedStopSignal())
        return StopSignalExitCode(signal);
    return FFailed || ErrorType != 0 ? ecFailed : ecSuccess;
}

} // namespace

int RunTavo(const TStartupOptions& options)
{
    TStartup startup(options);
    return startup.Run();
}

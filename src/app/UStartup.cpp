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

    const TStartupOptions& FOptions;
    TSettings FStore;
    QString FDataFolder;
    bool FSettingsLoaded = false;
    bool FFailed = false;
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
    FInstance = std::make_unique<TSingleInstance>(QString::fromLatin1(SingleInstanceName));
    if (FInstance->TryAcquire())
        return true;
    if (FOptions.Arguments.size() <= 1 && FOptions.Ui)
        FOptions.Ui->ShowInformationBox(QStringLiteral("An instance of Tavo is allready running."));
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
    if (!settings.DVBViewerFileName.isEmpty() && !settings.DVBViewerDataFolder.isEmpty())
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
    if (!Silent && FSettingsLoaded) {
        try {
            SaveAllSettings(FStore, GlobalSettings(), XMLTVJobList(), FOptions.Secrets);
        } catch (const std::exception& e) {
            ShowError(ExceptionMessage(e));
        }
    }
    const int maxLogSizeIndex = FSettingsLoaded ? GlobalSettings().MaxLOGSizeIndex
                                                : FStore.ReadInteger(Globals, QStringLiteral("MaxLOGSizeIndex"), 5);
    FinishLog(FDataFolder, maxLogSizeIndex);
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
        return 1;
    if (Silent && !StartLog(FStore.ReadBool(Globals, QStringLiteral("CreateLOGFile"), true)))
        return 1;
    LogMessage(QString());
    LogMessage(QString(70, QLatin1Char('-')));
    LogMessage(ProcessCommandLine(FOptions.Arguments));

    bool runLoop = false;
    if (!commandLine.Legal) {
        LogMessage(QStringLiteral("ERROR: Illegal Command Line Parameters"));
        FFailed = true;
    } else {
        if (!Silent && FOptions.Ui)
            FOptions.Ui->CreateHelpManager();
        if (!LoadTranslationStore())
            FFailed = true;
        else if (!TakeSingleInstance())
            return 1;
        if (!FFailed && FOptions.Ui)
            FOptions.Ui->ApplyDefaultFont();
        QCoreApplication::setApplicationName(QStringLiteral("Tavo"));
        FFailed = FFailed || !LoadSettingsAndJobs() || !CheckInstalled();
        if (!FFailed)
            runLoop = StartRunMode();
    }
    if (runLoop)
        QCoreApplication::exec();
    Finish();
    return FFailed || ErrorType != 0 ? 1 : 0;
}

} // namespace

int RunTavo(const TStartupOptions& options)
{
    TStartup startup(options);
    return startup.Run();
}

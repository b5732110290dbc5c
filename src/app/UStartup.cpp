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
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString Globals = QString::fromLatin1(GlobalsSection);

// Qt's messages from before the log started; a few at most.
QMutex EarlyQtMessagesGuard;
QStringList EarlyQtMessages;
constexpr qsizetype MaxEarlyQtMessages = 20;

void QtMessageToLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return;
    case QtFatalMsg:
        // Qt ends the process right after this: the reason must be seen.
        std::fprintf(stderr, "Tavo: %s\n", message.toLocal8Bit().constData());
        return;
    case QtWarningMsg:
    case QtCriticalMsg:
        break;
    }
    const QString line = QStringLiteral("Qt: ") + message;
    if (LogActive()) {
        LogMessage(line);
        return;
    }
    QMutexLocker guard(&EarlyQtMessagesGuard);
    if (EarlyQtMessages.size() < MaxEarlyQtMessages)
        EarlyQtMessages.append(line);
}

void LogEarlyQtMessages()
{
    QMutexLocker guard(&EarlyQtMessagesGuard);
    for (const QString& line : std::as_const(EarlyQtMessages))
        LogMessage(line);
    EarlyQtMessages.clear();
}

class TStartup
{
public:
    explicit TStartup(const TStartupOptions& options) : FOptions(options) {}
    ~TStartup() { SetSettingsSaver({}); }

    int Run();

private:
    int RunSteps();
    void PrintRunResult(int exitCode);
    bool OpenSettings();
    bool LoadTranslationStore();
    int TakeSingleInstance();
    int DataFolderNotWritable(const QString& reason);
    void LogRunStart();
    bool LoadSettingsAndJobs();
    void WarnOfExposedSecrets();
    bool CheckInstalled();
    void SaveConfirmedChoice();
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
    // Why the data folder could not be created; empty when it was there or was made.
    QString FDataFolderError;
    bool FSettingsLoaded = false;
    bool FFailed = false;
    bool FStopLogged = false;
    // The run has said on stderr why it ends (an illegal command line, a data folder it cannot have).
    bool FEndLinePrinted = false;
    // Why the start failed, for the last line on stderr; the run's own error is FEndActionError.
    QString FErrorText;
    QString FEndActionError;
    std::optional<TReportMail> FReportMail;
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
        if (!InstallDefaultDataFiles(FDataFolder)) {
            FDataFolderError = FolderWriteError(FDataFolder);
            throw EFileError(QStringLiteral("Cannot create ") + FDataFolder);
        }
        FStore.Open(FDataFolder);
    } catch (const std::exception&) {
        if (FDataFolderError.isEmpty())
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
    handlers.Overdue = [folder = FDataFolder, sizeIndex = MaxLogSizeIndex(), mode = RunModeWord(RunMode)](int signal) {
        const QString text = QStringLiteral("The run did not end within %1 s after %2 and is ended now")
                                 .arg(StopGraceMilliseconds / 1000)
                                 .arg(StopSignalName(signal));
        LogMessage(QStringLiteral("ERROR: ") + text);
        FinishLog(folder, sizeIndex);
        const QString line = RunResultLine(mode, StopSignalExitCode(signal),
                                           QStringLiteral("stopped by ") + StopSignalName(signal), text, QString());
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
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
        // Every event loop ends, a modal window's too: the run then ends as when the main window is closed, its
        // settings and window places saved.
        QCoreApplication::exit(0);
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
        FErrorText = text;
        return false;
    }
    return true;
}

// Returns ecSuccess when this run holds the data folder, else the exit code it ends with.
int TStartup::TakeSingleInstance()
{
    FInstance = std::make_unique<TSingleInstance>(FDataFolder, QString::fromLatin1(SingleInstanceName));
    if (FInstance->TryAcquire()) {
        // The log file is this run's now: its lines go there as they come, and stay when the run is killed.
        OpenLogFile(FDataFolder);
        return ecSuccess;
    }
    // A lock file that cannot be made is no other Tavo: the folder cannot be written at all.
    if (FInstance->Error() != QLockFile::LockFailedError) {
        const QString reason = FolderWriteError(FDataFolder);
        if (!reason.isEmpty() || !QFileInfo(FDataFolder).isWritable())
            return DataFolderNotWritable(reason.isEmpty() ? QStringLiteral("Permission denied") : reason);
    }
    if (FOptions.Arguments.size() <= 1 && FOptions.Ui)
        FOptions.Ui->ShowInformationBox(QStringLiteral("An instance of Tavo is allready running."));
    else if (Silent) {
        std::fputs("Tavo: another Tavo is working on this data folder; this run ends.\n", stderr);
        FEndLinePrinted = true;
    }
    // The running instance owns the log file; this one leaves no trace.
    DiscardLog();
    return ecAlreadyRunning;
}

// Nothing runs. A silent run says so on stderr and leaves its log in a folder of the user's own elsewhere,
// unless the log is switched off.
int TStartup::DataFolderNotWritable(const QString& reason)
{
    const QString text =
        QStringLiteral("data folder %1 cannot be written (%2)").arg(QDir::toNativeSeparators(FDataFolder), reason);
    if (!Silent) {
        if (FOptions.Ui)
            FOptions.Ui->ShowErrorBox(QStringLiteral("Tavo: the ") + text);
        return ecDataFolderNotWritable;
    }
    std::fprintf(stderr, "Tavo: the %s; this run ends.\n", text.toLocal8Bit().constData());
    FEndLinePrinted = true;
    // The settings could not be read when the folder is missing: the log is then written as by default.
    if (!FDataFolderError.isEmpty() && StartLog(true))
        LogRunStart();
    const QString folder = LogActive() ? FallbackLogFolder() : QString();
    if (folder.isEmpty()) {
        DiscardLog();
        return ecDataFolderNotWritable;
    }
    LogMessage(QStringLiteral("ERROR: The ") + text + QStringLiteral("; this run ends"));
    FinishLog(folder, MaxLogSizeIndex());
    return ecDataFolderNotWritable;
}

void TStartup::LogRunStart()
{
    LogMessage(QString());
    LogMessage(QString(70, QLatin1Char('-')));
    LogMessage(ProcessCommandLine(FOptions.Arguments));
}

// A password written into Config.ini by hand stays there in clear as long as no window saves the settings, and a
// Config.ini that others can read shows them the user names and addresses: the log says so (never the value).
void TStartup::WarnOfExposedSecrets()
{
    const QString globals = QString::fromLatin1(GlobalsSection);
    for (const char* key : {"Password", "SMTPPassword"}) {
        if (!FStore.ReadString(globals, QLatin1String(key), QString()).isEmpty())
            LogMessage(QStringLiteral("WARNING: Config.ini holds [Globals] %1 in plain text; run tavo --set-secret %1, "
                                      "or save the settings once in the Options window, to move it into Config.enc")
                           .arg(QLatin1String(key)));
    }
    const QFileInfo file(FStore.FileName());
    if (file.exists() && (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        LogMessage(QStringLiteral("WARNING: %1 can be read by other users (chmod 600 it)").arg(file.filePath()));
}

bool TStartup::LoadSettingsAndJobs()
{
    try {
        if (Silent)
            WarnOfExposedSecrets();
        LoadAllSettings(FStore, GlobalSettings(), XMLTVJobList(), FOptions.Secrets);
        FSettingsLoaded = true;
        // The windows save what the user confirms right away; the end of the run saves once more.
        if (!Silent)
            SetSettingsSaver(
                [this] { WriteSettingsFiles(FStore, GlobalSettings(), XMLTVJobList(), FOptions.Secrets); });
        for (const QString& value : FStore.ValuesNotUnderstood())
            LogMessage(QStringLiteral("WARNING: Config.ini: ") + value +
                       QStringLiteral(" is not understood; the default is used"));
        if (!Silent && FOptions.Ui)
            FOptions.Ui->CreateMainWindow();
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') + ExceptionMessage(e);
        LogMessage(text);
        ShowError(text);
        FErrorText = text;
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
        FErrorText = QStringLiteral("Tavo not properly installed");
        return false;
    }
    TInstallChoice choice;
    if (!FOptions.Ui || !FOptions.Ui->RunInstallWindow(choice))
        return false;
    ApplyInstallChoice(choice, settings);
    SaveConfirmedChoice();
    return true;
}

// The first start's choice is on disk before the main window opens, whatever ends the run later.
void TStartup::SaveConfirmedChoice()
{
    try {
        SaveSettingsNow();
    } catch (const std::exception& e) {
        ShowError(SettingsNotSavedText(ExceptionMessage(e)));
    }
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
        services.SendEmailReport = [this](const QString& errString) {
            FReportMail = SendEMailNotification(errString, GlobalSettings());
        };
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
    if (FSilentRun && !FSilentRun->EndActionError.isEmpty()) {
        FFailed = true;
        FEndActionError = FSilentRun->EndActionError;
    }
    FSilentRun.reset();
    SetSettingsSaver({});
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
    const int exitCode = RunSteps();
    if (Silent && !FEndLinePrinted)
        PrintRunResult(exitCode);
    return exitCode;
}

void TStartup::PrintRunResult(int exitCode)
{
    QString result = exitCode == ecSuccess ? QStringLiteral("succeeded") : QStringLiteral("failed");
    QString error;
    if (const int signal = ReceivedStopSignal()) {
        result = QStringLiteral("stopped by ") + StopSignalName(signal);
    } else if (exitCode != ecSuccess) {
        error = !FEndActionError.isEmpty() ? FEndActionError
                : !FErrorText.isEmpty()    ? FErrorText
                                           : ErrorTypeText(ErrorType);
    }
    const QString line = RunResultLine(RunModeWord(RunMode), exitCode, result, error,
                                       FReportMail ? ReportMailWord(*FReportMail) : QString());
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

int TStartup::RunSteps()
{
    const QStringList parameters = FOptions.Arguments.mid(1);
    const TCommandLine commandLine = ParseCommandLine(parameters);
    RunMode = commandLine.Mode;
    EndAction = commandLine.EndAction;
    WakeUpMinutes = commandLine.WakeUpMinutes;
    Silent = !commandLine.Legal || commandLine.Mode != TRunMode::rmSetUp;

    if (!OpenSettings())
        return FDataFolderError.isEmpty() ? ecFailed : DataFolderNotWritable(FDataFolderError);
    if (Silent && !StartLog(FStore.ReadBool(Globals, QStringLiteral("CreateLOGFile"), true)))
        return ecFailed;
    // A desktop that logs out stops the interactive program with SIGTERM or SIGHUP.
    if (commandLine.Legal)
        InstallStopSignals();
    LogRunStart();
    LogEarlyQtMessages();

    bool runLoop = false;
    if (!commandLine.Legal) {
        LogMessage(QStringLiteral("ERROR: Illegal Command Line Parameters"));
        std::fprintf(stderr, "Tavo: illegal command line: %s\nTry 'tavo --help'.\n",
                     commandLine.Reason.toLocal8Bit().constData());
        FEndLinePrinted = true;
        Finish();
        return ecIllegalCommandLine;
    } else {
        if (!Silent && FOptions.Ui)
            FOptions.Ui->CreateHelpManager();
        if (!LoadTranslationStore())
            FFailed = true;
        else if (const int exitCode = TakeSingleInstance(); exitCode != ecSuccess)
            return exitCode;
        if (!FFailed && FOptions.Ui)
            FOptions.Ui->ApplyDefaultFont();
        QCoreApplication::setApplicationName(QStringLiteral("Tavo"));
        FFailed = FFailed || !LoadSettingsAndJobs() || !CheckInstalled();
        if (!FFailed)
            runLoop = StartRunMode() && !(FSilentRun && FSilentRun->HasFinished());
    }
    // An interactive run stopped before its loop runs has nothing left to do; a silent run's loop ends the run
    // its own way.
    if (runLoop && (Silent || !ReceivedStopSignal()))
        QCoreApplication::exec();
    Finish();
    if (const int signal = ReceivedStopSignal())
        return StopSignalExitCode(signal);
    return FFailed || ErrorType != 0 ? ecFailed : ecSuccess;
}

} // namespace

void RouteQtMessagesToLog()
{
    qInstallMessageHandler(QtMessageToLog);
}

QString RunResultLine(const QString& mode, int exitCode, const QString& result, const QString& errorText,
                      const QString& reportMail)
{
    QString line = QStringLiteral("tavo: %1: %2, exit code %3").arg(mode, result).arg(exitCode);
    const QString error = PrintableText(
        errorText.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0, QString::SectionSkipEmpty).trimmed());
    if (!error.isEmpty())
        line += QStringLiteral(": ") + error;
    if (!reportMail.isEmpty())
        line += QStringLiteral("; report mail ") + reportMail;
    return line;
}

int RunTavo(const TStartupOptions& options)
{
    TStartup startup(options);
    return startup.Run();
}

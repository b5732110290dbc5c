/*
 * Provides the start-up interface with widgets: message boxes, the help manager, the main window,
 * the install dialog and the tray icon. The constructor fills any services the caller left empty
 * with the program's own ones, sends the messages of code below the windows to modal
 * heading-and-text dialogs, and makes windows fit their screen. The destructor releases things in
 * the opposite order, so that nothing registered still points at a freed object.
 */
#include "ui/UStartupUi.h"

#include "core/UMessages.h"
#include "core/USettings.h"
#include "delivery/UThreads.h"
#include "delivery/uHTTPpost.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingThread.h"
#include "ui/UAbout.h"
#include "ui/UAutomate.h"
#include "ui/UEPGFormat.h"
#include "ui/UHelp.h"
#include "ui/UInstall.h"
#include "ui/UMessageBoxes.h"
#include "ui/UOptions.h"
#include "ui/UPairing.h"
#include "ui/UScreenFit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSystemTrayIcon>

namespace {

// The heading-and-text dialogs for messages of code below the windows.
class TWidgetMessages final : public TUserMessages
{
public:
    // No owner window is given, since the code that sends these messages has none.
    void ShowInformation(const QString& heading, const QString& text) override { MessageInfo(nullptr, heading, text); }
    void ShowError(const QString& heading, const QString& text) override { MessageError(nullptr, heading, text); }
};

// A single instance for the program's lifetime; the constructor registers its address and the
// destructor clears it again.
TWidgetMessages WidgetMessages;

TVisualThread* CreatePairingThread(const QList<TImportFile>& files, TProgressObserver* observer)
{
    // The setting is clamped to 0..6, the range of QThread::Priority from IdlePriority to
    // TimeCriticalPriority; for example, 9 becomes 6 and -1 becomes 0.
    const auto priority = static_cast<QThread::Priority>(qBound(0, GlobalSettings().ThreadPriority, 6));
    auto* thread = new TPairingThread(observer, priority);
    thread->ReadMediaServerChannels = MediaServerChannelListReader();
    for (const TImportFile& file : files)
        thread->AddFileNameAndJobNo(file.FileName, file.JobIndex);
    return thread;
}

TVisualThread* CreateImportThread(const QList<TImportFile>& files, TProgressObserver* observer)
{
    // Two parallel lists: a file's name and its job index share the same position.
    QStringList names;
    QList<int32_t> jobs;
    for (const TImportFile& file : files) {
        names.append(file.FileName);
        jobs.append(file.JobIndex);
    }
    return CreateImportEPGThread(observer, names, jobs);
}

// The program's own workers where the caller gave none.
TMainWindowServices WithProgramServices(TMainWindowServices services)
{
    // Only empty members are filled, so anything the caller supplied is kept.
    if (!services.CreatePairingThread)
        services.CreatePairingThread = &CreatePairingThread;
    if (!services.CreateImportThread)
        services.CreateImportThread = &CreateImportThread;
    if (!services.ShowPairingWindow)
        services.ShowPairingWindow = &ShowPairingWindow;
    if (!services.ShowOptionsWindow)
        services.ShowOptionsWindow = &ShowOptions;
    if (!services.ShowAutomateWindow)
        services.ShowAutomateWindow = &ShowAutomate;
    if (!services.ClearChannelLists) {
        services.ClearChannelLists = [] {
            ClearChannelPairs();
            ClearXMLTVChannels();
            ClearDVBVChannels();
        };
    }
    return services;
}

} // namespace

// The application object must exist by now; without it KeepWindowsOnScreen installs no filter, and
// a repeated call adds none.
TWidgetStartupUi::TWidgetStartupUi(TMainWindowServices services) : FServices(WithProgramServices(std::move(services)))
{
    SetUserMessages(&WidgetMessages);
    KeepWindowsOnScreen();
}

TWidgetStartupUi::~TWidgetStartupUi()
{
    // The main window goes first, while the help manager and the message sink are still set; the
    // help manager is unregistered before it is freed.
    FMainWindow.reset();
    if (FHelpManager)
        SetHelpManager(nullptr);
    FHelpManager.reset();
    SetUserMessages(nullptr);
}

void TWidgetStartupUi::ShowErrorBox(const QString& text)
{
    ErrorBox(nullptr, text);
}

void TWidgetStartupUi::ShowInformationBox(const QString& text)
{
    InformationBox(nullptr, text);
}

void TWidgetStartupUi::CreateHelpManager()
{
    FHelpManager = std::make_unique<THelpWindowsManager>();
    SetHelpManager(FHelpManager.get());
}

void TWidgetStartupUi::ApplyDefaultFont()
{
    // Only when that font family is installed; otherwise the platform's default font stays.
    if (QFontDatabase::families().contains(QStringLiteral("Segoe UI")))
        QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
    QApplication::setWindowIcon(TavoIcon());
}

void TWidgetStartupUi::CreateMainWindow()
{
    // Installed before the main window is built; the window receives the filled services.
    InstallEPGFormatEditor();
    FMainWindow = std::make_unique<TfrmMain>(FServices);
}

bool TWidgetStartupUi::RunInstallWindow(TInstallChoice& choice)
{
    return RunInstall(nullptr, TInstallWays::iwDVBViewerOrMediaServer, choice);
}

void TWidgetStartupUi::ShowMainWindow()
{
    // Does nothing until CreateMainWindow has run.
    if (FMainWindow)
        FMainWindow->show();
}

void TWidgetStartupUi::ShowTrayIcon()
{
    // Without a system tray nothing is shown at all.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The icon is made once and reused; each call shows it and pops up the message again.
    if (!tiSilent) {
        tiSilent = std::make_unique<QSystemTrayIcon>(TavoIcon());
        tiSilent->setToolTip(QStringLiteral("Tavo"));
    }
    tiSilent->show();
    tiSilent->showMessage(QStringLiteral("Tavo"), QStringLiteral("RirizaVIVEZ working"), QSystemTrayIcon::Information);
}

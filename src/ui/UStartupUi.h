#pragma once

#include "app/UStartup.h"
#include "ui/UMain.h"

#include <memory>

class QSystemTrayIcon;
class THelpWindowsManager;

// The windows of start-up for the interactive program, and the tray icon of silent runs on a desktop.
class TWidgetStartupUi final : public TStartupUi
{
public:
    // Services left empty are filled with the program's channel analysis and import.
    explicit TWidgetStartupUi(TMainWindowServices services = {});
    ~TWidgetStartupUi() override;

    void ShowErrorBox(const QString& text) override;
    void ShowInformationBox(const QString& text) override;
    void CreateHelpManager() override;
    void ApplyDefaultFont() override;
    void CreateMainWindow() override;
    bool RunInstallWindow(TInstallChoice& choice) override;
    void ShowMainWindow() override;
    void ShowTrayIcon() override;

    TfrmMain* MainWindow() const { return FMainWindow.get(); }

private:
    TMainWindowServices FServices;
    std::unique_ptr<THelpWindowsManager> FHelpManager;
    std::unique_ptr<TfrmMain> FMainWindow;
    std::unique_ptr<QSystemTrayIcon> tiSilent;
};

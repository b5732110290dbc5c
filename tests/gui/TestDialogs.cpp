// Help windows, the install window, the visuals store and start-up through the window layer.
#include "FakeDVBViewer.h"
#include "GuiFixture.h"

#include "app/UStartup.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "delivery/DVBViewerServer_TLB.h"
#include "ui/UAbout.h"
#include "ui/UCollapsiblePanel.h"
#include "ui/UEPGFormat.h"
#include "ui/UEditEx.h"
#include "ui/UEditJob.h"
#include "ui/UHelp.h"
#include "ui/UInstall.h"
#include "ui/UOptions.h"
#include "ui/UStartupUi.h"
#include "ui/UVisuals.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Each test gets its own THelpWindowsManager, installed as the one help requests go to; teardown
// removes it before the base teardown because the manager dies with the fixture.
class HelpTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        SetHelpManager(&manager);
    }
    void TearDown() override
    {
        SetHelpManager(nullptr);
        GuiTest::TearDown();
    }
    // Counts only visible top-level TfrmHelp windows, so a closed or hidden help window does not
    // count.
    int HelpWindows() const
    {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += qobject_cast<TfrmHelp*>(window) && window->isVisible() ? 1 : 0;
        return count;
    }

    THelpWindowsManager manager;
};

TEST_F(HelpTest, EveryTopicHasAPage)
{
    // Every topic id below HelpTopicCount needs a non-empty name and an existing file under
    // HelpFileName; the name goes into the failure message so the topic without a page is named.
    for (int id = 0; id < HelpTopicCount; ++id) {
        const QString name = HelpTopicName(id);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(QFile::exists(HelpFileName(name))) << name.toStdString();
    }
}

// ShowHelp for a topic that already has a window reuses it: the pointer stays the same, the count
// stays at two and activation moves back to the first window.
TEST_F(HelpTest, OpeningATopicTwiceBringsTheFirstWindowToTheFront)
{
    manager.ShowHelp(htMain);
    TfrmHelp* first = manager.Window(htMain);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Help-Main"));
    EXPECT_TRUE(first->Text().contains(QStringLiteral("Tavo")));
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));

    manager.ShowHelp(htEditJob);
    ASSERT_TRUE(QTest::qWaitForWindowActive(manager.Window(htEditJob)));
    EXPECT_EQ(HelpWindows(), 2);

    manager.ShowHelp(htMain);
    EXPECT_EQ(manager.Window(htMain), first);
    EXPECT_EQ(HelpWindows(), 2);
    // Polled, as the window system activates windows asynchronously; the wait for the second
    // window before this makes the return of focus a real change.
    QTRY_COMPARE(QApplication::activeWindow(), first);
}

// OK destroys the window rather than hiding it, which the QPointer turning null shows, and the
// manager then no longer lists the topic, so the next ShowHelp opens it afresh.
TEST_F(HelpTest, ClosingAHelpWindowFreesItsTopic)
{
    manager.ShowHelp(htReadMe);
    QPointer<TfrmHelp> window = manager.Window(htReadMe);
    ASSERT_TRUE(window);
    window->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    QTRY_VERIFY(!window);
    EXPECT_FALSE(manager.IsLaunched(htReadMe));
    manager.ShowHelp(htReadMe);
    EXPECT_TRUE(manager.IsLaunched(htReadMe));
}

// A click that goes the way of a real one: QTest's window overloads pass the checks of modal windows, which its
// widget overloads skip.
void ClickAsAUser(QWidget* button)
{
    // The click goes to the button's top-level window, so its centre is mapped into that window's
    // coordinates first.
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

// The clipboard is cleared first, so any copied text comes from the help's Copy button; if the
// help never shows, copied stays empty and the check below fails with the first 80 characters of
// it.
TEST_F(HelpTest, HelpOpenedFromAModalWindowTakesInputAndOutlivesIt)
{
    QPointer<TfrmHelp> help;
    QString copied;
    WhenModal<TfrmInstall>([&](TfrmInstall* install) {
        QApplication::clipboard()->clear();
        ClickAsAUser(install->findChild<QPushButton*>(QStringLiteral("btnReadMe")));
        help = manager.Window(htReadMe);
        if (help && QTest::qWaitForWindowExposed(help)) {
            ClickAsAUser(help->findChild<QPushButton*>(QStringLiteral("btnCopy")));
            copied = QApplication::clipboard()->text();
        }
        install->reject();
    });
    TfrmInstall install;
    // exec blocks until the modal lambda rejects the window; the help pointer read inside it is
    // then checked against the window that has closed.
    install.exec();
    ASSERT_TRUE(help);
    EXPECT_TRUE(copied.contains(QStringLiteral("DVBViewer"))) << copied.left(80).toStdString();
    // The help stays open as a window of its own once the install window is gone.
    EXPECT_TRUE(help->isVisible());
    // With no parent, the help is not destroyed along with the install window.
    EXPECT_EQ(help->parentWidget(), nullptr);
    ClickAsAUser(help->findChild<QPushButton*>(QStringLiteral("btnOK")));
    QTRY_VERIFY(!help);
}

// Each test starts with a shown install window and a file dialog whose program pick always returns
// the same path, which later checks compare with what was launched.
class InstallTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        install = new TfrmInstall;
        // Zeroed before the window shows, as every test here clicks Execute at once.
        install->SettleMilliseconds = 0;
        install->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(install));
        FileDialogs().OpenProgram = [](QWidget*, const QString&, const QString&) {
            return QStringLiteral("/opt/dvbviewer/DVBViewer.exe");
        };
    }
    QPushButton* Button(const char* name) { return Child<QPushButton>(install, name); }

    // Tests set its flags (FailDataFolder, Running, FailLaunch, OnLaunch) before Execute and read
    // Launched and Commands afterwards.
    TFakeDVBViewer dvbviewer;
    TfrmInstall* install = nullptr;
};

// Execute is enabled only once Browse has given a program, and OK only once Execute has launched
// it, sent it DVBViewerCmdClose and read its data folder.
TEST_F(InstallTest, OKStaysDisabledUntilExecuteFoundTheDataFolderAndClosedDVBViewer)
{
    EXPECT_FALSE(Button("btnOK")->isEnabled());
    EXPECT_FALSE(Button("btnExecute")->isEnabled());
    EXPECT_EQ(Child<QLabel>(install, "lblDataFolder")->text(), QStringLiteral("Unknown - Click Execute to detect."));
    Button("btnBrowse")->click();
    EXPECT_TRUE(Button("btnExecute")->isEnabled());
    EXPECT_FALSE(Button("btnOK")->isEnabled());

    Button("btnExecute")->click();
    EXPECT_EQ(dvbviewer.Launched, QStringList{QStringLiteral("/opt/dvbviewer/DVBViewer.exe")});
    EXPECT_EQ(dvbviewer.Commands, QList<int>{DVBViewerCmdClose});
    EXPECT_EQ(install->DVBViewerDataFolder(), QStringLiteral("/home/user/.dvbviewer/"));
    EXPECT_TRUE(Button("btnOK")->isEnabled());
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
    // Only OK hands the values over; the settings are untouched until then.
    EXPECT_TRUE(GlobalSettings().DVBViewerFileName.isEmpty());
}

// Execute waits seconds for DVBViewer: the wait cursor and a status text show it, and the buttons that would
// start a second detection are locked until it is over.
TEST_F(InstallTest, ExecuteShowsItsWaitAndLocksItsButtons)
{
    // The defaults are the opposite of what the test expects, so a callback that never runs fails
    // every check below.
    struct TDuring
    {
        QString Status;
        bool Busy = false;
        bool ExecuteEnabled = true;
        bool BrowseEnabled = true;
    } during;
    dvbviewer.OnLaunch = [&] {
        // Taken inside OnLaunch, that is while Execute is still working; the cursor is checked for
        // null first, as overrideCursor returns null when no override is set.
        during = TDuring{Child<QLabel>(install, "lblStatus")->text(),
                         QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                         Button("btnExecute")->isEnabled(), Button("btnBrowse")->isEnabled()};
    };
    Button("btnBrowse")->click();
    Button("btnExecute")->click();
    EXPECT_TRUE(during.Status.startsWith(QStringLiteral("Starting DVBViewer"))) << during.Status.toStdString();
    EXPECT_TRUE(during.Busy);
    EXPECT_FALSE(during.ExecuteEnabled);
    EXPECT_FALSE(during.BrowseEnabled);
    // After Execute the status text is empty, no override cursor is left, both buttons are enabled
    // again and OK is enabled because detection succeeded.
    EXPECT_TRUE(Child<QLabel>(install, "lblStatus")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Button("btnExecute")->isEnabled());
    EXPECT_TRUE(Button("btnBrowse")->isEnabled());
    EXPECT_TRUE(Button("btnOK")->isEnabled());
}

TEST_F(InstallTest, ADVBViewerWithoutItsInterfaceLeavesOKDisabled)
{
    dvbviewer.FailDataFolder = true;
    Button("btnBrowse")->click();
    Button("btnExecute")->click();
    // A failure to read the data folder gives this one box and keeps OK disabled.
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Failed to connect to DVBViewer using interface "
                                                         "IDVBViewer2\r\nIs the DVBViewer version is too old?")});
    EXPECT_FALSE(Button("btnOK")->isEnabled());
}

TEST_F(InstallTest, ARunningDVBViewerMustBeClosedFirst)
{
    dvbviewer.Running = true;
    Button("btnBrowse")->click();
    // Each answer answers one box: OK brings the same box back, Cancel ends Execute, which gives
    // two identical boxes and no launch.
    FBoxes.Answers = {TBoxAnswer::baOK, TBoxAnswer::baCancel};
    Button("btnExecute")->click();
    EXPECT_EQ(FBoxes.Texts(), QStringList(2, QStringLiteral("Please close running DVBViewer.")));
    EXPECT_TRUE(dvbviewer.Launched.isEmpty());
    EXPECT_FALSE(Button("btnOK")->isEnabled());
}

TEST_F(InstallTest, FailedLaunchIsReported)
{
    dvbviewer.FailLaunch = true;
    Button("btnBrowse")->click();
    Button("btnExecute")->click();
    // The reason of the failed launch follows the fixed text on a line of its own.
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Failed to launch DVBViewer\r\nnot found")});
    EXPECT_FALSE(Button("btnOK")->isEnabled());
}

// Index 0 of rgImportInto shows the DVBViewer panel and index 1 the server panel; the server
// fields start from the settings, and OK needs a non-empty port and an IP that is not only blanks.
TEST_F(InstallTest, TheMediaServerWayAsksForAnAddressInsteadOfDVBViewer)
{
    auto* way = Child<TRadioGroup>(install, "rgImportInto");
    auto* pnlDVBViewer = Child<QWidget>(install, "pnlDVBViewer");
    auto* pnlMediaServer = Child<QWidget>(install, "pnlMediaServer");
    auto field = [this](const char* name) { return Child<QLineEdit>(install, name); };
    EXPECT_TRUE(way->isVisible());
    EXPECT_EQ(way->ItemIndex(), 0);
    EXPECT_TRUE(pnlDVBViewer->isVisible());
    EXPECT_FALSE(pnlMediaServer->isVisible());

    way->Button(1)->click();
    EXPECT_FALSE(pnlDVBViewer->isVisible());
    EXPECT_TRUE(pnlMediaServer->isVisible());
    // The settings' address to start from, as the options window shows it.
    EXPECT_EQ(field("edtIP")->text(), QStringLiteral("localhost"));
    EXPECT_EQ(field("edtPort")->text(), QStringLiteral("8089"));
    EXPECT_EQ(field("edtUsername")->text(), QStringLiteral("DVBUser"));
    EXPECT_EQ(field("edtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Button("btnOK")->isEnabled());
    EXPECT_TRUE(Button("btnOK")->isDefault());
    field("edtPort")->clear();
    EXPECT_FALSE(Button("btnOK")->isEnabled());
    // Typed key by key so each character passes the field's checks: 81x00 becomes 8100 as the
    // letter is refused.
    QTest::keyClicks(field("edtPort"), QStringLiteral("81x00"));
    EXPECT_EQ(field("edtPort")->text(), QStringLiteral("8100"));
    field("edtIP")->setText(QStringLiteral("  "));
    EXPECT_FALSE(Button("btnOK")->isEnabled());
    field("edtIP")->setText(QStringLiteral(" dms.example "));
    field("edtUsername")->setText(QStringLiteral("tavo"));
    field("edtPassword")->setText(QStringLiteral("s3cret pass"));
    EXPECT_TRUE(Button("btnOK")->isEnabled());
    // Choice trims the IP, as in " dms.example " to dms.example, but keeps the password with its
    // inner space as typed.
    const TInstallChoice choice = install->Choice();
    EXPECT_TRUE(choice.MediaServer);
    EXPECT_EQ(choice.Server.IP, QStringLiteral("dms.example"));
    EXPECT_EQ(choice.Server.Port, QStringLiteral("8100"));
    EXPECT_EQ(choice.Server.UserName, QStringLiteral("tavo"));
    EXPECT_EQ(choice.Server.Password, QStringLiteral("s3cret pass"));
    EXPECT_TRUE(choice.DVBViewerFileName.isEmpty());
    EXPECT_TRUE(dvbviewer.Launched.isEmpty());
    EXPECT_TRUE(FBoxes.Shown.isEmpty());

    // Back to DVBViewer: OK waits for Execute again.
    way->Button(0)->click();
    EXPECT_FALSE(Button("btnOK")->isEnabled());
    EXPECT_TRUE(Button("btnBrowse")->isDefault());
    EXPECT_FALSE(install->Choice().MediaServer);
}

TEST_F(InstallTest, TestConnectionTriesTheAddressOfTheFields)
{
    // A port that was free a moment ago and is now closed, so the connection is refused rather
    // than left waiting.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    Child<TRadioGroup>(install, "rgImportInto")->Button(1)->click();
    Child<QLineEdit>(install, "edtIP")->setText(QStringLiteral("127.0.0.1"));
    Child<QLineEdit>(install, "edtPort")->setText(port);
    Child<QLineEdit>(install, "edtPassword")->setText(QStringLiteral("secret-word"));
    Button("btnTestConnection")->click();
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_EQ(FBoxes.Shown.at(0).Text,
              QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = 7 (connection refused)"));
    EXPECT_EQ(ErrorType.load(), 0);
    // Only OK hands the address over.
    EXPECT_EQ(GlobalSettings().IP, QStringLiteral("localhost"));
}

// The options window has a panel of its own for the media server.
TEST_F(GuiTest, TheOptionsWindowsInstallLooksForDVBViewerOnly)
{
    // Both flags start true, so they also fail if the install window never showed.
    TfrmOptions options;
    bool choiceShown = true;
    bool serverShown = true;
    WhenModal<TfrmInstall>([&](TfrmInstall* install) {
        choiceShown = Child<TRadioGroup>(install, "rgImportInto")->isVisible();
        serverShown = Child<QWidget>(install, "pnlMediaServer")->isVisible();
        EXPECT_TRUE(Child<QWidget>(install, "pnlDVBViewer")->isVisible());
        install->reject();
    });
    Child<QPushButton>(&options, "btnInstall")->click();
    EXPECT_FALSE(choiceShown);
    EXPECT_FALSE(serverShown);
}

// The first start from the desktop: no DVBViewer in Config.ini, so the install window decides how Tavo goes on.
class FirstStartTest : public GuiTest
{
protected:
    // Each test gets its own empty XDG_RUNTIME_DIR, and Browse always picks the same DVBViewer
    // path.
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        FileDialogs().OpenProgram = [](QWidget*, const QString&, const QString&) {
            return QStringLiteral("/opt/dvbviewer/DVBViewer.exe");
        };
    }
    // Runs Tavo with drive answering the install window; the run ends once the main window shows.
    int RunFirstStart(const std::function<void(TfrmInstall*)>& drive)
    {
        // The timer checks every 5 ms for a visible main window; at the first sighting it keeps
        // Config.ini as it stands and quits the event loop, which ends RunInteractiveTavo with its
        // exit code, and the flag stops a second sighting from doing this again.
        WhenModal<TfrmInstall>(drive);
        QTimer ended;
        ended.setInterval(5);
        QObject::connect(&ended, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<TfrmMain*>(window) && window->isVisible() && !mainWindowShown) {
                    mainWindowShown = true;
                    configWhenShown = ReadConfig();
                    QCoreApplication::quit();
                }
            }
        });
        ended.start();
        return RunInteractiveTavo();
    }
    // The settings as the next start reads them.
    TGlobalSettings Reread()
    {
        // Loads the data folder as a new start would, with Config.enc behind the secrets, so the
        // checks see what reached the disk and not the settings held in memory.
        TSettings store;
        store.Open(DataFolder());
        TGlobalSettings settings;
        TJobList jobs;
        TCryptVarsTavo secrets(DataFile(QLatin1String(EncFileName)));
        LoadAllSettings(store, settings, jobs, &secrets);
        return settings;
    }
    QByteArray ReadConfig() const
    {
        QFile file(DataFile(QLatin1String(ConfigFileName)));
        // A missing file gives an empty array, so the checks on its content fail.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir runtime;
    TFakeDVBViewer dvbviewer;
    bool mainWindowShown = false;
    // Config.ini as it was on disk when the main window showed.
    QByteArray configWhenShown;
};

TEST_F(FirstStartTest, TheMediaServerWayStoresItsAddressAndAsksNothingOfDVBViewer)
{
    const int code = RunFirstStart([](TfrmInstall* install) {
        Child<TRadioGroup>(install, "rgImportInto")->Button(1)->click();
        Child<QLineEdit>(install, "edtIP")->setText(QStringLiteral("dms.example"));
        Child<QLineEdit>(install, "edtPort")->setText(QStringLiteral("8100"));
        Child<QLineEdit>(install, "edtUsername")->setText(QStringLiteral("tavo"));
        Child<QLineEdit>(install, "edtPassword")->setText(QStringLiteral("s3cret pass"));
        Child<QPushButton>(install, "btnOK")->click();
    });
    EXPECT_EQ(code, ecSuccess);
    EXPECT_TRUE(mainWindowShown);
    // The choice is saved as soon as it is made, not only when the run ends.
    EXPECT_TRUE(configWhenShown.contains("EPGDestination=1\r\n")) << configWhenShown.toStdString();
    EXPECT_TRUE(configWhenShown.contains("IP=dms.example\r\n"));
    EXPECT_TRUE(dvbviewer.Launched.isEmpty());
    const TGlobalSettings settings = Reread();
    EXPECT_EQ(settings.EPGDestination, 1);
    EXPECT_EQ(settings.IP, QStringLiteral("dms.example"));
    EXPECT_EQ(settings.Port, QStringLiteral("8100"));
    EXPECT_EQ(settings.UserName, QStringLiteral("tavo"));
    EXPECT_EQ(DecryptString(settings.Password), QStringLiteral("s3cret pass"));
    EXPECT_TRUE(settings.DVBViewerFileName.isEmpty());
    EXPECT_TRUE(settings.DVBViewerDataFolder.isEmpty());
    // The password is kept encrypted in Config.enc, never in Config.ini.
    const QByteArray config = ReadConfig();
    EXPECT_TRUE(config.contains("EPGDestination=1"));
    // The leading newline matches a key named exactly Password at the start of a line.
    EXPECT_FALSE(config.contains("\nPassword="));
    EXPECT_FALSE(config.contains("s3cret"));
    EXPECT_TRUE(QFile::exists(DataFile(QLatin1String(EncFileName))));
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(FirstStartTest, TheDVBViewerWayStoresDVBViewersFolders)
{
    const int code = RunFirstStart([](TfrmInstall* install) {
        // Set inside drive, as this install window is made by the run itself.
        install->SettleMilliseconds = 0;
        Child<QPushButton>(install, "btnBrowse")->click();
        Child<QPushButton>(install, "btnExecute")->click();
        Child<QPushButton>(install, "btnOK")->click();
    });
    EXPECT_EQ(code, ecSuccess);
    EXPECT_TRUE(mainWindowShown);
    const TGlobalSettings settings = Reread();
    // The DVBViewer way stores both DVBViewer paths and leaves the server settings at their
    // defaults: IP localhost and no password.
    EXPECT_EQ(settings.EPGDestination, 0);
    EXPECT_EQ(settings.DVBViewerFileName, QStringLiteral("/opt/dvbviewer/DVBViewer.exe"));
    EXPECT_EQ(settings.DVBViewerDataFolder, QStringLiteral("/home/user/.dvbviewer/"));
    EXPECT_EQ(settings.IP, QStringLiteral("localhost"));
    EXPECT_TRUE(settings.Password.isEmpty());
}

TEST_F(FirstStartTest, CancelEndsTavo)
{
    // Cancelling after switching to the server way ends Tavo with ecFailed before any main window
    // shows, and nothing of the choice is saved.
    const int code = RunFirstStart([](TfrmInstall* install) {
        Child<TRadioGroup>(install, "rgImportInto")->Button(1)->click();
        Child<QPushButton>(install, "btnCancel")->click();
    });
    EXPECT_EQ(code, ecFailed);
    EXPECT_FALSE(mainWindowShown);
    const TGlobalSettings settings = Reread();
    EXPECT_EQ(settings.EPGDestination, 0);
    EXPECT_TRUE(settings.DVBViewerFileName.isEmpty());
}

// The same steps against the DVBViewer stand-in, started and closed through the program's DVBViewer client.
TEST_F(GuiTest, InstallWindowExecutesTheDVBViewerStandin)
{
    const QString standin = QStringLiteral(TAVO_BIN_DIR "/dvbviewer-standin");
    // Skipped where the program is not built next to the tests.
    if (!QFile::exists(standin))
        GTEST_SKIP() << "the DVBViewer stand-in is not built";
    QTemporaryDir runtime;
    // The runtime folder is made readable, writable and searchable by its owner only.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    TDVBViewer client;
    // The real client is installed for Execute and removed right after it, as it is local to this
    // test.
    SetDVBViewerAccess(&client);
    FileDialogs().OpenProgram = [&](QWidget*, const QString&, const QString&) { return standin; };
    TfrmInstall install;
    install.SettleMilliseconds = 0;
    install.show();
    auto* ok = install.findChild<QPushButton*>(QStringLiteral("btnOK"));
    install.findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
    EXPECT_FALSE(ok->isEnabled());
    install.findChild<QPushButton*>(QStringLiteral("btnExecute"))->click();
    SetDVBViewerAccess(nullptr);
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ok->isEnabled());
    // The data folder read back is the program's own folder with a trailing slash.
    EXPECT_EQ(install.DVBViewerDataFolder(), QStringLiteral(TAVO_BIN_DIR "/"));
    EXPECT_EQ(install.DVBViewerFileName(), standin);
}

TEST_F(GuiTest, AMinimizedWindowKeepsItsStoredRectangle)
{
    TVisualsStore store(DataFile(QStringLiteral("v.ini")));
    QWidget window;
    window.setObjectName(QStringLiteral("frmTest"));
    window.setGeometry(10, 20, 300, 200);
    store.SaveWindow(&window, true);
    window.show();
    window.setGeometry(50, 60, 400, 300);
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    // Saved while minimized, the store keeps the rectangle saved before: Left stays 10 and Width
    // 300 rather than 50 and 400.
    store.SaveWindow(&window, true);
    EXPECT_EQ(store.ReadInteger(QStringLiteral("frmTest"), QStringLiteral("Left"), -1), 10);
    EXPECT_EQ(store.ReadInteger(QStringLiteral("frmTest"), QStringLiteral("Width"), -1), 300);
    store.Save();
    // A second store on the same file sees the saved height, so Save wrote the values to disk.
    TVisualsStore reread(DataFile(QStringLiteral("v.ini")));
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("frmTest"), QStringLiteral("Height"), -1), 200);
}

// Opened again, a window stands where it stood when it was closed, frame and all, however often it is opened.
TEST_F(GuiTest, AWindowOpenedAgainStandsWhereItWasClosed)
{
    TVisualsStore store(DataFile(QStringLiteral("Tavo.Visuals.ini")));
    // Windows made below read and write their places through this store until it is removed at the
    // end.
    SetVisuals(&store);
    struct TCase
    {
        const char* Name;
        std::function<QWidget*()> Create;
    };
    const TCase cases[] = {
        {"format editor", [] { return new TfrmEPGFormat; }},
        {"job editor", [] { return new TfrmEditJob; }},
        {"about box", [] { return new TAboutBox; }},
        {"help window", [] { return new TfrmHelp(HelpTopicName(htMain), htMain); }},
        {"options window", [] { return new TfrmOptions; }},
    };
    auto open = [](const TCase& c) {
        std::unique_ptr<QWidget> window(c.Create());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QWidget> window = open(c);
        // Somewhere the whole window fits: only there is a place given back as it was.
        const QRect available = window->screen()->availableGeometry();
        // At most 120 and 90, moved left or up so the whole frame fits: on a 1920 pixel wide area
        // a frame 1850 wide gives 1920 minus 1850, so x is 70.
        const QPoint place(std::min(120, available.right() + 1 - window->frameGeometry().width()),
                           std::min(90, available.bottom() + 1 - window->frameGeometry().height()));
        window->move(place);
        // Polled, as the window system applies the move asynchronously.
        QTRY_COMPARE(window->frameGeometry().topLeft(), place);
        // The test means something only where windows have a frame.
        ASSERT_NE(window->frameGeometry(), window->geometry());
        const QRect closedAt = window->frameGeometry();
        window.reset();
        // Openings two to four are each compared with the first closing place, so a shift that
        // adds up with each opening shows as well.
        for (int opening = 2; opening <= 4; ++opening) {
            window = open(c);
            EXPECT_EQ(window->frameGeometry(), closedAt) << "opening " << opening;
            window.reset();
        }
    }
    SetVisuals(nullptr);
}

TEST_F(GuiTest, CueTextStaysWhileTheFieldHasTheFocus)
{
    // The hint becomes both the placeholder text and the tooltip, and the placeholder is checked
    // while the field has the focus.
    TEditEx edit;
    edit.SetHint(QStringLiteral("Can normally be left empty"));
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();
    EXPECT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("Can normally be left empty"));
    EXPECT_EQ(edit.toolTip(), edit.Hint());
}

TEST_F(GuiTest, ASilentRunCreatesNoWindow)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QFile config(DataFile(QStringLiteral("Config.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // Config.ini already names a DVBViewer program and data folder, written with the CRLF line
    // ends the store uses.
    config.write("[Globals]\r\nDVBViewerFileName=/opt/dvbviewer/DVBViewer.exe\r\nDVBViewerDataFolder=/tmp/\r\n");
    config.close();
    TWidgetStartupUi ui;
    TStartupOptions options;
    options.Arguments = {QStringLiteral("tavo"), QStringLiteral("-xGrab")};
    options.Ui = &ui;
    // Run with -xGrab through the widget start-up layer, Tavo must end with no main window, no
    // top-level widget at all and no box.
    RunTavo(options);
    EXPECT_EQ(ui.MainWindow(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

} // namespace

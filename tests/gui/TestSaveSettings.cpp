// Nothing the user confirmed in a window waits for the end of the run: it is in Config.ini (and Config.enc) at
// once, so that a logout, a crash or a kill loses none of it.
#include "GuiFixture.h"

#include "app/UStartup.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "core/USettings.h"
#include "ui/UEditJob.h"
#include "ui/UJobListView.h"
#include "ui/UMain.h"
#include "ui/UOptions.h"
#include "ui/UStartupUi.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The settings and jobs as the next start reads them from disk.
struct TOnDisk
{
    TGlobalSettings Settings;
    TJobList Jobs;
    QStringList Files() const
    {
        QStringList files;
        for (const TJobSettings& job : Jobs)
            files.append(job.GrabbedFile);
        return files;
    }
};

TOnDisk ReadFromDisk()
{
    TSettings store;
    store.Open(DataFolder());
    TOnDisk disk;
    TCryptVarsTavo secrets(DataFolder() + QLatin1String(EncFileName), disk.Settings, disk.Jobs);
    LoadAllSettings(store, disk.Settings, disk.Jobs, &secrets);
    return disk;
}

QByteArray ConfigBytes()
{
    QFile file(DataFolder() + QLatin1String(ConfigFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the job editor once it is open and confirms it with OK.
void WhenEditorOpens(const QString& file, const QString& grabber, bool encrypt = false)
{
    WhenModal<TfrmEditJob>([file, grabber, encrypt](TfrmEditJob* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("edtXMLTVData"))->setText(file);
        editor->findChild<QLineEdit*>(QStringLiteral("edtGrabber"))->setText(grabber);
        editor->findChild<QCheckBox*>(QStringLiteral("chbEncryptURL"))->setChecked(encrypt);
        editor->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
}

// The windows with the saver the interactive program installs: the settings of the run written whole, the
// secrets into Config.enc.
class SaveSettingsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        store.Open(DataFolder());
        secrets = std::make_unique<TCryptVarsTavo>(DataFile(QLatin1String(EncFileName)));
        SetSettingsSaver([this] { WriteSettingsFiles(store, GlobalSettings(), XMLTVJobList(), secrets.get()); });
    }
    void TearDown() override
    {
        SetSettingsSaver({});
        window.reset();
        GuiTest::TearDown();
    }

    void OpenMainWindow()
    {
        window = std::make_unique<TfrmMain>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        list = Child<QTreeWidget>(window.get(), "lvXMLTVJobs");
    }
    QPushButton* Button(const char* name) { return Child<QPushButton>(window.get(), name); }
    void ClickRow(int row)
    {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    TSettings store;
    std::unique_ptr<TCryptVarsTavo> secrets;
    std::unique_ptr<TfrmMain> window;
    QTreeWidget* list = nullptr;
};

TEST_F(SaveSettingsTest, EveryJobChangeConfirmedInTheMainWindowIsOnDiskAtOnce)
{
    OpenMainWindow();
    struct TStep
    {
        const char* Name;
        std::function<void()> Do;
        QStringList OnDisk;
    };
    const QString url = QStringLiteral("https://user:secret@example.org/b.xml");
    const TStep steps[] = {
        {"add",
         [this] {
             WhenEditorOpens(QStringLiteral("a.xml"), QStringLiteral("tv_grab_a"));
             QTest::mouseClick(Button("btnAdd"), Qt::LeftButton);
         },
         {QStringLiteral("a.xml")}},
        {"add with an encrypted URL",
         [this, url] {
             WhenEditorOpens(QStringLiteral("b.xml"), url, true);
             QTest::mouseClick(Button("btnAdd"), Qt::LeftButton);
         },
         {QStringLiteral("a.xml"), QStringLiteral("b.xml")}},
        {"edit",
         [this] {
             ClickRow(0);
             WhenEditorOpens(QStringLiteral("c.xml"), QStringLiteral("tv_grab_a"));
             QTest::mouseClick(Button("btnEdit"), Qt::LeftButton);
         },
         {QStringLiteral("c.xml"), QStringLiteral("b.xml")}},
        {"drag the first row below the last",
         [this] {
             list->setCurrentItem(list->topLevelItem(0));
             static_cast<TJobListView*>(list)->DropAt(QPoint(5, list->viewport()->height() - 3));
         },
         {QStringLiteral("b.xml"), QStringLiteral("c.xml")}},
        {"remove answered No",
         [this] {
             ClickRow(1);
             FBoxes.Answers = {TBoxAnswer::baNo};
             QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
         },
         {QStringLiteral("b.xml"), QStringLiteral("c.xml")}},
        {"remove confirmed",
         [this] {
             ClickRow(1);
             FBoxes.Answers = {TBoxAnswer::baYes};
             QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
         },
         {QStringLiteral("b.xml")}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Do();
        const TOnDisk disk = ReadFromDisk();
        EXPECT_EQ(disk.Files(), step.OnDisk);
        EXPECT_TRUE(disk.Jobs == XMLTVJobList());
    }
    // The encrypted URL went into Config.enc, never into Config.ini.
    ASSERT_TRUE(ReadFromDisk().Jobs.at(0).EncryptURL);
    EXPECT_EQ(DecryptString(ReadFromDisk().Jobs.at(0).Grabber), url);
    EXPECT_FALSE(ConfigBytes().contains("example.org"));
    EXPECT_TRUE(QFile::exists(DataFile(QLatin1String(EncFileName))));
    EXPECT_EQ(FBoxes.Texts(), QStringList(2, QStringLiteral("Remove Job. Are you Sure?")));
}

TEST_F(SaveSettingsTest, ACancelledEditorWritesNothing)
{
    XMLTVJobList() = {TJobSettings{}};
    XMLTVJobList()[0].GrabbedFile = QStringLiteral("a.xml");
    OpenMainWindow();
    for (const char* button : {"btnAdd", "btnEdit"}) {
        SCOPED_TRACE(button);
        ClickRow(0);
        WhenModal<TfrmEditJob>([](TfrmEditJob* editor) {
            editor->findChild<QLineEdit*>(QStringLiteral("edtXMLTVData"))->setText(QStringLiteral("other.xml"));
            editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        QTest::mouseClick(Button(button), Qt::LeftButton);
        EXPECT_FALSE(QFile::exists(DataFile(QLatin1String(ConfigFileName))));
    }
}

TEST_F(SaveSettingsTest, ASaveThatFailsIsToldAndLosesNothing)
{
    OpenMainWindow();
    // A folder in the place of Config.ini cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(DataFile(QLatin1String(ConfigFileName))));
    WhenEditorOpens(QStringLiteral("a.xml"), QStringLiteral("tv_grab_a"));
    QTest::mouseClick(Button("btnAdd"), Qt::LeftButton);
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_TRUE(FBoxes.Shown.at(0).Text.startsWith(QStringLiteral("The settings could not be saved:\r\nCannot create "
                                                                  "file \"") +
                                                   DataFile(QLatin1String(ConfigFileName))))
        << FBoxes.Shown.at(0).Text.toStdString();
    ASSERT_EQ(XMLTVJobList().size(), 1);
    EXPECT_EQ(XMLTVJobList().at(0).GrabbedFile, QStringLiteral("a.xml"));
    EXPECT_EQ(list->topLevelItemCount(), 1);

    // The next confirmed change saves everything kept.
    ASSERT_TRUE(QDir(DataFile(QLatin1String(ConfigFileName))).removeRecursively());
    WhenEditorOpens(QStringLiteral("b.xml"), QStringLiteral("tv_grab_b"));
    QTest::mouseClick(Button("btnAdd"), Qt::LeftButton);
    EXPECT_EQ(ReadFromDisk().Files(), (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml")}));
    EXPECT_EQ(FBoxes.Shown.size(), 1);
}

TEST_F(SaveSettingsTest, OptionsApplyAndOkWriteConfigIniAtOnceAndCancelWritesNothing)
{
    TfrmOptions options;
    options.findChild<QLineEdit*>(QStringLiteral("edtSleepWarningTimeout"))->setText(QStringLiteral("120"));
    options.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(QStringLiteral("dms pass"));
    options.findChild<QPushButton*>(QStringLiteral("btnApply"))->click();
    TOnDisk disk = ReadFromDisk();
    EXPECT_EQ(disk.Settings.SleepWarningTimeout, 120);
    EXPECT_EQ(DecryptString(disk.Settings.Password), QStringLiteral("dms pass"));
    EXPECT_FALSE(ConfigBytes().contains("dms pass"));

    options.findChild<QLineEdit*>(QStringLiteral("edtSleepWarningTimeout"))->setText(QStringLiteral("150"));
    options.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(options.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFromDisk().Settings.SleepWarningTimeout, 150);

    const QByteArray saved = ConfigBytes();
    TfrmOptions cancelled;
    cancelled.findChild<QLineEdit*>(QStringLiteral("edtSleepWarningTimeout"))->setText(QStringLiteral("180"));
    cancelled.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_EQ(ConfigBytes(), saved);
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
}

// The whole interactive program: the job is on disk while the main window is still open, as if the process were
// killed right then.
TEST_F(GuiTest, AJobAddedInTheRunningProgramIsOnDiskBeforeTheWindowCloses)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QFile config(DataFile(QLatin1String(ConfigFileName)));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Globals]\r\nEPGDestination=1\r\nIP=127.0.0.1\r\nPort=1\r\n");
    config.close();

    QStringList whileOpen;
    QTimer shown;
    shown.setInterval(5);
    QObject::connect(&shown, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!qobject_cast<TfrmMain*>(window) || !window->isVisible())
                continue;
            shown.stop();
            WhenEditorOpens(QStringLiteral("guide.xml.gz"), QStringLiteral("tv_grab_x"));
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnAdd")), Qt::LeftButton);
            whileOpen = ReadFromDisk().Files();
            QCoreApplication::quit();
            return;
        }
    });
    shown.start();
    EXPECT_EQ(RunInteractiveTavo(), ecSuccess);
    EXPECT_EQ(whileOpen, QStringList{QStringLiteral("guide.xml.gz")});
    EXPECT_EQ(ReadFromDisk().Files(), QStringList{QStringLiteral("guide.xml.gz")});
    EXPECT_TRUE(FBoxes.Shown.isEmpty()) << FBoxes.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace

// The windows and a Linux desktop's habits: programs are the files one may run, whatever their name; a desktop
// without a launcher opens no link, so a box shows the path instead.
#include "GuiFixture.h"

#include "core/UFolders.h"
#include "ui/UAutomate.h"
#include "ui/UDesktopLinks.h"
#include "ui/UMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <functional>

namespace {

// The data folder gets a script from WriteScript and an empty grabber.exe; the programs filter,
// selected by default, must list only the script, so whether a file may run counts and not its
// suffix.
TEST_F(GuiTest, TheProgramDialogListsTheFilesThatMayRunWhateverTheirName)
{
    WriteScript(QStringLiteral("tv_grab_fi"), "exit 0");
    // Made by a plain write, the file gets no execute permission, whatever its suffix says.
    QFile notRunnable(DataFile(QStringLiteral("grabber.exe")));
    ASSERT_TRUE(notRunnable.open(QIODevice::WriteOnly));
    notRunnable.close();
    const std::unique_ptr<QFileDialog> dialog = CreateProgramDialog(nullptr, QStringLiteral("Pick"), DataFolder());
    dialog->show();
    const auto* filter = qobject_cast<const QSortFilterProxyModel*>(dialog->proxyModel());
    ASSERT_NE(filter, nullptr);
    const auto* files = qobject_cast<const QFileSystemModel*>(filter->sourceModel());
    ASSERT_NE(files, nullptr);
    // Reads the names afresh on each call, as QFileSystemModel fills its rows in the background;
    // the folder is looked up by its cleaned path and mapped into the proxy, whose rows are the
    // filtered ones.
    const auto listed = [&] {
        const QModelIndex folder = filter->mapFromSource(files->index(QDir::cleanPath(DataFolder())));
        QStringList names;
        for (int row = 0; row < filter->rowCount(folder); ++row)
            names.append(filter->index(row, 0, folder).data().toString());
        return names;
    };
    EXPECT_EQ(dialog->selectedNameFilter(), QLatin1String(ProgramsFilterName));
    QTRY_VERIFY(listed().contains(QStringLiteral("tv_grab_fi")));
    // Checked only once the script has appeared, so the folder has been read and a missing
    // grabber.exe means it was filtered out.
    EXPECT_FALSE(listed().contains(QStringLiteral("grabber.exe")));
    EXPECT_TRUE(listed().contains(QStringLiteral("Language")));

    // "All Files", chosen in the dialog's type box as a user would.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // One step down from the programs filter must land on All Files, so that entry comes right
    // after it in the box.
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("All Files"));
    QTRY_VERIFY(listed().contains(QStringLiteral("grabber.exe")));
    EXPECT_TRUE(listed().contains(QStringLiteral("tv_grab_fi")));
}

// Each test replaces the desktop's URL opener with one that records every URL in Handed and
// returns HasLauncher as its outcome, so a desktop without a launcher can be played without
// touching the real one.
class DesktopLinksTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        SetUrlOpener([this](const QUrl& url) {
            Handed.append(url);
            return HasLauncher;
        });
    }
    void TearDown() override
    {
        // Cleared before the base teardown, as the opener's lambda holds this fixture, which is
        // about to be destroyed.
        SetUrlOpener(nullptr);
        GuiTest::TearDown();
    }

    QList<QUrl> Handed;
    bool HasLauncher = false;
};

TEST_F(DesktopLinksTest, WithoutALauncherABoxShowsThePathOrAddressForCopying)
{
    TfrmMain main;
    TfrmAutomate automate;
    struct TCase
    {
        const char* Name;
        std::function<void()> Open;
        QUrl Url;
        QString Shown;
    };
    const TCase cases[] = {
        {"data folder", [&] { emit Child<QLabel>(&main, "llTavoDataFolder")->linkActivated(QStringLiteral("data")); },
         QUrl::fromLocalFile(DataFolder()), DataFolder()},
        {"web help", [&] { Child<QPushButton>(&automate, "btnHelpWeb")->click(); },
         QUrl(QString::fromLatin1(AutomateHelpURL)), QString::fromLatin1(AutomateHelpURL)}};
    for (const TCase& c : cases) {
        // Each way of opening runs twice, once with each outcome of the opener, starting from an
        // empty record each time.
        for (const bool launcher : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (launcher ? " with a launcher" : " without a launcher"));
            HasLauncher = launcher;
            Handed.clear();
            FBoxes.Shown.clear();
            c.Open();
            // The URL reaches the opener once in both runs; only a false result from it brings up
            // the box.
            EXPECT_EQ(Handed, QList<QUrl>{c.Url});
            if (launcher) {
                EXPECT_TRUE(FBoxes.Shown.isEmpty());
                continue;
            }
            ASSERT_EQ(FBoxes.Shown.size(), 1);
            // The heading-and-text box: its text is a read-only field with a copy button.
            EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkHeadingInformation);
            EXPECT_TRUE(FBoxes.Shown.at(0).Heading.startsWith(QStringLiteral("No ")));
            EXPECT_EQ(FBoxes.Shown.at(0).Text, c.Shown);
        }
    }
}

} // namespace

// What a user meets in the first hour: the log viewer opens at the left edge, the job list shows whole paths,
// help links can be followed back, every mnemonic reaches one control, search windows leave their hits in sight,
// the format editor's item list shows whole names.
#include "WindowCatalog.h"

#include "core/UFolders.h"
#include "jobs/UJobList.h"
#include "ui/UCollapsiblePanel.h"
#include "ui/UEPGFormat.h"
#include "ui/UEditJob.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/ULogViewer.h"
#include "ui/UMain.h"
#include "ui/UPairSearch.h"
#include "ui/UPairing.h"
#include "ui/UVisuals.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {

using PolishTest = WindowCatalogTest;

std::string Text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// The Alt+letter keys of a window's visible controls, each with the controls it reaches.
QMap<QString, QStringList> Mnemonics(const QWidget* window)
{
    QMap<QString, QStringList> keys;
    auto add = [&keys](const QString& text, const QString& control) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            keys[key.toString()].append(control + QStringLiteral(" \"") + text + QLatin1Char('"'));
    };
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window || !control->isVisibleTo(window))
            continue;
        const QString name =
            control->objectName().isEmpty() ? QLatin1String(control->metaObject()->className()) : control->objectName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            add(button->text(), name);
        else if (const auto* label = qobject_cast<const QLabel*>(control); label && label->buddy())
            add(label->text(), name);
        else if (const auto* group = qobject_cast<const QGroupBox*>(control))
            add(group->title(), name);
        else if (const auto* tabs = qobject_cast<const QTabBar*>(control)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i), name + QStringLiteral(" tab"));
        }
    }
    return keys;
}

// Each key reaches one control, listed as the failure message when not.
::testing::AssertionResult OneControlEach(const QMap<QString, QStringList>& keys)
{
    for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
        if (key.value().size() > 1)
            return ::testing::AssertionFailure()
                   << key.key().toStdString() << ": " << key.value().join(QStringLiteral(", ")).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Every window as it opens, with its folded panels open and each page of its tabs in turn.
TEST_F(PolishTest, EveryMnemonicOfAWindowReachesOneControl)
{
    const QList<TWindowCase> windows = Windows();
    int withKeys = 0;
    for (const TWindowCase& c : windows) {
        SCOPED_TRACE(c.Name);
        QWidget* window = c.Create();
        ShowAndWait(window);
        withKeys += Mnemonics(window).isEmpty() ? 0 : 1;
        EXPECT_TRUE(OneControlEach(Mnemonics(window)));
        for (TCollapsiblePanel* panel : window->findChildren<TCollapsiblePanel*>())
            panel->SetCollapsed(false);
        EXPECT_TRUE(OneControlEach(Mnemonics(window))) << "with every panel open";
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                EXPECT_TRUE(OneControlEach(Mnemonics(window))) << "on page " << tabs->tabText(page).toStdString();
            }
        }
    }
    // The walk finds the keys: all windows but the smallest boxes have some.
    EXPECT_GE(withKeys, windows.size() - 2);
}

// The job editor's two controls with B once shared Alt+B; the bullet button keeps it.
TEST_F(PolishTest, AltBInTheJobEditorReachesTheBulletButtonOnly)
{
    auto* main = new TfrmMain;
    ShowAndWait(main);
    const QMap<QString, QStringList> mainKeys = Mnemonics(main);
    EXPECT_EQ(mainKeys.value(QStringLiteral("Alt+B")), QStringList{QStringLiteral("btnAbout \"A&bout\"")});
    WindowCatalogTest::ShowAndWait(new TfrmEditJob);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmEditJob")) {
            EXPECT_EQ(Mnemonics(window).value(QStringLiteral("Alt+B")),
                      QStringList{QStringLiteral("btnTextBullits \"&B\"")});
        }
    }
}

TEST_F(PolishTest, TheLogViewerOpensAtTheLeftEdgeOfTheNewestLines)
{
    QFile log(DataFile(QStringLiteral("Tavo.LOG")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    for (int i = 0; i < 300; ++i)
        log.write(QByteArray("2024-01-01 10:00:00.000 GrabEPG: line ") + QByteArray::number(i) + "\r\n");
    log.write("2024-01-01 10:00:01.000 GrabEPG: " + QByteArray(600, 'x') + "\r\n");
    log.close();
    auto* main = new TfrmMain;
    ShowAndWait(main);
    Child<QPushButton>(main, "btnViewLOG")->click();
    auto* text = Child<QPlainTextEdit>(main->TavoLog(), "meText");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main->TavoLog()));
    // The long last line makes the text wider than the window: the test means something.
    QTRY_VERIFY(text->horizontalScrollBar()->maximum() > 0);
    EXPECT_EQ(text->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);

    // Shown again after it was scrolled, it opens at the left edge again.
    text->horizontalScrollBar()->setValue(text->horizontalScrollBar()->maximum());
    Child<QPushButton>(main->TavoLog(), "btnOK")->click();
    Child<QPushButton>(main, "btnViewLOG")->click();
    QTRY_VERIFY(main->TavoLog()->isVisible());
    EXPECT_EQ(text->horizontalScrollBar()->value(), 0);
}

TEST_F(PolishTest, TheJobListShowsWholePathsInToolTipsKeepsFileNamesAndUsesItsWidth)
{
    const QString inData = DataFolder() + QStringLiteral("guides/from the grabber of the week/tv-guide-finland.xml");
    const QString elsewhere = QStringLiteral("/srv/epg/a folder with a long name/another one/guide-of-the-day.xml.gz");
    TJobSettings grabbed;
    grabbed.GrabbedFile = inData;
    grabbed.Grabber = DataFolder() + QStringLiteral("grabbers/tv_grab_fi");
    grabbed.GrabberParameters = QStringLiteral("--days 7 --offset 0 --config-file tv_grab_fi.conf");
    TJobSettings downloaded;
    downloaded.GrabbedFile = elsewhere;
    downloaded.Grabber = QStringLiteral("https://example.org/epg/guide.xml.gz");
    TJobSettings secret;
    secret.GrabbedFile = QStringLiteral("secret.xml");
    secret.Grabber = QStringLiteral("https://user:password@example.org/epg.xml");
    secret.EncryptURL = true;
    XMLTVJobList() = {grabbed, downloaded, secret};

    auto* main = new TfrmMain;
    main->resize(main->screen()->availableGeometry().size() * 9 / 10);
    ShowAndWait(main);
    auto* list = Child<QTreeWidget>(main, "lvXMLTVJobs");
    struct TCase
    {
        int Row;
        int Column;
        QString Shown;
        QString ToolTip;
    };
    const TCase cases[] = {
        {0, 0, QStringLiteral("guides/from the grabber of the week/tv-guide-finland.xml"), inData},
        {0, 1, QStringLiteral("grabbers/tv_grab_fi"), DataFolder() + QStringLiteral("grabbers/tv_grab_fi")},
        {0, 2, grabbed.GrabberParameters, grabbed.GrabberParameters},
        {1, 0, elsewhere, elsewhere},
        {1, 1, downloaded.Grabber, downloaded.Grabber},
        {2, 0, QStringLiteral("secret.xml"), DataFolder() + QStringLiteral("secret.xml")},
        // The address with its password stays masked in the tool tip too.
        {2, 1, QString::fromUtf8(MaskedGrabber), QString::fromUtf8(MaskedGrabber)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Row * 10 + c.Column);
        EXPECT_EQ(list->topLevelItem(c.Row)->text(c.Column), c.Shown);
        EXPECT_EQ(list->topLevelItem(c.Row)->toolTip(c.Column), c.ToolTip);
    }
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    // The columns fill the list, leaving room for a vertical scroll bar only; in a list narrower than the user's
    // widths they keep those.
    int columns = 0;
    for (int i = 0; i < list->header()->count(); ++i)
        columns += list->header()->sectionSize(i);
    const int fill = list->contentsRect().width() - list->verticalScrollBar()->sizeHint().width();
    const int users = 110 + 160 + 120 + 60;
    EXPECT_EQ(columns, std::max(fill, users));

    // The widths kept are the user's, not the ones widened to fill the list.
    const int userWidth = 130;
    list->header()->resizeSection(0, userWidth);
    delete main;
    TVisualsStore saved(DataFile(QLatin1String(VisualsFileName)));
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmMain"), ColumnWidthKey(0), -1), userWidth);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmMain"), ColumnWidthKey(3), -1), 60);
}

// Clicks the link of a help page that leads to href, as a user would.
void ClickLink(QTextBrowser* browser, const QString& href)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser->document());
            cursor.setPosition(fragment.fragment().position() + 1);
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            const QPoint at = browser->cursorRect(cursor).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return;
        }
    }
    ADD_FAILURE() << "no link to " << href.toStdString();
}

TEST_F(PolishTest, AHelpLinkChangesTheCaptionAndBackReturns)
{
    THelpWindowsManager manager;
    SetHelpManager(&manager);
    manager.ShowHelp(htMain);
    TfrmHelp* help = manager.Window(htMain);
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    auto* browser = Child<QTextBrowser>(help, "reHelp");
    auto* back = Child<QPushButton>(help, "btnBack");
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Help-Main"));
    EXPECT_FALSE(back->isEnabled());

    ClickLink(browser, QStringLiteral("Pairing.html"));
    QTRY_COMPARE(help->windowTitle(), QStringLiteral("Help-Pairing"));
    EXPECT_TRUE(help->Text().contains(QStringLiteral("Pairing")));
    EXPECT_TRUE(back->isEnabled());
    back->click();
    QTRY_COMPARE(help->windowTitle(), QStringLiteral("Help-Main"));
    EXPECT_FALSE(back->isEnabled());

    // Alt+Left goes back too, wherever the focus is.
    ClickLink(browser, QStringLiteral("Options.html"));
    QTRY_COMPARE(help->windowTitle(), QStringLiteral("Help-Options"));
    back->setFocus();
    QTest::keyClick(help, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(help->windowTitle(), QStringLiteral("Help-Main"));

    // Asked for again, the window shows its own topic.
    ClickLink(browser, QStringLiteral("EditJob.html"));
    QTRY_COMPARE(help->windowTitle(), QStringLiteral("Help-EditJob"));
    manager.ShowHelp(htMain);
    EXPECT_EQ(manager.Window(htMain), help);
    QTRY_COMPARE(help->windowTitle(), QStringLiteral("Help-Main"));
    SetHelpManager(nullptr);
}

TEST_F(PolishTest, TheFormatEditorsItemListShowsWholeNamesAndTheWindowCanBeResized)
{
    auto* editor = new TfrmEPGFormat;
    ShowAndWait(editor);
    auto* items = Child<QListWidget>(editor, "lbInfo");
    int widest = 0;
    for (int i = 0; i < items->count(); ++i)
        widest = std::max(widest, items->fontMetrics().horizontalAdvance(items->item(i)->text()));
    EXPECT_GE(items->viewport()->width(), widest);
    EXPECT_LT(editor->minimumWidth(), editor->maximumWidth());
    EXPECT_LT(editor->minimumHeight(), editor->maximumHeight());
}

// Every column of Qt's file dialog (name, size, type, date) is as wide as its texts once the folder is read, and the
// dialog is as wide as they need where the screen has room.
::testing::AssertionResult ShowsWholeTexts(QFileDialog* dialog, const QString& longest)
{
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return ::testing::AssertionFailure() << "no detail view";
    const int name = details->fontMetrics().horizontalAdvance(longest);
    auto whole = [&] {
        for (int column = 0; column < details->header()->count(); ++column) {
            const QAbstractItemView* view = details;
            if (details->header()->sectionSize(column) < view->sizeHintForColumn(column))
                return false;
        }
        return details->header()->sectionSize(0) >= name;
    };
    if (!QTest::qWaitFor(whole))
        return ::testing::AssertionFailure() << "a column is narrower than its texts";
    const int room = dialog->screen()->availableGeometry().width() - 8;
    if (dialog->width() < std::min(room, details->header()->length()))
        return ::testing::AssertionFailure()
               << "dialog " << dialog->width() << " for columns of " << details->header()->length();
    return ::testing::AssertionSuccess();
}

TEST_F(PolishTest, TheFileDialogsShowWholeNames)
{
    const QString program = QStringLiteral("tv_grab_fi_the_grabber_for_finland_with_a_rather_long_name");
    const QString guide = QStringLiteral("guide-of-the-week-from-a-provider-that-likes-long-names.xml");
    WriteScript(program, "exit 0");
    QFile file(DataFile(guide));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const std::unique_ptr<QFileDialog> programs = CreateProgramDialog(nullptr, QStringLiteral("Pick"), DataFolder());
    ShowAndWait(programs.get());
    EXPECT_TRUE(ShowsWholeTexts(programs.get(), program));
    EXPECT_TRUE(programs->screen()->availableGeometry().contains(programs->frameGeometry()));

    bool looked = false;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        looked = true;
        EXPECT_TRUE(ShowsWholeTexts(dialog, guide));
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
        dialog->reject();
    });
    EXPECT_EQ(FileDialogs().OpenFile(nullptr, QStringLiteral("Pick"), DataFolder(), QStringLiteral("All (*)"),
                                     QStringLiteral("xml")),
              QString());
    EXPECT_TRUE(looked);
}

// Whether the row of hit lies under the search window, and whether the tree has room for it elsewhere.
bool Covered(const QWidget* search, const QTreeWidget* tree, const QTreeWidgetItem* hit)
{
    const QRect item = tree->visualItemRect(hit);
    return search->frameGeometry().intersects(QRect(tree->viewport()->mapToGlobal(item.topLeft()), item.size()));
}

bool TreeHasRoomBesides(const QWidget* search, const QTreeWidget* tree)
{
    const QRect viewport(tree->viewport()->mapToGlobal(QPoint(0, 0)), tree->viewport()->size());
    const QRect cover = search->frameGeometry();
    const int rows = 2 * tree->visualItemRect(tree->topLevelItem(0)).height();
    return !cover.intersects(viewport) || cover.top() - viewport.top() > rows ||
           viewport.bottom() - cover.bottom() > rows;
}

TEST_F(PolishTest, ASearchWindowLeavesItsHitsInSight)
{
    TfrmPairing* pairing = Pairing();
    pairing->resize(pairing->screen()->availableGeometry().size());
    auto* search = new TfrmDVBVSearch(pairing);
    search->SetPairingForm(pairing);
    ShowAndWait(search);
    EXPECT_TRUE(search->screen()->availableGeometry().contains(search->frameGeometry()));
    auto* field = Child<QLineEdit>(search, "edtSearch");
    // Channel names from the first to the last row of the tree.
    for (const char* text : {"Channel 01 ", "Channel 20 ", "Channel 39 ", "Channel 38 ", "Channel 02 "}) {
        SCOPED_TRACE(text);
        field->setText(QLatin1String(text));
        QTreeWidgetItem* hit = pairing->DVBVFoundNode();
        ASSERT_NE(hit, nullptr);
        if (TreeHasRoomBesides(search, pairing->DVBVTree())) {
            EXPECT_FALSE(Covered(search, pairing->DVBVTree(), hit))
                << "search window " << Text(search->frameGeometry()) << ", hit "
                << Text(pairing->DVBVTree()->visualItemRect(hit).translated(
                       pairing->DVBVTree()->viewport()->mapToGlobal(QPoint(0, 0))));
        }
    }
}

} // namespace

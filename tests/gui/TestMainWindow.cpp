// The main window: job commands, step buttons, the log command and the stored column widths.
#include "GuiFixture.h"

#include "core/UCryptVars.h"
#include "core/UJobSettings.h"
#include "jobs/UJobList.h"
#include "ui/UEditJob.h"
#include "ui/UHelp.h"
#include "ui/UJobListView.h"
#include "ui/ULogViewer.h"
#include "ui/UMain.h"
#include "ui/UVisuals.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Builds a job from the three fields the tests vary; every other field keeps the default of
// TJobSettings.
TJobSettings Job(const QString& file, const QString& grabber, bool dontImport = false)
{
    TJobSettings job;
    job.GrabbedFile = file;
    job.Grabber = grabber;
    job.DontImportFile = dontImport;
    return job;
}

// Fixture whose window is rebuilt by Open or Reopen; Button, Rows and ClickRow use window and
// list, so they need an Open first.
class MainWindowTest : public GuiTest
{
protected:
    // Waits until the window is active and not only shown, because the tests check
    // QApplication::focusWidget and send Alt shortcuts, which need an active window.
    void Open()
    {
        window = std::make_unique<TfrmMain>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Looked up again at each Open, as the previous list goes away with the previous window.
        list = Child<QTreeWidget>(window.get(), "lvXMLTVJobs");
    }
    // The old window is destroyed before the new one is built: the column widths and geometry
    // tests read back values written at destruction, and the step-button cases need a window built
    // from the job list just set.
    void Reopen()
    {
        window.reset();
        Open();
    }
    QPushButton* Button(const char* name) { return Child<QPushButton>(window.get(), name); }
    // Column 0 of each row, top to bottom; compared with Jobs() to check that the list and
    // XMLTVJobList hold the same files in the same order.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.append(list->topLevelItem(i)->text(0));
        return rows;
    }
    // The GrabbedFile of each job in XMLTVJobList, in list order.
    QStringList Jobs() const
    {
        QStringList files;
        for (const TJobSettings& job : XMLTVJobList())
            files.append(job.GrabbedFile);
        return files;
    }
    // A real mouse click at the row's centre in viewport coordinates, so the row is selected and
    // the list takes the focus, which decides whether Edit and Remove are enabled.
    void ClickRow(int row)
    {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // Destroys the window before the base fixture's teardown, so the window's own shutdown runs
    // while the fixture still stands.
    void TearDown() override
    {
        window.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<TfrmMain> window;
    // Null until the first Open.
    QTreeWidget* list = nullptr;
};

// Traced from the cases: Channel pairing and Test import follow a job with a file that is not
// marked DontImportFile ("grab-only job" has a file but is marked, so both stay off), and Run
// grabbers follows a job with a grabber. No row is selected at open, so Edit and Remove stay off
// and the focus starts on Help.
TEST_F(MainWindowTest, StepButtonsFollowTheJobs)
{
    struct TCase
    {
        const char* Name;
        TJobList Jobs;
        bool Pairing, Grab;
    };
    const TCase cases[] = {
        {"no jobs", {}, false, false},
        {"grab-only job", {Job(QStringLiteral("a.xml"), QStringLiteral("tv_grab"), true)}, false, true},
        {"file without grabber", {Job(QStringLiteral("a.xml"), QString())}, true, false},
        {"importable job with grabber", {Job(QStringLiteral("a.xml"), QStringLiteral("tv_grab"))}, true, true},
        {"grabber without file", {Job(QString(), QStringLiteral("tv_grab"))}, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before Reopen so the new window is built from this case's jobs.
        XMLTVJobList() = c.Jobs;
        Reopen();
        EXPECT_EQ(Button("btnChannelPairing")->isEnabled(), c.Pairing);
        EXPECT_EQ(Button("btnTestImport")->isEnabled(), c.Pairing);
        EXPECT_EQ(Button("btnRunGrabbers")->isEnabled(), c.Grab);
        for (const char* name : {"btnAdd", "btnOptions", "btnAutomate", "btnViewLOG", "btnHelp", "btnAbout", "btnExit"})
            EXPECT_TRUE(Button(name)->isEnabled()) << name;
        EXPECT_FALSE(Button("btnEdit")->isEnabled());
        EXPECT_FALSE(Button("btnRemove")->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), Button("btnHelp"));
    }
}

// The quotes typed around both values are not stored; with chbEncryptURL checked the stored
// grabber differs from the URL and DecryptString gives it back, while column 1 of the row shows
// MaskedGrabber instead of the URL. MaxDuration 300 and TitleSelect come with the new job without
// being typed.
TEST_F(MainWindowTest, AddTakesTheEditorValuesWithQuotesStrippedAndTheURLEncrypted)
{
    Open();
    WhenModal<TfrmEditJob>([](TfrmEditJob* editor) {
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("edtXMLTVData")), QStringLiteral("\"tv.xml\""));
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("edtGrabber")),
                         QStringLiteral("\"https://example.org/tv.xml\""));
        editor->findChild<QCheckBox*>(QStringLiteral("chbEncryptURL"))->setChecked(true);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // The handler is registered before the click because the editor runs modal inside the click;
    // the callback fills it in and presses OK.
    QTest::mouseClick(Button("btnAdd"), Qt::LeftButton);

    ASSERT_EQ(XMLTVJobList().size(), 1);
    const TJobSettings& job = XMLTVJobList().at(0);
    EXPECT_EQ(job.GrabbedFile, QStringLiteral("tv.xml"));
    EXPECT_TRUE(job.EncryptURL);
    EXPECT_NE(job.Grabber, QStringLiteral("https://example.org/tv.xml"));
    EXPECT_EQ(DecryptString(job.Grabber), QStringLiteral("https://example.org/tv.xml"));
    EXPECT_EQ(job.MaxDuration, 300);
    EXPECT_TRUE(job.TitleSelect);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8(MaskedGrabber));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("Yes"));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_TRUE(Button("btnTestImport")->isEnabled());
    EXPECT_TRUE(Button("btnRunGrabbers")->isEnabled());
}

// Whatever had the focus when Add was chosen, the new row is selected and can be edited or removed at once.
TEST_F(MainWindowTest, AddLeavesTheNewRowSelectedWithEditAndRemoveEnabled)
{
    // Each case reaches Add in its own way and must end in the same state.
    struct TCase
    {
        const char* Name;
        std::function<void()> ChooseAdd;
    };
    const TCase cases[] = {
        {"click on Add", [this] { QTest::mouseClick(Button("btnAdd"), Qt::LeftButton); }},
        {"Alt+A while Help has the focus",
         [this] {
             Button("btnHelp")->setFocus();
             // Sent to the window handle rather than to a widget, so the shortcut is resolved by
             // the window as a user's keypress would be.
             QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::AltModifier);
         }},
        {"Alt+A while a row has the focus",
         [this] {
             ClickRow(0);
             QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::AltModifier);
         }},
    };
    // One job so that the third case has a row 0 to click.
    XMLTVJobList() = {Job(QStringLiteral("a.xml"), QString())};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reopen();
        WhenModal<TfrmEditJob>([](TfrmEditJob* editor) {
            editor->findChild<QLineEdit*>(QStringLiteral("edtXMLTVData"))->setText(QStringLiteral("new.xml"));
            editor->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        c.ChooseAdd();
        // A mnemonic clicks its button a moment later.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Rows().last() == QStringLiteral("new.xml"); }));
        // The window manager makes the window active again as the editor closes; the focus it then gets must not
        // take Edit and Remove.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(list->topLevelItem(list->topLevelItemCount() - 1)->isSelected());
        EXPECT_TRUE(Button("btnEdit")->isEnabled());
        EXPECT_TRUE(Button("btnRemove")->isEnabled());
        // Add appended a row; the list goes back to one job so the next case's Reopen starts from
        // the same state.
        XMLTVJobList() = {Job(QStringLiteral("a.xml"), QString())};
    }
}

// Cancel must drop both the checkbox and the typed parameter; OK changes only the selected job
// (index 1), and column 3 then reads "No" for that row while row 0 keeps "Yes".
TEST_F(MainWindowTest, EditRewritesTheSelectedRowAndCancelChangesNothing)
{
    XMLTVJobList() = {Job(QStringLiteral("a.xml"), QString()), Job(QStringLiteral("b.xml"), QString())};
    Open();
    ClickRow(1);
    ASSERT_TRUE(Button("btnEdit")->isEnabled());
    WhenModal<TfrmEditJob>([](TfrmEditJob* editor) {
        editor->findChild<QCheckBox*>(QStringLiteral("chbDontImport"))->setChecked(true);
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("edtParameters")), QStringLiteral("x"));
        editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    QTest::mouseClick(Button("btnEdit"), Qt::LeftButton);
    EXPECT_FALSE(XMLTVJobList().at(1).DontImportFile);

    WhenModal<TfrmEditJob>([](TfrmEditJob* editor) {
        editor->findChild<QCheckBox*>(QStringLiteral("chbDontImport"))->setChecked(true);
        editor->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    QTest::mouseClick(Button("btnEdit"), Qt::LeftButton);
    EXPECT_TRUE(XMLTVJobList().at(1).DontImportFile);
    EXPECT_FALSE(XMLTVJobList().at(0).DontImportFile);
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("No"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("Yes"));
}

TEST_F(MainWindowTest, RemoveAsksAndSelectsThePreviousRow)
{
    XMLTVJobList() = {Job(QStringLiteral("a.xml"), QString()), Job(QStringLiteral("b.xml"), QString()),
                      Job(QStringLiteral("c.xml"), QString())};
    Open();
    ClickRow(2);
    // The queued answer for the next message box, so the confirmation is answered without a user.
    FBoxes.Answers = {TBoxAnswer::baNo};
    QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Remove Job. Are you Sure?")});
    EXPECT_EQ(Jobs().size(), 3);
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
    // After a No, the row stays selected and the focus goes back to the list, so Edit and Remove
    // stay usable.
    EXPECT_EQ(QApplication::focusWidget(), list);

    FBoxes.Answers = {TBoxAnswer::baYes};
    // With [a, b, c] and row 2 selected, Yes leaves [a, b] and selects row 1, the row before the
    // removed one.
    QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
    EXPECT_EQ(Jobs(), (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml")}));
    EXPECT_EQ(Rows(), Jobs());
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    EXPECT_TRUE(Button("btnEdit")->isEnabled());
}

TEST_F(MainWindowTest, RemovingTheOnlyJobDisablesEditAndRemoveAndFocusesAdd)
{
    XMLTVJobList() = {Job(QStringLiteral("a.xml"), QStringLiteral("tv_grab"))};
    Open();
    ClickRow(0);
    ASSERT_TRUE(Button("btnRemove")->isEnabled());
    FBoxes.Answers = {TBoxAnswer::baYes};
    QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
    EXPECT_TRUE(XMLTVJobList().isEmpty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(Button("btnEdit")->isEnabled());
    EXPECT_FALSE(Button("btnRemove")->isEnabled());
    EXPECT_FALSE(Button("btnRunGrabbers")->isEnabled());
    EXPECT_FALSE(Button("btnTestImport")->isEnabled());
    // With no row left the focus goes to Add, as Edit and Remove are disabled.
    EXPECT_EQ(QApplication::focusWidget(), Button("btnAdd"));
}

// The image of each cell of a row as painted now.
QList<QImage> CellImages(QTreeWidget* list, int row)
{
    // Each cell is the header section's viewport x and width crossed with the row's top and
    // height, so the grab covers that column of that row only.
    const QRect rowRect = list->visualItemRect(list->topLevelItem(row));
    QList<QImage> cells;
    for (int column = 0; column < list->columnCount(); ++column) {
        const QRect cell(list->header()->sectionViewportPosition(column), rowRect.top(),
                         list->header()->sectionSize(column), rowRect.height());
        cells.append(list->viewport()->grab(cell).toImage());
    }
    return cells;
}

// Every cell of the row with a text looks different from the same cell painted without it.
void ExpectRowShowsItsTexts(QTreeWidget* list, int row)
{
    // Paints the row once with its texts and once with all of them cleared, then restores each
    // text; a column whose text is not empty must look different. Empty texts are skipped, as both
    // images of that cell would be alike.
    SCOPED_TRACE(row);
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    const QList<QImage> shown = CellImages(list, row);
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) {
        texts.append(item->text(column));
        // Every column is cleared before the second grab, so each cell is compared with itself
        // without text.
        item->setText(column, QString());
    }
    const QList<QImage> blank = CellImages(list, row);
    for (int column = 0; column < list->columnCount(); ++column) {
        item->setText(column, texts.at(column));
        if (!texts.at(column).isEmpty()) {
            EXPECT_TRUE(shown.at(column) != blank.at(column)) << "column " << column << " shows no text";
        }
    }
}

// Checks the newly added row after each Add, then the row selected after the second job is
// removed.
TEST_F(MainWindowTest, TheRowSelectedAfterAddAndRemoveShowsItsTexts)
{
    Open();
    for (const QString& file : {QStringLiteral("first.xml"), QStringLiteral("second.xml")}) {
        WhenModal<TfrmEditJob>([file](TfrmEditJob* editor) {
            QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("edtXMLTVData")), file);
            QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("edtGrabber")), QStringLiteral("tv_grab"));
            QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("edtParameters")),
                             QStringLiteral("--days 1"));
            editor->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        QTest::mouseClick(Button("btnAdd"), Qt::LeftButton);
        const int added = list->topLevelItemCount() - 1;
        ASSERT_TRUE(list->topLevelItem(added)->isSelected());
        ExpectRowShowsItsTexts(list, added);
    }
    FBoxes.Answers = {TBoxAnswer::baYes};
    QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
    ASSERT_EQ(Rows(), QStringList{QStringLiteral("first.xml")});
    ASSERT_TRUE(list->topLevelItem(0)->isSelected());
    ExpectRowShowsItsTexts(list, 0);
}

// Moving the focus from the list to another button turns Edit and Remove off; giving it back to
// the list turns them on again.
TEST_F(MainWindowTest, FocusOnAStepButtonDisablesEditAndRemove)
{
    XMLTVJobList() = {Job(QStringLiteral("a.xml"), QStringLiteral("tv_grab"))};
    Open();
    ClickRow(0);
    ASSERT_TRUE(Button("btnEdit")->isEnabled());
    Button("btnOptions")->setFocus();
    EXPECT_FALSE(Button("btnEdit")->isEnabled());
    EXPECT_FALSE(Button("btnRemove")->isEnabled());
    list->setFocus();
    EXPECT_TRUE(Button("btnEdit")->isEnabled());
}

// Qt delivers a drop only inside a real drag, which a test cannot run; the list's drop handler is called with
// the position a drop would have.
void DropOnRow(QTreeWidget* list, int from, int to)
{
    // The dragged row is the current item; a negative target stands for a point 3 pixels above the
    // viewport's bottom, below the last row.
    list->setCurrentItem(list->topLevelItem(from));
    const QPoint pos =
        to < 0 ? QPoint(5, list->viewport()->height() - 3) : list->visualItemRect(list->topLevelItem(to)).center();
    // The cast reaches DropAt on the job list view.
    static_cast<TJobListView*>(list)->DropAt(pos);
}

// Traced: [a, b, c] with row 0 dropped on row 2 gives [b, c, a], the moved row selected at 2, and
// c's "No" now in row 1. Then row 0 (b) dropped below the last row gives [c, a, b].
TEST_F(MainWindowTest, DragAndDropMovesTheJobWithItsRow)
{
    XMLTVJobList() = {Job(QStringLiteral("a.xml"), QString()), Job(QStringLiteral("b.xml"), QString()),
                      Job(QStringLiteral("c.xml"), QString(), true)};
    Open();
    DropOnRow(list, 0, 2);
    EXPECT_EQ(Jobs(), (QStringList{QStringLiteral("b.xml"), QStringLiteral("c.xml"), QStringLiteral("a.xml")}));
    EXPECT_EQ(Rows(), Jobs());
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("No"));
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());

    DropOnRow(list, 0, -1);
    EXPECT_EQ(Jobs(), (QStringList{QStringLiteral("c.xml"), QStringLiteral("a.xml"), QStringLiteral("b.xml")}));
    EXPECT_EQ(Rows(), Jobs());
}

// Without Tavo.LOG an information box explains when the log is made, and the log viewer is not
// shown.
TEST_F(MainWindowTest, ViewLogWithoutALogFileExplains)
{
    Open();
    QTest::mouseClick(Button("btnViewLOG"), Qt::LeftButton);
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkInformation);
    EXPECT_EQ(FBoxes.Shown.at(0).Text,
              QStringLiteral("The LOG file is created in silent modes only!\n\rRead help file to \"Automate.\""));
    EXPECT_FALSE(window->TavoLog()->isVisible());
}

TEST_F(MainWindowTest, ViewLogShowsTheLogFile)
{
    QFile log(DataFile(QStringLiteral("Tavo.LOG")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte order mark and ends with CRLF; the viewer's text must show
    // neither.
    log.write("\xEF\xBB\xBF"
              "2024-01-01 10:00:00.000 GrabEPG: RunMode = Grab\r\n");
    log.close();
    Open();
    QTest::mouseClick(Button("btnViewLOG"), Qt::LeftButton);
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
    EXPECT_TRUE(window->TavoLog()->isVisible());
    EXPECT_EQ(window->TavoLog()->Text(), QStringLiteral("2024-01-01 10:00:00.000 GrabEPG: RunMode = Grab"));
}

// Traced: normal column 0 width 210 gives a first maximized width of 210 × 1.2 = 252; after it is
// set to 300, both widths are stored apart, under Columns[0].Width and Columns[0].Width.Maximized,
// with Width 700 for the normal window and WindowState 2 while maximized.
TEST_F(MainWindowTest, ColumnWidthsAndTheMaximizedWindowAreRestoredAfterARestart)
{
    Open();
    window->setGeometry(40, 50, 700, 420);
    list->header()->resizeSection(0, 210);
    Reopen();
    EXPECT_EQ(list->header()->sectionSize(0), 210);
    EXPECT_EQ(window->geometry(), QRect(40, 50, 700, 420));

    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    // The maximized width starts as the normal width x 1.2 and is then kept apart from it.
    EXPECT_EQ(list->header()->sectionSize(0), 252);
    list->header()->resizeSection(0, 300);
    Reopen();
    QTRY_VERIFY(window->isMaximized());
    EXPECT_EQ(list->header()->sectionSize(0), 300);

    const QString section = QStringLiteral("frmMain");
    // The store is read only after the window is destroyed, as that is when the values are
    // written.
    window.reset();
    TVisualsStore saved(DataFile(QStringLiteral("Tavo.Visuals.ini")));
    EXPECT_EQ(saved.ReadInteger(section, QStringLiteral("WindowState"), -1), 2);
    EXPECT_EQ(saved.ReadInteger(section, QStringLiteral("Width"), -1), 700);
    EXPECT_EQ(saved.ReadInteger(section, QStringLiteral("Columns[0].Width"), -1), 210);
    EXPECT_EQ(saved.ReadInteger(section, QStringLiteral("Columns[0].Width.Maximized"), -1), 300);

    // Made normal again, the window stands where it stood before it was maximized.
    Open();
    QTRY_VERIFY(window->isMaximized());
    window->showNormal();
    QTRY_COMPARE(window->geometry(), QRect(40, 50, 700, 420));
}

// Without a window manager the test cannot see where one would put the window; it sees that the program does
// not put it anywhere itself, and that what it saves is where the window's frame stands.
TEST_F(MainWindowTest, AtFirstStartTheWindowIsNotPlacedByTheProgramAndItsFramePositionIsSaved)
{
    Open();
    // WA_Moved false means no move of the window was ever requested.
    EXPECT_FALSE(window->testAttribute(Qt::WA_Moved));
    const QPoint stands = window->pos();
    // Frame position and client position must differ here; otherwise the check of Left and Top
    // below could not tell which one was saved.
    ASSERT_NE(window->geometry().topLeft(), stands);
    // Closed as the user closes it: the window loses its native window before it is destroyed.
    window->close();
    window.reset();
    TVisualsStore saved(DataFile(QStringLiteral("Tavo.Visuals.ini")));
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), -1), stands.x());
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmMain"), QStringLiteral("Top"), -1), stands.y());
}

// The program ends with the main window: a help window still open then keeps its size and place as one
// closed by the user does.
TEST_F(MainWindowTest, HelpWindowOpenAtTheEndKeepsItsPosition)
{
    // Makes Manager the program's help manager for the test body and clears it when the body ends,
    // including on a failed assertion.
    struct TProgramHelp
    {
        TProgramHelp() { SetHelpManager(&Manager); }
        ~TProgramHelp() { SetHelpManager(nullptr); }
        THelpWindowsManager Manager;
    } program;
    THelpWindowsManager& manager = program.Manager;
    Open();
    manager.ShowHelp(htMain);
    // A QPointer turns null when the help window is deleted, which the check after the main
    // window's destruction relies on.
    QPointer<TfrmHelp> help = manager.Window(htMain);
    ASSERT_TRUE(help);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help.data()));
    help->setGeometry(QRect(60, 70, 500, 380));
    QTRY_COMPARE(help->geometry(), QRect(60, 70, 500, 380));
    // The frame's corner is taken because Left and Top are saved from the frame, while Width and
    // Height are the client size set above (500 × 380).
    const int helpLeft = help->frameGeometry().left();
    const int helpTop = help->frameGeometry().top();

    window.reset();
    EXPECT_FALSE(help);
    TVisualsStore saved(DataFile(QStringLiteral("Tavo.Visuals.ini")));
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmHelp"), QStringLiteral("Left"), -1), helpLeft);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmHelp"), QStringLiteral("Top"), -1), helpTop);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmHelp"), QStringLiteral("Width"), -1), 500);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("frmHelp"), QStringLiteral("Height"), -1), 380);
}

} // namespace

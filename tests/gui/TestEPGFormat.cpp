// The EPG format editor: loading and saving format files by control name, the refusal to overwrite
// delivered formats, the drop rules of the display groups, and the questions before losing changes.
#include "GuiFixture.h"

#include "core/UFolders.h"
#include "core/UStrStrings.h"
#include "format/UEPGFormatValues.h"
#include "ui/UEPGFormat.h"
#include "ui/UEditJob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

const QString How = QStringLiteral("HowToDisplay");
const QString Where = QStringLiteral("WhereToDisplay");

TStrStrings LoadStore(const QString& path)
{
    TStrStrings store;
    store.AllowEmptyValues = true;
    store.LoadFromXMLFile(path);
    return store;
}

QStringList Lines(const TStrStrings& store, const QString& section)
{
    const QStringList* lines = store.GetSection(section);
    return lines ? *lines : QStringList();
}

class EPGFormatTest : public GuiTest
{
protected:
    TfrmEPGFormat* Open(const QString& file)
    {
        editor = new TfrmEPGFormat;
        editor->FormatFile = file;
        editor->show();
        return editor;
    }
    QString Formats(const QString& name) const { return EPGFormatsFolder() + name; }
    void AnswerSaveAs(const QString& path)
    {
        FileDialogs().SaveFile = [path](QWidget*, const QString&, const QString&, const QString&, const QString&) {
            return path;
        };
    }
    bool SaveEnabled() { return Child<QPushButton>(editor, "btnSave")->isEnabled(); }

    TfrmEPGFormat* editor = nullptr;
};

TEST_F(EPGFormatTest, ShowingLoadsTheFileIntoTreeAndControls)
{
    Open(QStringLiteral("Default.xml"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("EPG Format Editor - Default.xml"));
    EXPECT_FALSE(SaveEnabled());
    const QTreeWidgetItem* group14 = editor->GroupNode(14);
    ASSERT_EQ(group14->childCount(), 7);
    EXPECT_EQ(group14->child(0)->text(0), ItemName(1026));
    EXPECT_EQ(editor->GroupNode(2)->child(0)->text(0), QStringLiteral("Episode (xmltv_ns+onscreen)"));
    EXPECT_EQ(Child<QLineEdit>(editor, "edtSeasonOutput")->text(), QStringLiteral("S#"));
    EXPECT_TRUE(Child<QCheckBox>(editor, "cbSearchETSI")->isChecked());
    EXPECT_EQ(Child<QComboBox>(editor, "coDigitsIndex")->currentIndex(), 1);
    EXPECT_TRUE(Child<QGroupBox>(editor, "rgRatingOutput")->findChildren<QRadioButton*>().at(1)->isChecked());
    EXPECT_EQ(Child<QTabWidget>(editor, "pcHowToDisplay")->count(), 34);
    EXPECT_EQ(Child<QWidget>(editor, "ts1044")->property("tag").toInt(), 1044);
}

TEST_F(EPGFormatTest, EveryDeliveredFormatSavesBackWithTheSameSettings)
{
    const QStringList delivered = ReadDeliveredFormats(Formats(QStringLiteral("DefEPGFormats.txt")));
    ASSERT_EQ(delivered.size(), 4);
    for (const QString& name : delivered) {
        SCOPED_TRACE(name.toStdString());
        Open(name);
        ASSERT_TRUE(FBoxes.Shown.isEmpty());
        const QString copy = Formats(QStringLiteral("Copy of ") + name);
        AnswerSaveAs(copy);
        editor->SaveAsClick();
        ASSERT_TRUE(QFile::exists(copy));
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("EPG Format Editor - Copy of ") + name);
        const TStrStrings original = LoadStore(Formats(name));
        const TStrStrings saved = LoadStore(copy);
        EXPECT_EQ(Lines(saved, Where), Lines(original, Where));
        for (const QString& line : Lines(original, How))
            EXPECT_EQ(saved.GetStrValue(How, LineName(line).toString()), LineValue(line).toString())
                << line.toStdString();
        delete editor;
    }
}

TEST_F(EPGFormatTest, DeliveredFormatsAreNeverOverwritten)
{
    Open(QStringLiteral("Default.xml"));
    const QByteArray before = [this] {
        QFile f(Formats(QStringLiteral("Default.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Child<QLineEdit>(editor, "edtDateFormat")->setText(QStringLiteral("yyyy"));
    ASSERT_TRUE(SaveEnabled());
    QTest::mouseClick(Child<QPushButton>(editor, "btnSave"), Qt::LeftButton);
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown[0].Kind, TBoxKind::bkHeadingError);
    EXPECT_EQ(FBoxes.Shown[0].Heading, QStringLiteral("Please do not overwrite delivered format files"));
    EXPECT_TRUE(
        FBoxes.Shown[0].Text.endsWith(QStringLiteral("Tavo.\n\nDefault.xml\nPlain.xml\nDetailed.xml\nCompact.xml")));
    EXPECT_TRUE(SaveEnabled());
    QFile f(Formats(QStringLiteral("Default.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(EPGFormatTest, MissingAndBrokenFilesAreReportedWithTheirPath)
{
    Open(QStringLiteral("Nowhere.xml"));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("ERROR: File does not exist: ") + Formats("Nowhere.xml")});
    delete editor;
    FBoxes.Shown.clear();

    QFile broken(Formats(QStringLiteral("Broken.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<settings><section name=\"HowToDisplay\"><entry name=\"coDigitsIndex\">99</entry></section>");
    broken.close();
    Open(QStringLiteral("Broken.xml"));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Error in file: ") + Formats("Broken.xml")});
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("EPG Format Editor - ??"));
}

TEST_F(EPGFormatTest, EmptiedEditAndEmptyGroupLoadBackTheSame)
{
    Open(QStringLiteral("Default.xml"));
    Child<QLineEdit>(editor, "edtActorOutput")->clear();
    AnswerSaveAs(Formats(QStringLiteral("Mine")));
    editor->SaveAsClick();
    const TStrStrings saved = LoadStore(Formats(QStringLiteral("Mine.xml")));
    EXPECT_GE(saved.NameExists(How, QStringLiteral("edtActorOutput")), 0);
    EXPECT_LT(saved.NameExists(Where, QStringLiteral("0")), 0);
    delete editor;
    Open(QStringLiteral("Mine.xml"));
    EXPECT_EQ(Child<QLineEdit>(editor, "edtActorOutput")->text(), QString());
    EXPECT_EQ(editor->GroupNode(0)->childCount(), 0);
    EXPECT_EQ(editor->GroupNode(14)->childCount(), 7);
}

TEST_F(EPGFormatTest, SaveAsAsksBeforeOverwritingAnExistingFile)
{
    Open(QStringLiteral("Default.xml"));
    QFile mine(Formats(QStringLiteral("Mine.xml")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("keep");
    mine.close();
    AnswerSaveAs(Formats(QStringLiteral("Mine.xml")));
    FBoxes.Answers = {TBoxAnswer::baNo};
    editor->SaveAsClick();
    EXPECT_EQ(FBoxes.Texts(),
              QStringList{QStringLiteral("File ") + Formats("Mine.xml") + QStringLiteral(" exists! Overwrite?")});
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("keep"));
    EXPECT_EQ(editor->FormatFile, QStringLiteral("Default.xml"));
}

TEST_F(EPGFormatTest, DropRulesOfTheDisplayGroups)
{
    Open(QStringLiteral("Plain.xml"));
    EXPECT_FALSE(editor->DropListItem(1056, editor->GroupNode(1)));
    EXPECT_FALSE(editor->DropListItem(1058, editor->GroupNode(0)));
    EXPECT_FALSE(editor->DropListItem(1024, nullptr));
    EXPECT_FALSE(SaveEnabled());
    ASSERT_TRUE(editor->DropListItem(1056, editor->GroupNode(4)));
    EXPECT_TRUE(SaveEnabled());
    EXPECT_TRUE(editor->GroupNode(4)->isExpanded());
    QTreeWidgetItem* lineBreak = editor->GroupNode(4)->child(0);
    // Onto an item node: before it; the same item may stand twice.
    ASSERT_TRUE(editor->DropListItem(1024, lineBreak));
    ASSERT_TRUE(editor->DropListItem(1024, lineBreak));
    EXPECT_EQ(editor->CurrentValues().Groups[4], (TWords{1024, 1024, 1056}));
    // Moving a tree node: not into a title group, to the end of another group, before another node.
    EXPECT_FALSE(editor->DropTreeItem(lineBreak, editor->GroupNode(2)));
    EXPECT_FALSE(editor->DropTreeItem(editor->GroupNode(3), editor->GroupNode(4)));
    ASSERT_TRUE(editor->DropTreeItem(lineBreak, editor->GroupNode(9)));
    ASSERT_TRUE(editor->DropListItem(1030, editor->GroupNode(9)));
    ASSERT_TRUE(editor->DropTreeItem(editor->GroupNode(9)->child(1), editor->GroupNode(9)->child(0)));
    EXPECT_EQ(editor->CurrentValues().Groups[9], (TWords{1030, 1056}));
    EXPECT_EQ(editor->CurrentValues().Groups[4], (TWords{1024, 1024}));
}

TEST_F(EPGFormatTest, DeletingNodes)
{
    Open(QStringLiteral("Default.xml"));
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    auto* tree = Child<QTreeWidget>(editor, "tvInfoGroups");
    tree->setFocus();
    tree->setCurrentItem(editor->GroupNode(14));
    editor->DeleteSelectedSubnode();
    EXPECT_EQ(tree->topLevelItemCount(), 16);
    EXPECT_FALSE(SaveEnabled());
    tree->setCurrentItem(editor->GroupNode(14)->child(0));
    editor->DeleteSelectedSubnode();
    EXPECT_EQ(editor->GroupNode(14)->childCount(), 6);
    EXPECT_TRUE(SaveEnabled());

    FBoxes.Answers = {TBoxAnswer::baNo, TBoxAnswer::baYes};
    editor->DeleteAllSubnodes();
    EXPECT_EQ(editor->GroupNode(14)->childCount(), 6);
    editor->DeleteAllSubnodes();
    EXPECT_EQ(FBoxes.Texts().last(), QStringLiteral("Delete all subnodes. Are you sure?"));
    for (int g = 0; g < 16; ++g)
        EXPECT_EQ(editor->GroupNode(g)->childCount(), 0) << g;
}

TEST_F(EPGFormatTest, UnsavedChangesAreConfirmedBeforeClosingOrOpening)
{
    Open(QStringLiteral("Default.xml"));
    Child<QCheckBox>(editor, "cbIgnorePart")->toggle();
    QString opened;
    FileDialogs().OpenFile = [&opened](QWidget*, const QString& title, const QString&, const QString&, const QString&) {
        opened = title;
        return QString();
    };
    editor->OpenClick();
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(Child<QPushButton>(editor, "btnExit"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(FBoxes.Texts(), (QStringList{QStringLiteral("Changes are not saved!!! Load anyway?"),
                                           QStringLiteral("Changes are not saved!!! Exit anyway?")}));
    FBoxes.Answers = {TBoxAnswer::baYes};
    FileDialogs().OpenFile = [this](QWidget*, const QString&, const QString&, const QString&, const QString&) {
        return Formats(QStringLiteral("Plain.xml"));
    };
    editor->OpenClick();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("EPG Format Editor - Plain.xml"));
    EXPECT_FALSE(SaveEnabled());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(EPGFormatTest, TheTreeTakesDropsFromTheItemListByTheSameRules)
{
    Open(QStringLiteral("Plain.xml"));
    auto* tree = Child<TFormatGroupTree>(editor, "tvInfoGroups");
    auto* list = Child<QListWidget>(editor, "lbInfo");
    ASSERT_TRUE(tree->OnDrop);
    list->setCurrentRow(ItemLogIndex(1056));
    EXPECT_EQ(Child<QTabWidget>(editor, "pcHowToDisplay")->currentWidget()->objectName(), QStringLiteral("ts1056"));
    EXPECT_FALSE(tree->OnDrop(list, editor->GroupNode(1), false));
    EXPECT_FALSE(tree->OnDrop(list, nullptr, true));
    EXPECT_TRUE(tree->OnDrop(list, editor->GroupNode(5), false));
    EXPECT_EQ(editor->GroupNode(5)->childCount(), 0);
    EXPECT_TRUE(tree->OnDrop(list, editor->GroupNode(5), true));
    EXPECT_EQ(editor->CurrentValues().Groups[5], TWords{1056});
    // A group node is never dragged.
    tree->setCurrentItem(editor->GroupNode(5));
    EXPECT_FALSE(tree->OnDrop(tree, editor->GroupNode(6), true));
}

TEST_F(EPGFormatTest, TheJobEditorOpensTheEditorOnItsFormatFile)
{
    InstallEPGFormatEditor();
    auto* job = new TfrmEditJob;
    job->show();
    auto* format = Child<QLineEdit>(job, "edtFormatFile");
    format->setText(QStringLiteral("Compact.xml"));
    auto* button = Child<QPushButton>(job, "btnEPGFormatEditor");
    EXPECT_TRUE(button->isEnabled());
    QString title;
    WhenModal<TfrmEPGFormat>([&title](TfrmEPGFormat* dialog) {
        title = dialog->windowTitle();
        dialog->close();
    });
    button->click();
    TfrmEditJob::FormatEditor() = nullptr;
    EXPECT_EQ(title, QStringLiteral("EPG Format Editor - Compact.xml"));
    // The same file comes back, so nothing is offered.
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

} // namespace

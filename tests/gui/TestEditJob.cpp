// The job editor: the enabling table, OK after a change, validation, and what OK hands back.
#include "GuiFixture.h"

#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "ui/UEditJob.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

class EditJobTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        editor = new TfrmEditJob;
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    }

    bool Enabled(const char* name) { return Child<QWidget>(editor, name)->isEnabled(); }
    void Type(const char* name, const QString& text)
    {
        auto* edit = Child<QLineEdit>(editor, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void Check(const char* name, bool on) { Child<QAbstractButton>(editor, name)->setChecked(on); }

    TfrmEditJob* editor = nullptr;
};

struct TEnablingCase
{
    const char* Name;
    QString XMLTVData;
    QString Grabber;
    bool DontImport;
    bool Calculate;
    bool MaxDurationIs;
    int Engine;
    // Expected: grabber program controls, chbEncryptURL, chbDontImport, file options, cbStrictXML,
    // cbMaxDurationIs, edtMaxDuration, btnOK.
    bool Program, Encrypt, Dont, File, Strict, MaxIs, MaxDuration, OK;
};

const TEnablingCase EnablingCases[] = {
    {"empty", "", "", false, false, true, 2, false, false, false, false, false, false, false, false},
    {"file only", "g.xml", "", false, false, true, 2, false, false, true, true, true, false, false, true},
    {"file, not OXml", "g.xml", "", false, false, true, 1, false, false, true, true, false, false, false, true},
    {"file, don't import", "g.xml", "", true, true, true, 2, false, false, true, false, false, false, false, true},
    {"grabber program", "", "tv_grab_nl", false, false, true, 2, true, false, false, false, false, false, false, true},
    {"URL upper case", "g.xml", "HTTPS://x.org/g", false, false, true, 2, false, true, true, true, true, false, false,
     true},
    {"calculate", "g.xml", "", false, true, false, 2, false, false, true, true, true, true, false, true},
    {"calculate, max", "g.xml", "", false, true, true, 2, false, false, true, true, true, true, true, true},
};

TEST_F(EditJobTest, EnablingTableRowByRow)
{
    for (const TEnablingCase& c : EnablingCases) {
        SCOPED_TRACE(c.Name);
        Type("edtXMLTVData", c.XMLTVData);
        Type("edtGrabber", c.Grabber);
        Check("chbDontImport", c.DontImport);
        Check("cbCalculateMissingStopTimes", c.Calculate);
        Check("cbMaxDurationIs", c.MaxDurationIs);
        Child<QRadioButton>(editor, ("rbXMLTVEngine" + std::to_string(c.Engine)).c_str())->setChecked(true);
        for (const char* name : {"edtParameters", "edtWorkingDirectory", "btnBrowseWorkingDirectory", "chbHideGrabber"})
            EXPECT_EQ(Enabled(name), c.Program) << name;
        EXPECT_EQ(Enabled("chbEncryptURL"), c.Encrypt);
        EXPECT_EQ(Enabled("chbDontImport"), c.Dont);
        for (const char* name :
             {"rgXMLTVEngine", "edtTimezoneMinutes", "cbUsePCTimezone", "cbCalculateMissingStopTimes", "edtFormatFile",
              "btnBrowseFormatFile", "edtFormatLanguageFile", "btnBrowseFormatLanguageFile", "edtExtraGenreSearch",
              "btnExtraGenreSearchBrowse", "cbTitleSelect", "cbSubtitleSelect", "cbDescriptionSelect",
              "coXMLTVSubtitleMove"})
            EXPECT_EQ(Enabled(name), c.File) << name;
        EXPECT_EQ(Enabled("cbStrictXML"), c.Strict);
        EXPECT_EQ(Enabled("cbMaxDurationIs"), c.MaxIs);
        EXPECT_EQ(Enabled("edtMaxDuration"), c.MaxDuration);
        EXPECT_EQ(Enabled("btnOK"), c.OK);
    }
}

TEST_F(EditJobTest, OKIsDisabledOnShowUntilSomethingChanges)
{
    delete editor;
    editor = new TfrmEditJob;
    TEditJobValues values = NewJobEditorValues();
    values.XMLTVData = QStringLiteral("guide.xml");
    editor->SetValues(values);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    EXPECT_FALSE(Enabled("btnOK"));
    EXPECT_TRUE(Enabled("chbDontImport"));
    QTRY_COMPARE(QApplication::focusWidget(), Child<QWidget>(editor, "btnBrowseXMLTVFile"));
    QTest::keyClicks(Child<QLineEdit>(editor, "edtTimezoneMinutes"), QStringLiteral("5"));
    EXPECT_TRUE(Enabled("btnOK"));
}

TEST_F(EditJobTest, URLWithoutFileIsRefusedAndFocusGoesToTheFileField)
{
    Type("edtGrabber", QStringLiteral("http://example.org/guide.xml"));
    QTest::mouseClick(Child<QPushButton>(editor, "btnOK"), Qt::LeftButton);
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown.at(0).Kind, TBoxKind::bkError);
    EXPECT_EQ(FBoxes.Shown.at(0).Text, QStringLiteral("This is a URL download.\r\nYou MUST supply a download filename "
                                                      "for the XMLTV TV Data file.\r\nie. MyGuide.xml"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    QTRY_COMPARE(QApplication::focusWidget(), Child<QWidget>(editor, "edtXMLTVData"));
}

TEST_F(EditJobTest, IllegalTimeZoneIsRefusedEvenWhenTheFieldIsDisabled)
{
    Type("edtTimezoneMinutes", QStringLiteral("1h"));
    Type("edtGrabber", QStringLiteral("tv_grab_fi"));
    ASSERT_FALSE(Enabled("edtTimezoneMinutes"));
    QTest::mouseClick(Child<QPushButton>(editor, "btnOK"), Qt::LeftButton);
    ASSERT_EQ(FBoxes.Texts(),
              QStringList{QStringLiteral("Illegal integer value for \"Adjust Time Zone by (minutes)\"")});
    EXPECT_TRUE(editor->isVisible());

    Type("edtXMLTVData", QStringLiteral("g.xml"));
    QTest::mouseClick(Child<QPushButton>(editor, "btnOK"), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), Child<QWidget>(editor, "edtTimezoneMinutes"));
    Type("edtTimezoneMinutes", QStringLiteral(" -60 "));
    QTest::mouseClick(Child<QPushButton>(editor, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(EditJobTest, EncryptBoxMasksTheGrabberAndTheButtonTogglesIt)
{
    Type("edtGrabber", QStringLiteral("https://example.org/g"));
    auto* grabber = Child<QLineEdit>(editor, "edtGrabber");
    auto* bullits = Child<QPushButton>(editor, "btnTextBullits");
    EXPECT_EQ(grabber->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(bullits->text(), QStringLiteral("&B"));
    Check("chbEncryptURL", true);
    EXPECT_EQ(grabber->echoMode(), QLineEdit::Password);
    EXPECT_EQ(bullits->text(), QStringLiteral("&T"));
    QTest::mouseClick(bullits, Qt::LeftButton);
    EXPECT_EQ(grabber->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(bullits->text(), QStringLiteral("&B"));
    Check("chbEncryptURL", false);
    EXPECT_FALSE(editor->IsBullits());
}

TEST_F(EditJobTest, AnEncryptedJobOpensMasked)
{
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("g.xml");
    job.EncryptURL = true;
    job.Grabber = EncryptString(QStringLiteral("https://user:secret@example.org/g"));
    editor->SetValues(EditorValuesFromJob(job));
    EXPECT_EQ(Child<QLineEdit>(editor, "edtGrabber")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QLineEdit>(editor, "edtGrabber")->text(), QStringLiteral("https://user:secret@example.org/g"));
}

TEST_F(EditJobTest, BrowseButtonsPutPathsInTheirFields)
{
    QStringList titles;
    FileDialogs().OpenFile = [&](QWidget*, const QString& title, const QString& folder, const QString&,
                                 const QString&) -> QString {
        titles.append(title);
        return folder + QStringLiteral("picked.xml");
    };
    FileDialogs().OpenProgram = [&](QWidget*, const QString& title, const QString& folder) -> QString {
        titles.append(title);
        return folder + QStringLiteral("tv_grab_fi");
    };
    QTest::mouseClick(Child<QPushButton>(editor, "btnBrowseXMLTVFile"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(editor, "edtXMLTVData")->text(), QStringLiteral("picked.xml"));
    QTest::mouseClick(Child<QPushButton>(editor, "btnBrowseGrabber"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(editor, "edtGrabber")->text(), QStringLiteral("tv_grab_fi"));
    QTest::mouseClick(Child<QPushButton>(editor, "btnExtraGenreSearchBrowse"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(editor, "edtExtraGenreSearch")->text(), QStringLiteral("picked.xml"));
    EXPECT_EQ(Child<QLineEdit>(editor, "edtFormatLanguageFile")->text(), QStringLiteral("English.xml"));
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Select or key in TV data file"), QStringLiteral("Select Grabber Executable"),
                           QStringLiteral("Select an EPG Format Language file")}));
}

// Grabbers and downloads often give compressed guides: the dialog the program shows lists them beside the plain
// ones, and has a choice for every file.
TEST_F(EditJobTest, TheGuideFileDialogListsCompressedGuides)
{
    const QStringList guides = {QStringLiteral("guide.xml.gz"), QStringLiteral("guide.xml.xz"),
                                QStringLiteral("other.gz"), QStringLiteral("other.xz"), QStringLiteral("plain.xml")};
    for (const QString& name : guides + QStringList{QStringLiteral("notes.txt")}) {
        QFile file(DataFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList filters;
    QStringList listed;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        const auto names = [view] {
            QStringList names;
            for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                names.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
            return names;
        };
        // The folder is read in the background; the plain guide is listed in any case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return names().contains(QStringLiteral("plain.xml")); }));
        listed = names();
        dialog->reject();
    });
    QTest::mouseClick(Child<QPushButton>(editor, "btnBrowseXMLTVFile"), Qt::LeftButton);
    EXPECT_EQ(filters, (QStringList{QStringLiteral("TV data (*.xml *.xml.gz *.xml.xz *.gz *.xz)"),
                                    QStringLiteral("All Files (*)")}));
    for (const QString& name : guides)
        EXPECT_TRUE(listed.contains(name))
            << name.toStdString() << " in " << listed.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("notes.txt")));
}

} // namespace

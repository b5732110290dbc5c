/*
 * Tests the job list helpers and the job editor's value rules as plain functions, with no window.
 * `Job` builds a TJobSettings with just a grabber and a file, and `Grabbers` reads the list order
 * back as names. The editor tests start from `NewJobEditorValues` and pass the values through
 * `CopyEditorToJob`, `EditorValuesFromJob`, `ValidateEditor` or `EditorEnabling`, then check the
 * outcome. The encryption test sets process-wide keys with `SetCryptKeys` before it stores a URL.
 */
#include "jobs/UJobList.h"

#include "core/UCryptVars.h"
#include "jobs/UEditJob.h"

#include <gtest/gtest.h>

namespace {

const QString Data = QStringLiteral("/srv/tavo/");

TJobSettings Job(const QString& grabber, const QString& file = QString())
{
    TJobSettings job;
    job.Grabber = grabber;
    job.GrabbedFile = file;
    return job;
}

QStringList Grabbers(const TJobList& jobs)
{
    QStringList names;
    for (const TJobSettings& job : jobs)
        names.append(job.Grabber);
    return names;
}

TEST(JobRules, IsURL)
{
    struct Case
    {
        const char* text;
        bool url;
    };
    // A URL is http or https in any letter case followed by `//`; a leading blank, a single slash,
    // another scheme or a bare `https:` do not count.
    for (const Case c : {Case{"http://a/b.xml", true}, Case{"HTTPS://a/b.xml", true}, Case{"Http://x", true},
                         Case{"http:/a", false}, Case{"ftp://a/b", false}, Case{" http://a", false},
                         Case{"https:", false}, Case{"grabber.sh", false}, Case{"", false}})
        EXPECT_EQ(IsURL(QString::fromLatin1(c.text)), c.url) << c.text;
}

TEST(JobRules, StripQuotes)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Quotes are removed only when the text both starts and ends with one: a lone `"`, a quote on
    // one side only, and quotes inside the text all stay.
    for (const Case c : {Case{"\"/opt/my grab.sh\"", "/opt/my grab.sh"}, Case{"\"\"", ""}, Case{"\"", "\""},
                         Case{"\"a", "\"a"}, Case{"a\"", "a\""}, Case{"a \"b\" c", "a \"b\" c"}})
        EXPECT_EQ(StripQuotes(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(JobRules, DataFolderRelativeDisplayAndResolution)
{
    EXPECT_EQ(DataFolderRelative(QStringLiteral("/srv/tavo/guide.xml"), Data), QStringLiteral("guide.xml"));
    EXPECT_EQ(DataFolderRelative(QStringLiteral("/srv/tavo/sub/g.xml"), Data), QStringLiteral("sub/g.xml"));
    EXPECT_EQ(DataFolderRelative(QStringLiteral("/srv/other/g.xml"), Data), QStringLiteral("/srv/other/g.xml"));
    // `/srv/tavoX/` shares the characters of the data folder but is not inside it, so the path
    // stays absolute.
    EXPECT_EQ(DataFolderRelative(QStringLiteral("/srv/tavoX/g.xml"), Data), QStringLiteral("/srv/tavoX/g.xml"));
    EXPECT_EQ(ResolveDataPath(QStringLiteral("guide.xml"), Data), QStringLiteral("/srv/tavo/guide.xml"));
    EXPECT_EQ(ResolveDataPath(QStringLiteral("sub/g.xml"), Data), QStringLiteral("/srv/tavo/sub/g.xml"));
    // Absolute paths pass through ResolveDataPath unchanged, and relative ones are joined to the
    // data folder.
    EXPECT_EQ(ResolveDataPath(QStringLiteral("/tmp/g.xml"), Data), QStringLiteral("/tmp/g.xml"));
}

TEST(JobRules, RowTexts)
{
    TJobSettings plain = Job(QStringLiteral("/srv/tavo/grab.sh"), QStringLiteral("/srv/tavo/tv.xml"));
    plain.GrabberParameters = QStringLiteral("--days 3");
    EXPECT_EQ(JobRowTexts(plain, Data), (TJobRowTexts{QStringLiteral("tv.xml"), QStringLiteral("grab.sh"),
                                                      QStringLiteral("--days 3"), QStringLiteral("Yes")}));

    TJobSettings encrypted = Job(QStringLiteral("ABCDEF"), QStringLiteral("tv.xml"));
    encrypted.EncryptURL = true;
    encrypted.DontImportFile = true;
    const TJobRowTexts row = JobRowTexts(encrypted, Data);
    // An encrypted grabber shows 12 bullets even though six characters are stored, so the shown
    // length does not follow the stored one; an empty encrypted grabber shows nothing.
    EXPECT_EQ(row.Grabber, QString(12, QChar(0x2022)));
    EXPECT_EQ(row.Import, QStringLiteral("No"));

    TJobSettings emptyEncrypted;
    emptyEncrypted.EncryptURL = true;
    EXPECT_TRUE(JobRowTexts(emptyEncrypted, Data).Grabber.isEmpty());
}

TEST(JobRules, ImportableAndGrabbable)
{
    TJobSettings grabOnly = Job(QStringLiteral("grab.sh"));
    // A job grabs when it has a grabber, and imports only when it has a file and DontImportFile is
    // off.
    EXPECT_TRUE(IsGrabbable(grabOnly));
    EXPECT_FALSE(IsImportable(grabOnly));
    TJobSettings notImported = Job(QStringLiteral("grab.sh"), QStringLiteral("tv.xml"));
    notImported.DontImportFile = true;
    EXPECT_TRUE(IsGrabbable(notImported));
    EXPECT_FALSE(IsImportable(notImported));
    const TJobSettings fileOnly = Job(QString(), QStringLiteral("tv.xml"));
    EXPECT_FALSE(IsGrabbable(fileOnly));
    EXPECT_TRUE(IsImportable(fileOnly));
}

TEST(JobList, AddAndRemoveSelectTheRightRow)
{
    TJobList jobs;
    EXPECT_EQ(AddJob(jobs, Job(QStringLiteral("a"))), 0);
    EXPECT_EQ(AddJob(jobs, Job(QStringLiteral("b"))), 1);
    EXPECT_EQ(AddJob(jobs, Job(QStringLiteral("c"))), 2);
    // Each call returns the row to select afterwards: removing row 1 of three selects row 0, while
    // an out-of-range row or emptying the list gives -1.
    EXPECT_EQ(RemoveJob(jobs, 1), 0);
    EXPECT_EQ(Grabbers(jobs), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(RemoveJob(jobs, 5), -1);
    EXPECT_EQ(RemoveJob(jobs, 0), 0);
    EXPECT_EQ(RemoveJob(jobs, 0), -1);
    EXPECT_TRUE(jobs.isEmpty());
}

TEST(JobList, MoveFollowsTheDrop)
{
    struct Case
    {
        int from;
        int to;
        const char* order;
        int newRow;
    };
    // `to` is the row where the job ends up, so moving 0 to 2 in abcd gives bcad. A `to` of -1 or
    // past the end puts the job last (row 3), and a move onto itself keeps the order.
    for (const Case c : {Case{0, 2, "bcad", 2}, Case{3, 0, "dabc", 0}, Case{1, 2, "acbd", 2}, Case{2, 1, "acbd", 1},
                         Case{0, -1, "bcda", 3}, Case{1, 9, "acdb", 3}, Case{2, 2, "abcd", 2}}) {
        TJobList jobs;
        for (const char* n : {"a", "b", "c", "d"})
            AddJob(jobs, Job(QString::fromLatin1(n)));
        EXPECT_EQ(MoveJob(jobs, c.from, c.to), c.newRow) << c.from << "->" << c.to;
        EXPECT_EQ(Grabbers(jobs).join(QString()), QString::fromLatin1(c.order)) << c.from << "->" << c.to;
    }
    TJobList one{Job(QStringLiteral("a"))};
    // A `from` outside the list changes nothing and gives -1.
    EXPECT_EQ(MoveJob(one, 3, 0), -1);
}

TEST(JobEditor, NewJobDefaults)
{
    TJobSettings job;
    CopyEditorToJob(NewJobEditorValues(), job);
    // 300 is the new-job default, unlike the 180 that an unreadable MaxDuration falls back to
    // below.
    EXPECT_EQ(job.MaxDuration, 300);
    EXPECT_TRUE(job.TitleSelect);
    EXPECT_TRUE(job.SubtitleSelect);
    EXPECT_FALSE(job.DescriptionSelect);
    EXPECT_EQ(job.XMLTVEngine, TXMLTVEngine::xeOXml);
    EXPECT_EQ(job.FormatLanguageFile, QStringLiteral("English.xml"));
}

TEST(JobEditor, CopyBackStripsQuotesButNotFromParameters)
{
    TEditJobValues v = NewJobEditorValues();
    v.XMLTVData = QStringLiteral("\"my tv.xml\"");
    v.Grabber = QStringLiteral("\"/opt/tv grab/grab.sh\"");
    v.WorkingDirectory = QStringLiteral("\"/tmp/work dir\"");
    v.Parameters = QStringLiteral("--out \"my tv.xml\"");
    v.EncryptURL = true; // not a URL: ignored
    v.TimezoneMinutes = QStringLiteral("sixty");
    v.MaxDuration = QStringLiteral("99999999999");
    TJobSettings job;
    CopyEditorToJob(v, job);
    EXPECT_EQ(job.GrabbedFile, QStringLiteral("my tv.xml"));
    EXPECT_EQ(job.Grabber, QStringLiteral("/opt/tv grab/grab.sh"));
    EXPECT_EQ(job.GrabberWorkingDir, QStringLiteral("/tmp/work dir"));
    EXPECT_EQ(job.GrabberParameters, QStringLiteral("--out \"my tv.xml\""));
    EXPECT_FALSE(job.EncryptURL);
    // A timezone that is not a number is stored as 0, and a MaxDuration too large for an int falls
    // back to 180.
    EXPECT_EQ(job.TimezoneMinutes, 0);
    EXPECT_EQ(job.MaxDuration, 180);
}

TEST(JobEditor, EncryptedUrlRoundTripsThroughTheEditor)
{
    // The keys are process-wide, so they must be set before CopyEditorToJob encrypts the grabber.
    SetCryptKeys(BuildCryptKeys(QStringLiteral("editor board")));
    TEditJobValues v = NewJobEditorValues();
    v.XMLTVData = QStringLiteral("tv.xml");
    v.Grabber = QStringLiteral("HTTPS://example.org/guide.xml?token=1");
    v.EncryptURL = true;
    TJobSettings job;
    CopyEditorToJob(v, job);
    EXPECT_TRUE(job.EncryptURL);
    // The stored grabber is encrypted text, and EditorValuesFromJob gives back the exact URL,
    // letter case included.
    EXPECT_FALSE(job.Grabber.contains(QLatin1String("example")));
    const TEditJobValues back = EditorValuesFromJob(job);
    EXPECT_EQ(back.Grabber, v.Grabber);
    EXPECT_TRUE(back.EncryptURL);

    // Unchecking the box stores the URL in plain form.
    TEditJobValues plain = back;
    plain.EncryptURL = false;
    CopyEditorToJob(plain, job);
    EXPECT_FALSE(job.EncryptURL);
    EXPECT_EQ(job.Grabber, v.Grabber);
}

TEST(JobEditor, ValidationOnOK)
{
    TEditJobValues v = NewJobEditorValues();
    v.Grabber = QStringLiteral("http://example.org/tv.xml");
    auto error = ValidateEditor(v);
    ASSERT_TRUE(error.has_value());
    // A URL grabber without an XMLTV file is refused, with focus on that field; the message keeps
    // its \r\n breaks.
    EXPECT_EQ(error->Message, QStringLiteral("This is a URL download.\r\nYou MUST supply a download filename for the "
                                             "XMLTV TV Data file.\r\nie. MyGuide.xml"));
    EXPECT_EQ(error->FocusControl, QStringLiteral("edtXMLTVData"));

    v.XMLTVData = QStringLiteral("tv.xml");
    // An empty field fails too: the timezone must be a whole integer, and a sign is allowed, as
    // -60 shows.
    for (const char* bad : {"", "1.5", "abc", "12x"}) {
        v.TimezoneMinutes = QString::fromLatin1(bad);
        error = ValidateEditor(v);
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_EQ(error->Message, QStringLiteral("Illegal integer value for \"Adjust Time Zone by (minutes)\""));
        EXPECT_EQ(error->FocusControl, QStringLiteral("edtTimezoneMinutes"));
    }
    v.TimezoneMinutes = QStringLiteral("-60");
    EXPECT_FALSE(ValidateEditor(v).has_value());
    // A grabber program needs no XMLTV file.
    TEditJobValues program = NewJobEditorValues();
    program.Grabber = QStringLiteral("grab.sh");
    EXPECT_FALSE(ValidateEditor(program).has_value());
}

TEST(JobEditor, EnablingRules)
{
    TEditJobValues v = NewJobEditorValues();
    // With no grabber, both OK and the file options stay disabled.
    EXPECT_FALSE(EditorEnabling(v).OK);
    EXPECT_FALSE(EditorEnabling(v).FileOptions);

    v.Grabber = QStringLiteral("grab.sh");
    TEditJobEnabling e = EditorEnabling(v);
    EXPECT_TRUE(e.OK);
    EXPECT_TRUE(e.GrabberProgram);
    // For a grabber program without a file, encryption and DontImport stay off, while a URL with a
    // file turns them on below.
    EXPECT_FALSE(e.EncryptURL);
    EXPECT_FALSE(e.DontImport);

    v.Grabber = QStringLiteral("http://x/y");
    v.XMLTVData = QStringLiteral("y.xml");
    v.CalculateMissingStopTimes = true;
    e = EditorEnabling(v);
    EXPECT_FALSE(e.GrabberProgram);
    EXPECT_TRUE(e.EncryptURL);
    EXPECT_TRUE(e.DontImport);
    EXPECT_TRUE(e.FileOptions);
    EXPECT_TRUE(e.StrictXML);
    EXPECT_TRUE(e.MaxDurationIs);
    EXPECT_TRUE(e.MaxDuration);

    v.XMLTVEngine = TXMLTVEngine::xeEasyXML;
    v.MaxDurationIs = false;
    e = EditorEnabling(v);
    // The easy engine turns off StrictXML, and unticking MaxDurationIs turns off the duration
    // field.
    EXPECT_FALSE(e.StrictXML);
    EXPECT_FALSE(e.MaxDuration);

    v.DontImport = true;
    e = EditorEnabling(v);
    EXPECT_TRUE(e.DontImport);
    // A ticked DontImport stays enabled so it can be unticked, but the file options and the
    // duration switch go off.
    EXPECT_FALSE(e.FileOptions);
    EXPECT_FALSE(e.MaxDurationIs);
}

} // namespace

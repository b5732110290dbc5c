/*
 * Tests loading and saving the settings file Config.ini and how it pairs with the encrypted store
 * Config.enc. The fixture opens a TSettings store on a temporary folder. LoadAllSettings fills the
 * global settings and the job list from the store, SaveAllSettings writes them back into it, and
 * store.Save puts the text on disk. SaveAndReload runs that whole cycle so a test can compare
 * values before and after. TMemorySecrets keeps encrypted values in memory and wraps each one in
 * "ENC(...)", so a test can see which values went through it.
 */
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USecretStore.h"
#include "core/USettings.h"
#include "core/UTextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Folder path with a trailing slash, the form that store.Open takes and that file names are
// appended to.
QString Folder(const QTemporaryDir& dir)
{
    return dir.path() + QLatin1Char('/');
}

// Replaces Config.ini with the given bytes; the file closes when f leaves scope, before the test
// loads it. An ASSERT failure here returns only from this helper, not from the calling test.
void WriteConfig(const QTemporaryDir& dir, const QByteArray& text)
{
    QFile f(Folder(dir) + QStringLiteral("Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString ReadConfig(const QTemporaryDir& dir)
{
    return ReadTextFile(Folder(dir) + QStringLiteral("Config.ini"));
}

// A store that keeps its values in memory; "encryption" marks a value so tests can see where it went.
class TMemorySecrets final : public TSecretStore
{
public:
    explicit TMemorySecrets(TEncryptionState state) : FState(state) {}
    // Counts loads so a test can see how often the store file was read.
    void LoadAndValidateFile() override { ++Loads; }
    TEncryptionState EnCryptionState() const override { return FState; }
    void Clear() override { Values.clear(); }
    QString GetEncValue(const QString& section, const QString& ident) const override
    {
        // Values are keyed as "section/ident", the form the tests read directly, such as
        // "Job0/Grabber".
        return Values.value(section + QLatin1Char('/') + ident);
    }
    void SetEncValue(const QString& section, const QString& ident, const QString& value) override
    {
        Values.insert(section + QLatin1Char('/') + ident, value);
    }
    // Returns whatever the test put in SaveResult, so a failed write of Config.enc can be produced
    // without touching the disk.
    TFileSaveError SaveFile() override { return SaveResult; }
    QString LastSaveFailure() const override
    {
        // Only a failed save has a reason text. WriteSettingsFiles is expected to append that text
        // to its error message.
        return SaveResult == TFileSaveError::seFailedToSave ? QStringLiteral("No space left on device") : QString();
    }
    QString EncryptString(const QString& plain) const override
    {
        // An empty value stays empty instead of becoming "ENC()".
        return plain.isEmpty() ? QString() : QStringLiteral("ENC(") + plain + QLatin1Char(')');
    }

    QMap<QString, QString> Values;
    int Loads = 0;
    TFileSaveError SaveResult = TFileSaveError::seNone;

private:
    TEncryptionState FState;
};

struct SettingsTest : ::testing::Test
{
    void SetUp() override
    {
        // Silent is turned on and a log is started for every test so that warnings can be read
        // back with LogLines. TearDown undoes both.
        Silent = true;
        StartLog(true);
    }
    void TearDown() override
    {
        DiscardLog();
        Silent = false;
    }

    void Load(TMemorySecrets* secrets = nullptr)
    {
        // Open reads the file again on every load, so a test may rewrite Config.ini between loads.
        store.Open(Folder(dir));
        // A null secrets pointer means there is no encrypted store, and secret values then stay in
        // Config.ini as plain text.
        LoadAllSettings(store, settings, jobs, secrets);
    }
    void SaveAndReload(TMemorySecrets* secrets = nullptr)
    {
        SaveAllSettings(store, settings, jobs, secrets);
        store.Save();
        // Settings and jobs are reset before reloading, so every value compared afterwards must
        // have come from the file.
        settings = TGlobalSettings();
        jobs.clear();
        Load(secrets);
    }

    QTemporaryDir dir;
    TSettings store;
    TGlobalSettings settings;
    TJobList jobs;
};

} // namespace

TEST_F(SettingsTest, MissingOrEmptyFileGivesDefaults)
{
    Load();
    EXPECT_EQ(settings, TGlobalSettings());
    EXPECT_TRUE(jobs.isEmpty());
    WriteConfig(dir, "");
    Load();
    EXPECT_EQ(settings, TGlobalSettings());
    // Two defaults are also checked by value, so a change to the defaults themselves is caught.
    EXPECT_EQ(settings.XMLShunkSize, 1000);
    EXPECT_EQ(settings.Port, QStringLiteral("8089"));
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(SettingsTest, MalformedNumbersReadAsDefaults)
{
    // Section names match without regard to case, so "[globals]" is read. A bad number falls back
    // to its default: SMTPPort "abc" becomes 25 and an empty MaxDuration becomes 180. Blanks
    // around " 400 " are trimmed, and XMLTVEngine=7 reads as xeOXml.
    WriteConfig(dir,
                "[globals]\r\nsmtpport=abc\r\nCreateLOGFile=yes\r\nXMLShunkSize= 400 \r\n[Job0]\r\nMaxDuration=\r\n"
                "XMLTVEngine=7\r\n");
    Load();
    EXPECT_EQ(settings.SMTPPort, 25);
    EXPECT_TRUE(settings.CreateLOGFile);
    EXPECT_EQ(settings.XMLShunkSize, 400);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].MaxDuration, 180);
    EXPECT_EQ(jobs[0].XMLTVEngine, TXMLTVEngine::xeOXml);
}

// Booleans written by hand: the words people use are read, and a value that is none is named, its default kept.
TEST_F(SettingsTest, BooleanWordsAreReadAndValuesNotUnderstoodAreNamed)
{
    const struct
    {
        const char* Text;
        bool Expected;
        bool Understood;
    } cases[] = {{"1", true, true},    {"0", false, true},    {"true", true, true},    {"TRUE", true, true},
                 {"yes", true, true},  {"On", true, true},    {"false", false, true},  {"No", false, true},
                 {"off", false, true}, {" yes ", true, true}, {"maybe", false, false}, {"2", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The malformed SMTPPort=25x is in every file, so each run must report it and still read
        // the port as its default 25.
        WriteConfig(dir, QByteArray("[Globals]\r\nActivateEmail=") + c.Text + "\r\nSMTPPort=25x\r\n");
        settings = TGlobalSettings();
        Load();
        EXPECT_EQ(settings.ActivateEmail, c.Expected);
        QStringList expected{QStringLiteral("[Globals] SMTPPort=25x")};
        if (!c.Understood)
            expected << QStringLiteral("[Globals] ActivateEmail=") + QString::fromLatin1(c.Text).trimmed();
        QStringList named = store.ValuesNotUnderstood();
        // Both lists are sorted because the order of reporting is not part of the rule.
        named.sort();
        expected.sort();
        EXPECT_EQ(named.join(u'|').toStdString(), expected.join(u'|').toStdString());
        EXPECT_EQ(settings.SMTPPort, 25);
    }
}

TEST_F(SettingsTest, JobDefaultsFollowTheLanguageSetting)
{
    // A job takes its default FormatLanguageFile from the global OSDMessageLanguage, so the loaded
    // job must equal the defaults plus these two values.
    WriteConfig(dir, "[Globals]\r\nOSDMessageLanguage=Deutsch.xml\r\n[Job0]\r\nXMLTVData=a.xml\r\n");
    Load();
    ASSERT_EQ(jobs.size(), 1);
    TJobSettings expected;
    expected.GrabbedFile = QStringLiteral("a.xml");
    expected.FormatLanguageFile = QStringLiteral("Deutsch.xml");
    EXPECT_EQ(jobs[0], expected);
}

TEST_F(SettingsTest, RoundTripKeepsEveryValue)
{
    Load();
    // Values of several kinds are changed here, including a zero timeout, a negative timezone and
    // strings with blanks and quotes. A second job is left at its defaults, and every value must
    // survive the save and reload.
    settings.ProgressMessagesTimeout = 0;
    settings.CreateLOGFile = false;
    settings.OSDMessageLanguage = QStringLiteral("Deutsch.xml");
    settings.DVBViewerFileName = QStringLiteral("/opt/DVBViewer/DVBViewer.exe");
    settings.ToEmail = QStringLiteral("a@b.c; d@e.f");
    settings.EPGDestination = 1;
    settings.XMLShunkDelay = 250;
    settings.IP = QStringLiteral("192.168.1.5");
    TJobSettings job;
    job.TimezoneMinutes = -90;
    job.XMLTVEngine = TXMLTVEngine::xeEasyXML;
    job.StrictXML = false;
    job.GrabbedFile = QStringLiteral("tv guide.xml");
    job.Grabber = QStringLiteral("/usr/bin/tv_grab_fi");
    job.GrabberParameters = QStringLiteral("--days 3 --output \"x y.xml\"");
    job.DescriptionSelect = true;
    jobs = {job, TJobSettings()};
    const TGlobalSettings saved = settings;
    const TJobList savedJobs = jobs;
    SaveAndReload();
    EXPECT_EQ(settings, saved);
    EXPECT_EQ(jobs, savedJobs);

    const QString text = ReadConfig(dir);
    // The Globals section comes first, with the packed version as its first value; the dotted
    // Version is written as well.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Globals]\r\nVersionInt=460034\r\nProgressMessagesTimeout=0\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Version=0.7.5.2\r\n")));
    // Group and others must have no read permission on the saved file.
    EXPECT_EQ(QFile::permissions(store.FileName()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(SettingsTest, JobGapStopsLoadingAndSurvivesTheSave)
{
    // Job1 is missing, so loading stops after Job0 and Job2 is not read. The save still leaves the
    // Job2 section in the file as it was.
    WriteConfig(dir, "[Job0]\r\nXMLTVData=first.xml\r\n[Job2]\r\nXMLTVData=third.xml\r\n");
    Load();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].GrabbedFile, QStringLiteral("first.xml"));
    SaveAllSettings(store, settings, jobs, nullptr);
    store.Save();
    const QString text = ReadConfig(dir);
    EXPECT_TRUE(text.contains(QStringLiteral("[Job2]\r\nXMLTVData=third.xml")));
    EXPECT_TRUE(text.contains(QStringLiteral("XMLTVData=first.xml")));
}

TEST_F(SettingsTest, RemovedJobsLeaveNoSections)
{
    // After the first of three jobs is removed, the save numbers the rest again from Job0, so
    // b.xml becomes Job0. The Job2 section, now unused, is deleted.
    WriteConfig(dir, "[Job0]\r\nXMLTVData=a.xml\r\n[Job1]\r\nXMLTVData=b.xml\r\n[Job2]\r\nXMLTVData=c.xml\r\n");
    Load();
    ASSERT_EQ(jobs.size(), 3);
    jobs.removeAt(0);
    SaveAndReload();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].GrabbedFile, QStringLiteral("b.xml"));
    EXPECT_FALSE(store.SectionExists(QStringLiteral("Job2")));
}

TEST_F(SettingsTest, ImportIntoMigration)
{
    const struct
    {
        const char* text;
        int destination;
        bool warned;
    } cases[] = {
        {"[Globals]\r\nImportInto=2\r\n", 1, false},
        {"[Globals]\r\nImportInto=1\r\n", 0, false},
        {"[Globals]\r\nImportInto=0\r\n", 0, true},
        {"[Globals]\r\nImportInto=0\r\nEPGDestination=1\r\n", 1, false},
    };
    for (const auto& c : cases) {
        // The log is restarted for each case, so a warning that is found belongs to that case
        // alone.
        DiscardLog();
        StartLog(true);
        settings = TGlobalSettings();
        WriteConfig(dir, c.text);
        Load();
        EXPECT_EQ(settings.EPGDestination, c.destination) << c.text;
        const bool warned =
            LogLines()
                .join(QLatin1Char('\n'))
                .contains(
                    QStringLiteral("WARNING: \r\n\"Import XMLTV EPG Into\" setting has been changed!\r\nCheck out your "
                                   "settings in\r\nTavo > Options > General > \"Import XMLTV EPG Into\""));
        EXPECT_EQ(warned, c.warned) << c.text;
    }
    // After a load and a save, the old keys ImportInto, ForcePort and UseRS are no longer written,
    // and the converted EPGDestination is.
    WriteConfig(dir, "[Globals]\r\nImportInto=2\r\nForcePort=1\r\nUseRS=0\r\n");
    settings = TGlobalSettings();
    Load();
    SaveAndReload();
    const QString text = ReadConfig(dir);
    EXPECT_FALSE(text.contains(QStringLiteral("ImportInto")));
    EXPECT_FALSE(text.contains(QStringLiteral("ForcePort")));
    EXPECT_FALSE(text.contains(QStringLiteral("UseRS")));
    EXPECT_TRUE(text.contains(QStringLiteral("EPGDestination=1\r\n")));
}

TEST_F(SettingsTest, PlainSecretsMoveIntoTheStore)
{
    // Plain secrets found in Config.ini are encrypted into the store and are no longer written to
    // Config.ini. A job's Grabber moves only when EncryptURL is set, so Job1 keeps its plain path.
    WriteConfig(dir, "[Globals]\r\nPassword=dms\r\nSMTPPassword=mail\r\n[Job0]\r\nEncryptURL=1\r\n"
                     "Grabber=https://u:p@example.org/guide.xml\r\n[Job1]\r\nGrabber=/bin/grab\r\n");
    // With esNoFile no Config.enc exists yet, and that does not stop the plain values from moving
    // into the store.
    TMemorySecrets secrets(TEncryptionState::esNoFile);
    Load(&secrets);
    EXPECT_EQ(secrets.Loads, 1);
    EXPECT_EQ(settings.Password, QStringLiteral("ENC(dms)"));
    EXPECT_EQ(settings.SMTPPassword, QStringLiteral("ENC(mail)"));
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].Grabber, QStringLiteral("ENC(https://u:p@example.org/guide.xml)"));
    SaveAllSettings(store, settings, jobs, &secrets);
    store.Save();
    const QString text = ReadConfig(dir);
    // AllowPlainSMTPPassword is a yes/no setting, no secret.
    EXPECT_FALSE(text.contains(QStringLiteral("\nPassword=")));
    EXPECT_FALSE(text.contains(QStringLiteral("\nSMTPPassword=")));
    EXPECT_FALSE(text.contains(QStringLiteral("=dms")));
    EXPECT_FALSE(text.contains(QStringLiteral("=mail")));
    EXPECT_FALSE(text.contains(QStringLiteral("example.org")));
    EXPECT_TRUE(text.contains(QStringLiteral("Grabber=/bin/grab")));
    // The job holds the same encrypted text that the store keeps under "Job0/Grabber".
    EXPECT_EQ(secrets.Values.value(QStringLiteral("Job0/Grabber")), jobs[0].Grabber);
    EXPECT_EQ(secrets.Values.value(QStringLiteral("Globals/Password")), QStringLiteral("ENC(dms)"));
}

TEST_F(SettingsTest, InvalidSecretStoreDropsSecretsAndWarns)
{
    // In the invalid state, even a value the store holds is not used. The password stays empty,
    // EncryptURL is cleared, the Grabber is empty, and a warning asks for the encrypted settings
    // to be entered again.
    WriteConfig(dir, "[Job0]\r\nEncryptURL=1\r\nXMLTVData=a.xml\r\n");
    TMemorySecrets secrets(TEncryptionState::esFileInvalid);
    secrets.Values.insert(QStringLiteral("Globals/Password"), QStringLiteral("x"));
    Load(&secrets);
    EXPECT_TRUE(settings.Password.isEmpty());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_FALSE(jobs[0].EncryptURL);
    EXPECT_TRUE(jobs[0].Grabber.isEmpty());
    EXPECT_TRUE(
        LogLines()
            .join(QLatin1Char('\n'))
            .contains(QStringLiteral(
                "WARNING: \r\nFailed to load Config.enc.\r\nYou will need to reenter all encrypted settings again.")));
}

TEST_F(SettingsTest, WithoutSecretStorePasswordsStayWhereTheyAre)
{
    WriteConfig(dir, "[Globals]\r\nPassword=dms\r\n");
    Load();
    SaveAndReload();
    // Without a store, the password is read and written back as plain text.
    EXPECT_TRUE(ReadConfig(dir).contains(QStringLiteral("Password=dms")));
}

TEST(SettingsStore, UnreadableFileFailsToOpen)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A folder named Config.ini cannot be read as a file, so Open throws instead of loading
    // defaults.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Config.ini")));
    TSettings store;
    EXPECT_THROW(store.Open(folder), TavoException);
}

// A confirmed change is written at once; when Config.enc cannot be written, Config.ini stays as it was, so that the
// two files still belong together.
TEST_F(SettingsTest, WritingTheFilesKeepsConfigIniWhenConfigEncFails)
{
    struct TCase
    {
        const char* Name;
        TFileSaveError SaveResult;
        const char* Error; // empty: written
    };
    // The error message carries the store's LastSaveFailure after a colon when the save fails, but
    // has no reason when deleting the old file fails.
    const TCase cases[] = {
        {"written", TFileSaveError::seNone, ""},
        {"Config.enc not saved", TFileSaveError::seFailedToSave, "Failed to save Config.enc: No space left on device"},
        {"old Config.enc not deleted", TFileSaveError::seFailedToDeleteOld, "Failed to delete Config.enc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Config.ini is rewritten on every pass, so each case starts from old.xml.
        WriteConfig(dir, "[Job0]\r\nXMLTVData=old.xml\r\n");
        Load();
        jobs[0].GrabbedFile = QStringLiteral("new.xml");
        TMemorySecrets secrets(TEncryptionState::esOK);
        secrets.SaveResult = c.SaveResult;
        QString error;
        // Catching EFileError turns the throw into a string to compare; a case with no error
        // leaves the string empty.
        try {
            WriteSettingsFiles(store, settings, jobs, &secrets);
        } catch (const EFileError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, QLatin1String(c.Error));
        const bool written = error.isEmpty();
        EXPECT_EQ(ReadConfig(dir).contains(QStringLiteral("XMLTVData=new.xml")), written);
        EXPECT_EQ(ReadConfig(dir).contains(QStringLiteral("XMLTVData=old.xml")), !written);
    }
}

TEST_F(SettingsTest, TheSaverRunsOnlyWhenOneIsInstalledAndItsFailureReachesTheCaller)
{
    // With no saver installed, SaveSettingsNow does nothing.
    EXPECT_NO_THROW(SaveSettingsNow());
    int saves = 0;
    // The lambda holds saves by reference, so it counts the calls made through SaveSettingsNow.
    SetSettingsSaver([&saves] { ++saves; });
    SaveSettingsNow();
    EXPECT_EQ(saves, 1);
    SetSettingsSaver([] { throw EFileError(QStringLiteral("Cannot create file")); });
    // An exception thrown by the saver reaches the caller with its type unchanged.
    EXPECT_THROW(SaveSettingsNow(), EFileError);
    // An empty function removes the saver, and after that the count stays at one.
    SetSettingsSaver({});
    EXPECT_NO_THROW(SaveSettingsNow());
    EXPECT_EQ(saves, 1);
}

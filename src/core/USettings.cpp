/*
 * Maps Config.ini, held by TSettings in FIni, which Open fills from the file's text and Save
 * writes back, to the global settings and the job list. LoadAllSettings reads in a fixed order:
 * the older import-destination key, the secret store's file, the globals, the passwords and the
 * jobs, moving plain secrets of an older file into encrypted form. PutAllSettings rewrites every
 * global and job key, drops obsolete keys, and refills and saves the secret store; SaveAllSettings
 * reports its failures to the user, while WriteSettingsFiles throws them and otherwise saves
 * Config.ini too. A replaceable saver callback lets other code request a save.
 */
#include "core/USettings.h"

#include "core/UGlobals.h"
#include "core/UMessages.h"
#include "core/URunState.h"
#include "core/USecretStore.h"
#include "core/UTextFile.h"

#include <QFile>

namespace {

const QString Globals = QString::fromLatin1(GlobalsSection);

// Keys of earlier versions that a save removes. The two passwords are only removed when a secret store
// holds them instead.
const char* const ObsoleteKeys[] = {
    "ForcePort",       "RSShipAsAnsi",         "DVBVFlagAsUTF16", "ShowOSDProgress", "ShowOSDErrors",
    "OSDTimeoutIndex", "OSDErrorTimeoutIndex", "UseRS",           "Syncronizer",     "RunAsAdministrator",
    "ImportInto"};

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

// Moves the older ImportInto setting to EPGDestination only when ImportInto exists and
// EPGDestination does not: ImportInto=2 gives 1, any other value gives 0, and 0 also tells the
// user the setting changed. An ImportInto that is not a number counts as 1 and so gives 0 without
// a notice. Saving writes EPGDestination and drops ImportInto, so the move happens once.
void ReadImportDestination(const TSettings& store, TGlobalSettings& s)
{
    s.EPGDestination = store.ReadInteger(Globals, Key("EPGDestination"), s.EPGDestination);
    if (!store.ValueExists(Globals, Key("ImportInto")) || store.ValueExists(Globals, Key("EPGDestination")))
        return;
    const int32_t importInto = store.ReadInteger(Globals, Key("ImportInto"), 1);
    s.EPGDestination = importInto == 2 ? 1 : 0;
    if (importInto == 0) {
        NotifyUser(
            false, QStringLiteral("\"Import XMLTV EPG Into\" setting has been changed!"),
            QStringLiteral("Check out your settings in\r\nTavo > Options > General > \"Import XMLTV EPG Into\""));
    }
}

void ReadGlobals(const TSettings& store, TGlobalSettings& s)
{
    // Each lambda passes the field's current value as its default, so a missing or unreadable key
    // leaves what the caller put in the struct.
    auto readInt = [&](const char* key, int32_t& field) { field = store.ReadInteger(Globals, Key(key), field); };
    auto readBool = [&](const char* key, bool& field) { field = store.ReadBool(Globals, Key(key), field); };
    auto readText = [&](const char* key, QString& field) { field = store.ReadString(Globals, Key(key), field); };

    // EPGDestination is not read here, since ReadImportDestination has set it; the passwords come
    // from ReadPasswords.
    readInt("ProgressMessagesTimeout", s.ProgressMessagesTimeout);
    readInt("ErrorMessagesTimeout", s.ErrorMessagesTimeout);
    readBool("CreateLOGFile", s.CreateLOGFile);
    readInt("SleepWarningTimeout", s.SleepWarningTimeout);
    readInt("CloseDVBViewerWarningTimeout", s.CloseDVBViewerWarningTimeout);
    // Unlike the others, a missing key gives MinLaunchDVBViewerTimeOut rather than the field's
    // current value.
    s.LaunchDVBViewerTimeOut = store.ReadInteger(Globals, Key("LaunchDVBViewerTimeOut"), MinLaunchDVBViewerTimeOut);
    readText("OSDMessageLanguage", s.OSDMessageLanguage);
    readInt("MaxLOGSizeIndex", s.MaxLOGSizeIndex);
    readInt("OnEndAction", s.OnEndAction);
    readInt("ThreadPriority", s.ThreadPriority);
    readBool("DeleteOldEPG", s.DeleteOldEPG);
    readText("DVBViewerFileName", s.DVBViewerFileName);
    readText("DVBViewerDataFolder", s.DVBViewerDataFolder);
    readText("DVBViewerParameters", s.DVBViewerParameters);
    readInt("WaitForDMSTimeOut", s.WaitForDMSTimeOut);
    readText("SMTPServer", s.SMTPServer);
    readInt("SMTPPort", s.SMTPPort);
    readBool("SSLConnection", s.SSLConnection);
    readInt("UseTLSIndex", s.UseTLSIndex);
    readInt("SSLMethodIndex", s.SSLMethodIndex);
    readBool("AllowPlainSMTPPassword", s.AllowPlainSMTPPassword);
    readText("SenderEmail", s.SenderEmail);
    readText("SMTPUserName", s.SMTPUserName);
    readText("ToEmail", s.ToEmail);
    readInt("IncludeLogFileIndex", s.IncludeLogFileIndex);
    readInt("SendEmailIndex", s.SendEmailIndex);
    readBool("ActivateEmail", s.ActivateEmail);
    readText("ClientsToUpdate", s.ClientsToUpdate);
    readBool("InvokeAutoTimer", s.InvokeAutoTimer);
    readInt("XMLShunkSize", s.XMLShunkSize);
    readInt("XMLShunkDelay", s.XMLShunkDelay);
    readInt("AutoPairMinScore", s.AutoPairMinScore);
    readText("UserName", s.UserName);
    readText("IP", s.IP);
    readText("Port", s.Port);
}

void WriteGlobals(TSettings& store, const TGlobalSettings& s)
{
    // VersionInt and Version record the program version that wrote the file; ReadGlobals does not
    // read them back.
    store.WriteInteger(Globals, Key("VersionInt"), static_cast<int32_t>(TavoVersionInt()));
    store.WriteInteger(Globals, Key("ProgressMessagesTimeout"), s.ProgressMessagesTimeout);
    store.WriteInteger(Globals, Key("ErrorMessagesTimeout"), s.ErrorMessagesTimeout);
    store.WriteBool(Globals, Key("CreateLOGFile"), s.CreateLOGFile);
    store.WriteInteger(Globals, Key("SleepWarningTimeout"), s.SleepWarningTimeout);
    store.WriteInteger(Globals, Key("CloseDVBViewerWarningTimeout"), s.CloseDVBViewerWarningTimeout);
    store.WriteInteger(Globals, Key("LaunchDVBViewerTimeOut"), s.LaunchDVBViewerTimeOut);
    store.WriteString(Globals, Key("OSDMessageLanguage"), s.OSDMessageLanguage);
    store.WriteInteger(Globals, Key("MaxLOGSizeIndex"), s.MaxLOGSizeIndex);
    store.WriteInteger(Globals, Key("OnEndAction"), s.OnEndAction);
    store.WriteInteger(Globals, Key("ThreadPriority"), s.ThreadPriority);
    store.WriteBool(Globals, Key("DeleteOldEPG"), s.DeleteOldEPG);
    store.WriteString(Globals, Key("Version"), QString::fromLatin1(TavoVersionText));
    store.WriteString(Globals, Key("DVBViewerFileName"), s.DVBViewerFileName);
    store.WriteString(Globals, Key("DVBViewerDataFolder"), s.DVBViewerDataFolder);
    store.WriteString(Globals, Key("DVBViewerParameters"), s.DVBViewerParameters);
    store.WriteInteger(Globals, Key("WaitForDMSTimeOut"), s.WaitForDMSTimeOut);
    store.WriteString(Globals, Key("SMTPServer"), s.SMTPServer);
    store.WriteInteger(Globals, Key("SMTPPort"), s.SMTPPort);
    store.WriteBool(Globals, Key("SSLConnection"), s.SSLConnection);
    store.WriteInteger(Globals, Key("UseTLSIndex"), s.UseTLSIndex);
    store.WriteInteger(Globals, Key("SSLMethodIndex"), s.SSLMethodIndex);
    store.WriteBool(Globals, Key("AllowPlainSMTPPassword"), s.AllowPlainSMTPPassword);
    store.WriteString(Globals, Key("SenderEmail"), s.SenderEmail);
    store.WriteString(Globals, Key("SMTPUserName"), s.SMTPUserName);
    store.WriteString(Globals, Key("ToEmail"), s.ToEmail);
    store.WriteInteger(Globals, Key("IncludeLogFileIndex"), s.IncludeLogFileIndex);
    store.WriteInteger(Globals, Key("SendEmailIndex"), s.SendEmailIndex);
    store.WriteBool(Globals, Key("ActivateEmail"), s.ActivateEmail);
    store.WriteString(Globals, Key("ClientsToUpdate"), s.ClientsToUpdate);
    store.WriteBool(Globals, Key("InvokeAutoTimer"), s.InvokeAutoTimer);
    store.WriteInteger(Globals, Key("XMLShunkSize"), s.XMLShunkSize);
    store.WriteInteger(Globals, Key("XMLShunkDelay"), s.XMLShunkDelay);
    store.WriteInteger(Globals, Key("AutoPairMinScore"), s.AutoPairMinScore);
    // EPGDestination is always written, so a later load no longer falls back to ImportInto.
    store.WriteInteger(Globals, Key("EPGDestination"), s.EPGDestination);
    store.WriteString(Globals, Key("UserName"), s.UserName);
    store.WriteString(Globals, Key("IP"), s.IP);
    store.WriteString(Globals, Key("Port"), s.Port);
}

// Moves a plain secret of an older Config.ini into its encrypted text form and out of the file.
QString TakePlainSecret(TSettings& store, TSecretStore& secrets, const QString& section, const QString& key)
{
    const QString plain = store.ReadString(section, key, QString());
    // Deleting changes only the in-memory store; the file keeps the plain value until the store is
    // saved.
    store.DeleteKey(section, key);
    return secrets.EncryptString(plain);
}

void ReadPasswords(TSettings& store, TGlobalSettings& s, TSecretStore* secrets)
{
    // Without a secret store the passwords are neither read nor changed: the fields keep what the
    // caller gave.
    if (!secrets)
        return;
    switch (secrets->EnCryptionState()) {
    // No Config.enc yet: the passwords still stand plain in Config.ini, so they are encrypted and
    // taken out of it.
    case TEncryptionState::esNoFile:
        s.SMTPPassword = TakePlainSecret(store, *secrets, Globals, Key("SMTPPassword"));
        s.Password = TakePlainSecret(store, *secrets, Globals, Key("Password"));
        break;
    case TEncryptionState::esOK:
        s.SMTPPassword = secrets->GetEncValue(Globals, Key("SMTPPassword"));
        s.Password = secrets->GetEncValue(Globals, Key("Password"));
        break;
    // An unreadable Config.enc loses both passwords until the user enters them again.
    case TEncryptionState::esFileInvalid:
        s.SMTPPassword.clear();
        s.Password.clear();
        NotifyUser(true, QStringLiteral("Failed to load Config.enc."),
                   QStringLiteral("You will need to reenter all encrypted settings again."));
        break;
    }
}

void ReadJobs(TSettings& store, const TGlobalSettings& s, TJobList& jobs, TSecretStore* secrets)
{
    // Jobs are read from Job0 upward and stop at the first missing number: with sections Job0,
    // Job1 and Job3, two jobs are read and Job3 is left alone.
    jobs.clear();
    for (int n = 0; store.SectionExists(JobSectionName(n)); ++n) {
        const QString section = JobSectionName(n);
        TJobSettings job = ReadJob(store, section, s.OSDMessageLanguage);
        // Without a secret store, or for jobs not marked EncryptURL, the Grabber value read from
        // Config.ini stays as it is.
        if (job.EncryptURL && secrets) {
            switch (secrets->EnCryptionState()) {
            case TEncryptionState::esNoFile:
                job.Grabber = TakePlainSecret(store, *secrets, section, Key("Grabber"));
                break;
            case TEncryptionState::esOK:
                job.Grabber = secrets->GetEncValue(section, Key("Grabber"));
                break;
            // The URL is lost; clearing EncryptURL turns the job into a plain-URL job, so the next
            // save writes its empty URL into Config.ini instead of the store.
            case TEncryptionState::esFileInvalid:
                job.Grabber.clear();
                job.EncryptURL = false;
                break;
            }
        }
        jobs.append(job);
    }
}

} // namespace

void TSettings::Open(const QString& dataFolder)
{
    // The name is joined by plain concatenation, so dataFolder must carry any separator needed
    // between the two.
    FFileName = dataFolder + QLatin1String(ConfigFileName);
    // Clearing first means a reopen never mixes two files and old not-understood entries vanish; a
    // missing file leaves an empty store, so every read returns its default.
    FIni.Clear();
    FNotUnderstood.clear();
    if (!QFile::exists(FFileName))
        return;
    FIni.SetText(ReadTextFile(FFileName));
}

void TSettings::Save() const
{
    // The whole text is written back in one go, passing OwnerOnly for the file, so edits made to
    // the file since Open are overwritten.
    WriteTextFile(FFileName, SplitTextLines(FIni.Text()), OwnerOnly);
}

// A number as the program writes it (0 or 1, any number counting as true but 0), or the words people write by hand.
bool TSettings::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Examples: " 2 " gives true, "Off" false, an empty or missing value the default without a
    // note, and "maybe" the default with a note in the not-understood list.
    const QString text = FIni.ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int32_t number = text.toInt(&ok);
    if (ok)
        return number != 0;
    for (const char* word : {"true", "yes", "on"}) {
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* word : {"false", "no", "off"}) {
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    }
    NoteNotUnderstood(section, key, text);
    return defaultValue;
}

int32_t TSettings::ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const
{
    // Empty text gives the default silently; text that toInt rejects, such as "12abc" or a number
    // beyond 32 bits, gives the default and is noted.
    const QString text = FIni.ReadString(section, key, QString()).trimmed();
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    if (!ok && !text.isEmpty())
        NoteNotUnderstood(section, key, text);
    return ok ? value : defaultValue;
}

void TSettings::NoteNotUnderstood(const QString& section, const QString& key, const QString& value) const
{
    // Lines look like "[Job0] MaxDuration=abc"; the same bad value read twice is listed once. The
    // method is const so const readers can note, which requires FNotUnderstood to be mutable.
    const QString line = QLatin1Char('[') + section + QStringLiteral("] ") + key + QLatin1Char('=') + value;
    if (!FNotUnderstood.contains(line))
        FNotUnderstood.append(line);
}

QString TSettings::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return FIni.ReadString(section, key, defaultValue);
}

double TSettings::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    bool ok = false;
    const double value = FIni.ReadString(section, key, QString()).trimmed().toDouble(&ok);
    return ok ? value : defaultValue;
}

void TSettings::WriteBool(const QString& section, const QString& key, bool value)
{
    // "1" and "0" are what ReadBool reads back as numbers.
    FIni.WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettings::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    FIni.WriteString(section, key, QString::number(value));
}

void TSettings::WriteString(const QString& section, const QString& key, const QString& value)
{
    FIni.WriteString(section, key, value);
}

void TSettings::WriteFloat(const QString& section, const QString& key, double value)
{
    // Seventeen significant digits let ReadFloat get back exactly the same double.
    FIni.WriteString(section, key, QString::number(value, 'g', 17));
}

TGlobalSettings& GlobalSettings()
{
    // A function-local static: built on the first call, initialised once even with several
    // threads, and the same object for the whole process.
    static TGlobalSettings settings;
    return settings;
}

QString JobSectionName(int index)
{
    // 0 gives "Job0"; section names and job indexes match one to one.
    return QStringLiteral("Job") + QString::number(index);
}

TJobSettings ReadJob(const TSettings& store, const QString& section, const QString& defaultLanguage)
{
    TJobSettings job;
    // Each key has its own default for a missing or unreadable value; FormatLanguageFile falls
    // back to the caller's language.
    job.TimezoneMinutes = store.ReadInteger(section, Key("Timezoneminutes"), 0);
    const int32_t engine = store.ReadInteger(section, Key("XMLTVEngine"), 2);
    // XMLTVEngine defaults to 2 when missing; a stored value outside 0 to 2, such as 7, becomes
    // xeOXml instead of an invalid enum value.
    job.XMLTVEngine = engine >= 0 && engine <= 2 ? static_cast<TXMLTVEngine>(engine) : TXMLTVEngine::xeOXml;
    job.MaxDuration = store.ReadInteger(section, Key("MaxDuration"), 180);
    job.CalculateMissingStopTimes = store.ReadBool(section, Key("CalculateMissingStopTimes"), false);
    job.MaxDurationIs = store.ReadBool(section, Key("MaxDurationIs"), true);
    job.FormatFile = store.ReadString(section, Key("FormatFile"), QStringLiteral("Default.xml"));
    job.FormatLanguageFile = store.ReadString(section, Key("FormatLanguageFile"), defaultLanguage);
    job.ExtraLanguageFile = store.ReadString(section, Key("ExtraLanguageFile"), QStringLiteral("English.xml"));
    job.TitleSelect = store.ReadBool(section, Key("TitleSelect"), false);
    job.SubtitleSelect = store.ReadBool(section, Key("SubtitleSelect"), false);
    job.DescriptionSelect = store.ReadBool(section, Key("DescriptionSelect"), false);
    job.XMLTVSubtitleMoveIndex = store.ReadInteger(section, Key("XMLTVSubtitleMoveIndex"), 0);
    job.StrictXML = store.ReadBool(section, Key("StrictXML"), true);
    job.UsePCTimeZone = store.ReadBool(section, Key("UsePCTimeZone"), true);
    job.EncryptURL = store.ReadBool(section, Key("EncryptURL"), false);
    job.GrabbedFile = store.ReadString(section, Key("XMLTVData"), QString());
    job.GrabberParameters = store.ReadString(section, Key("Parameters"), QString());
    job.GrabberWorkingDir = store.ReadString(section, Key("WorkingDirectory"), QString());
    job.HideGrabber = store.ReadBool(section, Key("HideGrabber"), false);
    job.DontImportFile = store.ReadBool(section, Key("DontImportFile"), false);
    // Grabber is read as it stands in Config.ini; ReadJobs replaces it for jobs whose URL lives in
    // the secret store.
    job.Grabber = store.ReadString(section, Key("Grabber"), QString());
    return job;
}

void WriteJob(TSettings& store, const QString& section, const TJobSettings& job, bool grabberToStore)
{
    store.WriteInteger(section, Key("Timezoneminutes"), job.TimezoneMinutes);
    store.WriteInteger(section, Key("XMLTVEngine"), static_cast<int32_t>(job.XMLTVEngine));
    store.WriteInteger(section, Key("MaxDuration"), job.MaxDuration);
    store.WriteBool(section, Key("CalculateMissingStopTimes"), job.CalculateMissingStopTimes);
    store.WriteBool(section, Key("MaxDurationIs"), job.MaxDurationIs);
    store.WriteString(section, Key("FormatFile"), job.FormatFile);
    store.WriteString(section, Key("FormatLanguageFile"), job.FormatLanguageFile);
    store.WriteString(section, Key("ExtraLanguageFile"), job.ExtraLanguageFile);
    store.WriteBool(section, Key("TitleSelect"), job.TitleSelect);
    store.WriteBool(section, Key("SubtitleSelect"), job.SubtitleSelect);
    store.WriteBool(section, Key("DescriptionSelect"), job.DescriptionSelect);
    store.WriteInteger(section, Key("XMLTVSubtitleMoveIndex"), job.XMLTVSubtitleMoveIndex);
    store.WriteBool(section, Key("StrictXML"), job.StrictXML);
    store.WriteBool(section, Key("UsePCTimeZone"), job.UsePCTimeZone);
    store.WriteBool(section, Key("EncryptURL"), job.EncryptURL);
    store.WriteString(section, Key("XMLTVData"), job.GrabbedFile);
    store.WriteString(section, Key("Parameters"), job.GrabberParameters);
    store.WriteString(section, Key("WorkingDirectory"), job.GrabberWorkingDir);
    store.WriteBool(section, Key("HideGrabber"), job.HideGrabber);
    store.WriteBool(section, Key("DontImportFile"), job.DontImportFile);
    // With grabberToStore the key is removed so that Config.ini holds no plain copy of a URL that
    // goes into the secret store.
    if (grabberToStore)
        store.DeleteKey(section, Key("Grabber"));
    else
        store.WriteString(section, Key("Grabber"), job.Grabber);
}

void PutSecrets(const TGlobalSettings& settings, const TJobList& jobs, TSecretStore& secrets)
{
    // Both passwords are put every time, empty ones included; job URLs only for EncryptURL jobs,
    // under the job's section name, which PutAllSettings has just renumbered from 0 so that both
    // files agree.
    secrets.SetEncValue(Globals, Key("SMTPPassword"), settings.SMTPPassword);
    secrets.SetEncValue(Globals, Key("Password"), settings.Password);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (jobs.at(i).EncryptURL)
            secrets.SetEncValue(JobSectionName(static_cast<int>(i)), Key("Grabber"), jobs.at(i).Grabber);
    }
}

void LoadAllSettings(TSettings& store, TGlobalSettings& settings, TJobList& jobs, TSecretStore* secrets)
{
    // Order matters: ImportInto is looked at before ReadGlobals, the secret file must be loaded
    // before ReadPasswords and ReadJobs ask its state, and store is non-const because those two
    // delete migrated plain secrets from it.
    ReadImportDestination(store, settings);
    if (secrets)
        secrets->LoadAndValidateFile();
    ReadGlobals(store, settings);
    ReadPasswords(store, settings, secrets);
    ReadJobs(store, settings, jobs, secrets);
}

namespace {

// Writes settings and jobs into the store and saves the secret store; returns how that save went.
TFileSaveError PutAllSettings(TSettings& store, const TGlobalSettings& settings, const TJobList& jobs,
                              TSecretStore* secrets)
{
    // Clearing first leaves only what PutSecrets puts back, so a deleted job or a URL no longer
    // encrypted leaves nothing behind in the secret store.
    if (secrets)
        secrets->Clear();
    WriteGlobals(store, settings);
    for (const char* key : ObsoleteKeys)
        store.DeleteKey(Globals, Key(key));
    if (secrets) {
        store.DeleteKey(Globals, Key("SMTPPassword"));
        store.DeleteKey(Globals, Key("Password"));
    }
    // Old job sections go before the list is written, so removing a job shifts later ones down:
    // three sections and two jobs leave Job0 and Job1 only. The erasing runs from Job0 up to the
    // first gap, as ReadJobs reads.
    for (int n = 0; store.SectionExists(JobSectionName(n)); ++n)
        store.EraseSection(JobSectionName(n));
    for (qsizetype i = 0; i < jobs.size(); ++i)
        WriteJob(store, JobSectionName(static_cast<int>(i)), jobs.at(i), secrets && jobs.at(i).EncryptURL);
    // Without a secret store nothing is saved here; Config.ini itself is never saved by this
    // function, only changed in memory.
    if (!secrets)
        return TFileSaveError::seNone;
    PutSecrets(settings, jobs, *secrets);
    return secrets->SaveFile();
}

std::function<void()>& SettingsSaver()
{
    // Empty until SetSettingsSaver installs one.
    static std::function<void()> saver;
    return saver;
}

} // namespace

void SaveAllSettings(TSettings& store, const TGlobalSettings& settings, const TJobList& jobs, TSecretStore* secrets)
{
    // Failures of the secret store reach the user as notices and Config.ini is not saved here.
    // seFailedToSave only comes with a secret store, since without one PutAllSettings returns
    // seNone.
    switch (PutAllSettings(store, settings, jobs, secrets)) {
    case TFileSaveError::seNone:
        break;
    case TFileSaveError::seFailedToDeleteOld:
        NotifyUser(true, QStringLiteral("Failed to delete Config.enc"), QString());
        break;
    case TFileSaveError::seFailedToSave:
        NotifyUser(true, QStringLiteral("Failed to save Config.enc"), secrets->LastSaveFailure());
        break;
    }
}

void WriteSettingsFiles(TSettings& store, const TGlobalSettings& settings, const TJobList& jobs, TSecretStore* secrets)
{
    // Throws before Config.ini is saved, so a failed Config.enc leaves Config.ini on disk as it
    // was.
    switch (PutAllSettings(store, settings, jobs, secrets)) {
    case TFileSaveError::seNone:
        break;
    case TFileSaveError::seFailedToDeleteOld:
        throw EFileError(QStringLiteral("Failed to delete Config.enc"));
    case TFileSaveError::seFailedToSave:
        throw EFileError(QStringLiteral("Failed to save Config.enc: ") + secrets->LastSaveFailure());
    }
    // Reached only after the secret store saved or was absent, so Config.ini always follows
    // Config.enc.
    store.Save();
}

void SetSettingsSaver(std::function<void()> saver)
{
    SettingsSaver() = std::move(saver);
}

void SaveSettingsNow()
{
    // Without an installed saver this does nothing.
    if (SettingsSaver())
        SettingsSaver()();
}

QString SettingsNotSavedText(const QString& reason)
{
    // The reason stands on a line of its own between the fixed heading and the closing note, the
    // lines joined by CR LF.
    return QStringLiteral("The settings could not be saved:\r\n") + reason +
           QStringLiteral("\r\nThey are kept while Tavo runs, and saved again with the next change and when Tavo "
                          "ends.");
}

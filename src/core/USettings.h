#pragma once

#include "core/UIniFile.h"
#include "core/UJobSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TSecretStore;

inline constexpr const char* ConfigFileName = "Config.ini";
inline constexpr const char* GlobalsSection = "Globals";

// Config.ini in memory with typed access. Silent runs read it and never write it.
class TSettings
{
public:
    // Loads <dataFolder>Config.ini; a missing file gives an empty store. Raises EFileError when the file
    // exists but cannot be read.
    void Open(const QString& dataFolder);
    // Writes the store back atomically, readable by its owner only. Raises EFileError on failure.
    void Save() const;
    const QString& FileName() const { return FFileName; }

    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteFloat(const QString& section, const QString& key, double value);

    bool ValueExists(const QString& section, const QString& key) const { return FIni.ValueExists(section, key); }
    bool SectionExists(const QString& section) const { return FIni.SectionExists(section); }
    void EraseSection(const QString& section) { FIni.EraseSection(section); }
    void DeleteKey(const QString& section, const QString& key) { FIni.DeleteKey(section, key); }
    const TMemIniFile& Ini() const { return FIni; }
    // The values read since Open that were not understood ("[Globals] ActivateEmail=maybe"): their defaults
    // were taken instead.
    const QStringList& ValuesNotUnderstood() const { return FNotUnderstood; }

private:
    void NoteNotUnderstood(const QString& section, const QString& key, const QString& value) const;

    QString FFileName;
    TMemIniFile FIni;
    mutable QStringList FNotUnderstood;
};

// The shortest wait for DVBViewer to start, in seconds, that the options window takes; also the default.
inline constexpr int32_t MinLaunchDVBViewerTimeOut = 60;

// The global options of section "Globals". Password and SMTPPassword hold their encrypted text form.
struct TGlobalSettings
{
    int32_t ProgressMessagesTimeout = 5;
    int32_t ErrorMessagesTimeout = 30;
    bool CreateLOGFile = true;
    int32_t SleepWarningTimeout = 300;
    int32_t CloseDVBViewerWarningTimeout = 300;
    int32_t LaunchDVBViewerTimeOut = MinLaunchDVBViewerTimeOut;
    QString OSDMessageLanguage = QStringLiteral("English.xml");
    int32_t MaxLOGSizeIndex = 5;
    int32_t OnEndAction = 0;
    int32_t ThreadPriority = 3;
    bool DeleteOldEPG = false;
    QString DVBViewerFileName;
    QString DVBViewerDataFolder;
    QString DVBViewerParameters;
    int32_t WaitForDMSTimeOut = 10;
    QString SMTPServer;
    int32_t SMTPPort = 25;
    bool SSLConnection = false;
    int32_t UseTLSIndex = 1;
    int32_t SSLMethodIndex = 0;
    // The SMTP user name and password may go out without TLS (a server without STARTTLS, TLS "No support").
    bool AllowPlainSMTPPassword = false;
    QString SenderEmail;
    QString SMTPUserName;
    QString ToEmail;
    int32_t IncludeLogFileIndex = 2;
    int32_t SendEmailIndex = 1;
    bool ActivateEmail = false;
    QString ClientsToUpdate;
    bool InvokeAutoTimer = true;
    int32_t XMLShunkSize = 1000;
    int32_t XMLShunkDelay = 0;
    // The score from which "-xAutoPair" adds a suggested pairing (0 to 100); the matcher's own minimum for
    // precision, the same names once normalised.
    int32_t AutoPairMinScore = 90;
    int32_t EPGDestination = 0;
    QString UserName = QStringLiteral("DVBUser");
    QString IP = QStringLiteral("localhost");
    QString Port = QStringLiteral("8089");
    QString Password;
    QString SMTPPassword;

    bool operator==(const TGlobalSettings&) const = default;
};

// The settings of the running program.
TGlobalSettings& GlobalSettings();

// Reads "Globals" and the job sections into settings and jobs. With a secret store the passwords and
// encrypted URLs come from it (or move into it from an older Config.ini); without one they are left
// where they are. Messages for the user go to the log in silent runs and to the message seam otherwise.
void LoadAllSettings(TSettings& store, TGlobalSettings& settings, TJobList& jobs, TSecretStore* secrets);
// Writes settings and jobs back into the store (not to disk) and saves the secret store.
void SaveAllSettings(TSettings& store, const TGlobalSettings& settings, const TJobList& jobs, TSecretStore* secrets);

// Writes settings and jobs to disk at once: Config.enc first (with a secret store), then Config.ini, each file
// replaced whole. Raises EFileError with the reason when a file could not be written; when Config.enc could not,
// Config.ini is left as it was, so that the two files still belong together.
void WriteSettingsFiles(TSettings& store, const TGlobalSettings& settings, const TJobList& jobs, TSecretStore* secrets);

// How a window writes the settings and jobs of the running program to disk as soon as the user confirmed a change
// (a job added, the options applied): a crash or a logout then loses nothing. The interactive program installs
// the saver; without one (silent runs, a window on its own) nothing is written.
void SetSettingsSaver(std::function<void()> saver);
// Runs the saver, if any; raises its exception (a message for the user) when the settings could not be written.
void SaveSettingsNow();
// What the user is told when a confirmed change could not be saved; reason is the saver's message.
QString SettingsNotSavedText(const QString& reason);

// Puts the passwords and the encrypted URLs into the secret store (not to disk).
void PutSecrets(const TGlobalSettings& settings, const TJobList& jobs, TSecretStore& secrets);

QString JobSectionName(int index);
TJobSettings ReadJob(const TSettings& store, const QString& section, const QString& defaultLanguage);
void WriteJob(TSettings& store, const QString& section, const TJobSettings& job, bool grabberToStore);

#pragma once

#include "core/USettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The values of the options window's fields as the user sees and types them. The passwords are plain text
// here and only while the window is open; the settings keep their encrypted form.
struct TOptionsValues
{
    // General
    bool DeleteOldEPG = false;
    bool CreateLOGFile = true;
    int32_t MaxLOGSizeIndex = 0;
    int32_t EPGDestination = 0;
    // DVBViewer
    QString ProgressMessagesTimeout;
    QString ErrorMessagesTimeout;
    QString SleepWarningTimeout;
    QString CloseDVBViewerWarningTimeout;
    QString OSDMessageLanguage;
    int32_t OnEndAction = 0;
    QString LaunchDVBViewerTimeOut;
    // DVBViewer Media Server
    QString UserName;
    QString Password;
    QString IP;
    QString Port;
    QString WaitForDMSTimeOut;
    bool InvokeAutoTimer = true;
    QString ClientsToUpdate;
    // E-mail notification
    bool ActivateEmail = false;
    QString SMTPServer;
    QString SMTPPort;
    bool SSLConnection = false;
    int32_t SSLMethodIndex = 0;
    int32_t UseTLSIndex = 0;
    bool AllowPlainSMTPPassword = false;
    QString SenderEmail;
    QString SMTPUserName;
    QString SMTPPassword;
    QString ToEmail;
    int32_t IncludeLogFileIndex = 0;
    int32_t SendEmailIndex = 0;
    // Install
    QString DVBViewerParameters;
    // Technical
    int32_t XMLShunkSize = 1000;
    int32_t XMLShunkDelay = 0;
};

// The log sizes in KB that MaxLOGSizeIndex chooses from.
QStringList LogSizeItems();

inline constexpr int32_t DefaultWaitForDMSTimeOut = 10;
inline constexpr int32_t ChunkSizeMin = 200;
inline constexpr int32_t ChunkSizeMax = 30000;
inline constexpr int32_t ChunkSizeStep = 200;
inline constexpr int32_t ChunkDelayMin = 0;
inline constexpr int32_t ChunkDelayMax = 2000;
inline constexpr int32_t ChunkDelayStep = 50;

// The field values of the settings. The passwords are decrypted; a password that decrypts to nothing is
// cleared in the settings as well. One that cannot be decrypted shows as empty and stays in the settings.
TOptionsValues OptionsValuesFromSettings(TGlobalSettings& settings);

// Takes the values over into the settings in the window's order: time-outs, launch time-out, language (loaded
// through loadLanguage when its name changed), log and DVBViewer values, the media server wait time-out, the
// e-mail values, the chunking, the media server values. A number that is not an integer raises EConvertError
// and leaves the values after it untaken; so does a language file that cannot be loaded.
void ApplyOptionsValues(const TOptionsValues& values, TGlobalSettings& settings,
                        const std::function<void(const QString& fileName)>& loadLanguage);

// The media server's address as a window's fields give it: the password in plain text.
struct TMediaServerAddress
{
    QString IP;
    QString Port;
    QString UserName;
    QString Password;
};

// Into the settings as the options window keeps them: the password in its encrypted form.
void ApplyMediaServerAddress(const TMediaServerAddress& address, TGlobalSettings& settings);

// What the install window of the first start settled: DVBViewer on this computer with its data folder and
// program, or the media server with its address.
struct TInstallChoice
{
    bool MediaServer = false;
    QString DVBViewerDataFolder;
    QString DVBViewerFileName;
    TMediaServerAddress Server;
};

// The media server becomes the destination, with its address; or DVBViewer's folder and program are taken over.
// The other way's settings stay as they are.
void ApplyInstallChoice(const TInstallChoice& choice, TGlobalSettings& settings);

// A field's text as an integer; raises EConvertError "'<text>' is not a valid integer value for <field>", field
// naming the field as the window labels it.
int32_t OptionInteger(const QString& text, const QString& field);
// The e-mail port field as error texts name it.
inline constexpr const char* SMTPPortField = "\"Port\" (E-mail notification)";

// The text without any white space.
QString RemoveWhiteSpace(const QString& text);

// The clients the media server named, sorted and without duplicates (letter case ignored), joined with the
// names already in the field (white space removed, split at ","), as comma-separated text; a name with a
// blank, a comma or a double quote is quoted. Unchanged field text when the server named none.
QString MergeClientNames(const QStringList& targets, const QString& fieldText);

// Whether Apply warns that the media server runs without a port: destination is the media server, the port is
// empty and the server's recording service is running.
bool MissingPortWarning(const TGlobalSettings& settings, bool recordingServiceRunning);
inline constexpr const char* MissingPortWarningText =
    "DVBViewer Media Server is running, but no port number is entered!";

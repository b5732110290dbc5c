/*
 * Converts between the settings and the option window's field values. OptionsValuesFromSettings
 * turns numbers into text and decrypts the passwords; ApplyOptionsValues parses the text back,
 * corrects some values and encrypts the passwords again through ApplyMediaServerAddress and
 * EncryptString. ApplyInstallChoice takes over the first-start choice, MergeClientNames folds
 * server-named clients into the clients field, and MissingPortWarning decides one warning.
 * ApplyOptionsValues writes the settings one field at a time, so an exception part way keeps the
 * fields already written.
 */
#include "app/UOptionsValues.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"

#include <QMap>

namespace {

QString Number(int32_t value)
{
    return QString::number(value);
}

// The plain password of an encrypted setting for the window's field.
QString DecryptedField(QString& encrypted)
{
    // An empty setting returns empty at once, without calling DecryptString.
    if (encrypted.isEmpty())
        return {};
    QString plain;
    try {
        plain = DecryptString(encrypted);
    } catch (const TavoException&) {
        // Written with other keys: shown empty, and kept until the user types a new one.
        return {};
    }
    // A stored value that decrypts to nothing is cleared in the caller's settings; this is why the
    // parameter is a non-const reference.
    if (plain.isEmpty())
        encrypted.clear();
    return plain;
}

QString QuotedName(const QString& name)
{
    // A name without a blank, comma or double quote goes out as it is. Otherwise inner quotes are
    // doubled and the whole is wrapped: Living Room becomes "Living Room", and a"b becomes "a""b".
    if (!name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char(',')) && !name.contains(QLatin1Char('"')))
        return name;
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace

QStringList LogSizeItems()
{
    // MaxLOGSizeIndex indexes this list and each step doubles the size: index 0 is 4 KB and index
    // 8 is 1024 KB.
    return {QStringLiteral("4"),   QStringLiteral("8"),   QStringLiteral("16"),
            QStringLiteral("32"),  QStringLiteral("64"),  QStringLiteral("128"),
            QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024")};
}

// The settings are non-const because DecryptedField may clear a password in them.
TOptionsValues OptionsValuesFromSettings(TGlobalSettings& settings)
{
    TOptionsValues v;
    v.DeleteOldEPG = settings.DeleteOldEPG;
    v.CreateLOGFile = settings.CreateLOGFile;
    v.MaxLOGSizeIndex = settings.MaxLOGSizeIndex;
    v.EPGDestination = settings.EPGDestination;
    v.ProgressMessagesTimeout = Number(settings.ProgressMessagesTimeout);
    v.ErrorMessagesTimeout = Number(settings.ErrorMessagesTimeout);
    v.SleepWarningTimeout = Number(settings.SleepWarningTimeout);
    v.CloseDVBViewerWarningTimeout = Number(settings.CloseDVBViewerWarningTimeout);
    v.OSDMessageLanguage = settings.OSDMessageLanguage;
    v.OnEndAction = settings.OnEndAction;
    v.LaunchDVBViewerTimeOut = Number(settings.LaunchDVBViewerTimeOut);
    v.UserName = settings.UserName;
    v.Password = DecryptedField(settings.Password);
    v.IP = settings.IP;
    v.Port = settings.Port;
    v.WaitForDMSTimeOut = Number(settings.WaitForDMSTimeOut);
    v.InvokeAutoTimer = settings.InvokeAutoTimer;
    v.ClientsToUpdate = settings.ClientsToUpdate;
    v.ActivateEmail = settings.ActivateEmail;
    v.SMTPServer = settings.SMTPServer;
    v.SMTPPort = Number(settings.SMTPPort);
    v.SSLConnection = settings.SSLConnection;
    v.SSLMethodIndex = settings.SSLMethodIndex;
    v.UseTLSIndex = settings.UseTLSIndex;
    v.AllowPlainSMTPPassword = settings.AllowPlainSMTPPassword;
    v.SenderEmail = settings.SenderEmail;
    v.SMTPUserName = settings.SMTPUserName;
    v.SMTPPassword = DecryptedField(settings.SMTPPassword);
    v.ToEmail = settings.ToEmail;
    v.IncludeLogFileIndex = settings.IncludeLogFileIndex;
    v.SendEmailIndex = settings.SendEmailIndex;
    v.DVBViewerParameters = settings.DVBViewerParameters;
    v.XMLShunkSize = settings.XMLShunkSize;
    v.XMLShunkDelay = settings.XMLShunkDelay;
    return v;
}

int32_t OptionInteger(const QString& text, const QString& field)
{
    bool ok = false;
    // Surrounding white space is ignored. Empty text, any other character or a value outside the
    // int32 range fails and raises.
    const int32_t value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value for %2").arg(text, field));
    return value;
}

QString RemoveWhiteSpace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // QChar::isSpace also matches tabs and line breaks, so these are dropped too.
    for (const QChar c : text) {
        if (!c.isSpace())
            result += c;
    }
    return result;
}

void ApplyOptionsValues(const TOptionsValues& v, TGlobalSettings& s,
                        const std::function<void(const QString& fileName)>& loadLanguage)
{
    // The four OSD time-outs are parsed first; the first bad one raises before any later field is
    // written.
    s.ErrorMessagesTimeout =
        OptionInteger(v.ErrorMessagesTimeout, QStringLiteral("\"Timeout for OSD Error Messages (Sec)\""));
    s.ProgressMessagesTimeout =
        OptionInteger(v.ProgressMessagesTimeout, QStringLiteral("\"Timeout for OSD Progress Messages (Sec)\""));
    s.SleepWarningTimeout =
        OptionInteger(v.SleepWarningTimeout, QStringLiteral("\"Timeout for OSD Standby/Hibernate (Sec)\""));
    s.CloseDVBViewerWarningTimeout = OptionInteger(v.CloseDVBViewerWarningTimeout,
                                                   QStringLiteral("\"Timeout for OSD Close DVBViewer warning (Sec)\""));

    bool launchOk = false;
    const int32_t launch = v.LaunchDVBViewerTimeOut.trimmed().toInt(&launchOk);
    // A bad launch time-out never raises: it becomes MinLaunchDVBViewerTimeOut, and a smaller
    // parsed value is raised to it, so "abc" and "0" both give the minimum.
    s.LaunchDVBViewerTimeOut = qMax(launchOk ? launch : MinLaunchDVBViewerTimeOut, MinLaunchDVBViewerTimeOut);

    if (v.OSDMessageLanguage != s.OSDMessageLanguage) {
        // The language is loaded before its name is stored, so a load that raises leaves the old
        // name in the settings.
        if (loadLanguage)
            loadLanguage(v.OSDMessageLanguage);
        s.OSDMessageLanguage = v.OSDMessageLanguage;
    }

    s.CreateLOGFile = v.CreateLOGFile;
    s.MaxLOGSizeIndex = v.MaxLOGSizeIndex;
    s.OnEndAction = v.OnEndAction;
    s.DeleteOldEPG = v.DeleteOldEPG;
    s.DVBViewerParameters = v.DVBViewerParameters;

    const int32_t wait =
        OptionInteger(v.WaitForDMSTimeOut, QStringLiteral("\"TimeOut for DMS to process imported EPG (minutes)\""));
    // A wait below one minute becomes DefaultWaitForDMSTimeOut: "0" and "-5" give 10, while "3"
    // stays 3.
    s.WaitForDMSTimeOut = wait < 1 ? DefaultWaitForDMSTimeOut : wait;

    s.SMTPServer = v.SMTPServer;
    s.SMTPPort = OptionInteger(v.SMTPPort, QString::fromLatin1(SMTPPortField));
    s.SSLConnection = v.SSLConnection;
    s.UseTLSIndex = v.UseTLSIndex;
    s.SSLMethodIndex = v.SSLMethodIndex;
    s.AllowPlainSMTPPassword = v.AllowPlainSMTPPassword;
    s.SenderEmail = v.SenderEmail;
    s.SMTPUserName = v.SMTPUserName;
    // The field's plain text is encrypted on every apply, even when it has not changed.
    s.SMTPPassword = EncryptString(v.SMTPPassword);
    s.ToEmail = v.ToEmail;
    s.IncludeLogFileIndex = v.IncludeLogFileIndex;
    s.SendEmailIndex = v.SendEmailIndex;
    s.ActivateEmail = v.ActivateEmail;

    s.XMLShunkSize = v.XMLShunkSize;
    s.XMLShunkDelay = v.XMLShunkDelay;

    s.EPGDestination = v.EPGDestination;
    // The media server values come last and take the same encrypting path as ApplyInstallChoice.
    ApplyMediaServerAddress(TMediaServerAddress{v.IP, v.Port, v.UserName, v.Password}, s);
    // "a, b" is stored as "a,b".
    s.ClientsToUpdate = RemoveWhiteSpace(v.ClientsToUpdate);
    s.InvokeAutoTimer = v.InvokeAutoTimer;
}

void ApplyMediaServerAddress(const TMediaServerAddress& address, TGlobalSettings& settings)
{
    settings.UserName = address.UserName;
    settings.Password = EncryptString(address.Password);
    settings.IP = address.IP;
    settings.Port = address.Port;
}

void ApplyInstallChoice(const TInstallChoice& choice, TGlobalSettings& settings)
{
    // Only the chosen way is written. EPGDestination is set only for the media server; the
    // DVBViewer branch leaves it as it was.
    if (choice.MediaServer) {
        settings.EPGDestination = 1;
        ApplyMediaServerAddress(choice.Server, settings);
    } else {
        settings.DVBViewerDataFolder = choice.DVBViewerDataFolder;
        settings.DVBViewerFileName = choice.DVBViewerFileName;
    }
}

QString MergeClientNames(const QStringList& targets, const QString& fieldText)
{
    // Keyed by the lower-case name: sorted and free of duplicates regardless of letter case.
    QMap<QString, QString> names;
    for (const QString& target : targets) {
        // Empty targets are skipped. Among targets that differ only in case, the first spelling is
        // kept.
        if (!target.isEmpty() && !names.contains(target.toLower()))
            names.insert(target.toLower(), target);
    }
    // With no server names, the field text comes back verbatim, white space included.
    if (names.isEmpty())
        return fieldText;
    for (const QString& name : RemoveWhiteSpace(fieldText).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Field names are added after the server's, so the server's spelling wins. Targets ["TV"]
        // with field "tv, Kitchen" give "Kitchen,TV".
        if (!names.contains(name.toLower()))
            names.insert(name.toLower(), name);
    }
    QStringList quoted;
    // QMap iterates in key order, so the output is sorted by the lower-case names.
    for (const QString& name : std::as_const(names))
        quoted.append(QuotedName(name));
    return quoted.join(QLatin1Char(','));
}

bool MissingPortWarning(const TGlobalSettings& settings, bool recordingServiceRunning)
{
    // The warning needs all three conditions: an empty port, destination 1 (the media server) and
    // a running recording service.
    return settings.Port.isEmpty() && settings.EPGDestination == 1 && recordingServiceRunning;
}

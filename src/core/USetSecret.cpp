#include "core/USetSecret.h"

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/USettings.h"

namespace {

const QString Globals = QString::fromLatin1(GlobalsSection);
const QStringList GlobalSecretKeys{QStringLiteral("Password"), QStringLiteral("SMTPPassword")};
const QString UrlKey = QStringLiteral("Grabber");
const QString EncryptUrlKey = QStringLiteral("EncryptURL");

// The index of the job whose section name is name; -1 when there is none. The jobs are the sections from "Job0" up
// to the first number missing, as every run reads them.
int JobIndexOf(const TSettings& store, const QString& name)
{
    for (int n = 0; store.SectionExists(JobSectionName(n)); ++n) {
        if (JobSectionName(n) == name)
            return n;
    }
    return -1;
}

TSetSecretResult Failure(const QString& message)
{
    return TSetSecretResult{false, message};
}

// Config.ini keeps no plain copy of what the store holds.
void RemovePlainSecrets(TSettings& store, const TJobList& jobs)
{
    for (const QString& key : GlobalSecretKeys)
        store.DeleteKey(Globals, key);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const QString section = JobSectionName(static_cast<int>(i));
        if (jobs.at(i).EncryptURL) {
            store.WriteBool(section, EncryptUrlKey, true);
            store.DeleteKey(section, UrlKey);
        }
    }
}

} // namespace

QStringList SecretNames()
{
    return GlobalSecretKeys + QStringList{QStringLiteral("Job<n>")};
}

bool IsSecretName(const TSettings& store, const QString& name)
{
    return GlobalSecretKeys.contains(name) || JobIndexOf(store, name) >= 0;
}

QString UnknownSecretNameText(const QString& name)
{
    return QStringLiteral("\"%1\" is not a secret of Config.ini (%2, Job<n> for an existing job's URL)")
        .arg(name, GlobalSecretKeys.join(QLatin1String(", ")));
}

TSetSecretResult SetSecret(TSettings& store, const QString& encFileName, const QString& name, const QString& value)
{
    if (!IsSecretName(store, name))
        return Failure(UnknownSecretNameText(name));
    if (value.isEmpty())
        return Failure(QStringLiteral("no value was given on standard input; nothing was changed"));
    TGlobalSettings settings;
    TJobList jobs;
    TCryptVarsTavo secrets(encFileName, settings, jobs);
    secrets.LoadAndValidateFile();
    if (secrets.EnCryptionState() == TEncryptionState::esFileInvalid)
        return Failure(QStringLiteral("Config.enc cannot be read with this machine's keys (are the TAVO_CRYPT_* "
                                      "variables of the scheduled runs set?); nothing was changed"));
    // The loading reads the secrets the way every run does, plain ones of an older Config.ini included; it takes
    // those out of what it reads, so it reads a copy.
    TSettings loaded = store;
    LoadAllSettings(loaded, settings, jobs, &secrets);
    const QString encrypted = secrets.EncryptString(value);
    if (name == GlobalSecretKeys.at(0))
        settings.Password = encrypted;
    else if (name == GlobalSecretKeys.at(1))
        settings.SMTPPassword = encrypted;
    else {
        TJobSettings& job = jobs[JobIndexOf(store, name)];
        job.Grabber = encrypted;
        job.EncryptURL = true;
    }
    secrets.Clear();
    PutSecrets(settings, jobs, secrets);
    if (secrets.SaveFile() != TFileSaveError::seNone)
        return Failure(
            QStringLiteral("Config.enc could not be saved: %1; nothing was changed").arg(secrets.LastSaveFailure()));
    RemovePlainSecrets(store, jobs);
    try {
        store.Save();
    } catch (const std::exception& e) {
        return Failure(QStringLiteral("Config.ini could not be saved: %1; Config.enc holds the new %2 already")
                           .arg(ExceptionMessage(e), name));
    }
    return TSetSecretResult{true, QStringLiteral("%1 is stored in Config.enc").arg(name)};
}

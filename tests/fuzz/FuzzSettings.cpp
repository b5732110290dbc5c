// Fuzz target: Config.ini, read as the program reads it at start, written back and read again.
//
// Input: the bytes of Config.ini.
//
// Each input is read three times, beside three states of Config.enc: none (plain secrets of an older Config.ini
// move into the store), a valid one holding a password and an encrypted grabber URL, and a damaged one. Every
// reading goes through TSettings::Open (TMemIniFile), LoadAllSettings with the program's secret store
// (TCryptVarsTavo), then SaveAllSettings and TSettings::Save. The saved pair of files must read back as the same
// settings and jobs: the secrets compared in plain text, since each encryption has an IV of its own.

#include "FuzzSupport.h"

#include "core/UCryptVars.h"
#include "core/URunState.h"
#include "core/USettings.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace {

enum TEncState { esNone, esValid, esDamaged };
const char* const StateFolders[] = {"no-enc/", "valid-enc/", "damaged-enc/"};

QString Folders[3];
QByteArray ValidEnc;

QString Plain(const QString& encrypted)
{
    try {
        return DecryptString(encrypted);
    } catch (const std::exception& e) {
        return QStringLiteral("<not decryptable: %1>").arg(QString::fromUtf8(e.what()));
    }
}

// The settings with their secrets in plain text, so that two readings can be compared.
void MakePlain(TGlobalSettings& settings, TJobList& jobs)
{
    settings.Password = Plain(settings.Password);
    settings.SMTPPassword = Plain(settings.SMTPPassword);
    for (TJobSettings& job : jobs) {
        if (job.EncryptURL)
            job.Grabber = Plain(job.Grabber);
    }
}

QString Describe(const TGlobalSettings& s, const TJobList& jobs)
{
    QString text = QStringLiteral("IP=%1 Port=%2 User=%3 Password=%4 SMTPPassword=%5 Destination=%6 Jobs=%7")
                       .arg(s.IP, s.Port, s.UserName, s.Password, s.SMTPPassword)
                       .arg(s.EPGDestination)
                       .arg(jobs.size());
    for (const TJobSettings& job : jobs)
        text += QStringLiteral("\n  job: Grabber=%1 EncryptURL=%2 Format=%3 Engine=%4")
                    .arg(job.Grabber)
                    .arg(job.EncryptURL)
                    .arg(job.FormatFile)
                    .arg(int(job.XMLTVEngine));
    return text;
}

void ReadAndRewrite(TEncState state, const QByteArray& configIni)
{
    const QString folder = Folders[state];
    const QString encFile = folder + QLatin1String(EncFileName);
    FuzzWriteFile(folder + QLatin1String(ConfigFileName), configIni);
    QFile::remove(encFile);
    if (state == esValid)
        FuzzWriteFile(encFile, ValidEnc);
    else if (state == esDamaged)
        FuzzWriteFile(encFile, ValidEnc.left(ValidEnc.size() / 2) + QByteArray(19, '\x5A'));

    TSettings store;
    TGlobalSettings settings;
    TJobList jobs;
    try {
        store.Open(folder);
        TCryptVarsTavo secrets(encFile, settings, jobs);
        LoadAllSettings(store, settings, jobs, &secrets);
        SaveAllSettings(store, settings, jobs, &secrets);
        store.Save();
    } catch (const std::exception&) {
        // A file that cannot be read or written: what the program does then is not this harness's business.
        return;
    }

    TSettings again;
    TGlobalSettings settingsAgain;
    TJobList jobsAgain;
    try {
        again.Open(folder);
        TCryptVarsTavo secrets(encFile, settingsAgain, jobsAgain);
        LoadAllSettings(again, settingsAgain, jobsAgain, &secrets);
    } catch (const std::exception& e) {
        FuzzFail("saved settings do not load", QString::fromUtf8(e.what()));
    }
    MakePlain(settings, jobs);
    MakePlain(settingsAgain, jobsAgain);
    if (!(settings == settingsAgain) || jobs != jobsAgain)
        FuzzFail("saved settings read back differently", QStringLiteral("read:\n") + Describe(settings, jobs) +
                                                             QStringLiteral("\nread back:\n") +
                                                             Describe(settingsAgain, jobsAgain));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString data = FuzzDataFolder();
    for (int i = 0; i < 3; ++i) {
        Folders[i] = data + QLatin1String(StateFolders[i]);
        QDir().mkpath(Folders[i]);
    }
    // Keys of a board of its own: the same on every machine, so that the seeds' Config.enc files load everywhere.
    SetCryptKeys(BuildCryptKeys(QStringLiteral("fuzz board")));
    Silent = false;

    // The valid Config.enc: a media-server password and the encrypted URL of job 0.
    TGlobalSettings settings;
    settings.Password = EncryptString(QStringLiteral("secret"));
    TJobSettings job;
    job.EncryptURL = true;
    job.Grabber = EncryptString(QStringLiteral("https://user:pass@guides.example/tv.xml.gz"));
    TJobList jobs{job};
    const QString encFile = Folders[esValid] + QLatin1String(EncFileName);
    TCryptVarsTavo secrets(encFile, settings, jobs);
    secrets.SetEncValue(QStringLiteral("Globals"), QStringLiteral("Password"), settings.Password);
    secrets.SetEncValue(QStringLiteral("Job0"), QStringLiteral("Grabber"), job.Grabber);
    if (secrets.SaveFile() != TFileSaveError::seNone)
        FuzzFail("cannot write the valid Config.enc", encFile);
    QFile file(encFile);
    if (!file.open(QIODevice::ReadOnly))
        FuzzFail("cannot read the valid Config.enc", encFile);
    ValidEnc = file.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray configIni = FuzzBytes(data, size);
    ReadAndRewrite(esNone, configIni);
    ReadAndRewrite(esValid, configIni);
    ReadAndRewrite(esDamaged, configIni);
    ErrorType = 0;
    return 0;
}

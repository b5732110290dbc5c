// Fuzz target: the encrypted store Config.enc and the encrypted values in it.
//
// Input: any bytes, used three ways.
//   1. As the file Config.enc: loaded by the program's store (TCryptVarsTavo, which also checks the validation
//      entry) and by the bare store (TCryptVars); every value of a store that loads is decrypted.
//   2. As the decrypted content of Config.enc (UTF-16 code units, high byte first): encrypted with the file key
//      into Config.enc and loaded the same way, so that the ini reading, the validation entry and the values'
//      decryption see fuzzed text. A store that loads must save and load again with the same content.
//   3. As the text of one encrypted value (its hexadecimal form), read as Latin-1 and as UTF-8.
//
// The keys are those of a board of the harness's own, the same on every machine. With TAVO_FUZZ_WRITE_SEEDS set
// to a folder, the harness writes its seed files, encrypted with these keys, into that folder and ends.

#include "FuzzSupport.h"

#include "core/UCryptVars.h"
#include "core/URunState.h"
#include "core/USettings.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <exception>

namespace {

QString EncFile;
// The settings and jobs the program's store asks whether a file is needed at all.
TGlobalSettings Settings;
TJobList Jobs;

void DecryptAllValues(const TCryptVars& store)
{
    const QStringList lines = store.IniText().split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        try {
            (void)DecryptString(line.mid(eq + 1));
        } catch (const std::exception&) {
        }
    }
}

// Loads EncFile with both stores; true when the bare store read it.
bool LoadBoth()
{
    TCryptVarsTavo program(EncFile, Settings, Jobs);
    program.LoadAndValidateFile();
    if (program.EnCryptionState() == TEncryptionState::esOK) {
        DecryptAllValues(program);
        (void)program.GetEncValue(QStringLiteral("Globals"), QStringLiteral("Password"));
    }
    TCryptVars bare(EncFile);
    bare.LoadAndValidateFile();
    if (bare.EnCryptionState() != TEncryptionState::esOK)
        return false;
    DecryptAllValues(bare);
    return true;
}

void AsFile(const QByteArray& bytes)
{
    FuzzWriteFile(EncFile, bytes);
    LoadBoth();
}

void AsContent(const QByteArray& plain)
{
    const TCryptKeys& keys = CryptKeys();
    // A fixed IV: the same input makes the same file, which keeps a run repeatable.
    const QByteArray iv(16, '\x17');
    FuzzWriteFile(EncFile, iv + EncryptBlock(plain, keys.FileKey, iv));
    if (!LoadBoth())
        return;
    TCryptVars store(EncFile);
    store.LoadAndValidateFile();
    const QString text = store.IniText();
    if (store.SaveFile() != TFileSaveError::seNone)
        FuzzFail("a loaded Config.enc cannot be saved", EncFile);
    TCryptVars again(EncFile);
    again.LoadAndValidateFile();
    if (again.EnCryptionState() != TEncryptionState::esOK)
        FuzzFail("a saved Config.enc does not load", text);
    if (again.IniText() != text)
        FuzzFail("a saved Config.enc loads differently",
                 QStringLiteral("saved:\n") + text + QStringLiteral("\nloaded:\n") + again.IniText());
}

void AsValue(const QByteArray& bytes)
{
    for (const QString& text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        try {
            (void)DecryptString(text);
        } catch (const std::exception&) {
        }
    }
}

QByteArray Utf16(const QString& text)
{
    return TextToBytes(text);
}

// The seeds: stores as the program writes them, with and without the validation entry, and their content.
void WriteSeeds(const QString& folder)
{
    QDir().mkpath(folder);
    const TCryptKeys& keys = CryptKeys();
    const QString validation = QStringLiteral("\u2606=") + EncryptString(keys.ValidationText);
    const QString password = QStringLiteral("Password=") + EncryptString(QStringLiteral("secret"));
    const QString smtp = QStringLiteral("SMTPPassword=") + EncryptString(QStringLiteral("m\u00e4il p\u00e4ss"));
    const QString grabber =
        QStringLiteral("Grabber=") + EncryptString(QStringLiteral("https://user:pass@guides.example/tv.xml.gz"));
    const QString full = QStringLiteral("[Globals]\r\n") + password + QStringLiteral("\r\n") + smtp +
                         QStringLiteral("\r\n") + validation + QStringLiteral("\r\n[Job0]\r\n") + grabber +
                         QStringLiteral("\r\n");
    const QString unvalidated = QStringLiteral("[Globals]\r\n") + password + QStringLiteral("\r\n");

    const auto writeFile = [&](const char* name, const QString& text) {
        EncryptToFile(text, folder + QLatin1Char('/') + QLatin1String(name));
    };
    const auto writeBytes = [&](const char* name, const QByteArray& bytes) {
        FuzzWriteFile(folder + QLatin1Char('/') + QLatin1String(name), bytes);
    };
    writeFile("store-full.enc", full);
    writeFile("store-unvalidated.enc", unvalidated);
    writeFile("store-validation-only.enc", QStringLiteral("[Globals]\r\n") + validation + QStringLiteral("\r\n"));
    writeBytes("content-full.utf16", Utf16(full));
    writeBytes("content-two-sections.utf16", Utf16(QStringLiteral("[Globals]\r\n") + validation +
                                                   QStringLiteral("\r\n[Job3]\r\nGrabber=\r\n; comment\r\n")));
    writeBytes("value-password.hex", EncryptString(QStringLiteral("secret")).toLatin1());
    writeBytes("value-long.hex", EncryptString(QString(70, QChar(0x263A))).toLatin1());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EncFile = FuzzDataFolder() + QLatin1String(EncFileName);
    SetCryptKeys(BuildCryptKeys(QStringLiteral("fuzz board")));
    Silent = false;
    // The program's store keeps a file only while a secret needs it.
    Settings.Password = QStringLiteral("0011");
    const QString seeds = qEnvironmentVariable("TAVO_FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    AsFile(bytes);
    AsContent(bytes);
    AsValue(bytes);
    ErrorType = 0;
    return 0;
}

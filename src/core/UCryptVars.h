#pragma once

#include "core/UIniFile.h"
#include "core/UJobSettings.h"
#include "core/USecretStore.h"

#include <QByteArray>
#include <QString>

struct TGlobalSettings;

// The keys of the encrypted store: ValueKey for single values, FileKey for Config.enc as a whole, and the
// text whose encrypted form proves that a file was written with these keys.
struct TCryptKeys
{
    QByteArray ValueKey;
    QByteArray FileKey;
    QString ValidationText;
};

// Environment variables that replace the built-in key constants and the validation text, so that an
// installation can use constants of its own: 64 hexadecimal digits for a key, any text for the validation.
inline constexpr const char* ValueKeyVariable = "TAVO_CRYPT_VALUE_KEY";
inline constexpr const char* FileKeyVariable = "TAVO_CRYPT_FILE_KEY";
inline constexpr const char* ValidationVariable = "TAVO_CRYPT_VALIDATION";

// Builds the keys from the constants (built in, or replaced through the environment) and the MD5 digest of
// the board identification: digest bytes 0-7 replace ValueKey bytes 0-7, bytes 8-15 replace FileKey bytes
// 8-15. A malformed replacement is ignored and described in problem.
TCryptKeys BuildCryptKeys(const QString& boardIdentification, QString* problem = nullptr);

// The keys of the running program, built from this machine's board on first use.
const TCryptKeys& CryptKeys();
// Replaces the keys of the running program (tests fake another board this way); before any worker runs.
void SetCryptKeys(const TCryptKeys& keys);
// What was wrong with the environment's replacements when the keys were built; empty when nothing.
QString CryptKeysProblem();

// Text <-> bytes: UTF-16 code units, high byte first.
QByteArray TextToBytes(const QString& text);
QString BytesToText(const QByteArray& bytes);

// The encrypted block: the plain length as 32-bit little-endian, then AES-256-CBC of the bytes filled up
// with zeros to whole blocks. Raises TavoException on a malformed block.
QByteArray EncryptBlock(const QByteArray& plain, const QByteArray& key, const QByteArray& iv);
QByteArray DecryptBlock(const QByteArray& block, const QByteArray& key, const QByteArray& iv);

// Single values with ValueKey: a fresh IV and the block, both as upper-case hexadecimal. Empty stays empty.
QString EncryptString(const QString& text);
QString EncryptString(const QString& text, const TCryptKeys& keys);
QString DecryptString(const QString& text);
QString DecryptString(const QString& text, const TCryptKeys& keys);

// Whole files with FileKey: the 16 IV bytes, then the block. An empty text writes nothing. The file is
// replaced atomically and readable by its owner only. Raise TavoException/EFileError on failure.
void EncryptToFile(const QString& text, const QString& fileName);
void EncryptToFile(const QString& text, const QString& fileName, const TCryptKeys& keys);
QString DecryptFromFile(const QString& fileName);
QString DecryptFromFile(const QString& fileName, const TCryptKeys& keys);

// The encrypted store: an ini text, encrypted as a whole into one file, whose values are encrypted texts.
class TCryptVars : public TSecretStore
{
public:
    explicit TCryptVars(QString encFileName);

    void LoadAndValidateFile() override;
    TEncryptionState EnCryptionState() const override { return FEnCryptionState; }
    void Clear() override { FEncIniFile.Clear(); }
    QString GetEncValue(const QString& section, const QString& ident) const override;
    void SetEncValue(const QString& section, const QString& ident, const QString& value) override;
    TFileSaveError SaveFile() override;
    QString LastSaveFailure() const override { return FLastSaveFailure; }
    QString EncryptString(const QString& plain) const override;

    const QString& FileName() const { return FFileName; }
    // The decrypted content as it goes into the file: a line per section header and per key.
    QString IniText() const;

protected:
    virtual void AddValidationEntry() {}
    virtual bool IsValid() const { return true; }
    virtual bool IsFileNeeded() const { return true; }

    QString FFileName;
    TMemIniFile FEncIniFile;
    QString FLastSaveFailure;
    TEncryptionState FEnCryptionState = TEncryptionState::esOK;
};

// The program's store: validated by the entry "☆", and written only while there is a secret to keep.
class TCryptVarsTavo final : public TCryptVars
{
public:
    // settings and jobs are the in-memory values whose secrets decide whether the file is needed.
    TCryptVarsTavo(QString encFileName, const TGlobalSettings& settings, const TJobList& jobs);
    // The store of the running program, over GlobalSettings() and XMLTVJobList().
    explicit TCryptVarsTavo(QString encFileName);

    void LoadAndValidateFile() override;
    bool EncryptSomeUrl() const;

protected:
    void AddValidationEntry() override;
    bool IsValid() const override;
    bool IsFileNeeded() const override;

private:
    const TGlobalSettings& FSettings;
    const TJobList& FJobs;
};

inline constexpr const char* EncFileName = "Config.enc";

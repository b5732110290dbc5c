#pragma once

#include <QString>

enum class TEncryptionState { esOK, esNoFile, esFileInvalid };
enum class TFileSaveError { seNone, seFailedToDeleteOld, seFailedToSave };

// Where the settings keep their secrets (passwords, encrypted URLs). Values go in and come out in their
// encrypted text form; the store itself is an encrypted file beside Config.ini.
class TSecretStore
{
public:
    virtual ~TSecretStore() = default;

    virtual void LoadAndValidateFile() = 0;
    virtual TEncryptionState EnCryptionState() const = 0;
    virtual void Clear() = 0;
    virtual QString GetEncValue(const QString& section, const QString& ident) const = 0;
    virtual void SetEncValue(const QString& section, const QString& ident, const QString& value) = 0;
    virtual TFileSaveError SaveFile() = 0;
    // Why the last SaveFile failed, in the system's words where it gave them; empty after a success.
    virtual QString LastSaveFailure() const { return {}; }
    // The encrypted text form of a plain value (used when plain secrets of an older Config.ini move in).
    virtual QString EncryptString(const QString& plain) const = 0;
};

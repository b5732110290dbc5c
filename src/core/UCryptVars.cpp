/*
 * Encrypts the program's secrets with AES-256-CBC through OpenSSL and keeps them as an ini text
 * stored in one encrypted file. CryptKeys builds the keys once per process under a mutex, from
 * constants (built in or replaced through the environment) mixed with the MD5 digest of the board
 * identification. A single value goes through TextToBytes, then EncryptBlock with ValueKey and a
 * fresh IV, and is stored as hexadecimal; the file holds the raw IV and a block made with FileKey.
 * TCryptVars decrypts the file into FEncIniFile and writes it back in SaveFile, while
 * TCryptVarsTavo validates the content and decides whether a file is kept at all.
 */
#include "core/UCryptVars.h"

#include "core/UGlobals.h"
#include "core/UMessages.h"
#include "core/USettings.h"
#include "core/UTextFile.h"
#include "platform/UPlatform.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

namespace {

// 32 bytes is the AES-256 key length; the IV and the cipher block are both 16 bytes.
constexpr int KeySize = 32;
constexpr int IvSize = 16;
constexpr int AesBlockSize = 16;

// Built-in constants; the environment variables of the header replace them.
constexpr const char* BuiltInValueKey = "0a91852dc758c1ffee9cb14f24184daa1ee78e4e58dc03b7eeac0c92454d225c";
constexpr const char* BuiltInFileKey = "7aec3ddfb119163ff8e309dbf3cc579063c918e07694f2f69cc629585f962b06";
constexpr const char* BuiltInValidation = "TavoIsValid";

// The ident in the globals section whose value is the encrypted validation text.
const QString ValidationKey = QStringLiteral("\u2606");

// KeysLock guards ProgramKeys and ProgramKeysProblem, which are filled on the first CryptKeys call
// or replaced by SetCryptKeys.
QMutex KeysLock;
std::optional<TCryptKeys> ProgramKeys;
QString ProgramKeysProblem;

// An unset or empty variable gives the built-in key without a problem note. A set value is taken
// only if it has exactly 64 characters, decodes to 32 bytes and encodes back to the same text;
// otherwise a line is added to problem and the built-in key is used.
QByteArray KeyConstant(const char* variable, const char* builtIn, QString* problem)
{
    const QByteArray value = qgetenv(variable).trimmed();
    if (!value.isEmpty()) {
        const QByteArray key = QByteArray::fromHex(value);
        // The comparison is made with the lower-cased value, so upper-case digits are accepted,
        // while characters that fromHex does not read as digits make the round trip differ.
        if (value.size() == 2 * KeySize && key.size() == KeySize && key.toHex() == value.toLower())
            return key;
        if (problem)
            *problem += QString::fromLatin1(variable) +
                        QStringLiteral(" is not 64 hexadecimal digits; the built-in key is used.\r\n");
    }
    return QByteArray::fromHex(builtIn);
}

// Throws rather than returning a short digest, because BuildCryptKeys reads bytes 0 to 15 of it.
QByteArray Md5(const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &size, EVP_md5(), nullptr) != 1 ||
        size != 16)
        throw TavoException(QStringLiteral("MD5 digest failed"));
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size));
}

// A new IV for each encryption, so the same text gives a different cipher text every time.
QByteArray RandomIv()
{
    QByteArray iv(IvSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), IvSize) != 1)
        throw TavoException(QStringLiteral("No random bytes for encryption"));
    return iv;
}

// Deleter for the unique_ptr, so the cipher context is freed on every throw path of AesCbc.
struct TCipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-CBC over whole blocks, without padding of its own.
QByteArray AesCbc(const QByteArray& input, const QByteArray& key, const QByteArray& iv, bool encrypt)
{
    if (key.size() != KeySize || iv.size() != IvSize)
        throw TavoException(QStringLiteral("Invalid key or IV size"));
    std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw TavoException(QStringLiteral("Allocating the cipher failed"));
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    // Padding is switched off because EncryptBlock fills the input with zeros itself and stores
    // the true length. Input that is not whole blocks therefore makes EVP_CipherFinal_ex fail and
    // throw.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw TavoException(QStringLiteral("Initialising the cipher failed"));
    // One spare block of room for what the cipher may write; with whole-block input and no padding
    // the output equals the input size, and the truncate below trims the spare block.
    QByteArray output(input.size() + AesBlockSize, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        throw TavoException(QStringLiteral("AES cipher failed"));
    output.truncate(written + finalWritten);
    return output;
}

// Returns the digit's value, or -1 for anything that is not a hexadecimal digit.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// Stricter than QByteArray::fromHex: a bad digit or an odd length throws. For example, "A1B" reads
// the byte 0xA1, then the one-character pair "B" gets low = -1 and throws "Illegal hexadecimal
// value: 0xB".
QByteArray FromHex(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const QStringView pair = text.mid(i, 2);
        const int high = HexDigit(pair.at(0));
        const int low = pair.size() == 2 ? HexDigit(pair.at(1)) : -1;
        if (high < 0 || low < 0)
            throw EConvertError(QStringLiteral("Illegal hexadecimal value: 0x") + pair.toString());
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// For example, a 3-character text gives 6 bytes, a 4-byte length plus 16 cipher bytes, and with
// the IV 36 bytes, which is 72 hexadecimal digits.
QString IvAndBlockToHex(const QByteArray& iv, const QByteArray& block)
{
    const QByteArray bytes = iv + block;
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

TCryptKeys BuildCryptKeys(const QString& boardIdentification, QString* problem)
{
    TCryptKeys keys;
    keys.ValueKey = KeyConstant(ValueKeyVariable, BuiltInValueKey, problem);
    keys.FileKey = KeyConstant(FileKeyVariable, BuiltInFileKey, problem);
    const QString validation = qEnvironmentVariable(ValidationVariable);
    keys.ValidationText = validation.isEmpty() ? QString::fromLatin1(BuiltInValidation) : validation;
    const QByteArray digest = Md5(boardIdentification.toUtf8());
    // Only the first half of ValueKey and the second half of FileKey depend on the board, so
    // another board identification gives different keys for both.
    for (int i = 0; i < 8; ++i) {
        keys.ValueKey[i] = digest.at(i);
        keys.FileKey[8 + i] = digest.at(8 + i);
    }
    return keys;
}

// Returns a reference into ProgramKeys; SetCryptKeys later assigns to the same object, so a held
// reference sees the new keys.
const TCryptKeys& CryptKeys()
{
    QMutexLocker locker(&KeysLock);
    if (!ProgramKeys) {
        QString problem;
        ProgramKeys = BuildCryptKeys(BoardIdentification(), &problem);
        ProgramKeysProblem = problem.trimmed();
    }
    return *ProgramKeys;
}

void SetCryptKeys(const TCryptKeys& keys)
{
    QMutexLocker locker(&KeysLock);
    ProgramKeys = keys;
    ProgramKeysProblem.clear();
}

// CryptKeys is called first so that the problem text exists; the lock is taken only afterwards
// because CryptKeys locks the same mutex.
QString CryptKeysProblem()
{
    CryptKeys();
    QMutexLocker locker(&KeysLock);
    return ProgramKeysProblem;
}

// Two bytes per UTF-16 code unit, high byte first: "A" becomes 00 41.
QByteArray TextToBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

// An odd byte count cannot come from TextToBytes and throws.
QString BytesToText(const QByteArray& bytes)
{
    if (bytes.size() % 2 != 0)
        throw TavoException(QStringLiteral("Invalid buffer size for decryption"));
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes.at(i));
        const auto low = static_cast<unsigned char>(bytes.at(i + 1));
        text.append(QChar(static_cast<char16_t>((high << 8) | low)));
    }
    return text;
}

// For example, 6 plain bytes give the length 06 00 00 00, are filled with 10 zeros to 16 bytes and
// encrypted to 16 bytes: a 20-byte block. A multiple of 16 gets no filling, and empty input gives
// only the 4 length bytes.
QByteArray EncryptBlock(const QByteArray& plain, const QByteArray& key, const QByteArray& iv)
{
    const auto length = static_cast<quint32>(plain.size());
    QByteArray block;
    for (int i = 0; i < 4; ++i)
        block.append(static_cast<char>((length >> (8 * i)) & 0xFF));
    QByteArray padded = plain;
    if (padded.size() % AesBlockSize != 0)
        padded.append(AesBlockSize - padded.size() % AesBlockSize, '\0');
    return block + AesCbc(padded, key, iv, true);
}

QByteArray DecryptBlock(const QByteArray& block, const QByteArray& key, const QByteArray& iv)
{
    if (block.size() < 4 || (block.size() - 4) % AesBlockSize != 0)
        throw TavoException(QStringLiteral("Invalid buffer size for decryption"));
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<quint32>(static_cast<unsigned char>(block.at(i))) << (8 * i);
    // The decrypted bytes still carry the zero filling; left(length) removes it.
    const QByteArray plain = AesCbc(block.mid(4), key, iv, false);
    // A wrong key or a damaged file shows itself as a length the cipher text cannot hold.
    if (length > static_cast<quint32>(plain.size()))
        throw TavoException(QStringLiteral("Invalid buffer size for decryption"));
    return plain.left(static_cast<qsizetype>(length));
}

QString EncryptString(const QString& text)
{
    return EncryptString(text, CryptKeys());
}

// Empty text returns empty without an IV, so an empty value and an absent value read back alike.
QString EncryptString(const QString& text, const TCryptKeys& keys)
{
    if (text.isEmpty())
        return QString();
    const QByteArray iv = RandomIv();
    return IvAndBlockToHex(iv, EncryptBlock(TextToBytes(text), keys.ValueKey, iv));
}

QString DecryptString(const QString& text)
{
    return DecryptString(text, CryptKeys());
}

QString DecryptString(const QString& text, const TCryptKeys& keys)
{
    if (text.isEmpty())
        return QString();
    const QByteArray bytes = FromHex(text);
    // Fewer than 16 bytes cannot hold the IV; the rest is left to DecryptBlock's own size checks.
    if (bytes.size() < IvSize)
        throw TavoException(QStringLiteral("Invalid buffer size for decryption"));
    return BytesToText(DecryptBlock(bytes.mid(IvSize), keys.ValueKey, bytes.left(IvSize)));
}

void EncryptToFile(const QString& text, const QString& fileName)
{
    EncryptToFile(text, fileName, CryptKeys());
}

// An empty text returns before anything is written, so an existing file is left as it was.
void EncryptToFile(const QString& text, const QString& fileName, const TCryptKeys& keys)
{
    if (text.isEmpty())
        return;
    const QByteArray iv = RandomIv();
    WriteFileAtomically(fileName, iv + EncryptBlock(TextToBytes(text), keys.FileKey, iv), OwnerOnly);
}

QString DecryptFromFile(const QString& fileName)
{
    return DecryptFromFile(fileName, CryptKeys());
}

// The first 16 bytes of the file are the IV and the remainder is the block.
QString DecryptFromFile(const QString& fileName, const TCryptKeys& keys)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.size() < IvSize)
        throw TavoException(QStringLiteral("Invalid buffer size for decryption"));
    return BytesToText(DecryptBlock(bytes.mid(IvSize), keys.FileKey, bytes.left(IvSize)));
}

TCryptVars::TCryptVars(QString encFileName) : FFileName(std::move(encFileName))
{
}

// Any exception while decrypting or reading the text counts as an invalid file, just as a failed
// IsValid does. The content is then cleared, so no partly read values remain.
void TCryptVars::LoadAndValidateFile()
{
    FEncIniFile.Clear();
    if (!QFile::exists(FFileName)) {
        FEnCryptionState = TEncryptionState::esNoFile;
        return;
    }
    try {
        FEncIniFile.SetText(DecryptFromFile(FFileName));
        FEnCryptionState = IsValid() ? TEncryptionState::esOK : TEncryptionState::esFileInvalid;
    } catch (const std::exception&) {
        FEnCryptionState = TEncryptionState::esFileInvalid;
    }
    if (FEnCryptionState == TEncryptionState::esFileInvalid)
        FEncIniFile.Clear();
}

QString TCryptVars::GetEncValue(const QString& section, const QString& ident) const
{
    return FEncIniFile.ReadString(section, ident, QString());
}

void TCryptVars::SetEncValue(const QString& section, const QString& ident, const QString& value)
{
    FEncIniFile.WriteString(section, ident, value);
}

QString TCryptVars::IniText() const
{
    QString text;
    const QStringList sections = FEncIniFile.Sections();
    for (const QString& section : sections) {
        text += QLatin1Char('[') + section + QStringLiteral("]\r\n");
        const QStringList keys = FEncIniFile.Keys(section);
        for (const QString& key : keys)
            text += key + QLatin1Char('=') + FEncIniFile.ReadString(section, key, QString()) + QStringLiteral("\r\n");
    }
    return text;
}

// The validation entry is added before IniText is built so that it is written with the rest.
// Errors are kept in FLastSaveFailure. When no file is needed, an old file is deleted, and only a
// failed deletion is reported.
TFileSaveError TCryptVars::SaveFile()
{
    FLastSaveFailure.clear();
    if (IsFileNeeded()) {
        try {
            AddValidationEntry();
            EncryptToFile(IniText(), FFileName);
        } catch (const std::exception& e) {
            FLastSaveFailure = ExceptionMessage(e);
            return TFileSaveError::seFailedToSave;
        }
        return TFileSaveError::seNone;
    }
    if (QFile::exists(FFileName) && !QFile::remove(FFileName))
        return TFileSaveError::seFailedToDeleteOld;
    return TFileSaveError::seNone;
}

QString TCryptVars::EncryptString(const QString& plain) const
{
    return ::EncryptString(plain);
}

// Only references are kept, so settings and jobs must outlive the store.
TCryptVarsTavo::TCryptVarsTavo(QString encFileName, const TGlobalSettings& settings, const TJobList& jobs)
    : TCryptVars(std::move(encFileName)), FSettings(settings), FJobs(jobs)
{
}

TCryptVarsTavo::TCryptVarsTavo(QString encFileName)
    : TCryptVarsTavo(std::move(encFileName), GlobalSettings(), XMLTVJobList())
{
}

// Tells the user about malformed environment keys before loading; CryptKeysProblem builds the keys
// if they do not exist yet.
void TCryptVarsTavo::LoadAndValidateFile()
{
    const QString problem = CryptKeysProblem();
    if (!problem.isEmpty())
        NotifyUser(true, QStringLiteral("Encryption keys"), problem);
    TCryptVars::LoadAndValidateFile();
}

// True when a job with a grabber asks for its URL to be encrypted; a job without a grabber does
// not count.
bool TCryptVarsTavo::EncryptSomeUrl() const
{
    for (const TJobSettings& job : FJobs) {
        if (job.EncryptURL && !job.Grabber.isEmpty())
            return true;
    }
    return false;
}

// Stored in encrypted form with ValueKey and a fresh IV, so the stored text changes on each save;
// IsValid decrypts it and compares.
void TCryptVarsTavo::AddValidationEntry()
{
    SetEncValue(QString::fromLatin1(GlobalsSection), ValidationKey, ::EncryptString(CryptKeys().ValidationText));
}

// A damaged value makes DecryptString throw; LoadAndValidateFile catches that and marks the file
// invalid.
bool TCryptVarsTavo::IsValid() const
{
    const QString stored = GetEncValue(QString::fromLatin1(GlobalsSection), ValidationKey);
    return !stored.isEmpty() && ::DecryptString(stored) == CryptKeys().ValidationText;
}

// The file is kept while either password is set or some URL is to be encrypted; otherwise SaveFile
// deletes it.
bool TCryptVarsTavo::IsFileNeeded() const
{
    return !FSettings.Password.isEmpty() || !FSettings.SMTPPassword.isEmpty() || EncryptSomeUrl();
}

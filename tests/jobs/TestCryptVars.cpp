/*
 * Tests the encryption of the program's secrets, first byte by byte and then as the settings
 * loader and saver use it. Texts become UTF-16 bytes, and EncryptBlock prefixes a length and fills
 * the text out to whole cipher blocks. EncryptString adds a fresh IV and writes hexadecimal, and
 * BuildCryptKeys mixes a digest of mainboard data into built-in or environment-given keys.
 * CryptStoreTest installs keys for one faked board; its Load and Save run the whole settings path
 * with a TCryptVarsTavo bound to the fixture's settings and jobs, checking what reaches Config.ini
 * and Config.enc. SetSecretTest drives SetSecret, which stores one named secret.
 */
#include "core/UCryptVars.h"

#include "TestSupport.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "core/USetSecret.h"
#include "core/USettings.h"
#include "platform/UPlatform.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Keys built as the program builds them, for a faked mainboard.
TCryptKeys KeysForBoard(const TTempDataFolder& folder, const QByteArray& serial)
{
    // Overwrites the same four files on each call, so a second call with another serial yields the
    // keys of a second board in the same folder.
    folder.WriteFile(QStringLiteral("board/board_name"), "B450");
    folder.WriteFile(QStringLiteral("board/board_vendor"), "ACME");
    folder.WriteFile(QStringLiteral("board/board_serial"), serial);
    folder.WriteFile(QStringLiteral("board/board_version"), "1.0");
    return BuildCryptKeys(BoardIdentification(folder.FilePath(QStringLiteral("board/"))));
}

TEST(CryptBytes, TextsBecomeBigEndianUtf16)
{
    // Each character becomes two bytes, high byte first; three bytes are not a whole number of
    // characters and throw.
    EXPECT_EQ(TextToBytes(QStringLiteral("A\u20ac")), QByteArray("\x00\x41\x20\xac", 4));
    EXPECT_EQ(BytesToText(QByteArray("\x00\x41\x20\xac", 4)), QStringLiteral("A\u20ac"));
    EXPECT_THROW(BytesToText(QByteArray("\x00\x41\x20", 3)), TavoException);
}

TEST(CryptBlock, LengthPrefixAndZeroFilledBlocks)
{
    const QByteArray key(32, '\x11');
    const QByteArray iv(16, '\x22');
    struct Case
    {
        int plainSize;
        int blockSize;
    };
    // Size is the 4-byte length plus the text filled with zeros to a multiple of 16. So 0 bytes
    // give 4, 1 or 16 give 4 + 16 = 20, 17 or 32 give 4 + 32 = 36, and 33 gives 4 + 48 = 52.
    for (const Case c : {Case{0, 4}, Case{1, 20}, Case{16, 20}, Case{17, 36}, Case{32, 36}, Case{33, 52}}) {
        const QByteArray plain(c.plainSize, 'x');
        const QByteArray block = EncryptBlock(plain, key, iv);
        EXPECT_EQ(block.size(), c.blockSize) << c.plainSize;
        // The length comes first, little-endian.
        EXPECT_EQ(static_cast<unsigned char>(block.at(0)), c.plainSize) << c.plainSize;
        // Every size here is below 256, so the three upper length bytes are zero.
        EXPECT_EQ(block.mid(1, 3), QByteArray(3, '\0'));
        // The stored length cuts the zero fill off again.
        EXPECT_EQ(DecryptBlock(block, key, iv), plain) << c.plainSize;
    }
}

TEST(CryptBlock, MalformedBlocksAreRejected)
{
    const QByteArray key(32, '\x11');
    const QByteArray iv(16, '\x22');
    const QByteArray block = EncryptBlock(QByteArray(20, 'y'), key, iv);
    try {
        // One byte short leaves a block whose size is not 4 plus whole cipher blocks.
        DecryptBlock(block.left(block.size() - 1), key, iv);
        FAIL() << "a block of the wrong size was decrypted";
    } catch (const TavoException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid buffer size for decryption"));
    }
    // A length larger than the cipher text can hold.
    QByteArray longer = block;
    // The 20-byte text fills 32 cipher bytes, so a stated length of 0x7f cannot fit.
    longer[0] = '\x7f';
    EXPECT_THROW(DecryptBlock(longer, key, iv), TavoException);
}

TEST(CryptString, FreshIvEveryTimeAndBothDecrypt)
{
    const TCryptKeys keys = BuildCryptKeys(QStringLiteral("board"));
    const QString secret = QStringLiteral("p\u00e4ssw\u00f6rd \u2606");
    // Each call draws a new IV, so equal secrets give different texts, and both still decrypt with
    // the same keys.
    const QString first = EncryptString(secret, keys);
    const QString second = EncryptString(secret, keys);
    EXPECT_NE(first, second);
    EXPECT_EQ(DecryptString(first, keys), secret);
    EXPECT_EQ(DecryptString(second, keys), secret);
    // Written hexadecimal uses upper-case digits only.
    EXPECT_EQ(first, first.toUpper());
    // Either case of hexadecimal digits is read.
    EXPECT_EQ(DecryptString(first.toLower(), keys), secret);
    // Empty text gives empty output both ways, with no IV.
    EXPECT_TRUE(EncryptString(QString(), keys).isEmpty());
    EXPECT_TRUE(DecryptString(QString(), keys).isEmpty());
}

TEST(CryptString, HexTextHoldsIvAndBlock)
{
    const TCryptKeys keys = BuildCryptKeys(QStringLiteral("board"));
    // 8 characters are 16 bytes: 16 IV bytes + 4 + 16 block bytes; 9 characters need another block.
    EXPECT_EQ(EncryptString(QStringLiteral("12345678"), keys).size(), 2 * (16 + 4 + 16));
    // 9 characters are 18 bytes, filled to 32, so (16 + 4 + 32) bytes are written as 104 digits.
    EXPECT_EQ(EncryptString(QStringLiteral("123456789"), keys).size(), 2 * (16 + 4 + 32));
}

TEST(CryptString, IllegalHexadecimalIsNamed)
{
    const TCryptKeys keys = BuildCryptKeys(QStringLiteral("board"));
    QString text = EncryptString(QStringLiteral("secret"), keys);
    // Position 40 lies past the IV's 32 digits, inside the block; the message quotes the bad pair
    // as given, with 0x in front.
    text.replace(40, 2, QStringLiteral("G1"));
    try {
        DecryptString(text, keys);
        FAIL() << "illegal hexadecimal was accepted";
    } catch (const TavoException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Illegal hexadecimal value: 0xG1"));
    }
}

TEST(CryptKeys, BoardDigestReplacesEightBytesOfEachKey)
{
    EnsureApplication();
    TTempDataFolder folder;
    const TCryptKeys a = KeysForBoard(folder, "SN-1");
    const TCryptKeys b = KeysForBoard(folder, "SN-2");
    ASSERT_EQ(a.ValueKey.size(), 32);
    ASSERT_EQ(a.FileKey.size(), 32);
    // Only the serial differs, and it changes the first 8 bytes of ValueKey and bytes 8 to 15 of
    // FileKey; every other byte of both keys stays the same.
    EXPECT_NE(a.ValueKey.left(8), b.ValueKey.left(8));
    EXPECT_EQ(a.ValueKey.mid(8), b.ValueKey.mid(8));
    EXPECT_EQ(a.FileKey.left(8), b.FileKey.left(8));
    EXPECT_NE(a.FileKey.mid(8, 8), b.FileKey.mid(8, 8));
    EXPECT_EQ(a.FileKey.mid(16), b.FileKey.mid(16));
    // The validation text has 11 characters, as does the replacement used in the next test.
    EXPECT_EQ(a.ValidationText.size(), 11);
}

TEST(CryptKeys, EnvironmentReplacesTheConstants)
{
    const TCryptKeys builtIn = BuildCryptKeys(QStringLiteral("board"));
    // 64 hex digits 'a' stand for 32 bytes of 0xaa; ValueKeyVariable gets text that is not
    // hexadecimal.
    qputenv(FileKeyVariable, QByteArray(64, 'a'));
    qputenv(ValidationVariable, "MyOwnCheck!");
    qputenv(ValueKeyVariable, "not hex");
    QString problem;
    const TCryptKeys replaced = BuildCryptKeys(QStringLiteral("board"), &problem);
    // Unset straight after building, so later tests get the built-in constants again.
    qunsetenv(FileKeyVariable);
    qunsetenv(ValidationVariable);
    qunsetenv(ValueKeyVariable);
    // Bytes 16 onward come from the variable, while bytes 8 to 15 are still the board digest.
    EXPECT_EQ(replaced.FileKey.mid(16), QByteArray(16, '\xaa'));
    EXPECT_EQ(replaced.FileKey.mid(8, 8), builtIn.FileKey.mid(8, 8));
    EXPECT_EQ(replaced.ValidationText, QStringLiteral("MyOwnCheck!"));
    // The malformed value key is reported and the built-in one kept.
    EXPECT_EQ(replaced.ValueKey, builtIn.ValueKey);
    EXPECT_TRUE(problem.contains(QLatin1String(ValueKeyVariable)));
}

TEST(CryptFile, RoundTripOwnerOnlyAndEmptyWritesNothing)
{
    EnsureApplication();
    TTempDataFolder folder;
    const TCryptKeys keys = BuildCryptKeys(QStringLiteral("board"));
    const QString file = folder.FilePath(QStringLiteral("x.enc"));
    const QString text = QStringLiteral("[Globals]\r\nPassword=ABC\r\n");
    EncryptToFile(text, file, keys);
    EXPECT_EQ(DecryptFromFile(file, keys), text);
    // Neither group nor others may read the file, and group may not write it.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    // 25 characters are 50 bytes: four cipher blocks.
    EXPECT_EQ(QFileInfo(file).size(), 16 + 4 + 64);
    const QString empty = folder.FilePath(QStringLiteral("empty.enc"));
    EncryptToFile(QString(), empty, keys);
    // Empty text creates no file at all.
    EXPECT_FALSE(QFile::exists(empty));
    // A missing file throws EFileError rather than giving an empty result.
    EXPECT_THROW(DecryptFromFile(folder.FilePath(QStringLiteral("missing.enc")), keys), EFileError);
}

// The store wired into the settings loader and saver, as the program runs it.
struct CryptStoreTest : ::testing::Test
{
    // Installs the keys of board SN-A process-wide, which the one-argument EncryptString,
    // DecryptString and file calls then use; Silent is set and the log restarted so LogLines holds
    // only this test's lines.
    void SetUp() override
    {
        EnsureApplication();
        keysA = KeysForBoard(folder, "SN-A");
        SetCryptKeys(keysA);
        Silent = true;
        DiscardLog();
        StartLog(true);
    }
    void TearDown() override
    {
        // Restores Silent for tests outside this fixture.
        DiscardLog();
        Silent = false;
    }

    QString EncFile() const { return folder.FilePath(QStringLiteral("Config.enc")); }
    QString ConfigText() const { return QString::fromUtf8(folder.ReadFile(QStringLiteral("Config.ini"))); }

    // Reopens Config.ini and resets settings and jobs before loading, so nothing from an earlier
    // Load or change stays behind.
    void Load()
    {
        store.Open(folder.Path());
        settings = TGlobalSettings();
        jobs.clear();
        LoadAllSettings(store, settings, jobs, &secrets);
    }
    void Save()
    {
        // The settings go to the saver first; only store.Save then puts Config.ini on disk.
        SaveAllSettings(store, settings, jobs, &secrets);
        store.Save();
    }

    // Declared before secrets, as are settings and jobs: members are built in order, and secrets
    // takes the folder's path and binds to settings and jobs, so each Load and Save works on what
    // secrets sees.
    TTempDataFolder folder;
    TCryptKeys keysA;
    TSettings store;
    TGlobalSettings settings;
    TJobList jobs;
    TCryptVarsTavo secrets{folder.FilePath(QStringLiteral("Config.enc")), settings, jobs};
};

TEST_F(CryptStoreTest, PlainSecretsMoveOutOfConfigIni)
{
    folder.WriteFile(QStringLiteral("Config.ini"),
                     "[Globals]\r\nPassword=dms-secret\r\nSMTPPassword=mail-secret\r\n"
                     "[Job0]\r\nEncryptURL=1\r\nGrabber=https://example.org/tv.xml?key=42\r\n"
                     "XMLTVData=tv.xml\r\n[Job1]\r\nGrabber=grab.sh\r\n");
    Load();
    // No Config.enc exists yet, so the plain values are read from Config.ini and kept encrypted in
    // memory.
    EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esNoFile);
    EXPECT_EQ(DecryptString(settings.Password), QStringLiteral("dms-secret"));
    EXPECT_EQ(DecryptString(settings.SMTPPassword), QStringLiteral("mail-secret"));
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(DecryptString(jobs.at(0).Grabber), QStringLiteral("https://example.org/tv.xml?key=42"));
    // Job1 does not set EncryptURL, so its grabber stays plain.
    EXPECT_EQ(jobs.at(1).Grabber, QStringLiteral("grab.sh"));

    Save();
    const QString ini = ConfigText();
    EXPECT_FALSE(ini.contains(QLatin1String("\nPassword=")));
    EXPECT_FALSE(ini.contains(QLatin1String("\nSMTPPassword=")));
    EXPECT_FALSE(ini.contains(QLatin1String("secret")));
    EXPECT_FALSE(ini.contains(QLatin1String("example.org")));
    // The encrypted form of the URL is not in Config.ini either.
    EXPECT_FALSE(ini.contains(QLatin1String(qPrintable(jobs.at(0).Grabber))));
    EXPECT_TRUE(ini.contains(QLatin1String("Grabber=grab.sh")));
    ASSERT_TRUE(QFile::exists(EncFile()));
    EXPECT_EQ(QFileInfo(EncFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Config.enc holds no readable key names.
    EXPECT_FALSE(folder.ReadFile(QStringLiteral("Config.enc")).contains("Password"));

    // The next start reads them back from the store.
    Load();
    // This time the secrets are read from Config.enc, which validates with the same keys.
    EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esOK);
    EXPECT_EQ(DecryptString(settings.Password), QStringLiteral("dms-secret"));
    EXPECT_EQ(DecryptString(settings.SMTPPassword), QStringLiteral("mail-secret"));
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_TRUE(jobs.at(0).EncryptURL);
    EXPECT_EQ(DecryptString(jobs.at(0).Grabber), QStringLiteral("https://example.org/tv.xml?key=42"));
}

TEST_F(CryptStoreTest, FileContentInOrderWithValidationEntry)
{
    Load();
    settings.SMTPPassword = EncryptString(QStringLiteral("m"));
    settings.Password = EncryptString(QStringLiteral("d"));
    TJobSettings job;
    job.EncryptURL = true;
    job.Grabber = EncryptString(QStringLiteral("http://host/x"));
    jobs = {TJobSettings(), job};
    Save();
    const QStringList lines = DecryptFromFile(EncFile()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Six lines: Job0 is a default job with nothing to encrypt, so no section is written for it.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(0), QStringLiteral("[Globals]"));
    EXPECT_TRUE(lines.at(1).startsWith(QLatin1String("SMTPPassword=")));
    EXPECT_TRUE(lines.at(2).startsWith(QLatin1String("Password=")));
    // The entry named ☆ holds the encrypted validation text, which must match the keys'
    // ValidationText; mid(2) skips the name and the equals sign.
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("\u2606=")));
    EXPECT_EQ(DecryptString(lines.at(3).mid(2)), keysA.ValidationText);
    EXPECT_EQ(lines.at(4), QStringLiteral("[Job1]"));
    // mid(8) skips "Grabber=".
    EXPECT_EQ(DecryptString(lines.at(5).mid(8)), QStringLiteral("http://host/x"));
}

TEST_F(CryptStoreTest, FileOfAnotherBoardIsInvalidAndSecretsAreDropped)
{
    Load();
    settings.Password = EncryptString(QStringLiteral("dms"));
    TJobSettings job;
    job.EncryptURL = true;
    job.Grabber = EncryptString(QStringLiteral("http://host/x"));
    job.GrabbedFile = QStringLiteral("x.xml");
    jobs = {job};
    Save();

    // Same folder, but with the keys of another board, so the stored validation entry no longer
    // matches.
    SetCryptKeys(KeysForBoard(folder, "SN-B"));
    Load();
    EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esFileInvalid);
    EXPECT_TRUE(settings.Password.isEmpty());
    EXPECT_TRUE(settings.SMTPPassword.isEmpty());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs.at(0).Grabber.isEmpty());
    // With the URL gone, the job is no longer marked for encryption.
    EXPECT_FALSE(jobs.at(0).EncryptURL);
    EXPECT_TRUE(LogLines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("WARNING: \r\nFailed to load Config.enc.\r\nYou will need to reenter all "
                                             "encrypted settings again.")));
}

TEST_F(CryptStoreTest, DamagedFileIsInvalid)
{
    // 35 bytes leave 19 after the 16-byte IV, which is not 4 plus whole cipher blocks.
    folder.WriteFile(QStringLiteral("Config.enc"), QByteArray(16 + 4 + 15, 'z'));
    Load();
    EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esFileInvalid);
    // A file of the right key but without the validation entry does not validate either.
    EncryptToFile(QStringLiteral("[Globals]\r\nPassword=\r\n"), EncFile());
    Load();
    EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esFileInvalid);
}

TEST_F(CryptStoreTest, WithoutSecretsAnExistingFileIsDeleted)
{
    Load();
    settings.SMTPPassword = EncryptString(QStringLiteral("m"));
    Save();
    ASSERT_TRUE(QFile::exists(EncFile()));
    settings.SMTPPassword.clear();
    // A job marked for encryption without a URL needs no file either.
    TJobSettings job;
    job.EncryptURL = true;
    jobs = {job};
    // Nothing is left to encrypt, so Save removes the existing file.
    Save();
    EXPECT_FALSE(QFile::exists(EncFile()));
    Load();
    // The next start therefore finds no file rather than an invalid one.
    EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esNoFile);
}

TEST_F(CryptStoreTest, SaveReportsAFileThatCannotBeWritten)
{
    // A second secrets object over the same settings, aimed into a folder that does not exist; the
    // password gives it something to write.
    TCryptVarsTavo blocked(folder.FilePath(QStringLiteral("no-such-folder/Config.enc")), settings, jobs);
    settings.Password = EncryptString(QStringLiteral("d"));
    EXPECT_EQ(blocked.SaveFile(), TFileSaveError::seFailedToSave);
}

} // namespace

namespace {

struct SetSecretTest : CryptStoreTest
{
    TSetSecretResult Set(const QString& name, const QString& value)
    {
        // A fresh TSettings read from disk, so SetSecret sees Config.ini exactly as the test last
        // wrote it.
        TSettings ini;
        ini.Open(folder.Path());
        return SetSecret(ini, EncFile(), name, value);
    }
};

} // namespace

// Each name lands in the store and is read back by the next run; plain copies leave Config.ini, also those of
// the other secrets when the store comes into being, and what is not secret stays as it was.
TEST_F(SetSecretTest, EachNameIsStoredAndThePlainSecretsMoveWithIt)
{
    const QByteArray ini = "[Globals]\r\nSMTPPassword=mail-secret\r\nSMTPServer=mail.example.org\r\n"
                           "ActivateEmail=maybe\r\n[Job0]\r\nEncryptURL=1\r\nGrabber=https://example.org/a?key=1\r\n"
                           "[Job1]\r\nGrabber=https://example.org/b\r\nXMLTVData=b.xml\r\n";
    struct TCase
    {
        const char* Name;
        const char* Value;
    };
    for (const TCase& c : {TCase{"Password", "dms pa$$ \"word\""}, TCase{"SMTPPassword", "new-mail"},
                           TCase{"Job1", "https://example.org/b?token=9"}}) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the same Config.ini and no Config.enc, so the cases do not build
        // on one another.
        QFile::remove(EncFile());
        folder.WriteFile(QStringLiteral("Config.ini"), ini);
        const TSetSecretResult result = Set(QLatin1String(c.Name), QString::fromUtf8(c.Value));
        EXPECT_TRUE(result.Done) << result.Message.toStdString();
        EXPECT_EQ(result.Message, QLatin1String(c.Name) + QStringLiteral(" is stored in Config.enc"));

        const QString text = ConfigText();
        EXPECT_FALSE(text.contains(QLatin1String("secret"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("example.org/a"))) << text.toStdString();
        // A job whose URL is not to be encrypted keeps it in Config.ini.
        EXPECT_EQ(text.contains(QLatin1String("Grabber=https://example.org/b")), qstrcmp(c.Name, "Job1") != 0);
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.Value))) << text.toStdString();
        // Values that are not secrets keep their text, even one the program does not understand.
        EXPECT_TRUE(text.contains(QLatin1String("ActivateEmail=maybe")));
        EXPECT_TRUE(text.contains(QLatin1String("XMLTVData=b.xml")));

        Load();
        EXPECT_EQ(secrets.EnCryptionState(), TEncryptionState::esOK);
        ASSERT_EQ(jobs.size(), 2);
        const QString name = QLatin1String(c.Name);
        // Password is absent from the starting Config.ini, so it stays empty unless this case set
        // it.
        EXPECT_EQ(DecryptString(settings.Password), name == QLatin1String("Password") ? c.Value : QString());
        EXPECT_EQ(DecryptString(settings.SMTPPassword),
                  name == QLatin1String("SMTPPassword") ? QStringLiteral("new-mail") : QStringLiteral("mail-secret"));
        EXPECT_EQ(DecryptString(jobs.at(0).Grabber), QStringLiteral("https://example.org/a?key=1"));
        // Setting a job's URL marks that job for encryption.
        EXPECT_EQ(jobs.at(1).EncryptURL, name == QLatin1String("Job1"));
        EXPECT_EQ(jobs.at(1).EncryptURL ? DecryptString(jobs.at(1).Grabber) : jobs.at(1).Grabber,
                  name == QLatin1String("Job1") ? QStringLiteral("https://example.org/b?token=9")
                                                : QStringLiteral("https://example.org/b"));
    }
}

// A store of other keys, an unknown name or no value change nothing at all.
TEST_F(SetSecretTest, RefusalsLeaveBothFilesAsTheyWere)
{
    // Writes a Config.enc with the SN-A keys, plus a Config.ini, to compare against after each
    // refusal.
    Load();
    settings.Password = EncryptString(QStringLiteral("old"));
    Save();
    const QByteArray ini = folder.ReadFile(QStringLiteral("Config.ini"));
    const QByteArray enc = folder.ReadFile(QStringLiteral("Config.enc"));
    struct TCase
    {
        const char* Name;
        const char* Value;
        const char* Board;
        const char* Message;
    };
    // Names are matched with case, so "password" is refused like the job name "Job0"; an empty
    // value and the keys of board SN-B are refused too.
    for (const TCase& c : {TCase{"Job0", "x", "SN-A", "\"Job0\" is not a secret of Config.ini"},
                           TCase{"password", "x", "SN-A", "\"password\" is not a secret of Config.ini"},
                           TCase{"Password", "", "SN-A", "no value was given on standard input; nothing was changed"},
                           TCase{"Password", "x", "SN-B", "Config.enc cannot be read with this machine's keys"}}) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Board);
        // Keys are set for every case; the last case leaves SN-B installed until the next SetUp
        // installs SN-A again.
        SetCryptKeys(KeysForBoard(folder, c.Board));
        const TSetSecretResult result = Set(QLatin1String(c.Name), QLatin1String(c.Value));
        EXPECT_FALSE(result.Done);
        EXPECT_TRUE(result.Message.startsWith(QLatin1String(c.Message))) << result.Message.toStdString();
        // Both files stay byte for byte as they were.
        EXPECT_EQ(folder.ReadFile(QStringLiteral("Config.ini")), ini);
        EXPECT_EQ(folder.ReadFile(QStringLiteral("Config.enc")), enc);
    }
}

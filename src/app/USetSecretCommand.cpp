/*
 * Handles the --set-secret command by checking the command line, making sure the data folder
 * exists and can be locked against other runs, opening the settings, refusing unknown names and
 * unusable environment keys, and only then reading the value and storing it through SetSecret.
 * Each failing check returns at once with its message on stderr, so a step runs only after every
 * earlier one has passed.
 */
#include "app/USetSecretCommand.h"

#include "app/UStartup.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/USetSecret.h"
#include "core/USettings.h"
#include "platform/UPlatform.h"

#include <QDir>

#include <cstdio>

namespace {

const QString Option = QStringLiteral("--set-secret");

// Writes one prefixed line to stderr and hands back the exit code, so each failing step can report
// and return in one statement.
int Say(int exitCode, const QString& text)
{
    std::fprintf(stderr, "tavo: set-secret: %s\n", text.toLocal8Bit().constData());
    return exitCode;
}

} // namespace

bool AsksToSetSecret(const QStringList& parameters)
{
    // Only the first parameter counts, and an empty list never asks.
    return !parameters.isEmpty() && parameters.first() == Option;
}

int RunSetSecret(const QStringList& parameters)
{
    // Accepts exactly the option and one non-empty name. For example, "--set-secret" alone or
    // followed by two names gets the usage text with the known names.
    if (parameters.size() != 2 || parameters.at(1).isEmpty())
        return Say(ecIllegalCommandLine, QStringLiteral("usage: tavo --set-secret NAME < file-with-the-value (NAME: "
                                                        "%1)")
                                             .arg(SecretNames().join(QLatin1String(", "))));
    const QString name = parameters.at(1);
    const QString folder = DataFolder();
    if (!InstallDefaultDataFiles(folder))
        return Say(ecDataFolderNotWritable, QStringLiteral("the data folder %1 cannot be written (%2)")
                                                .arg(QDir::toNativeSeparators(folder), FolderWriteError(folder)));
    // The lock is taken before the settings are opened, so no other Tavo changes Config.ini or
    // Config.enc while the secret is written. The instance object lives until this function
    // returns.
    TSingleInstance instance(folder, QString::fromLatin1(SingleInstanceName));
    if (!instance.TryAcquire()) {
        // LockFailedError means another process holds the lock. Any other error is reported as a
        // data folder that cannot be written.
        if (instance.Error() == QLockFile::LockFailedError)
            return Say(ecAlreadyRunning, QStringLiteral("another Tavo is working on this data folder; nothing was "
                                                        "changed"));
        return Say(ecDataFolderNotWritable,
                   QStringLiteral("the data folder %1 cannot be written").arg(QDir::toNativeSeparators(folder)));
    }
    TSettings store;
    try {
        store.Open(folder);
    } catch (const std::exception& e) {
        return Say(ecFailed, QStringLiteral("Config.ini cannot be read: %1").arg(ExceptionMessage(e)));
    }
    // An unknown name is refused before anyone types a value in vain.
    if (!IsSecretName(store, name))
        return Say(ecIllegalCommandLine, UnknownSecretNameText(name));
    // Keys from the environment that cannot be used would store the secret where the scheduled runs cannot read it.
    const QString keysProblem = CryptKeysProblem();
    if (!keysProblem.isEmpty())
        return Say(ecFailed, keysProblem + QStringLiteral("; nothing was changed"));
    // The value is read only here, after every check, through the prompt naming the secret. It is
    // stored in the file formed by appending EncFileName to the data folder.
    const TSetSecretResult result = SetSecret(store, folder + QLatin1String(EncFileName), name,
                                              ReadSecretLine(QStringLiteral("Value of %1: ").arg(name)));
    return Say(result.Done ? ecSuccess : ecFailed, result.Message);
}

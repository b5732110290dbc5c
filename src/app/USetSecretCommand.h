#pragma once

#include <QString>
#include <QStringList>

// "tavo --set-secret NAME": stores the line read from standard input as the secret NAME (see SecretNames) in
// Config.enc of the data folder. The value is never taken from the command line, where other users and the
// shell's history would see it. Holds the data folder like any run, says what it did on stderr and returns the
// program's exit code: 0 stored, 1 not stored, 2 no or unknown name, 3 another Tavo holds the data folder,
// 4 the data folder cannot be written.
int RunSetSecret(const QStringList& parameters);

// Whether the parameters (without the program name) ask to set a secret.
bool AsksToSetSecret(const QStringList& parameters);

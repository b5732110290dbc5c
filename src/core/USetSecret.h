#pragma once

#include <QString>
#include <QStringList>

class TSettings;

// Stores one secret given from the command line (the media server's or the mail server's password, or the URL of
// a job) in the encrypted store, so that an administrator without the windows never writes it into Config.ini.

// The names that can be set: "Password", "SMTPPassword", or a job's section name ("Job0", ...) for its URL.
QStringList SecretNames();
// Whether name is one of SecretNames; a job's section name only when the job exists in store.
bool IsSecretName(const TSettings& store, const QString& name);
// Why name cannot be set, for the user.
QString UnknownSecretNameText(const QString& name);

struct TSetSecretResult
{
    bool Done = false;
    // What happened, in one line for the user.
    QString Message;
};

// Puts value under name into the encrypted store encFileName and takes plain secrets out of store: a job gets
// its URL encrypted from then on, and the plain passwords and URLs of an older Config.ini move into the store
// with it, so that none is left unread. Config.enc is saved first, then Config.ini; neither is touched when name
// is unknown, the value is empty, or the store cannot be read with this machine's keys.
TSetSecretResult SetSecret(TSettings& store, const QString& encFileName, const QString& name, const QString& value);

#pragma once

#include <QString>

// How code below the windows tells the user something. The interactive program installs a handler that
// shows message windows; silent runs write the text to the log instead.
class TUserMessages
{
public:
    virtual ~TUserMessages() = default;
    virtual void ShowInformation(const QString& heading, const QString& text) = 0;
    virtual void ShowError(const QString& heading, const QString& text) = 0;
};

void SetUserMessages(TUserMessages* handler);
TUserMessages* UserMessages();

// Silent: logs "WARNING: \r\n" + heading + "\r\n" + text. Interactive: the handler shows heading and text.
void NotifyUser(bool isError, const QString& heading, const QString& text);

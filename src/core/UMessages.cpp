/*
 * Keeps one process-wide pointer to the installed TUserMessages handler and sends each notice
 * either to it or, in silent runs or while none is installed, to the log.
 */
#include "core/UMessages.h"

#include "core/ULog.h"
#include "core/URunState.h"

namespace {
TUserMessages* Handler = nullptr;
}

void SetUserMessages(TUserMessages* handler)
{
    Handler = handler;
}

TUserMessages* UserMessages()
{
    return Handler;
}

void NotifyUser(bool isError, const QString& heading, const QString& text)
{
    if (Silent || !Handler) {
        LogMessage(QStringLiteral("WARNING: \r\n") + heading + QStringLiteral("\r\n") + text);
        return;
    }
    if (isError)
        Handler->ShowError(heading, text);
    else
        Handler->ShowInformation(heading, text);
}

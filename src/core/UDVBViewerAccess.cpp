/*
 * Keeps the one process-wide DVBViewer access set by SetDVBViewerAccess and sends on-screen
 * messages through it, logging every line first. Each import and channel-list call of the base
 * class raises TavoException naming the call, so only a subclass that overrides a call can serve
 * it. DVBViewerIsRunning turns a missing access or a raising IsRunning into false.
 */
#include "core/UDVBViewerAccess.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/USettings.h"
#include "core/UTranslations.h"

namespace {

// Not owned, and read and written without a lock; null makes DVBViewer count as not running.
TDVBViewerAccess* Access = nullptr;

void ShowOnScreen(bool isError, const QString& line1, const QString& line2)
{
    const QString prefix = isError ? QStringLiteral("OSD ErrorMessage: ") : QStringLiteral("OSD Message: ");
    LogMessage(prefix + line1);
    if (!line2.isEmpty())
        LogMessage(prefix + line2);
    const TGlobalSettings& settings = GlobalSettings();
    const int timeout = isError ? settings.ErrorMessagesTimeout : settings.ProgressMessagesTimeout;
    // A time-out of 0 switches off the box for that kind of message, but the lines were already
    // logged. DVBViewerIsRunning also guarantees Access is non-null below.
    if (timeout == 0 || !DVBViewerIsRunning())
        return;
    // A box that raises is logged as "Failed!" and never reaches the caller.
    try {
        if (isError) {
            Access->ShowQuestionBox(OSDErrorTitle(), TranslateOSDError(line1), TranslateOSDError(line2), timeout,
                                    QStringLiteral("OK"));
        } else {
            Access->ShowQuestionBox(OSDInfoTitle(), TranslateOSD(line1), TranslateOSD(line2), timeout,
                                    QStringLiteral("OK"));
        }
    } catch (...) {
        LogMessage(QStringLiteral("Failed!"));
    }
}

[[noreturn]] void NotOffered(const char* call)
{
    throw TavoException(QStringLiteral("DVBViewer access does not offer ") + QLatin1String(call));
}

} // namespace

void TDVBViewerAccess::Connect()
{
    NotOffered("Connect");
}

// Disconnect alone does nothing by default, so it may be called whether or not Connect is offered.
void TDVBViewerAccess::Disconnect() {}

QString TDVBViewerAccess::DataFolder()
{
    NotOffered("DataFolder");
}

TDVBViewerChannelTable TDVBViewerAccess::ChannelList()
{
    NotOffered("ChannelList");
}

bool TDVBViewerAccess::IsFavorite(const QString&)
{
    NotOffered("IsFavorite");
}

void TDVBViewerAccess::ImportEPG(const QString&)
{
    NotOffered("ImportEPG");
}

bool TDVBViewerAccess::DeleteOldEPG()
{
    NotOffered("DeleteOldEPG");
}

void SetDVBViewerAccess(TDVBViewerAccess* access)
{
    Access = access;
}

TDVBViewerAccess* DVBViewerAccess()
{
    return Access;
}

bool DVBViewerIsRunning()
{
    try {
        return Access && Access->IsRunning();
    } catch (...) {
        return false;
    }
}

void ShowOSDMessage(const QString& line1, const QString& line2)
{
    ShowOnScreen(false, line1, line2);
}

void ShowOSDError(const QString& line1, const QString& line2)
{
    ShowOnScreen(true, line1, line2);
}

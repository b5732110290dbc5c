/*
 * Keeps the replaceable URL opener in a function-local static; with none set, QDesktopServices
 * opens the URL, and a failure shows the local path or the address in an information box.
 */
#include "ui/UDesktopLinks.h"

#include "ui/UMessageBoxes.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

TUrlOpener& Opener()
{
    static TUrlOpener opener;
    return opener;
}

} // namespace

void SetUrlOpener(TUrlOpener opener)
{
    Opener() = std::move(opener);
}

void OpenWithDesktop(QWidget* parent, const QUrl& url, const QString& heading)
{
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        MessageInfo(parent, heading, url.isLocalFile() ? url.toLocalFile() : url.toString());
}

#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// Opens a folder or a web page with the program the desktop has for it. A desktop without one (no launcher
// such as xdg-open installed) opens nothing: then a box says so under the heading given and shows the path or
// address, selectable and with a copy button, so that the user can open it another way.
void OpenWithDesktop(QWidget* parent, const QUrl& url, const QString& heading);

// What hands a URL to the desktop: QDesktopServices by default; true when a program took it. Tests replace it;
// null restores the default.
using TUrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(TUrlOpener opener);

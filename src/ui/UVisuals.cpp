#include "ui/UVisuals.h"

#include "core/UTextFile.h"
#include "ui/UScreenFit.h"

#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

TVisualsStore* Store = nullptr;

const char* NormalRectProperty = "tavoNormalRect";
const QString MaximizedSuffix = QStringLiteral(".Maximized");

QString SectionOf(const QWidget* window)
{
    return window->objectName();
}

// The rectangle a window has when neither minimized nor maximized, as the file keeps it: the top-left corner of
// its frame (where the user sees the window) and the size of its inside. Both can be given back before the
// window is shown, when the window manager has not yet told how large its frame is.
QRect FrameRect(const QWidget* window)
{
    return QRect(window->pos(), window->size());
}

bool InNormalState(const QWidget* window)
{
    return !(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Keeps a window's last normal rectangle in a property while it is shown and when it is hidden. Qt's normalGeometry()
// is the inside's rectangle, and for a window maximized before it was shown it is the restored frame position taken as
// the inside's: given back, the window would creep by its title bar each time.
class TNormalRectKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        const bool placeChanged =
            (event->type() == QEvent::Move || event->type() == QEvent::Resize) && window->isVisible();
        // While it is being hidden the frame is still known; an X11 window manager takes it away soon after.
        const bool hiding = event->type() == QEvent::Hide;
        if ((placeChanged || hiding) && InNormalState(window))
            window->setProperty(NormalRectProperty, FrameRect(window));
        return QObject::eventFilter(watched, event);
    }
};

void KeepNormalRect(QWidget* window)
{
    if (window->findChild<TNormalRectKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new TNormalRectKeeper(window));
}

// A hidden window's frame may be gone (an X11 window manager takes it away), and with it the frame's place:
// what was kept while the window was shown counts then.
QRect NormalRect(const QWidget* window)
{
    const bool normal = InNormalState(window);
    if (normal && window->isVisible())
        return FrameRect(window);
    const QRect kept = window->property(NormalRectProperty).toRect();
    if (kept.isValid())
        return kept;
    if (normal)
        return FrameRect(window);
    const QPoint frameOffset = window->geometry().topLeft() - window->pos();
    return window->normalGeometry().translated(-frameOffset);
}

// A window that was neither shown nor put somewhere has no place yet: the window manager chooses it. (A closed
// window has lost its native window; what was kept while it was shown tells that it had one.)
bool HasAPlace(const QWidget* window)
{
    return window->testAttribute(Qt::WA_Moved) || window->property(NormalRectProperty).toRect().isValid() ||
           window->windowHandle() != nullptr;
}

} // namespace

TVisualsStore::TVisualsStore(QString fileName) : FFileName(std::move(fileName))
{
    if (QFile::exists(FFileName))
        FIni.SetText(ReadTextFile(FFileName));
}

void TVisualsStore::Save() const
{
    WriteTextFile(FFileName, SplitTextLines(FIni.Text()));
}

int TVisualsStore::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int value = FIni.ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void TVisualsStore::WriteInteger(const QString& section, const QString& key, int value)
{
    FIni.WriteString(section, key, QString::number(value));
}

void TVisualsStore::RestoreWindow(QWidget* window, bool sizable)
{
    if (window->isMinimized())
        return;
    const QString section = SectionOf(window);
    const int current = window->isMaximized() ? 2 : 0;
    if (!FIni.ValueExists(section, QStringLiteral("WindowState")))
        WriteInteger(section, QStringLiteral("WindowState"), current);
    const int state = sizable ? ReadInteger(section, QStringLiteral("WindowState"), current) : 0;
    if (!window->isMaximized()) {
        const bool placed =
            FIni.ValueExists(section, QStringLiteral("Top")) && FIni.ValueExists(section, QStringLiteral("Left"));
        if (placed)
            MoveFrame(window, QPoint(ReadInteger(section, QStringLiteral("Left"), window->x()),
                                     ReadInteger(section, QStringLiteral("Top"), window->y())));
        if (sizable) {
            auto readOrWrite = [&](const QString& key, int currentValue) {
                if (!FIni.ValueExists(section, key))
                    WriteInteger(section, key, currentValue);
                return ReadInteger(section, key, currentValue);
            };
            // resize, not setGeometry: the position just set is the frame's and must stay so.
            window->resize(std::max(readOrWrite(QStringLiteral("Width"), window->width()), window->minimumWidth()),
                           std::max(readOrWrite(QStringLiteral("Height"), window->height()), window->minimumHeight()));
        }
        // A place or size from another screen, or from a larger one, is given back only where it fits. A dialog's
        // size is known once it is shown; it is fitted then.
        if (sizable || window->isVisible())
            FitWindowOnScreen(window);
        if (placed)
            window->setProperty(NormalRectProperty, FrameRect(window));
    }
    KeepNormalRect(window);
    if (state == 2)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TVisualsStore::SaveWindow(const QWidget* window, bool sizable)
{
    if (window->isMinimized())
        return;
    const QString section = SectionOf(window);
    const QRect rect = NormalRect(window);
    if (HasAPlace(window)) {
        WriteInteger(section, QStringLiteral("Top"), rect.top());
        WriteInteger(section, QStringLiteral("Left"), rect.left());
    }
    if (!sizable)
        return;
    WriteInteger(section, QStringLiteral("Width"), rect.width());
    WriteInteger(section, QStringLiteral("Height"), rect.height());
    WriteInteger(section, QStringLiteral("WindowState"), window->isMaximized() ? 2 : 0);
}

int TVisualsStore::ReadSize(const QWidget* window, const QString& key, int current)
{
    const QString section = SectionOf(window);
    if (!window->isMaximized()) {
        if (!FIni.ValueExists(section, key))
            WriteInteger(section, key, current);
        return ReadInteger(section, key, current);
    }
    const QString maximizedKey = key + MaximizedSuffix;
    if (!FIni.ValueExists(section, maximizedKey)) {
        const int normal = ReadInteger(section, key, current);
        WriteInteger(section, maximizedKey, static_cast<int>(std::lround(normal * 1.2)));
    }
    return ReadInteger(section, maximizedKey, current);
}

void TVisualsStore::WriteSize(const QWidget* window, const QString& key, int value)
{
    WriteInteger(SectionOf(window), window->isMaximized() ? key + MaximizedSuffix : key, value);
}

void TVisualsStore::RestoreColumns(const QWidget* window, QHeaderView* header)
{
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, ReadSize(window, ColumnWidthKey(i), header->sectionSize(i)));
}

void TVisualsStore::SaveColumns(const QWidget* window, const QHeaderView* header)
{
    for (int i = 0; i < header->count(); ++i)
        WriteSize(window, ColumnWidthKey(i), header->sectionSize(i));
}

void TVisualsStore::SaveColumns(const QWidget* window, const QList<int>& widths)
{
    for (int i = 0; i < widths.size(); ++i)
        WriteSize(window, ColumnWidthKey(i), widths.at(i));
}

TVisualsStore* Visuals()
{
    return Store;
}

void SetVisuals(TVisualsStore* store)
{
    Store = store;
}

void RestoreWindowPosition(QWidget* window, bool sizable)
{
    if (Store)
        Store->RestoreWindow(window, sizable);
}

void SaveWindowPosition(const QWidget* window, bool sizable)
{
    if (Store)
        Store->SaveWindow(window, sizable);
}

QString ColumnWidthKey(int column)
{
    return QStringLiteral("Columns[") + QString::number(column) + QStringLiteral("].Width");
}

#include "ui/UScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Set on dialogs whose content scrolls: they open as large as their content asks for, within the screen.
const char* const FitContentProperty = "tavoFitContent";

bool HasKnownFrame(const QWidget* window)
{
    return window->frameGeometry() != window->geometry();
}

QMargins KnownFrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

bool IsFittable(const QWidget* window)
{
    if (!window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        return false;
    return !(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The screen that holds the largest part of a frame; null when the frame lies on none (a screen was removed).
QScreen* ScreenOfPlace(const QRect& frame)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// The screen a window without a place of its own opens on: that of the window it belongs to.
QScreen* OwnScreen(const QWidget* window)
{
    if (const QWidget* parent = window->parentWidget())
        return parent->window()->screen();
    if (const QWidget* active = QApplication::activeWindow(); active && active != window)
        return active->screen();
    return window->screen();
}

QSize MinimumSize(const QWidget* window)
{
    QSize minimum = window->minimumSize();
    if (const QLayout* layout = window->layout(); layout && layout->sizeConstraint() != QLayout::SetNoConstraint)
        minimum = minimum.expandedTo(layout->totalMinimumSize());
    return minimum;
}

class TScreenFitFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent after the window got its size and before it is handed to the window system.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType())
            FitWindowOnScreen(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

// The height a scrolling dialog needs beside its scroll area: its title bar, margins and the row of buttons.
int OtherHeight(const QScrollArea* area)
{
    const QWidget* dialog = area->window();
    const QMargins frame = WindowFrameMargins(dialog);
    int height = frame.top() + frame.bottom();
    QLayout* layout = dialog->layout();
    if (!layout)
        return height;
    const QMargins margins = layout->contentsMargins();
    height += margins.top() + margins.bottom();
    for (int i = 0; i < layout->count(); ++i) {
        const QLayoutItem* item = layout->itemAt(i);
        if (item->widget() != area)
            height += item->sizeHint().height() + std::max(0, layout->spacing());
    }
    return height;
}

} // namespace

// An X11 window manager tells a window's frame only once the window is on the screen. Until then the frame of
// another window of the program (the same window manager draws it) or a title bar's height stands for it.
QMargins WindowFrameMargins(const QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (HasKnownFrame(window))
        return KnownFrameMargins(window);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && HasKnownFrame(other))
            return KnownFrameMargins(other);
    }
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(2, title, 2, 2);
}

void MoveFrame(QWidget* window, const QPoint& place)
{
    window->move(place);
    if (QWindow* handle = window->windowHandle(); handle && !handle->isVisible())
        handle->setFramePosition(place);
}

QRect FitFrame(const QRect& frame, const QRect& available, const QSize& minimum)
{
    if (available.isEmpty() || available.contains(frame))
        return frame;
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    const QPoint topLeft(available.x() + std::max(0, (available.width() - size.width()) / 2),
                         available.y() + std::max(0, (available.height() - size.height()) / 2));
    return QRect(topLeft, size);
}

void FitWindowOnScreen(QWidget* window)
{
    if (!window || !IsFittable(window))
        return;
    // Qt gives a window without a size of its own at most two thirds of the screen.
    if (window->property(FitContentProperty).toBool() && !window->testAttribute(Qt::WA_Resized))
        window->resize(window->sizeHint().expandedTo(MinimumSize(window)));
    const QMargins margins = WindowFrameMargins(window);
    const QRect frame(window->pos(), window->size().grownBy(margins));
    const bool placed = window->testAttribute(Qt::WA_Moved);
    QScreen* screen = placed ? ScreenOfPlace(frame) : nullptr;
    if (!screen)
        screen = OwnScreen(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const bool fitsAnywhere = frame.width() <= available.width() && frame.height() <= available.height();
    if (!placed && fitsAnywhere)
        return;
    const QRect from = placed ? frame : QRect(available.topLeft(), frame.size());
    const QRect fitted = FitFrame(from, available, MinimumSize(window).grownBy(margins));
    if (placed && fitted == frame)
        return;
    window->resize(fitted.size().shrunkBy(margins));
    MoveFrame(window, fitted.topLeft());
}

void FitToContent(QWidget* window)
{
    if (!window->isVisible() || !IsFittable(window))
        return;
    if (QLayout* layout = window->layout())
        layout->activate();
    window->resize(window->sizeHint().expandedTo(MinimumSize(window)));
    FitWindowOnScreen(window);
}

void KeepWindowsOnScreen()
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = QStringLiteral("tavoScreenFit");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new TScreenFitFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

TContentScrollArea::TContentScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

QSize TContentScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    QSize hint = widget()->sizeHint() + QSize(frame, frame);
    hint.setWidth(std::max(hint.width(), FPreferredWidth));
    // Content taller than the screen scrolls: its scroll bar takes room beside it rather than from it.
    const QScreen* shownOn = window()->screen();
    if (shownOn && hint.height() + OtherHeight(this) > shownOn->availableGeometry().height())
        hint.rwidth() += verticalScrollBar()->sizeHint().width();
    return hint;
}

TContentScrollArea* SetScrollingLayout(QDialog* dialog, QLayout* content, QLayout* buttons)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("pnlContent"));
    content->setContentsMargins(0, 0, 0, 0);
    body->setLayout(content);
    auto* area = new TContentScrollArea(dialog);
    area->setObjectName(QStringLiteral("sbContent"));
    area->setWidget(body);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(area, 1);
    layout->addLayout(buttons);
    dialog->setProperty(FitContentProperty, true);
    return area;
}

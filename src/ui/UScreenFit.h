#pragma once

#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

class QDialog;
class QLayout;
class QWidget;

// Puts a top-level window's frame at place. A window whose native window exists but is not shown yet takes a move
// as its inside's place, the frame's size being unknown then; its native window is told that the frame is meant.
void MoveFrame(QWidget* window, const QPoint& place);

// The frame a window has or, before a window manager told it, the frame another window of the program has.
QMargins WindowFrameMargins(const QWidget* window);

// Where a window's frame goes on a screen's available area: a frame that lies inside stays where it is; any other
// is shrunk as far as needed (never below minimum) and centred. A frame larger than the area even at its minimum
// keeps its top-left corner, with the title bar, on the area.
QRect FitFrame(const QRect& frame, const QRect& available, const QSize& minimum);

// Moves and shrinks a top-level window so that all of it, frame included, lies on the available area of the screen
// it will be shown on: the screen that holds most of its place, or, for a window without a place of its own, the
// screen of the window it belongs to. A window without a place that fits is left to the window manager. Minimized,
// maximized and full-screen windows are left alone.
void FitWindowOnScreen(QWidget* window);

// Gives a shown window the size its content asks for now (after parts were shown or hidden), within its screen.
void FitToContent(QWidget* window);

// Makes every window of the program fit its screen when it is about to be shown. Called once, after the
// application object exists; further calls do nothing.
void KeepWindowsOnScreen();

// A scroll area as large as its content asks for, so that a dialog scrolls only where the screen is too small.
class TContentScrollArea final : public QScrollArea
{
public:
    explicit TContentScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The content is offered at least this width, as its fields read better wide.
    void SetPreferredWidth(int width) { FPreferredWidth = width; }

private:
    int FPreferredWidth = 0;
};

// Lays a dialog out as its content, which scrolls when the screen is too small to show it all, above a row of
// buttons that always stays visible. The dialog opens as large as its content asks for, within its screen.
TContentScrollArea* SetScrollingLayout(QDialog* dialog, QLayout* content, QLayout* buttons);

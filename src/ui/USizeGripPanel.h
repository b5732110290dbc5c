#pragma once

#include <QFrame>

#include <functional>

class QDialog;
class QPushButton;

class QSizeGrip;

// A panel with the standard size grip in its bottom-right corner; dragging that corner resizes the window.
class TSizeGripPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TSizeGripPanel(QWidget* parent = nullptr);

    QSizeGrip* Grip() const { return FGrip; }
    // The corner that acts as the window's bottom-right sizing border.
    QRect GripRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeGrip* FGrip = nullptr;
};

// Lays a dialog out as its content above a bottom panel (with the size grip) holding "&Copy" and "&OK".
// copyText selects the content and returns the text that goes to the clipboard. Returns the OK button.
QPushButton* AddCopyAndOKPanel(QDialog* dialog, QWidget* content, std::function<QString()> copyText);

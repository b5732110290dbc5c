#pragma once

#include <QFrame>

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

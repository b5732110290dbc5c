#include "ui/USizeGripPanel.h"

#include <QApplication>
#include <QSizeGrip>
#include <QStyle>

TSizeGripPanel::TSizeGripPanel(QWidget* parent) : QFrame(parent)
{
    FGrip = new QSizeGrip(this);
    FGrip->setObjectName(QStringLiteral("SizeGrip"));
    FGrip->raise();
}

QRect TSizeGripPanel::GripRect() const
{
    // As wide as a horizontal scroll bar's arrow and as high as a vertical one's, enlarged by the frame.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int w = std::max(extent, FGrip->sizeHint().width()) + frameWidth();
    const int h = std::max(extent, FGrip->sizeHint().height()) + frameWidth();
    return QRect(width() - w, height() - h, w, h);
}

void TSizeGripPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    FGrip->setGeometry(GripRect());
}

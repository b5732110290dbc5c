/*
 * Keeps a size grip in the bottom-right corner of a frame panel, and lays a dialog out as content
 * above such a panel holding Copy and OK buttons. Each resize of the panel moves the grip to the
 * corner that GripRect computes, so the grip follows the panel's size. Copy puts whatever copyText
 * returns on the clipboard at the moment of the click. OK is handed back to the caller.
 */
#include "ui/USizeGripPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizeGrip>
#include <QStyle>
#include <QVBoxLayout>

TSizeGripPanel::TSizeGripPanel(QWidget* parent) : QFrame(parent)
{
    // The grip is a child of the panel, so the panel deletes it; raise puts it above the siblings
    // that exist at this point.
    FGrip = new QSizeGrip(this);
    FGrip->setObjectName(QStringLiteral("SizeGrip"));
    FGrip->raise();
}

QRect TSizeGripPanel::GripRect() const
{
    // As wide as a horizontal scroll bar's arrow and as high as a vertical one's, enlarged by the frame.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // For example, a scroll bar extent of 17, a grip hint of 13 by 13 and a frame width of 1 give
    // an 18 by 18 square ending at the panel's bottom-right corner.
    const int w = std::max(extent, FGrip->sizeHint().width()) + frameWidth();
    const int h = std::max(extent, FGrip->sizeHint().height()) + frameWidth();
    return QRect(width() - w, height() - h, w, h);
}

void TSizeGripPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Without this the grip would stay where the panel's previous size put it.
    FGrip->setGeometry(GripRect());
}

QPushButton* AddCopyAndOKPanel(QDialog* dialog, QWidget* content, std::function<QString()> copyText)
{
    auto* pnlBottom = new TSizeGripPanel(dialog);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* btnCopy = new QPushButton(QStringLiteral("&Copy"), pnlBottom);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    auto* btnOK = new QPushButton(QStringLiteral("&OK"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout(pnlBottom);
    // The right margin leaves the corner that the grip takes free of the buttons.
    buttons->setContentsMargins(0, 4, 20, 4);
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(dialog);
    // No bottom margin, so the panel, and the grip with it, reaches the dialog's bottom edge.
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(content);
    layout->addWidget(pnlBottom);
    // The lambda owns copyText and calls it on each click; with the dialog as context, the
    // connection ends when the dialog is destroyed.
    QObject::connect(btnCopy, &QPushButton::clicked, dialog,
                     [copyText = std::move(copyText)] { QApplication::clipboard()->setText(copyText()); });
    return btnOK;
}

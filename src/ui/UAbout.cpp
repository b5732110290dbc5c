#include "ui/UAbout.h"

#include "core/URunState.h"
#include "ui/UVisuals.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

QIcon TavoIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal m = size / 16.0;
        QLinearGradient gradient(0, 0, 0, size);
        gradient.setColorAt(0, QColor(0x3c, 0xa0, 0x50));
        gradient.setColorAt(1, QColor(0x1e, 0x64, 0x32));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0.5 * m, 1.5 * m, 15 * m, 11 * m), 2 * m, 2 * m);
        painter.setBrush(QColor(0x1e, 0x64, 0x32));
        painter.drawRect(QRectF(5 * m, 12.5 * m, 6 * m, 2 * m));
        QFont font;
        font.setBold(true);
        font.setPixelSize(static_cast<int>(9 * m));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0.5 * m, 1.5 * m, 15 * m, 11 * m), Qt::AlignCenter, QStringLiteral("T"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    auto* imgIcon = new QLabel(this);
    imgIcon->setPixmap(TavoIcon().pixmap(64, 64));
    auto* lblProductName = new QLabel(QLatin1String(ProductName), this);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big = lblProductName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblProductName->setFont(big);
    auto* lblVersion = new QLabel(QLatin1String(TavoVersionText), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setHorizontalSpacing(16);
    layout->addWidget(imgIcon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(lblProductName, 0, 1);
    layout->addWidget(lblVersion, 1, 1);
    layout->addWidget(btnOK, 2, 0, 1, 2, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    RestoreWindowPosition(this, false);
}

TAboutBox::~TAboutBox()
{
    SaveWindowPosition(this, false);
}

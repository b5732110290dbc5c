/*
 * Builds the program's icon at four sizes from code-drawn images and shows it, with the product
 * name and version, in a fixed-size modal about box. The box restores its saved position when it
 * is built and saves it when it is destroyed, so each showing opens where the last one closed.
 */
#include "ui/UAbout.h"

#include "core/URunState.h"
#include "ui/UTavoIcon.h"
#include "ui/UVisuals.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

QIcon TavoIcon()
{
    QIcon icon;
    // Several sizes let Qt pick the closest one for title bars, task lists and the 64-pixel label.
    for (const int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(DrawTavoIcon(size)));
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
    // The dialog sizes itself to its contents, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    RestoreWindowPosition(this, false);
}

TAboutBox::~TAboutBox()
{
    SaveWindowPosition(this, false);
}

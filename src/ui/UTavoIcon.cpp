/*
 * Draws the program's icon into a transparent image of the requested size: a rounded green screen
 * shaded from top to bottom, a darker stand directly below it, and a bold white "T" centred in the
 * screen, all laid out on a 16-unit grid.
 */
#include "ui/UTavoIcon.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

QImage DrawTavoIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Designed on a 16-pixel grid: a green screen with a white "T" on a stand.
    const qreal m = size / 16.0;
    QLinearGradient gradient(0, 0, 0, size);
    gradient.setColorAt(0, QColor(0x3c, 0xa0, 0x50));
    gradient.setColorAt(1, QColor(0x1e, 0x64, 0x32));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5 * m, 1.5 * m, 15 * m, 11 * m), 2 * m, 2 * m);
    painter.setBrush(QColor(0x1e, 0x64, 0x32));
    // The stand's top at 12.5 units is where the screen ends (1.5 + 11). For size 32 it covers x
    // 10 to 22 and y 25 to 29.
    painter.drawRect(QRectF(5 * m, 12.5 * m, 6 * m, 2 * m));
    QFont font;
    font.setBold(true);
    // The pixel size is truncated: for size 20, m is 1.25 and the font is 11 pixels.
    font.setPixelSize(static_cast<int>(9 * m));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0.5 * m, 1.5 * m, 15 * m, 11 * m), Qt::AlignCenter, QStringLiteral("T"));
    // The painter is ended before the image is returned.
    painter.end();
    return image;
}

/*
 * Paints the pairing trees' 16×16 state icons in code and hands them out by index through
 * PairingIcon. Channel draws a rounded box with a short label and, as its TIconLook asks, adds the
 * star and lock overlays on top. Folder and Marker draw the other shapes. The fifteen-slot table
 * is built once, on the first call, and later calls copy icons out of it.
 */
#include "ui/UPairingIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace {

// How one channel icon looks: the box colour, the text drawn in it, and whether the favourite star
// and the encryption lock are overlaid.
struct TIconLook
{
    QColor Fill;
    const char* Letter;
    bool Favorite;
    bool Encrypted;
};

// A closed ten-vertex outline in the top-right corner, clear of the lower-right area the lock
// uses, so both overlays can sit on the same icon.
void DrawStar(QPainter& painter)
{
    QPainterPath star;
    star.moveTo(12.5, 0.5);
    star.lineTo(13.7, 3.3);
    star.lineTo(16, 3.5);
    star.lineTo(14.2, 5.2);
    star.lineTo(14.8, 8);
    star.lineTo(12.5, 6.6);
    star.lineTo(10.2, 8);
    star.lineTo(10.8, 5.2);
    star.lineTo(9, 3.5);
    star.lineTo(11.3, 3.3);
    star.closeSubpath();
    painter.setPen(QPen(QColor(150, 110, 0), 0.6));
    painter.setBrush(QColor(255, 205, 40));
    painter.drawPath(star);
}

void DrawLock(QPainter& painter)
{
    painter.setPen(QPen(QColor(120, 0, 0), 1.2));
    painter.setBrush(Qt::NoBrush);
    // The shackle: QPainter takes angles in sixteenths of a degree, so 0 to 180 * 16 draws only
    // the upper half of the 4×4 circle, resting on the body drawn below it.
    painter.drawArc(QRectF(10.5, 8.5, 4, 4), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 20, 20));
    painter.drawRect(QRectF(9.5, 10.5, 6, 5));
}

// The box and label are drawn first and the overlays last, so the star and lock stay on top. The
// half-pixel offsets put the one-pixel antialiased outlines on pixel centres.
QPixmap Channel(const TIconLook& look)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.Fill.darker(150), 1));
    painter.setBrush(look.Fill);
    painter.drawRoundedRect(QRectF(1.5, 2.5, 12, 11), 2.5, 2.5);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(8);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(1.5, 2.5, 12, 11), Qt::AlignCenter, QString::fromLatin1(look.Letter));
    if (look.Favorite)
        DrawStar(painter);
    if (look.Encrypted)
        DrawLock(painter);
    return pixmap;
}

QPixmap Folder(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(160), 1));
    painter.setBrush(color);
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    painter.drawPath(path);
    return pixmap;
}

// shape picks the drawing: 0 the listing sheet, 1 the arrow, 2 the magnifier, and any other value
// the clock.
QPixmap Marker(const QColor& color, int shape)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(150), 1.2));
    painter.setBrush(color);
    switch (shape) {
    case 0: // an XMLTV channel: a sheet of listings
        painter.drawRect(QRectF(3.5, 1.5, 9, 13));
        painter.setPen(QPen(Qt::white, 1));
        // Three white rules across the sheet, at y = 5, 8 and 11.
        for (int y = 5; y <= 11; y += 3)
            painter.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    case 1: { // the focused channel: an arrow
        QPainterPath arrow;
        arrow.moveTo(2, 5.5);
        arrow.lineTo(8, 5.5);
        arrow.lineTo(8, 2);
        arrow.lineTo(14.5, 8);
        arrow.lineTo(8, 14);
        arrow.lineTo(8, 10.5);
        arrow.lineTo(2, 10.5);
        arrow.closeSubpath();
        painter.drawPath(arrow);
        break;
    }
    case 2: // the search hit: a magnifier
        painter.setBrush(Qt::NoBrush);
        // The magnifier is outlines only, so the brush is cleared and the pen takes the full
        // colour instead of a darker edge.
        painter.setPen(QPen(color, 2.2));
        painter.drawEllipse(QRectF(2, 2, 8, 8));
        painter.drawLine(QPointF(9, 9), QPointF(14.5, 14.5));
        break;
    default: // a pairing with timings: a clock
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(QPen(color.darker(150), 1.4));
        painter.drawLine(QPointF(8, 8), QPointF(8, 4));
        painter.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    return pixmap;
}

} // namespace

// The table is a function-local static filled by the lambda once, on the first call. Slot 0 is
// never filled and stays a null QIcon.
QIcon PairingIcon(int index)
{
    static const std::array<QIcon, 15> icons = [] {
        std::array<QIcon, 15> list;
        const QColor tv(40, 90, 180);
        const QColor radio(30, 140, 70);
        list[1] = QIcon(Folder(QColor(240, 200, 80)));
        list[2] = QIcon(Folder(QColor(250, 225, 150)));
        list[3] = QIcon(Channel({tv, "TV", false, false}));
        list[4] = QIcon(Channel({radio, "R", false, false}));
        list[5] = QIcon(Channel({tv, "TV", true, false}));
        list[6] = QIcon(Channel({tv, "TV", false, true}));
        list[7] = QIcon(Channel({tv, "TV", true, true}));
        list[8] = QIcon(Channel({radio, "R", true, false}));
        list[9] = QIcon(Channel({radio, "R", false, true}));
        list[10] = QIcon(Channel({radio, "R", true, true}));
        list[11] = QIcon(Marker(QColor(110, 110, 120), 0));
        list[12] = QIcon(Marker(QColor(220, 40, 40), 1));
        list[13] = QIcon(Marker(QColor(200, 120, 0), 2));
        list[14] = QIcon(Marker(QColor(120, 60, 170), 3));
        return list;
    }();
    // Negative or too large indexes give an empty icon: PairingIcon(-1) and PairingIcon(15) both
    // return QIcon().
    return index >= 0 && index < static_cast<int>(icons.size()) ? icons[static_cast<size_t>(index)] : QIcon();
}

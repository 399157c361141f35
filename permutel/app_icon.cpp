/*
 * Paints the program's icon at run time and gathers it into one QIcon holding six pixmaps.
 * AppIcon() calls Paint() once per size, so each pixmap is drawn from the shapes rather than
 * resampled from another one.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orv {
namespace {

// Drawn on a 64 x 64 grid: a page with three text lines and two arrows swapping places.
QPixmap Paint(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared first; the area around the page stays
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 16 the scale is 0.25, so the 44-unit page comes out 11 pixels wide.
    p.scale(size / 64.0, size / 64.0);

    p.setPen(QPen(QColor(0x2c, 0x4a, 0x7a), 2.5));
    p.setBrush(QColor(0xfb, 0xfa, 0xf4));
    p.drawRoundedRect(QRectF(10, 4, 44, 56), 4, 4);

    p.setPen(QPen(QColor(0x8a, 0x93, 0xa3), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 14), QPointF(46, 14));
    p.drawLine(QPointF(18, 22), QPointF(40, 22));
    p.drawLine(QPointF(18, 30), QPointF(44, 30));

    const QColor orange(0xe0, 0x7a, 0x1f);
    p.setPen(QPen(orange, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The page's fill colour is still set here and would fill the area inside both open curves.
    p.setBrush(Qt::NoBrush);
    QPainterPath upper;
    upper.moveTo(20, 48);
    upper.cubicTo(24, 38, 40, 38, 44, 46);
    p.drawPath(upper);
    QPainterPath lower;
    lower.moveTo(44, 50);
    lower.cubicTo(40, 58, 24, 58, 20, 52);
    p.drawPath(lower);
    p.setBrush(orange);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(48, 42), QPointF(46, 50), QPointF(39, 45)}));
    p.drawPolygon(QPolygonF({QPointF(16, 56), QPointF(18, 48), QPointF(25, 53)}));
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Paint(size));
    return icon;
}

}  // namespace orv

/*
 * Draws the tank icon at whatever size is asked for, either straight onto a painter or into a
 * transparent pixmap, from the same fraction and mark.
 */
#include "app/tray/TankIcon.hpp"

#include "gfx/StatusIcon.hpp"

#include <QPainter>
#include <QPixmap>

void TankIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
    // The largest centred square is used: a 30 by 22 rect gives side 22, starting 4 in from the
    // left.
    const int side = std::min(rect.width(), rect.height());
    gfx::drawStatusIcon(*painter, fraction_, rect.x() + (rect.width() - side) / 2.0,
                        rect.y() + (rect.height() - side) / 2.0, side, marked_);
}

QPixmap TankIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TankIconEngine::scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) {
    // Device pixels: 22 by 22 at scale 1.5 becomes 33 by 33.
    const QSize px = size * scale;
    if (px.isEmpty()) return {};
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&img);
        const int side = std::min(px.width(), px.height());
        gfx::drawStatusIcon(p, fraction_, (px.width() - side) / 2.0, (px.height() - side) / 2.0,
                            side, marked_);
    }
    QPixmap pm = QPixmap::fromImage(img);
    // Without this ratio, that 33-pixel pixmap would be laid out 33 units wide instead of 22.
    pm.setDevicePixelRatio(scale);
    return pm;
}

QList<QSize> TankIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return sizes();
}

QList<QSize> TankIconEngine::sizes() {
    // 16, 22 and 24 at 1x, 1.5x and 2x, and larger.
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {33, 33},
            {36, 36}, {44, 44}, {48, 48}, {64, 64}};
}

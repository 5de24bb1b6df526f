/*
 * Turns a press of any mouse button outside the holes into onClick; cover() replaces size, place
 * and mask, so it can be called again.
 */
#include "app/windows/ClickCatcher.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

ClickCatcher::ClickCatcher(bool bypassWindowManager)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                           Qt::WindowDoesNotAcceptFocus |
                           (bypassWindowManager ? Qt::X11BypassWindowManagerHint
                                                : Qt::WindowStaysOnTopHint)) {
    setWindowTitle(QStringLiteral("Dramwell (outside the popup)"));
    // Without an alpha channel the nearly clear fill in paintEvent would come out black.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ClickCatcher::cover(const QRect& area, const std::vector<QRect>& holes) {
    setFixedSize(area.size());
    move(area.topLeft());
    QRegion shape(QRect(QPoint(0, 0), area.size()));
    // Holes share the area's coordinates, while the mask is in the window's own: for an area at
    // (1920, 0), a hole at (2000, 50) is cut at (80, 50).
    for (const QRect& hole : holes) shape -= QRegion(hole.translated(-area.topLeft()));
    setMask(shape);
    show();
}

void ClickCatcher::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (onClick) onClick();
}

// Nearly clear rather than clear: some compositors pass clicks through wholly clear pixels.
void ClickCatcher::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 1));
}

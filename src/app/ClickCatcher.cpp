#include "app/ClickCatcher.hpp"

#include <QMouseEvent>
#include <QPainter>

ClickCatcher::ClickCatcher()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle(QStringLiteral("Dramwell (outside the popup)"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ClickCatcher::cover(const QRect& area) {
    setFixedSize(area.size()); // a fixed size also keeps tiling compositors from tiling it
    move(area.topLeft());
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

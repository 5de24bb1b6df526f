#pragma once

#include <QIconEngine>

#include <optional>

// The tray's tank, painted afresh at whatever size and density the tray asks for, so it is
// sharp at 16, 22, 24, 32 and 48 pixels and on dense screens alike.
class TankIconEngine : public QIconEngine {
public:
    // Without a fraction, the tank of "nothing known"; `marked`, of a limit other than the session.
    explicit TankIconEngine(std::optional<double> fraction, bool marked = false)
        : fraction_(fraction), marked_(marked) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override { return new TankIconEngine(fraction_, marked_); }
    QString key() const override { return QStringLiteral("dramwell-tank"); }

    // The sizes offered to trays that take a list of pictures.
    static QList<QSize> sizes();

private:
    std::optional<double> fraction_;
    bool marked_;
};

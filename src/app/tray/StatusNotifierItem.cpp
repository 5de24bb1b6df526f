#include "app/tray/StatusNotifierItem.hpp"

#include "app/session/DesktopSession.hpp"
#include "app/tray/DBusMenu.hpp"
#include "app/tray/TankIcon.hpp"
#include "app/windows/ScreenGeometry.hpp"
#include "gfx/StatusIcon.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtEndian>

namespace {
// When the label is told again after registering, and how long it stays blank between.
constexpr int kRelabelAfterMs = 1500, kRelabelGapMs = 500;
} // namespace

namespace {

// The tank at one size, drawn for it, as ARGB32 in network byte order.
SniPixmap pixmapOf(std::optional<double> fraction, bool marked, int side) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        gfx::drawStatusIcon(p, fraction, 0, 0, side, marked);
    }
    SniPixmap px{side, side, QByteArray(side * side * 4, Qt::Uninitialized)};
    auto* out = reinterpret_cast<uchar*>(px.argb.data());
    for (int y = 0; y < side; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < side; ++x, out += 4) qToBigEndian<quint32>(line[x], out);
    }
    return px;
}

// A position the panel gave: (0, 0) or a point on no screen means it did not say.
std::optional<QPoint> clickAt(int x, int y) {
    if (x == 0 && y == 0) return std::nullopt;
    for (const auto& s : ScreenGeometry::screens())
        if (x >= s.geometry.x && x < s.geometry.right() && y >= s.geometry.y &&
            y < s.geometry.bottom())
            return QPoint(x, y);
    return std::nullopt;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent)
    : QObject(parent), menu_(new DBusMenu(menu, this)) {
    registerSniTypes();
    // Owned by the item as its child, which is also how ExportAdaptors finds it.
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    bus.unregisterObject(DBusMenu::kPath);
}

bool StatusNotifierItem::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const auto what = QDBusConnection::ExportAdaptors;
    // Both objects go on the bus before the watcher hears of the item, as a panel may read the
    // icon and the menu as soon as it is announced.
    if (!bus.registerObject(kPath, this, what) || !bus.registerObject(DBusMenu::kPath, menu_, what))
        return false;
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage m = QDBusMessage::createMethodCall(kWatcher, "/StatusNotifierWatcher", kWatcher,
                                                    "RegisterStatusNotifierItem");
    m << bus.baseService();
    bus.asyncCall(m); // the watcher may be busy calling us back
    // GNOME's host (AppIndicator 59) may hold back a label told while it reads the item.
    if (DesktopSession::gnome())
        QTimer::singleShot(kRelabelAfterMs, this, [this] { tellLabelAgain(); });
}

void StatusNotifierItem::tellLabelAgain() {
    if (label_.isEmpty() || relabel_ > 0) return;
    const QString label = label_;
    // Another text of the same width (a zero-width space after it), so the bar does not move.
    const QString other = label + QChar(0x200B);
    ++relabel_;
    label_ = other;
    emit newLabel(label_, guide_);
    QTimer::singleShot(kRelabelGapMs, this, [this, label, other] {
        --relabel_;
        if (label_ != other) return; // a new reading came meanwhile
        label_ = label;
        emit newLabel(label_, guide_);
    });
}

void StatusNotifierItem::setReading(const TrayReading& r) {
    std::optional<double> f = r.fraction;
    if (f) f = gfx::iconFraction(*f);
    // Panels read the accessible description when the icon changes; a new countdown minute
    // alone is not worth a new icon.
    accessible_ = r.accessible;
    if (!drawn_ || fraction_ != f || marked_ != r.marked) {
        drawn_ = true;
        fraction_ = f;
        marked_ = r.marked;
        pixmaps_.clear();
        for (const QSize& s : TankIconEngine::sizes()) pixmaps_ << pixmapOf(f, marked_, s.width());
        emit newIcon();
    }
    const QString title = r.tooltip.value(0);
    const QString description = r.tooltip.mid(1).join(QLatin1Char('\n'));
    if (title_ != title || description_ != description) {
        title_ = title;
        description_ = description;
        emit newToolTip();
    }
    if (label_ != r.label || guide_ != r.labelGuide) {
        label_ = r.label;
        guide_ = r.labelGuide;
        emit newLabel(label_, guide_);
    }
}

SniToolTip StatusNotifierItem::toolTip() const {
    return {QString(), {}, title_, description_};
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &StatusNotifierItem::newLabel, this,
            &StatusNotifierItemAdaptor::XAyatanaNewLabel);
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
    return QDBusObjectPath(DBusMenu::kPath);
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    // The owner may leave a callback unset; the click is then dropped.
    if (item_->onActivate) item_->onActivate(clickAt(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {
    if (item_->onSecondaryActivate) item_->onSecondaryActivate();
}

// GNOME's middle click.
void StatusNotifierItemAdaptor::XAyatanaSecondaryActivate(uint) {
    if (item_->onSecondaryActivate) item_->onSecondaryActivate();
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    if (item_->onContextMenu) item_->onContextMenu(clickAt(x, y));
}

// Does nothing, but a panel that calls it gets a normal reply instead of an unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

#include "app/windows/Compositing.hpp"
#include "app/windows/X11Root.hpp"

#include "app/windows/X11Atom.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

namespace Compositing {

namespace {

// KWin 6 on X11 holds the compositing manager's selection even when compositing is off
// (KWIN_COMPOSE=N, or turned off with Alt+Shift+F12); only its own word says which.
// Empty when KWin does not answer.
std::optional<bool> kwinSays() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")))
        return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Compositor"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.kde.kwin.Compositing") << QStringLiteral("active");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, 500);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    const QVariant v = answer.arguments().first().value<QDBusVariant>().variant();
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

bool selectionOwned(xcb_connection_t* c) {
    // A compositing manager owns _NET_WM_CM_S<screen> for the screen it manages.
    const xcb_atom_t selection = X11Atom::intern(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

} // namespace

bool active() {
    xcb_connection_t* c = X11Root::connection();
    if (!c) return true; // Wayland compositors always blend
    if (!selectionOwned(c)) return false;
    return kwinSays().value_or(true);
}

} // namespace Compositing

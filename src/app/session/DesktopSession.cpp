/*
 * Answers from the environment or Qt's platform name, looked up anew on each call.
 */
#include "app/session/DesktopSession.hpp"

#include <QGuiApplication>
#include <QString>

namespace DesktopSession {

bool gnome() {
    // The variable may be a list, so "ubuntu:GNOME" counts too.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"));
}

bool wayland() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

bool nativeWayland() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

} // namespace DesktopSession

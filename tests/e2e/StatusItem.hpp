#pragma once

#include "Desktop.hpp"

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The program's StatusNotifierItem as a panel reads it over the session bus, and "--status"
// asking the running program.
namespace desktop {

// The items the session's watcher holds ("service/path", "service@/path" or "service").
QStringList registeredItems();

// An a(iiay) of icon pictures: width, height and ARGB32 bytes in network order.
struct Picture {
    int w = 0, h = 0;
    QByteArray argb;
};
QList<Picture> readPictures(const QDBusArgument& arg);

// An item's ToolTip property: its title and text.
std::optional<std::pair<QString, QString>> toolTip(const QString& service, const QString& path);
// The tooltip of the first item the watcher holds.
std::optional<std::pair<QString, QString>> registeredToolTip();

// The home folder's environment with the session bus, for a "--status" that asks the program.
std::vector<std::string> withBus(const Home& home);

// "--status --json" asked again until its answer holds `wanted` (the program may still be
// reading); the last answer either way.
std::pair<bool, testsupport::RunResult> statusHolding(const Home& home, const std::string& wanted,
                                                      int ms);

} // namespace desktop

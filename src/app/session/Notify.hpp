#pragma once

#include <QDBusPendingCall>
#include <QString>

#include "core/system/Time.hpp"

#include <chrono>
#include <functional>
#include <string>

class Clock;
class Store;

// The "refill" notification, shown through the desktop's notification service
// (org.freedesktop.Notifications). The program itself keeps the timer for a notification due
// later; a new schedule replaces the pending one, and removal covers both the pending one and
// one already on screen. Main thread only; needs a Qt application object.
namespace Notify {

// Shows the notification after max(delay, 1 s), replacing any pending or shown one.
void scheduleRefill(std::chrono::milliseconds delay);

// Drops a pending notification and closes one on screen.
void removeRefill();

// A limit other than the session is spent: says so now ("Fable weekly limit reached — refills
// Thu 14:00") and shows its refill after `delay`, each replacing the last of its kind.
void announceLimit(const std::string& name, TimePoint refillAt, std::chrono::milliseconds delay);
// Drops that refill and closes its notice.
void removeLimit();

// At start: a stored target still in the future of `clock` is armed again (the session's and
// another limit's).
void rearm(const Store& store, const Clock& clock);

// Whether a notification is waiting for its time (for tests and the shell).
bool pending();
bool limitPending();

// Called on the main thread when the notification has been handed to the service.
void setOnShown(std::function<void()> callback);

// A one-off notification of something the user must know (a file that cannot be read or
// written, another copy not answering). The call, for a caller that ends right after.
QDBusPendingCall message(const QString& body);

} // namespace Notify

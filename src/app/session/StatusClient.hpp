#pragma once

#include "core/gauge/Gauge.hpp"

#include <optional>

// The running application's gauge as `dramwell --status` asks for it on the session bus
// (StatusService answers). Needs only QtCore and QtDBus, so that a status line loads no more.
namespace StatusClient {

// The running application's state, when one answers on the session bus within the time.
// Needs a Qt application object.
std::optional<GaugeState> ask(int timeoutMs = 2000);

} // namespace StatusClient

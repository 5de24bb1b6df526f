#pragma once

#include "core/gauge/Gauge.hpp"
#include "core/service/ClaudeCodeStatus.hpp"

#include <optional>
#include <string>
#include <string_view>

// The gauge as one line for a status bar, and the state as the running application hands it to
// `dramwell --status`.
namespace StatusLine {

// The readout beside the tray icon, with the week part whenever there is a week reading, and
// " est" after a figure estimated from the logs (a jump from a live 20 % to an estimated 97 %
// must not read as a refill).
std::string text(const GaugeState& s);

// What "--status" prints: with --json the object, its "text" as below; `format`'s template
// filled when given; else Claude Code's line when its input was read (coloured unless told
// not to); else text().
std::string line(const GaugeState& s, const ClaudeCodeStatus* input, const std::string& format,
                 bool json, bool color);

// One JSON object on one line, as waybar's "return-type": "json" reads it: text, tooltip (lines
// joined with \r), class (["ok"|"low"|"empty"] plus "estimate" without a live reading, or
// ["nodata"] when nothing is known), percentage (a whole number) and alt (the level).
std::string json(const GaugeState& s);

// "ok", "low" below 16 % left, "empty" at nothing left, "nodata" when nothing is known.
const char* level(const GaugeState& s);

// The state as a JSON document and back; none for a document that is not one.
std::string encode(const GaugeState& s);
std::optional<GaugeState> decode(std::string_view document);

} // namespace StatusLine

#include "core/gauge/StatusLine.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Readout.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace StatusLine {

std::string text(const GaugeState& s) {
    return Readout::percentReadout(s, true);
}

const char* level(const GaugeState& s) {
    if (s.noData) return "nodata";
    if (s.fraction <= 0) return "empty";
    if (s.fraction < Gauge::kLowFraction) return "low";
    return "ok";
}

std::string json(const GaugeState& s) {
    std::string tooltip;
    for (const auto& line : Readout::tooltipLines(s, true))
        tooltip += (tooltip.empty() ? "" : "\r") + line;
    nlohmann::json classes = nlohmann::json::array({level(s)});
    if (!s.live && !s.noData) classes.push_back("estimate");
    const double pct = std::isfinite(s.fraction) && !s.noData
                           ? std::round(std::clamp(s.fraction, 0.0, 1.0) * 100)
                           : 0.0;
    const nlohmann::json o = {{"text", text(s)},
                              {"tooltip", tooltip},
                              {"class", classes},
                              {"percentage", static_cast<int>(pct)},
                              {"alt", level(s)}};
    return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode(const GaugeState& s) {
    nlohmann::json o = {{"fraction", s.fraction}, {"used", s.used}, {"budget", s.budget},
                        {"plan", s.plan},         {"live", s.live}, {"perModel", s.perModel}};
    if (s.resetSeconds) o["resetSeconds"] = *s.resetSeconds;
    if (s.weekFraction) o["weekFraction"] = *s.weekFraction;
    if (s.weekResetSeconds) o["weekResetSeconds"] = *s.weekResetSeconds;
    if (s.logsUnreadable) o["logsUnreadable"] = true;
    if (s.noData) o["noData"] = true, o["lookedIn"] = s.lookedIn;
    if (!s.liveNote.empty()) o["liveNote"] = s.liveNote;
    return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<GaugeState> decode(std::string_view document) {
    const nlohmann::json o = nlohmann::json::parse(document, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    try {
        GaugeState s;
        s.fraction = o.at("fraction").get<double>();
        s.used = o.at("used").get<int64_t>();
        s.budget = o.at("budget").get<int64_t>();
        s.plan = o.at("plan").get<std::string>();
        s.live = o.at("live").get<bool>();
        s.perModel = o.at("perModel").get<std::vector<std::pair<std::string, int64_t>>>();
        if (o.contains("resetSeconds")) s.resetSeconds = o["resetSeconds"].get<int64_t>();
        if (o.contains("weekFraction")) s.weekFraction = o["weekFraction"].get<double>();
        if (o.contains("weekResetSeconds"))
            s.weekResetSeconds = o["weekResetSeconds"].get<int64_t>();
        s.logsUnreadable = o.value("logsUnreadable", false);
        s.noData = o.value("noData", false);
        if (s.noData) s.lookedIn = o.value("lookedIn", std::vector<std::string>());
        s.liveNote = o.value("liveNote", std::string());
        return s;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace StatusLine

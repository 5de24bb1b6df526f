/*
 * Gives a gauge state out in two ways: as a line or JSON object for status bars, and as a compact
 * document that encode writes and decode reads back. line chooses between plain text, a template,
 * Claude Code's line and the JSON object, and json is the plain form of that object. encode and
 * decode are a pair and must change together: the same keys, times in milliseconds and enums as
 * numbers. decode is strict, so a document that does not fit gives no state at all.
 */
#include "core/gauge/StatusLine.hpp"

#include "core/gauge/Format.hpp"
#include "core/gauge/Readout.hpp"
#include "core/gauge/StatusFormat.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace StatusLine {

// Only an estimate gets the suffix; a live figure and a state without data are left as the readout
// words them.
std::string text(const GaugeState& s) {
    const std::string t = Readout::percentReadout(s, true);
    return s.live || s.noData ? t : t + " est";
}

// The absence of data is tested before the fraction, so a state that knows nothing is never
// reported as empty or low.
const char* level(const GaugeState& s) {
    if (s.noData) return "nodata";
    const double f = s.tankFraction();
    if (f <= 0) return "empty";
    if (f < Gauge::kLowFraction) return "low";
    return "ok";
}

namespace {

// The limits as status bars read them.
nlohmann::json limitsJson(const GaugeState& s) {
    // Made an array from the start, as a default json value would come out as null when there are
    // no limits.
    nlohmann::json out = nlohmann::json::array();
    for (const GaugeLimit& l : s.limits) {
        out.push_back({{"name", l.name},
                       {"kind", Limits::kindName(l.kind)},
                       {"percentLeft", static_cast<int>(std::round(l.fraction * 100))},
                       {"resetsAt",
                        l.resetsAt ? nlohmann::json(Time::formatISO(*l.resetsAt, false)) : nullptr},
                       {"active", l.active}});
    }
    return out;
}

// Unlike the template's source field, which is empty without data, this says "none", so the key in
// the object has a word in each case.
const char* sourceName(const GaugeState& s) {
    if (!s.live) return s.noData ? "none" : "estimate";
    return s.liveFrom == LiveSource::claudeCode ? "claude-code" : "service";
}

// For readers of the status bar object, so times are ISO text and the wording is included; encode
// has its own form with milliseconds.
nlohmann::json paceJson(const std::optional<WindowPace>& p) {
    if (!p) return nullptr;
    return {{"windowGone", p->gone},
            {"used", p->used},
            {"refillsAt", Time::formatISO(p->refillsAt, false)},
            {"runsOutAt",
             p->runsOutAt ? nlohmann::json(Time::formatISO(*p->runsOutAt, false)) : nullptr},
            {"text", Paces::text(*p)}};
}

// An absent number is written as null, which the reading overload below turns back into none.
nlohmann::json optionalNumber(const std::optional<double>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The key is looked for first because indexing a const object with a missing key is undefined. A
// null or a value of another type counts as none instead of throwing.
std::optional<double> optionalNumber(const nlohmann::json& o, const char* key) {
    return o.contains(key) && o[key].is_number() ? std::optional(o[key].get<double>())
                                                 : std::nullopt;
}

} // namespace

namespace {

// The status-bar object, its text given.
nlohmann::json object(const GaugeState& s, std::string shownText) {
    std::string tooltip;
    // The tooltip's lines are joined by a carriage return, with none before the first or after the
    // last.
    for (const auto& line : Readout::tooltipLines(s, true))
        tooltip += (tooltip.empty() ? "" : "\r") + line;
    // The level is the first class; "estimate" joins it when the figures come from the logs, so a
    // bar can style both at once.
    nlohmann::json classes = nlohmann::json::array({level(s)});
    if (!s.live && !s.noData) classes.push_back("estimate");
    const double tank = s.tankFraction();
    // Converting a NaN or an infinity to int is undefined, so those give 0, as does a state
    // without data. A tank of 0.714 gives 71, and one outside 0 to 1 is held to 0 or 100.
    const double pct =
        std::isfinite(tank) && !s.noData ? std::round(std::clamp(tank, 0.0, 1.0) * 100) : 0.0;
    nlohmann::json o = {{"text", std::move(shownText)},
                        {"tooltip", tooltip},
                        {"class", classes},
                        {"percentage", static_cast<int>(pct)},
                        {"alt", level(s)}};
    o["source"] = sourceName(s);
    // The age belongs to a live reading, so an estimate has null here even if the state carries
    // one.
    o["age"] = s.live && s.liveAgeSeconds ? nlohmann::json(*s.liveAgeSeconds) : nullptr;
    if (s.pace.session || s.pace.week)
        o["pace"] = {{"session", paceJson(s.pace.session)}, {"week", paceJson(s.pace.week)}};
    if (!s.limits.empty()) {
        o["limits"] = limitsJson(s);
        // `binding` holds the limit's name here, while encode stores its index; an index beyond
        // the list becomes null.
        o["binding"] = s.binding && *s.binding < s.limits.size()
                           ? nlohmann::json(s.limits[*s.binding].name)
                           : nlohmann::json(nullptr);
    }
    return o;
}

// Writes on one line. By default dump throws on invalid UTF-8, which a name or path from outside
// may hold; `replace` puts the replacement character there instead.
std::string dumped(const nlohmann::json& o) {
    return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string json(const GaugeState& s) {
    return dumped(object(s, text(s)));
}

// The choice goes in order: JSON if asked for, then a template, then Claude Code's line when its
// input is there, then the plain text. In JSON a template changes only the `text` member, and
// `color` matters only to Claude Code's line.
std::string line(const GaugeState& s, const ClaudeCodeStatus* input, const std::string& format,
                 bool asJson, bool color) {
    if (asJson)
        return dumped(object(s, format.empty() ? text(s) : StatusFormat::render(format, s, input)));
    if (!format.empty()) return StatusFormat::render(format, s, input);
    if (input) return StatusFormat::claudeCodeLine(s, *input, color);
    return text(s);
}

// The first six keys are written in every case, and decode demands them. The others are left out
// when they have no value, so a new optional key needs a test for its presence in decode.
std::string encode(const GaugeState& s) {
    nlohmann::json o = {{"fraction", s.fraction}, {"used", s.used}, {"budget", s.budget},
                        {"plan", s.plan},         {"live", s.live}, {"perModel", s.perModel}};
    if (s.resetSeconds) o["resetSeconds"] = *s.resetSeconds;
    if (s.weekFraction) o["weekFraction"] = *s.weekFraction;
    if (s.weekResetSeconds) o["weekResetSeconds"] = *s.weekResetSeconds;
    if (s.logsUnreadable) o["logsUnreadable"] = true;
    // The folders looked in are kept only for a state without data, and decode reads them under
    // the same condition.
    if (s.noData) o["noData"] = true, o["lookedIn"] = s.lookedIn;
    if (!s.liveNote.empty()) o["liveNote"] = s.liveNote;
    if (!s.liveUnshared.empty()) o["liveUnshared"] = s.liveUnshared;
    if (!s.limits.empty()) {
        nlohmann::json limits = nlohmann::json::array();
        for (const GaugeLimit& l : s.limits) {
            // The kind travels as its number, so reordering LimitKind would change the meaning of
            // documents already written.
            nlohmann::json one = {{"kind", static_cast<int>(l.kind)},
                                  {"name", l.name},
                                  {"shortName", l.shortName},
                                  {"fraction", l.fraction},
                                  {"active", l.active},
                                  {"severity", l.severity}};
            if (l.resetsAt) one["resetsAt"] = Time::toMillis(*l.resetsAt);
            if (l.resetSeconds) one["resetSeconds"] = *l.resetSeconds;
            limits.push_back(std::move(one));
        }
        o["limits"] = std::move(limits);
    }
    if (s.binding) o["binding"] = *s.binding;
    if (s.liveFrom != LiveSource::none) o["liveFrom"] = static_cast<int>(s.liveFrom);
    if (s.liveAgeSeconds) o["liveAge"] = *s.liveAgeSeconds;
    // `at` is kept here although the status bar object omits it, since decode needs it to rebuild
    // the whole WindowPace.
    const auto pace = [](const std::optional<WindowPace>& p) -> nlohmann::json {
        if (!p) return nullptr;
        nlohmann::json o = {{"gone", p->gone},
                            {"used", p->used},
                            {"at", Time::toMillis(p->at)},
                            {"refillsAt", Time::toMillis(p->refillsAt)}};
        if (p->runsOutAt) o["runsOutAt"] = Time::toMillis(*p->runsOutAt);
        return o;
    };
    if (s.pace.session) o["paceSession"] = pace(s.pace.session);
    if (s.pace.week) o["paceWeek"] = pace(s.pace.week);
    // The object is present whenever the state has extra usage, even if its three numbers are all
    // null, so decode can tell that from having none.
    if (s.extra)
        o["extra"] = {{"monthlyLimit", optionalNumber(s.extra->monthlyLimit)},
                      {"usedCredits", optionalNumber(s.extra->usedCredits)},
                      {"utilization", optionalNumber(s.extra->utilization)}};
    return dumped(o);
}

std::optional<GaugeState> decode(std::string_view document) {
    // With exceptions turned off for parsing, malformed text gives a discarded value, which the
    // next line rejects.
    const nlohmann::json o = nlohmann::json::parse(document, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    try {
        GaugeState s;
        // at() throws on a missing key and get() on a value of the wrong kind; the catch below
        // turns either into no state. A fraction that was not finite is written as null and so
        // fails here too.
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
        // value() supplies the default for a missing key, but still throws when the key holds
        // another type.
        s.logsUnreadable = o.value("logsUnreadable", false);
        s.noData = o.value("noData", false);
        if (s.noData) s.lookedIn = o.value("lookedIn", std::vector<std::string>());
        s.liveNote = o.value("liveNote", std::string());
        s.liveUnshared = o.value("liveUnshared", std::string());
        if (o.contains("limits"))
            for (const auto& one : o["limits"]) {
                GaugeLimit l;
                const int kind = one.at("kind").get<int>();
                // Checked before the cast, so that no number outside the enum gets in. The bound
                // takes `other` to be the last kind, and one added after it would be refused.
                if (kind < 0 || kind > static_cast<int>(LimitKind::other)) return std::nullopt;
                l.kind = static_cast<LimitKind>(kind);
                l.name = one.at("name").get<std::string>();
                l.shortName = one.at("shortName").get<std::string>();
                l.fraction = one.at("fraction").get<double>();
                l.active = one.at("active").get<bool>();
                l.severity = one.at("severity").get<std::string>();
                if (one.contains("resetsAt"))
                    l.resetsAt = Time::fromMillis(one["resetsAt"].get<int64_t>());
                if (one.contains("resetSeconds"))
                    l.resetSeconds = one["resetSeconds"].get<int64_t>();
                s.limits.push_back(std::move(l));
            }
        if (o.contains("binding")) {
            s.binding = o["binding"].get<size_t>();
            // The limits must be read before this. A negative index turns into a huge size_t and
            // is refused by the same test.
            if (*s.binding >= s.limits.size()) return std::nullopt;
        }
        if (o.contains("liveFrom")) {
            const int from = o["liveFrom"].get<int>();
            // Takes `claudeCode` to be the last source, so a source added after it needs this
            // bound moved.
            if (from < 0 || from > static_cast<int>(LiveSource::claudeCode)) return std::nullopt;
            s.liveFrom = static_cast<LiveSource>(from);
        }
        if (o.contains("liveAge")) s.liveAgeSeconds = o["liveAge"].get<int64_t>();
        // A missing key means no pace, but a pace that is there must be complete: only its run-out
        // time may be absent.
        const auto pace = [&](const char* key) -> std::optional<WindowPace> {
            if (!o.contains(key)) return std::nullopt;
            const auto& p = o[key];
            WindowPace w;
            w.gone = p.at("gone").get<double>();
            w.used = p.at("used").get<double>();
            w.at = Time::fromMillis(p.at("at").get<int64_t>());
            w.refillsAt = Time::fromMillis(p.at("refillsAt").get<int64_t>());
            if (p.contains("runsOutAt"))
                w.runsOutAt = Time::fromMillis(p["runsOutAt"].get<int64_t>());
            return w;
        };
        s.pace.session = pace("paceSession");
        s.pace.week = pace("paceWeek");
        if (o.contains("extra")) {
            const auto& e = o["extra"];
            s.extra =
                ExtraUsage{optionalNumber(e, "monthlyLimit"), optionalNumber(e, "usedCredits"),
                           optionalNumber(e, "utilization")};
        }
        return s;
    } catch (const nlohmann::json::exception&) {
        // Whatever was filled in before the failure is dropped, so a caller gets a whole state or
        // none.
        return std::nullopt;
    }
}

} // namespace StatusLine

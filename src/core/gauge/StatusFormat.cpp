/*
 * Fills a status line template from a gauge state, and builds the default coloured line for Claude
 * Code. render cuts the template with split, asks field for each name and drops the separators of
 * fields that come back empty. check is the step that reports mistakes and belongs before render:
 * render itself takes an unknown field as one without a value and an unclosed brace as plain text.
 * claudeCodeLine uses no template and joins its own parts.
 */
#include "core/gauge/StatusFormat.hpp"

#include "core/gauge/Format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Literal text and fields, in template order; fields are the odd ones.
std::vector<std::string_view> split(std::string_view t) {
    // The views point into the template, which must outlive them. "{session} · {week}" gives "",
    // "session", " · ", "week" and "".
    std::vector<std::string_view> out;
    size_t at = 0;
    for (;;) {
        const size_t open = t.find('{', at);
        if (open == std::string_view::npos) break;
        const size_t close = t.find('}', open);
        if (close == std::string_view::npos) break;
        out.push_back(t.substr(at, open - at));
        out.push_back(t.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    // The rest is added even when empty, so the count is odd and the last part is text, which
    // render relies on. An unclosed '{' ends up here as it stands.
    out.push_back(t.substr(at));
    return out;
}

bool known(std::string_view name) {
    return std::find(std::begin(StatusFormat::kFields), std::end(StatusFormat::kFields), name) !=
           std::end(StatusFormat::kFields);
}

std::string percent(double fraction) {
    return Format::roundedPercent(fraction) + "%";
}

// Red below Gauge::kLowFraction, yellow from there to just under half, green from half up.
const char* colourOf(double fractionLeft) {
    if (fractionLeft < Gauge::kLowFraction) return "\033[31m";
    if (fractionLeft < 0.5) return "\033[33m";
    return "\033[32m";
}

std::string paint(const std::string& text, double fractionLeft, bool color) {
    if (!color) return text;
    return colourOf(fractionLeft) + text + "\033[0m";
}

} // namespace

namespace StatusFormat {

// Reports the first mistake only. The position counts bytes from 1, so "ab{x" names character 3; a
// '}' with no '{' before it is plain text.
std::optional<std::string> check(std::string_view tmpl) {
    size_t at = 0;
    for (;;) {
        const size_t open = tmpl.find('{', at);
        if (open == std::string_view::npos) return std::nullopt;
        const size_t close = tmpl.find('}', open);
        if (close == std::string_view::npos)
            return "a '{' without its '}' at character " + std::to_string(open + 1);
        const std::string_view name = tmpl.substr(open + 1, close - open - 1);
        if (!known(name)) {
            std::string all;
            for (const char* f : kFields)
                all += std::string(all.empty() ? "" : " ") + "{" + f + "}";
            return "unknown field {" + std::string(name) + "} (the fields: " + all + ")";
        }
        at = close + 1;
    }
}

// `in` may be null, in which case the model, context and cost are empty. An empty result is also
// what tells render to leave the field out, so a value must never be an empty string with a
// meaning.
std::string field(std::string_view name, const GaugeState& s, const ClaudeCodeStatus* in) {
    const bool known = !s.noData;
    if (name == "session") return known ? percent(s.fraction) : "";
    if (name == "week") return s.weekFraction ? percent(*s.weekFraction) : "";
    if (name == "session_reset") return known && s.resetSeconds ? fmtLong(*s.resetSeconds) : "";
    if (name == "week_reset") return s.weekResetSeconds ? fmtLong(*s.weekResetSeconds) : "";
    if (name == "binding") {
        // The index is checked against the list before use, so a state whose binding does not fit
        // its limits prints nothing.
        if (!s.binding || *s.binding >= s.limits.size()) return "";
        const GaugeLimit& b = s.limits[*s.binding];
        return b.name + " " + percent(b.fraction);
    }
    if (name == "model") return !in ? "" : !in->modelName.empty() ? in->modelName : in->modelId;
    if (name == "context")
        return in && in->contextUsed ? Format::roundedInteger(*in->contextUsed) + "%" : "";
    if (name == "cost") {
        if (!in || !in->costUSD) return "";
        char buf[64];
        // The clamp bounds the length: 1e12 with two decimals fits the buffer easily, while a huge
        // double would print hundreds of digits and be cut off.
        std::snprintf(buf, sizeof buf, "$%.2f", std::clamp(*in->costUSD, -1e12, 1e12));
        return buf;
    }
    if (name == "pace") {
        // The limit that runs out first, else how the session goes.
        for (const auto& p : {s.pace.session, s.pace.week})
            if (p && p->runsOutAt) return Paces::text(*p);
        // Reached when neither window has a time at which it runs out; a week's pace alone then
        // gives nothing.
        return s.pace.session ? Paces::text(*s.pace.session) : "";
    }
    if (name == "source") {
        if (s.noData) return "";
        if (!s.live) return "estimate";
        return s.liveFrom == LiveSource::claudeCode ? "claude-code" : "service";
    }
    return "";
}

std::string render(std::string_view tmpl, const GaugeState& s, const ClaudeCodeStatus* in) {
    const std::vector<std::string_view> parts = split(tmpl);
    // A single part means no complete field, so the template is returned unchanged.
    if (parts.size() == 1) return std::string(tmpl);
    std::string out(parts.front());
    bool any = false;
    // Steps over the odd places, where the field names are. With "{session} · {week}" and no week
    // the result is "71%", and with no session it is "74%", as the separator is added only between
    // two shown values.
    for (size_t i = 1; i + 1 < parts.size(); i += 2) {
        const std::string value = field(parts[i], s, in);
        if (value.empty()) continue;
        // The separator before a field is the text since the field before it.
        if (any) out += parts[i - 1];
        out += value;
        any = true;
    }
    out += parts.back();
    return out;
}

// Each part is painted by itself, so the dots between them keep the terminal's own colour.
std::string claudeCodeLine(const GaugeState& s, const ClaudeCodeStatus& in, bool color) {
    std::vector<std::string> parts;
    // The week binding shows in its place; any other limit goes first.
    if (const GaugeLimit* b = s.otherBinding(); b && b->kind != LimitKind::week) {
        std::string t = b->shortName + " " + percent(b->fraction);
        // The refill time is added only once this limit is spent; until then the percentage stands
        // alone.
        if (Limits::spent(*b) && b->resetSeconds) t += " \u21bb" + fmtLong(*b->resetSeconds);
        parts.push_back(paint(t, b->fraction, color));
    }
    if (!s.noData) {
        std::string t = "S " + percent(s.fraction);
        if (s.resetSeconds) t += " \u21bb" + fmtLong(*s.resetSeconds);
        if (!s.live) t += " est";
        parts.push_back(paint(t, s.fraction, color));
    }
    if (s.weekFraction)
        parts.push_back(paint("W " + percent(*s.weekFraction), *s.weekFraction, color));
    // The figure shown is context used, but the colour goes by what is left: 42 used is painted as
    // 0.58, green. The clamp affects the colour only, not the number.
    if (in.contextUsed)
        parts.push_back(paint("ctx " + Format::roundedInteger(*in.contextUsed) + "%",
                              1 - std::clamp(*in.contextUsed, 0.0, 100.0) / 100, color));
    if (parts.empty()) return "--";
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
    return out;
}

} // namespace StatusFormat

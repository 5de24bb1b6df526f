/*
 * Turns the JSON that Claude Code pipes to a status-line command into a ClaudeCodeStatus.
 * readInput collects the raw bytes under a deadline and a size limit, and parse then picks out the
 * fields. The small helpers in between treat a missing member and one of the wrong type alike, so
 * one odd field does not cost the rest.
 */
#include "core/service/ClaudeCodeStatus.hpp"

#include "core/system/Clock.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// The pointer leads into `o` and is good only while `o` lives unchanged. A member that is JSON
// null still gives a pointer; the type checks of text() and number() then count it as absent.
const json* member(const json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Drops single bytes, not whole escape sequences: an ESC before "[31mOpus" goes, and "[31mOpus"
// stays as plain text. Bytes from 0x80 up are kept, so UTF-8 is not broken.
std::string text(const json& o, const char* key) {
    const json* v = member(o, key);
    if (!v || !v->is_string()) return {};
    std::string s;
    // Shown in a terminal's status bar: no control characters from outside.
    for (const char c : v->get_ref<const std::string&>())
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) s += c;
    return s;
}

std::optional<double> number(const json& o, const char* key) {
    const json* v = member(o, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// {"used_percentage": 23.5, "resets_at": 1767420000}: the reset in Unix seconds.
std::optional<LiveLimit> window(const json& limits, const char* key, LimitKind kind) {
    const json* w = member(limits, key);
    if (!w) return std::nullopt;
    const auto used = number(*w, "used_percentage");
    const auto reset = number(*w, "resets_at");
    // Within what a time point holds, in whole milliseconds.
    if (!used || !reset || *reset <= 0 || *reset > 1e13) return std::nullopt;
    LiveLimit l;
    l.kind = kind;
    l.utilization = *used;
    // The service's seconds become milliseconds: 1767420000 is passed on as 1767420000000.
    l.resetsAt = Time::fromMillis(static_cast<int64_t>(*reset * 1000));
    return l;
}

} // namespace

std::optional<ClaudeCodeStatus> ClaudeCodeStatus::parse(std::string_view input) {
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // tests.
    const json doc = json::parse(input.begin(), input.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    ClaudeCodeStatus s;
    if (const json* limits = member(doc, "rate_limits")) {
        LiveUsage u;
        if (auto l = window(*limits, "five_hour", LimitKind::session)) u.limits.push_back(*l);
        if (auto l = window(*limits, "seven_day", LimitKind::week)) u.limits.push_back(*l);
        // rateLimits stays empty unless at least one window was complete, so a set value has a
        // limit in it.
        if (!u.limits.empty()) s.rateLimits = std::move(u);
    }
    if (const json* model = member(doc, "model")) {
        s.modelId = text(*model, "id");
        s.modelName = text(*model, "display_name");
    }
    if (const json* context = member(doc, "context_window"))
        s.contextUsed = number(*context, "used_percentage");
    if (const json* cost = member(doc, "cost")) s.costUSD = number(*cost, "total_cost_usd");
    s.sessionId = text(doc, "session_id");
    s.transcriptPath = text(doc, "transcript_path");
    s.currentDir = text(doc, "cwd");
    if (const json* ws = member(doc, "workspace")) {
        // Comes after "cwd" on purpose: the workspace's folder wins when it is given, and "cwd"
        // remains the fallback.
        if (const std::string d = text(*ws, "current_dir"); !d.empty()) s.currentDir = d;
        s.projectDir = text(*ws, "project_dir");
    }
    return s;
}

std::string ClaudeCodeStatus::readInput(int fd, std::chrono::milliseconds wait, size_t limit) {
    if (fd < 0 || ::isatty(fd)) return {};
    const Clock& clock = Clock::system();
    const SteadyPoint end = clock.steady() + wait;
    std::string out;
    char buf[8192];
    for (;;) {
        // The time left is worked out anew on each round, so a writer that trickles bytes cannot
        // stretch the wait. When it runs out, what has come so far is returned, even if the object
        // is not complete.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - clock.steady()).count();
        if (left <= 0) break;
        // Waiting in poll() first keeps read() from blocking past the deadline on a descriptor in
        // blocking mode.
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & POLLNVAL)) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break; // the end, or an error
        out.append(buf, static_cast<size_t>(n));
        // Gives up everything rather than a cut-off part, which would not parse. Exactly `limit`
        // bytes are still accepted.
        if (out.size() > limit) return {}; // no status line's input is this large
    }
    return out;
}

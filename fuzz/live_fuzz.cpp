// The endpoint's answer all the way to what is shown: the response parser, the gauge, the
// texts beside the icon and spoken, the tooltip and status-bar JSON, the --live-test lines, the
// refill rule and the notices of the other limits.
#include "FuzzCheck.hpp"
#include "core/gauge/Gauge.hpp"
#include "core/gauge/LimitNotice.hpp"
#include "core/gauge/LiveTestText.hpp"
#include "core/gauge/Readout.hpp"
#include "core/gauge/StatusFormat.hpp"
#include "core/gauge/StatusLine.hpp"
#include "core/service/ClaudeCodeStatus.hpp"
#include "core/service/LiveUsage.hpp"

#include <cmath>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // The same bytes as Claude Code's status-line input, and as a template.
    if (const auto in = ClaudeCodeStatus::parse(body)) {
        GaugeState g;
        if (in->rateLimits)
            g = Gauge::compute(std::nullopt, in->rateLimits, 1, "PRO",
                               Time::fromMillis(1'750'000'000'000), in->modelId);
        (void)StatusFormat::claudeCodeLine(g, *in, true);
        (void)StatusLine::line(g, &*in, "{session} {model} {context} {cost} {pace}", true, false);
    }
    if (!StatusFormat::check(body)) (void)StatusFormat::render(body, GaugeState{}, nullptr);
    const auto live = LiveUsageClient::parseResponse(200, body);
    const TimePoint now = Time::fromMillis(1'750'000'000'000);
    (void)liveTestText(live, now, {}, "claude-fable-5");
    if (!live || live->limits.empty()) return 0;
    UsageBlock block;
    block.start = now - std::chrono::hours(1);
    block.end = now + std::chrono::hours(4);
    block.used = 1'000'000;
    block.lastActivity = now;
    block.perModel = {{"claude-opus-4", 1'000'000}};
    block.isActive = true;
    block.lastModel = "claude-opus-4";
    const GaugeState s = Gauge::compute(block, live, 15'000'000, "PRO", now);
    FUZZ_CHECK(s.live);
    FUZZ_CHECK(!(s.fraction < 0));
    FUZZ_CHECK(s.tankFraction() >= 0 && s.tankFraction() <= 1);
    FUZZ_CHECK(!s.binding || *s.binding < s.limits.size());
    FUZZ_CHECK(StatusLine::decode(StatusLine::encode(s)) == s);
    (void)StatusLine::json(s);
    (void)Readout::tooltipLines(s, true);
    for (const bool weekly : {false, true}) (void)Readout::percentReadout(s, weekly);
    (void)Readout::a11yReadout(s);
    for (const bool on : {false, true})
        for (const TimePoint marker : {TimePoint(), now + std::chrono::hours(3), now})
            (void)Refill::check(s, on, marker, now), (void)LimitNotice::check(s, on, marker, now);
    return 0;
}

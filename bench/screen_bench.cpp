// Each screen painted with the full panel into a 360 x 660 design at two pixels per unit,
// beside the floor of 21,120 plain fillRect calls of the dots' size.
#include "BenchSupport.hpp"
#include "gfx/Screens.hpp"

#include <benchmark/benchmark.h>

namespace {

// At 2.5 units per dot this is 300 / 2.5 = 120 columns by 440 / 2.5 = 176 rows, the same grid and
// origin that BM_FillRectFloor uses. Change them together, or the floor no longer matches the
// screens.
const QRectF kLcd(30, 66, 300, 440);

// One image, made on first use and shared by the benchmarks, so its allocation is not part of each
// frame. Nothing here clears it: a frame is painted over whatever the last one left.
QImage& target() {
    static QImage img(720, 1320, QImage::Format_ARGB32_Premultiplied);
    return img;
}

void BM_FillRectFloor(benchmark::State& state) {
    QImage& img = target();
    for (auto _ : state) {
        // The painter is made inside the loop because its destructor ends the painting, and an
        // image takes only one active painter at a time. Its setup is thus part of the measured
        // time.
        QPainter p(&img);
        p.scale(2, 2);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor c(30, 34, 41);
        // The dots are 3.1 wide at a pitch of 2.5, so neighbours overlap by 0.6. The last column
        // starts at 30 + 2.5 * 119 = 327.5.
        for (int y = 0; y < 176; ++y)
            for (int x = 0; x < 120; ++x)
                p.fillRect(QRectF(30 + 2.5 * x, 66 + 2.5 * y, 3.1, 3.1), c);
    }
}
BENCHMARK(BM_FillRectFloor)->Unit(benchmark::kMicrosecond);

GaugeState sample() {
    return benchsupport::sampleState();
}

// The shared loop of the screen benchmarks: it makes a new canvas for each frame and hands draw to
// drawPanel. What draw itself builds is timed, while what the caller prepares beforehand is not.
template <class Draw> void panel(benchmark::State& state, const Theme& theme, Draw draw) {
    QImage& img = target();
    for (auto _ : state) {
        gfx::Canvas cv(img, 2);
        gfx::drawPanel(cv, kLcd, theme, draw);
    }
}

// Every dot lit: the most a screen can paint, with the panel around it.
void BM_AllDots(benchmark::State& state) {
    const QColor c(30, 34, 41);
    panel(state, Theme::pager(), [&](const gfx::LCD& l) { l.dotBlock(0, 0, 120, 176, c); });
}
BENCHMARK(BM_AllDots)->Unit(benchmark::kMicrosecond);

void BM_Gauge(benchmark::State& state) {
    // sample() runs inside the lambda, so building the state, with its strings and model list,
    // counts towards the time. BM_Stats and BM_Settings prepare their data outside it.
    panel(state, Theme::pager(),
          [](const gfx::LCD& l) { gfx::drawGaugeScreen(l, sample(), Theme::pager(), true); });
}
BENCHMARK(BM_Gauge)->Unit(benchmark::kMicrosecond);

void BM_GaugeOP1(benchmark::State& state) {
    panel(state, Theme::op1(),
          [](const gfx::LCD& l) { gfx::drawGaugeScreenOP1(l, sample(), Theme::op1(), true); });
}
BENCHMARK(BM_GaugeOP1)->Unit(benchmark::kMicrosecond);

void BM_GaugeLarge(benchmark::State& state) {
    panel(state, Theme::pager(),
          [](const gfx::LCD& l) { gfx::drawGaugeLargeScreen(l, sample(), Theme::pager(), true); });
}
BENCHMARK(BM_GaugeLarge)->Unit(benchmark::kMicrosecond);

// Only the plan and the per-model list are filled in; the other fields keep their defaults. The
// pages run are 0, 1 and 2.
void BM_Stats(benchmark::State& state) {
    StatsData d;
    d.plan = "MAX5";
    d.perModel = sample().perModel;
    const int page = static_cast<int>(state.range(0));
    panel(state, Theme::pager(),
          [&](const gfx::LCD& l) { gfx::drawStatsScreen(l, d, Theme::pager(), page); });
}
BENCHMARK(BM_Stats)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Settings(benchmark::State& state) {
    const std::vector<SettingRow> rows = {
        {"PLAN", "AUTO MAX5", false}, {"TANK", "50.0M", true},    {"AUTO TANK", "NO LIVE", false},
        {"WINDOW", "5H", true},       {"CACHE", "OFF", false},    {"MENU 7D", "OFF", false},
        {"NOTIFY", "OFF", false},     {"BIG TEXT", "OFF", false}, {"THEME", "PAGER", false}};
    panel(state, Theme::pager(),
          [&](const gfx::LCD& l) { gfx::drawSettingsScreen(l, rows, 3, Theme::pager(), true); });
}
BENCHMARK(BM_Settings)->Unit(benchmark::kMicrosecond);

// A non-reflective theme: the glowing fill casts its shadow every frame.
void BM_GaugeWithGlow(benchmark::State& state) {
    // The same drawGaugeScreen call as BM_Gauge with only the theme changed, so the two can be
    // compared directly; BM_GaugeOP1 uses this theme with a different drawing function.
    panel(state, Theme::op1(),
          [](const gfx::LCD& l) { gfx::drawGaugeScreen(l, sample(), Theme::op1(), true); });
}
BENCHMARK(BM_GaugeWithGlow)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

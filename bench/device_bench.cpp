// One full drawDevice per theme at full size and compact, two pixels per unit. The blurred
// board is made on the first frame and comes from its store after that.
#include "BenchSupport.hpp"
#include "gfx/Device.hpp"

#include <benchmark/benchmark.h>

namespace {

GaugeState sample() {
    return benchsupport::sampleState();
}

void BM_Device(benchmark::State& state) {
    const Theme& theme = Theme::all()[size_t(state.range(0))];
    const bool compact = state.range(1) != 0;
    gfx::DeviceLook look;
    look.state = sample();
    look.theme = theme;
    look.compact = compact;
    look.displayFraction = 0.62;
    QImage img(compact ? 560 : 720, compact ? 800 : 1320, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        gfx::Canvas cv(img, 2);
        gfx::drawDevice(cv, look);
    }
    state.SetLabel(theme.id + (compact ? " compact" : " full"));
}
BENCHMARK(BM_Device)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

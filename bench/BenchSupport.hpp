#pragma once

#include "core/gauge/Gauge.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchsupport {

// The generated projects folder the benchmark reads, from DRAMWELL_CORPUS.
inline std::string corpus() {
    const char* c = std::getenv("DRAMWELL_CORPUS");
    return c ? c : "";
}

// Runs the registered benchmarks once a corpus is named.
inline int runWithCorpus(int argc, char** argv) {
    if (corpus().empty()) {
        std::fprintf(stderr, "set DRAMWELL_CORPUS to a generated projects folder\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// The state the previews show.
inline GaugeState sampleState() {
    GaugeState s;
    s.fraction = 0.62;
    s.used = 760000;
    s.budget = 2000000;
    s.plan = "MAX5";
    s.resetSeconds = 9245;
    s.perModel = {{"OPUS", 520000}, {"SONNET", 240000}};
    s.live = true;
    s.weekFraction = 0.96;
    s.weekResetSeconds = 280800;
    return s;
}

} // namespace benchsupport

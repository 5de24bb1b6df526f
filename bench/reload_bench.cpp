// UsageCache::reload on a generated corpus: unchanged, and with 1 MB appended, beside the floor
// of listing and stat-ing the tree; then as the running program reloads while it watches the
// folder: after one appended line it was told of, and with nothing written.
//   DRAMWELL_CORPUS=/path/to/projects reload_bench
#include "BenchSupport.hpp"
#include "core/usage/LogFiles.hpp"
#include "core/usage/UsageCache.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using benchsupport::corpus;

const TimePoint kNow = Time::fromMillis(1767225600000 + 86400000LL * 40);
const auto kDay = Time::localDay(kNow);

// The last ordinary session file of some size (not the huge one): where new lines go.
std::string ordinarySession() {
    std::vector<LogFile> files;
    LogFiles::list(corpus(), files);
    std::string target;
    for (const auto& f : files)
        if (f.path.find("huge") == std::string::npos && f.size > (200u << 10)) target = f.path;
    return target;
}

void BM_ListAndStatFloor(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<LogFile> files;
        LogFiles::list(corpus(), files);
        benchmark::DoNotOptimize(files.data());
    }
}
BENCHMARK(BM_ListAndStatFloor)->Unit(benchmark::kMillisecond);

void BM_ReloadUnchanged(benchmark::State& state) {
    UsageCache cache;
    cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second);
    cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second); // past any racy stamps
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second));
    const auto st = cache.lastStats();
    state.counters["reused"] = static_cast<double>(st.reused);
    state.counters["read"] = static_cast<double>(st.appended + st.rescanned);
}
BENCHMARK(BM_ReloadUnchanged)->Unit(benchmark::kMillisecond);

// Appends 1 MB of complete lines to one ordinary session file before each reload.
void BM_ReloadAfter1MBAppended(benchmark::State& state) {
    const std::string target = ordinarySession();
    std::string chunk;
    {
        // Whole lines taken from the file itself: realistic content, newest timestamps aside.
        std::ifstream in(target, std::ios::binary);
        std::string l;
        while (chunk.size() < (1u << 20) && std::getline(in, l)) {
            chunk += l;
            chunk += '\n';
        }
        // New lines carry new times, as a live session's do.
        for (size_t p = 0; (p = chunk.find("\"timestamp\":\"", p)) != std::string::npos; p += 36)
            chunk.replace(p + 13, 24, "2027-01-01T00:00:00.000Z");
    }
    UsageCache cache;
    cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second);
    const std::string backup = target + ".bench-orig";
    std::filesystem::copy_file(target, backup, std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(target, std::ios::binary | std::ios::app) << chunk;
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second));
    }
    std::filesystem::rename(backup, target);
    const auto st = cache.lastStats();
    state.counters["appended"] = static_cast<double>(st.appended);
    state.counters["rescanned"] = static_cast<double>(st.rescanned);
    state.counters["rebuilt"] = st.rebuilt;
}
BENCHMARK(BM_ReloadAfter1MBAppended)->Unit(benchmark::kMillisecond)->Iterations(20);

// One usage line appended to an ordinary session file, the reload told which file it was.
void BM_ReloadAfterOneLineWatched(benchmark::State& state) {
    const std::string target = ordinarySession();
    const std::string line =
        R"({"type":"assistant","timestamp":"2027-01-01T00:00:00.000Z","requestId":"req_b",)"
        R"("message":{"id":"msg_b","model":"claude-sonnet-4-5","usage":{"input_tokens":7,)"
        R"("output_tokens":3}}})"
        "\n";
    UsageCache cache;
    cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second);
    const std::string backup = target + ".bench-orig";
    std::filesystem::copy_file(target, backup, std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::string> written = {target};
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(target, std::ios::binary | std::ios::app) << line;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second, &written));
    }
    std::filesystem::rename(backup, target);
    const auto st = cache.lastStats();
    state.counters["appended"] = static_cast<double>(st.appended);
    state.counters["listed"] = st.listed;
}
BENCHMARK(BM_ReloadAfterOneLineWatched)->Unit(benchmark::kMillisecond)->Iterations(50);

// The timed reload while the folder is watched and nothing was written.
void BM_ReloadQuietWatched(benchmark::State& state) {
    UsageCache cache;
    cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second);
    cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second); // past any racy stamps
    const std::vector<std::string> none;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cache.reload(corpus(), true, 5, kNow, kDay.first, kDay.second, &none));
    state.counters["listed"] = cache.lastStats().listed;
}
BENCHMARK(BM_ReloadQuietWatched)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithCorpus(argc, argv);
}

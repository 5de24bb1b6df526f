// Store::plan with planID "auto" over a 100 MB ~/.claude.json, unchanged and changed,
// beside the floor of one stat().
#include "core/settings/Store.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The static makes mkdtemp run once, so each later call returns the same folder. mkdtemp
// overwrites the six X characters in place, which is why it gets the string's writable data.
std::string dir() {
    static const std::string d = [] {
        std::string t = "/tmp/dramwell-store-bench-XXXXXX";
        mkdtemp(t.data());
        return t;
    }();
    return d;
}

std::string config() {
    return dir() + "/claude.json";
}

// Projects with long histories, as heavy users have them; the account comes last.
void writeConfig(size_t megabytes) {
    FILE* f = std::fopen(config().c_str(), "wb");
    std::fputs("{\"numStartups\":412,\"projects\":{", f);
    size_t written = 0;
    // The size is checked between whole projects, so the JSON stays well formed and the file ends
    // slightly over the target: 100 gives 100 << 20 = 104,857,600 bytes, plus the rest of the last
    // project.
    for (int p = 0; written < megabytes << 20; ++p) {
        std::string s = p ? "," : "";
        s += "\"/home/u/proj";
        s += std::to_string(p);
        s += "\":{\"allowedTools\":[],\"history\":[";
        for (int h = 0; h < 50; ++h) {
            s += h ? "," : "";
            s += "{\"display\":\"fix the failing test in module ";
            s += std::to_string(h);
            s += " and r\\u00e9sum\\u00e9 \\\"quoted\\\" text\",\"pastedContents\":{}}";
        }
        s += "],\"lastCost\":0.1234,\"hasTrustDialogAccepted\":true}";
        std::fwrite(s.data(), 1, s.size(), f);
        written += s.size();
    }
    // This tier is what BM_PlanUnchanged expects to come back as "max5"; change both together.
    std::fputs("},\"oauthAccount\":{\"organizationRateLimitTier\":\"default_claude_max_5x\"}}", f);
    std::fclose(f);
}

// Moves the access and modification times without touching the content, so a file can look changed
// while its plan stays the same.
void setTime(long seconds) {
    const timeval tv[2] = {{seconds, 0}, {seconds, 0}};
    utimes(config().c_str(), tv);
}

// Built on first use and then shared, so what it remembers of the file carries over from one
// benchmark to the next.
Store& store() {
    static Store s(Store::Locations{dir() + "/settings.json", config(), dir() + "/projects"});
    return s;
}

void BM_StatFloor(benchmark::State& state) {
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(::stat(config().c_str(), &st));
}
BENCHMARK(BM_StatFloor);

void BM_PlanUnchanged(benchmark::State& state) {
    setTime(1700000000);
    // utimes sets the modification time back but stamps the inode's change time with the present,
    // hence the wait.
    sleep(1); // past the window in which a fresh change is not trusted
    // An untimed call takes the first read after the new stamp, leaving the loop with the
    // unchanged case.
    store().plan();
    for (auto _ : state) benchmark::DoNotOptimize(store().plan());
    if (store().plan().id != "max5") state.SkipWithError("wrong plan");
}
BENCHMARK(BM_PlanUnchanged);

void BM_PlanChanged(benchmark::State& state) {
    // Counts up from below BM_PlanUnchanged's 1700000000, so the five iterations use 1600000001 to
    // 1600000005 and none repeats a stamp already seen.
    long t = 1600000000;
    for (auto _ : state) {
        setTime(++t); // a new stamp: the file must be read again
        benchmark::DoNotOptimize(store().plan());
    }
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(config())) *
                            state.iterations());
}
BENCHMARK(BM_PlanChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The config is written before any benchmark runs, since all of them stat or read it, and this
    // stays outside the measured time.
    writeConfig(100);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(dir());
    return 0;
}

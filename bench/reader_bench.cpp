// UsageReader::load on a generated corpus, beside the floor of merely reading its bytes.
//   DRAMWELL_CORPUS=/path/to/projects reader_bench
#include "BenchSupport.hpp"
#include "core/usage/LogFiles.hpp"
#include "core/usage/UsageReader.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using benchsupport::corpus;

// The worker body for BM_ReadFloor. All threads share next, and each fetch_add claims one index,
// so no file is read twice: with three files and two threads, 0, 1 and 2 are read, and 3 and 4 end
// the two loops. buf must not be empty, since a read of zero bytes returns 0 and looks like the
// end of the file.
uint64_t readAll(const std::vector<LogFile>& files, std::atomic<size_t>& next,
                 std::vector<char>& buf) {
    uint64_t bytes = 0;
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
        const int fd = open(files[i].path.c_str(), O_RDONLY | O_CLOEXEC);
        // A file that can't be opened is left out of the byte count and the thread moves on to the
        // next index.
        if (fd < 0) continue;
        for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;)
            bytes += static_cast<uint64_t>(n);
        close(fd);
    }
    return bytes;
}

// The floor: list the tree, then read() every file into a reused buffer, doing nothing else.
void BM_ReadFloor(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::vector<LogFile> files;
        LogFiles::list(corpus(), files);
        std::atomic<size_t> next{0};
        std::atomic<uint64_t> total{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                std::vector<char> buf(1 << 20);
                total += readAll(files, next, buf);
            });
        // The threads hold references to files, next and total, so they must end before total is
        // read and before this iteration's locals go away.
        for (auto& t : pool) t.join();
        bytes = total;
    }
    // bytes is the last pass's sum, so the product assumes that the corpus keeps its size between
    // passes.
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
// The reading happens in the pool's threads, which the main thread's CPU time would miss, so wall
// time is used.
BENCHMARK(BM_ReadFloor)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        auto entries = UsageReader::load(corpus(), true);
        n = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithCorpus(argc, argv);
}

// From a usage line appended to a log to the model's update that counts it, over the corpus
// named by DRAMWELL_CORPUS (a projects folder). The line goes to a file of its own in a folder
// of its own, removed afterwards.
#include "BenchSupport.hpp"
#include "app/AppModel.hpp"
#include "core/settings/Store.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// gmtime gives UTC, as the Z suffix requires. The time has whole seconds only, so the milliseconds
// are a fixed 000.
std::string nowIso() {
    const std::time_t t = std::time(nullptr);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&t));
    return buf;
}

void BM_AppendToUpdate(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / "dramwell-update-bench";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the settings are complete on
    // disk before the Store below is constructed with their path.
    std::ofstream(dir + "/settings.json")
        << R"({"apiBaseURL":"http://127.0.0.1:9","projectsPath":")" << benchsupport::corpus()
        << "\"}";
    const std::string folder = benchsupport::corpus() + "/zz-update-bench";
    std::filesystem::create_directories(folder);
    const std::string log = folder + "/live.jsonl";
    // Creates the log empty before the model starts and drops lines left by an interrupted run, so
    // each timed write appends to an existing file.
    std::ofstream(log, std::ios::trunc).flush();
    {
        // The inner block ends the model, then the store it refers to, before the folders they use
        // are removed.
        Store store({dir + "/settings.json", dir + "/claude.json", dir + "/projects"});
        AppModel model(store, Clock::system());
        model.start();
        // Waits for the first load. Without it, the corpus's own tokens could arrive during the
        // first iteration and pass for the appended line.
        while (model.reloadsDelivered() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        int n = 0;
        for (auto _ : state) {
            const int64_t before = model.lifetimeTokens();
            QElapsedTimer t;
            t.start();
            // Each line gets new ids, req_bench1 with msg_bench1 and so on, so that it is not
            // taken for a copy of an earlier response. Using ++n and then n in one chain relies on
            // C++17's left-to-right order for <<. The stream closes with the statement, so the
            // line is written out before the wait starts.
            std::ofstream(log, std::ios::app)
                << R"({"type":"assistant","timestamp":")" << nowIso()
                << R"(","requestId":"req_bench)" << ++n << R"(","message":{"id":"msg_bench)" << n
                << R"(","model":"claude-sonnet-4-5","usage":{"input_tokens":7,"output_tokens":3}}})"
                << "\n";
            // Events must be processed here for the update to be delivered. After 20 seconds the
            // wait gives up, and that time is recorded as the sample.
            while (model.lifetimeTokens() == before && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        }
        state.counters["watching"] = model.watching();
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AppendToUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    // The application object must exist before the model runs and events are processed.
    QCoreApplication app(argc, argv);
    return benchsupport::runWithCorpus(argc, argv);
}

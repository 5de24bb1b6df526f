// From the click on the tray icon to the popup's first painted frame: the shell's own
// toggle, the window's placement and mapping, and the device's first full paint. Runs in a
// desktop session (tests/e2e/session.sh).
#include "app/AppModel.hpp"
#include "app/Shell.hpp"
#include "core/settings/Store.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Notes when the device has finished painting.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || !o->inherits("DeviceView")) return false;
        o->event(e); // the paint itself, then it counts as done
        painted = true;
        return true;
    }
};

void BM_ClickToFirstPaint(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / "dramwell-popup-bench";
    std::filesystem::create_directories(dir);
    Store store({dir + "/settings.json", dir + "/claude.json", dir + "/projects"});
    AppModel model(store, Clock::system());
    Shell shell(store, model);
    shell.start();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer t;
        t.start();
        shell.togglePopup();
        while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        shell.togglePopup();  // closes
        QElapsedTimer settle; // the guard against a click that just closed it
        settle.start();
        while (settle.elapsed() < 350) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&watch);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ClickToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "Status.hpp"

#include "app/session/StatusClient.hpp"
#include "core/gauge/ClaudeCodeLive.hpp"
#include "core/gauge/Reload.hpp"
#include "core/gauge/StatusLine.hpp"
#include "core/service/ClaudeCodeStatus.hpp"
#include "core/service/LiveShare.hpp"
#include "core/settings/Store.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Note.hpp"
#include "core/system/StdOut.hpp"
#include "core/system/Terminal.hpp"
#include "core/usage/FolderWatch.hpp"
#include "core/usage/Worker.hpp"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

// How long a single "--status" may take in all: a status line runs it at every prompt.
constexpr std::chrono::milliseconds kOneShotBudget{900};
constexpr int kAskTrayMs = 400;
constexpr std::chrono::milliseconds kLeastAsk{250};

// The gauge worked out here, without the tray application. The live reading is the one all
// processes share (LiveShare): a single run asks the endpoint only when the shared reading is
// due, within what is left of its budget; a watching run asks on a thread of its own, so that
// no request holds up a line.
class LocalGauge {
public:
    // `watching`: a long run, which says why the logs cannot be watched.
    explicit LocalGauge(bool watching)
        : store_(Store::userLocationsReadOnly()), cachePath_(store_.locations().liveCache),
          askEndpoint_(store_.get(Settings::liveSource) != "claude-code"),
          tellWatchProblems_(watching) {
        store_.setNoticeHandler(noteOnStderr);
        if (const std::string& summary = store_.locations().logSummary; !summary.empty())
            cache_.keepSummary(summary, noteOnStderr);
        // A single run reads once: it needs no watch, and its end hands all memory back.
        cache_.setHandsBackMemory(watching);
        if (watching) {
            rewatch();
            asker_ = std::make_unique<Worker>();
        }
    }
    ~LocalGauge() { stop_ = true; }

    // `deadline`: a single run's; none when watching.
    GaugeState state(std::optional<SteadyPoint> deadline) {
        const auto now = clock_.steady();
        // Watching, the whole folder is walked only now and then, in case an event was missed.
        const std::chrono::duration<double> period =
            watch_ && watch_->active()
                ? FolderWatch::kFullWalk
                : std::chrono::duration<double>(store_.get(Settings::refreshSeconds));
        if (!loaded_ || now - lastFull_ >= period || changes_.structural) {
            reload(std::nullopt);
            lastFull_ = now;
        } else if (changes_.any) {
            reload(std::move(changes_.files));
        }
        changes_ = {};
        if (!askEndpoint_) {
            live_ = LiveShare::current(cachePath_); // Claude Code's figures alone
        } else if (deadline) {
            live_ = askWithin(*deadline, cachePath_, api(), clock_);
        } else {
            watchLive();
        }
        if (live_.unshared() != toldUnshared_) {
            toldUnshared_ = live_.unshared();
            if (!toldUnshared_.empty())
                noteOnStderr("live readings cannot be shared with other Dramwell processes (" +
                             toldUnshared_ +
                             (deadline ? "); a single status line asks the service only where "
                                         "it can share what it learns"
                                       : "); this one keeps its own and asks no more often than "
                                         "they allow"));
        }
        return Reload::state(store_, block_, live_, clock_, logs_);
    }

    // Waits up to `ms` for the logs to change, or for `out` to hang up (false then); a burst
    // of writes is waited out as the model waits it out.
    bool wait(int ms, int out) {
        // A folder may have come (back): watch it, and read what it has now.
        if ((!watch_->active() || watch_->rootMoved() ||
             ClaudeDirs::distinctFolders(folders()) != watch_->roots()) &&
            rewatch())
            changes_.any = changes_.structural = true;
        pollfd p[2] = {{watch_->active() ? watch_->fd() : -1, POLLIN, 0}, {out, 0, 0}};
        if (::poll(p, 2, ms) <= 0) return true;
        if (p[1].revents) return false;
        const auto first = clock_.steady();
        watch_->drain(changes_);
        while (clock_.steady() - first<FolderWatch::kLongestWait&& ::poll(
                                     p, 1, static_cast<int>(FolderWatch::kSettle.count()))> 0)
            watch_->drain(changes_);
        return true;
    }

private:
    // Watches the logs; says once on stderr why they cannot be watched. Whether they are.
    bool rewatch() {
        watch_ = std::make_unique<FolderWatch>(folders());
        if (tellWatchProblems_ && !watch_->active() && watch_->problem() != watchProblem_)
            std::fprintf(stderr, "dramwell: %s\n",
                         watch_->fallbackMessage(store_.get(Settings::refreshSeconds)).c_str());
        watchProblem_ = watch_->active() ? std::string() : watch_->problem();
        return watch_->active();
    }

    std::vector<std::string> folders() const {
        return ClaudeDirs::logFolders(store_.get(Settings::projectsPath));
    }

public:
    // The shared hold, asked of the endpoint when due within what is left of `deadline`, but
    // never so little that a slow start (a loaded machine) could keep every call from asking.
    static LiveHold askWithin(SteadyPoint deadline, const std::string& cache,
                              const std::string& api, const Clock& clock) {
        const std::chrono::duration<double> left =
            std::max<SteadyPoint::duration>(deadline - clock.steady(), kLeastAsk);
        return LiveShare::askIfDue(cache, api, left.count(), clock);
    }

private:
    std::string api() const { return store_.get(Settings::apiBaseURL); }

    // Takes what the asking thread found, and sets it going again.
    void watchLive() {
        if (!askEndpoint_) {
            live_ = LiveShare::current(cachePath_);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(asked_->mu);
            if (asked_->hold) live_ = *std::exchange(asked_->hold, std::nullopt);
            if (asked_->busy) return;
            asked_->busy = true;
        }
        asker_->post(
            [cache = cachePath_, api = api(), &clock = clock_, stop = &stop_, asked = asked_] {
                LiveHold h = LiveShare::askIfDue(cache, api, Gauge::kLiveTimeoutSeconds, clock,
                                                 stop, &asked->own);
                std::lock_guard<std::mutex> lock(asked->mu);
                asked->hold = std::move(h);
                asked->busy = false;
            });
    }

    void reload(std::optional<std::vector<std::string>> only) {
        Reload::Request r = Reload::request(store_);
        r.onlyThese = std::move(only);
        const Reload::Result result = Reload::run(r, cache_, clock_);
        block_ = result.block;
        logs_ = result.logs;
        loaded_ = true;
    }

    const Clock& clock_ = Clock::system();
    Store store_;
    std::string cachePath_;
    bool askEndpoint_;
    UsageCache cache_;
    std::unique_ptr<FolderWatch> watch_;
    bool tellWatchProblems_;
    std::string watchProblem_;
    FolderWatch::Changes changes_;
    LiveHold live_;
    std::string toldUnshared_;
    std::optional<UsageBlock> block_;
    bool loaded_ = false;
    Reload::LogFacts logs_;
    SteadyPoint lastFull_;
    // What the asking thread found, handed over under the lock.
    struct Asked {
        std::mutex mu;
        std::optional<LiveHold> hold;
        bool busy = false;
        LiveHold own; // the asking thread's alone: paces it where the hold cannot be shared
    };
    std::shared_ptr<Asked> asked_ = std::make_shared<Asked>();
    std::atomic<bool> stop_{false}; // cuts a request short when the run ends
    std::unique_ptr<Worker> asker_; // last: joined first
};

// With Claude Code's own figures on the input, the line needs neither the tray nor the logs:
// the figures go into the shared hold, the endpoint is asked when due for what only it tells.
std::optional<GaugeState> fromClaudeCode(const ClaudeCodeStatus& cc, SteadyPoint deadline) {
    Store store(Store::userLocationsReadOnly());
    store.setNoticeHandler(noteOnStderr);
    const Clock& clock = Clock::system();
    auto live = ClaudeCodeLive::take(cc, store, clock);
    if (!live) return std::nullopt;
    if (live->askEndpoint)
        live->hold = LocalGauge::askWithin(deadline, store.locations().liveCache,
                                           store.get(Settings::apiBaseURL), clock);
    return Reload::state(store, std::nullopt, live->hold, clock, {}, cc.modelId);
}

} // namespace

int runStatus(int argc, char** argv, const CommandLine::Choice& choice) {
    const bool json = choice.json, watch = choice.watch;
    const auto deadline = Clock::system().steady() + kOneShotBudget;
    std::optional<ClaudeCodeStatus> input;
    if (!watch)
        input = ClaudeCodeStatus::parse(ClaudeCodeStatus::readInput(
            STDIN_FILENO, ClaudeCodeStatus::kInputWait, ClaudeCodeStatus::kInputLimit));
    const bool color = !Terminal::noColor();
    if (input)
        if (const auto s = fromClaudeCode(*input, deadline)) {
            const std::string line = StatusLine::line(*s, &*input, choice.format, json, color);
            return StdOut::line(line) ? 0 : 1;
        }
    QCoreApplication app(argc, argv); // for the session bus
    std::unique_ptr<LocalGauge> local;
    std::string last;
    for (;;) {
        GaugeState s;
        if (const auto remote = StatusClient::ask(watch ? 2000 : kAskTrayMs)) {
            s = *remote;
            local.reset(); // while the application runs, it does the reading
        } else {
            if (!local) local = std::make_unique<LocalGauge>(watch);
            s = local->state(watch ? std::nullopt : std::optional(deadline));
        }
        const std::string line =
            StatusLine::line(s, input ? &*input : nullptr, choice.format, json, color);
        if (line != last || !watch) {
            // A bar that went away leaves its pipe closed (EPIPE where SIGPIPE is ignored):
            // nobody reads on, so stop.
            if (!StdOut::line(line)) return 1;
            last = line;
        }
        if (!watch) return 0;
        if (local) {
            if (!local->wait(1000, STDOUT_FILENO)) return 1;
        } else {
            pollfd out{STDOUT_FILENO, 0, 0}; // only a hang-up or an error wakes it
            if (::poll(&out, 1, 1000) > 0) return 1;
        }
    }
}

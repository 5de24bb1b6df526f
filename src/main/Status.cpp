#include "Status.hpp"

#include "app/StatusService.hpp"
#include "core/ClaudeDirs.hpp"
#include "core/Clock.hpp"
#include "core/FolderWatch.hpp"
#include "core/Reload.hpp"
#include "core/StatusLine.hpp"
#include "core/Store.hpp"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

using std::chrono::steady_clock;

// The gauge worked out here, without the tray application.
class LocalGauge {
public:
    // `watching`: a long run, which says why the logs cannot be watched.
    explicit LocalGauge(bool watching) : store_(readOnly()), tellWatchProblems_(watching) {
        rewatch();
    }

    // With `allowLive`, the endpoint is asked when a reading is due, and at most once per 30 s
    // even when it keeps failing.
    GaugeState state(bool allowLive) {
        const auto now = steady_clock::now();
        // Watching, the whole folder is walked only now and then, in case an event was missed.
        const std::chrono::duration<double> period =
            watch_->active() ? FolderWatch::kFullWalk
                             : std::chrono::duration<double>(store_.get(Settings::refreshSeconds));
        const bool liveDue =
            allowLive && live_.wantLive(false, clock_.now()) &&
            (!lastLiveAttempt_ || now - *lastLiveAttempt_ >= std::chrono::seconds(30));
        if (!loaded_ || now - lastFull_ >= period || changes_.structural) {
            reload(std::nullopt, liveDue);
            lastFull_ = now;
        } else if (changes_.any || liveDue) {
            reload(std::move(changes_.files), liveDue);
        }
        if (liveDue) lastLiveAttempt_ = now;
        changes_ = {};
        return Reload::state(store_, block_, live_, clock_.now(), logs_);
    }

    // Waits up to `ms` for the logs to change, or for `out` to hang up (false then); a burst
    // of writes is waited out as the model waits it out.
    bool wait(int ms, int out) {
        // A folder may have come (back): watch it, and read what it has now.
        if ((!watch_->active() || ClaudeDirs::distinctFolders(folders()) != watch_->roots()) &&
            rewatch())
            changes_.any = changes_.structural = true;
        pollfd p[2] = {{watch_->active() ? watch_->fd() : -1, POLLIN, 0}, {out, 0, 0}};
        if (::poll(p, 2, ms) <= 0) return true;
        if (p[1].revents) return false;
        const auto first = steady_clock::now();
        watch_->drain(changes_);
        while (steady_clock::now() - first<FolderWatch::kLongestWait&& ::poll(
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

    static Store::Locations readOnly() {
        Store::Locations where = Store::userLocations();
        where.writable = false;
        return where;
    }

    void reload(std::optional<std::vector<std::string>> only, bool live) {
        Reload::Request r = Reload::request(store_, live_, false, clock_.now());
        r.onlyThese = std::move(only);
        r.wantLive = live;
        const Reload::Result result = Reload::run(r, cache_, clock_);
        block_ = result.block;
        logs_ = result.logs;
        live_.apply(result.live, result.attempted, clock_.now(), result.liveFailure);
        loaded_ = true;
    }

    const Clock& clock_ = Clock::system();
    Store store_;
    UsageCache cache_;
    std::unique_ptr<FolderWatch> watch_;
    bool tellWatchProblems_;
    std::string watchProblem_;
    FolderWatch::Changes changes_;
    Gauge::LiveHold live_;
    std::optional<UsageBlock> block_;
    bool loaded_ = false;
    Reload::LogFacts logs_;
    steady_clock::time_point lastFull_;
    std::optional<steady_clock::time_point> lastLiveAttempt_;
};

} // namespace

int runStatus(int argc, char** argv, bool json, bool watch) {
    QCoreApplication app(argc, argv); // for the session bus
    std::unique_ptr<LocalGauge> local;
    std::string last;
    // Watching, the first line comes at once from the logs alone; the live reading follows.
    bool first = true;
    for (;;) {
        GaugeState s;
        if (const auto remote = StatusClient::ask()) {
            s = *remote;
            local.reset(); // while the application runs, it does the reading
        } else {
            if (!local) local = std::make_unique<LocalGauge>(watch);
            s = local->state(!(watch && first));
        }
        const std::string line = json ? StatusLine::json(s) : StatusLine::text(s);
        if (line != last || !watch) {
            // A bar that went away leaves its pipe closed (EPIPE where SIGPIPE is ignored):
            // nobody reads on, so stop.
            if (std::printf("%s\n", line.c_str()) < 0 || std::fflush(stdout) != 0) return 1;
            last = line;
        }
        if (!watch) return 0;
        first = false;
        if (local) {
            if (!local->wait(1000, STDOUT_FILENO)) return 1;
        } else {
            pollfd out{STDOUT_FILENO, 0, 0}; // only a hang-up or an error wakes it
            if (::poll(&out, 1, 1000) > 0) return 1;
        }
    }
}

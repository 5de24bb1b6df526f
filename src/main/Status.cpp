#include "Status.hpp"

#include "app/StatusService.hpp"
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

namespace {

using std::chrono::steady_clock;

// The gauge worked out here, without the tray application.
class LocalGauge {
public:
    LocalGauge()
        : store_(readOnly()),
          watch_(std::make_unique<FolderWatch>(store_.get(Settings::projectsPath))) {}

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
        return Reload::state(store_, block_, live_, clock_.now());
    }

    // Waits up to `ms` for the logs to change; a burst of writes is waited out as the model
    // waits it out.
    void wait(int ms) {
        if (!watch_->active()) {
            // The folder may have come (back): watch it, and read what it has now.
            watch_ = std::make_unique<FolderWatch>(store_.get(Settings::projectsPath));
            if (watch_->active()) changes_.any = changes_.structural = true;
        }
        pollfd p{watch_->fd(), POLLIN, 0};
        if (!watch_->active()) p.fd = -1;
        if (::poll(&p, 1, ms) <= 0) return;
        const auto first = steady_clock::now();
        watch_->drain(changes_);
        while (steady_clock::now() - first<FolderWatch::kLongestWait&& ::poll(
                                         &p, 1, static_cast<int>(FolderWatch::kSettle.count()))> 0)
            watch_->drain(changes_);
    }

private:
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
        live_.apply(result.live, result.attempted, clock_.now());
        loaded_ = true;
    }

    const Clock& clock_ = Clock::system();
    Store store_;
    UsageCache cache_;
    std::unique_ptr<FolderWatch> watch_;
    FolderWatch::Changes changes_;
    Gauge::LiveHold live_;
    std::optional<UsageBlock> block_;
    bool loaded_ = false;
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
            if (!local) local = std::make_unique<LocalGauge>();
            s = local->state(!(watch && first));
        }
        const std::string line = json ? StatusLine::json(s) : StatusLine::text(s);
        if (line != last || !watch) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            last = line;
        }
        if (!watch) return 0;
        first = false;
        if (local)
            local->wait(1000);
        else
            ::poll(nullptr, 0, 1000);
    }
}

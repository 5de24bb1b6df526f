#include "ClaudeCodeLine.hpp"

#include "core/gauge/ClaudeCodeLive.hpp"
#include "core/gauge/Reload.hpp"
#include "core/gauge/StatusLine.hpp"
#include "core/service/ClaudeCodeStatus.hpp"
#include "core/settings/Store.hpp"
#include "core/system/StdOut.hpp"
#include "core/system/Terminal.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::optional<int> printClaudeCodeLine(const CommandLine::Choice& c, const std::string& input) {
    const auto cc = ClaudeCodeStatus::parse(input);
    if (!cc) return std::nullopt;
    const Store store(Store::userLocationsReadOnly());
    const Clock& clock = Clock::system();
    const auto live = ClaudeCodeLive::take(*cc, store, clock);
    if (!live) return std::nullopt;
    if (live->askEndpoint &&
        live->hold.due(false, clock.steady(),
                       PosixFile::FileStamp::at(LiveUsageClient::credentialsPath())))
        return std::nullopt;
    const GaugeState s = Reload::state(store, std::nullopt, live->hold, clock, {}, cc->modelId);
    const std::string line = StatusLine::line(s, &*cc, c.format, c.json, !Terminal::noColor());
    return StdOut::line(line) ? 0 : 1;
}

void serveInputAgain(const std::string& input) {
    int p[2];
    // The input is at most 64 KiB, which a pipe holds.
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    const char* at = input.data();
    size_t left = input.size();
    while (left > 0) {
        const ssize_t n = ::write(p[1], at, left);
        if (n <= 0) break;
        at += n;
        left -= static_cast<size_t>(n);
    }
    ::close(p[1]);
    ::dup2(p[0], STDIN_FILENO);
    ::close(p[0]);
}

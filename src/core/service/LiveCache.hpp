#pragma once

#include "core/service/LiveHold.hpp"
#include "core/system/PosixFile.hpp"

#include <optional>
#include <string>

// The live reading shared by every Dramwell process of the user: the tray writes each outcome
// it gets, and a "--status" without the tray reads it instead of asking the endpoint itself.
// It holds the whole LiveHold, pacing included, so that all processes together ask the
// endpoint no more often than one would. Steady-clock times are only good until the machine
// restarts: the file names the boot it was written in.
namespace LiveCache {

// $XDG_CACHE_HOME/dramwell/live.json
std::string path();

// What the file holds; none when it is missing, cannot be read (the careful read of files
// others may own), does not parse or was written before the machine last started.
std::optional<LiveHold::Saved> load(const std::string& path);

// Replaces the file at once; why not, as the user is told, when it could not be written.
std::optional<std::string> store(const std::string& path, const LiveHold::Saved& saved);

// The hold as the file has it; an empty one when there is none.
LiveHold current(const std::string& path);

// Claude Code's figures of the session and the week, taken at `now` into the hold the file
// has, for every process; the hold as it stands afterwards (unshared() saying why the file
// could not be written, when it could not). The file is written when the
// figures changed or what it holds of them is older than kRewrite, not at every status line.
LiveHold takeClaudeCode(const std::string& path, const LiveUsage& usage, SteadyPoint now);
constexpr std::chrono::seconds kRewrite{10};

// The right to ask the endpoint for all processes: one holds it at a time, the others do not
// wait for it (a file lock beside the cache file, let go when the object goes).
class AskLock {
public:
    explicit AskLock(const std::string& cachePath);
    bool held() const { return held_; }
    // Why there is no lock file to take (its folder cannot be made, it is a folder...); empty
    // when there is one, held or not.
    const std::string& problem() const { return problem_; }

private:
    PosixFile::Fd fd_;
    bool held_ = false;
    std::string problem_;
};

} // namespace LiveCache

#pragma once

#include "core/system/PosixFile.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Tells when Claude Code writes below the projects folder, through inotify on the folder and
// every folder under it (new ones are added as they appear). Which log files changed is kept,
// so a reload can look at just those; anything else (a file or folder added, removed or renamed,
// a lost event) asks for a full look. Not thread-safe; one owner.
class FolderWatch {
public:
    // How a watcher's owner paces its reloads: a burst of writes makes one reload, kSettle
    // after the last of them but kLongestWait after the first at the latest (a steady stream
    // cannot hold it off); the whole tree is still walked every kFullWalk in case an event
    // was missed.
    static constexpr std::chrono::milliseconds kSettle{200};
    static constexpr std::chrono::milliseconds kLongestWait{1000};
    static constexpr std::chrono::minutes kFullWalk{5};

    explicit FolderWatch(const std::string& root);
    // Every folder of `roots` that exists, each once.
    explicit FolderWatch(const std::vector<std::string>& roots);

    // The folders watched (those of the roots that existed when it started).
    const std::vector<std::string>& roots() const { return roots_; }

    // False when nothing is watched: inotify unavailable, the folder missing or gone, or the
    // watch limit reached (`problem` says which). The caller's timer is then all there is.
    bool active() const { return fd_ && !full_ && !dirs_.empty(); }
    const std::string& problem() const { return problem_; }
    // A root was moved, deleted or put back (a link or a folder in its place) since the watch
    // began: what is watched is no longer what the path names, so watch again.
    bool rootMoved() const { return rootMoved_; }
    // What to tell the user of an inactive watch, read again every `refreshSeconds`.
    std::string fallbackMessage(double refreshSeconds) const;

    // Readable when events wait; for poll(2) or a socket notifier.
    int fd() const { return fd_.get(); }

    struct Changes {
        bool any = false;
        bool structural = false;        // a full listing is needed
        std::vector<std::string> files; // log files written to, when not structural
    };
    // Takes the waiting events without blocking and adds the new changes to `into`.
    void drain(Changes& into);

private:
    void addTree(const std::string& dir);
    bool add(const std::string& dir, bool followLink = false);

    std::vector<std::string> roots_;
    PosixFile::Fd fd_;
    bool full_ = false;
    std::string problem_;
    bool rootMoved_ = false;
    std::unordered_map<int, std::string> dirs_; // watch descriptor → folder
    // Each root's parent, for the root's own name coming or going there (a link replaced, or a
    // folder moved in), which no watch on the root can see: watch descriptor → names.
    std::unordered_map<int, std::vector<std::string>> parents_;
};

/*
 * Keeps inotify watches on the root folders and the folders below them, and turns the kernel's
 * events into a list of written logs or a request for a full listing. Construction places the
 * watches: addTree goes down the tree through add, which fills the map from watch descriptor to
 * path that drain needs to name a changed file. Watches on the roots' parents notice a root being
 * replaced and set a flag that nothing here clears. With no root watched the descriptor is closed,
 * and drain returns at once.
 */
#include "core/usage/FolderWatch.hpp"

#include "core/system/ClaudeDirs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Added to whatever else the parent is watched for (it may lie in a watched tree itself).
constexpr uint32_t kParentMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;

bool isLog(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 6 && std::strcmp(name + n - 6, ".jsonl") == 0;
}

} // namespace

FolderWatch::FolderWatch(const std::string& root) : FolderWatch(std::vector<std::string>{root}) {}

FolderWatch::FolderWatch(const std::vector<std::string>& roots)
    : roots_(ClaudeDirs::distinctFolders(roots)) {
    fd_ = PosixFile::Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
        problem_ = std::string("inotify unavailable: ") + std::strerror(errno);
        return;
    }
    // A root may be a link (logs kept on another disk); the folders below are taken as the
    // listing takes them, links not followed.
    for (const auto& root : roots_) {
        // Watched before it is listed, so a folder created in between still raises an event; one
        // found both ways gets the same descriptor and a single map entry.
        if (add(root, true))
            addTree(root);
        else if (problem_.empty())
            problem_ = root + ": " + std::strerror(errno);
        const size_t slash = root.find_last_of('/');
        // For "/home/u/logs" the parent is "/home/u" and the name "logs"; for "/logs" the parent
        // is "/". A root without a slash, or ending in one, gets no parent watch.
        if (slash == std::string::npos || slash + 1 == root.size()) continue;
        const std::string parent = slash == 0 ? "/" : root.substr(0, slash);
        const int wd = ::inotify_add_watch(fd_.get(), parent.c_str(), kParentMask);
        if (wd >= 0) parents_[wd].push_back(root.substr(slash + 1));
    }
    // Parent watches do not count here: they alone report no log writes.
    if (dirs_.empty()) {
        if (problem_.empty())
            problem_ = roots.size() == 1 ? roots.front() + ": " + std::strerror(ENOENT)
                                         : "none of " + ClaudeDirs::join(roots) + " is there yet";
        fd_.reset();
        return;
    }
    if (!full_) problem_.clear(); // a root that could not be watched is read on the timer
}

bool FolderWatch::add(const std::string& dir, bool followLink) {
    const int wd =
        ::inotify_add_watch(fd_.get(), dir.c_str(), followLink ? kMask : kMask | IN_DONT_FOLLOW);
    // The constructor reads errno after a false return, so nothing may disturb it here unless
    // problem_ is already set.
    if (wd < 0) {
        if (errno == ENOSPC) {
            full_ = true;
            problem_ = "the inotify watch limit is reached (fs.inotify.max_user_watches)";
        }
        return false;
    }
    dirs_[wd] = dir;
    return true;
}

// Every folder below `dir` (not following links, as the log listing does not).
void FolderWatch::addTree(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        const std::string path = dir + "/" + e->d_name;
        bool folder = e->d_type == DT_DIR;
        // Some file systems leave the type unknown; lstat then decides, and reports a link as a
        // link, not as the folder it points to.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder && !full_ && add(path)) addTree(path);
    }
    ::closedir(d);
}

void FolderWatch::drain(Changes& into) {
    if (!fd_) return;
    // Events are read in place as structs, hence the alignment.
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = PosixFile::retry([&] { return ::read(fd_.get(), buf, sizeof buf); });
        if (n <= 0) return; // EAGAIN: nothing more waits
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // Moved on before any continue below. The length counts the name's padding: a 16-byte
            // header with len 16 advances 32.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            const uint32_t m = ev->mask;
            // An overflow event carries no valid watch descriptor, so it is handled before the
            // lookups.
            if (m & IN_Q_OVERFLOW) {
                into.any = into.structural = true;
                continue;
            }
            const char* name = ev->len ? ev->name : "";
            // No continue after this: the same descriptor may also be in dirs_, when a root's
            // parent lies in a watched tree.
            if (const auto parent = parents_.find(ev->wd); parent != parents_.end() && ev->len)
                for (const std::string& root : parent->second)
                    if (root == name && (m & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
                        rootMoved_ = into.any = into.structural = true;
            const auto dir = dirs_.find(ev->wd);
            // The kernel has dropped this watch. Erasing the last entry makes active() false.
            if (m & IN_IGNORED) {
                if (dir != dirs_.end()) dirs_.erase(dir);
                continue;
            }
            if (dir == dirs_.end()) continue;
            if (m & IN_ISDIR) {
                // A folder came or went: its logs too. New folders are watched from now on.
                if (m & (IN_CREATE | IN_MOVED_TO)) {
                    const std::string path = dir->second + "/" + name;
                    if (!full_ && add(path)) addTree(path);
                }
                if (m & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE))
                    into.any = into.structural = true;
                continue;
            }
            if (m & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                into.any = into.structural = true;
                if (std::find(roots_.begin(), roots_.end(), dir->second) != roots_.end())
                    rootMoved_ = true;
                continue;
            }
            if (!isLog(name)) continue;
            into.any = true;
            // A path can be listed twice, as a write and the close after it are separate events.
            // Once structural is set, names are no longer collected.
            if (m & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                into.structural = true;
            else if (!into.structural)
                into.files.push_back(dir->second + "/" + name);
        }
    }
}

std::string FolderWatch::fallbackMessage(double refreshSeconds) const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", refreshSeconds);
    return "not watching the logs (" + problem_ + "); reading them every " + seconds + " s";
}

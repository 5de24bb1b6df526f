#include "core/usage/LogFiles.hpp"
#include "core/usage/Utf8.hpp"

#include "core/usage/Parallel.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool endsWithJsonl(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 6 && std::memcmp(name + n - 6, ".jsonl", 6) == 0;
}

void fill(LogFile& f, const struct stat& st) {
    static_cast<PosixFile::FileStamp&>(f) = PosixFile::FileStamp::of(st);
}

struct Item {
    std::string name;
    bool dir = false;
    bool file = false;
    struct stat st {};
};

// Folders this deep or deeper are opened by their whole path and closed before their
// subfolders are walked, so that a deep tree holds few descriptors open.
constexpr int kKeepOpen = 32;

// The folder `name` (in the folder open as `at`, or a path), its logs and subfolders in listing
// order; its descriptor, left open for its subfolders, or -1 if it cannot be listed. Read with
// getdents64 straight away: opendir would stat the folder first, and there are thousands.
// Only the root is followed if it is a link.
int readFolder(int at, const char* name, const std::string& path, std::vector<Item>& items,
               LogFiles::Unreadable* skipped, bool root = false) {
    const int fd =
        openat(at, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (root ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (skipped && errno != ENOENT && errno != ENOTDIR) skipped->add(path, errno);
        return -1;
    }
    alignas(dirent64) char buf[32 << 10];
    for (;;) {
        const ssize_t got = getdents64(fd, buf, sizeof buf);
        if (got < 0) {
            if (skipped) skipped->add(path, errno);
            break; // what was read stands
        }
        if (got == 0) break;
        for (ssize_t off = 0; off < got;) {
            const auto* ent = reinterpret_cast<const dirent64*>(buf + off);
            off += ent->d_reclen;
            const char* entName = ent->d_name;
            if (entName[0] == '.' && (entName[1] == 0 || (entName[1] == '.' && entName[2] == 0)))
                continue;
            unsigned char type = ent->d_type;
            struct stat lst;
            if (type == DT_UNKNOWN) {
                if (fstatat(fd, entName, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(lst.st_mode) ? DT_DIR : S_ISLNK(lst.st_mode) ? DT_LNK : DT_REG;
            }
            Item item;
            item.name = entName;
            item.dir = type == DT_DIR;
            if (endsWithJsonl(entName) && (type == DT_REG || type == DT_LNK) &&
                fstatat(fd, entName, &item.st, 0) == 0 && S_ISREG(item.st.st_mode))
                item.file = true;
            if (item.dir || item.file) items.push_back(std::move(item));
        }
    }
    return fd;
}

std::string childOf(const std::string& path, const Item& item) {
    std::string child = path;
    if (child.empty() || child.back() != '/') child += '/';
    return child += item.name;
}

void addFile(std::string path, const Item& item, std::vector<LogFile>& out) {
    LogFile f;
    f.path = std::move(path);
    fill(f, item.st);
    out.push_back(std::move(f));
}

// The folder `name` in the one open as `at` (or a path), found at `path`.
void walk(int at, const char* name, const std::string& path, std::vector<LogFile>& out, int depth,
          LogFiles::Unreadable* skipped) {
    // Deeper than any real layout; stops a pathological tree from exhausting the stack.
    if (depth > 256) return;
    std::vector<Item> items;
    const int fd = readFolder(at, name, path, items, skipped);
    if (fd < 0) return;
    const bool keep = depth < kKeepOpen;
    if (!keep) ::close(fd);
    for (const Item& item : items) {
        std::string child = childOf(path, item);
        if (item.file)
            addFile(std::move(child), item, out);
        else if (keep)
            walk(fd, item.name.c_str(), child, out, depth + 1, skipped);
        else
            walk(AT_FDCWD, child.c_str(), child, out, depth + 1, skipped);
    }
    if (keep) ::close(fd);
}

} // namespace

namespace LogFiles {

bool list(const std::string& root, std::vector<LogFile>& out, Unreadable* skipped,
          unsigned threads) {
    struct stat st;
    if (root.empty()) return false;
    if (stat(root.c_str(), &st) != 0) {
        // Missing is no fault; there but out of reach is one the user must hear of.
        if (skipped && errno != ENOENT && errno != ENOTDIR) skipped->add(root, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    std::vector<Item> items;
    const int fd = readFolder(AT_FDCWD, root.c_str(), root, items, skipped, true);
    if (fd < 0) return false;
    // The root's folders are walked side by side, each into its own list; the lists are then
    // put together in the root's order, as one walk would have found them.
    std::vector<std::vector<LogFile>> found(items.size());
    std::vector<Unreadable> unread(items.size());
    Parallel::forEach(items.size(), threads, [&](unsigned, size_t i) {
        if (items[i].file)
            addFile(childOf(root, items[i]), items[i], found[i]);
        else
            walk(fd, items[i].name.c_str(), childOf(root, items[i]), found[i], 1, &unread[i]);
    });
    ::close(fd);
    size_t total = out.size();
    for (const auto& f : found) total += f.size();
    out.reserve(total); // fresh pages cost a fault each: touch them once, not once per doubling
    for (size_t i = 0; i < items.size(); ++i) {
        for (LogFile& f : found[i]) out.push_back(std::move(f));
        if (skipped && unread[i].count) {
            skipped->add(unread[i].first, unread[i].error);
            skipped->count += unread[i].count - 1;
        }
    }
    return true;
}

std::string Unreadable::describe() const {
    return std::to_string(count) + (count == 1 ? " log or folder" : " logs or folders") +
           " could not be read; the first: " + Utf8::shown(first) + " (" + std::strerror(error) +
           ")";
}

int open(const std::string& path, LogFile& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    const bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const int err = stated ? 0 : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    fill(info, st);
    return fd;
}

} // namespace LogFiles

/*
 * Finds the .jsonl logs below a root folder and opens single ones, stamping each with the file
 * data that identifies its contents. Each folder is listed and closed before its subfolders are
 * entered, so a deep walk does not hold a chain of open directories. The root's children are
 * walked in parallel, each into its own slot, and the slots are joined in listing order at the
 * end.
 */
#include "core/LogFiles.hpp"

#include "core/Parallel.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool endsWithJsonl(const char* name) {
    // The length test keeps memcmp from starting before the name.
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

// The folder's logs and subfolders, in listing order; false if it cannot be listed.
bool readFolder(const std::string& path, std::vector<Item>& items, LogFiles::Unreadable* skipped) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        // A folder that has vanished since it was listed, or is no longer a folder, is not counted
        // as unreadable; a refused permission is.
        if (skipped && errno != ENOENT && errno != ENOTDIR) skipped->add(path, errno);
        return false;
    }
    // This descriptor belongs to the stream and goes with closedir, so it must not be closed on
    // its own.
    const int fd = dirfd(dir);
    while (struct dirent* ent = readdir(dir)) {
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = ent->d_type;
        struct stat lst;
        // Some file systems give no type. Links are not followed here, so a link to a folder
        // becomes DT_LNK and is never walked.
        if (type == DT_UNKNOWN) {
            if (fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(lst.st_mode) ? DT_DIR : S_ISLNK(lst.st_mode) ? DT_LNK : DT_REG;
        }
        Item item;
        item.name = name;
        item.dir = type == DT_DIR;
        // Here links are followed, so the stamp is the target's. A dangling link, or a FIFO taken
        // for DT_REG above, drops out.
        if (endsWithJsonl(name) && (type == DT_REG || type == DT_LNK) &&
            fstatat(fd, name, &item.st, 0) == 0 && S_ISREG(item.st.st_mode))
            item.file = true;
        if (item.dir || item.file) items.push_back(std::move(item));
    }
    closedir(dir);
    return true;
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

void walk(const std::string& path, std::vector<LogFile>& out, int depth,
          LogFiles::Unreadable* skipped) {
    // Deeper than any real layout; stops a pathological tree from exhausting the stack.
    if (depth > 256) return;
    std::vector<Item> items;
    if (!readFolder(path, items, skipped)) return;
    for (const Item& item : items) {
        if (item.file)
            addFile(childOf(path, item), item, out);
        else
            walk(childOf(path, item), out, depth + 1, skipped);
    }
}

} // namespace

namespace LogFiles {

bool list(const std::string& root, std::vector<LogFile>& out, Unreadable* skipped,
          unsigned threads) {
    struct stat st;
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::vector<Item> items;
    if (!readFolder(root, items, nullptr)) return false;
    // The root's folders are walked side by side, each into its own list; the lists are then
    // put together in the root's order, as one walk would have found them.
    std::vector<std::vector<LogFile>> found(items.size());
    std::vector<Unreadable> unread(items.size());
    // Each task writes only to found[i] and unread[i], and neither outer vector grows meanwhile,
    // so no lock is needed.
    Parallel::forEach(items.size(), threads, [&](unsigned, size_t i) {
        if (items[i].file)
            addFile(childOf(root, items[i]), items[i], found[i]);
        else
            walk(childOf(root, items[i]), found[i], 1, &unread[i]);
    });
    for (size_t i = 0; i < items.size(); ++i) {
        for (LogFile& f : found[i]) out.push_back(std::move(f));
        if (skipped && unread[i].count) {
            skipped->add(unread[i].first, unread[i].error);
            // One failure went through add above, so a child with 3 failures contributes the other
            // 2 here.
            skipped->count += unread[i].count - 1;
        }
    }
    return true;
}

std::string Unreadable::describe() const {
    return std::to_string(count) + (count == 1 ? " log or folder" : " logs or folders") +
           " could not be read; the first: " + first + " (" + std::strerror(error) + ")";
}

int open(const std::string& path, LogFile& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    const bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        // Kept because close may overwrite errno; 0 tells the caller that the file opened but is
        // not a regular one.
        const int err = stated ? 0 : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Taken from the open descriptor, so the stamp fits the bytes to be read even if the path is
    // replaced meanwhile.
    fill(info, st);
    return fd;
}

} // namespace LogFiles

#include "core/LogFiles.hpp"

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

void walk(const std::string& path, std::vector<LogFile>& out, int depth,
          LogFiles::Unreadable* skipped) {
    // Deeper than any real layout; stops a pathological tree from exhausting the stack.
    if (depth > 256) return;
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        if (skipped && errno != ENOENT && errno != ENOTDIR) skipped->add(path, errno);
        return;
    }
    const int fd = dirfd(dir);
    std::vector<Item> items;
    while (struct dirent* ent = readdir(dir)) {
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = ent->d_type;
        struct stat lst;
        if (type == DT_UNKNOWN) {
            if (fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(lst.st_mode) ? DT_DIR : S_ISLNK(lst.st_mode) ? DT_LNK : DT_REG;
        }
        Item item;
        item.name = name;
        item.dir = type == DT_DIR;
        if (endsWithJsonl(name) && (type == DT_REG || type == DT_LNK) &&
            fstatat(fd, name, &item.st, 0) == 0 && S_ISREG(item.st.st_mode))
            item.file = true;
        if (item.dir || item.file) items.push_back(std::move(item));
    }
    closedir(dir);
    for (const Item& item : items) {
        std::string child = path;
        if (child.empty() || child.back() != '/') child += '/';
        child += item.name;
        if (item.file) {
            LogFile f;
            f.path = child;
            fill(f, item.st);
            out.push_back(std::move(f));
        } else {
            walk(child, out, depth + 1, skipped);
        }
    }
}

} // namespace

namespace LogFiles {

bool list(const std::string& root, std::vector<LogFile>& out, Unreadable* skipped) {
    struct stat st;
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    DIR* probe = opendir(root.c_str());
    if (!probe) return false;
    closedir(probe);
    walk(root, out, 0, skipped);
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
        const int err = stated ? 0 : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    fill(info, st);
    return fd;
}

} // namespace LogFiles

/*
 * Reads, checks and replaces files through raw descriptors, restarting open, read and write calls
 * that a signal interrupts. The larger operations are built from the small ones: open() gives an
 * Fd that closes itself on an early return, and readAll or writeAll moves the bytes.
 * writeAtomically and removeStaleTemporaries share one naming scheme for temporary files, so a
 * change to it must be made in both. Nothing is kept between calls, and failures come back as
 * values.
 */
#include "core/system/PosixFile.hpp"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace PosixFile {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_); // never retried: the descriptor is gone either way
    fd_ = -1;
}

Fd open(const std::string& path, int flags, mode_t mode) {
    return Fd(retry([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

bool readAll(int fd, std::string& out, size_t limit) {
    char buf[65536];
    size_t got = 0;
    for (;;) {
        const ssize_t n = retry([&] { return ::read(fd, buf, sizeof buf); });
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
        // Checked after the append, so `out` can pass the limit by up to one buffer; that excess
        // is how readSmall tells a file that is too large from one that just fits.
        if (got > limit) return true;
    }
}

// Resolves the links first, then walks up from the file to the root: /home/a/f is checked, then
// /home/a, /home and /. The first finding ends the walk.
std::optional<std::string> othersMayChange(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    const uid_t me = ::geteuid();
    std::string at = resolved;
    for (bool file = true;; file = false) {
        struct stat st;
        if (::stat(at.c_str(), &st) != 0) return std::nullopt;
        const std::string what = file ? std::string("it") : "the folder " + at;
        if (st.st_uid != me && st.st_uid != 0)
            return what + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // The sticky bit excuses a folder such as /tmp, where others may add files but not rename
        // or delete those of another owner. It excuses nothing on the file itself.
        if (othersWrite && (file || !(st.st_mode & S_ISVTX)))
            return what + " can be written by its group or others";
        if (at == "/") return std::nullopt;
        const size_t slash = at.rfind('/');
        // A slash at index 0 means the parent is the root; substr(0, 0) would give an empty path
        // and the walk would never meet "/".
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
}

void removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string prefix = p.filename().string() + ".tmp.";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(p.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // One to nine digits must follow the prefix, which keeps stol from throwing and the value
        // within a 32-bit pid. "x.tmp.12a" is left alone.
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name.substr(prefix.size())));
        // Signal 0 delivers nothing and only probes. ESRCH alone proves the process gone; EPERM
        // means it lives under another user, so its file stays.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            std::filesystem::remove(it->path(), ec);
    }
}

SmallFile readSmall(const std::string& path, size_t limit) {
    SmallFile f;
    using S = SmallFile::Status;
    const Fd fd = open(path, O_RDONLY | O_NONBLOCK);
    if (!fd) {
        f.error = errno;
        f.status = errno == ENOENT || errno == ENOTDIR ? S::missing : S::unreadable;
        return f;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the checks below concern the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        f.error = errno;
        f.status = S::unreadable;
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.status = S::notRegular;
        return f;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        f.status = S::tooLarge;
        return f;
    }
    f.text.reserve(static_cast<size_t>(st.st_size));
    if (!readAll(fd.get(), f.text, limit)) {
        f.error = errno;
        f.status = S::unreadable;
        f.text.clear();
        return f;
    }
    if (f.text.size() > limit) { // grew while read
        f.status = S::tooLarge;
        f.text = std::string();
        return f;
    }
    f.status = S::ok;
    return f;
}

std::string SmallFile::why() const {
    switch (status) {
    case Status::ok:
        return {};
    case Status::missing:
        return "not there";
    case Status::notRegular:
        return "not a regular file";
    case Status::tooLarge:
        return "too large to be what it should be";
    case Status::unreadable:
        break;
    }
    return std::strerror(error);
}

ssize_t preadFull(int fd, void* buf, size_t n, uint64_t offset) {
    size_t got = 0;
    while (got < n) {
        // A short read is continued from where it stopped, and pread leaves the descriptor's own
        // position untouched.
        const ssize_t r = retry([&] {
            return ::pread(fd, static_cast<char*>(buf) + got, n - got,
                           static_cast<off_t>(offset + got));
        });
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

int writeAtomically(const std::string& path, const std::string& text, mode_t mode) {
    const std::string tmp = path + ".tmp." + std::to_string(getpid());
    // The temporary sits in the target's own folder because rename cannot cross file systems.
    Fd fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (!fd) return errno;
    int err = 0;
    // The data is flushed before the rename, so that the new name does not come to stand for
    // contents that had not reached the disk.
    if (!writeAll(fd.get(), text.data(), text.size()) || ::fsync(fd.get()) != 0)
        err = errno ? errno : EIO;
    fd.reset();
    if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(tmp.c_str());
    return err;
}

bool writeAll(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = retry([&] { return ::write(fd, c, n); });
        if (w <= 0) return false;
        c += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

int64_t nanos(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The ctime is kept beside the mtime because a program can set the mtime back, while the kernel
// moves the ctime on with each such change.
FileStamp FileStamp::of(const struct stat& st) {
    return {true,
            st.st_dev,
            st.st_ino,
            static_cast<uint64_t>(st.st_size),
            nanos(st.st_mtim),
            nanos(st.st_ctim)};
}

FileStamp FileStamp::at(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return of(st);
}

} // namespace PosixFile

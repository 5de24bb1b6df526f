#pragma once

#include "core/system/Time.hpp"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The few POSIX file operations the program needs, written once: a descriptor that closes
// itself, reads that survive signals, and a file's identity and change times.
namespace PosixFile {

// Calls f again while it fails with EINTR (a signal arrived mid-call).
template <class F> auto retry(F f) {
    decltype(f()) r;
    do r = f();
    while (r < 0 && errno == EINTR);
    return r;
}

// An open file descriptor, closed when the object goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC added; an invalid Fd on failure (errno tells why).
Fd open(const std::string& path, int flags, mode_t mode = 0);

// Appends everything up to the end of the file to `out`, at most `limit` bytes (reading stops
// once more is there). False on a read error.
bool readAll(int fd, std::string& out, size_t limit = SIZE_MAX);

// A file another program owns, read whole: opened without waiting (a FIFO would block),
// accepted only as a regular file, and only up to `limit` bytes (a link to /dev/zero would
// never end). Read, not mapped: a mapped file that shrinks under the reader kills it.
struct SmallFile {
    enum class Status { ok, missing, notRegular, tooLarge, unreadable };
    Status status = Status::missing;
    int error = 0; // errno, for unreadable
    std::string text;

    bool ok() const { return status == Status::ok; }
    // Why it could not be read, for a message: "not a regular file", "larger than 1 MiB", ...
    std::string why() const;
};
SmallFile readSmall(const std::string& path, size_t limit);

// Reads n bytes at `offset`, fewer only where the file ends. The count read, or -1 on error.
ssize_t preadFull(int fd, void* buf, size_t n, uint64_t offset);

// Writes all of [p, p + n). False on an error.
bool writeAll(int fd, const void* p, size_t n);

// Replaces the file with `text` all at once: written beside it (its name plus ".tmp." and the
// process id), flushed, then renamed over it. errno of a failure, 0 when it worked.
int writeAtomically(const std::string& path, const std::string& text, mode_t mode = 0600);
// What writeAtomically left beside `path` in a process killed half way: the temporary files
// of processes that are gone.
void removeStaleTemporaries(const std::string& path);

int64_t nanos(const timespec& t);

// Why someone but this user (and root) could change what the file at `path` says: it is owned
// by another user or writable by its group or others, or a folder on its way (links followed)
// is another user's or writable by others without the sticky bit. None when only the user
// could, or when there is no such file.
std::optional<std::string> othersMayChange(const std::string& path);

// What tells one version of a file from another without reading it.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;

    static FileStamp of(const struct stat& st);
    // stat(2) of a path; a stamp that does not exist when it cannot be read.
    static FileStamp at(const std::string& path);

    // File times tick coarsely (a few milliseconds): a file changed within this long of `now`
    // could change again without its stamp moving, so the stamp is not to be trusted yet.
    static constexpr std::chrono::milliseconds kTooRecent{100};
    bool tooRecent(TimePoint now, std::chrono::milliseconds window = kTooRecent) const {
        // `now` stands for its whole millisecond: a change within it is not in the future.
        const int64_t nowNs = Time::toMillis(now) * 1'000'000 + 999'999;
        const int64_t w = window.count() * 1'000'000;
        return nowNs - mtimeNs < w || nowNs - ctimeNs < w;
    }

    bool operator==(const FileStamp&) const = default;
};

} // namespace PosixFile

/*
 * Wraps the raw POSIX calls for files: opening, reading and writing whole ranges despite partial
 * transfers, and reducing stat data to a FileStamp.
 */
#include "core/PosixFile.hpp"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace PosixFile {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_); // never retried: the descriptor is gone either way
    // Makes a second reset harmless, where closing the old number again could hit a descriptor
    // opened since.
    fd_ = -1;
}

Fd open(const std::string& path, int flags, mode_t mode) {
    return Fd(retry([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

// Appends to out without clearing it, and bytes read before a failure stay there.
bool readAll(int fd, std::string& out, size_t limit) {
    char buf[65536];
    size_t got = 0;
    for (;;) {
        const ssize_t n = retry([&] { return ::read(fd, buf, sizeof buf); });
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
        // Checked after appending, so out can gain up to a buffer more than limit; gaining more
        // than limit is how a caller can tell that reading stopped early.
        if (got > limit) return true;
    }
}

// A count below n means the end of the file was reached; an error gives -1 even after some bytes
// arrived.
ssize_t preadFull(int fd, void* buf, size_t n, uint64_t offset) {
    size_t got = 0;
    while (got < n) {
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
    // stat follows links, so the stamp describes the target.
    if (::stat(path.c_str(), &st) != 0) return {};
    return of(st);
}

} // namespace PosixFile

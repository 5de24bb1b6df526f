#include "core/system/StdOut.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace StdOut {

namespace {

int firstFailure = 0; // errno of the first write that failed; -1 when it left none

bool failed() {
    if (!firstFailure) firstFailure = errno ? errno : -1;
    return false;
}

bool put(std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

bool flush() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

} // namespace

void holdDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) { // a lower one was open after all
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool write(std::string_view text) {
    errno = 0;
    return (put(text) && flush()) || failed();
}

bool line(std::string_view text) {
    errno = 0;
    return (put(text) && std::fputc('\n', stdout) != EOF && flush()) || failed();
}

bool lines(const std::vector<std::string>& text) {
    errno = 0;
    for (const std::string& l : text)
        if (!put(l) || std::fputc('\n', stdout) == EOF) return failed();
    return flush() || failed();
}

int close(int status) {
    const bool pending = __fpending(stdout) != 0;
    errno = 0;
    if (!flush()) failed();
    errno = 0;
    // A stdout that was never open is no fault when nothing was written to it (a tray started
    // from a desktop launcher with its output closed).
    if (std::fclose(stdout) != 0 && (pending || errno != EBADF)) failed();
    if (!firstFailure) return status;
    if (firstFailure > 0)
        std::fprintf(stderr, "dramwell: cannot write the output: %s\n",
                     std::strerror(firstFailure));
    else
        std::fprintf(stderr, "dramwell: cannot write the output\n");
    return 1;
}

} // namespace StdOut

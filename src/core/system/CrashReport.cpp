#include "core/system/CrashReport.hpp"

#include "core/system/Clock.hpp"
#include "core/system/PosixFile.hpp"
#include "core/system/Time.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace CrashReport {

namespace {

// Prepared at installation; read-only afterwards.
char gPath[4096];
char gTemp[4096];
char gHeader[2048];
size_t gHeaderLen = 0;
volatile std::sig_atomic_t gHandling = 0;
alignas(16) char gAltStack[1 << 16];

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGTRAP};

// Only write(2) underneath: safe inside a signal handler.
void writeStr(int fd, const char* s) {
    PosixFile::writeAll(fd, s, std::strlen(s));
}

// Appends text to a fixed buffer, always leaving it terminated.
struct Fixed {
    char* buf;
    size_t cap;
    size_t len = 0;
    void add(const char* s) {
        while (*s && len + 1 < cap) buf[len++] = *s++;
        buf[len] = '\0';
    }
    void addInt(long v) {
        char digits[24];
        size_t n = 0;
        unsigned long u =
            v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do digits[n++] = char('0' + u % 10);
        while ((u /= 10) != 0);
        if (v < 0) digits[n++] = '-';
        char out[24];
        for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
        out[n] = '\0';
        add(out);
    }
};

void restoreAndRaise(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void onSignal(int sig) {
    if (gHandling) {
        restoreAndRaise(sig);
        return;
    }
    gHandling = 1;
    char kind[96];
    Fixed k{kind, sizeof kind};
    k.add("Fatal signal ");
    k.add(signalName(sig));
    k.add(" (");
    k.addInt(sig);
    k.add(")");
    write(kind, "");
    restoreAndRaise(sig);
}

std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    return out;
}

[[noreturn]] void onTerminate() {
    std::string kind = "Terminated without an exception";
    std::string reason;
    if (const std::exception_ptr ep = std::current_exception()) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        kind = "Uncaught exception: " + (type ? demangle(type->name()) : std::string("unknown"));
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    // The abort below raises SIGABRT; its handler must not replace this report.
    gHandling = 1;
    write(kind.c_str(), reason.c_str());
    std::abort();
}

std::string osReleaseValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return "";
}

} // namespace

std::string header(const Identity& who) {
    return "Dramwell — crash report\nVersion " + who.version + " (" + who.build + ")  •  " +
           who.system + "\n";
}

std::string systemVersion(const std::string& osReleasePath) {
    std::string name = osReleaseValue(osReleasePath, "PRETTY_NAME");
    if (name.empty()) name = osReleaseValue(osReleasePath, "NAME");
    if (name.empty()) name = "Linux";
    utsname u{};
    if (::uname(&u) == 0) name += std::string(", ") + u.sysname + " " + u.release;
    return name;
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGSEGV:
        return "SIGSEGV";
    default:
        return "signal";
    }
}

size_t formatISO(int64_t s, char* out) {
    const int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    const int64_t rem = s - days * 86400;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    Time::civilFromDays(days, y, m, d);
    Fixed f{out, 32};
    auto two = [&](long v) {
        if (v < 10) f.add("0");
        f.addInt(v);
    };
    if (y >= 0 && y < 1000) f.add(y < 10 ? "000" : y < 100 ? "00" : "0");
    f.addInt(long(y));
    f.add("-");
    two(long(m));
    f.add("-");
    two(long(d));
    f.add("T");
    two(long(rem / 3600));
    f.add(":");
    two(long(rem % 3600 / 60));
    f.add(":");
    two(long(rem % 60));
    f.add("Z");
    return f.len;
}

void install(const std::string& folder, const Identity& who) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // a failure shows later as no report
    const std::string path = folder + "/last-crash.txt";
    const std::string temp = folder + "/.last-crash.txt.tmp";
    const std::string head = header(who);
    if (path.size() < sizeof gPath && temp.size() < sizeof gTemp) {
        std::memcpy(gPath, path.c_str(), path.size() + 1);
        std::memcpy(gTemp, temp.c_str(), temp.size() + 1);
    }
    gHeaderLen = std::min(head.size(), sizeof gHeader);
    std::memcpy(gHeader, head.data(), gHeaderLen);
    // The first backtrace loads the unwinder; do it now rather than inside a handler.
    void* warm[4];
    (void)::backtrace(warm, 4);

    std::set_terminate(onTerminate);
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    ::sigaltstack(&ss, nullptr);
    for (const int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        ::sigaction(sig, &sa, nullptr);
    }
}

std::string reportPath() {
    return gPath;
}

void write(const char* kind, const char* reason) {
    if (!gPath[0]) return;
    const int fd = ::open(gTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    PosixFile::writeAll(fd, gHeader, gHeaderLen);
    char date[32];
    PosixFile::writeAll(fd, date, formatISO(Clock::wallSecondsInSignal(), date));
    writeStr(fd, "\n\n");
    writeStr(fd, kind);
    writeStr(fd, "\n");
    if (reason && *reason) {
        writeStr(fd, "Reason: ");
        writeStr(fd, reason);
        writeStr(fd, "\n");
    }
    writeStr(fd, "\nBacktrace:\n");
    void* frames[128];
    const int n = ::backtrace(frames, 128);
    if (n > 0)
        ::backtrace_symbols_fd(frames, n, fd);
    else
        writeStr(fd, "\n");
    ::close(fd);
    ::rename(gTemp, gPath);
}

} // namespace CrashReport

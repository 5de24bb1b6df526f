/*
 * Gives tests scratch folders, small file helpers, a way to run a program and capture what it did,
 * and sample usage lines and times. The runner takes a scratch folder of its own for each call,
 * sends the program's output to files there and reads them back once the program has ended. For
 * tests that depend on permission bits, an argument list is first rewritten to drop root and then
 * handed to the runner. Failing writes throw, while reading a missing file quietly gives an empty
 * string.
 */
#include "TestSupport.hpp"

#include "core/system/Clock.hpp"
#include "core/system/Time.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// mkdtemp() writes the chosen name over the X's in place, so tmpl holds the real folder name
// afterwards. An empty TMPDIR counts as unset.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dramwell-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

// The error_code forms keep a failed cleanup from throwing out of the destructor. The walk enters
// a folder only when the iterator moves on, so the rights added to it here come in time to list
// it.
TempDir::~TempDir() {
    std::error_code ec;
    // Make everything removable even where a test took rights away.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // permissions() follows links, so a link is skipped lest its target outside the folder be
        // changed.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

void makeDirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    makeDirs(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, since writing to an unopened stream leaves it failed.
    if (!f) throw std::runtime_error("cannot write " + path);
}

void appendFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot append " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Output goes to files rather than pipes, so a program that prints a lot can't block while the
// parent only polls for its end. Status 126 means cwd could not be entered and 127 that the
// program could not be started; a program may also return these itself.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int timeoutSeconds, const std::string& cwd, const StdIn& stdIn) {
    TempDir io;
    const std::string outPath = io / "out", errPath = io / "err";
    int pipeFds[2] = {-1, -1}, ptyMaster = -1, ptySlave = -1;
    if (stdIn.kind == StdIn::Kind::bytes && ::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    if (stdIn.kind == StdIn::Kind::terminal &&
        ::openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = stdIn.kind == StdIn::Kind::bytes      ? pipeFds[0]
                       : stdIn.kind == StdIn::Kind::terminal ? ptySlave
                                                             : open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        // Closed only after both output files are open: open() takes the lowest free number, so
        // one of them would otherwise land on 0.
        if (stdIn.kind == StdIn::Kind::closed) close(0);
        // With its own copy of the write end open, the program would never see the end of its
        // input.
        if (pipeFds[1] >= 0) close(pipeFds[1]);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<std::string> envAll = env;
        // A PATH given by the caller wins; the test's own is added only when there is none.
        const bool hasPath = std::any_of(
            env.begin(), env.end(), [](const std::string& v) { return v.rfind("PATH=", 0) == 0; });
        if (const char* p = std::getenv("PATH"); p && !hasPath)
            envAll.push_back(std::string("PATH=") + p);
        // A sanitizer build's options reach the programs it starts.
        for (const char* k : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* v = std::getenv(k)) envAll.push_back(std::string(k) + "=" + v);
        // These arrays borrow the strings' memory, so argv and envAll must stay unchanged until
        // execve(), which needs the closing null pointers.
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : envAll) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        // execve() does not search PATH, so argv[0] must be a path; a relative one is resolved
        // after the chdir above.
        execve(a[0], a.data(), e.data());
        // _exit() runs no destructors or exit handlers; the child's copy of io would otherwise
        // delete the folder the parent still reads.
        _exit(127);
    }
    // The input is written beside the wait: more than a pipe holds must not hold the test up.
    std::thread writer;
    if (pipeFds[0] >= 0) {
        // Without this the parent would itself remain a reader, and the writer could block for
        // good after the program had gone.
        close(pipeFds[0]);
        ::signal(SIGPIPE, SIG_IGN); // a program that stops reading is told by EPIPE
        // stdIn is held by reference, which works because the thread is joined before run()
        // returns.
        writer = std::thread([w = pipeFds[1], &stdIn] {
            size_t at = 0;
            while (at < stdIn.bytes.size()) {
                const ssize_t n = ::write(w, stdIn.bytes.data() + at, stdIn.bytes.size() - at);
                if (n <= 0) break;
                // A write may take only part of the data, so the next one starts where it stopped.
                at += static_cast<size_t>(n);
            }
            if (!stdIn.keepOpen) close(w);
        });
    }
    int st = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // WNOHANG returns at once, which lets the loop check the deadline between sleeps of 5 ms.
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed program still has to be reaped; st then records a signal, which becomes
            // status -1 below.
            waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joined before the write end is closed, so the thread never writes to a descriptor that is
    // gone.
    if (writer.joinable()) writer.join();
    if (stdIn.keepOpen && pipeFds[1] >= 0) close(pipeFds[1]);
    if (ptyMaster >= 0) close(ptyMaster), close(ptySlave);
    RunResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// For root, {"/root/b/prog", "x"} becomes setpriv with its three options, then the copy under
// .programs, then "x". Any other user gets argv back untouched. Calls with the same work folder
// reuse the first copy made under a file name.
std::vector<std::string> withoutRoot(std::vector<std::string> argv, const TempDir& workDir) {
    if (geteuid() != 0) return argv;
    ::chmod(workDir.path().c_str(), 0755);
    // A build under /root (mode 0700) is out of that user's reach: the program, and the module
    // it loads from beside it, run from copies in the work folder.
    const std::filesystem::path program = argv.at(0);
    const std::filesystem::path copies = workDir / ".programs";
    std::filesystem::create_directories(copies);
    // Copied once a folder: a copy that ran may still be mapped a moment (ETXTBSY).
    for (const auto& file : {program, program.parent_path() / "libdramwell-desktop.so",
                             program.parent_path() / "libdramwell-status.so"})
        if (std::filesystem::exists(file) && !std::filesystem::exists(copies / file.filename()))
            std::filesystem::copy_file(file, copies / file.filename());
    ::chmod(copies.c_str(), 0755);
    // Must precede the insert, which moves the program away from index 0.
    argv[0] = (copies / program.filename()).string();
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", "",
// "b", and empty text gives nothing.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The timestamp and model go in unescaped, so they must hold no quotes or backslashes. Every line
// carries the same ids, and no newline is added at the end.
std::string usageLine(const std::string& timestamp, const std::string& model, long long input,
                      long long output, long long cacheCreation, long long cacheRead) {
    std::ostringstream s;
    s << R"({"parentUuid":"p","isSidechain":false,"type":"assistant","message":{"id":"msg_01",)"
      << R"("type":"message","role":"assistant","model":")" << model
      << R"(","content":[{"type":"text","text":"ok"}],"stop_reason":null,"usage":{"input_tokens":)"
      << input << R"(,"cache_creation_input_tokens":)" << cacheCreation
      << R"(,"cache_read_input_tokens":)" << cacheRead << R"(,"output_tokens":)" << output
      << R"(,"service_tier":"standard"}},"requestId":"req_01","uuid":"u","timestamp":")"
      << timestamp << R"("})";
    return s.str();
}

std::string isoFromNow(int64_t secondsFromNow) {
    const TimePoint t =
        Time::fromMillis(Time::toMillis(Clock::system().now()) + secondsFromNow * 1000);
    const std::string f = Time::formatUTC(t);
    // Relies on formatUTC() putting the date in the first 10 characters and the time in the 8 from
    // index 11. The milliseconds are always written as zero.
    return f.substr(0, 10) + "T" + f.substr(11, 8) + ".000Z";
}

} // namespace testsupport

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A temporary folder removed (recursively) when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// Writes bytes to path, creating the folders on the way.
void writeFile(const std::string& path, const std::string& bytes);
void appendFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
void makeDirs(const std::string& path);

struct RunResult {
    int status = -1; // exit status, or -1 when killed
    std::string out;
    std::string err;
};

// What a program gets on standard input: /dev/null; these bytes, the writer then closing its
// end (or, with `keepOpen`, holding it open until the program ends); no descriptor at all; a
// terminal.
struct StdIn {
    enum class Kind { none, bytes, closed, terminal };
    Kind kind = Kind::none;
    std::string bytes;
    bool keepOpen = false;
    StdIn() = default;
    StdIn(Kind k, std::string b = {}, bool keep = false)
        : kind(k), bytes(std::move(b)), keepOpen(keep) {}
};

// Runs a program with exactly these environment variables (plus PATH and any sanitizer
// options) and, unless told, no standard input.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int timeoutSeconds = 60, const std::string& cwd = "", const StdIn& in = {});

std::vector<std::string> splitLines(const std::string& text);

// Permission bits stop everyone but root: run as root, the command runs as uid 65534 instead
// (through setpriv), and the temporary folder it works in is opened to it, with a copy of the
// program there (a build under /root is out of that user's reach).
std::vector<std::string> withoutRoot(std::vector<std::string> argv, const TempDir& workDir);

// The time `secondsFromNow` from now as Claude Code writes it: "2027-01-03T13:00:00.000Z".
std::string isoFromNow(int64_t secondsFromNow);

// One Claude Code assistant line with a usage record.
std::string usageLine(const std::string& timestamp, const std::string& model, long long input,
                      long long output, long long cacheCreation = 0, long long cacheRead = 0);

} // namespace testsupport

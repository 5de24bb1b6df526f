#include "core/report/ReportLogs.hpp"

#include "core/system/ClaudeDirs.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/Parallel.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

uint64_t fnv1a(uint64_t h, std::string_view bytes) {
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One response of a counted line.
Response responseOf(const UsageFields& f, const UsageEntry& e) {
    Response r;
    r.key = ReportLogsRead::keyOf(f.messageId, f.requestId);
    r.ms = Time::toMillis(e.date);
    r.input = f.input;
    r.output = f.output;
    r.creation = f.creation;
    r.cacheRead = f.cacheRead;
    r.ownCost = f.costNumber && std::isfinite(f.cost) && f.cost >= 0;
    r.cost = r.ownCost ? f.cost : 0;
    r.model = e.model;
    r.session = ModelName(f.sessionId);
    return r;
}

// Whether copy `a` of a response is the one that counts rather than `b`.
bool counts(const Response& a, const Response& b) {
    if (a.output != b.output) return a.output > b.output;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
}

// A file's responses, each once: a later copy with more output takes the place of the earlier.
class FileResponses {
public:
    explicit FileResponses(uint32_t file) : file_(file) {}
    void add(Response r) {
        r.file = file_;
        r.line = line_++;
        if (r.key) {
            const auto [it, added] = seen_.try_emplace(r.key, static_cast<uint32_t>(kept_.size()));
            if (!added) {
                Response& had = kept_[it->second];
                if (counts(r, had)) had = r;
                return;
            }
        }
        kept_.push_back(r);
    }
    std::vector<Response>& kept() { return kept_; }

private:
    uint32_t file_;
    uint32_t line_ = 0;
    std::vector<Response> kept_;
    std::unordered_map<uint64_t, uint32_t> seen_;
};

// The project folder (below `root`) a log file lies in; "" directly in root.
std::string projectFolder(const std::string& root, const std::string& path) {
    std::string_view rel(path);
    if (rel.size() > root.size() && rel.compare(0, root.size(), root) == 0 &&
        rel[root.size()] == '/')
        rel.remove_prefix(root.size() + 1);
    const size_t slash = rel.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

} // namespace

int64_t Response::tokens() const {
    uint64_t t = static_cast<uint64_t>(input) + static_cast<uint64_t>(output);
    t += static_cast<uint64_t>(creation) + static_cast<uint64_t>(cacheRead);
    return static_cast<int64_t>(t); // wraps rather than overflows, as the gauge's sums do
}

namespace ReportLogsRead {

uint64_t keyOf(std::string_view messageId, std::string_view requestId) {
    if (messageId.empty() || requestId.empty()) return 0;
    uint64_t h = fnv1a(14695981039346656037ull, messageId);
    h = fnv1a((h ^ 0xff) * 1099511628211ull, requestId); // a separator no id holds
    return h ? h : 1;
}

void dropCopies(std::vector<Response>& responses) {
    std::sort(responses.begin(), responses.end(), [](const Response& a, const Response& b) {
        if (a.key != b.key) return a.key < b.key;
        return counts(a, b);
    });
    const auto end =
        std::unique(responses.begin(), responses.end(), [](const Response& a, const Response& b) {
            return a.key != 0 && a.key == b.key;
        });
    responses.erase(end, responses.end());
}

ReportLogs read(const std::vector<std::string>& projectsFolders) {
    ReportLogs out;
    std::vector<LogFile> listed;
    std::vector<size_t> rootOf;
    for (const auto& folder : ClaudeDirs::distinctFolders(projectsFolders)) {
        const size_t from = listed.size();
        LogFiles::list(folder, listed, &out.unreadable, Parallel::workers(SIZE_MAX));
        // By path within each folder: which copy of a response counts must not hang on the
        // order a folder happens to list its files in.
        std::sort(listed.begin() + static_cast<std::ptrdiff_t>(from), listed.end(),
                  [](const LogFile& a, const LogFile& b) { return a.path < b.path; });
        out.foldersRead.push_back(folder);
        rootOf.resize(listed.size(), out.foldersRead.size() - 1);
    }
    std::map<std::pair<size_t, std::string>, uint32_t> projectNumber;
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string& root = out.foldersRead[rootOf[i]];
        auto [it, added] =
            projectNumber.try_emplace({rootOf[i], projectFolder(root, listed[i].path)},
                                      static_cast<uint32_t>(out.projects.size()));
        if (added) {
            out.projects.push_back(it->first.second);
            out.projectRoots.push_back(root);
        }
        out.projectOfFile.push_back(it->second);
    }

    std::mutex mu;
    scanInParallel(listed.size(), Parallel::workers(listed.size()), true, nullptr,
                   [&](LogScanner& scanner, size_t i) {
                       FileResponses file(static_cast<uint32_t>(i));
                       scanner.setLineSink([&](const UsageFields& f, const UsageEntry& e) {
                           file.add(responseOf(f, e));
                       });
                       LogFile info;
                       const int fd = LogFiles::open(listed[i].path, info);
                       if (fd < 0) {
                           const int err = errno;
                           std::lock_guard<std::mutex> lock(mu);
                           if (err != ENOENT) out.unreadable.add(listed[i].path, err);
                           return;
                       }
                       const LogScanner::Result r = scanner.scan(fd, 0, {}, info.size);
                       ::close(fd);
                       scanner.setLineSink({});
                       if (!r.valid)
                           return; // a file that is not UTF-8 gives nothing, as to the gauge
                       std::lock_guard<std::mutex> lock(mu);
                       out.linesCounted += r.entries.size();
                       out.responses.insert(out.responses.end(), file.kept().begin(),
                                            file.kept().end());
                   });
    dropCopies(out.responses);
    return out;
}

std::string projectPath(const std::string& folderName) {
    if (folderName.size() < 2 || folderName[0] != '-') return folderName;
    std::vector<std::string> seg;
    for (size_t from = 1;;) {
        const size_t dash = folderName.find('-', from);
        seg.push_back(folderName.substr(from, dash - from));
        if (dash == std::string::npos) break;
        from = dash + 1;
    }
    // Each '-' after the first stood for '/' or for a character Claude Code writes as '-'; a
    // '/' only where the folder so far exists. Bounded: a name full of dashes is left alone.
    int looks = 0;
    std::string found;
    const auto search = [&](auto&& self, size_t k, const std::string& dir,
                            const std::string& part) -> bool {
        if (++looks > 4096) return false;
        if (k + 1 == seg.size()) {
            const std::string path = dir + "/" + part + seg[k];
            if (!isDir(path)) return false;
            found = path;
            return true;
        }
        const std::string here = part + seg[k];
        if (!here.empty() && isDir(dir + "/" + here) && self(self, k + 1, dir + "/" + here, ""))
            return true;
        for (const char c : {'-', '.', '_', ' '})
            if (self(self, k + 1, dir, here + c)) return true;
        return false;
    };
    return search(search, 0, "", "") ? found : folderName;
}

} // namespace ReportLogsRead

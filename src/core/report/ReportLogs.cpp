#include "core/report/ReportLogs.hpp"

#include "core/report/ProjectNames.hpp"
#include "core/system/ClaudeDirs.hpp"
#include "core/system/Fnv.hpp"
#include "core/usage/HeldEntries.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/Parallel.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether copy `a` of a response is the one that counts rather than `b`: the one with more
// output, else the first file's (a file's own copies: the first line's).
bool counts(const Response& a, const Response& b, const std::vector<ResponseOrigin>* origins) {
    if (a.output != b.output) return a.output > b.output;
    return origins && (*origins)[a.origin].file < (*origins)[b.origin].file;
}

// Where each key of a file's responses stands, in a flat table of linear probing: a file has
// up to a few hundred thousand, and a table of nodes would cost an allocation each.
class KeyIndex {
public:
    void clear() {
        std::fill(keys_.begin(), keys_.end(), 0);
        used_ = 0;
    }
    // The index stored for `key`, or `index` stored for it now (and returned).
    uint32_t findOrAdd(uint64_t key, uint32_t index) {
        if ((used_ + 1) * 2 > keys_.size()) grow();
        const size_t mask = keys_.size() - 1;
        for (size_t i = key & mask;; i = (i + 1) & mask) {
            if (keys_[i] == key) return at_[i];
            if (keys_[i] == 0) {
                keys_[i] = key;
                at_[i] = index;
                ++used_;
                return index;
            }
        }
    }

private:
    void grow() {
        std::vector<uint64_t> keys(std::max<size_t>(64, keys_.size() * 2), 0);
        std::vector<uint32_t> at(keys.size());
        const size_t mask = keys.size() - 1;
        for (size_t k = 0; k < keys_.size(); ++k) {
            if (!keys_[k]) continue;
            size_t i = keys_[k] & mask;
            while (keys[i]) i = (i + 1) & mask;
            keys[i] = keys_[k];
            at[i] = at_[k];
        }
        keys_.swap(keys);
        at_.swap(at);
    }
    std::vector<uint64_t> keys_; // 0: free (no response has key 0)
    std::vector<uint32_t> at_;
    size_t used_ = 0;
};

// A file's responses, each once: a later copy with more output takes the place of the earlier.
// The names' numbers are kept for the file: its lines name one session and a few models. Its
// buffers are the thread's, kept from file to file.
class FileResponses {
public:
    // `folder`: the project folder's name, to find a line whose "cwd" it is named after; null
    // when not asked.
    FileResponses(uint32_t file, ModelTable& sessions, const std::string* folder)
        : file_(file), sessions_(sessions), folder_(folder) {
        reset();
    }
    void reset() {
        kept_.clear();
        seen_.clear();
        costsRefused_ = 0;
        cwd_.clear();
        origins_.clear();
        last_ = 0;
    }

    void add(const UsageFields& f, const UsageEntry& e) {
        if (folder_ && cwd_.empty() && !f.cwd.empty() && f.cwd.size() <= 3 * folder_->size() &&
            ProjectNames::folderNameOf(f.cwd) == *folder_)
            cwd_ = f.cwd;
        Response r;
        r.key = ReportLogsRead::keyOf(f.messageId, f.requestId);
        r.ms = Time::toMillis(e.date);
        // The scanner has set aside counts past kMaxCount and made those below zero none.
        r.input = static_cast<uint32_t>(f.input);
        r.output = static_cast<uint32_t>(f.output);
        r.creation = static_cast<uint32_t>(f.creation);
        r.cacheRead = static_cast<uint32_t>(f.cacheRead);
        r.creation1h = static_cast<uint32_t>(std::min(f.creation1h, f.creation));
        r.webSearches = static_cast<uint16_t>(std::min<int64_t>(f.webSearches, 0x7FFF) & 0x7FFF);
        r.fast = f.fast;
        if (f.costNumber && std::isfinite(f.cost) && f.cost >= 0) {
            if (f.cost <= ReportLogsRead::kMaxResponseCost)
                r.cost = static_cast<float>(f.cost);
            else
                ++costsRefused_;
        }
        r.origin = originNumber(sessionNumber(f.sessionId), modelNumber(e.model));
        if (r.key) {
            const uint32_t next = static_cast<uint32_t>(kept_.size());
            const uint32_t at = seen_.findOrAdd(r.key, next);
            if (at != next) {
                Response& had = kept_[at];
                if (counts(r, had, nullptr)) had = r;
                return;
            }
        }
        kept_.push_back(r);
    }
    // Its responses, their origins numbered from `base` in `origins`, where the file's own go.
    const std::vector<Response>& kept(std::vector<ResponseOrigin>& origins) {
        const auto base = static_cast<uint32_t>(origins.size());
        for (const auto& [session, model] : origins_) origins.push_back({file_, session, model});
        for (Response& r : kept_) r.origin += base;
        return kept_;
    }
    const std::string& cwd() const { return cwd_; }
    size_t costsRefused() const { return costsRefused_; }

private:
    uint32_t originNumber(uint32_t session, uint32_t model) {
        if (last_ < origins_.size() && origins_[last_] == std::pair(session, model)) return last_;
        const auto it = std::find(origins_.begin(), origins_.end(), std::pair(session, model));
        last_ = static_cast<uint32_t>(it - origins_.begin());
        if (it == origins_.end()) origins_.emplace_back(session, model);
        return last_;
    }
    uint32_t modelNumber(const ModelName& m) {
        for (const auto& [name, n] : models_)
            if (name == &m.str()) return n;
        const uint32_t n = ModelTable::shared().number(m);
        models_.emplace_back(&m.str(), n);
        return n;
    }
    uint32_t sessionNumber(std::string_view id) {
        if (!session_ || id != *session_) {
            const ModelName name(id);
            session_ = &name.str();
            sessionNumber_ = sessions_.number(name);
        }
        return sessionNumber_;
    }

    static thread_local std::vector<Response> kept_;
    static thread_local KeyIndex seen_;
    uint32_t file_;
    size_t costsRefused_ = 0;
    ModelTable& sessions_;
    const std::string* folder_;
    std::string cwd_;
    std::vector<std::pair<const std::string*, uint32_t>> models_;
    std::vector<std::pair<uint32_t, uint32_t>> origins_; // the file's: session and model
    uint32_t last_ = 0;
    const std::string* session_ = nullptr;
    uint32_t sessionNumber_ = 0;
};

thread_local std::vector<Response> FileResponses::kept_;
thread_local KeyIndex FileResponses::seen_;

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
    uint64_t h = Fnv::add(Fnv::kBasis, messageId);
    h = Fnv::add((h ^ 0xff) * Fnv::kPrime, requestId); // a separator no id holds
    return h ? h : 1;
}

void CopyFinder::add(const Response& r) {
    if (!r.key) return;
    const size_t at = word(r.key);
    if (seen_[at] & bit(r.key)) {
        again_.push_back(r.key);
        suspect_[at % kSuspectWords] |= bit(r.key);
    }
    seen_[at] |= bit(r.key);
}

void CopyFinder::dropCopies(ChunkedStore<Response>& responses,
                            const std::vector<ResponseOrigin>& origins) {
    if (again_.empty()) return;
    std::sort(again_.begin(), again_.end());
    // The responses whose keys were met again, found by pieces on every thread.
    constexpr size_t kPiece = 1 << 16;
    const size_t pieces = (responses.size() + kPiece - 1) / kPiece;
    std::vector<std::vector<uint32_t>> found(pieces);
    Parallel::forEach(pieces, Parallel::workers(pieces), [&](unsigned, size_t p) {
        const size_t end = std::min(responses.size(), (p + 1) * kPiece);
        for (size_t i = p * kPiece; i < end; ++i)
            if (const uint64_t key = responses[i].key;
                key && (suspect_[word(key) % kSuspectWords] & bit(key)) &&
                std::binary_search(again_.begin(), again_.end(), key))
                found[p].push_back(static_cast<uint32_t>(i));
    });
    std::vector<uint32_t> candidates;
    for (const auto& f : found) candidates.insert(candidates.end(), f.begin(), f.end());
    std::sort(candidates.begin(), candidates.end(), [&](uint32_t a, uint32_t b) {
        const Response &x = responses[a], &y = responses[b];
        return x.key != y.key ? x.key < y.key : counts(x, y, &origins);
    });
    std::vector<uint32_t> drop;
    for (size_t i = 1; i < candidates.size(); ++i)
        if (responses[candidates[i]].key == responses[candidates[i - 1]].key)
            drop.push_back(candidates[i]);
    if (drop.empty()) return;
    std::sort(drop.begin(), drop.end());
    size_t out = drop.front();
    auto next = drop.begin();
    for (size_t i = out; i < responses.size(); ++i) {
        if (next != drop.end() && *next == i) {
            ++next;
            continue;
        }
        responses[out++] = responses[i];
    }
    responses.shrink(out);
}

ReportLogs read(const std::vector<std::string>& projectsFolders, bool projectPaths) {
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
    CopyFinder copies;
    ModelTable sessions;
    std::vector<std::string> cwds(projectPaths ? listed.size() : 0); // by file
    scanInParallel(
        listed.size(), Parallel::workers(listed.size()), true, nullptr,
        [&](LogScanner& scanner, size_t i) {
            FileResponses file(static_cast<uint32_t>(i), sessions,
                               projectPaths ? &out.projects[out.projectOfFile[i]] : nullptr);
            scanner.setLineSink([&](const UsageFields& f, const UsageEntry& e) { file.add(f, e); });
            LogFile info;
            const int fd = LogFiles::open(listed[i].path, info);
            if (fd < 0) {
                const int err = errno;
                std::lock_guard<std::mutex> lock(mu);
                if (err != ENOENT) out.unreadable.add(listed[i].path, err);
                return;
            }
            LogScanner::Result r = scanner.scan(fd, 0, {}, info.size);
            if (!r.valid) {
                // Not UTF-8 somewhere: read again a line at a time, what scan() gave dropped.
                file.reset();
                r = scanner.scanLines(fd);
            }
            ::close(fd);
            scanner.setLineSink({});
            if (!r.valid) return;
            std::lock_guard<std::mutex> lock(mu);
            if (r.linesNotUtf8) {
                out.linesNotUtf8 += r.linesNotUtf8;
                ++out.filesNotUtf8;
            }
            out.linesCounted += r.entries.size();
            if (!file.cwd().empty()) cwds[i] = file.cwd();
            out.costsRefused += file.costsRefused();
            out.setAside += r.setAside;
            const std::vector<Response>& kept = file.kept(out.origins);
            out.responses.append(kept.begin(), kept.end());
            for (const Response& r : kept) copies.add(r);
        });
    copies.dropCopies(out.responses, out.origins);
    for (const ModelName& name : sessions.all()) out.sessions.push_back(name.str());
    if (projectPaths) {
        // The first file's by path that has one; the name read back for the others.
        out.projectPaths.resize(out.projects.size());
        for (size_t i = 0; i < cwds.size(); ++i)
            if (std::string& p = out.projectPaths[out.projectOfFile[i]]; p.empty())
                p = std::move(cwds[i]);
        ProjectNames::Decoder decoder;
        for (size_t k = 0; k < out.projects.size(); ++k)
            if (out.projectPaths[k].empty()) out.projectPaths[k] = decoder.path(out.projects[k]);
    }
    return out;
}

} // namespace ReportLogsRead

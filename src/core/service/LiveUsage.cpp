#include "core/service/LiveUsage.hpp"

#include "core/system/PosixFile.hpp"

#include "core/system/ClaudeDirs.hpp"
#include "core/usage/Utf8.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using nlohmann::json;

namespace {

constexpr size_t kMaxBody = size_t(1) << 20; // a usage answer is a few hundred bytes
constexpr size_t kMaxCredentials = size_t(1) << 20;

// Runs the Secret Service lookup with an argument list (no shell) and reads what it prints.
std::optional<std::string> secretServiceLookup(SteadyPoint deadline) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"secret-tool", "lookup", "service", "Claude Code-credentials", nullptr};
    pid_t pid;
    const int rc =
        posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - Clock::system().steady())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (text.size() < kMaxCredentials) text.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return LiveUsageClient::tokenFrom(text);
}

bool isLoopbackHost(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 as four decimal numbers of up to three digits, no sign, no leading zero:
    // anything looser is a name, and names are resolved by whoever answers for them.
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    for (size_t from = 0; from <= host.size(); ++parts) {
        size_t dot = host.find('.', from);
        if (dot == std::string::npos) dot = host.size();
        const std::string_view part(host.data() + from, dot - from);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255)
            return false;
        from = dot + 1;
    }
    return parts == 4;
}

struct CurlUrl {
    CURLU* h = curl_url();
    ~CurlUrl() { curl_url_cleanup(h); }
    std::optional<std::string> get(CURLUPart part) const {
        char* s = nullptr;
        if (curl_url_get(h, part, &s, 0) != CURLUE_OK || !s) return std::nullopt;
        std::string v(s);
        curl_free(s);
        return v;
    }
};

// A figure the gauge can show: a finite JSON number (missing, null, a string give none).
std::optional<double> finiteNumber(const json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<TimePoint> resetTime(const json& o) {
    const auto r = o.find("resets_at");
    if (r == o.end() || !r->is_string()) return std::nullopt;
    return LiveUsageClient::parseISO(r->get_ref<const std::string&>());
}

// A name from the service, fit to be shown in one line: no control characters, 40 bytes at
// most (never cutting a character).
std::string shownName(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out.substr(0, Utf8::prefixBytes(out, 40));
}

std::string stringAt(const json& o, const char* key) {
    if (!o.is_object()) return {};
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? shownName(it->get_ref<const std::string&>())
                                            : std::string();
}

// The model a scoped limit is for: its display name, else its id; empty for none.
std::string scopedModel(const json& entry) {
    const auto scope = entry.find("scope");
    if (scope == entry.end() || !scope->is_object()) return {};
    const auto model = scope->find("model");
    if (model == scope->end() || !model->is_object()) return {};
    std::string name = stringAt(*model, "display_name");
    return name.empty() ? stringAt(*model, "id") : name;
}

// One entry of "limits"; none when its kind, figure or reset time cannot be read.
std::optional<LiveLimit> limitEntry(const json& e) {
    if (!e.is_object()) return std::nullopt;
    const std::string kind = stringAt(e, "kind");
    const auto percent = finiteNumber(e, "percent");
    const auto reset = resetTime(e);
    if (kind.empty() || !percent || !reset) return std::nullopt;
    LiveLimit l;
    l.utilization = *percent;
    l.resetsAt = *reset;
    l.severity = stringAt(e, "severity");
    const auto active = e.find("is_active");
    l.active = active != e.end() && active->is_boolean() && active->get<bool>();
    if (kind == "session") {
        l.kind = LimitKind::session;
    } else if (kind == "weekly_all") {
        l.kind = LimitKind::week;
    } else if (std::string model = scopedModel(e); kind == "weekly_scoped" && !model.empty()) {
        l.kind = LimitKind::modelWeek;
        l.name = std::move(model);
    } else {
        l.kind = LimitKind::other;
        l.name = kind;
    }
    return l;
}

// A window under one of the older members: {"utilization": %, "resets_at": time}.
std::optional<LiveLimit> legacyWindow(const json& top, const std::string& key, LimitKind kind,
                                      std::string name) {
    const auto it = top.find(key);
    if (it == top.end() || !it->is_object()) return std::nullopt;
    const auto u = finiteNumber(*it, "utilization");
    const auto reset = resetTime(*it);
    if (!u || !reset) return std::nullopt;
    LiveLimit l;
    l.kind = kind;
    l.name = std::move(name);
    l.utilization = *u;
    l.resetsAt = *reset;
    return l;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the list already has a limit of this kind (and, for one model's or an unknown kind,
// this name).
bool has(const std::vector<LiveLimit>& limits, LimitKind kind, std::string_view name) {
    return std::any_of(limits.begin(), limits.end(), [&](const LiveLimit& l) {
        return l.kind == kind &&
               (kind == LimitKind::session || kind == LimitKind::week || sameName(l.name, name));
    });
}

// The older members' windows that the list lacks: "five_hour", "seven_day", and
// "seven_day_<model>" ("seven_day_opus" as "Opus"); another "seven_day_..." (with a "_" in
// what follows) is kept as a kind of its own.
void addLegacy(const json& top, std::vector<LiveLimit>& limits) {
    const auto add = [&](const std::string& key, LimitKind kind, std::string name) {
        if (has(limits, kind, name)) return;
        if (auto l = legacyWindow(top, key, kind, std::move(name))) limits.push_back(*l);
    };
    add("five_hour", LimitKind::session, {});
    add("seven_day", LimitKind::week, {});
    constexpr std::string_view prefix = "seven_day_";
    for (const auto& [key, value] : top.items()) {
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = key.substr(prefix.size());
        if (std::all_of(rest.begin(), rest.end(),
                        [](unsigned char c) { return std::isalpha(c); })) {
            std::string model = shownName(rest);
            model[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(model[0])));
            add(key, LimitKind::modelWeek, model);
        } else {
            add(key, LimitKind::other, shownName(key));
        }
    }
}

std::optional<ExtraUsage> extraUsage(const json& top) {
    const auto it = top.find("extra_usage");
    if (it == top.end() || !it->is_object()) return std::nullopt;
    const auto on = it->find("is_enabled");
    if (on == it->end() || !on->is_boolean() || !on->get<bool>()) return std::nullopt;
    return ExtraUsage{finiteNumber(*it, "monthly_limit"), finiteNumber(*it, "used_credits"),
                      finiteNumber(*it, "utilization")};
}

// Keeps the value of a Retry-After header line.
size_t header(char* data, size_t size, size_t n, void* user) {
    const std::string_view line(data, size * n);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size() &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        std::string_view v = line.substr(name.size());
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' '))
            v.remove_suffix(1);
        *static_cast<std::string*>(user) = std::string(v);
    }
    return size * n;
}

size_t collect(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * n > kMaxBody) return 0;
    body->append(data, size * n);
    return size * n;
}

// A token goes into a header line: control characters would let it add lines of its own.
bool headerSafe(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

} // namespace

namespace LiveUsageClient {

std::optional<std::string> tokenFrom(std::string_view document) {
    const json doc = json::parse(document.begin(), document.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto oauth = doc.find("claudeAiOauth");
    if (oauth == doc.end() || !oauth->is_object()) return std::nullopt;
    const auto token = oauth->find("accessToken");
    if (token == oauth->end() || !token->is_string()) return std::nullopt;
    std::string t = token->get<std::string>();
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> accessToken(SteadyPoint deadline, std::string* why,
                                       std::string* fileProblem) {
    const std::string path = credentialsPath();
    const PosixFile::SmallFile f = PosixFile::readSmall(path, kMaxCredentials);
    if (f.ok())
        if (auto t = tokenFrom(f.text)) return t;
    if (fileProblem && !f.ok() && f.status != PosixFile::SmallFile::Status::missing)
        *fileProblem = "Cannot read Claude Code's credentials in " + path + ": " + f.why();
    if (auto t = secretServiceLookup(deadline)) return t;
    if (why) {
        if (f.ok())
            *why = path + " holds no access token; none in the Secret Service either";
        else if (f.status != PosixFile::SmallFile::Status::missing)
            *why = path + ": " + f.why() + "; none in the Secret Service either";
        else
            *why = "no credentials in " + ClaudeDirs::join(ClaudeDirs::credentialsFiles()) +
                   " or the Secret Service";
    }
    return std::nullopt;
}

std::optional<TimePoint> parseISO(std::string_view text) {
    std::string s(text);
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        const size_t zone = s.find_first_of("+Z-", dot);
        if (zone != std::string::npos) s.erase(dot, zone - dot);
    }
    return Time::parseInternetDateTime(s, false);
}

std::optional<std::string> endpointURL(const std::string& apiBaseURL) {
    CurlUrl u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, apiBaseURL.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const auto scheme = u.get(CURLUPART_SCHEME);
    const auto host = u.get(CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    if (*scheme != "https" && !(*scheme == "http" && isLoopbackHost(*host))) return std::nullopt;
    std::string path = u.get(CURLUPART_PATH).value_or("/");
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += "/api/oauth/usage";
    if (curl_url_set(u.h, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return u.get(CURLUPART_URL);
}

namespace {
int cancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}
} // namespace

std::optional<LiveUsage> parseResponse(long status, std::string_view body) {
    if (status != 200) return std::nullopt;
    const json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    LiveUsage usage;
    // The list is the newer form and says more (which limit is active, whom a week is for);
    // where it and the older members disagree, it is the one believed.
    if (const auto list = doc.find("limits"); list != doc.end() && list->is_array())
        for (const json& e : *list)
            if (auto l = limitEntry(e)) {
                const bool single = l->kind == LimitKind::session || l->kind == LimitKind::week;
                if (!single || !has(usage.limits, l->kind, l->name))
                    usage.limits.push_back(std::move(*l));
            }
    addLegacy(doc, usage.limits);
    std::stable_sort(usage.limits.begin(), usage.limits.end(),
                     [](const LiveLimit& a, const LiveLimit& b) { return a.kind < b.kind; });
    usage.extra = extraUsage(doc);
    return usage;
}

namespace {

LiveFetch failed(LiveFailure f, std::string detail) {
    LiveFetch out;
    out.failure = f;
    out.detail = std::move(detail);
    return out;
}

LiveFetch judge(long status, std::string_view body) {
    const std::string http = "HTTP " + std::to_string(status);
    if (auto usage = parseResponse(status, body)) {
        if (usage->limits.empty())
            return failed(LiveFailure::NotUnderstood,
                          http + ", but the answer holds no limit with a figure and a reset time");
        LiveFetch out;
        out.usage = std::move(usage);
        return out;
    }
    if (status == 200)
        return failed(LiveFailure::NotUnderstood, http + ", but the answer is not JSON");
    if (status == 401 || status == 403)
        return failed(LiveFailure::SignedOut, http + ": signed out (sign in to Claude Code again)");
    if (status == 429) return failed(LiveFailure::RateLimited, http + ": rate limited");
    return failed(LiveFailure::ServiceError, http + ": service error");
}

} // namespace

std::optional<LiveUsage> fetchSync(double timeoutSeconds, const std::string& apiBaseURL,
                                   const std::atomic<bool>* cancel) {
    return fetch(timeoutSeconds, apiBaseURL, cancel).usage;
}

namespace {

// What one request brought back.
struct Exchange {
    CURLcode rc = CURLE_OK;
    long status = 0;
    std::string body, retryHeader;
};

// One GET of the usage endpoint with the token, in at most `leftMs`.
Exchange ask(CURL* c, const std::string& url, const std::string& token, long leftMs,
             const std::atomic<bool>* cancel) {
    Exchange x;
    const std::string auth = "Authorization: Bearer " + token;
    curl_slist* headers = nullptr;
    for (const char* h : {auth.c_str(), "anthropic-beta: oauth-2025-04-20",
                          "User-Agent: claude-code/2.1.201", "Content-Type: application/json"})
        headers = curl_slist_append(headers, h);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, leftMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, leftMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &x.retryHeader);
    if (cancel) {
        // Called at least once a second, also while nothing arrives.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancel);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, cancelled);
    }
    x.rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &x.status);
    return x;
}

// What a request came to, given the time it had.
LiveFetch outcome(const Exchange& x, long leftMs, const std::string& url) {
    if (x.rc == CURLE_OPERATION_TIMEDOUT) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", static_cast<double>(leftMs) / 1000.0);
        return failed(LiveFailure::NoConnection, std::string("no answer within ") + secs + " s");
    }
    if (x.rc == CURLE_WRITE_ERROR)
        return failed(LiveFailure::NotUnderstood,
                      "the answer is larger than 1 MiB, which no usage answer is");
    if (x.rc != CURLE_OK)
        return failed(LiveFailure::NoConnection,
                      std::string("no connection: ") + curl_easy_strerror(x.rc) + " (" + url + ")");
    LiveFetch out = judge(x.status, x.body);
    if (!x.retryHeader.empty())
        out.retryAfter = retryAfter(x.retryHeader, Time::toMillis(Clock::system().now()) / 1000);
    return out;
}

} // namespace

LiveFetch fetch(double timeoutSeconds, const std::string& apiBaseURL,
                const std::atomic<bool>* cancel) {
    const auto start = Clock::system().steady();
    const auto budget = std::chrono::duration_cast<SteadyPoint::duration>(
        std::chrono::duration<double>(std::clamp(timeoutSeconds, 0.0, 86400.0)));
    const auto hardEnd = start + budget + std::chrono::seconds(2);

    const auto url = endpointURL(apiBaseURL);
    if (!url)
        return failed(LiveFailure::BadEndpoint,
                      "the endpoint " + apiBaseURL +
                          " is refused: https anywhere, plain http only to loopback");
    std::string why, fileProblem;
    const auto token = accessToken(start + budget, &why, &fileProblem);
    if (!token) {
        LiveFetch out = failed(LiveFailure::NoCredentials, why);
        out.credentialsProblem = fileProblem;
        return out;
    }
    if (!headerSafe(*token))
        return failed(LiveFailure::NoCredentials, "the access token holds control characters");

    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curlReady) return failed(LiveFailure::NoConnection, "libcurl could not start");
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return failed(LiveFailure::NoConnection, "libcurl could not start");

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::min(hardEnd - Clock::system().steady(), budget))
                          .count();
    if (left <= 0)
        return failed(LiveFailure::NoConnection, "no time left after looking for the token");
    return outcome(ask(curl.get(), *url, *token, static_cast<long>(left), cancel),
                   static_cast<long>(left), *url);
}

std::optional<std::chrono::seconds> retryAfter(std::string_view value, int64_t now) {
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (value.size() > 9) return std::chrono::seconds(999'999'999);
        return std::chrono::seconds(std::stoll(std::string(value)));
    }
    const time_t at = curl_getdate(std::string(value).c_str(), nullptr);
    if (at < 0) return std::nullopt;
    return std::chrono::seconds(std::max<int64_t>(0, static_cast<int64_t>(at) - now));
}

} // namespace LiveUsageClient

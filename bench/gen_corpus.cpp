// Writes a deterministic Claude Code projects folder shaped like heavy users' logs:
// file sizes follow a measured real-world quantile profile, one file is huge, most bytes sit
// in long tool-result lines, usage lines come in streaming copies, and progress lines carry
// nested usage that must not count.
//
//   gen_corpus OUT_DIR TOTAL_MB [HUGE_MB] [SEED] [FILES] [SHAPE]
// With FILES, file sizes keep the profile's shape but are scaled so that about that many files
// make up the total (a heavy user's months of logs: 10 GB in 20,000 files). SHAPE "dense" is
// the shape of a measured 10 GB holdout: files from 2 KB to 30 MB (median 200 KB), about 60 %
// of lines carrying usage, about 2.2 lines per response.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rng {
    uint64_t s;
    uint64_t next() {
        // splitmix64: the same stream on every platform
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    uint64_t below(uint64_t n) { return next() % n; }
};

// File-size quantiles of 3,142 real files (bytes).
const double kP[] = {0.0, 0.5, 0.75, 0.9, 0.95, 0.99, 1.0};
const double kSize[] = {236, 105267, 233572, 653972, 1504757, 5383751, 87033471};

// The holdout's file sizes (bytes).
const double kDenseSize[] = {2048, 204800, 480000, 1200000, 2600000, 9000000, 31457280};

bool dense = false;

double sampleFileSize(Rng& r) {
    const double* size = dense ? kDenseSize : kSize;
    const double u = r.unit();
    for (int i = 1; i < 7; ++i) {
        if (u <= kP[i]) {
            const double t = (u - kP[i - 1]) / (kP[i] - kP[i - 1]);
            return std::exp(std::log(size[i - 1]) +
                            t * (std::log(size[i]) - std::log(size[i - 1])));
        }
    }
    return size[6];
}

// The huge file stands for the far tail; the rest stay under the 99th percentile (the dense
// shape has no separate huge file: its tail is in the profile).
double sampleSmallFileSize(Rng& r) {
    return dense ? sampleFileSize(r) : std::min(sampleFileSize(r), kSize[5]);
}

const char* kWords[] = {"the",    "usage",  "function", "return", "const",     "value",  "error",
                        "test",   "build",  "file",     "path",   "struct",    "résumé", "naïve",
                        "→",      "✓",      "données",  "日本語", "cache",     "token",  "block",
                        "window", "reader", "line",     "json",   "\\\"q\\\"", "\\n",    "\\t"};

void text(Rng& r, std::string& out, size_t bytes) {
    const size_t start = out.size();
    while (out.size() - start < bytes) {
        out += kWords[r.below(sizeof kWords / sizeof *kWords)];
        out += ' ';
    }
}

struct Clock {
    int64_t ms;
    std::string iso() const {
        const int64_t secs = ms / 1000;
        int64_t days = secs / 86400;
        const int64_t rem = secs % 86400;
        // civil from days
        days += 719468;
        const int64_t era = days / 146097;
        const int64_t doe = days - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const int64_t m = mp < 10 ? mp + 3 : mp - 9;
        const int64_t y = yoe + era * 400 + (m <= 2);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                      (long long)y, (long long)m, (long long)d, (long long)(rem / 3600),
                      (long long)(rem % 3600 / 60), (long long)(rem % 60), (long long)(ms % 1000));
        return buf;
    }
};

const char* kModels[] = {"claude-opus-4-6", "claude-opus-4-6", "claude-opus-4-6",
                         "claude-haiku-4-5-20251001", "claude-sonnet-4-5-20250929"};

void usageLines(Rng& r, Clock& c, std::string& out) {
    const char* model = kModels[r.below(5)];
    // Streaming copies of one response: 1 to 3, or in the dense shape 1 to 2 (4 in 3 on average).
    const int copies = 1 + static_cast<int>(dense ? r.below(3) == 0 : r.below(3));
    const long long in = 1 + static_cast<long long>(r.below(20));
    const long long cc = static_cast<long long>(r.below(30000));
    const long long cr = static_cast<long long>(r.below(200000));
    char id[32];
    std::snprintf(id, sizeof id, "msg_01%016llx", (unsigned long long)r.next());
    for (int k = 0; k < copies; ++k) {
        const long long o = k + 1 == copies ? 9 + static_cast<long long>(r.below(2000)) : 9;
        out +=
            R"({"parentUuid":"6f1c","isSidechain":false,"userType":"external","cwd":"/home/u/proj","sessionId":"ae4a","version":"2.1.39","gitBranch":"main","message":{"model":")";
        out += model;
        out += R"(","id":")";
        out += id;
        out += R"(","type":"message","role":"assistant","content":[{"type":"text","text":")";
        text(r, out, 300 + r.below(1200));
        out += R"("}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)";
        out += std::to_string(in);
        out += R"(,"cache_creation_input_tokens":)" + std::to_string(cc);
        out += R"(,"cache_read_input_tokens":)" + std::to_string(cr);
        out += R"(,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":)" +
               std::to_string(cc);
        out += R"(},"output_tokens":)" + std::to_string(o);
        out +=
            R"(,"service_tier":"standard"}},"requestId":"req_011CXy","type":"assistant","uuid":"0b7e","timestamp":")";
        out += c.iso();
        out += "\"}\n";
        c.ms += 50 + static_cast<int64_t>(r.below(400));
    }
}

void progressLine(Rng& r, Clock& c, std::string& out) {
    out +=
        R"({"parentUuid":"a1","isSidechain":false,"userType":"external","cwd":"/home/u/proj","sessionId":"ae4a","version":"2.1.39","type":"progress","data":{"type":"hook_progress","hookEvent":"PostToolUse","hookName":"PostToolUse:Bash","command":"bash ~/.claude/hooks/after.sh"},"parentToolUseID":"toolu_01","toolUseID":"toolu_01","timestamp":")";
    out += c.iso();
    out += R"(","uuid":"p)" + std::to_string(r.below(1000000)) + "\"}\n";
    c.ms += 20;
}

void nestedUsageLine(Rng& r, Clock& c, std::string& out) {
    out +=
        R"({"type":"progress","data":{"type":"agent_progress","message":{"type":"assistant","message":{"model":"claude-haiku-4-5-20251001","usage":{"input_tokens":5,"output_tokens":40}}}},"timestamp":")";
    out += c.iso();
    out += "\",\"uuid\":\"n" + std::to_string(r.below(1000000)) + "\"}\n";
}

void toolResultLine(Rng& r, Clock& c, std::string& out) {
    // Heavy tail: most a few KB, some up to ~180 KB.
    const double u = r.unit();
    size_t len = u < 0.6    ? 1500 + r.below(4000)
                 : u < 0.95 ? 5000 + r.below(20000)
                            : 30000 + r.below(150000);
    if (dense) len = len * 7 / 10;
    out +=
        R"({"parentUuid":"b2","isSidechain":false,"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_01","type":"tool_result","content":")";
    text(r, out, len);
    out += R"("}]},"uuid":"c3","timestamp":")";
    out += c.iso();
    out += "\"}\n";
    c.ms += 500;
}

void writeFile(const std::filesystem::path& p, Rng& r, Clock& c, uint64_t target) {
    std::filesystem::create_directories(p.parent_path());
    if (dense) c.ms += static_cast<int64_t>(r.below(30 * 60 * 1000)); // a pause between sessions
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) {
        std::perror(p.c_str());
        std::exit(1);
    }
    std::string buf;
    uint64_t written = 0;
    while (written < target) {
        buf.clear();
        while (buf.size() < (1u << 20) && written + buf.size() < target) {
            const double u = r.unit();
            if (dense) { // a response: its usage lines, and mostly a tool's result
                usageLines(r, c, buf);
                if (u < 0.88) toolResultLine(r, c, buf);
                continue;
            }
            if (u < 0.16)
                usageLines(r, c, buf);
            else if (u < 0.62)
                progressLine(r, c, buf);
            else if (u < 0.63)
                nestedUsageLine(r, c, buf);
            else
                toolResultLine(r, c, buf);
        }
        std::fwrite(buf.data(), 1, buf.size(), f);
        written += buf.size();
    }
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: gen_corpus OUT_DIR TOTAL_MB [HUGE_MB] [SEED] [FILES] [dense]\n");
        return 2;
    }
    dense = argc > 6 && std::string(argv[6]) == "dense";
    const std::filesystem::path out = argv[1];
    const uint64_t total = std::strtoull(argv[2], nullptr, 10) << 20;
    const uint64_t huge = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0) << 20;
    Rng r{argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 42};
    Clock c{1767225600000}; // 2026-01-01, fixed so runs are identical
    double scale = 1;
    if (argc > 5) {
        const double files = std::max(1.0, std::strtod(argv[5], nullptr));
        Rng probe{7};
        double mean = 0;
        for (int i = 0; i < 100000; ++i) mean += sampleSmallFileSize(probe) / 100000;
        scale = static_cast<double>(total - std::min(total, huge)) / files / mean;
        if (!dense) scale = std::max(1.0, scale); // the older shapes only ever grew files
    }

    uint64_t written = 0;
    int n = 0;
    if (huge) {
        writeFile(out / "-home-u-monorepo" / "0000-huge-session.jsonl", r, c, huge);
        written += huge;
        ++n;
    }
    while (written < total) {
        const uint64_t size = std::min<uint64_t>(
            static_cast<uint64_t>(sampleSmallFileSize(r) * scale), total - written);
        const int project = static_cast<int>(r.below(60));
        std::filesystem::path p = out / ("-home-u-proj" + std::to_string(project));
        if (r.unit() < 0.15) p /= "session" + std::to_string(n % 97) + "/subagents";
        char name[48];
        std::snprintf(name, sizeof name, "%08llx-%04d.jsonl", (unsigned long long)r.next(), n);
        writeFile(p / name, r, c, std::max<uint64_t>(size, 200));
        written += std::max<uint64_t>(size, 200);
        ++n;
    }
    std::printf("%d files, %.1f MiB in %s\n", n, written / 1048576.0, out.c_str());
    return 0;
}

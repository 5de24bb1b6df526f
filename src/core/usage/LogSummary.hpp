#pragma once

#include "core/system/PosixFile.hpp"
#include "core/usage/HeldEntries.hpp"
#include "core/usage/LinesSetAside.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the reader learnt of every log file, kept in one file between processes so that the
// next one reads only what changed: each file's identity and stamp, where its complete lines
// end and a print of the bytes before that point, and its entries as held (12 bytes each, 20
// for one that does not fit, plus a path per file).
//
// The file is binary, of this machine's byte order: a header (magic, version, its own size,
// where the model names start, when it was written, how many files), the machine and the
// folders it was made for, the files, the model names the entries number, and a checksum of
// all that. It is trusted only whole: any fault anywhere and none of it is used.
namespace LogSummary {

constexpr uint32_t kVersion = 1;
// $XDG_CACHE_HOME/dramwell/logs.summary
std::string path();

// Far more than 16 bytes for every entry of 10 GB of logs; a file larger is not read.
constexpr size_t kLargest = size_t(256) << 20;

// Whom a summary is for: it is used only where all of this is the same.
struct For {
    std::string machine;
    std::vector<std::string> folders;
    bool cacheReads = false;
};

// One file as the cache keeps it, model numbers this process's (ModelTable).
struct File {
    std::string key; // its path below the first folder, or its whole path
    PosixFile::FileStamp stamp;
    uint64_t completeEnd = 0;
    uint64_t print = 0;
    bool racy = false;
    LinesSetAside setAside;
    HeldEntries held;
};

// Builds a summary file, one log file at a time, in listing order.
class Writer {
public:
    Writer(const For& who, int64_t writtenAtMs);
    void add(std::string_view key, const PosixFile::FileStamp& stamp, uint64_t completeEnd,
             uint64_t print, bool racy, const LinesSetAside& setAside, const HeldEntries& held);
    // The file's bytes; the writer is spent.
    std::string finish();

private:
    uint32_t modelIndex(uint32_t number);
    std::string out_;
    uint32_t files_ = 0;
    std::vector<uint32_t> index_;   // this process's model number -> the file's, +1 (0: none yet)
    std::vector<uint32_t> numbers_; // the file's model index -> this process's number
};

struct Read {
    int64_t writtenAtMs = 0;
    std::vector<File> files; // in the order written
};

// Why a summary was not used: `other` when it is whole but made for another machine, other
// folders or another version (not a fault); `damaged` otherwise.
struct Refusal {
    bool damaged = false;
    std::string why;
};

// The summary in `bytes`, if it is whole and made for `who`.
std::optional<Read> decode(std::string_view bytes, const For& who, Refusal& refusal);

// The checksum a summary ends with, for a file of `bytes` (the last 8 are where it goes).
uint64_t checksumOf(std::string_view bytes);

} // namespace LogSummary

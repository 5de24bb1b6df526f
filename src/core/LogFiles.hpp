#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A log file found below the projects folder, with what identifies its contents.
struct LogFile {
    std::string path;
    uint64_t size = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
};

namespace LogFiles {

// Every regular file whose name ends ".jsonl" at any depth below root, depth first in listing
// order. Symbolic links to files are followed, links to folders are not (no loops). Returns
// false when root itself cannot be listed.
bool list(const std::string& root, std::vector<LogFile>& out);

// Opens a log file for reading: a regular file only, never blocking (a FIFO named x.jsonl
// would otherwise hang). Returns -1 on failure; fills size, identity and time on success.
int open(const std::string& path, LogFile& info);

} // namespace LogFiles

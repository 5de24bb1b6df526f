#pragma once

#include "core/PosixFile.hpp"

#include <string>
#include <vector>

// A log file found below the projects folder, with what identifies its contents.
struct LogFile : PosixFile::FileStamp {
    std::string path;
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

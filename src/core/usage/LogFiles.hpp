#pragma once

#include "core/system/PosixFile.hpp"

#include <string>
#include <vector>

// A log file found below the projects folder, with what identifies its contents.
struct LogFile : PosixFile::FileStamp {
    std::string path;
};

namespace LogFiles {

// Logs and folders below the projects folder that are there but could not be read (no
// permission, an I/O error): counted, the first in listing order named.
struct Unreadable {
    size_t count = 0;
    std::string first;
    int error = 0; // errno of the first

    void add(const std::string& path, int err) {
        if (count++ == 0) first = path, error = err;
    }
    // "2 logs or folders could not be read; the first: /p/x.jsonl (Permission denied)"
    std::string describe() const;
};

// Every regular file whose name ends ".jsonl" at any depth below root, depth first in listing
// order, added to `out`. Symbolic links to files are followed, links to folders are not (no
// loops). Returns false when root itself cannot be listed. Folders that are there but cannot be
// listed, root included, go into `skipped`. The root's folders are walked on `threads` threads.
bool list(const std::string& root, std::vector<LogFile>& out, Unreadable* skipped = nullptr,
          unsigned threads = 1);

// Opens a log file for reading: a regular file only, never blocking (a FIFO named x.jsonl
// would otherwise hang). Returns -1 on failure, with errno 0 where the file was no longer a
// regular one; fills size, identity and time on success.
int open(const std::string& path, LogFile& info);

} // namespace LogFiles

#pragma once

#include <string>
#include <string_view>
#include <vector>

// A mode's stdout: written through here and closed at the end, so that a write that did not get
// through (a full disk, a closed pipe) is said, not reported as success.
namespace StdOut {

// At the start: a standard descriptor that is not open gets /dev/null, so that no file, socket
// or eventfd the program opens takes its number and receives its output. Stdout's is opened
// for reading only: a write to it fails as to a closed one, and is said.
void holdDescriptors();

// TEXT as it stands, then flushed (before the mode says anything on stderr). False when the
// write failed; the first failure's reason is kept for close().
bool write(std::string_view text);
bool line(std::string_view text); // TEXT and a newline
bool lines(const std::vector<std::string>& text);

// STATUS when everything written reached its place; else says why on stderr and gives 1.
// Once, at the end of a mode: stdout is closed.
int close(int status);

} // namespace StdOut

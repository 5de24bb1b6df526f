#pragma once

#include <cstddef>
#include <functional>

namespace Parallel {

// How many threads to share `jobs` jobs among: the cores, at most 8, at least 1.
unsigned workers(size_t jobs);

// Runs job(thread, i) for every i below n, on `threads` threads taking the next i as they
// finish one; the calling thread is thread 0.
void forEach(size_t n, unsigned threads, const std::function<void(unsigned, size_t)>& job);

} // namespace Parallel

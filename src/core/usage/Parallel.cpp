/*
 * Shares numbered jobs among threads through one atomic counter, so each index is handed out once.
 */
#include "core/usage/Parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Parallel {

unsigned workers(size_t jobs) {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>({hw, 8, std::max<size_t>(jobs, 1)}));
}

void forEach(size_t n, unsigned threads, const std::function<void(unsigned, size_t)>& job) {
    if (n == 0) return;
    std::atomic<size_t> next{0};
    auto work = [&](unsigned t) {
        for (size_t i; (i = next.fetch_add(1)) < n;) job(t, i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
    // The caller takes jobs too; with `threads` at 0 or 1 it runs them all, in order.
    work(0);
    for (auto& t : pool) t.join();
}

} // namespace Parallel

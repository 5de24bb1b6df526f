/*
 * Reports which vector kernels may run, from one environment reading kept for the process and the
 * compiler's CPU checks; builds for other processors answer no.
 */
#include "core/Simd.hpp"

#include <cstdlib>
#include <cstring>

namespace {

bool allowed() {
    static const bool yes = [] {
        const char* e = std::getenv("DRAMWELL_PORTABLE_SEARCH");
        // Unset, empty or exactly "0" leaves the kernels allowed; another value, even "00", turns
        // them off.
        return !(e && *e && std::strcmp(e, "0") != 0);
    }();
    return yes;
}

} // namespace

namespace Simd {

bool avx2() {
#if defined(__x86_64__)
    return allowed() && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool avx512() {
#if defined(__x86_64__)
    return allowed() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

} // namespace Simd

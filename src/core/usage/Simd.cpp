/*
 * Picks the scanning kernel from what the CPU reports, unless an environment variable forces the
 * portable one, and names kernels for printing.
 */
#include "core/usage/Simd.hpp"

#include <cstdlib>
#include <cstring>

namespace Simd {

bool runs(Kernel k) {
#if defined(__x86_64__)
    if (k == Kernel::avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    if (k == Kernel::avx2) return __builtin_cpu_supports("avx2");
#endif
    return k == Kernel::portable;
}

Kernel best() {
    static const Kernel k = [] {
        const char* e = std::getenv("DRAMWELL_PORTABLE_SEARCH");
        // Unset, empty or "0" leaves the choice to the CPU; anything else, even "false", forces
        // the portable kernel.
        if (e && *e && std::strcmp(e, "0") != 0) return Kernel::portable;
        return runs(Kernel::avx512) ? Kernel::avx512
               : runs(Kernel::avx2) ? Kernel::avx2
                                    : Kernel::portable;
    }();
    return k;
}

const char* name(Kernel k) {
    switch (k) {
    case Kernel::avx512:
        return "avx512";
    case Kernel::avx2:
        return "avx2";
    case Kernel::portable:
        break;
    }
    return "portable";
}

} // namespace Simd

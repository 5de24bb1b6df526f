#include "core/Simd.hpp"

#include <cstdlib>
#include <cstring>

namespace Simd {

bool avx2() {
#if defined(__x86_64__)
    static const bool inUse = [] {
        const char* e = std::getenv("DRAMWELL_PORTABLE_SEARCH");
        return !(e && *e && std::strcmp(e, "0") != 0) && __builtin_cpu_supports("avx2");
    }();
    return inUse;
#else
    return false;
#endif
}

} // namespace Simd

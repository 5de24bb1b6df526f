#pragma once

#include <cstddef>
#include <string.h>

// Log lines end at LF, CR or CR LF.
namespace LineEnds {

// First LF or CR in [p, end), or null.
inline const char* first(const char* p, const char* end) {
    auto lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* limit = lf ? lf : end;
    auto cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(limit - p)));
    return cr ? cr : lf;
}

// Last LF or CR in [p, end), or null.
inline const char* last(const char* p, const char* end) {
    auto lf = static_cast<const char*>(memrchr(p, '\n', static_cast<size_t>(end - p)));
    const char* from = lf ? lf + 1 : p;
    auto cr = static_cast<const char*>(memrchr(from, '\r', static_cast<size_t>(end - from)));
    return cr ? cr : lf;
}

} // namespace LineEnds

#include "core/system/Version.hpp"

#ifndef DRAMWELL_VERSION
#define DRAMWELL_VERSION "0"
#endif
#include "Commit.inc" // DRAMWELL_COMMIT, written by the build

namespace Version {

const char* number() {
    return DRAMWELL_VERSION;
}

const char* commit() {
    return DRAMWELL_COMMIT;
}

} // namespace Version

/*
 * Locates the user's home folder and the projects folder below it.
 */
#include "core/Paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Paths {

std::string home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string claudeProjects() {
    std::string h = home();
    // back() needs a non-empty string, which each return of home() provides.
    if (h.back() != '/') h += '/';
    return h + ".claude/projects";
}

} // namespace Paths

/*
 * Works out folder paths from the environment afresh on each call, keeping nothing and creating no
 * folder; the XDG lookups share one helper, which falls back to a folder under home().
 */
#include "core/system/Paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Paths {

std::string home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string inHome(const std::string& rel) {
    std::string h = home();
    // home() gives at least "/", so back() has a character to look at, and "/" with ".config"
    // becomes "/.config", not "//.config".
    if (h.back() != '/') h += '/';
    return h + rel;
}

namespace {
std::string xdg(const char* var, const char* fallback) {
    if (const char* v = std::getenv(var); v && v[0] == '/') return v;
    return inHome(fallback);
}
} // namespace

std::string configHome() {
    return xdg("XDG_CONFIG_HOME", ".config");
}
std::string dataHome() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
std::string cacheHome() {
    return xdg("XDG_CACHE_HOME", ".cache");
}
std::string settingsFile() {
    return configHome() + "/dramwell/settings.json";
}

} // namespace Paths

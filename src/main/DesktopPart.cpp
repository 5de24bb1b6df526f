#include "DesktopPart.hpp"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <string>
#include <unistd.h>

namespace DesktopPart {
namespace {

// Qt wants characters in UTF-8 and (Qt 6.8 does) says so in four lines on stderr each time it
// must switch a C locale's character type to C.UTF-8 itself: in every status line a bar runs
// without LANG. The same switch made first, where LC_ALL does not overrule it, says nothing.
void utf8Characters() {
    const char* all = std::getenv("LC_ALL");
    if (all && *all) return;
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    if (!utf8) ::setenv("LC_CTYPE", "C.UTF-8", 1);
}

} // namespace
#ifdef DRAMWELL_DESKTOP_LINKED
int run(int argc, char** argv, const Module& module) {
    utf8Characters();
    return std::strcmp(module.entry, kStatus.entry) == 0 ? dramwell_status_main(argc, argv)
                                                         : dramwell_desktop_main(argc, argv);
}
#else
namespace {

// The folder this program's file is in, from the kernel rather than argv[0].
std::string ownFolder() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string self(path, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    // For a program directly in the root folder the slash is at 0; keeping one character gives "/"
    // rather than an empty result.
    return slash == std::string::npos ? std::string() : self.substr(0, std::max<size_t>(slash, 1));
}

} // namespace

int run(int argc, char** argv, const Module& module) {
    utf8Characters();
    const std::string folder = ownFolder();
    if (folder.empty()) {
        std::fprintf(stderr,
                     "dramwell: cannot tell where this program is, to load its desktop part\n");
        return 1;
    }
    // Installed: in the private library folder; built: beside the program.
    for (const std::string& where : {folder + "/" DRAMWELL_DESKTOP_DIR, folder}) {
        const std::string path = where + "/" + module.file;
        if (access(path.c_str(), F_OK) != 0) continue;
        void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded) {
            std::fprintf(stderr, "dramwell: cannot load the desktop part: %s\n", dlerror());
            return 1;
        }
        const auto entry =
            reinterpret_cast<decltype(&dramwell_desktop_main)>(dlsym(loaded, module.entry));
        if (!entry) {
            std::fprintf(stderr, "dramwell: %s has no %s\n", path.c_str(), module.entry);
            return 1;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "dramwell: the desktop part (%s) is not installed in %s/%s\n", module.file,
                 folder.c_str(), DRAMWELL_DESKTOP_DIR);
    return 1;
}
#endif

} // namespace DesktopPart

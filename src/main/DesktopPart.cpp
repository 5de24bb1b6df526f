#include "DesktopPart.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace DesktopPart {
#ifdef DRAMWELL_DESKTOP_LINKED
int run(int argc, char** argv, const Module& module) {
    return std::strcmp(module.entry, kStatus.entry) == 0 ? dramwell_status_main(argc, argv)
                                                         : dramwell_desktop_main(argc, argv);
}
#else
namespace {

// The folder this program's file is in, from the kernel rather than argv[0].
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string self(path, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, std::max<size_t>(slash, 1));
}

} // namespace

int run(int argc, char** argv, const Module& module) {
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

#include "core/system/ClaudeDirs.hpp"

#include "core/system/Paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace ClaudeDirs {

namespace {

std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace

std::vector<std::string> roots() {
    std::vector<std::string> out;
    if (const char* env = std::getenv("CLAUDE_CONFIG_DIR"); env && *env) {
        const std::string list = env;
        for (size_t start = 0; start <= list.size();) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            std::string item = list.substr(start, comma - start);
            // Blanks around the commas are the list's, not the folder's.
            const auto first = item.find_first_not_of(" \t");
            item = first == std::string::npos
                       ? std::string()
                       : item.substr(first, item.find_last_not_of(" \t") - first + 1);
            if (!item.empty() && item[0] == '~' && (item.size() == 1 || item[1] == '/'))
                item = Paths::home() + item.substr(1);
            item = withoutTrailingSlash(item);
            if (!item.empty() && std::find(out.begin(), out.end(), item) == out.end())
                out.push_back(std::move(item));
            start = comma + 1;
        }
        if (!out.empty()) return out;
    }
    out.push_back(Paths::configHome() + "/claude");
    out.push_back(Paths::inHome(".claude"));
    if (out[0] == out[1]) out.pop_back();
    return out;
}

std::vector<std::string> projectsFolders(const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    for (const auto& r : roots) out.push_back(r + "/projects");
    return out;
}

std::vector<std::string> logFolders(const std::string& projectsPathSetting) {
    if (!projectsPathSetting.empty()) return {projectsPathSetting};
    return projectsFolders();
}

std::vector<std::string> distinctFolders(const std::vector<std::string>& candidates) {
    std::vector<std::string> out;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const auto& c : candidates) {
        struct stat st;
        if (::stat(c.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) out.push_back(c);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> credentialsFiles(const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    for (const auto& r : roots) out.push_back(r + "/.credentials.json");
    return out;
}

std::vector<std::string> accountFiles(const std::vector<std::string>& roots) {
    const std::string legacy = Paths::inHome(".claude");
    std::vector<std::string> out;
    for (const auto& r : roots) out.push_back(r == legacy ? legacy + ".json" : r + "/.claude.json");
    return out;
}

std::string firstFound(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0) return p;
    }
    return paths.empty() ? std::string() : paths.front();
}

std::string join(const std::vector<std::string>& folders) {
    std::string out;
    for (const auto& f : folders) out += (out.empty() ? "" : ", ") + f;
    return out;
}

} // namespace ClaudeDirs

/*
 * Turns a path into a dashed folder name, and searches the disk for a folder whose path gives such
 * a name. The search goes down from the root: each folder's entries are listed with their encoded
 * names, those the rest of the name starts with are followed, and a dead end backs out to the next
 * entry. Listings and what is left of the budget are kept between calls.
 */
#include "core/report/ProjectNames.hpp"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace ProjectNames {

std::string folderNameOf(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // One dash a UTF-16 unit: a four-byte character is two.
        const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        out.append(len == 4 ? 2 : 1, '-');
        i += len;
    }
    return out;
}

const std::vector<Decoder::Entry>& Decoder::list(const std::string& dir) {
    // The listing is entered before the folder is opened, so one that cannot be opened, or that
    // comes after the budget ran out, stays empty and is not tried again.
    auto [it, added] = listed_.try_emplace(dir);
    if (!added || budget_ == 0) return it->second;
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return it->second;
    while (const dirent* e = ::readdir(d)) {
        if (budget_ == 0) break;
        --budget_;
        ++read_;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) continue;
        it->second.push_back({folderNameOf(name), name});
    }
    ::closedir(d);
    // Shortest first: a name split at more places is tried before one with dashes in it.
    std::sort(it->second.begin(), it->second.end(), [](const Entry& a, const Entry& b) {
        return a.encoded.size() != b.encoded.size() ? a.encoded.size() < b.encoded.size()
                                                    : a.name < b.name;
    });
    return it->second;
}

bool Decoder::search(const std::string& dir, std::string_view rest, std::string& found) {
    // The recursion adds listings while this one is walked: an unordered_map's elements stay in
    // place as it grows, so the reference holds.
    for (const Entry& e : list(dir)) {
        if (rest.compare(0, e.encoded.size(), e.encoded) != 0) continue;
        const std::string path = dir + "/" + e.name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (rest.size() == e.encoded.size()) {
            found = path;
            return true;
        }
        if (rest[e.encoded.size()] == '-' && search(path, rest.substr(e.encoded.size() + 1), found))
            return true;
    }
    return false;
}

std::string Decoder::path(const std::string& folderName) {
    if (folderName.size() < 2 || folderName[0] != '-') return folderName;
    std::string found;
    return search("", std::string_view(folderName).substr(1), found) ? found : folderName;
}

} // namespace ProjectNames

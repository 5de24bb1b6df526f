#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The working folder a project folder of the logs stands for. Claude Code names the folder
// after the path with every character but a letter or digit written as '-', so the name alone
// cannot tell "pp/my-app" from "pp/my/app": a log line's own "cwd" can, and the name is read
// back against the folders that exist only where no line says.
namespace ProjectNames {

// The project folder's name Claude Code gives a working folder: "/home/u/my.app" as
// "-home-u-my-app" (a character beyond U+FFFF as two dashes, as its UTF-16 has two units).
std::string folderNameOf(std::string_view path);

// Reads names back by listing the folders they may stand for, each listing once, all of them
// within one budget of entries read: past it, names stay as they are.
class Decoder {
public:
    explicit Decoder(size_t budget = kBudget) : budget_(budget) {}
    static constexpr size_t kBudget = 200'000;

    // The existing folder `folderName` stands for; the name itself when none is found. Of
    // several, the first found trying the shorter names in each folder first.
    std::string path(const std::string& folderName);
    // Folders listed so far, and the entries read of them all.
    size_t listings() const { return listed_.size(); }
    size_t entriesRead() const { return read_; }

private:
    struct Entry {
        std::string encoded, name;
    };
    const std::vector<Entry>& list(const std::string& dir);
    bool search(const std::string& dir, std::string_view rest, std::string& found);
    std::unordered_map<std::string, std::vector<Entry>> listed_;
    size_t budget_;
    size_t read_ = 0;
};

} // namespace ProjectNames

#include "core/settings/Autostart.hpp"

#include "core/system/AppId.hpp"

#include "core/system/Paths.hpp"
#include "core/system/PosixFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace Autostart {

namespace {

bool reserved(char c) {
    return std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string errorText(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

} // namespace

std::string entryPath() {
    return Paths::configHome() + "/autostart/" + AppId::kId + ".desktop";
}

std::string formerEntryPath() {
    return Paths::configHome() + "/autostart/dramwell.desktop";
}

namespace {
// A desktop entry's string value: backslash, newline, tab and carriage return escaped.
std::string stringValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}
} // namespace

std::string execArgument(const std::string& arg) {
    std::string quoted;
    bool needsQuotes = arg.empty();
    for (const char c : arg) {
        if (c == '%') {
            quoted += "%%"; // a literal percent, not a field code
            continue;
        }
        if (reserved(c)) needsQuotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    if (needsQuotes) quoted = '"' + quoted + '"';
    // The string-value escapes apply on top of the quoting.
    return stringValue(quoted);
}

std::string desktopEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Dramwell\n"
           "Comment=Claude Code usage gauge\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           // Once the program is removed, the entry starts nothing and is not shown.
           "TryExec=" +
           stringValue(executable) +
           "\n"
           "Icon=" +
           AppId::kId +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

namespace {
// The value of a key in the [Desktop Entry] group, as written (escapes left in).
std::optional<std::string> mainValue(std::istream& in, const std::string& key) {
    std::string line;
    bool mainGroup = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (!t.empty() && t.front() == '[') {
            mainGroup = t == "[Desktop Entry]";
            continue;
        }
        const size_t eq = t.find('=');
        if (mainGroup && eq != std::string::npos && trim(t.substr(0, eq)) == key)
            return trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

// The first argument of an Exec value: the string escapes undone, then the quoting.
std::string firstArgument(const std::string& value) {
    std::string v;
    for (size_t i = 0; i < value.size(); ++i) {
        static constexpr char kFrom[] = "sntr\\", kTo[] = " \n\t\r\\";
        const char* k = i + 1 < value.size() && value[i] == '\\' && value[i + 1]
                            ? std::strchr(kFrom, value[i + 1])
                            : nullptr;
        if (k) {
            v += kTo[k - kFrom];
            ++i;
        } else {
            v += value[i];
        }
    }
    std::string arg;
    size_t i = 0;
    const bool quoted = !v.empty() && v[0] == '"';
    if (quoted) ++i;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (quoted && c == '"') break;
        if (!quoted && (c == ' ' || c == '\t')) break;
        if (quoted && c == '\\' && i + 1 < v.size()) {
            arg += v[++i];
            continue;
        }
        if (c == '%' && i + 1 < v.size() && v[i + 1] == '%') ++i;
        arg += c;
    }
    return arg;
}
} // namespace

namespace {
// An entry is a small text file; a FIFO, a device or a huge file in its place must never hold
// up the program or fill its memory.
constexpr size_t kMaxEntry = 64 << 10;

std::optional<std::istringstream> readEntry(const std::string& path, std::string* why) {
    PosixFile::SmallFile f = PosixFile::readSmall(path, kMaxEntry);
    if (!f.ok()) {
        if (why && f.status != PosixFile::SmallFile::Status::missing)
            *why = "The login entry " + path + " cannot be read (" + f.why() +
                   "); it counts as off and is left as it is";
        return std::nullopt;
    }
    return std::istringstream(std::move(f.text));
}
} // namespace

bool enabled(const std::string& path, std::string* why) {
    auto in = readEntry(path, why);
    if (!in) return false;
    return mainValue(*in, "Hidden") != "true";
}

std::optional<std::string> program(const std::string& path) {
    auto in = readEntry(path, nullptr);
    if (!in) return std::nullopt;
    const auto exec = mainValue(*in, "Exec");
    if (!exec) return std::nullopt;
    return firstArgument(*exec);
}

std::optional<std::string> followMove(const std::string& path, const std::string& executable) {
    if (!enabled(path) || program(path) == executable) return std::nullopt;
    return setEnabled(path, true, executable);
}

std::optional<std::string> setEnabled(const std::string& path, bool on,
                                      const std::string& executable) {
    // Something that is no entry of ours (a FIFO, a device, a file it cannot read) stays.
    if (std::string why; !enabled(path, &why) && !why.empty()) return why;
    if (!on) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return errorText("Cannot remove", path, errno);
        return std::nullopt;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) return "Cannot create " + folder.string() + ": " + ec.message();
    const std::string tmp = path + ".tmp";
    const std::string text = desktopEntry(executable);
    PosixFile::Fd fd = PosixFile::open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd) return errorText("Cannot write", tmp, errno);
    const bool written =
        PosixFile::writeAll(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
    const int err = errno;
    if (!written || ::close(fd.release()) != 0) {
        ::unlink(tmp.c_str());
        return errorText("Cannot write", tmp, written ? errno : err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int renameErr = errno;
        ::unlink(tmp.c_str());
        return errorText("Cannot write", path, renameErr);
    }
    return std::nullopt;
}

} // namespace Autostart

// The log scanner against a plain reference of its line and UTF-8 rules: the whole input held
// in memory and split at LF, CR and CR LF, each line with the marker given to the full parser.
#include "FuzzCheck.hpp"
#include "core/usage/LogScanner.hpp"
#include "core/usage/Utf8.hpp"

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Strict on purpose: overlong forms, surrogates and values above U+10FFFF are refused, and so is a
// sequence the end of the string breaks off.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        // The bounds of the first continuation byte only; later ones may be anything from 80 to
        // BF.
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            // E0 9F BF would spell U+07FF, which fits in two bytes; ED A0 80 would be the
            // surrogate U+D800.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

// Lines without the quoted key never reach the parser. The 64 zero bytes are room past the line,
// so its true length is passed apart from the buffer's.
bool counts(LogScanner& scanner, const std::string& line, UsageEntry& e) {
    if (line.find("\"usage\"") == std::string::npos) return false;
    std::string padded = line;
    padded.resize(line.size() + 64, '\0');
    return scanner.parseLineStrict(padded.data(), line.size(), padded.size(), e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool cacheReads = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const int fd = memfd_create("scan", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return 0;
    }
    LogScanner scanner(cacheReads);
    // The write left the offset at the end and nothing rewinds it, so the scan must find the start
    // itself.
    const LogScanner::Result got = scanner.scan(fd);
    close(fd);

    // The reference.
    LogScanner single(cacheReads);
    // Ending inside a character does not alone make the input invalid: those bytes are dropped
    // before the check.
    const size_t cut = Utf8::cutTailLength(text.data(), text.size());
    const bool valid = validUtf8(text.substr(0, text.size() - cut));
    FUZZ_CHECK(got.valid == valid);
    if (!valid) return 0;
    std::vector<UsageEntry> want;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] != '\n' && text[i] != '\r') {
            ++i;
            continue;
        }
        UsageEntry e;
        if (counts(single, text.substr(start, i - start), e)) want.push_back(e);
        // CR LF is one line end: in "a\r\nb" the CR at 1 moves the start to 3.
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    // Just past the last line end, or 0 without one; an unfinished line is not complete even when
    // it counts.
    FUZZ_CHECK(got.completeEnd == start);
    bool tail = false;
    UsageEntry e;
    // A last line without its line end counts only if no character is cut, and its entry comes
    // last.
    if (start < text.size() && cut == 0 && counts(single, text.substr(start), e)) {
        want.push_back(e);
        tail = true;
    }
    FUZZ_CHECK(got.tailEntry == tail);
    FUZZ_CHECK(got.entries == want);
    return 0;
}

// The ~/.claude.json tier scanner against nlohmann-json: a document nlohmann rejects gives no
// tier, and one it accepts gives exactly oauthAccount.organizationRateLimitTier when that is a
// non-empty string.
#include "FuzzCheck.hpp"
#include "core/service/Account.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// What a strict JSON reader says the tier is. nlohmann takes a NUL byte for the end of the
// text, even between iterators; JSON allows none anywhere, so a NUL makes the document invalid.
std::optional<std::string> reference(const std::string& text, bool& valid) {
    valid =
        text.find('\0') == std::string::npos && nlohmann::json::accept(text.begin(), text.end());
    if (!valid) return std::nullopt;
    const auto j = nlohmann::json::parse(text.begin(), text.end());
    if (!j.is_object()) return std::nullopt;
    const auto account = j.find("oauthAccount");
    if (account == j.end() || !account->is_object()) return std::nullopt;
    const auto tier = account->find("organizationRateLimitTier");
    if (tier == account->end() || !tier->is_string()) return std::nullopt;
    std::string t = tier->get<std::string>();
    if (t.empty()) return std::nullopt;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char t[] = "/tmp/dramwell-tier-fuzz-XXXXXX";
        return std::string(mkdtemp(t)) + "/claude.json";
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    bool valid = false;
    const auto want = reference(text, valid);
    const auto got = Account::detectedTier(path);
    if (!valid) FUZZ_CHECK(!got);
    // Duplicate keys are a matter of taste (first or last wins); only unambiguous documents
    // are compared.
    if (valid &&
        text.find("organizationRateLimitTier") == text.rfind("organizationRateLimitTier") &&
        text.find("oauthAccount") == text.rfind("oauthAccount"))
        FUZZ_CHECK(got == want);
    return 0;
}

#pragma once

#include <optional>
#include <string>

// The plan of the account Claude Code is signed in with, from ~/.claude.json.
namespace Account {

// oauthAccount.organizationRateLimitTier of the configuration file, when it is a non-empty
// string in a file that is valid JSON. Reads the file on every call.
std::optional<std::string> detectedTier(const std::string& configPath);

// "free", "pro", "max5" or "max20" for a tier, or nothing.
std::optional<std::string> planIDForTier(const std::string& tier);

// ~/.claude.json, expanded.
std::string configPath();

} // namespace Account

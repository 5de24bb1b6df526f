#pragma once

#include <optional>
#include <string>

// The plan of the account Claude Code is signed in with, from its account file (.claude.json).
namespace Account {

// oauthAccount.organizationRateLimitTier of the configuration file, when it is a non-empty
// string in a file that is valid JSON. Reads the file on every call. When the file is there
// but cannot be read (not a regular file, too large, no permission), `why` says so.
std::optional<std::string> detectedTier(const std::string& configPath, std::string* why = nullptr);

// "free", "pro", "max5" or "max20" for a tier, or nothing.
std::optional<std::string> planIDForTier(const std::string& tier);

// The account file of the first of Claude Code's folders that has one (ClaudeDirs), else
// ~/.claude.json or its first place.
std::string configPath();

} // namespace Account

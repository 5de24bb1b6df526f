#pragma once

// core/system: what the rest of the core stands on: time and the clocks, paths and Claude
// Code's folders, careful file reads, the crash report, the version. Depends on nothing else.

#include <string>

namespace Paths {

// $HOME, else the password database's home folder, else "/".
std::string home();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string configHome();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string dataHome();
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::string cacheHome();

// The settings file: <configHome>/dramwell/settings.json.
std::string settingsFile();

// home joined with a relative path.
std::string inHome(const std::string& rel);

} // namespace Paths

#pragma once

#include <string>

namespace Paths {

// $HOME, else the password database's home folder, else "/".
std::string home();

// ~/.claude/projects, expanded.
std::string claudeProjects();

} // namespace Paths

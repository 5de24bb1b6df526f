#pragma once

#include <string>
#include <vector>

// Where Claude Code keeps its data. It honours CLAUDE_CONFIG_DIR (one folder, or several
// separated by commas); without it, newer versions write under $XDG_CONFIG_HOME/claude and older
// ones under ~/.claude, and a user may have both.
namespace ClaudeDirs {

// CLAUDE_CONFIG_DIR's folders in order (empty entries and repeats skipped) when it names any;
// else $XDG_CONFIG_HOME/claude (default ~/.config/claude), then ~/.claude.
std::vector<std::string> roots();

// projects/ below each root: where the usage logs are looked for.
std::vector<std::string>
projectsFolders(const std::vector<std::string>& roots = ClaudeDirs::roots());

// The folders the logs are read from: the "projectsPath" setting when it names one, else
// projects/ below every root.
std::vector<std::string> logFolders(const std::string& projectsPathSetting);

// The folders of `candidates` that exist, each folder once: a second name for a folder
// already taken (a link to it, the same path written twice) is dropped. One that is there but
// cannot be looked at is kept, for its reader to report.
std::vector<std::string> distinctFolders(const std::vector<std::string>& candidates);

// Where the credentials file may be, in the order it is looked for: .credentials.json in each
// root.
std::vector<std::string>
credentialsFiles(const std::vector<std::string>& roots = ClaudeDirs::roots());

// Where the account file may be, in order: .claude.json in each root, except that for ~/.claude
// Claude Code keeps it beside the folder, as ~/.claude.json.
std::vector<std::string> accountFiles(const std::vector<std::string>& roots = ClaudeDirs::roots());

// The first of `paths` that exists (as anything), else the first one; "" for none.
std::string firstFound(const std::vector<std::string>& paths);

// Folders joined with ", " for a message.
std::string join(const std::vector<std::string>& folders);

} // namespace ClaudeDirs

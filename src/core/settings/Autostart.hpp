#pragma once

#include <optional>
#include <string>

// "Open at Login": an XDG autostart entry that starts this executable with the session.
namespace Autostart {

// <configHome>/autostart/<application id>.desktop
std::string entryPath();
// Where earlier builds wrote it: <configHome>/autostart/dramwell.desktop. Still in force when
// there; it goes whenever "Open at Login" is changed.
std::string formerEntryPath();

// One argument of an Exec line, quoted and escaped as desktop entries require.
std::string execArgument(const std::string& arg);

// The whole entry for an executable at this absolute path.
std::string desktopEntry(const std::string& executable);

// In force: the file exists and does not say Hidden=true. Read as the settings are read:
// without waiting, a regular file of at most 64 KiB only; anything else counts as off and
// `why` says so (nothing is said of a missing file).
bool enabled(const std::string& path, std::string* why = nullptr);

// The program the entry starts: the first argument of its Exec line, unquoted; none when the
// entry or its Exec line is missing.
std::optional<std::string> program(const std::string& path);

// An entry in force that starts another program (this one was moved since it was written) is
// written again for `executable`, so that the check mark means "this program starts at
// login". Returns the error, or nothing when all is well.
std::optional<std::string> followMove(const std::string& path, const std::string& executable);

// Writes the entry (atomically) or removes it. Returns the error, or nothing on success; an
// entry that cannot be read is left alone, and the error says why.
std::optional<std::string> setEnabled(const std::string& path, bool on,
                                      const std::string& executable);

} // namespace Autostart

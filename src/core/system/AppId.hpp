#pragma once

// The application's reverse-DNS id: its name on the session bus, its desktop entry
// (<id>.desktop), its icon, its AppStream component and its autostart entry.
namespace AppId {

constexpr const char* kId = "org.dramwell.Dramwell";

} // namespace AppId

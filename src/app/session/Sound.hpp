#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Resource files: pictures and sounds in the folder "Brimlet_Brimlet.bundle" beside the
// executable, else in the installed data folders.
namespace Res {
std::optional<std::string> url(const std::string& name, const std::string& ext);
// The folders searched, in order (for tests and diagnostics).
std::vector<std::string> searchFolders();
// Hands the board picture "pcb.png", when one is found, to the device drawing.
void loadBoardPicture();
} // namespace Res

// Short sound effects. Every failure is silent.
namespace SFX {
// Plays a sound from its start; a sound still playing starts over rather than doubling.
void play(const std::string& name, float volume);
// Plays only the last `seconds` of a sound (all of it when shorter); a new tail stops the one
// before it.
void playTail(const std::string& name, double seconds, float volume);
// Told of every request, found or not (for tests).
void setObserver(std::function<void(const std::string& name, float volume, bool tail)> o);
// Whether a whole-sound player is kept for the name.
bool cached(const std::string& name);
// Whether there is an audio output to play to.
bool available();
} // namespace SFX

// The desktop's wish for reduced motion: the settings portal's "enable-animations", followed
// as it changes; off when no portal answers.
namespace Motion {
bool reduceMotion();
void setReduceMotion(bool on); // for tests, and for the portal listener
} // namespace Motion

#pragma once

// What assistive tools (AT-SPI, Orca) read of the program: every window, the popup too; the
// device as a group named "Dramwell" whose value and text are the spoken state, with its three
// keys as buttons named for what they do now; the mini player's close button.
namespace Accessibility {

// Installs the interfaces; before any window is made, so that the application's own is ours.
void install();

} // namespace Accessibility

#pragma once

class QString;
class QWidget;

// What assistive tools (AT-SPI, Orca) read of the program: every window, the popup too; the
// device as a group named "Dramwell" whose value and text are the spoken state, with its three
// keys as buttons named for what they do now; the mini player's close button.
namespace Accessibility {

// Installs the interfaces; before any window is made, so that the application's own is ours.
void install();

// Tells assistive tools `text` once, as news from `from`, without moving the focus. Qt 6.8 and
// later send it as an announcement; older Qt cannot, and there a screen reader hears the
// device's state as the value of its level changes.
void announce(QWidget* from, const QString& text);

} // namespace Accessibility

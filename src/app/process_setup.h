#pragma once

#include <QString>

namespace somvale::ProcessSetup {

// Opens /dev/null on each of the standard streams (0, 1, 2) that the launch left closed. Otherwise the
// first files the program opens take their numbers, and what is printed to stderr lands in them.
void openClosedStandardStreams();

// Every file and folder the process makes, its own and the libraries' (caches under HOME), is for
// its user alone, whatever umask it was started with: they hold photographs of a sleeping person.
void keepNewFilesPrivate();

// When neither X11 nor Wayland is there to show a window and no platform was asked for (-platform,
// QT_QPA_PLATFORM), asks Qt for its offscreen platform, so the night is guarded without a window
// instead of the start aborting. Gives the line that says so, or nothing when it changed nothing.
[[nodiscard]] QString useOffscreenWithoutDisplay(int argc, char* argv[]);

} // namespace somvale::ProcessSetup

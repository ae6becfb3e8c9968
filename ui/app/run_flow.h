#pragma once
// The process entry and its run flow: the process logger, the command line, the design tokens
// and preview fixture (read in every mode), then one of the modes: the preview report of
// --inspect (printed, no window), the design preview's window, or the live host with its tray
// and history window until a quit, a signal or the timed exit, and its shut-down. The main
// thread becomes the UI thread; SIGINT and SIGTERM quit its event loop, so the normal shut-down
// still runs. A headless host has no UI: its main thread waits for the signals itself, running
// the QA task and the UI-language watcher meanwhile.

#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The refusals of a start whose windows have no display to go to (a live start never turns
// headless by itself).
inline constexpr std::string_view kLiveNeedsDisplay =
    "A live start needs an X11 display, but DISPLAY is not set (--headless runs without "
    "windows).";
inline constexpr std::string_view kPreviewNeedsDisplay =
    "The design preview needs an X11 display, but DISPLAY is not set (--inspect needs none).";

// Logged when a live start runs as root: the desktop session, its clipboard and the data root
// are then the superuser's.
inline constexpr std::string_view kRootDesktopWarning =
    "Quillmarsh runs as root in a desktop session: its history, settings and data root belong to "
    "the superuser, and every program it starts or pastes into runs with root's rights. Start it "
    "as the signed-in user instead.";

// Everything between the logger and the exit, for the arguments after the program path. The
// usage text and the existing-instance line go to standard output; the error text is returned.
// SIGINT and SIGTERM must already be blocked in every thread (process_main does that).
Expected<void, std::string> run_from_command_line(std::span<const std::string_view> args);

// The program: blocks SIGINT and SIGTERM (the headless main loop or the UI's signal forwarder
// takes them), installs the
// process logger, runs the command line and returns the exit code: 0, or 1 after writing
// "Quillmarsh: " + the error text to standard error.
int process_main(int argc, char** argv);

}  // namespace qm

#pragma once
// The process entry and its run flow: the process logger, the command line, the design tokens
// and preview fixture (read in every mode), then the live host until a signal, the timed exit
// or the end of the QA run, and its shut-down. Without windows in this build the main thread
// waits for SIGINT or SIGTERM itself, running the QA task and the UI-language watcher meanwhile.

#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The error texts of the modes this build has no windows for.
inline constexpr std::string_view kDesignPreviewUnavailable =
    "The design preview is not available in this build.";
inline constexpr std::string_view kInspectUnavailable =
    "The inspect report is not available in this build.";

// Everything between the logger and the exit, for the arguments after the program path. The
// usage text and the existing-instance line go to standard output; the error text is returned.
// SIGINT and SIGTERM must already be blocked in every thread (process_main does that).
Expected<void, std::string> run_from_command_line(std::span<const std::string_view> args);

// The program: blocks SIGINT and SIGTERM (they are taken by the main loop), installs the
// process logger, runs the command line and returns the exit code: 0, or 1 after writing
// "Quillmarsh: " + the error text to standard error.
int process_main(int argc, char** argv);

}  // namespace qm

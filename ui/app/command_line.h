#pragma once
// The process's command line: the parsed options, the usage text, the checks that refuse bad or
// misplaced options with one line of text, and the writer of the JSON report files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/ui_preferences.h"
#include "core/util/json.h"

namespace qm {

// The short product title: heads the usage text and prefixes every error line of the process.
inline constexpr std::string_view kProgramTitle = "Quillmarsh";

// The bounds of the window size options, in device-independent pixels (inclusive).
inline constexpr float kMinWindowWidth = 300.0F;
inline constexpr float kMaxWindowWidth = 1000.0F;
inline constexpr float kMinWindowHeight = 250.0F;
inline constexpr float kMaxWindowHeight = 1500.0F;
// The timed exit is kept within these bounds (milliseconds).
inline constexpr std::uint64_t kMinExitAfterMs = 250;
inline constexpr std::uint64_t kMaxExitAfterMs = 600000;

// The parsed command line; a default-built value holds the values before any option is read.
struct CommandLineOptions {
    std::string category = "all";                        // --type
    std::string query;                                   // --query
    std::optional<std::string> report_path;              // --report
    std::optional<std::string> qa_content_fixture_path;  // --qa-content-fixture (refused)
    std::optional<std::string> data_root;                // --data-root
    std::optional<std::string> appearance;               // --appearance: "standard"/"simple"
    std::optional<float> width;                          // --width
    std::optional<float> height;                         // --height
    std::optional<std::uint64_t> exit_after_ms;          // --exit-after-ms, clamped
    std::uint16_t api_port = 28965;                      // --api-port
    bool api_port_given = false;                         // --api-port was read
    bool dark_theme = true;                              // --theme dark|light
    bool theme_given = false;                            // --theme was read
    bool follow_system_theme = false;                    // live mode: the saved theme is "auto"
    std::optional<UiLanguageCode> language;              // --language (none: unset)
    bool stress = false;                                 // --stress
    bool no_focus = false;                               // --no-focus
    bool snapshot = false;                               // --snapshot
    bool inspect = false;                                // --inspect
    bool fixture = false;                                // --fixture (or implied)
    bool headless = false;                               // --headless
    bool test_instance = false;                          // --test-instance
    bool background = false;                             // --background
    // A verb for the running instance ("clip show", "setting global", ...): the first argument
    // that is no option and everything after it, as given.
    std::vector<std::string> verb_words;

    bool operator==(const CommandLineOptions&) const = default;
};

// Reads and validates the arguments that follow the program path. The options to run with;
// none when -h or --help was read (the caller prints usage_text() and ends with exit code 0);
// else the one-line error text of the first bad argument or of the first failed check, in the
// UI language of the moment.
Expected<std::optional<CommandLineOptions>, std::string> parse_command_line(
    std::span<const std::string_view> args);

// The verb line of a later start's arguments (their verb words joined so that the verb line
// splitter gives the same words back); none when they hold no verb or do not parse.
std::optional<std::string> verb_line_of_arguments(std::span<const std::string> args);
// Joins words into one verb line, quoting each word that needs it the way the verb line splitter
// reads quotes and backslashes.
std::string join_verb_words(std::span<const std::string> words);

// Whether a live start leaves the history window hidden: a start at sign-in (--background), and a
// start with a verb line, which shows what the verb names and nothing more, as the running
// instance does when a later start hands it the verb.
bool history_starts_hidden(const CommandLineOptions& options);

// The usage text in the UI language of the moment, a line break after each line.
std::string usage_text();

// Whether the options select the design preview (no host, store, tray or instance lock).
bool is_design_preview(const CommandLineOptions& options);

// Creates the missing parent folders of `path`, then replaces the file with the value as JSON
// indented by two blanks per level. Fails with the system's or the serialiser's error text.
Expected<void, std::string> write_json_report_file(const std::filesystem::path& path,
                                                   const Json& report);

}  // namespace qm

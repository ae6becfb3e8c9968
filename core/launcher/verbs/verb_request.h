#pragma once
// Command-line verbs: a short line such as "clip show --focus-search" with which the launcher,
// the hotkeys, the tray and the loopback API drive the windows. This module turns such a line
// into a VerbRequest (or a parse error text) and reads the launcher's run context; it executes
// nothing. The settings page names and their routes are shared with other areas through
// settings_route.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The action word of the clip, favor and panel verbs.
enum class VerbAction : std::uint8_t {
    None = 0,
    Show = 1,
    Hide = 2,
    Toggle = 3,
    ShowOrHide = 4,
    Start = 5,
    Stop = 6,
    StartOrStop = 7,
    Close = 8,
    Handle = 9,
};

// The clip verb's pin option.
enum class PinChange : std::uint8_t {
    Unchanged = 0,
    Pin = 1,
    Unpin = 2,
    Toggle = 3,
};

// The action a word names, matched after lowercasing the ASCII letters ("none" and
// "import_old_data" both give None); none for any other word and for the empty word.
std::optional<VerbAction> parse_verb_action(std::string_view word);
// The name of an action in replies: its word ("none" for None).
std::string_view verb_action_name(VerbAction action);

// The pin change a value asks for, after lowercasing ASCII letters: "1", "on", "true" pin;
// "0", "off", "false" unpin; "toggle" toggles; anything else leaves the pin unchanged.
PinChange parse_pin_change(std::string_view value);
// The name of a pin change in replies: "none", "true", "false", "toggle".
std::string_view pin_change_name(PinChange change);

// The kinds of request a verb line can make.
namespace verbs {

// An empty line; a panel verb whose action word is not an action.
struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};

// "clip": the history window.
struct Clip {
    VerbAction action = VerbAction::None;
    std::string tab;
    std::string location;
    bool focus_search = false;
    bool fold_hide = false;
    PinChange pin = PinChange::Unchanged;
    friend bool operator==(const Clip&, const Clip&) = default;
};

// "favor": the favorites.
struct Favor {
    VerbAction action = VerbAction::None;
    std::string id;
    bool all = false;
    bool focus_search = false;
    friend bool operator==(const Favor&, const Favor&) = default;
};

// "favor sync ...".
struct FavorSync {
    std::string action_word;
    bool force = false;
    friend bool operator==(const FavorSync&, const FavorSync&) = default;
};

// "sync".
struct Sync {
    std::string action_word;
    std::vector<std::string> arguments;
    std::optional<std::string> first_argument;
    bool all = false;
    bool force = false;
    friend bool operator==(const Sync&, const Sync&) = default;
};

// "collect": new favorites from the selection, a given text or the current page.
struct Collect {
    std::string kind;
    std::string title;
    std::string data;
    friend bool operator==(const Collect&, const Collect&) = default;
};

// "panel": a favorites panel.
struct Panel {
    VerbAction action = VerbAction::None;
    std::string id;
    friend bool operator==(const Panel&, const Panel&) = default;
};

// "paste": pastes a history item by position.
struct Paste {
    // -1 when no index was given.
    std::int32_t index = -1;
    bool pinned_first = false;
    bool next = false;
    friend bool operator==(const Paste&, const Paste&) = default;
};

// "setting" with a known page: `page` as typed, `route` its settings route; a bare "setting" has
// no page and the route "/main/settings" (the window's first page).
struct Settings {
    std::string page;
    std::string route;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// "menu": `line` is the whole trimmed line, the word "menu" included.
struct Menu {
    std::string line;
    friend bool operator==(const Menu&, const Menu&) = default;
};

// Any other first word (lowercased), or "setting" with a page outside the table.
struct OtherVerb {
    std::string verb;
    std::string line;
    friend bool operator==(const OtherVerb&, const OtherVerb&) = default;
};

}  // namespace verbs

// A parsed verb line.
using VerbRequest = std::variant<verbs::Empty, verbs::Clip, verbs::Favor, verbs::FavorSync,
                                 verbs::Sync, verbs::Collect, verbs::Panel, verbs::Paste,
                                 verbs::Settings, verbs::Menu, verbs::OtherVerb>;

// Parses a verb line into a request, or the parse error text ("clip verb parse errors: ...",
// "favor verb parse errors: ...", "collect verb parse errors: ...", "paste verb parse errors:
// index" or "... num"). Pure; keeps no state.
Expected<VerbRequest, std::string> parse_verb_command_line(std::string_view line);

// Splits a line into its arguments by the Windows command-line rules: the first token by the
// program-name rules (a leading quote runs to the next quote, else the token ends at a space or
// tab; backslashes and quotes inside it are plain characters), the others by the usual quote
// and backslash rules. An empty line has no arguments. Malformed UTF-8 becomes U+FFFD.
std::vector<std::string> split_verb_command_line(std::string_view line);

// A settings page name trimmed, every "." replaced by "_" and ASCII letters lowercased.
std::string normalize_settings_page(std::string_view page);
// True when the normalised page is one of the sixteen known pages.
bool is_known_settings_page(std::string_view page);
// The route of a page ("/main/settings/clip", ...); "/main/settings" for an unknown page.
std::string settings_route(std::string_view page);

// A reply object whose first member is "ok": true, followed by the members of `value` in their
// order when it is an object (a member "ok" replaces true and stays first). A value of another
// kind adds nothing.
Json merge_ok_reply(Json value);

// The launcher's context of one run.
struct RunContext {
    std::optional<std::string> action_id;
    // The window the launcher ran the verb against; 0 is none.
    std::uint64_t target_window = 0;
    // Started automatically, not by a user gesture.
    bool automatic_run = false;
    // 0 unknown, 1 mouse, 2 keyboard.
    std::uint8_t trigger_type = 0;
    friend bool operator==(const RunContext&, const RunContext&) = default;
};

// The run context of a caller's JSON value, read alike for the verb route and the launcher pipe:
// none when the value is absent or null; otherwise "actionId"/"ActionId" (a non-empty string),
// "targetWindowHandle"/"TargetWindowHandle" (a non-negative
// integer, else 0), "isAutomaticRun"/"IsAutomaticRun" (a boolean, else false) and
// "triggerType"/"TriggerType" (1, "1", "mouse" give 1; 2, "2", "keyboard" give 2; texts trimmed
// and ASCII case-blind; else 0). The camelCase key is looked up first.
std::optional<RunContext> parse_run_context(const Json* value);

}  // namespace qm

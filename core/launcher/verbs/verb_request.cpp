#include "core/launcher/verbs/verb_request.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using Args = std::vector<std::string>;

struct ActionWord {
    std::string_view word;
    VerbAction action;
};

constexpr std::array<ActionWord, 11> kActionWords{{
    {"none", VerbAction::None},
    {"import_old_data", VerbAction::None},
    {"show", VerbAction::Show},
    {"hide", VerbAction::Hide},
    {"toggle", VerbAction::Toggle},
    {"show_or_hide", VerbAction::ShowOrHide},
    {"start", VerbAction::Start},
    {"stop", VerbAction::Stop},
    {"start_or_stop", VerbAction::StartOrStop},
    {"close", VerbAction::Close},
    {"handle", VerbAction::Handle},
}};

struct SettingsPage {
    std::string_view name;
    std::string_view route;
};

constexpr std::array<SettingsPage, 16> kSettingsPages{{
    {"clip", "/main/settings/clip"},
    {"clip_filter", "/main/settings/clip"},
    {"user", "/main/settings/user"},
    {"explorer", "/main/settings/user"},
    {"menu", "/main/settings/menu_global"},
    {"menu_global", "/main/settings/menu_global"},
    {"menu_window", "/main/settings/menu_global"},
    {"menu_favor", "/main/settings/menu_global"},
    {"panel", "/main/settings/panel"},
    {"global", "/main/settings/global"},
    {"trigger", "/main/settings/trigger"},
    {"hotkeys", "/main/settings/trigger"},
    {"menu_file", "/main/settings/menu_file"},
    {"quickpaste", "/main/settings/quickPaste"},
    {"textaction", "/main/settings/textAction"},
    {"datalocation", "/main/settings/dataLocation"},
}};

constexpr std::string_view kSettingsRoot = "/main/settings";

constexpr std::array<std::string_view, 6> kCollectKinds{"clip", "file", "text",
                                                        "link", "icon", "clipboard"};

const SettingsPage* find_settings_page(std::string_view page) {
    const std::string normalized = normalize_settings_page(page);
    const auto* found = std::ranges::find(kSettingsPages, normalized, &SettingsPage::name);
    return found == kSettingsPages.end() ? nullptr : found;
}

// ---- Splitting -----------------------------------------------------------------------------

constexpr bool is_separator(char c) {
    return c == ' ' || c == '\t';
}

// The program-name rules of the first token: a leading quote runs to the next quote (the token
// ends right after it, even without a separator); otherwise the token runs to the next space
// or tab. Quotes and backslashes inside are plain characters. Returns where the token ended.
std::size_t split_first_token(std::string_view line, std::string& token) {
    std::size_t at = 0;
    if (line.starts_with('"')) {
        at = 1;
        while (at < line.size()) {
            if (line[at] == '"') {
                return at + 1;
            }
            token.push_back(line[at++]);
        }
        return at;
    }
    while (at < line.size() && !is_separator(line[at])) {
        token.push_back(line[at++]);
    }
    return at;
}

// The usual rules after the first token. A run of backslashes is literal unless a quote
// follows it: then each pair becomes one backslash, and an odd one left over makes the quote a
// plain character. An unescaped quote toggles quoting, except that quotes count in threes: the
// third in a row (the one that opened quoting included) is a literal quote and leaves quoting,
// so a doubled quote inside quotes stands for one quote and ends the quoted part.
void split_remaining(std::string_view rest, Args& args) {
    std::size_t at = 0;
    while (at < rest.size() && is_separator(rest[at])) {
        ++at;
    }
    if (at == rest.size()) {
        return;
    }
    std::string current;
    int quote_count = 0;
    std::size_t backslashes = 0;
    while (at < rest.size()) {
        const char c = rest[at];
        if (is_separator(c) && quote_count == 0) {
            args.push_back(std::exchange(current, {}));
            backslashes = 0;
            while (at < rest.size() && is_separator(rest[at])) {
                ++at;
            }
            if (at == rest.size()) {
                return;
            }
            continue;
        }
        if (c == '\\') {
            current.push_back(c);
            ++backslashes;
            ++at;
            continue;
        }
        if (c == '"') {
            if (backslashes % 2 == 0) {
                current.resize(current.size() - backslashes / 2);
                ++quote_count;
            } else {
                current.resize(current.size() - backslashes / 2 - 1);
                current.push_back('"');
            }
            ++at;
            backslashes = 0;
            while (at < rest.size() && rest[at] == '"') {
                if (++quote_count == 3) {
                    current.push_back('"');
                    quote_count = 0;
                }
                ++at;
            }
            if (quote_count == 2) {
                quote_count = 0;
            }
            continue;
        }
        current.push_back(c);
        backslashes = 0;
        ++at;
    }
    args.push_back(std::move(current));
}

// ---- Grammar helpers -----------------------------------------------------------------------

bool is_option(std::string_view argument) {
    return argument.starts_with('-');
}

// An argument that does not start with "-"; the empty argument counts as a word.
bool is_word_at(const Args& args, std::size_t index) {
    return index < args.size() && !is_option(args[index]);
}

// The value of an option at `index`: the next argument whatever it looks like, or empty.
std::string value_after(const Args& args, std::size_t index) {
    return index + 1 < args.size() ? args[index + 1] : std::string();
}

bool any_argument_is(std::span<const std::string> args, std::string_view option) {
    return std::ranges::any_of(
        args, [option](const std::string& argument) { return equals_ascii_ci(argument, option); });
}

// The action of the clip and favor verbs and where their options start: none from argument 1
// when the second argument is missing or an option, else the action word of argument 1.
struct LeadingAction {
    VerbAction action = VerbAction::None;
    bool given = false;
    std::size_t options_start = 1;
};

Expected<LeadingAction, std::string> parse_leading_action(const Args& args, std::string_view verb) {
    if (!is_word_at(args, 1)) {
        return LeadingAction{};
    }
    const auto action = parse_verb_action(args[1]);
    if (!action) {
        return std::unexpected(std::string(verb) + " verb parse errors: " + args[1]);
    }
    return LeadingAction{*action, true, 2};
}

// ---- The "search" shortcut -----------------------------------------------------------------

Args rewrite_search(const Args& args) {
    constexpr std::string_view kFocusSearch = "--focus-search";
    if (args.size() == 1) {
        return {"clip", "show", "-t", "clip", std::string(kFocusSearch)};
    }
    if (args.size() == 2 && equals_ascii_ci(args[1], "favor")) {
        return {"favor", "show", std::string(kFocusSearch)};
    }
    if (args.size() == 2 && equals_ascii_ci(args[1], "clip")) {
        return {"clip", "show", "-t", "clip", std::string(kFocusSearch)};
    }
    const std::string& action = args[1];
    const bool focus = equals_ascii_ci(action, "show") || equals_ascii_ci(action, "show_or_hide");
    const bool to_favor = args.size() >= 3 && equals_ascii_ci(args[2], "favor");
    const bool to_clip = args.size() >= 3 && equals_ascii_ci(args[2], "clip");
    const std::size_t rest = (to_favor || to_clip) ? 3 : 2;

    Args rewritten;
    if (to_favor) {
        rewritten = {"favor", action};
    } else {
        rewritten = {"clip", action, "-t", "clip"};
    }
    if (focus) {
        rewritten.emplace_back(kFocusSearch);
    }
    rewritten.insert(rewritten.end(), args.begin() + static_cast<std::ptrdiff_t>(rest), args.end());
    return rewritten;
}

// ---- The verbs -----------------------------------------------------------------------------

Expected<VerbRequest, std::string> parse_clip(const Args& args) {
    QM_ASSIGN_OR_RETURN(const LeadingAction leading, parse_leading_action(args, "clip"));
    verbs::Clip clip;
    clip.action = leading.action;
    for (std::size_t i = leading.options_start; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument == "-t" || argument == "--tab") {
            clip.tab = value_after(args, i++);
        } else if (argument == "-p" || argument == "--pin") {
            clip.pin = parse_pin_change(value_after(args, i++));
        } else if (argument == "-s") {
            clip.pin = PinChange::Pin;
        } else if (argument == "-f" || argument == "--fold" || argument == "--fold-hide") {
            clip.fold_hide = true;
        } else if (argument == "--loc") {
            clip.location = value_after(args, i++);
        } else if (argument == "--focus-search") {
            clip.focus_search = true;
        } else if (!is_option(argument) && clip.tab.empty()) {
            // A word only fills a tab that is still empty; "-t" overrides it.
            clip.tab = argument;
        }
    }
    return clip;
}

Expected<VerbRequest, std::string> parse_favor(const Args& args) {
    if (args.size() >= 2 && equals_ascii_ci(args[1], "sync")) {
        return verbs::FavorSync{
            .action_word = args.size() >= 3 ? args[2] : std::string("check"),
            .force = any_argument_is(args, "--force"),
        };
    }
    QM_ASSIGN_OR_RETURN(const LeadingAction leading, parse_leading_action(args, "favor"));
    verbs::Favor favor;
    favor.action = leading.action;
    std::size_t start = leading.options_start;
    if (leading.given && is_word_at(args, 2)) {
        favor.id = args[2];
        start = 3;
    }
    for (std::size_t i = start; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument == "-i" || argument == "--id") {
            favor.id = value_after(args, i++);
        } else if (argument == "-a" || argument == "--all") {
            favor.all = true;
        } else if (argument == "--focus-search") {
            favor.focus_search = true;
        }
    }
    return favor;
}

VerbRequest parse_sync(const Args& args) {
    verbs::Sync sync;
    sync.action_word = args.size() >= 2 ? args[1] : std::string("check");
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (!is_option(args[i])) {
            sync.arguments.push_back(args[i]);
        }
    }
    if (!sync.arguments.empty()) {
        sync.first_argument = sync.arguments.front();
    }
    sync.all = any_argument_is(args, "--all");
    sync.force = any_argument_is(args, "--force");
    return sync;
}

VerbRequest parse_panel(const Args& args) {
    verbs::Panel panel;
    std::size_t start = 1;
    if (is_word_at(args, 1)) {
        const auto action = parse_verb_action(args[1]);
        if (!action) {
            return verbs::Empty{};
        }
        panel.action = *action;
        start = 2;
        if (is_word_at(args, 2)) {
            panel.id = args[2];
            start = 3;
        }
    } else {
        panel.action = VerbAction::Show;
    }
    for (std::size_t i = start; i < args.size(); ++i) {
        if (args[i] == "-i" || args[i] == "--id") {
            panel.id = value_after(args, i++);
        }
    }
    return panel;
}

Expected<VerbRequest, std::string> parse_paste(const Args& args) {
    verbs::Paste paste;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument == "-i" || argument == "--index") {
            const auto value =
                i + 1 < args.size() ? parse_decimal<std::int32_t>(args[i + 1]) : std::nullopt;
            if (!value) {
                return std::unexpected(std::string("paste verb parse errors: index"));
            }
            paste.index = *value;
            ++i;
        } else if (argument == "-n" || argument == "--num") {
            const auto value =
                i + 1 < args.size() ? parse_decimal<std::int32_t>(args[i + 1]) : std::nullopt;
            // The smallest number has no predecessor within 32 bits: refused like any other
            // number that does not fit.
            if (!value || *value == std::numeric_limits<std::int32_t>::min()) {
                return std::unexpected(std::string("paste verb parse errors: num"));
            }
            paste.index = *value - 1;
            ++i;
        } else if (argument == "--next") {
            paste.next = true;
        } else if (argument == "--ui" || argument == "--pinned-first") {
            paste.pinned_first = true;
        } else if (!is_option(argument)) {
            // A word that is a number (a "+" may lead it) sets the index; "-c", "--current",
            // an empty argument, a lone "+" and other words change nothing.
            if (const auto number = parse_decimal<std::int32_t>(argument)) {
                paste.index = *number;
            }
        }
    }
    return paste;
}

Expected<VerbRequest, std::string> parse_collect(const Args& args) {
    verbs::Collect collect;
    collect.kind = "clip";
    std::size_t start = 1;
    if (is_word_at(args, 1)) {
        std::string kind = ascii_lower(args[1]);
        if (std::ranges::find(kCollectKinds, kind) == kCollectKinds.end()) {
            return std::unexpected("collect verb parse errors: " + kind);
        }
        collect.kind = std::move(kind);
        start = 2;
        if (is_word_at(args, 2)) {
            collect.data = args[2];
            start = 3;
        }
    }
    for (std::size_t i = start; i < args.size(); ++i) {
        if (args[i] == "-t" || args[i] == "--title") {
            collect.title = value_after(args, i++);
        } else if (args[i] == "-d" || args[i] == "--data") {
            collect.data = value_after(args, i++);
        }
    }
    return collect;
}

VerbRequest parse_setting(const Args& args) {
    // A bare verb opens the settings window on its first page.
    if (args.size() < 2) {
        return verbs::Settings{"", std::string(kSettingsRoot)};
    }
    const std::string& page = args[1];
    if (const SettingsPage* known = find_settings_page(page)) {
        return verbs::Settings{page, std::string(known->route)};
    }
    return verbs::OtherVerb{"setting", join(args, " ")};
}

}  // namespace

std::optional<VerbAction> parse_verb_action(std::string_view word) {
    const std::string lowered = ascii_lower(word);
    const auto* found = std::ranges::find(kActionWords, lowered, &ActionWord::word);
    if (found == kActionWords.end()) {
        return std::nullopt;
    }
    return found->action;
}

std::string_view verb_action_name(VerbAction action) {
    switch (action) {
        case VerbAction::None:
            return "none";
        case VerbAction::Show:
            return "show";
        case VerbAction::Hide:
            return "hide";
        case VerbAction::Toggle:
            return "toggle";
        case VerbAction::ShowOrHide:
            return "show_or_hide";
        case VerbAction::Start:
            return "start";
        case VerbAction::Stop:
            return "stop";
        case VerbAction::StartOrStop:
            return "start_or_stop";
        case VerbAction::Close:
            return "close";
        case VerbAction::Handle:
            return "handle";
    }
    return "none";
}

PinChange parse_pin_change(std::string_view value) {
    const std::string lowered = ascii_lower(value);
    if (lowered == "1" || lowered == "on" || lowered == "true") {
        return PinChange::Pin;
    }
    if (lowered == "0" || lowered == "off" || lowered == "false") {
        return PinChange::Unpin;
    }
    if (lowered == "toggle") {
        return PinChange::Toggle;
    }
    return PinChange::Unchanged;
}

std::string_view pin_change_name(PinChange change) {
    switch (change) {
        case PinChange::Unchanged:
            return "none";
        case PinChange::Pin:
            return "true";
        case PinChange::Unpin:
            return "false";
        case PinChange::Toggle:
            return "toggle";
    }
    return "none";
}

Expected<VerbRequest, std::string> parse_verb_command_line(std::string_view line) {
    const std::string_view trimmed = trim_unicode(line);
    Args args = split_verb_command_line(trimmed);
    if (args.empty()) {
        return verbs::Empty{};
    }
    if (equals_ascii_ci(args[0], "search")) {
        args = rewrite_search(args);
    }
    const std::string verb = ascii_lower(args[0]);
    if (verb == "clip") {
        return parse_clip(args);
    }
    if (verb == "sync") {
        return parse_sync(args);
    }
    if (verb == "menu") {
        return verbs::Menu{std::string(trimmed)};
    }
    if (verb == "favor") {
        return parse_favor(args);
    }
    if (verb == "panel") {
        return parse_panel(args);
    }
    if (verb == "paste") {
        return parse_paste(args);
    }
    if (verb == "collect") {
        return parse_collect(args);
    }
    if (verb == "setting") {
        return parse_setting(args);
    }
    return verbs::OtherVerb{verb, std::string(trimmed)};
}

std::vector<std::string> split_verb_command_line(std::string_view line) {
    // The line ends at its first NUL, as a zero-terminated command line does.
    line = line.substr(0, line.find('\0'));
    if (line.empty()) {
        return {};
    }
    // Only ASCII bytes separate, quote or escape, and no byte of a multi-byte UTF-8 sequence is
    // ASCII, so the valid UTF-8 bytes can be split as they are.
    const std::string text = to_valid_utf8(line);
    Args args(1);
    const std::size_t end = split_first_token(text, args.front());
    split_remaining(std::string_view(text).substr(end), args);
    return args;
}

std::string normalize_settings_page(std::string_view page) {
    return ascii_lower(replace_all(trim_unicode(page), ".", "_"));
}

bool is_known_settings_page(std::string_view page) {
    return find_settings_page(page) != nullptr;
}

std::string settings_route(std::string_view page) {
    const SettingsPage* known = find_settings_page(page);
    return std::string(known != nullptr ? known->route : kSettingsRoot);
}

Json merge_ok_reply(Json value) {
    Json reply = Json::object();
    reply["ok"] = true;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            reply[key] = std::move(member);
        }
    }
    return reply;
}

std::optional<RunContext> parse_run_context(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    RunContext context;
    if (!value->is_object()) {
        return context;
    }
    const auto member = [value](std::string_view camel, std::string_view pascal) -> const Json* {
        for (const std::string_view key : {camel, pascal}) {
            if (const auto found = value->find(key); found != value->end()) {
                return &*found;
            }
        }
        return nullptr;
    };
    if (const Json* id = member("actionId", "ActionId");
        id != nullptr && id->is_string() && !id->get_ref<const std::string&>().empty()) {
        context.action_id = id->get<std::string>();
    }
    if (const Json* window = member("targetWindowHandle", "TargetWindowHandle")) {
        context.target_window = integer_in_range<std::uint64_t>(*window).value_or(0);
    }
    if (const Json* automatic = member("isAutomaticRun", "IsAutomaticRun");
        automatic != nullptr && automatic->is_boolean()) {
        context.automatic_run = automatic->get<bool>();
    }
    if (const Json* trigger = member("triggerType", "TriggerType")) {
        if (trigger->is_string()) {
            const std::string text =
                ascii_lower(trim_unicode(trigger->get_ref<const std::string&>()));
            if (text == "1" || text == "mouse") {
                context.trigger_type = 1;
            } else if (text == "2" || text == "keyboard") {
                context.trigger_type = 2;
            }
        } else if (const auto number = integer_in_range<std::int64_t>(*trigger);
                   number == 1 || number == 2) {
            context.trigger_type = static_cast<std::uint8_t>(*number);
        }
    }
    return context;
}

}  // namespace qm

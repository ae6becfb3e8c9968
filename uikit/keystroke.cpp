/*
 * Converts keystrokes between text and structure and decides whether a typed keystroke triggers a
 * bound one. parse_keystrokes cuts a sequence at its spaces and gives each part to
 * parse_keystroke, which strips the modifiers from the front and lets is_key_name judge what
 * remains. The text functions go the other way, with one fixed modifier order and spelling.
 * Parsing stops at the first error and returns a message instead of a partial result.
 */
#include "uikit/keystroke.h"

#include <utility>

#include "core/util/expected.h"
#include "core/util/text.h"
#include "uikit/key_names.h"

namespace qm::uikit {
namespace {

// What setting a modifier by name did: set it, or found no such modifier, or found it set.
enum class ModifierParse { Set, Unknown, Repeated };

// Several spellings share one flag, so "ctrl-control-a" is reported as Repeated although the two
// words differ.
ModifierParse set_modifier(Modifiers& modifiers, std::string_view name) {
    bool* flag = nullptr;
    if (name == "ctrl" || name == "control") {
        flag = &modifiers.control;
    } else if (name == "alt") {
        flag = &modifiers.alt;
    } else if (name == "shift") {
        flag = &modifiers.shift;
    } else if (name == "super" || name == "platform" || name == "cmd" || name == "win") {
        flag = &modifiers.platform;
    } else if (name == "fn" || name == "function") {
        flag = &modifiers.function;
    }
    if (flag == nullptr)
        return ModifierParse::Unknown;
    if (*flag)
        return ModifierParse::Repeated;
    *flag = true;
    return ModifierParse::Set;
}

bool has_white_space(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            return true;
    }
    return false;
}

bool has_upper_ascii(std::string_view text) {
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            return true;
    }
    return false;
}

}  // namespace

Expected<Keystroke, std::string> parse_keystroke(std::string_view text) {
    if (text.empty())
        return std::unexpected(std::string("empty keystroke"));
    // parse_keystrokes splits only at spaces, so a tab or line break inside a sequence arrives
    // here as part of a keystroke and is refused.
    if (has_white_space(text))
        return std::unexpected("keystroke " + double_quoted(text) + " contains white space");

    Keystroke keystroke;
    std::string_view rest = text;
    // Every "-" that follows a non-empty part ends a modifier; a lone "-" at the end is the
    // minus key itself ("-", "ctrl--").
    while (true) {
        // Has to come before the search for a dash, which would find one at position 0 and report
        // an empty modifier. With "ctrl--" the first pass takes "ctrl" and leaves "-", and this
        // test then ends the loop with minus as the key.
        if (rest == "-")
            break;
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos)
            break;
        if (dash == 0)
            return std::unexpected("keystroke " + double_quoted(text) + " has an empty modifier");
        const std::string_view modifier = rest.substr(0, dash);
        rest = rest.substr(dash + 1);
        // Reached by text such as "ctrl-", where nothing follows the last modifier.
        if (rest.empty())
            return std::unexpected("keystroke " + double_quoted(text) + " has no key");
        switch (set_modifier(keystroke.modifiers, modifier)) {
            case ModifierParse::Set:
                // Leaves only the switch; the loop goes on with the next modifier.
                break;
            case ModifierParse::Unknown:
                return std::unexpected("unknown modifier " + double_quoted(modifier) +
                                       " in keystroke " + double_quoted(text));
            case ModifierParse::Repeated:
                return std::unexpected("modifier " + double_quoted(modifier) +
                                       " is given twice in keystroke " + double_quoted(text));
        }
    }
    // Modifier names are valid keys as well, so "ctrl-shift" parses as the key "shift" with
    // control held.
    if (!is_key_name(rest)) {
        std::string message =
            "unknown key " + double_quoted(rest) + " in keystroke " + double_quoted(text);
        if (has_upper_ascii(rest))
            message += " (key names are lower case)";
        return std::unexpected(std::move(message));
    }
    // Copied because rest is only a view into the caller's text.
    keystroke.key = std::string(rest);
    return keystroke;
}

Expected<std::vector<Keystroke>, std::string> parse_keystrokes(std::string_view text) {
    std::vector<Keystroke> keystrokes;
    if (text.empty())
        return std::unexpected(std::string("empty keystroke sequence"));
    std::size_t start = 0;
    while (true) {
        const std::size_t space = text.find(' ', start);
        // For "ctrl-k ctrl-c" the first space is at 6, giving "ctrl-k"; the next search starts at
        // 7, finds none and takes the remainder.
        const std::string_view part = text.substr(
            start, space == std::string_view::npos ? std::string_view::npos : space - start);
        // A leading, trailing or doubled space ends up here. After a trailing space, start equals
        // the text's length, for which substr still returns an empty view.
        if (part.empty()) {
            return std::unexpected("keystroke sequence " + double_quoted(text) +
                                   " has an empty keystroke (keystrokes are separated by one "
                                   "space)");
        }
        auto keystroke = parse_keystroke(part);
        if (!keystroke)
            return std::unexpected(std::move(keystroke.error()));
        keystrokes.push_back(std::move(*keystroke));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return keystrokes;
}

std::string keystroke_text(const Keystroke& keystroke) {
    std::string out;
    const Modifiers& m = keystroke.modifiers;
    // The order is fixed whatever order was parsed: "super-ctrl-a" is written back as
    // "ctrl-super-a".
    if (m.control)
        out += "ctrl-";
    if (m.alt)
        out += "alt-";
    if (m.shift)
        out += "shift-";
    if (m.platform)
        out += "super-";
    if (m.function)
        out += "fn-";
    out += keystroke.key;
    return out;
}

std::string keystrokes_text(std::span<const Keystroke> keystrokes) {
    std::string out;
    for (const Keystroke& keystroke : keystrokes) {
        // Separates by one space, as parse_keystrokes expects. An empty span gives an empty
        // string, which that function refuses.
        if (!out.empty())
            out += ' ';
        out += keystroke_text(keystroke);
    }
    return out;
}

bool keystroke_matches(const Keystroke& binding, const Keystroke& typed) {
    if (binding.key == typed.key && binding.modifiers == typed.modifiers)
        return true;
    // "?" bound without shift is typed as shift-/ on a US layout: match it by the typed text.
    if (!binding.modifiers.shift && typed.modifiers.shift && typed.key_char &&
        *typed.key_char == binding.key) {
        // Only shift is forgiven; the other modifiers must still agree. Typing ctrl-shift-/ with
        // the text "?" matches a binding of "ctrl-?" but not one of "?".
        Modifiers unshifted = typed.modifiers;
        unshifted.shift = false;
        return unshifted == binding.modifiers;
    }
    return false;
}

}  // namespace qm::uikit

/*
 * Stores key bindings in the order added and finds those that a typed sequence, or an action,
 * selects in a context path. Both lookups filter the stored list, keep each survivor as an index
 * with its context depth, rank these and only then copy the bindings out. Position in the list
 * breaks ties, so the order of adding is part of the behaviour. parse_keymap_json builds a
 * separate list from JSON and touches no Keymap, so a text that fails to parse changes no
 * bindings.
 */
#include "uikit/keymap.h"

#include <algorithm>

#include "core/util/expected.h"

namespace qm::uikit {
namespace {

// The depth at which a binding is live in the path (see Keymap::bindings_for_input).
std::optional<std::size_t> binding_depth(const KeyBinding& binding,
                                         std::span<const KeyContext> path) {
    // Depth 0 means live everywhere, whereas an empty optional means not live at all; callers have
    // to tell the two apart.
    if (!binding.predicate)
        return 0;
    return binding.predicate->depth_of(path);
}

enum class SequenceMatch { None, Exact, Prefix };

// For a binding of "ctrl-k ctrl-c", the input ctrl-k is a Prefix, ctrl-k ctrl-c is Exact, and any
// third keystroke gives None.
SequenceMatch match_sequence(std::span<const Keystroke> binding, std::span<const Keystroke> input) {
    // Empty input is refused explicitly, or it would count as a prefix of every binding with
    // keystrokes.
    if (input.empty() || input.size() > binding.size())
        return SequenceMatch::None;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The argument order matters: keystroke_matches treats the bound and the typed side
        // differently.
        if (!keystroke_matches(binding[i], input[i]))
            return SequenceMatch::None;
    }
    return input.size() == binding.size() ? SequenceMatch::Exact : SequenceMatch::Prefix;
}

struct Candidate {
    std::size_t index;
    std::size_t depth;
    SequenceMatch match;
};

// Best first: deeper first, then later-added first.
void rank(std::vector<Candidate>& candidates) {
    // Indexes are unique, so no two candidates tie and the unstable sort still gives one fixed
    // order. Index and depth pairs (0, 2), (5, 0) and (3, 2) come out as 3, 0, 5.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return a.index > b.index;
    });
}

}  // namespace

Expected<KeyBinding, std::string> KeyBinding::make(std::string_view keystrokes,
                                                   const Action& action,
                                                   std::optional<std::string_view> context) {
    auto parsed = parse_keystrokes(keystrokes);
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    KeyBinding binding;
    binding.keystrokes = std::move(*parsed);
    // The binding owns a clone, so the caller's action need not outlive this call.
    binding.action = std::shared_ptr<const Action>(action.boxed_clone());
    if (context) {
        auto predicate = KeyBindingContextPredicate::parse(*context);
        if (!predicate)
            return std::unexpected(std::move(predicate.error()));
        binding.predicate = std::move(*predicate);
    }
    return binding;
}

void Keymap::add_bindings(std::vector<KeyBinding> bindings) {
    for (auto& binding : bindings)
        bindings_.push_back(std::move(binding));
    // Goes up once per call, not per binding, and also for an empty list.
    ++version_;
}

void Keymap::add_binding(KeyBinding binding) {
    bindings_.push_back(std::move(binding));
    ++version_;
}

void Keymap::clear() {
    bindings_.clear();
    // The version keeps growing rather than restarting at 0, so a lookup cached before the clear
    // cannot pass for a current one.
    ++version_;
}

KeymapMatch Keymap::bindings_for_input(std::span<const Keystroke> input,
                                       std::span<const KeyContext> context_path) const {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const KeyBinding& binding = bindings_[i];
        // A binding without an action is skipped before ranking, so it does not hide other
        // bindings for the same keys.
        if (!binding.action)
            continue;
        const SequenceMatch match = match_sequence(binding.keystrokes, input);
        if (match == SequenceMatch::None)
            continue;
        const auto depth = binding_depth(binding, context_path);
        // Tests whether there is a depth, not its value: depth 0 is a live binding.
        if (!depth)
            continue;
        candidates.push_back({i, *depth, match});
    }
    rank(candidates);
    KeymapMatch result;
    // Only the best candidate decides. If "ctrl-k" and "ctrl-k ctrl-c" are live at equal depth,
    // input ctrl-k is pending when the longer one was added later; the exact match is still listed
    // in bindings then.
    if (!candidates.empty())
        result.pending = candidates.front().match == SequenceMatch::Prefix;
    for (const Candidate& candidate : candidates) {
        if (candidate.match == SequenceMatch::Exact)
            result.bindings.push_back(bindings_[candidate.index]);
    }
    return result;
}

std::vector<KeyBinding> Keymap::bindings_for_action(
    const Action& action, std::span<const KeyContext> context_path) const {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const KeyBinding& binding = bindings_[i];
        // Compares the actions themselves, not the pointers, since each binding may hold its own
        // clone. The null test has to come first.
        if (!binding.action || !(*binding.action == action))
            continue;
        const auto depth = binding_depth(binding, context_path);
        if (!depth)
            continue;
        // The match value is only a filler here; rank does not read it.
        candidates.push_back({i, *depth, SequenceMatch::Exact});
    }
    rank(candidates);
    std::vector<KeyBinding> result;
    for (const Candidate& candidate : candidates)
        result.push_back(bindings_[candidate.index]);
    return result;
}

Expected<std::vector<KeyBinding>, std::string> parse_keymap_json(std::string_view json_text,
                                                                 const ActionRegistry& actions) {
    auto document = parse_json_strict(json_text);
    if (!document)
        return std::unexpected("keymap is not valid JSON: " + document.error().detail);
    if (!document->is_array())
        return std::unexpected(std::string("keymap must be a JSON array of sections"));
    std::vector<KeyBinding> bindings;
    std::size_t section_index = 0;
    for (const Json& section : *document) {
        // Sections are counted from 0, so errors in the first one read "keymap section 0".
        const std::string where = "keymap section " + std::to_string(section_index++);
        if (!section.is_object())
            return std::unexpected(where + " is not an object");
        std::optional<KeyBindingContextPredicate> predicate;
        // A null context counts as an absent one: the section's bindings are then live in every
        // context.
        if (auto it = section.find("context"); it != section.end() && !it->is_null()) {
            if (!it->is_string())
                return std::unexpected(where + ": \"context\" must be a string");
            auto parsed = KeyBindingContextPredicate::parse(it->get<std::string>());
            if (!parsed)
                return std::unexpected(where + ": " + parsed.error());
            predicate = std::move(*parsed);
        }
        const auto entries = section.find("bindings");
        // The object is required but may be empty, in which case the section adds nothing.
        if (entries == section.end() || !entries->is_object())
            return std::unexpected(where + ": \"bindings\" must be an object");
        for (const auto& [keys, value] : entries->items()) {
            const std::string entry = where + ", \"" + keys + "\"";
            auto keystrokes = parse_keystrokes(keys);
            if (!keystrokes)
                return std::unexpected(entry + ": " + keystrokes.error());
            std::string name;
            // Stays null when the action is given as a plain name, and is passed to the registry
            // like that.
            Json data;
            if (value.is_string()) {
                name = value.get<std::string>();
            } else if (value.is_array() && value.size() == 2 && value[0].is_string()) {
                name = value[0].get<std::string>();
                data = value[1];
            } else {
                return std::unexpected(entry + ": the action must be a name or [name, value]");
            }
            auto action = actions.build(name, data);
            if (!action)
                return std::unexpected(entry + ": " + action.error());
            // The predicate is copied, not moved, because the section's remaining entries need it
            // too.
            bindings.push_back(KeyBinding{std::move(*keystrokes),
                                          std::shared_ptr<const Action>(std::move(*action)),
                                          predicate});
        }
    }
    // Sections keep their array order, so once the list is added to a Keymap, a later section wins
    // over an earlier one at equal depth.
    return bindings;
}

}  // namespace qm::uikit

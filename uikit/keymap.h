#pragma once
// The keymap: key bindings (a keystroke sequence, an action, an optional context predicate) and
// the lookup of the bindings a typed sequence triggers in the focused context path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "uikit/action.h"
#include "uikit/key_context.h"
#include "uikit/keystroke.h"

namespace qm::uikit {

// One binding. The action is shared so that lookups can hand out copies cheaply.
struct KeyBinding {
    std::vector<Keystroke> keystrokes;
    std::shared_ptr<const Action> action;
    std::optional<KeyBindingContextPredicate> predicate;  // none: live in every context

    // A binding from text: keystrokes "ctrl-k ctrl-c", the action, and an optional predicate
    // text ("ClipPreview && !ClipSearchInput"). Fails on a bad keystroke or predicate.
    static Expected<KeyBinding, std::string> make(
        std::string_view keystrokes, const Action& action,
        std::optional<std::string_view> context = std::nullopt);
};

// The result of a lookup.
struct KeymapMatch {
    // Bindings whose whole sequence equals the input, best first: the one whose predicate
    // reaches deeper into the context path first; at equal depth the later-added first.
    std::vector<KeyBinding> bindings;
    // True when the best-ranked binding live in this context is a longer sequence that starts
    // with the input: the caller should wait for the next keystroke before dispatching.
    bool pending = false;
};

// All key bindings of the application, in the order added.
class Keymap {
public:
    // Appends bindings (later ones win over earlier ones at the same context depth).
    void add_bindings(std::vector<KeyBinding> bindings);
    void add_binding(KeyBinding binding);
    // Removes every binding.
    void clear();
    std::span<const KeyBinding> bindings() const { return bindings_; }
    // Grows by one with every change (lets callers cache lookups).
    std::uint64_t version() const { return version_; }

    // The bindings that `input` (the pending keystrokes followed by the new one) triggers with
    // the focused context path (root..leaf). A binding without predicate counts as reaching
    // depth 0, so any binding in a context wins over it.
    KeymapMatch bindings_for_input(std::span<const Keystroke> input,
                                   std::span<const KeyContext> context_path) const;

    // The bindings of an action (equal action) live in the context path, best first (for
    // showing a shortcut next to a command).
    std::vector<KeyBinding> bindings_for_action(const Action& action,
                                                std::span<const KeyContext> context_path) const;

private:
    std::vector<KeyBinding> bindings_;
    std::uint64_t version_ = 0;
};

// Reads a keymap written as JSON: an array of sections {"context": "Pred" (optional),
// "bindings": {"keystrokes": "ns::Action" | ["ns::Action", <json value>]}}. Actions are built
// through the registry. Fails with a text naming the section and keystroke of the first problem.
Expected<std::vector<KeyBinding>, std::string> parse_keymap_json(std::string_view json_text,
                                                                 const ActionRegistry& actions);

}  // namespace qm::uikit

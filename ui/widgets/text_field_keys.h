#pragma once
// The key bindings of a text field kind (the search input, the multi-line input): each kind
// adds its table to the App's keymap once per App, in its own key context, when its first
// field is made.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/keymap.h"

namespace qm::widgets {

// One row of a field's table: the keystrokes and the action they fire.
using TextFieldBinding = std::pair<std::string_view, std::unique_ptr<uikit::Action>>;

// Adds `table` in `context` to the App's keymap unless a field of the kind `Marker` (an empty
// type naming the kind) already did in this App. The tables are the program's own: a row that
// does not parse is a fault of the program and stops it.
template <class Marker>
void install_text_field_bindings(uikit::App& app, std::string_view context,
                                 std::span<const TextFieldBinding> table) {
    if (app.has_global<Marker>()) {
        return;
    }
    app.set_global(Marker{});
    std::vector<uikit::KeyBinding> bindings;
    bindings.reserve(table.size());
    for (const auto& [keystrokes, action] : table) {
        auto binding = uikit::KeyBinding::make(keystrokes, *action, context);
        if (!binding) {
            uikit::detail::fail_fast("text field binding \"" + std::string(keystrokes) +
                                     "\": " + binding.error());
        }
        bindings.push_back(std::move(*binding));
    }
    app.keymap().add_bindings(std::move(bindings));
}

}  // namespace qm::widgets

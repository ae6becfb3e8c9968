#pragma once
// How the history window goes away after a paste or when the pointer leaves it.

#include <optional>
#include <string_view>

namespace qm {

enum class DismissBehavior {
    Hide,
    Fold,
    EdgeHide,  // tucks itself against the screen edge it touches
};

// Reads the configured text ("hide", "fold", "edgehide" in any ASCII letter case, surrounding
// white space ignored); none for anything else, the caller chooses what that means.
std::optional<DismissBehavior> parse_dismiss_behavior(std::string_view text);

}  // namespace qm

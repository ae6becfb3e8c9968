#include "core/model/dismiss_behavior.h"

#include <string>

#include "core/util/text.h"

namespace qm {

std::optional<DismissBehavior> parse_dismiss_behavior(std::string_view text) {
    const std::string value = ascii_lower(trim_unicode(text));
    if (value == "hide") {
        return DismissBehavior::Hide;
    }
    if (value == "fold") {
        return DismissBehavior::Fold;
    }
    if (value == "edgehide") {
        return DismissBehavior::EdgeHide;
    }
    return std::nullopt;
}

}  // namespace qm

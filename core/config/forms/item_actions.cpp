#include "core/config/forms/item_actions.h"

#include "core/util/text.h"

namespace qm {

std::string_view normalize_item_action(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (equals_ascii_ci(trimmed, "paste")) {
        return "Paste";
    }
    if (equals_ascii_ci(trimmed, "copy")) {
        return "Copy";
    }
    return "Open";
}

}  // namespace qm

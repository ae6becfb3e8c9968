#pragma once
// Small readings of favorite data that the favorites service, the panels and the menus share:
// a kind by its name, the title of launcher action data, and a copy of the favorites' icon
// texts taken out of the host state.

#include <string>
#include <string_view>

#include "core/config/records/favor_settings.h"
#include "core/model/clip_kind.h"
#include "core/util/core_error.h"

namespace qm {

// The kind whose name equals the text exactly (case-sensitive); any other text fails with the
// record reader's unknown-variant error, which lists the ten names.
Result<ClipKind> parse_clip_kind_name(std::string_view text);

// The Title of launcher action data; the empty text when the data cannot be read or has none.
std::string extract_action_title(std::string_view action_data);

// A copy of the favorites' eleven icon texts, taken under the host lock so that the caller can
// work on it after releasing the lock.
UserIcon clone_favor_user_icons(const UserIcon& icons);

}  // namespace qm

#include "core/favorites/conversions/favorite_record_texts.h"

#include "core/model/launcher_action_data.h"
#include "core/util/json.h"

namespace qm {

Result<ClipKind> parse_clip_kind_name(std::string_view text) {
    // The kind reader also takes the tagged-object form; a name is only ever a string here.
    return deserialize_clip_kind(Json(std::string(text)));
}

std::string extract_action_title(std::string_view action_data) {
    const auto data = parse_action_item_data(action_data);
    return data && data->title ? *data->title : std::string();
}

UserIcon clone_favor_user_icons(const UserIcon& icons) {
    return icons;
}

}  // namespace qm

#pragma once
// Loading the category tabs of the history list (the "FilterItems" of ClipFilterConfig.json in
// the Configs folder) while the host starts, with the one-time addition of the link category to
// lists written before it existed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/clip_filter_items.h"
#include "core/util/json.h"

namespace qm {

// The member of ClipFilterConfig.json that records, once true, that the link category was added
// to the file's list (it is added at most once, so a user may remove it for good).
inline constexpr std::string_view kLinkCategoryMarkerKey = "LinkCategoryAdded";

// One element of "FilterItems": an object, brought into the form of `template_value` (the JSON
// of an item whose fields are all empty or 0; keys in any letter case, missing ones from the
// template) and read strictly. "ClipFilterConfig 包含非对象分类。" for an element that is not an
// object, "剪贴板分类字段不兼容：" and the reader's message for a field that does not fit.
Expected<ClipFilterItemDto, std::string> load_clip_filter_config(const Json& element,
                                                                 const Json& template_value);

// The category list of Configs/ClipFilterConfig.json: the default list when the file is absent
// (nothing is written); else every element of "FilterItems" (load_clip_filter_config) completed
// by normalize_clip_filter_items. While the link-category marker is not true, a link category
// (type "url", mask 128) is appended to the list and to the file's array unless a category has
// exactly the mask 128, and the file is rewritten once with the marker true (its other members
// kept). Stops with the read or JSON message, "ClipFilterConfig.FilterItems 必须是数组。", an
// element's message, "ClipFilterConfig.LinkCategoryAdded 必须是布尔值。", a duplicate-name message
// or the write's message; a damaged file is never replaced.
Expected<std::vector<ClipFilterItemDto>, std::string> load_clip_filter_config_file(
    const std::filesystem::path& configs_folder);

}  // namespace qm

#include "core/config/files/clip_filter_config_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/util/expected.h"

namespace qm {
namespace {

constexpr std::string_view kClipFilterConfigFile = "ClipFilterConfig.json";
constexpr std::string_view kFilterItemsKey = "FilterItems";
constexpr std::int32_t kUrlMask = 128;

// The spelling under which the file's object holds `field` (any letter case), else `field`.
Expected<std::string, std::string> member_spelling(const Json& root, std::string_view field) {
    const std::vector<std::string> keys = config_object_keys(root);
    auto spelling = find_config_field(kClipFilterConfigFile, keys, field);
    if (!spelling) {
        return std::unexpected(std::move(spelling.error()));
    }
    return spelling->value_or(std::string(field));
}

// Appends the link category to the list and to the file's array unless one exists, marks the
// file and writes it back.
Expected<void, std::string> add_link_category(const std::filesystem::path& path, Json root,
                                              std::vector<ClipFilterItemDto>& items) {
    const bool has_link = std::any_of(items.begin(), items.end(),
                                      [](const auto& item) { return item.item_type == kUrlMask; });
    if (!has_link) {
        std::vector<ClipFilterItemDto> defaults = default_clip_filter_items();
        auto link = std::find_if(defaults.begin(), defaults.end(),
                                 [](const auto& item) { return item.item_type == kUrlMask; });
        auto link_value = clip_filter_item_value(*link);
        if (!link_value) {
            return std::unexpected(std::move(link_value.error()));
        }
        auto items_key = member_spelling(root, kFilterItemsKey);
        if (!items_key) {
            return std::unexpected(std::move(items_key.error()));
        }
        root[*items_key].push_back(std::move(*link_value));
        items.push_back(std::move(*link));
    }
    auto marker_key = member_spelling(root, kLinkCategoryMarkerKey);
    if (!marker_key) {
        return std::unexpected(std::move(marker_key.error()));
    }
    root[*marker_key] = true;
    return save_config_file(path, root);
}

}  // namespace

Expected<ClipFilterItemDto, std::string> load_clip_filter_config(const Json& element,
                                                                 const Json& template_value) {
    if (!element.is_object()) {
        return std::unexpected(
            process_ui_string("ClipFilterConfig 包含非对象分类。",
                              "ClipFilterConfig has a category that is no object."));
    }
    auto normalized = normalize_config_json(kClipFilterConfigFile, "", element, template_value);
    if (!normalized) {
        return std::unexpected(std::move(normalized.error()));
    }
    auto item = deserialize_clip_filter_item_dto(*normalized);
    if (!item) {
        return std::unexpected(
            process_ui_string("剪贴板分类字段不兼容：",
                              "A clipboard category has a field this version cannot read: ") +
            item.error());
    }
    return std::move(*item);
}

Expected<std::vector<ClipFilterItemDto>, std::string> load_clip_filter_config_file(
    const std::filesystem::path& configs_folder) {
    const std::filesystem::path path = configs_folder / kClipFilterConfigFile;
    auto loaded = load_config_json_file(path);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        return default_clip_filter_items();
    }
    const Json& root = **loaded;

    auto filter_items = check_config_key_case(root, kFilterItemsKey);
    if (!filter_items) {
        return std::unexpected(std::move(filter_items.error()));
    }
    if (!filter_items->has_value() || !(*filter_items)->is_array()) {
        return std::unexpected(process_ui_string("ClipFilterConfig.FilterItems 必须是数组。",
                                                 "ClipFilterConfig.FilterItems must be a list."));
    }

    auto template_value = clip_filter_item_value(ClipFilterItemDto{});
    if (!template_value) {
        return std::unexpected(std::move(template_value.error()));
    }
    std::vector<ClipFilterItemDto> items;
    items.reserve((*filter_items)->size());
    for (const Json& element : **filter_items) {
        auto item = load_clip_filter_config(element, *template_value);
        if (!item) {
            return std::unexpected(std::move(item.error()));
        }
        items.push_back(std::move(*item));
    }
    items = normalize_clip_filter_items(std::move(items));

    auto marker = check_config_key_case(root, kLinkCategoryMarkerKey);
    if (!marker) {
        return std::unexpected(std::move(marker.error()));
    }
    if (marker->has_value() && !(*marker)->is_boolean()) {
        return std::unexpected("ClipFilterConfig." + std::string(kLinkCategoryMarkerKey) +
                               process_ui_string(" 必须是布尔值。", " must be true or false."));
    }
    if (marker->has_value() && (*marker)->get<bool>()) {
        return items;
    }
    if (auto added = add_link_category(path, root, items); !added) {
        return std::unexpected(std::move(added.error()));
    }
    return items;
}

}  // namespace qm

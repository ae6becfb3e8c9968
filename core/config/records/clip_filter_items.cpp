#include "core/config/records/clip_filter_items.h"

#include <tuple>
#include <utility>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::field;
using record_json::SettingsForm;

constexpr std::tuple kItemFields{
    field("id", &ClipFilterItemDto::id),
    field("displayName", &ClipFilterItemDto::display_name),
    field("type", &ClipFilterItemDto::type),
    field("itemType", &ClipFilterItemDto::item_type),
    field("starType", &ClipFilterItemDto::star_type),
    field("icon", &ClipFilterItemDto::icon),
};

}  // namespace

Expected<Json, std::string> clip_filter_item_value(const ClipFilterItemDto& item) {
    if (const auto key = record_json::first_invalid_text(item, kItemFields)) {
        return std::unexpected(std::string(*key) + " is not valid UTF-8");
    }
    return record_json::to_json_object<SettingsForm>(item, kItemFields);
}

Expected<Json, std::string> clip_filter_items_to_values(std::span<const ClipFilterItemDto> items) {
    Json values = Json::array();
    for (const ClipFilterItemDto& item : items) {
        auto value = clip_filter_item_value(item);
        if (!value)
            return std::unexpected(std::move(value.error()));
        values.push_back(std::move(*value));
    }
    return values;
}

Expected<ClipFilterItemDto, std::string> deserialize_clip_filter_item_dto(const Json& value) {
    ClipFilterItemDto item;
    item.type = "all";
    return record_json::read_settings_record(
        value, kItemFields, std::move(item),
        record_json::SettingsWording{"struct ClipFilterItemDto"});
}

}  // namespace qm

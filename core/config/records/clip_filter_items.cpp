#include "core/config/records/clip_filter_items.h"

#include <array>
#include <utility>

#include "core/config/records/json_field_reader.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::member_field;

constexpr std::array<FieldReader<ClipFilterItemDto>, 6> kItemFields{{
    member_field<&ClipFilterItemDto::id>("id"),
    member_field<&ClipFilterItemDto::display_name>("displayName"),
    member_field<&ClipFilterItemDto::type>("type"),
    member_field<&ClipFilterItemDto::item_type>("itemType"),
    member_field<&ClipFilterItemDto::star_type>("starType"),
    member_field<&ClipFilterItemDto::icon>("icon"),
}};

}  // namespace

Expected<Json, std::string> clip_filter_item_value(const ClipFilterItemDto& item) {
    for (const auto& [key, text] :
         {std::pair{"id", &item.id}, std::pair{"displayName", &item.display_name},
          std::pair{"type", &item.type}, std::pair{"icon", &item.icon}}) {
        if (!is_valid_utf8(*text)) {
            return std::unexpected(std::string(key) + " is not valid UTF-8");
        }
    }
    Json object = Json::object();
    object["id"] = item.id;
    object["displayName"] = item.display_name;
    object["type"] = item.type;
    object["itemType"] = item.item_type;
    object["starType"] = item.star_type;
    object["icon"] = item.icon;
    return object;
}

Expected<ClipFilterItemDto, std::string> deserialize_clip_filter_item_dto(const Json& value) {
    ClipFilterItemDto item;
    item.type = "all";
    return record_json::read_record_fields(
        value, kItemFields, std::move(item),
        record_json::SettingsWording{"struct ClipFilterItemDto",
                                     "struct ClipFilterItemDto with 6 elements"});
}

}  // namespace qm

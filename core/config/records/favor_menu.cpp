#include "core/config/records/favor_menu.h"

#include <array>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::member_field;
using record_json::ReadResult;

constexpr std::array<FieldReader<FavorMenuConfigItem>, 9> kItemFields{{
    member_field<&FavorMenuConfigItem::proc_names>("ProcNames"),
    member_field<&FavorMenuConfigItem::class_name_pattern>("ClassNamePattern"),
    member_field<&FavorMenuConfigItem::title_pattern>("TitlePattern"),
    member_field<&FavorMenuConfigItem::url_pattern>("UrlPattern"),
    member_field<&FavorMenuConfigItem::match_expression>("MatchExpression"),
    member_field<&FavorMenuConfigItem::favorite_id>("FavoriteId"),
    member_field<&FavorMenuConfigItem::favorite_id1>("FavoriteId1"),
    member_field<&FavorMenuConfigItem::always_expand>("AlwaysExpand"),
    member_field<&FavorMenuConfigItem::is_enable>("IsEnable"),
}};

// Items are objects only: any other element fails before its fields are read.
constexpr record_json::SettingsWording kItemWording{"struct FavorMenuConfigItem", ""};

ReadResult read_config_items(std::vector<FavorMenuConfigItem>& out, const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(record_json::type_error(value, "a sequence"));
    }
    std::vector<FavorMenuConfigItem> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& element = value[i];
        if (!element.is_object()) {
            return std::unexpected(record_json::type_error(element, "struct FavorMenuConfigItem") +
                                   " (element " + std::to_string(i) + ")");
        }
        auto item = record_json::read_record_fields(element, kItemFields, FavorMenuConfigItem{},
                                                    kItemWording);
        if (!item) {
            return std::unexpected(item.error() + " (element " + std::to_string(i) + ")");
        }
        items.push_back(std::move(*item));
    }
    out = std::move(items);
    return {};
}

constexpr std::array<FieldReader<FavorMenuData>, 3> kDataFields{{
    member_field<&FavorMenuData::default_favorite>("DefaultFavorite"),
    member_field<&FavorMenuData::default_favorite1>("DefaultFavorite1"),
    {"ConfigItems",
     {},
     [](const Json& v, std::string_view, auto& r) { return read_config_items(r.config_items, v); }},
}};

constexpr record_json::SettingsWording kDataWording{"struct FavorMenuData",
                                                    "struct FavorMenuData with 3 elements"};

}  // namespace

Json favor_menu_data_template() {
    Json object = Json::object();
    object["DefaultFavorite"] = 0;
    object["DefaultFavorite1"] = "";
    object["ConfigItems"] = Json::array();
    return object;
}

Expected<FavorMenuData, std::string> deserialize_favor_menu_data(const Json& value) {
    if (value.is_array() && value.size() != kDataFields.size()) {
        return std::unexpected(record_json::length_error(value.size(), kDataWording.too_long));
    }
    return record_json::read_record_fields(value, kDataFields, FavorMenuData{}, kDataWording);
}

}  // namespace qm

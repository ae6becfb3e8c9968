#include "core/host/settings_records/favor_menu.h"

#include <array>

#include "core/host/settings_records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::read_into;
using record_json::ReadResult;

constexpr std::array<FieldReader<FavorMenuConfigItem>, 9> kItemFields{{
    {"ProcNames", {}, [](auto& r, const Json& v) { return read_into(r.proc_names, v); }},
    {"ClassNamePattern",
     {},
     [](auto& r, const Json& v) { return read_into(r.class_name_pattern, v); }},
    {"TitlePattern", {}, [](auto& r, const Json& v) { return read_into(r.title_pattern, v); }},
    {"UrlPattern", {}, [](auto& r, const Json& v) { return read_into(r.url_pattern, v); }},
    {"MatchExpression",
     {},
     [](auto& r, const Json& v) { return read_into(r.match_expression, v); }},
    {"FavoriteId", {}, [](auto& r, const Json& v) { return read_into(r.favorite_id, v); }},
    {"FavoriteId1", {}, [](auto& r, const Json& v) { return read_into(r.favorite_id1, v); }},
    {"AlwaysExpand", {}, [](auto& r, const Json& v) { return read_into(r.always_expand, v); }},
    {"IsEnable", {}, [](auto& r, const Json& v) { return read_into(r.is_enable, v); }},
}};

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
        FavorMenuConfigItem item;
        std::vector<bool> seen;
        if (auto read = record_json::read_object_fields<FavorMenuConfigItem>(element, kItemFields,
                                                                             item, seen);
            !read) {
            return std::unexpected(read.error() + " (element " + std::to_string(i) + ")");
        }
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
}

constexpr std::array<FieldReader<FavorMenuData>, 3> kDataFields{{
    {"DefaultFavorite",
     {},
     [](auto& r, const Json& v) { return read_into(r.default_favorite, v); }},
    {"DefaultFavorite1",
     {},
     [](auto& r, const Json& v) { return read_into(r.default_favorite1, v); }},
    {"ConfigItems",
     {},
     [](auto& r, const Json& v) { return read_config_items(r.config_items, v); }},
}};

constexpr std::string_view kDataArray = "struct FavorMenuData with 3 elements";

}  // namespace

Json favor_menu_data_template() {
    Json object = Json::object();
    object["DefaultFavorite"] = 0;
    object["DefaultFavorite1"] = "";
    object["ConfigItems"] = Json::array();
    return object;
}

std::expected<FavorMenuData, std::string> deserialize_favor_menu_data(const Json& value) {
    FavorMenuData data;
    std::vector<bool> seen;
    if (value.is_object()) {
        if (auto read =
                record_json::read_object_fields<FavorMenuData>(value, kDataFields, data, seen);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return data;
    }
    if (value.is_array()) {
        if (value.size() != kDataFields.size()) {
            return std::unexpected(record_json::length_error(value.size(), kDataArray));
        }
        if (auto read = record_json::read_array_fields<FavorMenuData>(value, kDataFields, data,
                                                                      seen, kDataArray);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return data;
    }
    return std::unexpected(record_json::type_error(value, "struct FavorMenuData"));
}

}  // namespace qm

#include "core/config/records/favor_menu.h"

#include <tuple>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::field;
using record_json::ReadResult;
using record_json::SettingsForm;

constexpr std::tuple kFavorMenuItemFields{
    field("ProcNames", &FavorMenuConfigItem::proc_names),
    field("ClassNamePattern", &FavorMenuConfigItem::class_name_pattern),
    field("TitlePattern", &FavorMenuConfigItem::title_pattern),
    field("UrlPattern", &FavorMenuConfigItem::url_pattern),
    field("MatchExpression", &FavorMenuConfigItem::match_expression),
    field("FavoriteId", &FavorMenuConfigItem::favorite_id),
    field("FavoriteId1", &FavorMenuConfigItem::favorite_id1),
    field("AlwaysExpand", &FavorMenuConfigItem::always_expand),
    field("IsEnable", &FavorMenuConfigItem::is_enable),
};

// Items are objects only: any other element fails before its fields are read.
constexpr record_json::SettingsWording kItemWording{"struct FavorMenuConfigItem", ""};

// The settings form with the context rules: a list of objects, a fault naming its element.
struct FavorMenuForm : SettingsForm {
    using SettingsForm::read;
    using SettingsForm::to_json;

    static ReadResult read(const Json& value, std::string_view /*key*/,
                           std::vector<FavorMenuConfigItem>& out) {
        if (!value.is_array()) {
            return std::unexpected(record_json::type_error(value, "a sequence"));
        }
        std::vector<FavorMenuConfigItem> items;
        items.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            const Json& element = value[i];
            if (!element.is_object()) {
                return std::unexpected(
                    record_json::type_error(element, "struct FavorMenuConfigItem") + " (element " +
                    std::to_string(i) + ")");
            }
            auto item = record_json::read_settings_record(element, kFavorMenuItemFields,
                                                          FavorMenuConfigItem{}, kItemWording);
            if (!item) {
                return std::unexpected(item.error() + " (element " + std::to_string(i) + ")");
            }
            items.push_back(std::move(*item));
        }
        out = std::move(items);
        return {};
    }
    static Json to_json(const std::vector<FavorMenuConfigItem>& items) {
        Json list = Json::array();
        for (const FavorMenuConfigItem& item : items) {
            list.push_back(record_json::to_json_object<SettingsForm>(item, kFavorMenuItemFields));
        }
        return list;
    }
};

constexpr std::tuple kDataFields{
    field("DefaultFavorite", &FavorMenuData::default_favorite),
    field("DefaultFavorite1", &FavorMenuData::default_favorite1),
    field("ConfigItems", &FavorMenuData::config_items),
};

constexpr record_json::SettingsWording kDataWording{"struct FavorMenuData"};

}  // namespace

Json favor_menu_data_template() {
    // The record of an absent file, written.
    return record_json::to_json_object<FavorMenuForm>(FavorMenuData{}, kDataFields);
}

Expected<FavorMenuData, std::string> deserialize_favor_menu_data(const Json& value) {
    return record_json::read_settings_record<FavorMenuForm>(
        value, kDataFields, FavorMenuData{}, kDataWording, record_json::ArrayLength::Exact);
}

}  // namespace qm

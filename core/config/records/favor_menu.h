#pragma once
// The favorites-menu data of the older edition (user_favorMenu.json): a default favorites
// folder and the context rules that pick a folder, with its JSON reader.

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// One context rule. A default-built value holds the defaults a missing key takes.
struct FavorMenuConfigItem {
    std::string proc_names;
    std::string class_name_pattern;
    std::string title_pattern;
    std::string url_pattern;
    std::string match_expression = "$=";
    std::int32_t favorite_id = 0;
    std::string favorite_id1;
    bool always_expand = false;
    bool is_enable = true;

    bool operator==(const FavorMenuConfigItem&) const = default;
};

// The whole file. A default-built value is the record of an absent file.
struct FavorMenuData {
    std::int32_t default_favorite = 0;
    std::string default_favorite1;
    std::vector<FavorMenuConfigItem> config_items;

    bool operator==(const FavorMenuData&) const = default;
};

// The template of the compatibility pass: DefaultFavorite 0, DefaultFavorite1 "",
// ConfigItems [].
Json favor_menu_data_template();

// Reads the record from an object (DefaultFavorite, DefaultFavorite1, ConfigItems; other keys
// ignored, a missing key keeps its default) or from an array of exactly three elements. Null or
// a wrong type anywhere, and an integer outside 32 bits, fail; the error names the field.
Expected<FavorMenuData, std::string> deserialize_favor_menu_data(const Json& value);

}  // namespace qm

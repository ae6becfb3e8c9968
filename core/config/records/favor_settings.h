#pragma once
// The favorites options and the order of the top-level favorites (FavorConfig.json), with their
// JSON writer and reader. Keys are the older edition's PascalCase names.

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Icon texts per legacy item type, in the order of the JSON form; empty for the built-in icon.
struct UserIcon {
    std::string file;
    std::string ulvoran_action_steps;
    std::string favorites;
    std::string link;
    std::string directory;
    std::string text;
    std::string html;
    std::string ulvoran_action;
    std::string qq_rich_text;  // the key is "QqRichText"
    std::string image;
    std::string cmd;

    bool operator==(const UserIcon&) const = default;
};

// Where a new favorite goes in its folder; stored as its number.
enum class InsertPosition : std::uint8_t { Start = 0, End = 1 };

// FavorConfig.json. A default-built value is the default record (the record of an absent file).
struct FavorSettings {
    double font_size = 14.0;
    UserIcon user_icon;
    bool show_tooltip_for_node = true;
    bool return_to_home_page_while_open = false;
    bool once_fold_double_enter = false;
    bool donot_show_search_bar = false;  // the key keeps its spelling
    InsertPosition default_insert_pos = InsertPosition::Start;
    std::string default_favorite;
    std::vector<std::string> root_children;  // ids of the top-level favorites in display order

    bool operator==(const FavorSettings&) const = default;
};

// The record as an object with its nine keys in field order: FontSize as a number (14.0; not
// finite: null), UserIcon as an object of its eleven texts, DefaultInsertPos as the unsigned
// number 0 or 1.
Json serialize_favor_settings(const FavorSettings& settings);

// Reads the record from an object (keys matched exactly, unknown keys skipped, a missing key at
// its default) or from an array of at most nine values in field order. FontSize takes any number;
// null or another JSON type fails; the error names the field or "struct FavorSettings".
Expected<FavorSettings, std::string> deserialize_favor_settings(const Json& value);

// Reads the icons from an object (the eleven keys matched exactly, other keys skipped, a missing
// key empty) or an array of at most eleven texts; null or a non-text fails.
Expected<UserIcon, std::string> deserialize_user_icon(const Json& value);

// The integer 1 or the text "end" in any ASCII letter case is End; any other number or text is
// Start; a value of another JSON type (null included) fails.
Expected<InsertPosition, std::string> deserialize_default_insert_pos(const Json& value);

}  // namespace qm

#include "core/config/records/favor_settings.h"

#include <array>

#include "core/config/records/json_field_reader.h"
#include "core/util/text.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::member_field;
using record_json::ReadResult;

constexpr std::array<FieldReader<UserIcon>, 11> kUserIconFields{{
    member_field<&UserIcon::file>("File"),
    member_field<&UserIcon::ulvoran_action_steps>("UlvoranActionSteps"),
    member_field<&UserIcon::favorites>("Favorites"),
    member_field<&UserIcon::link>("Link"),
    member_field<&UserIcon::directory>("Directory"),
    member_field<&UserIcon::text>("Text"),
    member_field<&UserIcon::html>("Html"),
    member_field<&UserIcon::ulvoran_action>("UlvoranAction"),
    member_field<&UserIcon::qq_rich_text>("QqRichText"),
    member_field<&UserIcon::image>("Image"),
    member_field<&UserIcon::cmd>("Cmd"),
}};

constexpr record_json::SettingsWording kUserIconWording{"struct UserIcon",
                                                        "struct UserIcon with 11 elements"};

ReadResult read_user_icon(const Json& value, std::string_view /*key*/, FavorSettings& settings) {
    auto icon = deserialize_user_icon(value);
    if (!icon) {
        return std::unexpected(std::move(icon.error()));
    }
    settings.user_icon = std::move(*icon);
    return {};
}

ReadResult read_insert_pos(const Json& value, std::string_view /*key*/, FavorSettings& settings) {
    auto position = deserialize_default_insert_pos(value);
    if (!position) {
        return std::unexpected(std::move(position.error()));
    }
    settings.default_insert_pos = *position;
    return {};
}

constexpr std::array<FieldReader<FavorSettings>, 9> kFavorFields{{
    member_field<&FavorSettings::font_size>("FontSize"),
    {"UserIcon", {}, read_user_icon},
    member_field<&FavorSettings::show_tooltip_for_node>("ShowTooltipForNode"),
    member_field<&FavorSettings::return_to_home_page_while_open>("ReturnToHomePageWhileOpen"),
    member_field<&FavorSettings::once_fold_double_enter>("OnceFoldDoubleEnter"),
    member_field<&FavorSettings::donot_show_search_bar>("DonotShowSearchBar"),
    {"DefaultInsertPos", {}, read_insert_pos},
    member_field<&FavorSettings::default_favorite>("DefaultFavorite"),
    member_field<&FavorSettings::root_children>("RootChildren"),
}};

constexpr record_json::SettingsWording kFavorWording{"struct FavorSettings",
                                                     "struct FavorSettings with 9 elements"};

Json user_icon_to_json(const UserIcon& icon) {
    Json object = Json::object();
    object["File"] = icon.file;
    object["UlvoranActionSteps"] = icon.ulvoran_action_steps;
    object["Favorites"] = icon.favorites;
    object["Link"] = icon.link;
    object["Directory"] = icon.directory;
    object["Text"] = icon.text;
    object["Html"] = icon.html;
    object["UlvoranAction"] = icon.ulvoran_action;
    object["QqRichText"] = icon.qq_rich_text;
    object["Image"] = icon.image;
    object["Cmd"] = icon.cmd;
    return object;
}

}  // namespace

Json serialize_favor_settings(const FavorSettings& settings) {
    Json object = Json::object();
    object["FontSize"] = finite_number_or_null(settings.font_size);
    object["UserIcon"] = user_icon_to_json(settings.user_icon);
    object["ShowTooltipForNode"] = settings.show_tooltip_for_node;
    object["ReturnToHomePageWhileOpen"] = settings.return_to_home_page_while_open;
    object["OnceFoldDoubleEnter"] = settings.once_fold_double_enter;
    object["DonotShowSearchBar"] = settings.donot_show_search_bar;
    object["DefaultInsertPos"] = static_cast<std::uint64_t>(settings.default_insert_pos);
    object["DefaultFavorite"] = settings.default_favorite;
    object["RootChildren"] = settings.root_children;
    return object;
}

Expected<FavorSettings, std::string> deserialize_favor_settings(const Json& value) {
    return record_json::read_record_fields(value, kFavorFields, FavorSettings{}, kFavorWording);
}

Expected<UserIcon, std::string> deserialize_user_icon(const Json& value) {
    return record_json::read_record_fields(value, kUserIconFields, UserIcon{}, kUserIconWording);
}

Expected<InsertPosition, std::string> deserialize_default_insert_pos(const Json& value) {
    if (value.is_number()) {
        const auto number = integer_in_range<std::int64_t>(value);
        return number == 1 ? InsertPosition::End : InsertPosition::Start;
    }
    if (value.is_string()) {
        return equals_ascii_ci(value.get_ref<const std::string&>(), "end") ? InsertPosition::End
                                                                           : InsertPosition::Start;
    }
    return std::unexpected(record_json::type_error(value, "InsertPosition"));
}

}  // namespace qm

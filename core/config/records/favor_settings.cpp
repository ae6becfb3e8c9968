#include "core/config/records/favor_settings.h"

#include <tuple>

#include "core/config/records/json_field_reader.h"
#include "core/util/text.h"

namespace qm {
namespace {

using record_json::field;
using record_json::ReadResult;
using record_json::SettingsForm;

constexpr std::tuple kUserIconFields{
    field("File", &UserIcon::file),
    field("UlvoranActionSteps", &UserIcon::ulvoran_action_steps),
    field("Favorites", &UserIcon::favorites),
    field("Link", &UserIcon::link),
    field("Directory", &UserIcon::directory),
    field("Text", &UserIcon::text),
    field("Html", &UserIcon::html),
    field("UlvoranAction", &UserIcon::ulvoran_action),
    field("QqRichText", &UserIcon::qq_rich_text),
    field("Image", &UserIcon::image),
    field("Cmd", &UserIcon::cmd),
};

constexpr record_json::SettingsWording kUserIconWording{"struct UserIcon"};

// The settings form with the icons (an object of their own) and the insert position (written as
// its unsigned number).
struct FavorSettingsForm : SettingsForm {
    using SettingsForm::read;
    using SettingsForm::to_json;

    static ReadResult read(const Json& value, std::string_view /*key*/, UserIcon& out) {
        auto icon = deserialize_user_icon(value);
        if (!icon) {
            return std::unexpected(std::move(icon.error()));
        }
        out = std::move(*icon);
        return {};
    }
    static ReadResult read(const Json& value, std::string_view /*key*/, InsertPosition& out) {
        auto position = deserialize_default_insert_pos(value);
        if (!position) {
            return std::unexpected(std::move(position.error()));
        }
        out = *position;
        return {};
    }
    static Json to_json(const UserIcon& icon) {
        return record_json::to_json_object<SettingsForm>(icon, kUserIconFields);
    }
    static Json to_json(InsertPosition position) {
        return Json(static_cast<std::uint64_t>(position));
    }
};

constexpr std::tuple kFavorFields{
    field("FontSize", &FavorSettings::font_size),
    field("UserIcon", &FavorSettings::user_icon),
    field("ShowTooltipForNode", &FavorSettings::show_tooltip_for_node),
    field("ReturnToHomePageWhileOpen", &FavorSettings::return_to_home_page_while_open),
    field("OnceFoldDoubleEnter", &FavorSettings::once_fold_double_enter),
    field("DonotShowSearchBar", &FavorSettings::donot_show_search_bar),
    field("DefaultInsertPos", &FavorSettings::default_insert_pos),
    field("DefaultFavorite", &FavorSettings::default_favorite),
    field("RootChildren", &FavorSettings::root_children),
};

constexpr record_json::SettingsWording kFavorWording{"struct FavorSettings"};

}  // namespace

Json serialize_favor_settings(const FavorSettings& settings) {
    return record_json::to_json_object<FavorSettingsForm>(settings, kFavorFields);
}

Expected<FavorSettings, std::string> deserialize_favor_settings(const Json& value) {
    return record_json::read_settings_record<FavorSettingsForm>(value, kFavorFields,
                                                                FavorSettings{}, kFavorWording);
}

Expected<UserIcon, std::string> deserialize_user_icon(const Json& value) {
    return record_json::read_settings_record(value, kUserIconFields, UserIcon{}, kUserIconWording);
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

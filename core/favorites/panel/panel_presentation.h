#pragma once
// How favorites look on a favorite panel: the title, icon and kind name of a favorite, the item
// object of a panel page, and the panel's appearance object taken from the panel settings.
// Pure apart from two file-system probes (is a file favorite's first path a directory, does an
// image favorite's file exist), which run on every call: a panel build never caches them.

#include <string>
#include <string_view>

#include "core/config/records/favor_settings.h"
#include "core/config/records/global_config.h"
#include "core/model/favor_record.h"
#include "core/util/json.h"

namespace qm {

// The built-in folder icon.
inline constexpr std::string_view kPanelFolderIcon = "fa:Light_Folder";

// The title of a favorite on panels and in menus: its trimmed name; for a blank name, by kind:
// an image's whole image path, a file favorite's first file name, an action's label (with ":"
// and the first line of its parameter when it has one), else the favorite's display text.
std::string favorite_display_title(const FavorRecord& record);

// The label of a launcher-action favorite: the Title of its action data when the data parses
// and has one (even an empty one), else the name as stored.
std::string favorite_action_label(const FavorRecord& record);

// "Favorites" for a folder, else the kind's name ("Text", "Html", "Image", "File" or
// "Directory" (asks the file system), "QQRichText", "Link", "Cmd", "UlvoranActionSteps",
// "UlvoranAction", "Favorites").
std::string favorite_kind_name(const FavorRecord& record);

// The icon a favorite's content gives: an existing image file's trimmed path, "icon:" and a
// file favorite's first path (unchecked), an action's configured icon; else empty.
std::string favorite_icon_source(const FavorRecord& record);

// The configured icon of a kind, trimmed; blank: the folder icon for "Directory" and
// "Favorites", else empty.
std::string default_kind_icon(const UserIcon& icons, std::string_view kind_name);

// The icon of a favorite: its own trimmed icon, else its content's icon, else its kind's.
std::string favorite_item_icon(const FavorRecord& record, const UserIcon& icons);

// {id, title, icon, isFolder, kind, summary}.
Json build_panel_item(const FavorRecord& record, const UserIcon& icons);

// The panel's look from its settings: style, colours and click action as stored, the folder
// and file click actions normalised, the seven sizes as numbers (null when not finite).
Json build_panel_appearance(const PanelSettings& settings);

}  // namespace qm

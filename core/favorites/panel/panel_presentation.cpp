#include "core/favorites/panel/panel_presentation.h"

#include <filesystem>
#include <system_error>

#include "core/config/forms/item_actions.h"
#include "core/model/favor_item_views.h"
#include "core/model/launcher_action_data.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Whether the path names an existing regular file; a failing probe counts as no.
bool names_existing_file(std::string_view path) {
    const auto native = file_system_path(path);
    if (!native) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(*native, error);
}

// The text before the first line feed, with the carriage returns at its end removed.
std::string first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    while (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

const std::string* user_icon_field(const UserIcon& icons, std::string_view kind_name) {
    if (kind_name == "Text") return &icons.text;
    if (kind_name == "Html") return &icons.html;
    if (kind_name == "Image") return &icons.image;
    if (kind_name == "File") return &icons.file;
    if (kind_name == "Directory") return &icons.directory;
    if (kind_name == "Favorites") return &icons.favorites;
    if (kind_name == "Link") return &icons.link;
    if (kind_name == "Cmd") return &icons.cmd;
    if (kind_name == "QQRichText") return &icons.qq_rich_text;
    if (kind_name == "UlvoranAction") return &icons.ulvoran_action;
    if (kind_name == "UlvoranActionSteps") return &icons.ulvoran_action_steps;
    return nullptr;
}

}  // namespace

std::string favorite_action_label(const FavorRecord& record) {
    return favorite_action_title(record);
}

std::string favorite_display_title(const FavorRecord& record) {
    const std::string_view name = trim_unicode(record.name);
    if (!name.empty()) {
        return std::string(name);
    }
    switch (record.kind) {
        case ClipKind::ImageClipItem:
            return record.image_path.value_or("");
        case ClipKind::FileClipItem:
            return record.file_paths.empty() ? std::string()
                                             : path_file_name(record.file_paths.front());
        case ClipKind::ActionClipItem: {
            std::string title = favorite_action_label(record);
            if (!record.execute_param.empty()) {
                title += ':';
                title += first_line(record.execute_param);
            }
            return title;
        }
        default:
            return derive_favorite_display_text(record);
    }
}

std::string favorite_kind_name(const FavorRecord& record) {
    return favor_item_type_name(record);
}

std::string favorite_icon_source(const FavorRecord& record) {
    switch (record.kind) {
        case ClipKind::ImageClipItem: {
            if (!record.image_path) {
                return {};
            }
            const std::string_view path = trim_unicode(*record.image_path);
            return !path.empty() && names_existing_file(path) ? std::string(path) : std::string();
        }
        case ClipKind::FileClipItem: {
            if (record.file_paths.empty()) {
                return {};
            }
            const std::string_view path = trim_unicode(record.file_paths.front());
            return path.empty() ? std::string() : "icon:" + std::string(path);
        }
        case ClipKind::ActionClipItem: {
            const auto data = parse_action_item_data(record.body_text.value_or(""));
            return data && data->icon ? *data->icon : std::string();
        }
        default:
            return {};
    }
}

std::string default_kind_icon(const UserIcon& icons, std::string_view kind_name) {
    if (const std::string* field = user_icon_field(icons, kind_name)) {
        const std::string_view configured = trim_unicode(*field);
        if (!configured.empty()) {
            return std::string(configured);
        }
    }
    if (kind_name == "Directory" || kind_name == "Favorites") {
        return std::string(kPanelFolderIcon);
    }
    return {};
}

std::string favorite_item_icon(const FavorRecord& record, const UserIcon& icons) {
    if (const std::string_view own = trim_unicode(record.icon); !own.empty()) {
        return std::string(own);
    }
    const std::string source = favorite_icon_source(record);
    if (const std::string_view trimmed = trim_unicode(source); !trimmed.empty()) {
        return std::string(trimmed);
    }
    return default_kind_icon(icons, favorite_kind_name(record));
}

Json build_panel_item(const FavorRecord& record, const UserIcon& icons) {
    Json item = Json::object();
    item["id"] = record.id;
    item["title"] = favorite_display_title(record);
    item["icon"] = favorite_item_icon(record, icons);
    item["isFolder"] = record.is_folder;
    item["kind"] = favorite_kind_name(record);
    item["summary"] = derive_favorite_display_text(record);
    return item;
}

Json build_panel_appearance(const PanelSettings& settings) {
    Json appearance = Json::object();
    appearance["panelStyle"] = settings.panel_style;
    appearance["windowBackground"] = settings.window_background;
    appearance["fontColor"] = settings.font_color;
    appearance["defaultClickAction"] = settings.default_click_action;
    appearance["folderDefaultClickAction"] =
        std::string(normalize_item_action(settings.folder_default_click_action));
    appearance["fileDefaultClickAction"] =
        std::string(normalize_item_action(settings.file_default_click_action));
    appearance["bigIconWidth"] = finite_number_or_null(settings.big_icon_width);
    appearance["bigIconHeight"] = finite_number_or_null(settings.big_icon_height);
    appearance["bigIconFontSize"] = finite_number_or_null(settings.big_icon_font_size);
    appearance["smallIconFontSize"] = finite_number_or_null(settings.small_icon_font_size);
    appearance["smallWidth"] = finite_number_or_null(settings.small_width);
    appearance["smallMinHeight"] = finite_number_or_null(settings.small_min_height);
    appearance["onlyIconSize"] = finite_number_or_null(settings.only_icon_size);
    return appearance;
}

}  // namespace qm

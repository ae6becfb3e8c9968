#include "ui/lists/action_tiles.h"

#include <array>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kTileHeight = 46;
constexpr float kTilePadding = 4;
constexpr float kTileGap = 3;
constexpr float kTileTextSize = 12;
constexpr float kTileLineHeight = 17;
constexpr float kTileIconSize = 18;
constexpr float kLabelLineHeightFactor = 1.3f;

struct IconByAction {
    std::string_view id;
    std::string_view icon;
};

// Every action with an icon but the pin toggle, whose icon follows its label.
constexpr std::array kActionIcons{
    IconByAction{"edit", "edit"},
    IconByAction{"paste", "paste"},
    IconByAction{"delete", "delete"},
    IconByAction{"favorite", "star"},
    IconByAction{"distinct", "broom"},
    IconByAction{"add-text", "text"},
    IconByAction{"add-link", "link"},
    IconByAction{"copy-only", "copy"},
    IconByAction{"lan-share", "cloud"},
    IconByAction{"add-files", "file"},
    IconByAction{"reveal-file", "file"},
    IconByAction{"reveal-folder", "folder-open"},
    IconByAction{"add-directories", "folder-open"},
    IconByAction{"add-clipboard", "clipboard"},
    IconByAction{"add-batch-text", "list"},
    IconByAction{"paste-standard-text", "code"},
    IconByAction{"fifo-paste", "paste"},
    IconByAction{"pin-pixpin", "pin"},
    IconByAction{"pin-snipaste", "pin"},
    IconByAction{"scroll-top", "level-up"},
    IconByAction{"new-folder", "folder-closed"},
    IconByAction{"new-root-folder", "folder-closed"},
    IconByAction{"add-action", "play"},
    IconByAction{"add-action-hint", "play"},
    IconByAction{"copy-as-gif", "image"},
    IconByAction{"split-lines", "broom"},
    IconByAction{"split-files", "broom"},
    IconByAction{"reverse-paste", "sort"},
    IconByAction{"paste-plain-text", "text"},
};

}  // namespace

bool is_unpin_label(std::string_view label) {
    if (label.find("取消") != std::string_view::npos && label.find("或") == std::string_view::npos)
        return true;
    return equals_ascii_ci(label, "unpin");
}

std::optional<std::string_view> action_tile_icon(const ActionTileItem& item) {
    if (item.id == "pin-toggle")
        return is_unpin_label(item.label) ? "unpin-top" : "pin-top";
    for (const IconByAction& entry : kActionIcons) {
        if (entry.id == item.id)
            return entry.icon;
    }
    return std::nullopt;
}

std::string action_tile_label(const ActionTileItem& item) {
    std::string_view label = item.label;
    if (item.id == "paste")
        label = process_ui_text("粘贴", "Paste");
    else if (item.id == "pin-toggle")
        label = is_unpin_label(item.label) ? process_ui_text("取消置顶", "Unpin")
                                           : process_ui_text("置顶", "Pin");
    else if (item.id == "fifo-paste")
        label = process_ui_text("连续粘贴", "Sequential paste");
    else if (item.id == "paste-plain-text")
        label = process_ui_text("纯文本", "Plain text");
    else if (item.id == "paste-standard-text")
        label = process_ui_text("规范粘贴", "Normalized");
    else if (item.id == "lan-share")
        label = process_ui_text("局域网", "LAN");
    return std::string(label);
}

std::optional<uikit::AnyElement> render_tile_icon(const TileIconMap& icons, std::string_view name,
                                                  uikit::Rgba color, float size) {
    const auto found = icons.find(std::string(name));
    if (found == icons.end())
        return std::nullopt;
    return embedded_icon_element(found->second, color, size);
}

uikit::Div render_action_tile(const ActionTileItem& item, const ActionTileColors& colors,
                              const TileIconMap& icons, float tile_width) {
    const uikit::Rgba icon_color = item.danger ? colors.error : colors.accent;
    const uikit::Rgba label_color = item.danger ? colors.error : colors.text;
    uikit::Div tile = uikit::div();
    tile.flex()
        .flex_col()
        .items_center()
        .justify_center()
        .w(px(tile_width))
        .h(px(kTileHeight))
        .p(px(kTilePadding))
        .gap(px(kTileGap))
        .text_size(kTileTextSize)
        .font_weight(uikit::FontWeight::Medium)
        .line_height(px(kTileLineHeight))
        .text_color(label_color);
    if (const auto icon_name = action_tile_icon(item)) {
        if (auto icon = render_tile_icon(icons, *icon_name, icon_color, kTileIconSize))
            tile.child(std::move(*icon));
    }
    tile.child(uikit::div()
                   .id("tile-label")
                   .max_w(uikit::relative(1))
                   .overflow_hidden()
                   .line_height(kLabelLineHeightFactor)
                   .child(uikit::text(action_tile_label(item))));
    return tile;
}

}  // namespace qm

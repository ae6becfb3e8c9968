#pragma once
// One row of the favorites list or tree: list rows and tree rows, simple and detailed display,
// folder rows, item rows of every kind (text, image, file, link, other) and the rows that stand
// for a favorite reference whose favorite is gone. The row is drawn from a plain record of what
// it shows (FavoriteRowRender) and a record of callbacks (FavoriteRowHandlers), so that the view,
// the drag code and the tests each fill in their part; it keeps no state and lays out nothing
// itself: rich contents, file states and pictures come from the row content cache.
//
// Every element id of a row is built from its row key: the lower-case hexadecimal BLAKE3 digest
// of the compact JSON text of the row's id path. The ids stay the same when rows move and
// differ when one favorite shows under two folders of the tree.
//
// What the favorites view calls: favorite_row_path_key for the key of a row's context path;
// render_favorite_row from the list's item callback with the record filled from the view (the
// list width the page computed, its display settings, appearance, tokens, cache and the drop
// mark). The page sizes its bar controls with widgets::measure_text_width
// (ui/widgets/text_measure.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_item_views.h"
#include "core/util/time.h"
#include "ui/content/file_chips.h"
#include "ui/content/inline_flow_element.h"
#include "ui/content/row_content_cache.h"
#include "ui/favorites/favorites_gestures.h"
#include "ui/favorites/favorites_view_state.h"
#include "ui/lists/favorites_reconcile.h"
#include "ui/lists/hover_action_bar.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"
#include "uikit/div.h"
#include "uikit/element.h"

namespace qm {

// The row key: lower-case hexadecimal BLAKE3 (64 characters) of the path's JSON text, a compact
// array of the id strings.
std::string favorite_row_path_key(std::span<const std::string> path);

// The row's metrics, from the list appearance and the display style.
struct FavoriteRowMetrics {
    float padding_x = 9;
    float radius = 8;
    float line_height = 1.45f;
    float content_gap = 4;
    std::size_t lines = 1;  // lines of the row's text content

    bool operator==(const FavoriteRowMetrics&) const = default;
};
FavoriteRowMetrics favorite_row_metrics(const ListAppearance& appearance, bool detailed);

// A tree row's indent: depth x 16 px, at most max(list width - 80, 0).
float favorite_row_indent(std::uint64_t depth, float list_width);
// The width the content column may use: list width - indent - 2 x padding - 24 - 48, at least 1.
float favorite_content_width(float list_width, float indent, float padding_x);

// The detailed display's count badge: "n 字符" / "n chars" for text rows (textLength, negative
// as 0, else the characters of the title text), "n 个文件" / "n files" for file rows (fileCount
// when 1 or more, else the parsed entries, at least 1); none for other rows.
std::optional<std::string> favorite_count_badge_text(const FavorItemDto& row);
// A folder row's child count: the larger of the tree's child ids for it and childrenCount
// (negative as 0).
std::uint64_t favorite_folder_child_count(const FavorItemDto& row, std::size_t tree_child_ids);

// What one row shows.
struct FavoriteRowRender {
    FavorItemDto row;
    std::size_t index = 0;
    bool last = false;  // the last row of the list
    // Tree layouts: the row's tree row, and the next one (to tell whether this folder shows
    // its first child right beneath it).
    bool tree_layout = false;
    std::optional<TreeRow> tree_row;
    std::optional<TreeRow> next_tree_row;
    // The row's id path, which its key is made of.
    FavoriteIdPath context_path;
    bool selected = false;
    std::size_t tree_child_ids = 0;  // a folder's child ids in the tree's childrenById
    FavoriteDisplay display;
    ListAppearance appearance;
    const DesignTokens* tokens = nullptr;
    bool dark = false;
    float list_width = 400;
    float scale = 1;
    std::int32_t execute_mode = 1;
    // The content cache and its owner (the rows generation); none: no cached contents.
    const RowContentCache* content_cache = nullptr;
    std::uint64_t content_owner = 0;
    // Where a drop on this row would go, while a drag is over it.
    std::optional<DropPlacement> drop_placement;
    // The time the relative time is counted from; none: now.
    std::optional<Instant> now;
};

// What the row's controls report; a handler left empty is not bound.
struct FavoriteRowHandlers {
    // A left click on the row (click count 2 for a double click).
    std::function<void(std::size_t click_count, uikit::Modifiers modifiers, uikit::Window&,
                       uikit::App&)>
        click;
    // A left press on the row.
    std::function<void(uikit::Modifiers modifiers, uikit::Window&, uikit::App&)> press;
    // A right press on the row.
    std::function<void(uikit::Point position, uikit::Window&, uikit::App&)> right_press;
    // The expand toggle of a tree row with children.
    std::function<void(uikit::Window&, uikit::App&)> toggle_expanded;
    // A hover action button.
    std::function<void(HoverActionKind kind, uikit::Window&, uikit::App&)> hover_action;
    // The Open link of a single image file, and the files and links of the row's content.
    std::function<void(const std::string& path, uikit::Window&, uikit::App&)> open_file;
    LinkOpenCallback open_link;
    // The Remove button of a missing reference inside a folder: the parent's id, the missing id.
    std::function<void(const std::string& parent_id, const std::string& child_id, uikit::Window&,
                       uikit::App&)>
        remove_missing;
    // Lets the drag code put its press, drag, drag-move and drop handlers on the row's box.
    std::function<void(uikit::Div& row)> attach_drag;
};

// The row's element (a full-width box): the row frame "favorite-" + key in hover group
// "favorite-group-" + key, or the missing-reference box "favorite-missing-" + key.
uikit::AnyElement render_favorite_row(const FavoriteRowRender& input,
                                      const FavoriteRowHandlers& handlers);

}  // namespace qm

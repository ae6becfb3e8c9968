#pragma once
// The history list's two right-button menus: the row menu, whose entries act on the pressed row
// or on the whole selection, and the list-area menu of three list-wide commands, opened by a
// press on the list outside the rows (the empty list included). The builders are pure: the row
// menu's lines follow from the facts of its target items and the UI language alone. The
// handlers check the press against the view's current rows and hand the lines to
// open_list_context_menu (menu_dispatch.h); the chosen id comes back to
// dispatch_list_menu_action.
//
// Menu ids, the names of the history actions everywhere: "paste", "copy-only", "favorite",
// "pin-toggle", "delete", "paste-plain-text", "paste-standard-text", "reverse-paste",
// "reveal-file", "reveal-folder", "fifo-paste", "lan-share", "edit", "copy-as-gif",
// "split-lines", "split-files", "pin-snipaste", "pin-pixpin", "distinct", "scroll-top",
// "add-text", "clear-history".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/context_menu/context_menu_lines.h"
#include "ui/history/history_row.h"
#include "ui/lists/history_rows.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// What the row menu's entries depend on, over the target ids and the rows they resolve to (the
// first loaded row with each id; an id without a row adds no facts).
struct RowMenuFacts {
    bool text_like = false;      // a "TextClipItem", "HtmlClipItem" or "QQRichTextItem"
    bool image_or_file = false;  // an "ImageClipItem" or "FileClipItem"
    bool all_pinned = false;     // at least one resolved, and every resolved one pinned
    bool content = false;        // any of those five kinds
    bool all_images = false;     // at least one resolved, and every resolved one an image
    bool multiple = false;       // two or more target ids
    // Exactly one target id and it resolved: its kind, whether its text (its summary when not
    // empty, else its display text) holds a line feed, and its file count.
    bool single = false;
    std::string single_kind;
    bool single_text_has_line_feed = false;
    std::int32_t single_file_count = 0;
    // The last pin-tool probe's findings.
    bool snipaste_available = false;
    bool pix_pin_available = false;

    bool operator==(const RowMenuFacts&) const = default;
};

// The facts of `target_ids` over `rows`, with the pin tools as the last probe found them.
RowMenuFacts row_menu_facts(std::span<const std::string> target_ids,
                            std::span<const HistoryRow> rows, bool snipaste_available,
                            bool pix_pin_available);

// The row menu: five quick actions (paste, copy, favorites, pin, delete), a separator, the paste
// options under their title (no title when an image or file is among the targets; no plain-text
// paste when every target is an image, which has no text), a separator, then the plain entries
// the facts allow. Labels in Chinese when `chinese`.
std::vector<ContextMenuLine> build_row_menu_lines(const RowMenuFacts& facts, bool chinese);

// The list-area menu: "Scroll to top", "Add text", "Clear history" (no flags).
std::vector<ContextMenuLine> build_list_area_menu_lines(bool chinese);

// The right-button press on a row, as the row was drawn (index, item id, list generation).
// Nothing happens unless the row is still the one at that index of the view's current rows
// and the generation is the view's; a row outside the selection becomes the only selected
// row; then the menu opens on target_item_ids (item_actions.h).
void open_row_context_menu(ClipboardPreview& view, const HistoryRowRef& row, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx);

// The right-button press on the list outside the rows: the list-area menu with no targets.
void open_list_area_menu(ClipboardPreview& view, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx);

}  // namespace qm

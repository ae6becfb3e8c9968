/*
 * Builds the right-button menus of the history list and opens them, one for rows and one for the
 * area outside them. For rows, control runs in a fixed order: the drawn row is checked against the
 * current ones, the selection is adjusted, the target ids are taken from it, the targets are
 * reduced to a set of facts, and the lines are chosen from those facts alone. Fact gathering and
 * line building touch no window or view state, so they can be exercised with plain values. The
 * result goes to open_list_context_menu together with the target ids.
 */
#include "ui/history/history_menus.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/item_actions.h"
#include "ui/history/menu_dispatch.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

bool is_text_like(std::string_view kind) {
    return kind == "TextClipItem" || kind == "HtmlClipItem" || kind == "QQRichTextItem";
}

bool is_image_or_file(std::string_view kind) {
    return kind == "ImageClipItem" || kind == "FileClipItem";
}

// Linear scan that returns the first match when an id occurs twice. The pointer refers into the
// caller's rows, so it must not outlive them.
const HistoryRow* first_row_with(std::span<const HistoryRow> rows, const std::string& id) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const HistoryRow& row) { return row.item.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

std::string label(bool chinese, std::string_view zh, std::string_view en) {
    return std::string(chinese ? zh : en);
}

// Differs from plain() in passing true as the last argument of action() and in being able to mark
// a line as dangerous.
ContextMenuLine quick(bool chinese, std::string_view zh, std::string_view en, std::string id,
                      bool danger = false) {
    return ContextMenuLine::action(label(chinese, zh, en), std::move(id), danger, true);
}

ContextMenuLine plain(bool chinese, std::string_view zh, std::string_view en, std::string id) {
    return ContextMenuLine::action(label(chinese, zh, en), std::move(id), false, false);
}

}  // namespace

RowMenuFacts row_menu_facts(std::span<const std::string> target_ids,
                            std::span<const HistoryRow> rows, bool snipaste_available,
                            bool pix_pin_available) {
    RowMenuFacts facts;
    facts.snipaste_available = snipaste_available;
    facts.pix_pin_available = pix_pin_available;
    // Counts the ids asked for, not the rows found: two ids of which one is no longer loaded still
    // give the wording for several rows.
    facts.multiple = target_ids.size() >= 2;
    std::size_t resolved = 0;
    bool every_pinned = true;
    bool every_image = true;
    const HistoryRow* only = nullptr;
    for (const std::string& id : target_ids) {
        const HistoryRow* row = first_row_with(rows, id);
        // An id without a loaded row adds nothing to the facts, yet stays among the targets.
        if (row == nullptr)
            continue;
        ++resolved;
        only = row;
        const std::string& kind = row->item.kind;
        facts.text_like = facts.text_like || is_text_like(kind);
        facts.image_or_file = facts.image_or_file || is_image_or_file(kind);
        every_pinned = every_pinned && row->item.is_top;
        every_image = every_image && kind == "ImageClipItem";
    }
    // Both flags start out true, so without the check on resolved a selection with no loaded row
    // would count as all pinned and all images.
    facts.all_pinned = resolved > 0 && every_pinned;
    facts.all_images = resolved > 0 && every_image;
    facts.content = facts.text_like || facts.image_or_file;
    // Needs exactly one id and its row. With two ids and one row found, single stays false and the
    // single-row lines are left out.
    if (target_ids.size() == 1 && only != nullptr) {
        const ClipboardItemDto& item = only->item;
        facts.single = true;
        facts.single_kind = item.kind;
        // The line feed is looked for in the summary; display_text stands in only when the summary
        // is empty.
        const std::string& text = item.summary.empty() ? item.display_text : item.summary;
        facts.single_text_has_line_feed = text.find('\n') != std::string::npos;
        facts.single_file_count = item.file_count;
    }
    return facts;
}

// The order of the pushes is the order of the menu. A text row selected with an image, for
// example, sets text_like and image_or_file but not all_images: it gets both text paste lines and
// the locate lines, without the section heading.
std::vector<ContextMenuLine> build_row_menu_lines(const RowMenuFacts& facts, bool chinese) {
    const bool zh = chinese;
    std::vector<ContextMenuLine> lines;
    lines.push_back(facts.multiple
                        ? quick(zh, "按选择顺序粘贴", "Paste in selection order", "paste")
                        : quick(zh, "粘贴", "Paste", "paste"));
    lines.push_back(quick(zh, "复制", "Copy", "copy-only"));
    lines.push_back(quick(zh, "收藏", "Favorites", "favorite"));
    // Both labels carry the same id, so the choice changes only the wording. A mix of pinned and
    // unpinned rows gets the neutral label.
    lines.push_back(facts.all_pinned ? quick(zh, "取消置顶", "Unpin", "pin-toggle")
                                     : quick(zh, "置顶或取消置顶", "Pin or unpin", "pin-toggle"));
    lines.push_back(quick(zh, "删除", "Delete", "delete", /*danger=*/true));
    lines.push_back(ContextMenuLine::separator());

    if (!facts.image_or_file)
        lines.push_back(ContextMenuLine::section(label(zh, "粘贴方式", "Paste options")));
    if (!facts.all_images)
        lines.push_back(quick(zh, "纯文本粘贴", "Paste as plain text", "paste-plain-text"));
    if (facts.text_like)
        lines.push_back(quick(zh, "规范粘贴", "Normalized paste", "paste-standard-text"));
    if (facts.multiple)
        lines.push_back(quick(zh, "逆序粘贴", "Paste in reverse order", "reverse-paste"));
    if (facts.image_or_file) {
        lines.push_back(quick(zh, "定位文件", "Locate file", "reveal-file"));
        lines.push_back(quick(zh, "定位文件夹", "Locate folder", "reveal-folder"));
    }
    lines.push_back(ContextMenuLine::separator());

    lines.push_back(plain(zh, "连续粘贴…", "Sequential paste…", "fifo-paste"));
    lines.push_back(
        plain(zh, "发送到局域网（所有设备）", "Send to LAN (all devices)", "lan-share"));
    if (facts.single) {
        lines.push_back(plain(zh, "编辑", "Edit", "edit"));
        if (facts.single_kind == "ImageClipItem")
            lines.push_back(plain(zh, "复制为GIF", "Copy as GIF", "copy-as-gif"));
        if (is_text_like(facts.single_kind) && facts.single_text_has_line_feed)
            lines.push_back(plain(zh, "按行拆分", "Split by line", "split-lines"));
        // Splitting needs at least two files; a row with file_count 1 gets no such line.
        if (facts.single_kind == "FileClipItem" && facts.single_file_count >= 2)
            lines.push_back(plain(zh, "按文件拆分", "Split by file", "split-files"));
    }
    if (facts.content && facts.snipaste_available)
        lines.push_back(plain(zh, "Snipaste贴图", "Pin with Snipaste", "pin-snipaste"));
    if (facts.content && facts.pix_pin_available)
        lines.push_back(plain(zh, "PixPin贴图", "Pin with PixPin", "pin-pixpin"));
    lines.push_back(plain(zh, "去除重复", "Remove duplicates", "distinct"));
    return lines;
}

std::vector<ContextMenuLine> build_list_area_menu_lines(bool chinese) {
    return {plain(chinese, "回到开头", "Scroll to top", "scroll-top"),
            plain(chinese, "添加文本", "Add text", "add-text"),
            plain(chinese, "清空", "Clear history", "clear-history")};
}

void open_row_context_menu(ClipboardPreview& view, const HistoryRowRef& row, Window& window,
                           Context<ClipboardPreview>& cx) {
    if (!view.list)
        return;
    uikit::App& app = cx.app();
    {
        const HistoryListView& list = view.list->read(app);
        const auto rows = list.rows();
        // The index is tested against the size before it is used: with 5 rows, index 5 returns
        // here. The id is compared last because the same index may hold another row by now.
        if (row.generation != list.list.request_generation || row.index >= rows.size() ||
            rows[row.index].item.id != row.id)
            return;  // drawn for an older load, or the row moved since
        const std::vector<std::string>& selected = list.list.selection.selected_ids;
        // A press on a row that is already selected keeps the whole selection, so the menu acts on
        // all of it; a press on any other row selects that row first.
        if (std::find(selected.begin(), selected.end(), row.id) == selected.end())
            select_single_row(view, row.index, app);
    }
    // Must follow the selection change above, since the targets are to include the pressed row.
    // The rows are read afresh for the facts, which are complete before targets is moved away.
    std::vector<std::string> targets = target_item_ids(view, app);
    const RowMenuFacts facts = row_menu_facts(targets, view.list->read(app).rows(),
                                              view.snipaste_available, view.pix_pin_available);
    std::vector<ContextMenuLine> lines = build_row_menu_lines(facts, process_ui_is_chinese());
    cx.notify();
    open_list_context_menu(view, std::move(targets), std::move(lines), window, cx);
}

void open_list_area_menu(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    // The target list is empty because these lines concern the list as a whole, not particular
    // rows.
    open_list_context_menu(view, {}, build_list_area_menu_lines(process_ui_is_chinese()), window,
                           cx);
}

}  // namespace qm

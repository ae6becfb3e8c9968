#pragma once
// The favorite panel's dialog as drawn: a layer over the whole window that dims the panel and
// keeps the pointer from everything under it, and in its middle a card with the dialog's title,
// its body (the name input, the text input, the removal warning or the folder list of the move
// dialog), the notice as the error line, and the buttons. Opening, submitting and closing are
// panel_dialog_editing.h's; the clicks here go there.
//
// The panel's render adds render_panel_dialog's element as the last child of its root while a
// dialog is open.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/panel/panel_dialog.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// "编辑标题" / "Edit title", "添加收藏夹" / "Add favorite folder", "批量添加文本" / "Add text
// line by line" or "添加文本" / "Add text", "移动到收藏夹" / "Move to favorite folder",
// "移除收藏夹及其内容" / "Remove folders and their contents".
std::string panel_dialog_title(const PanelDialog& dialog);
// The removal warning: "将同时移除 " n " 个子项。此操作不可撤销。" / "This also removes " n
// " descendants. This cannot be undone.".
std::string panel_remove_folders_warning(std::uint64_t descendant_count);
// The confirm button's label: "保存中…" / "Saving…" while a command is in flight, else "确定" /
// "Confirm".
std::string panel_dialog_confirm_label(bool in_flight);

// The ids of the tree's `items` whose `isFolder` is the boolean true.
std::set<std::string> panel_tree_folder_ids(const Json& tree);
// The move dialog's rows: the navigation rows without the detached pseudo-folder and without
// the favorites being moved.
std::vector<PanelMoveFolderRow> panel_move_folder_rows(std::vector<PanelMoveFolderRow> rows,
                                                       const std::vector<std::string>& moved_ids);

// The overlay of the open dialog; none when no dialog is open.
std::optional<uikit::AnyElement> render_panel_dialog(PanelWindow& panel, uikit::Window& window,
                                                     uikit::Context<PanelWindow>& cx);

}  // namespace qm

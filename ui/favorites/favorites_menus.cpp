#include "ui/favorites/favorites_menus.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "core/favorites/service/favorite_adding.h"
#include "core/util/path.h"

namespace qm {
namespace {

using MenuCommand = FavoritesMenuCommand;
using MenuKind = FavoritesMenuCommand::Kind;

std::string menu_label(bool chinese, std::string_view zh, std::string_view en) {
    return std::string(chinese ? zh : en);
}

ContextMenuLine plain_entry(bool chinese, std::string_view zh, std::string_view en,
                            std::string id) {
    return ContextMenuLine::action(menu_label(chinese, zh, en), std::move(id), false, false);
}

ContextMenuLine quick_entry(bool chinese, std::string_view zh, std::string_view en, std::string id,
                            bool danger = false) {
    return ContextMenuLine::action(menu_label(chinese, zh, en), std::move(id), danger, true);
}

std::optional<FavoriteMenuDialog> deferred_menu_dialog(std::string_view id) {
    if (id == "move")
        return FavoriteMenuDialog::Move;
    if (id == "new-folder")
        return FavoriteMenuDialog::NewFolder;
    if (id == "delete")
        return FavoriteMenuDialog::Delete;
    if (id == "rename")
        return FavoriteMenuDialog::Rename;
    if (id == "add-text")
        return FavoriteMenuDialog::AddText;
    if (id == "add-batch-text")
        return FavoriteMenuDialog::AddBatchText;
    return std::nullopt;
}

// The folder a reveal of `file` opens: its parent, or the path itself when it has none.
std::string reveal_folder_text(const std::string& file) {
    std::filesystem::path path(file);
    // "/a/b/" names the folder b: its parent is /a, as for "/a/b".
    while (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    const std::filesystem::path parent = path.parent_path();
    return path_utf8_text(parent.empty() ? std::filesystem::path(file) : parent);
}

MenuCommand open_path_menu_command(std::string_view id, const FavoritesMenuInput& input) {
    if (input.target_item == nullptr || input.target_item->file_paths.empty())
        return {};
    const std::string& first = input.target_item->file_paths.front();
    MenuCommand command;
    command.kind = MenuKind::OpenPath;
    command.key = std::string(id);
    command.path = id == "reveal-folder" ? reveal_folder_text(first) : first;
    return command;
}

}  // namespace

std::optional<std::string> favorite_drag_undo_id(const std::optional<Json>& last_drag_result) {
    if (!last_drag_result || !last_drag_result->is_object())
        return std::nullopt;
    const auto found = last_drag_result->find("undoId");
    if (found == last_drag_result->end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::vector<ContextMenuLine> build_favorites_add_menu(bool undo_available, bool chinese) {
    const bool zh = chinese;
    std::vector<ContextMenuLine> lines{
        plain_entry(zh, "从剪贴板收藏", "Add from clipboard", "add-clipboard"),
        plain_entry(zh, "添加文本", "Add text", "add-text"),
        ContextMenuLine::separator(),
        plain_entry(zh, "添加文件", "Add files", "add-files"),
        plain_entry(zh, "添加文件夹", "Add directories", "add-directories"),
        plain_entry(zh, "添加当前打开网址", "Add current browser URL", "add-link"),
        ContextMenuLine::separator(),
        plain_entry(zh, "新建收藏夹", "New favorite folder", "new-folder"),
        ContextMenuLine::separator(),
        plain_entry(zh, "添加动作", "Add action", "add-action"),
    };
    if (undo_available) {
        lines.push_back(ContextMenuLine::separator());
        lines.push_back(plain_entry(zh, "撤销拖拽", "Undo drag", "undo-drag"));
    }
    return lines;
}

FavoriteRowMenuFacts favorite_row_menu_facts(const FavorItemDto& item, bool undo_available) {
    return FavoriteRowMenuFacts{item.is_folder, !item.file_paths.empty(), undo_available};
}

std::vector<ContextMenuLine> build_favorite_row_menu(const FavoriteRowMenuFacts& facts,
                                                     bool chinese) {
    const bool zh = chinese;
    std::vector<ContextMenuLine> lines;
    if (!facts.is_folder) {
        lines.push_back(quick_entry(zh, "粘贴", "Paste", "paste"));
        lines.push_back(quick_entry(zh, "复制", "Copy", "copy-only"));
    }
    lines.push_back(quick_entry(zh, "编辑", "Edit", "edit"));
    lines.push_back(quick_entry(zh, "移除", "Remove", "delete", /*danger=*/true));
    lines.push_back(plain_entry(zh, "重命名", "Rename", "rename"));
    lines.push_back(plain_entry(zh, "移动到…", "Move to…", "move"));
    if (facts.is_folder)
        lines.push_back(plain_entry(zh, "在超级面板中打开", "Open in panel", "open-panel"));
    if (facts.has_file_paths) {
        lines.push_back(quick_entry(zh, "定位文件", "Reveal file", "reveal-file"));
        lines.push_back(quick_entry(zh, "定位文件夹", "Reveal folder", "reveal-folder"));
        lines.push_back(plain_entry(zh, "打开文件", "Open file", "open-file"));
    }
    if (facts.undo_available)
        lines.push_back(plain_entry(zh, "撤销拖拽", "Undo drag", "undo-drag"));
    return lines;
}

bool favorites_menu_choice_current(const FavoritesMenuChoice& choice,
                                   const FavoritesMenuChoiceNow& now) {
    return now.page_active && now.window_id == choice.window_id &&
           now.interaction_generation == choice.interaction_generation &&
           now.rows_generation == choice.rows_generation &&
           now.dialog_generation == choice.dialog_generation;
}

FavoritesMenuCommand favorites_menu_command(std::string_view id, const FavoritesMenuInput& input) {
    MenuCommand command;
    const auto with_target = [&](MenuKind kind) {
        command.kind = kind;
        command.target = input.target;
        return command;
    };
    const auto with_folder = [&](MenuKind kind) {
        command.kind = kind;
        command.folder_id = input.active_folder_id;
        return command;
    };
    if (id == "edit")
        return with_target(MenuKind::EmitEdit);
    if (id == "open-panel")
        return with_target(MenuKind::EmitOpenPanel);
    if (id == "paste")
        return with_target(MenuKind::Paste);
    if (id == "copy-only")
        return with_target(MenuKind::CopyOnly);
    if (id == "add-link")
        return with_folder(MenuKind::AddLink);
    if (id == "add-clipboard")
        return with_folder(MenuKind::AddClipboard);
    if (id == "add-files" || id == "add-directories") {
        if (input.busy)
            return command;
        command.key = std::string(id);
        return with_folder(MenuKind::AddPaths);
    }
    if (id == "undo-drag") {
        if (!input.undo_id)
            return command;
        command.kind = MenuKind::UndoDrag;
        command.undo_id = *input.undo_id;
        return command;
    }
    if (id == "open-file" || id == "reveal-file" || id == "reveal-folder")
        return open_path_menu_command(id, input);
    if (id == "add-action") {
        command.kind = MenuKind::AddActionNotice;
        command.notice = favorites_add_action_notice(input.chinese);
        return command;
    }
    if (const auto layout = favorites_layout_for_menu_id(id)) {
        command.kind = MenuKind::SetLayout;
        command.layout = *layout;
        return command;
    }
    if (const auto dialog = deferred_menu_dialog(id)) {
        command.kind = MenuKind::DeferDialog;
        command.choice = FavoritesMenuChoice{*dialog,
                                             input.target,
                                             input.window_id,
                                             input.interaction_generation,
                                             input.rows_generation,
                                             input.dialog_generation};
        return command;
    }
    return command;
}

std::string favorites_add_action_notice(bool chinese) {
    return menu_label(chinese, "请从 Ulvoran 面板上拖拽添加动作，或在超级面板中管理",
                      "Drag an action from Ulvoran or manage it in the panel");
}

std::optional<std::uint8_t> favorites_layout_for_menu_id(std::string_view id) {
    if (id == "layout-list")
        return 0;
    if (id == "layout-tree")
        return 1;
    if (id == "layout-sidebar-tree")
        return 2;
    if (id == "layout-pure-list")
        return 3;
    return std::nullopt;
}

}  // namespace qm

/*
 * Builds the action rows of one path as a flat item list, with the copy submenu's children going
 * to the result's extra nodes under the ids its folder lists. Nothing here touches the disk:
 * whether the path is a directory or a file, and what the desktop offers, comes in as arguments
 * and decides which rows appear. The overload that takes a window handle first turns it into a
 * window entry and then delegates, so both give the same rows for the same target. Rows are
 * appended in display order, so the order of the statements is the order of the menu.
 */
#include "core/menu/file_nodes/file_action_nodes.h"

#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The shared shape of a row: the path travels in the payload, and rows that need more add their
// keys to the returned node. Leaving out the description gives an empty one.
MenuNode action(std::string_view path, std::string_view title, std::string role, std::string icon,
                std::string_view description = {}) {
    MenuNode node = new_command_node_with_icon(title, std::move(role), menu_path_payload(path),
                                               std::move(icon));
    node.description = std::string(description);
    return node;
}

// "复制更多": a folder whose four copy entries are built with it.
MenuNode copy_more_folder(std::string_view path, MenuNodeTable& extra_nodes) {
    MenuNode folder = new_menu_node();
    folder.kind = MenuNodeKind::Folder;
    folder.title = process_ui_string("复制更多", "Copy more");
    folder.role = "file-copy-more";
    folder.icon = "fa:Light_Copy";
    folder.payload = menu_path_payload(path);
    folder.invoke_mode = MenuInvokeMode::Expand;
    folder.keep_open_on_invoke = true;
    folder.has_children = true;
    const std::pair<std::string_view, std::string_view> copies[] = {
        {process_ui_text("复制带引号路径,例如:\"abc\"", "Copy the quoted path, e.g. \"abc\""),
         "file-copy-quoted"},
        {process_ui_text("复制文件名", "Copy the file name"), "file-copy-name"},
        {process_ui_text("复制文件名无扩展名", "Copy the name without extension"),
         "file-copy-stem"},
        {process_ui_text("复制所在文件夹路径", "Copy the folder's path"), "file-copy-parent"},
    };
    for (const auto& [title, role] : copies) {
        MenuNode child = new_command_node(title, std::string(role), menu_path_payload(path));
        // The folder refers to its children by id and the nodes themselves live in the table, so
        // both must be filled for a child to be found. The order of these ids follows the array
        // above.
        folder.children.push_back(child.id);
        // The id is copied out first because the child that holds it is moved in the same call.
        std::string id = child.id;
        extra_nodes.insert_or_assign(std::move(id), std::move(child));
    }
    return folder;
}

}  // namespace

// A linear scan that stops at the first match, so duplicates do no harm and an empty list gives
// false. For example, "/Srv/A" matches a stored "/srv/a".
bool is_custom_file_menu_path(std::string_view path, const std::vector<std::string>& custom_paths) {
    for (const std::string& custom : custom_paths) {
        if (equals_ascii_ci(custom, path)) {
            return true;
        }
    }
    return false;
}

// Eight rows are built for every path: locate, copy, copy and paste, cut, copy path, copy more,
// move to and delete. The rest depend on the arguments. A plain file that is not custom, with no
// target and no offers, gets ten items: those eight, a separator and the "add" row; a target
// window adds two more.
MenuBuildResult build_file_action_nodes(std::string_view path,
                                        const std::vector<std::string>& custom_paths,
                                        const std::optional<WindowMenuEntry>& target,
                                        bool is_directory, bool is_file, FileVerbOffers offers) {
    const bool custom = is_custom_file_menu_path(path, custom_paths);
    MenuBuildResult result;
    auto& items = result.items;
    items.push_back(action(path, process_ui_text("定位文件", "Show in folder"), "file-locate",
                           "fa:Light_MapMarker"));
    items.push_back(
        action(path, process_ui_text("复制文件", "Copy file"), "file-copy", "fa:Light_Copy"));
    items.push_back(action(path, process_ui_text("复制并粘贴", "Copy and paste"), "file-copy-paste",
                           "fa:Light_Copy"));
    items.push_back(
        action(path, process_ui_text("剪切文件", "Cut file"), "file-cut", "fa:Light_Cut"));
    if (is_directory) {
        items.push_back(
            action(path, process_ui_text("移动选中文件到此目录", "Move the selected files here"),
                   "file-move-selected", "fa:Light_ArrowAltToLeft"));
    }
    items.push_back(action(path, process_ui_text("复制完整路径", "Copy full path"),
                           "file-copy-path", "fa:Light_Copy"));
    items.push_back(copy_more_folder(path, result.extra_nodes));
    // The same cases as the two branches below, so the separator appears exactly when an add or
    // remove row follows it. A path that is neither custom, a directory nor a file gets none of
    // the three.
    if (is_directory || is_file || custom) {
        items.push_back(new_separator_node());
    }
    // Being listed is tested before the kind of path, so an entry that is neither a directory nor
    // a file can still be removed from the list, under the neutral title. The add row needs one of
    // the two kinds.
    if (custom) {
        const std::string_view title =
            is_directory ? process_ui_text("从文件菜单移除目录", "Remove folder from file menu")
            : is_file ? process_ui_text("从文件菜单移除文件", "Remove file from file menu")
                      : process_ui_text("从文件菜单移除", "Remove from file menu");
        items.push_back(
            action(path, title, "file-remove-custom", "fa:Light_FolderMinus",
                   process_ui_text("从文件菜单自定义列表移除（与收藏无关）",
                                   "Leaves the file menu's own list (not a favorite)")));
    } else if (is_directory || is_file) {
        items.push_back(action(
            path,
            is_directory ? process_ui_text("添加到文件菜单", "Add to file menu")
                         : process_ui_text("添加文件到文件菜单", "Add file to file menu"),
            "file-add-custom", "fa:Light_FolderPlus",
            process_ui_text("写入文件菜单自定义列表，可直接展开（与收藏无关）",
                            "Joins the file menu's own list and opens in place (not a favorite)")));
    }
    // An entry with handle 0 counts as no target, so the window rows below always carry a nonzero
    // handle.
    if (target && target->handle != 0) {
        // The name is used only in the titles; a window without a process name still gets its
        // rows, with a general wording.
        const std::string name = target->process_name.empty()
                                     ? process_ui_string("当前程序", "the current program")
                                     : target->process_name;
        MenuNode open =
            action(path, process_ui_is_chinese() ? "用 " + name + " 打开" : "Open with " + name,
                   "file-open-in-process", "fa:Light_PaperPlane",
                   process_ui_text("用当前程序打开", "Open with the current program"));
        // These keys join the path already in the payload: this row carries the program's path and
        // the window, the paste row below only the window.
        open.payload["exe"] = target->process_path;
        open.payload["windowHandle"] = target->handle;
        items.push_back(std::move(open));
        // Pasting into the window is offered for files alone, while a directory still gets the
        // "open with" row above.
        if (is_file) {
            MenuNode paste =
                action(path,
                       process_ui_is_chinese() ? "在 " + name + " 中粘贴文件"
                                               : "Paste the file in " + name,
                       "file-paste-on-window", "fa:Light_PaperPlane",
                       process_ui_text("当前窗口粘贴文件", "Paste the file in the current window"));
            paste.payload["windowHandle"] = target->handle;
            items.push_back(std::move(paste));
        }
    }
    if (offers.properties) {
        items.push_back(action(path, process_ui_text("属性", "Properties"), "file-properties",
                               "fa:Light_Wrench"));
    }
    // Both conditions are needed: the desktop's offer alone does not bring this row to a
    // directory.
    if (is_file && offers.open_with) {
        items.push_back(action(path, process_ui_text("打开方式", "Open with…"), "file-open-as",
                               "fa:Light_FolderOpen"));
    }
    items.push_back(
        action(path, process_ui_text("移动到", "Move to…"), "file-move-to", "fa:Light_ArrowsAlt"));
    items.push_back(action(
        path, process_ui_text("删除文件", "Delete file"), "file-recycle", "fa:Light_Times:red",
        process_ui_text("移到回收站；若误删，可从回收站还原",
                        "Moves it to the trash; deleted by mistake? Restore it from the trash")));
    return result;
}

MenuBuildResult build_file_action_nodes(std::string_view path,
                                        const std::vector<std::string>& custom_paths,
                                        WindowHandle target_window, bool is_directory, bool is_file,
                                        const WindowDesktop& desktop, FileVerbOffers offers) {
    std::optional<WindowMenuEntry> target;
    // With handle 0 the desktop is not asked and the target stays empty, which leaves out the
    // window rows. A snapshot that finds no window ends the same way.
    if (target_window != 0) {
        target = snapshot_window_info(desktop, target_window);
    }
    return build_file_action_nodes(path, custom_paths, target, is_directory, is_file, offers);
}

}  // namespace qm

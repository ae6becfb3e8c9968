#include "core/menu/sessions/menu_root_builders.h"

#include <iterator>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/unavailable.h"

namespace qm {

namespace {

MenuBuildResult run_root_builder(const MenuRootBuilder& builder, const MenuBuildContext& context) {
    if (!builder) {
        MenuBuildResult unavailable;
        unavailable.message = operation_unavailable_message("Building this menu");
        return unavailable;
    }
    return builder(context);
}

void append_result(MenuBuildResult& into, MenuBuildResult&& part) {
    into.items.insert(into.items.end(), std::make_move_iterator(part.items.begin()),
                      std::make_move_iterator(part.items.end()));
    for (auto& [id, node] : part.extra_nodes) {
        into.extra_nodes.insert_or_assign(id, std::move(node));
    }
}

MenuBuildResult build_reopen_root(const MenuBuildContext& context,
                                  const MenuRootBuilders& builders) {
    if (!builders.opened_folders || !builders.closed_folders) {
        return run_root_builder(nullptr, context);
    }
    MenuBuildResult root = builders.opened_folders(context);
    if (!root.items.empty()) {
        root.items.push_back(new_separator_node());
    }
    append_result(root, builders.closed_folders(context));
    root.message.clear();
    return root;
}

MenuBuildResult build_bookmarks_root(const MenuBuildContext& context,
                                     const MenuRootBuilders& builders) {
    if (!context.bookmark_tree) {
        MenuBuildResult none;
        none.message = menu_bookmarks_unavailable_text();
        return none;
    }
    if (context.bookmark_tree->children.empty()) {
        MenuBuildResult empty;
        empty.message = menu_bookmarks_empty_text();
        return empty;
    }
    return run_root_builder(builders.bookmarks, context);
}

}  // namespace

std::string_view menu_bookmarks_unavailable_text() {
    // Says which browsers' files are read, so that a user without them knows why none show.
    return process_ui_text(
        "未找到浏览器书签。本程序读取 Google Chrome、Microsoft Edge 和 Chromium（~/.config "
        "下的默认配置）以及 Firefox（~/.mozilla/firefox 下的默认配置）的书签文件，"
        "均未找到可读取的书签。",
        "No browser bookmarks found. Quillmarsh reads the bookmark files of Google Chrome, "
        "Microsoft Edge and Chromium (their Default profile under ~/.config) and of Firefox "
        "(its default profile under ~/.mozilla/firefox); none of them could be read.");
}

std::string_view menu_bookmarks_empty_text() {
    return process_ui_text("书签为空", "No bookmarks");
}

MenuBuildResult build_menu_root(std::string_view action, const MenuBuildContext& context,
                                const MenuRootBuilders& builders) {
    if (action == "file") {
        return run_root_builder(builders.file, context);
    }
    if (action == "text") {
        return run_root_builder(builders.text, context);
    }
    if (action == "window") {
        MenuBuildResult root = run_root_builder(builders.window, context);
        if (builders.window) {
            root.message.clear();
        }
        return root;
    }
    if (action == "reopen") {
        return build_reopen_root(context, builders);
    }
    if (action == "clipboard") {
        return {};
    }
    if (action == "bookmarks") {
        return build_bookmarks_root(context, builders);
    }
    return run_root_builder(builders.super_root, context);
}

}  // namespace qm

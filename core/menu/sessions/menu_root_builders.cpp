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
    return process_ui_text("暂时无法获取浏览器书签，请稍后重试；若持续失败再检查扩展连接与书签权限",
                           "Browser bookmarks are not available now. Try again later; if this "
                           "goes on, check the extension's connection and bookmark permission.");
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

#include "ui/super_menu/custom_dirs_editor.h"

#include <functional>
#include <utility>

#include "core/commands/menu_sessions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/service/favorite_menu_adding.h"
#include "core/shell/service/file_menu_directories.h"
#include "core/shell/service/pickers.h"
#include "ui/super_menu/custom_dirs_lines.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::px;
using Cx = uikit::Context<SuperMenuView>;

const ThemeTokens& theme_of(const SuperMenuView& view) {
    return view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
}

// A click listener that runs `act(view, cx)` while the frame it was made in still holds.
uikit::ClickListener frame_click(Cx& cx, MenuGestureOrigin key,
                                 std::function<void(SuperMenuView&, Cx&)> act) {
    return cx.listener([key = std::move(key), act = std::move(act)](
                           SuperMenuView& view, const uikit::ClickEvent&, uikit::Window&, Cx& vcx) {
        if (menu_gesture_applies(view, key)) {
            act(view, vcx);
        }
    });
}

uikit::ClickListener command_click(Cx& cx, const MenuGestureOrigin& key, std::string name,
                                   std::size_t index = 0, std::string argument = {}) {
    return frame_click(cx, key,
                       [name = std::move(name), index, argument = std::move(argument)](
                           SuperMenuView& view, Cx& vcx) {
                           run_custom_dirs_command(view, name, index, argument, vcx);
                       });
}

// The text part of a row: takes the width the buttons leave, down to nothing.
// One line of a folder's path: a path longer than the row ends in an ellipsis instead of
// running under the row's buttons.
uikit::Div row_text(std::string text) {
    return uikit::div()
        .flex_grow()
        .flex_shrink()
        .flex_basis(px(0))
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(uikit::text(std::move(text)));
}

uikit::Div header_row(SuperMenuView& view, Cx& cx, const MenuGestureOrigin& key) {
    auto close = super_menu_pill_button(view, "super-dirs-close", "×");
    close.on_click(frame_click(cx, key, [](SuperMenuView& v, Cx& vcx) {
        v.custom_dirs.custom_dirs_open = false;
        v.custom_dirs.custom_dirs_load_task.reset();
        vcx.notify();
    }));
    return uikit::div()
        .flex()
        .flex_row()
        .justify_between()
        .child(uikit::text(process_ui_string("自定义目录", "Custom directories")))
        .child(std::move(close));
}

uikit::Div toolbar(SuperMenuView& view, Cx& cx, const MenuGestureOrigin& key) {
    auto pick = super_menu_pill_button(view, "super-dirs-pick",
                                       process_ui_text("选择文件夹…", "Choose folder…"));
    pick.on_click(command_click(cx, key, "pick"));
    auto separator = super_menu_pill_button(view, "super-dirs-separator",
                                            process_ui_text("插入分割线", "Insert separator"));
    separator.on_click(command_click(cx, key, "separator"));
    auto reload =
        super_menu_pill_button(view, "super-dirs-reload", process_ui_text("刷新", "Refresh"));
    reload.on_click(frame_click(
        cx, key, [](SuperMenuView& v, Cx& vcx) { begin_custom_dirs_document_load(v, vcx); }));
    return uikit::div()
        .flex()
        .flex_row()
        .flex_wrap()
        .gap(px(5))
        .child(std::move(pick))
        .child(std::move(separator))
        .child(std::move(reload));
}

uikit::Div opened_folder_row(SuperMenuView& view, Cx& cx, const MenuGestureOrigin& key,
                             std::size_t index, const std::string& folder, bool listed) {
    auto add = super_menu_indexed_pill_button(view, "super-dirs-opened", index, listed ? "✓" : "+");
    // A listed folder's button does nothing: the list is read again at the click, so a folder
    // listed meanwhile is not added twice.
    add.on_click(frame_click(cx, key, [index, folder](SuperMenuView& v, Cx& vcx) {
        const auto lines = custom_dirs_strings(v.custom_dirs.custom_dirs, "lines");
        if (!is_custom_dir_listed(folder, lines)) {
            run_custom_dirs_command(v, "add", index, folder, vcx);
        }
    }));
    return uikit::div()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(5))
        .child(row_text(folder).id("super-dirs-opened-text", index))
        .child(std::move(add));
}

uikit::Div line_row(SuperMenuView& view, Cx& cx, const MenuGestureOrigin& key, std::size_t index,
                    const std::string& line) {
    std::string shown = is_custom_dirs_separator(line)
                            ? process_ui_string("—— 分割线 ——", "—— Separator ——")
                            : line;
    auto up = super_menu_indexed_pill_button(view, "super-dir-up", index, "↑");
    up.on_click(command_click(cx, key, "up", index));
    auto down = super_menu_indexed_pill_button(view, "super-dir-down", index, "↓");
    down.on_click(command_click(cx, key, "down", index));
    auto remove = super_menu_indexed_pill_button(view, "super-dir-remove", index, "×");
    remove.on_click(command_click(cx, key, "remove", index));
    return uikit::div()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(4))
        .child(row_text(std::move(shown)).id("super-dir-text", index))
        .child(std::move(up))
        .child(std::move(down))
        .child(std::move(remove));
}

}  // namespace

uikit::AnyElement render_custom_dirs_editor(SuperMenuView& view, uikit::Window&, Cx& cx,
                                            const SuperMenuFrame& frame) {
    const CustomDirsPanelBounds bounds = custom_dirs_panel_bounds(frame.width, frame.height);
    const ThemeTokens& theme = theme_of(view);
    const MenuGestureOrigin key = menu_gesture_origin(view);
    auto panel = super_menu_card(view, "super-custom-dirs");
    panel.absolute()
        .left(px(bounds.left))
        .top(px(bounds.top))
        .w(px(bounds.width))
        .max_h(px(bounds.max_height))
        .p(px(12))
        .gap(px(8))
        .overflow_y_scroll()
        .on_mouse_down(uikit::MouseButton::Left, content_press_listener(cx))
        .on_mouse_down(uikit::MouseButton::Right, content_press_listener(cx));
    panel.child(header_row(view, cx, key));
    panel.child(uikit::div()
                    .text_size(11)
                    .text_color(theme_color_rgba(theme.text_muted))
                    .child(uikit::text(process_ui_string(
                        "与收藏无关 · 出现在文件菜单根部",
                        "Independent of Favorites · Shown at the file menu root"))));
    panel.child(toolbar(view, cx, key));

    const Json& document = view.custom_dirs.custom_dirs;
    const bool loaded = document.is_object();
    const std::vector<std::string> lines = custom_dirs_strings(document, "lines");
    if (loaded) {
        const std::vector<std::string> opened = custom_dirs_strings(document, "openedFolders");
        for (std::size_t i = 0; i < opened.size(); ++i) {
            panel.child(opened_folder_row(view, cx, key, i, opened[i],
                                          is_custom_dir_listed(opened[i], lines)));
        }
    }
    panel.child(uikit::div().text_size(12).child(
        uikit::text(process_ui_string("当前列表", "Current list"))));
    if (loaded) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            panel.child(line_row(view, cx, key, i, lines[i]));
        }
    }
    return uikit::AnyElement(std::move(panel));
}

void on_custom_dirs_button_click(SuperMenuView& view, Cx& cx) {
    view.custom_dirs.custom_dirs_open = !view.custom_dirs.custom_dirs_open;
    if (view.custom_dirs.custom_dirs_open) {
        begin_custom_dirs_document_load(view, cx);
    }
    cx.notify();
}

void reset_custom_dirs(SuperMenuView& view) {
    view.custom_dirs.custom_dirs_open = false;
    view.custom_dirs.custom_dirs = Json();
    view.custom_dirs.custom_dirs_load_task.reset();
}

void begin_custom_dirs_document_load(SuperMenuView& view, Cx& cx) {
    if (!view.core.session) {
        return;
    }
    view.custom_dirs.custom_dirs_load_task = cx.spawn(
        [host = view.host, session = *view.core.session, generation = view.reset_generation](
            uikit::WeakEntity<SuperMenuView> self, uikit::AsyncApp& app) {
            return custom_dirs_document_load(std::move(self), host, session, generation, app);
        });
}

uikit::Task<void> custom_dirs_document_load(uikit::WeakEntity<SuperMenuView> view,
                                            std::shared_ptr<const SuperMenuWindowHost> host,
                                            SuperMenuSessionRef session,
                                            std::uint64_t reset_generation, uikit::AsyncApp cx) {
    auto read = [host = std::move(host)] { return host->custom_dirs_document(); };
    auto reading = cx.app().background().spawn(std::move(read));
    FileMenuPathsDocument loaded = co_await reading;
    (void)view.update(cx.app(), [&](SuperMenuView& v, Cx& vcx) {
        if (!v.custom_dirs.custom_dirs_open ||
            !super_menu_result_applies(v, session, reset_generation)) {
            return;
        }
        v.custom_dirs.custom_dirs = std::move(loaded.document);
        if (loaded.opened_folders_error) {
            v.core.message = std::move(*loaded.opened_folders_error);
        }
        v.custom_dirs.custom_dirs_load_task.reset();
        vcx.notify();
    });
}

std::variant<std::monostate, std::string, Json> custom_dirs_command_job(CustomDirsJob job) {
    using Result = std::variant<std::monostate, std::string, Json>;
    const auto failed = [](std::string text) {
        return Result(std::in_place_index<1>, std::move(text));
    };
    const SuperMenuSessionRef session{job.session_id, job.generation};
    if (!job.host->session_current(session)) {
        return failed(std::string(kMenuSessionNotFoundText));
    }
    if (job.command == "pick") {
        const Json picked = pick_folder(job.host->shell(), Json::object());
        const auto path = picked.find("path");
        if (picked.value("cancelled", false) == true || path == picked.end() ||
            !path->is_string() || path->get_ref<const std::string&>().empty()) {
            return Result(std::in_place_index<0>);
        }
        // The browser may have stayed open a long time: the menu may have closed meanwhile.
        if (!job.host->session_current(session)) {
            return failed(std::string(kMenuSessionNotFoundText));
        }
        job.lines.push_back(path->get<std::string>());
    }
    auto saved = replace_file_menu_custom_paths(job.host->shell(), job.lines);
    if (!saved) {
        return failed(std::move(saved.error()));
    }
    return Result(std::in_place_index<2>, std::move(*saved));
}

void run_custom_dirs_command(SuperMenuView& view, std::string_view name, std::size_t index,
                             std::string_view argument, Cx& cx) {
    if (!view.core.session || view.core.busy ||
        !view.host->session_current(*view.core.session)) {
        return;
    }
    auto edited = edit_custom_dirs_lines(custom_dirs_strings(view.custom_dirs.custom_dirs, "lines"),
                                         name, index, argument);
    if (!edited) {
        return;
    }
    CustomDirsJob job{.session_id = view.core.session->session_id,
                      .generation = view.core.session->generation,
                      .host = view.host,
                      .command = std::string(name),
                      .lines = std::move(*edited)};
    start_custom_dirs_command(view, cx, [job = std::move(job)]() mutable {
        return custom_dirs_command_job(std::move(job));
    });
    cx.notify();
}

}  // namespace qm

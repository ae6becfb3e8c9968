#include "ui/editor/editor_path_import.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_content_load.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_file_paths.h"
#include "ui/editor/model/editor_paths.h"
#include "ui/editor/model/editor_style.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

namespace {

using ClipboardAnswer = Expected<std::optional<std::string>, std::string>;

bool import_detail_is_file_item(const EditorWindow& editor) {
    if (!editor.item_detail || !editor.item_detail->is_object()) {
        return false;
    }
    const auto kind = editor.item_detail->find("kind");
    return kind != editor.item_detail->end() && kind->is_string() &&
           kind->get_ref<const std::string&>() == "FileClipItem";
}

bool import_post_save_pending(const EditorWindow& editor) {
    return !std::holds_alternative<PostSaveNone>(editor.post_save);
}

// The string elements of a pick result's "paths" (no array: none).
std::vector<std::string> import_picked_paths(const Json& result) {
    std::vector<std::string> paths;
    if (!result.is_object()) {
        return paths;
    }
    const auto found = result.find("paths");
    if (found == result.end() || !found->is_array()) {
        return paths;
    }
    for (const Json& element : *found) {
        if (element.is_string()) {
            paths.push_back(element.get<std::string>());
        }
    }
    return paths;
}

// The background job of a clipboard read, made outside the coroutine that awaits it.
struct ClipboardReadJob {
    std::shared_ptr<const EditorHost> host;

    ClipboardAnswer operator()() const { return host->read_clipboard_text_or_files(); }
};

// The background job of a file pick.
struct FilePickRun {
    std::shared_ptr<const EditorHost> host;
    std::shared_ptr<const std::atomic<bool>> alive;
    std::uint32_t owner_window = 0;

    Expected<Json, std::string> operator()() const { return host->pick_files(alive, owner_window); }
};

// Runs `fn(editor, window, cx)` inside an update of the editor on its window; nothing once
// either is gone.
template <class F>
void import_on_editor(const uikit::WeakEntity<EditorWindow>& editor, uikit::AnyWindowHandle window,
                      uikit::App& app, F&& fn) {
    (void)window.update(app, [&](Window& w, uikit::App& a) {
        (void)editor.update(a, [&](EditorWindow& e, Context<EditorWindow>& ecx) { fn(e, w, ecx); });
    });
}

uikit::Task<void> import_clipboard_task(uikit::WeakEntity<EditorWindow> editor,
                                        uikit::AnyWindowHandle window, ClipboardImportJob job,
                                        ClipboardReadJob read, uikit::AsyncApp cx) {
    auto reading = cx.app().background().spawn(std::move(read));
    ClipboardAnswer answer = co_await reading;
    import_on_editor(editor, window, cx.app(),
                     [&](EditorWindow& e, Window& w, Context<EditorWindow>& ecx) {
                         complete_clipboard_import(e, job, answer, w, ecx);
                     });
}

uikit::Task<void> file_pick_task(uikit::WeakEntity<EditorWindow> editor,
                                 uikit::AnyWindowHandle window, FilePickJob job, FilePickRun run,
                                 uikit::AsyncApp cx) {
    auto picking = cx.app().background().spawn(std::move(run));
    Expected<Json, std::string> result = co_await picking;
    import_on_editor(editor, window, cx.app(),
                     [&](EditorWindow& e, Window& w, Context<EditorWindow>& ecx) {
                         complete_file_pick(e, job, result, owned_x11_window(w), w, ecx);
                     });
}

}  // namespace

void merge_file_paths(EditorWindow& editor, const std::vector<std::string>& paths, Window& window,
                      Context<EditorWindow>& cx) {
    if (paths.empty()) {
        return;
    }
    merge_path_list(editor.draft.file_paths, paths);
    file_paths_changed(editor, window, cx);
}

void toggle_bulk_panel(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    if (any_input_composing(editor, cx.app())) {
        return;
    }
    editor.bulk_panel_open = !editor.bulk_panel_open;
    load_content_editors(editor, window, cx);
    cx.notify();
}

void apply_bulk_paths(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    if (any_input_composing(editor, cx.app())) {
        return;
    }
    merge_file_paths(editor, parse_path_list_text(editor.bulk_paths_text), window, cx);
}

AnyElement render_bulk_panel(EditorWindow& editor, Window&, Context<EditorWindow>& cx) {
    Div apply =
        editor_action_button(editor, "paths-apply-bulk",
                             std::string(process_ui_text("添加到列表", "Add to list")), false, cx);
    apply.on_click(cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                                  Context<EditorWindow>& ecx) { apply_bulk_paths(e, w, ecx); }));
    return div()
        .id("editor-file-paths-bulk")
        .flex()
        .flex_col()
        .w_full()
        .gap(px(editor_dock_token("contentGap", 10)))
        .child(canvas_section(
            editor, std::string(process_ui_text("批量添加路径", "Add paths in bulk")), cx))
        .child(div()
                   .flex()
                   .flex_row()
                   .flex_wrap()
                   .items_center()
                   .justify_between()
                   .gap(px(editor_dock_token("fileBulkGap", 9)))
                   .child(muted_note(editor, std::string(process_ui_text(
                                                 "每行一条，重复路径会自动跳过。",
                                                 "One path per line; duplicates are skipped."))))
                   .child(std::move(apply)));
}

void import_clipboard_paths(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    if (any_input_composing(editor, cx.app())) {
        return;
    }
    ClipboardImportJob job{.key = editor.item_key, .load_generation = editor.load_generation};
    ClipboardReadJob read{editor.environment.host};
    cx.spawn([window = window.handle(), job = std::move(job), read = std::move(read)](
                 uikit::WeakEntity<EditorWindow> self, uikit::AsyncApp& app) mutable {
          return import_clipboard_task(std::move(self), window, std::move(job), std::move(read),
                                       app);
      }).detach();
}

void complete_clipboard_import(EditorWindow& editor, const ClipboardImportJob& job,
                               const ClipboardAnswer& answer, Window& window,
                               Context<EditorWindow>& cx) {
    // The read ran off the UI thread: its answer belongs to the load it was asked for.
    if (editor.closing || editor.loading || editor.load_generation != job.load_generation ||
        !(editor.item_key == job.key)) {
        return;
    }
    if (!answer) {
        editor.notice = answer.error();
        cx.notify();
        return;
    }
    if (!answer->has_value()) {
        return;
    }
    merge_file_paths(editor, parse_path_list_text(**answer), window, cx);
}

bool file_pick_allowed(const EditorWindow& editor, const uikit::App& app) {
    return !editor.file_pick_token && !any_input_composing(editor, app) && !editor.closing &&
           !editor.loading && !editor.saving && !import_post_save_pending(editor) &&
           import_detail_is_file_item(editor);
}

void start_file_pick(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    if (!file_pick_allowed(editor, cx.app())) {
        return;
    }
    const auto owner = owned_x11_window(window);
    if (!owner) {
        editor.notice = owner.error();
        cx.notify();
        return;
    }
    editor.file_pick_token = std::make_shared<std::atomic<bool>>(true);
    FilePickJob job{.token = editor.file_pick_token,
                    .key = editor.item_key,
                    .load_generation = editor.load_generation,
                    .owner_window = *owner};
    FilePickRun run{
        .host = editor.environment.host, .alive = editor.file_pick_token, .owner_window = *owner};
    editor.notice.reset();
    cx.notify();
    cx.spawn([window = window.handle(), job = std::move(job), run = std::move(run)](
                 uikit::WeakEntity<EditorWindow> self, uikit::AsyncApp& app) mutable {
          return file_pick_task(std::move(self), window, std::move(job), std::move(run), app);
      }).detach();
}

void complete_file_pick(EditorWindow& editor, const FilePickJob& job,
                        const Expected<Json, std::string>& result,
                        const Expected<std::uint32_t, std::string>& owner_now, Window& window,
                        Context<EditorWindow>& cx) {
    if (!editor.file_pick_token || editor.file_pick_token != job.token) {
        return;
    }
    const std::shared_ptr<std::atomic<bool>> token = std::move(editor.file_pick_token);
    editor.file_pick_token.reset();
    const bool was_alive = token->exchange(false);
    cx.notify();
    if (!was_alive || editor.closing || editor.loading || import_post_save_pending(editor) ||
        editor.load_generation != job.load_generation || !(editor.item_key == job.key) ||
        !import_detail_is_file_item(editor)) {
        return;
    }
    if (!owner_now || *owner_now != job.owner_window) {
        return;
    }
    if (!result) {
        editor.notice = result.error();
        cx.notify();
        return;
    }
    merge_file_paths(editor, import_picked_paths(*result), window, cx);
}

}  // namespace qm

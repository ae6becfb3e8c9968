// Opening an editor window, its native tasks and the start of every item load.

#include "ui/editor/editor_open.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_docking.h"
#include "ui/editor/editor_flow.h"
#include "ui/editor/editor_load_apply.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_window_metrics.h"
#include "ui/editor/model/editor_write_worker.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_procedure.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

// The warning of a window whose native dispatcher could not be registered.
constexpr std::string_view kProbeRegistrationFailedLog =
    "Editor window probe registration failed: ";

// The load of one item: off the UI thread, then applied to the window that asked for it (which
// drops it when its item or load generation moved on meanwhile).
uikit::Task<void> run_editor_item_load(uikit::WeakEntity<EditorWindow> weak,
                                       uikit::AnyWindowHandle window,
                                       std::shared_ptr<const EditorHost> host, EditorItemKey key,
                                       std::uint64_t generation, uikit::AsyncApp cx) {
    auto body = [host = std::move(host), key]() { return load_edit_item(host, key); };
    Expected<LoadedEditItem, std::string> loaded =
        co_await cx.app().background().spawn(std::move(body));
    (void)window.update(cx.app(), [&](Window& w, uikit::App& app) {
        (void)weak.update(app, [&](EditorWindow& editor, Context<EditorWindow>& ecx) {
            apply_editor_item_load(editor, std::move(loaded), generation, key, w, ecx);
        });
    });
}

// The window of the slot made ready for `key`: none when it is gone, cannot be updated or is
// closing (a new window is opened then); else the reuse's outcome.
std::optional<std::optional<std::string>> reuse_editor_window(
    const uikit::WindowHandle<EditorWindow>& handle, const EditorEnvironment& environment,
    const DesignTokens& theme_snapshot, bool dark, const EditorItemKey& key, uikit::App& app) {
    auto reused = handle.update(
        app,
        [&](EditorWindow& editor, Window& window,
            Context<EditorWindow>& cx) -> std::optional<std::optional<std::string>> {
            if (editor.closing)
                return std::nullopt;
            apply_editor_theme(editor, theme_snapshot, dark, cx);
            editor.pending_open.reset();
            switch_editor_item(editor, key, window, cx);
            if (const std::optional<WindowHandle> companion = environment.host->history_window()) {
                if (auto docked = post_editor_dock_task(window, environment.host, *companion);
                    !docked)
                    return std::optional<std::string>(std::move(docked.error()));
            }
            if (auto shown = post_editor_show_task(window); !shown)
                return std::optional<std::string>(std::move(shown.error()));
            return std::optional<std::string>();
        });
    if (!reused)
        return std::nullopt;
    return std::move(*reused);
}

}  // namespace

std::string editor_window_title() {
    return std::string(
        process_ui_text("Quillmarsh · 编辑剪贴板", "Quillmarsh · Edit clipboard item"));
}

uikit::WindowOptions editor_window_options() {
    const EditorWindowSizes sizes = editor_window_sizes();
    uikit::WindowOptions options;
    options.centered_size = uikit::Size{sizes.width, sizes.height};
    options.min_size = uikit::Size{sizes.min_width, sizes.min_height};
    // The window draws its own header.
    options.titlebar = false;
    options.kind = uikit::WindowKind::Normal;
    options.is_movable = true;
    options.is_resizable = true;
    options.is_minimizable = true;
    options.focus = true;
    options.show = false;
    options.background = uikit::WindowBackground::Opaque;
    options.app_id = "quillmarsh-editor";
    options.title = editor_window_title();
    return options;
}

NativeResult post_editor_size_task(Window& window, double width, double height) {
    // apply_client_frame refuses a size that is not positive and finite.
    return post_native_window_task(window, [width, height](Window& w) -> NativeResult {
        return apply_client_frame(w, std::nullopt, std::pair<double, double>(width, height));
    });
}

NativeResult post_editor_dock_task(Window& window, std::shared_ptr<const EditorHost> host,
                                   WindowHandle companion) {
    return post_native_window_task(window,
                                   [host = std::move(host), companion](Window& w) -> NativeResult {
                                       return dock_editor_beside_companion(w, host, companion);
                                   });
}

NativeResult post_editor_show_task(Window& window) {
    return post_topmost_without_activation(window, true, true);
}

std::optional<std::string> open_editor_window(EditorSlot& slot,
                                              const EditorEnvironment& environment,
                                              const DesignTokens& theme_snapshot, bool dark,
                                              const EditorItemKey& key, uikit::App& app) {
    if (editor_request_id_blank(key.id))
        return std::string(editor_no_item_selected_text());
    if (slot) {
        if (auto reused = reuse_editor_window(*slot, environment, theme_snapshot, dark, key, app))
            return std::move(*reused);
    }

    const EditorWindowSizes sizes = editor_window_sizes();
    const std::optional<WindowHandle> companion = environment.host->history_window();
    auto opened =
        app.open_window<EditorWindow>(editor_window_options(), [&](Window& window, uikit::App& a) {
            window.set_window_title(editor_window_title());
            if (auto installed = install_window_procedure(window, ToolWindowPolicy::Activatable);
                !installed)
                spdlog::warn("{}{}", kProbeRegistrationFailedLog, installed.error());
            return a.make<EditorWindow>([&](Context<EditorWindow>& cx) {
                return new_editor_window(environment, theme_snapshot, dark, key, window, cx);
            });
        });
    if (!opened)
        return std::move(opened.error());

    auto posted = opened->update(
        app, [&](EditorWindow&, Window& window, Context<EditorWindow>&) -> NativeResult {
            if (auto sized = post_editor_size_task(window, sizes.width, sizes.height); !sized)
                return sized;
            if (companion) {
                if (auto docked = post_editor_dock_task(window, environment.host, *companion);
                    !docked)
                    return docked;
            }
            return post_editor_show_task(window);
        });
    if (!posted)
        return std::move(posted.error());
    if (!*posted) {
        (void)opened->any().update(app,
                                   [](Window& window, uikit::App&) { window.remove_window(); });
        return std::move(posted->error());
    }
    slot = *opened;
    return std::nullopt;
}

void begin_item_load(EditorWindow& editor, const EditorItemKey& key, Window& window,
                     Context<EditorWindow>& cx) {
    uikit::App& app = cx.app();
    if (editor.pending_open == key)
        editor.pending_open.reset();
    if (editor.file_pick_token)
        editor.file_pick_token->store(false, std::memory_order_release);
    editor.rich_editor.update(app, [](rich::RichEditor& rich, Context<rich::RichEditor>& rcx) {
        reset_rich_editor(rich, rcx);
    });
    replace_canvas_text(app, editor.title_input, "");
    replace_canvas_text(app, editor.content_canvas, "");
    replace_canvas_text(app, editor.link_title_input, "");
    const std::uint64_t generation = ++editor.load_generation;
    editor.item_key = key;
    editor.rich_saved_form.reset();

    editor.item_detail.reset();
    editor.folder_children.clear();
    editor.draft = EditorDraft{};
    editor.image_bytes.reset();
    editor.image_format.reset();
    editor.image_size.reset();
    editor.loading = true;
    editor.properties_shown = false;
    editor.keep_on_leave = false;
    editor.notice.reset();
    editor.post_save = PostSaveNone{};
    // The file-paths page: bulk panel closed, nothing stale, no bulk text, no drop marker (its
    // inputs are rebuilt when the load completes).
    editor.bulk_panel_open = false;
    editor.bulk_paths_text.clear();
    editor.path_drop_marker = PathDropMarker{};
    editor.path_inputs_stale = false;
    // The image viewer: fitted again at the first render, not panned.
    editor.image_view.zoom.reset();
    editor.image_view.pan_x = 0;
    editor.image_view.pan_y = 0;
    editor.image_view.panning = false;

    if (editor.writer)
        (void)editor.writer->send(EditorWriteCommand{EditorWriteCommand::Forget{key}});
    cx.notify();

    if (editor.environment.quitting && editor.environment.quitting->load(std::memory_order_acquire))
        return;
    cx.spawn([handle = window.handle(), host = editor.environment.host, key, generation](
                 uikit::WeakEntity<EditorWindow> self, uikit::AsyncApp& acx) mutable {
          return run_editor_item_load(std::move(self), handle, std::move(host), std::move(key),
                                      generation, acx);
      }).detach();
}

}  // namespace qm

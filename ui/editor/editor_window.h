#pragma once
// The editor window's root view: everything one editor window holds while it edits one history
// item or one favorite (the item and its load, the draft and its saves, the pages and their
// inputs, the look), how it is built, and how its colours follow the history window's theme and
// background picture. Opening the window and choosing its item is editor_open.h; every other
// file of ui/editor reads and writes the members declared here. UI thread only.
//
// The window is reused for the next item while it is open: only the item and load members, the
// draft and the page state are replaced; the inputs, the writer and the host-chrome guard stay.
// `closing` is final: once set the window takes no theme, load or save result any more.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "ui/editor/editor_host.h"
#include "ui/editor/editor_paint_record.h"
#include "ui/editor/model/editor_types.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/tween.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

// The window's parts that their own files define (the text canvases, the rich editor, the
// properties page, the edit session, the host-chrome guard and the write worker's handle).
namespace widgets {
struct NativeCanvas;
}
using EditorCanvas = widgets::NativeCanvas;
namespace rich {
struct RichEditor;
}  // namespace rich
struct EditorProperties;
struct EditSessionLease;
class EditingChromeGuard;
struct EditorWriterHandle;

class EditorWriterRegistry;

// What a window needs of the process besides its item: the host, the host's window states (for
// the clipboard window's modal flag while editing runs), the process's writer registry and
// editing counter, and the flag the quit gate raises while the application is quitting.
struct EditorEnvironment {
    std::shared_ptr<const EditorHost> host;
    std::shared_ptr<WindowStateStore> window_states;
    std::shared_ptr<EditorWriterRegistry> writers;
    std::shared_ptr<std::atomic<std::uint64_t>> editing_counter;
    std::shared_ptr<const std::atomic<bool>> quitting;
};

// One row of the file-paths page: its input and the subscription to its events.
struct FilePathInput {
    uikit::Entity<widgets::SearchInput> input;
    uikit::Subscription subscription;
};

struct EditorWindow {
    EditorEnvironment environment;

    // ----- item and load
    EditorItemKey item_key;
    std::uint64_t load_generation = 0;
    bool loading = false;
    std::optional<Json> item_detail;
    std::vector<Json> folder_children;
    std::optional<std::vector<std::uint8_t>> image_bytes;
    std::optional<uikit::ImageFormat> image_format;
    std::optional<EditorImageSize> image_size;
    std::shared_ptr<EditSessionLease> session;
    std::optional<EditorItemKey> pending_open;

    // ----- draft and save
    EditorDraft draft;
    // The rich editor's text that the last save sent and that the rich editor kept showing, and
    // the form the host stored it in: the same text coming back from the rich editor (undo, redo)
    // is that stored form again, so the draft stays equal to the record.
    std::optional<std::pair<std::string, std::string>> rich_saved_form;
    std::uint64_t edit_version = 0;
    bool saving = false;
    bool save_failed = false;
    // The last save of a history item failed and the notice said so: leaving the window (close,
    // quit, release) keeps the draft as a new history item instead of saving it onto the item.
    bool keep_on_leave = false;
    bool closing = false;
    std::optional<std::string> notice;
    PostSaveAction post_save;
    std::vector<uikit::UiReplySender<ExitAnswer>> exit_waiters;
    // The write worker's command sender; null when taken out by the close flow.
    std::shared_ptr<EditorWriterHandle> writer;
    // Present while the window tells the host that editing runs.
    std::shared_ptr<EditingChromeGuard> chrome_guard;

    // ----- pages and inputs
    bool properties_shown = false;
    ContentTab content_tab = ContentTab::Plain;
    uikit::Entity<EditorCanvas> title_input;
    uikit::Entity<EditorCanvas> content_canvas;
    uikit::Entity<EditorCanvas> link_title_input;
    uikit::Entity<rich::RichEditor> rich_editor;
    uikit::Entity<EditorProperties> properties;
    uikit::FocusHandle focus;
    uikit::FocusHandle content_focus;
    std::vector<uikit::Subscription> subscriptions;
    uikit::ScrollHandle body_scroll;
    // file-paths page (its rows, bulk panel, drop marker and file pick)
    std::vector<FilePathInput> file_path_inputs;
    uikit::ScrollHandle file_path_scroll;  // the list of rows
    bool bulk_panel_open = false;
    std::string bulk_paths_text;
    PathDropMarker path_drop_marker;
    bool path_inputs_stale = false;
    std::shared_ptr<std::atomic<bool>> file_pick_token;
    // image viewer
    ImageViewState image_view;
    // controls
    std::unordered_set<std::string> hovered_buttons;
    KeyedTweens<std::string> hover_animations;
    // the last load into the content canvas
    std::optional<EditorContentKey> last_content_key;

    // ----- look
    DesignTokens theme_snapshot;
    bool dark = false;
    DesignTokens effective_theme;
    std::shared_ptr<const LoadedBackground> background;
    WindowBackgroundSettings background_settings;

    // ----- the last paint, shared with the paint callbacks
    std::shared_ptr<EditorPaintShared> paint;

    // The colour set of the effective theme that `dark` chooses.
    const ThemeTokens& palette() const {
        return dark ? effective_theme.themes.dark : effective_theme.themes.light;
    }

    uikit::AnyElement render(uikit::Window& window, uikit::Context<EditorWindow>& cx);
};

// Builds the root view for `key` inside the window's creation: the inputs, the rich editor and
// the properties page, the subscriptions to their events, the write worker, the host-chrome
// guard; styles the inputs and starts loading `key`.
EditorWindow new_editor_window(EditorEnvironment environment, DesignTokens theme_snapshot,
                               bool dark, EditorItemKey key, uikit::Window& window,
                               uikit::Context<EditorWindow>& cx);

// Replaces the theme snapshot and the dark flag and recomputes the effective theme; nothing
// while the window is closing.
void apply_editor_theme(EditorWindow& editor, DesignTokens theme_snapshot, bool dark,
                        uikit::Context<EditorWindow>& cx);

// The same for a change of the history window's appearance, with its background picture (the
// old one is dropped) and background settings.
void apply_editor_appearance(EditorWindow& editor, std::shared_ptr<const LoadedBackground> picture,
                             WindowBackgroundSettings settings, DesignTokens theme_snapshot,
                             bool dark, uikit::Context<EditorWindow>& cx);

// Rebuilds the effective theme (glass colours while a background picture is shown), pushes it to
// the inputs and re-renders.
void recompute_editor_theme(EditorWindow& editor, uikit::Context<EditorWindow>& cx);

// Gives the title and link-title inputs their colours, the content canvas its colours and the
// rich editor the effective theme.
void push_editor_theme(EditorWindow& editor, uikit::Context<EditorWindow>& cx);

// The effective theme of a snapshot: both colour sets as glass colours while a picture is shown.
DesignTokens editor_effective_theme(const DesignTokens& snapshot, bool picture_present,
                                    std::uint8_t blend);

// The placeholder of the title and link-title inputs: "为条目添加标题" / "Add an item title".
std::string editor_title_placeholder();

}  // namespace qm

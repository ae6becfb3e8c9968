#pragma once
// The process filter editor: the panel in which the user keeps the process filter presets. It
// lists the saved presets with rename and delete, composes a new preset from the recorded source
// processes and the foreground token, and saves it with "Save and enable". Every change is one
// write of the process's preset write registry (ui/lists/process_preset_writes.h): the editor
// watches its receipt, offers "Retry save" for a write that failed, and keeps the write's
// recovery draft up to date with what the user types, so that a closed editor loses nothing.
//
// The history window makes it with `new_process_filter_editor`, shows it over its list (the
// entity is a view: place `uikit::AnyView(editor)` in the tree), recovers into it the newest
// failed write, and listens to its ProcessFilterEditorEvent. Its key handling calls
// `escape_process_filter_editor`, its icon loading `set_process_filter_icon`.
//
// Texts follow the process's UI language (process_ui_text); the save machinery's texts are
// English only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/lists/history_query.h"
#include "ui/lists/process_preset_writes.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/process_filters/process_filter_host.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/image.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

namespace process_filters {

// One recorded source process of the history, as the editor's catalogue shows it.
struct SourceProcess {
    std::string exe_name;   // required
    std::string last_seen;  // as the host reports it; empty when absent
    std::uint32_t item_count = 0;

    bool operator==(const SourceProcess&) const = default;
};

}  // namespace process_filters

// Reads the source-process catalogue; runs on a background thread.
using SourceProcessLoader =
    std::function<Expected<std::vector<process_filters::SourceProcess>, std::string>()>;

// A process's icon as the history list loaded it.
struct ProcessFilterIcon {
    std::shared_ptr<const uikit::Image> image;
    bool recolor = false;  // a mostly dark icon, drawn in the text colour on the dark theme
};

// What the editor tells its owner.
struct ProcessFilterEditorEvent {
    enum class Kind : std::uint8_t {
        Saved,      // after every successful save: the stored list and the enabled preset
        Finished,   // after a successful add with nothing typed since
        Dismissed,  // the user cancelled; the editor is closed already
    };
    Kind kind = Kind::Saved;
    std::vector<ProcessPreset> presets;     // Saved only
    std::optional<std::string> enabled_id;  // Saved only

    bool operator==(const ProcessFilterEditorEvent&) const = default;
};

// What a new editor is made from.
struct ProcessFilterEditorOptions {
    std::vector<ProcessPreset> presets;
    std::optional<std::string> enabled_id;  // kept only when the list holds it
    ProcessPresetWriter writer;             // stores a preset list (the history list's writer)
    std::shared_ptr<const ProcessFilterHost> host;
    // The window's design tokens and its dark flag: the palette is the dark or the light theme.
    DesignTokens tokens;
    bool dark = false;
    // The registry the writes go to: the App's (shared_process_preset_write_registry) when none
    // is given. The history window passes the one its quit gate watches.
    std::shared_ptr<ProcessPresetWriteRegistry> registry;
    // Reads the catalogue: load_source_processes on `host` when none is given.
    SourceProcessLoader load_catalogue;
};

// The editor's state (a view: make it with new_process_filter_editor).
struct ProcessFilterEditor {
    std::vector<ProcessPreset> presets;
    std::optional<std::string> enabled_id;
    ProcessPresetDraft draft;

    std::vector<process_filters::SourceProcess> catalogue;
    std::optional<std::string> catalogue_error;
    bool loading = false;
    std::map<std::string, ProcessFilterIcon, std::less<>> icons;

    std::optional<std::string> rename_target_id;
    // The preset whose Delete waits for the user's confirmation.
    std::optional<std::string> delete_confirm_id;
    std::optional<std::string> error_text;

    std::optional<uikit::Entity<widgets::SearchInput>> name_input;
    std::optional<uikit::Entity<widgets::SearchInput>> rename_input;
    std::vector<uikit::Subscription> subscriptions;

    SharedProcessPresetWriter writer;
    std::shared_ptr<ProcessPresetWriteRegistry> registry;
    ProcessPresetWriteHandle receipt;
    std::optional<std::uint64_t> failed_write_id;

    std::uint64_t draft_revision = 0;
    std::uint64_t rename_revision = 0;
    std::uint64_t generation = 0;
    bool saving = false;
    bool closed = false;

    std::shared_ptr<const ProcessFilterHost> host;
    SourceProcessLoader load_catalogue;
    DesignTokens tokens;
    bool dark = false;
    // Whether the placeholders were last set in Chinese.
    std::optional<bool> placeholders_chinese;
    // The rename input is to take the focus at the next draw; losing it commits the rename.
    bool focus_rename = false;
    uikit::Subscription rename_focus_out;

    uikit::ScrollHandle presets_scroll;
    uikit::ScrollHandle catalogue_scroll;
    std::shared_ptr<OverlayScrollbarState> presets_scrollbar;
    std::shared_ptr<OverlayScrollbarState> catalogue_scrollbar;

    uikit::Task<void> catalogue_task;
    uikit::Task<void> receipt_task;

    const ThemeTokens& palette() const { return dark ? tokens.themes.dark : tokens.themes.light; }

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ProcessFilterEditor>& cx);
};

// A new editor: both inputs made and subscribed, the catalogue load started (loading set).
uikit::Entity<ProcessFilterEditor> new_process_filter_editor(ProcessFilterEditorOptions options,
                                                             uikit::App& app);

// True while saving or while the watched write is Pending; else false once closed; else true
// while either input composes with an input method.
bool is_process_filter_editor_busy(const ProcessFilterEditor& editor, const uikit::App& app);

// Escape: leaves an open delete confirmation or rename, else dismisses the editor (emits
// Dismissed). Nothing once closed.
void escape_process_filter_editor(ProcessFilterEditor& editor,
                                  uikit::Context<ProcessFilterEditor>& cx);

// The window's theme changed: the palette follows the dark flag (and the tokens, when given) and
// both inputs are recoloured.
void apply_process_filter_theme(ProcessFilterEditor& editor, std::optional<DesignTokens> tokens,
                                bool dark, uikit::Context<ProcessFilterEditor>& cx);

// Keeps a process's icon for the catalogue rows (not once closed) and redraws.
void set_process_filter_icon(ProcessFilterEditor& editor, std::string exe_name,
                             ProcessFilterIcon icon, uikit::Context<ProcessFilterEditor>& cx);

// Puts the failed write `write_id` back into the editor: its draft and rename as last typed,
// its error, and "Retry save". Refused with "进程筛选编辑器已关闭。" / "The process filter editor
// has closed." once closed, "保存或输入法组合仍在进行。" / "Saving or IME composition is still
// active." while busy, or the registry's text.
Expected<void, std::string> recover_process_preset_save_into_editor(
    ProcessFilterEditor& editor, std::uint64_t write_id, uikit::Context<ProcessFilterEditor>& cx);

// The newest kept failed write of the editor's registry, when there is one: what the history
// window recovers into a new editor.
std::optional<std::uint64_t> newest_failed_process_preset_write(const ProcessFilterEditor& editor);

// ----- The controls' operations (the view calls them; the owner may too)

void start_process_preset_rename(ProcessFilterEditor& editor, std::string_view preset_id,
                                 uikit::Context<ProcessFilterEditor>& cx);
void commit_process_preset_rename(ProcessFilterEditor& editor,
                                  uikit::Context<ProcessFilterEditor>& cx);
void cancel_process_preset_rename(ProcessFilterEditor& editor,
                                  uikit::Context<ProcessFilterEditor>& cx);
void delete_process_preset(ProcessFilterEditor& editor, std::string_view preset_id,
                           uikit::Context<ProcessFilterEditor>& cx);
// A preset's Delete button: asks to confirm the deletion (the retry of a failed deletion of that
// preset goes ahead at once); the confirmation's buttons confirm or cancel it.
void ask_process_preset_delete(ProcessFilterEditor& editor, std::string_view preset_id,
                               uikit::Context<ProcessFilterEditor>& cx);
void confirm_process_preset_delete(ProcessFilterEditor& editor,
                                   uikit::Context<ProcessFilterEditor>& cx);
void cancel_process_preset_delete(ProcessFilterEditor& editor,
                                  uikit::Context<ProcessFilterEditor>& cx);
// "Save and enable", or "Retry save" while a failed write is held.
void save_and_enable_process_preset(ProcessFilterEditor& editor,
                                    uikit::Context<ProcessFilterEditor>& cx);
void retry_failed_process_preset_save(ProcessFilterEditor& editor,
                                      uikit::Context<ProcessFilterEditor>& cx);
void toggle_editor_source_process(ProcessFilterEditor& editor, std::string_view exe_name,
                                  uikit::Context<ProcessFilterEditor>& cx);
void toggle_editor_foreground(ProcessFilterEditor& editor, uikit::Context<ProcessFilterEditor>& cx);
// Cancel: closes the editor (the running write goes on and keeps the last draft) and emits
// Dismissed.
void dismiss_process_filter_editor(ProcessFilterEditor& editor,
                                   uikit::Context<ProcessFilterEditor>& cx);

// The panel's element tree (what render draws).
uikit::AnyElement render_process_filter_editor(ProcessFilterEditor& editor, uikit::Window& window,
                                               uikit::Context<ProcessFilterEditor>& cx);

}  // namespace qm

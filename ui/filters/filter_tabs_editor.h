#pragma once
// The category-tab editor: a panel that any window can host (the history window shows it as a
// centred panel over its list). It keeps a draft of the configured categories, one editable row
// per category, and lets the user rename, retype, reorder (drag, Alt+Up/Down, row menu), add and
// remove categories, restore the defaults, undo the last removal or restore, preview the category
// bar, and save or cancel. A save goes to the category save worker (category_save_worker.h); a
// save that fails is kept there with its draft and can be recovered into an editor
// (failed_category_saves.h).
//
// The editor is a view entity: hosts make it with `new_filter_tabs_editor`, place it in their
// tree (`uikit::AnyView(editor)`), subscribe to `FilterTabsEditorEvent` and drop it on either
// event. Every operation below runs on the UI thread and is a no-op unless its guard holds; the
// draft-changing ones need the editor editable (not locked, not saving, no name composing).
//
// The UI language is the process's resolved one (the desktop's language when the setting
// follows the system); it is read again on every render.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/filters/category_save_worker.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/choice_popup.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

// What the editor tells its host (one byte).
enum class FilterTabsEditorEvent : std::uint8_t {
    Saved = 0,
    Cancelled = 1,
};

// Last laid-out window bounds of a button, shared between the view and the popup.
using AnchorCell = std::shared_ptr<std::optional<uikit::Bounds>>;

// One editable category.
struct CategoryRow {
    // The row's identity: the entity id of its name input.
    std::uint64_t key = 0;
    // The category id, unchanged from the item (may be empty).
    std::string id;
    uikit::Entity<widgets::SearchInput> name_input;
    // One of the eight built-in keys, with its own mask.
    std::string type;
    std::uint32_t item_type = 1;
    uikit::FocusHandle type_focus;
    uikit::FocusHandle more_focus;
    uikit::FocusHandle drag_focus;
    AnchorCell type_anchor;
    AnchorCell more_anchor;
    // The editor's subscription to the name input's events.
    std::shared_ptr<uikit::Subscription> input_subscription;
};

// What the last removal or restore left for undo.
struct EditorNotice {
    struct None {};
    struct Removed {
        std::shared_ptr<CategoryRow> row;
        std::size_t index = 0;
    };
    struct DefaultsRestored {
        std::shared_ptr<std::vector<CategoryRow>> rows;
        std::optional<std::uint64_t> preview_selection;
    };
    std::variant<None, Removed, DefaultsRestored> value;

    bool is_none() const { return std::holds_alternative<None>(value); }
};

// The kinds of the editor's choice popup.
enum class CategoryPopupKind : std::uint8_t {
    ContentType = 0,
    RowActions = 1,
    PreviewOverflow = 2,
};

// One item of the choice popup.
struct CategoryPopupItem {
    std::string value;
    std::string label;
    std::string description;

    bool operator==(const CategoryPopupItem&) const = default;
};

// The open choice popup: its view, the subscription to its close event, its target (a row key,
// 0 for the preview's overflow menu), kind and the focus handle that gets focus back.
struct CategoryPopup {
    uikit::Entity<widgets::ChoicePopup> view;
    std::shared_ptr<uikit::Subscription> subscription;
    std::uint64_t target = 0;
    CategoryPopupKind kind = CategoryPopupKind::ContentType;
    uikit::FocusHandle return_focus;
    // The window the popup opened in (its close event arrives without one).
    uikit::AnyWindowHandle window;
};

// How the popup closed: a chosen value, or a dismissal with a navigation code (0 next control,
// 1 previous control, 2 back to the anchor, 3 nothing).
struct CategoryPopupOutcome {
    std::optional<std::string> value;
    std::uint8_t navigation = 3;
};

// Where a dragged row would land relative to the drop target.
enum class DropPosition : std::uint8_t {
    After = 0,
    Before = 1,
    None = 2,
};

// The drag payload of a row.
struct CategoryRowDrag {
    uikit::EntityId editor = 0;
    std::uint64_t row_key = 0;
    std::string display_name;
    uikit::Rgba text_color;
    uikit::Rgba surface_color;
    uikit::Point offset;  // the pointer's offset inside the drag handle when the drag started
};

// The failed save this draft replaces.
struct FailedSaveLink {
    std::uint64_t write_id = 0;
};

struct FilterTabsEditor {
    std::vector<CategoryRow> rows;
    std::string saved_signature;
    std::optional<std::uint64_t> preview_selection;
    EditorNotice notice;
    std::optional<std::string> save_error;
    std::optional<std::string> failure_message;
    std::optional<FailedSaveLink> failed_save;
    std::optional<CategoryPopup> popup;
    std::uint64_t drop_target = 0;
    DropPosition drop_position = DropPosition::None;
    float width = 400;
    bool dark = false;
    bool saving = false;
    bool locked = false;
    // 1 Chinese, 2 English: the language the placeholders were last written in.
    std::uint8_t language = 1;
    DesignTokens tokens;
    std::shared_ptr<const CategoryTabsHost> host;
    std::uint64_t session_key = 0;
    CategorySaveWriter writer;  // empty unless adopted from a recovered failed save
    // The save worker's state (the process's one unless a host gives its own).
    std::shared_ptr<CategorySaveState> save_state;
    AnchorCell preview_more_anchor;
    std::optional<uikit::FocusHandle> preview_more_focus;

    // The panel (filter_tabs_view.cpp).
    uikit::AnyElement render(uikit::Window& window, uikit::Context<FilterTabsEditor>& cx);
};

// ----- Creation, host calls

// A new editor over `host` with a copy of the window's tokens and its dark flag: a fresh session
// key, width 400, the current UI language, and the stored categories as its draft (status
// Saved).
uikit::Entity<FilterTabsEditor> new_filter_tabs_editor(uikit::App& app,
                                                       std::shared_ptr<const CategoryTabsHost> host,
                                                       const DesignTokens& tokens, bool dark);
// The same over the save worker state `save_state`.
uikit::Entity<FilterTabsEditor> new_filter_tabs_editor(
    uikit::App& app, std::shared_ptr<const CategoryTabsHost> host, const DesignTokens& tokens,
    bool dark, std::shared_ptr<CategorySaveState> save_state);

// Locks (host quitting, settings writes pending) or unlocks the editor; name inputs are
// read-only while locked or saving.
void set_locked(FilterTabsEditor& editor, bool locked, uikit::Context<FilterTabsEditor>& cx);

// The theme variant the editor draws with (its tokens' dark or light colours).
const ThemeTokens& editor_palette(const FilterTabsEditor& editor);

// Switches the theme variant: recolours the name inputs and the open popup.
void apply_editor_theme(FilterTabsEditor& editor, bool dark, uikit::Context<FilterTabsEditor>& cx);

// Whether any row's name input is composing (the quit gate refuses then).
bool name_composing(const FilterTabsEditor& editor, const uikit::App& app);

// ----- Draft loading and failed-save recovery

// Replaces the draft by rows built from `items` (JSON category items); nothing while locked or
// saving. The status reads Saved afterwards.
void replace_draft_rows(FilterTabsEditor& editor, const std::vector<Json>& items,
                        uikit::Context<FilterTabsEditor>& cx);

// Rebuilds the draft from the stored categories, unless locked, saving or showing a failed
// save's message.
void reload_draft_from_host(FilterTabsEditor& editor, uikit::Context<FilterTabsEditor>& cx);

// Loads the kept failed save `write_id` into the editor, which takes over its session key and
// writer; the error text when refused (nothing changes then).
std::optional<std::string> recover_failed_save_into_editor(FilterTabsEditor& editor,
                                                           std::uint64_t write_id,
                                                           uikit::Context<FilterTabsEditor>& cx);

// Before the draft is discarded (restore defaults, cancel): drops the kept failed save this
// editor holds; false (with the reason on the error line) when it may not.
bool settle_failed_save(FilterTabsEditor& editor, uikit::Context<FilterTabsEditor>& cx);

// ----- Rows

// The editor's rows from JSON category items: items whose "starType" is a nonzero integer are
// skipped; each row's type is resolved to a built-in key with its own mask.
std::vector<CategoryRow> build_category_rows(const std::vector<Json>& items,
                                             FilterTabsEditor& editor,
                                             uikit::Context<FilterTabsEditor>& cx);

// A row's name input in the editor's theme, with the built-in name of `type` as placeholder,
// subscribed by the editor.
uikit::Entity<widgets::SearchInput> new_row_name_input(FilterTabsEditor& editor,
                                                       std::string_view type,
                                                       std::uint32_t item_type,
                                                       std::string_view text,
                                                       uikit::Context<FilterTabsEditor>& cx);

// The row's name as the preview and the notice show it: the typed text when not blank, else the
// built-in name of its type in `language`.
std::string row_display_name(const CategoryRow& row, std::uint8_t language, const uikit::App& app);

// The category JSON text of the draft: the save form trims names, the signature form keeps them.
enum class CategoryJsonForm : std::uint8_t { Save, Signature };
std::string category_rows_json(const FilterTabsEditor& editor, CategoryJsonForm form,
                               const uikit::App& app);

// The footer's status.
enum class EditorStatus : std::uint8_t { Saving, Saved, Unsaved };
EditorStatus editor_status(const FilterTabsEditor& editor, const uikit::App& app);

// Not locked, not saving, no name composing.
bool editor_editable(const FilterTabsEditor& editor, const uikit::App& app);

// The index of the row `key`.
std::optional<std::size_t> row_index(const FilterTabsEditor& editor, std::uint64_t key);

// ----- Operations

void add_category(FilterTabsEditor& editor, uikit::Window& window,
                  uikit::Context<FilterTabsEditor>& cx);
void restore_default_categories(FilterTabsEditor& editor, uikit::Context<FilterTabsEditor>& cx);
void undo_last_change(FilterTabsEditor& editor, uikit::Window& window,
                      uikit::Context<FilterTabsEditor>& cx);
void cancel_editing(FilterTabsEditor& editor, uikit::Context<FilterTabsEditor>& cx);
void save_categories(FilterTabsEditor& editor, uikit::Context<FilterTabsEditor>& cx);
// The outcome of the accepted save `write_id`: success emits Saved; a failure keeps the draft,
// shows the error and links the next save to the kept failed save.
void finish_editor_save(FilterTabsEditor& editor, std::uint64_t write_id,
                        const CategorySaveResult& result, uikit::Context<FilterTabsEditor>& cx);
void move_category_row(FilterTabsEditor& editor, std::uint64_t key, std::size_t to_index,
                       uikit::Context<FilterTabsEditor>& cx);
void remove_category_row(FilterTabsEditor& editor, std::uint64_t key, uikit::Window& window,
                         uikit::Context<FilterTabsEditor>& cx);
void set_row_type(FilterTabsEditor& editor, std::size_t row_index, std::size_t type_index,
                  uikit::Context<FilterTabsEditor>& cx);
void select_preview_category(FilterTabsEditor& editor, std::uint64_t key,
                             uikit::Context<FilterTabsEditor>& cx);

// The popup items of a kind for `target`; none when a row kind names no row.
std::optional<std::vector<CategoryPopupItem>> category_popup_items(const FilterTabsEditor& editor,
                                                                   std::uint64_t target,
                                                                   CategoryPopupKind kind,
                                                                   uikit::Window& window,
                                                                   const uikit::App& app);
void toggle_category_popup(FilterTabsEditor& editor, std::uint64_t target, CategoryPopupKind kind,
                           uikit::Window& window, uikit::Context<FilterTabsEditor>& cx);
// The open popup `from` closed with `outcome`.
void apply_popup_event(FilterTabsEditor& editor, uikit::EntityId from,
                       const CategoryPopupOutcome& outcome, uikit::Window& window,
                       uikit::Context<FilterTabsEditor>& cx);
void close_category_popup(FilterTabsEditor& editor);

// Alt+Up / Alt+Down on a row; true when the row moved (the key is then consumed).
bool move_row_by_key(FilterTabsEditor& editor, std::uint64_t key, bool alt, std::string_view name,
                     uikit::Context<FilterTabsEditor>& cx);
void update_drop_indicator(FilterTabsEditor& editor, std::uint64_t key, uikit::Point pointer,
                           uikit::Bounds row_bounds, uikit::Context<FilterTabsEditor>& cx);
void drop_category_row(FilterTabsEditor& editor, std::uint64_t target_key,
                       const CategoryRowDrag& drag, uikit::Context<FilterTabsEditor>& cx);
void cancel_row_drag(FilterTabsEditor& editor, uikit::Window& window,
                     uikit::Context<FilterTabsEditor>& cx);

// The laid-out width (redraws when it moved by more than half a pixel).
void track_width(FilterTabsEditor& editor, float width, uikit::Context<FilterTabsEditor>& cx);

// Start of every render: a changed UI language closes the popup and rewrites the placeholders;
// the drop indicator goes when no drag is in progress.
void apply_render_adjustments(FilterTabsEditor& editor, uikit::Window& window,
                              uikit::Context<FilterTabsEditor>& cx);

// The focus order: per row its drag handle, name input, type button and more button.
std::vector<uikit::FocusHandle> editor_focus_order(const FilterTabsEditor& editor,
                                                   const uikit::App& app);

// ----- View (filter_tabs_view.cpp)

// The element of the editor's panel for a host that draws it itself.
uikit::AnyElement render_filter_tabs_editor(FilterTabsEditor& editor, uikit::Window& window,
                                            uikit::Context<FilterTabsEditor>& cx);
// One row of the list.
uikit::AnyElement render_category_row(FilterTabsEditor& editor, std::size_t index,
                                      uikit::Window& window, uikit::Context<FilterTabsEditor>& cx);
// The editor's text button: height 30, padding 8, radius 6, text 12 in textSecondary; hover
// `secondary` when enabled, opacity 0.4 when not.
uikit::Div editor_button(std::string id, std::string label, bool enabled,
                         const ThemeTokens& palette);
// The invisible full-size layer that records its button's window bounds in `cell` after every
// layout, and moves the open popup of (`target`, `kind`) along with it.
uikit::AnyElement popup_anchor_layer(const FilterTabsEditor& editor, AnchorCell cell,
                                     std::uint64_t target, CategoryPopupKind kind,
                                     uikit::Context<FilterTabsEditor>& cx);
// The drag preview of a row.
uikit::AnyElement render_category_row_drag(const CategoryRowDrag& drag);
// The type column: 104 below 430 px, else 136.
float category_type_column_width(float editor_width);

}  // namespace qm

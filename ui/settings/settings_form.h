#pragma once
// The settings form: the view entity that shows one configuration form of the core (one config
// id such as "clip", "quickPaste", "global", "panel" or "menu_file"), gives every field a control
// chosen from the field's own description (settings_form_model.h), and writes each change back
// field by field through its write queue (settings_write_queue.h). The settings window hosts one
// form per config id of its pages; other windows embed a form restricted to a few keys (a key
// filter), which holds no text inputs and no category editor.
//
// A form is made empty for a config id with `new_settings_form`, filled by its first load and
// rebuilt by later loads (settings_field_install.h), kept in line with the core by its refresh
// loop (settings_form_refresh.h), and drawn by the form body. The per-field editor state below is
// keyed by the field's "key" and belongs to the form until the next rebuild.
//
// UI thread only, except the write queue, which its drain task shares.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/filters/category_save_worker.h"
#include "ui/filters/filter_tabs_editor.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/settings/removal_confirmation.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_host.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/text_actions/text_actions_page.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/widgets/choice_popup.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/settings_controls.h"
#include "ui/widgets/settings_slider.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm::widgets {
struct SettingsColorPopup;
}

namespace qm {

// The shared state of one Choice field: the trigger's window bounds from the last frame it was
// drawn in (none before its first paint), read when its popup opens and while it is open.
struct SettingsChoiceState {
    std::optional<uikit::Bounds> trigger_bounds;
};

// The shared state of one Color field: the swatch's window bounds from its last frame.
struct SettingsColorState {
    std::optional<uikit::Bounds> swatch_bounds;
};

// One row of a path-list field: its one-line input and the form's subscriptions to it.
struct PathListRow {
    uikit::Entity<widgets::SearchInput> input;
    std::vector<std::shared_ptr<uikit::Subscription>> subscriptions;
};

// The open choice popup of a field. Dropping the slot closes the popup without an event.
struct ChoicePopupSlot {
    std::string key;
    uikit::Entity<widgets::ChoicePopup> popup;
    std::shared_ptr<uikit::Subscription> subscription;
    // The form's generation and lock count when it opened: a pick is ignored once either changed.
    std::uint64_t generation = 0;
    std::uint64_t lock_count = 0;
};

// The open colour popup of a field. Dropping the slot closes the popup without an event.
struct ColorPopupSlot {
    std::string key;
    uikit::Entity<widgets::SettingsColorPopup> popup;
    std::shared_ptr<uikit::Subscription> subscription;
};

// Where a dragged path-list row would land: before or after the row whose input is `row`.
struct LineDropIndicator {
    std::string key;
    uikit::EntityId row = 0;
    bool before = true;

    bool operator==(const LineDropIndicator&) const = default;
};

struct SettingsForm {
    // ----- The host and the look
    std::shared_ptr<const SettingsHost> host;
    DesignTokens tokens;
    bool dark = false;
    // The window's translucent palettes while its background is translucent (`present` set).
    TranslucentPalettePair palette_pair;
    // The control palette of the current look (settings_palette_for), computed once per look.
    std::optional<SettingsControlPalette> palette_cache;
    // 1 Chinese, 2 English: the language of the labels the form holds.
    std::uint8_t language = 1;

    // ----- What the form shows
    std::string config_id;
    std::string config_label;
    // The fields in display order, each the JSON object the core sent.
    std::vector<Json> fields;
    // Set for an embedded form: only these keys are shown, in this order.
    std::optional<std::vector<std::string>> key_filter;
    bool embedded = false;  // exactly when key_filter is set
    // The keys the settings window's search hands the form (none: every field).
    std::optional<std::set<std::string>> visible_keys;
    FormStatus status;
    // The first load completed.
    bool loaded = false;
    // Every field is to be compared with the core on the next refresh tick.
    bool refresh_all = false;
    // Keys whose shown value may be out of date.
    std::set<std::string> stale_keys;
    // Each field's value as last loaded (fields with a string key and a value): the page undo's
    // baseline.
    std::map<std::string, Json> loaded_values;

    // ----- Writes
    std::shared_ptr<SettingsWriteQueue> write_queue;
    // Keys whose last write failed.
    std::set<std::string> failed_keys;
    // What a number field says beside itself of the number last typed into it: refused for
    // lying outside the field's range, or taken at the range's end by a step. Gone once a
    // number is written from the field again.
    std::map<std::string, std::string> number_notes;
    // Raised by each load; stamped on every queued write.
    std::uint64_t generation = 0;
    // While locked no field write starts; each locking is counted.
    bool locked = false;
    std::uint64_t lock_count = 0;
    // The category tabs are being saved through their own editor.
    bool category_tabs_saving = false;

    // ----- Pickers, category undo
    std::uint64_t picks_in_flight = 0;
    // Field key -> token of its pick in flight; a pick whose entry went returns nothing.
    std::map<std::string, std::uint64_t> pending_picks;
    // The category save worker's state that the page undo hands the category tabs to, and the
    // form's own editing session there.
    std::shared_ptr<CategorySaveState> category_saves = category_save_state();
    std::uint64_t category_session_key = next_category_session_key();
    // The write id of the form's last accepted category replacement (0: none); passed back with
    // the next one so that it replaces the kept failed save.
    std::uint64_t category_ticket = 0;
    bool category_undo_in_flight = false;
    // The category tabs were replaced behind the editor: it reloads when idle.
    bool category_replace_pending = false;
    std::optional<std::string> category_undo_failure;

    // ----- Popups, recorder, drag
    std::optional<ChoicePopupSlot> choice_popup;
    std::optional<ColorPopupSlot> color_popup;
    // The hotkey field recording a shortcut, and the focus handle of the recorder.
    std::optional<std::string> recording_key;
    std::optional<uikit::FocusHandle> recorder_focus;
    // Ends the recording when the recorder focus is lost.
    std::optional<uikit::Subscription> recorder_focus_out;
    bool line_drag = false;
    std::optional<LineDropIndicator> line_drop;
    // A write that would delete stored clips, waiting for the user's answer
    // (removal_confirmation.h), and the focus of its dialog.
    std::optional<RemovalConfirmation> removal_confirmation;
    std::optional<uikit::FocusHandle> removal_focus;

    // ----- Per-field editor state, by field key
    std::map<std::string, uikit::Entity<widgets::SearchInput>> text_inputs;
    std::map<std::string, std::vector<PathListRow>> path_list_rows;
    std::map<std::string, uikit::Entity<widgets::SettingsSlider>> sliders;
    std::map<std::string, std::shared_ptr<SettingsChoiceState>> choice_states;
    std::map<std::string, std::shared_ptr<SettingsColorState>> color_states;
    // Focus handles of the fields' trigger elements (choice triggers, swatches).
    std::map<std::string, uikit::FocusHandle> trigger_focus;
    // The editor of a CategoryTabs field (none in an embedded form) and the embedded text-action
    // page of the "textAction" form.
    std::optional<uikit::Entity<FilterTabsEditor>> category_editor;
    std::optional<uikit::Entity<TextActionsPage>> text_actions_page;
    // Subscriptions to the editors above, dropped with them on a rebuild.
    std::vector<std::shared_ptr<uikit::Subscription>> subscriptions;

    // The host moves the focus on Tab: the form emits SettingsFormFocusPass instead of cycling
    // through its own editors.
    bool delegate_focus = false;

    // ----- Hover and animation: the hovered ids and the eased channels by element id
    widgets::SettingsControlMotion motion;

    // The form body.
    uikit::AnyElement render(uikit::Window& window, uikit::Context<SettingsForm>& cx);
};

// A new empty form over `host` with a copy of the window's tokens and dark flag: language of the
// process, a new write queue (listed process-wide), an embedded one when `key_filter` is given.
// Its refresh loop starts with it and ticks in `window` (the window that shows it) until the form
// or the window is gone.
uikit::Entity<SettingsForm> new_settings_form(uikit::App& app, uikit::AnyWindowHandle window,
                                              std::shared_ptr<const SettingsHost> host,
                                              const DesignTokens& tokens, bool dark,
                                              std::optional<std::vector<std::string>> key_filter);

// The theme variant the form draws with.
const ThemeTokens& settings_form_theme(const SettingsForm& form);

// The control palette of the form's current variant: the translucent one when the pair is
// present, else the (cached) opaque one.
const SettingsControlPalette& settings_form_palette(SettingsForm& form);

// The first field with `key`, or null.
Json* find_form_field(SettingsForm& form, std::string_view key);
const Json* find_form_field(const SettingsForm& form, std::string_view key);

}  // namespace qm

#pragma once
// Which elements of a settings form take the keyboard focus, in which order Tab and Shift+Tab
// move through them (across every form shown in one window), and whether a form is in the middle
// of something that must not be disturbed: an input-method composition in one of its inputs or,
// for a busy check, in any form of its window.
//
// Per field, in field order: the choice trigger (or else the colour swatch), the text input, the
// slider, every row input of a path list, then the category-tab editor's controls. Switches and
// hotkey boxes take no part (a hotkey box takes the focus only while it records).

#include <cstddef>
#include <optional>
#include <vector>

#include "core/util/json.h"
#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// What a form whose host handles Tab (`delegate_focus`) emits instead of moving the focus.
struct SettingsFormFocusPass {
    bool backwards = false;

    bool operator==(const SettingsFormFocusPass&) const = default;
};

// The focus entries of `form`, in order (fields hidden by the form's key filter give none).
std::vector<uikit::FocusHandle> collect_editor_focus_handles(const SettingsForm& form,
                                                             uikit::App& app);

// The focus entries of one field of `form`, in order, whether the field is shown or not.
std::vector<uikit::FocusHandle> field_editor_focus_handles(const SettingsForm& form,
                                                           const Json& field, uikit::App& app);

// Moves the focus one entry forwards (Tab) or backwards (Shift+Tab) across every live form of
// the window, in the order they were first drawn there. Nothing happens while this form is
// locked, composing or shows its colour popup, nor when another form of the window is; a
// delegating form hands the move to its host instead (an event).
void move_editor_focus(SettingsForm& form, bool backwards, uikit::Window& window,
                       uikit::Context<SettingsForm>& cx);

// The entry to focus among `count` entries when entry `focused` (if any) has the focus: the next
// or the previous one, wrapping; the first (forwards) or the last (backwards) when none has it;
// nothing when there are no entries.
std::optional<std::size_t> next_editor_focus_index(std::optional<std::size_t> focused,
                                                   std::size_t count, bool backwards);

// The index of the first entry that has the focus in `window`; none when no entry has it.
std::optional<std::size_t> focused_entry_index(const std::vector<uikit::FocusHandle>& entries,
                                               const uikit::Window& window);

// True while an input of the form (path-list rows and the category-tab editor's rows included)
// holds an input-method composition, or its text-actions page saves, deletes or composes.
bool settings_form_is_composing(const SettingsForm& form, uikit::App& app);

// True when one of the form's own text inputs (path-list rows included) holds an input-method
// composition; the category editor and the text-actions page are not asked.
bool settings_form_inputs_composing(const SettingsForm& form, const uikit::App& app);

// True when the form must not start new work: it is composing, or another live form of the
// same window is.
bool settings_form_is_busy(const SettingsForm& form, uikit::Window& window, uikit::App& app);

// Enters `form` in the forms of `window` (once; the body does this when it first draws).
void register_settings_form_window(uikit::Window& window, uikit::Context<SettingsForm>& cx);

}  // namespace qm

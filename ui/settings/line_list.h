#pragma once
// The line-list field of a settings form (the file-menu paths): one row per entry, each with a
// drag grip, a one-line input, up and down buttons and a remove button, and an add button under
// the rows. Every structural change (move, remove, drop) commits the field, which writes the
// trimmed non-empty row texts joined by line feeds; a row's text is committed by the form's
// usual input commit.
//
// Rows are identified by the entity id of their input, so element ids ("line-row-<key>-<id>")
// stay with a row when it moves. A drag of a row carries a SettingsLineDrag; it is accepted only
// by rows of the same field of the same form with the same generation, so a drag that began
// before a reload, or over another field, drops nothing. Escape while a row is dragged cancels
// the drag.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The display label of a row: "分隔线" / "Separator" (by `language`, 1 Chinese, 2 English) for a
// separator ("---" once trimmed), else the text.
std::string line_list_row_label(std::string_view text, std::uint8_t language);

// The payload of a row drag, which also draws the drag preview.
struct SettingsLineDrag {
    std::string config_id;
    std::string key;
    std::string label;
    uikit::Hsla background;
    uikit::Hsla text;
    std::uint64_t owner = 0;  // the form's entity id
    std::uint64_t generation = 0;
    std::uint64_t row = 0;  // the dragged row's id
};

// The drag preview: radius 5, padding 6 / 10, the medium shadow, the payload's background and
// its label at 12 px in its text colour.
uikit::AnyElement render_settings_line_drag(const SettingsLineDrag& drag);

// One row of the field `key` (its index in the field's rows): "line-row-", "line-grip-",
// "line-up-", "line-down-" and "line-remove-" followed by the key, "-" and the row id. Disabled
// rows (`enabled` false) draw their buttons at 55 % opacity without clicks and start no drag.
uikit::AnyElement render_path_list_row(SettingsForm& form, const std::string& key,
                                       std::size_t index, bool enabled, uikit::Window& window,
                                       uikit::Context<SettingsForm>& cx);

// The add button's click: unless the form is locked, appends a row with an empty input (the
// field gets a row list when it had none), focuses it and redraws. Writes nothing.
void add_path_list_row(SettingsForm& form, const std::string& key, uikit::Window& window,
                       uikit::Context<SettingsForm>& cx);

// The up (-1) and down (+1) buttons: moves the row past its neighbour through
// move_path_list_row; nothing at the ends.
void move_path_list_row_by(SettingsForm& form, const std::string& key, std::uint64_t row, int delta,
                           uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The remove button: unless the form is locked, removes the row and commits the field.
void remove_path_list_row(SettingsForm& form, const std::string& key, std::uint64_t row,
                          uikit::Window& window, uikit::Context<SettingsForm>& cx);

// Escape while a row is dragged: clears the drag flag and the drop indicator, ends the
// application's drag and redraws; true when it took the key.
bool cancel_line_drag_on_escape(SettingsForm& form, const uikit::KeyDownEvent& event,
                                uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The editor of a PathList field: its rows, then the add button "line-add-" + key ("添加一行" /
// "Add a row"), in a column with 4 px gaps.
uikit::AnyElement render_path_list_field_editor(SettingsForm& form, const Json& field,
                                                uikit::Window& window,
                                                uikit::Context<SettingsForm>& cx);

}  // namespace qm

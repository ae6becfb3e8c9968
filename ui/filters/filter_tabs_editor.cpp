/*
 * Holds the category list being edited as rows of live input entities and turns that list into
 * JSON for saving and for change detection. Edits go through guarded operations that refuse to run
 * while the editor is locked, saving or composing text, then drop or set the undo notice, close
 * the popup and notify. A save is submitted to the shared CategorySaveState, awaited by a
 * coroutine holding only a weak handle, and ended in finish_editor_save, which moves the saved
 * baseline or links the editor to the kept failed save. Popup choices come back as deferred events
 * and are matched against the popup that is still open. Rows are addressed by key rather than
 * index, because positions change between an event and its handling.
 */
#include "ui/filters/filter_tabs_editor.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/config/records/clip_filter_items.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/util/text.h"
#include "core/util/uuid.h"
#include "ui/filters/category_bar_preview.h"
#include "ui/filters/category_tab_builder.h"
#include "ui/filters/category_types.h"
#include "ui/filters/failed_category_saves.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::Context;
using widgets::SearchInput;
using widgets::SearchInputEvent;

// Language codes as the editor stores them: 2 is English, 1 is whatever else resolves. Texts in
// this file test for 2, so another code would read as Chinese there.
std::uint8_t tabs_editor_current_language() {
    return process_resolved_ui_language() == UiLanguageCode::English ? 2 : 1;
}

// The name of a row that has none of its own; it serves both as the input's placeholder and as the
// fallback in row_display_name.
std::string tabs_editor_builtin_name(std::string_view type, std::uint32_t item_type,
                                     std::uint8_t language) {
    return category_name_text("", builtin_name_kind(type, static_cast<std::int32_t>(item_type)),
                              language);
}

// Background and border get alpha 0, so the input shows only its text, selection and caret over
// whatever the row paints.
void tabs_editor_color_input(SearchInput& input, const ThemeTokens& palette) {
    input.background_color = uikit::Rgba{0, 0, 0, 0};
    input.text_color = theme_color_hsla(palette.text);
    input.placeholder_color = theme_color_hsla(palette.text_muted);
    input.border_color = uikit::Rgba{0, 0, 0, 0};
    input.selection_color = theme_color_hsla(palette.tab_active);
    input.caret_color = theme_color_hsla(palette.accent);
    // The stored layout was made with the old colours. It is dropped here and wherever a
    // placeholder changes, so that the next one is built from the new values.
    input.last_layout.reset();
}

// Derives the state from both flags instead of taking it as an argument, so the end of a save does
// not unlock a locked editor. Callers must set the flag before calling. Rows kept in an undo
// notice are not reached, but they leave and re-enter the list only while the editor is editable.
void tabs_editor_set_read_only(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    const bool read_only = editor.locked || editor.saving;
    for (CategoryRow& row : editor.rows)
        row.name_input.update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
            widgets::set_input_read_only(input, read_only, icx);
        });
}

// Needed after a language change, and after an undo brings back rows whose placeholders were
// written in an earlier language. Typed names are not touched.
void tabs_editor_rewrite_placeholders(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    for (CategoryRow& row : editor.rows) {
        const std::string placeholder =
            tabs_editor_builtin_name(row.type, row.item_type, editor.language);
        row.name_input.update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
            input.placeholder = placeholder;
            input.last_layout.reset();
            icx.notify();
        });
    }
}

// Builds a complete row without adding it to the editor. Type and mask come from the resolved
// built-in entry, not from the arguments, so the row holds a key and mask that belong together.
CategoryRow tabs_editor_make_row(FilterTabsEditor& editor, std::string id, std::string_view type,
                                 std::int32_t item_type, std::string_view name,
                                 Context<FilterTabsEditor>& cx) {
    const BuiltinCategoryType& entry = resolve_builtin_category(type, item_type);
    const auto mask = static_cast<std::uint32_t>(entry.mask);
    uikit::Entity<SearchInput> input = new_row_name_input(editor, entry.key, mask, name, cx);
    // The row owns its subscription, so it travels with the row into an undo notice and back, and
    // the input goes on reporting after the undo.
    auto subscription =
        std::make_shared<uikit::Subscription>(cx.template subscribe<SearchInputEvent>(
            input, [](FilterTabsEditor& self, const uikit::Entity<SearchInput>&,
                      const SearchInputEvent& event, Context<FilterTabsEditor>& ecx) {
                // Typing gives up the pending undo: the notice describes the list as it was before
                // this edit.
                if (event.kind == SearchInputEvent::Kind::Changed) {
                    self.notice = EditorNotice{};
                    ecx.notify();
                } else if (event.kind == SearchInputEvent::Kind::Submit) {
                    save_categories(self, ecx);
                }
            }));
    uikit::App& app = cx.app();
    // The input's entity id becomes the row key. It stays the same through moves, removal and
    // undo, while rows rebuilt from JSON get new inputs and therefore new keys. The two bounds
    // cells start empty, and a popup cannot open on a row until its cell has been filled.
    return CategoryRow{input.id(),
                       std::move(id),
                       input,
                       std::string(entry.key),
                       mask,
                       uikit::FocusHandle(app),
                       uikit::FocusHandle(app),
                       uikit::FocusHandle(app),
                       std::make_shared<std::optional<uikit::Bounds>>(),
                       std::make_shared<std::optional<uikit::Bounds>>(),
                       std::move(subscription)};
}

// The Save form trims the name, while the other form keeps it as typed. With "Work " in the input,
// "Work" is written but the draft and the signature keep the trailing space. A blank name stays
// blank here; the built-in name is not filled in.
Json tabs_editor_row_object(const CategoryRow& row, CategoryJsonForm form, const uikit::App& app) {
    const std::string& typed = row.name_input.read(app).text();
    Json object = Json::object();
    object["id"] = row.id;
    object["displayName"] =
        form == CategoryJsonForm::Save ? std::string(trim_unicode(typed)) : typed;
    object["type"] = row.type;
    object["itemType"] = row.item_type;
    object["starType"] = 0;
    return object;
}

// The weak handle is a by-value parameter, so it lives in the coroutine frame without keeping the
// editor alive. If the editor is gone when the result arrives, the update has nothing to act on
// and its answer is ignored.
uikit::Task<void> tabs_editor_await_save(uikit::WeakEntity<FilterTabsEditor> self,
                                         std::uint64_t write_id, CategorySaveCompletion completion,
                                         uikit::AsyncApp& acx) {
    const CategorySaveResult result = co_await await_category_save_result(std::move(completion));
    (void)self.update(acx.app(), [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
        finish_editor_save(editor, write_id, result, cx);
    });
}

// Runs deferred, after the popup's event has been delivered. By then the editor may be gone or
// another popup may be open, hence the checks before anything is applied.
void apply_popup_event_in_window(const uikit::WeakEntity<FilterTabsEditor>& weak,
                                 uikit::EntityId from, const CategoryPopupOutcome& outcome,
                                 uikit::App& app) {
    const std::optional<uikit::Entity<FilterTabsEditor>> editor = weak.upgrade();
    if (!editor)
        return;
    const FilterTabsEditor& current = editor->read(app);
    // An event of a popup that was closed or replaced in the meantime must not act on the one open
    // now.
    if (!current.popup || current.popup->view.id() != from)
        return;
    // Copied out first, because apply_popup_event resets editor.popup and the handle stored in it.
    const uikit::AnyWindowHandle window = current.popup->window;
    // The window is entered first and the editor inside it, since moving the focus needs the
    // Window itself and not just its handle.
    const auto shown = window.update(app, [&](uikit::Window& w, uikit::App& a) {
        (void)weak.update(a, [&](FilterTabsEditor& self, Context<FilterTabsEditor>& cx) {
            apply_popup_event(self, from, outcome, w, cx);
        });
    });
    // Without its window the closed popup still goes, so that nothing keeps drawing it.
    if (!shown)
        (void)weak.update(app, [&](FilterTabsEditor& self, Context<FilterTabsEditor>& cx) {
            if (self.popup && self.popup->view.id() == from) {
                close_category_popup(self);
                cx.notify();
            }
        });
}

}  // namespace

// The reference points into the editor's own tokens, so it must not outlive the editor or a change
// of its tokens.
const ThemeTokens& editor_palette(const FilterTabsEditor& editor) {
    return editor.dark ? editor.tokens.themes.dark : editor.tokens.themes.light;
}

// ----- Rows

uikit::Entity<SearchInput> new_row_name_input(FilterTabsEditor& editor, std::string_view type,
                                              std::uint32_t item_type, std::string_view text,
                                              Context<FilterTabsEditor>& cx) {
    const std::string placeholder = tabs_editor_builtin_name(type, item_type, editor.language);
    const ThemeTokens& palette = editor_palette(editor);
    // tabs_editor_set_read_only reaches only the inputs already in editor.rows, so a new input has
    // to take over the current state by itself.
    const bool read_only = editor.locked || editor.saving;
    uikit::Entity<SearchInput> input = cx.app().make<SearchInput>([&](Context<SearchInput>&) {
        SearchInput made = widgets::new_search_input(cx.app());
        made.placeholder = placeholder;
        made.height = 30;
        made.font_size = 13;
        made.padding_x = 6;
        tabs_editor_color_input(made, palette);
        return made;
    });
    input.update(cx.app(), [&](SearchInput& made, Context<SearchInput>& icx) {
        widgets::set_input_text(made, text, icx);
        if (read_only)
            widgets::set_input_read_only(made, true, icx);
    });
    return input;
}

// Reads language, palette and read-only state from the editor but leaves editor.rows alone; the
// caller installs the result.
std::vector<CategoryRow> build_category_rows(const std::vector<Json>& items,
                                             FilterTabsEditor& editor,
                                             Context<FilterTabsEditor>& cx) {
    std::vector<CategoryRow> rows;
    rows.reserve(items.size());
    // The seeds are a temporary of this loop, so their ids can be moved into the rows.
    for (CategoryRowSeed& seed : category_row_seeds(items))
        rows.push_back(
            tabs_editor_make_row(editor, std::move(seed.id), seed.type, seed.mask, seed.name, cx));
    return rows;
}

// Trimming only decides whether a name was given. Three spaces yield the built-in name, while "
// Work" is returned with its leading space.
std::string row_display_name(const CategoryRow& row, std::uint8_t language, const uikit::App& app) {
    const std::string& typed = row.name_input.read(app).text();
    if (!trim_unicode(typed).empty())
        return typed;
    return tabs_editor_builtin_name(row.type, row.item_type, language);
}

// Array order is row order, so moving a row changes the text just as renaming it does. Selection,
// popup and notice are not part of it.
std::string category_rows_json(const FilterTabsEditor& editor, CategoryJsonForm form,
                               const uikit::App& app) {
    Json array = Json::array();
    for (const CategoryRow& row : editor.rows)
        array.push_back(tabs_editor_row_object(row, form, app));
    try {
        return array.dump();
    } catch (const Json::exception&) {
        return "[]";
    }
}

// Compares content rather than keeping a dirty flag, so an edit that is typed back by hand returns
// to Saved. Ids count too: removing a category and adding an equal one stays Unsaved, because the
// new row has a new id.
EditorStatus editor_status(const FilterTabsEditor& editor, const uikit::App& app) {
    if (editor.saving)
        return EditorStatus::Saving;
    return category_rows_json(editor, CategoryJsonForm::Signature, app) == editor.saved_signature
               ? EditorStatus::Saved
               : EditorStatus::Unsaved;
}

// While an input method composes in some row, that name is unfinished, so neither edits nor a save
// may use the list.
bool name_composing(const FilterTabsEditor& editor, const uikit::App& app) {
    return std::ranges::any_of(
        editor.rows, [&](const CategoryRow& row) { return row.name_input.read(app).composing(); });
}

// The common gate of the operations that change the list. Selecting a preview category does not
// pass through it.
bool editor_editable(const FilterTabsEditor& editor, const uikit::App& app) {
    return !editor.locked && !editor.saving && !name_composing(editor, app);
}

// The index holds only until the rows next change, so callers look it up right before use and keep
// the key in between.
std::optional<std::size_t> row_index(const FilterTabsEditor& editor, std::uint64_t key) {
    for (std::size_t i = 0; i < editor.rows.size(); ++i)
        if (editor.rows[i].key == key)
            return i;
    return std::nullopt;
}

// Four stops per row in row order, which apply_popup_event uses to find the neighbour of the
// control that opened a popup. The handle at position 4 * i + 2 is the type control of row i.
std::vector<uikit::FocusHandle> editor_focus_order(const FilterTabsEditor& editor,
                                                   const uikit::App& app) {
    std::vector<uikit::FocusHandle> order;
    order.reserve(editor.rows.size() * 4);
    for (const CategoryRow& row : editor.rows) {
        order.push_back(row.drag_focus);
        order.push_back(row.name_input.read(app).focus_handle);
        order.push_back(row.type_focus);
        order.push_back(row.more_focus);
    }
    return order;
}

// ----- Host calls

void set_locked(FilterTabsEditor& editor, bool locked, Context<FilterTabsEditor>& cx) {
    editor.locked = locked;
    // Must follow the assignment above, since the inputs' state is computed from the flag.
    tabs_editor_set_read_only(editor, cx);
    cx.notify();
}

// Colours are copied into the popup and the inputs, so changing editor.dark alone would leave them
// in the old theme. undo_last_change also calls this with the unchanged flag to recolour rows that
// were out of the list.
void apply_editor_theme(FilterTabsEditor& editor, bool dark, Context<FilterTabsEditor>& cx) {
    editor.dark = dark;
    const ThemeTokens& palette = editor_palette(editor);
    if (editor.popup)
        editor.popup->view.update(
            cx.app(), [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& pcx) {
                popup.palette = derive_settings_control_palette(palette);
                popup.text_color = theme_color_hsla(palette.text);
                pcx.notify();
            });
    for (CategoryRow& row : editor.rows)
        row.name_input.update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
            tabs_editor_color_input(input, palette);
            icx.notify();
        });
    cx.notify();
}

// Replaces the whole list and makes it the new saved baseline. A caller that does not want that,
// such as restore_default_categories, puts the old signature back afterwards. Locked or saving, it
// does nothing.
void replace_draft_rows(FilterTabsEditor& editor, const std::vector<Json>& items,
                        Context<FilterTabsEditor>& cx) {
    if (editor.locked || editor.saving)
        return;
    editor.save_error.reset();
    editor.failure_message.reset();
    // The old inputs stop reporting to this editor before the list is swapped.
    for (CategoryRow& row : editor.rows)
        row.input_subscription.reset();
    close_category_popup(editor);
    editor.notice = EditorNotice{};
    editor.drop_position = DropPosition::None;
    std::vector<CategoryRow> rows = build_category_rows(items, editor, cx);
    editor.rows = std::move(rows);
    // The old selection names a row that no longer exists, so the first new row is selected, or
    // none when the list is empty.
    editor.preview_selection =
        editor.rows.empty() ? std::nullopt : std::optional<std::uint64_t>(editor.rows.front().key);
    // Has to come after the rows are installed, because the signature is read from editor.rows and
    // not from the items passed in.
    editor.saved_signature = category_rows_json(editor, CategoryJsonForm::Signature, cx.app());
    cx.notify();
}

void close_category_popup(FilterTabsEditor& editor) {
    editor.popup.reset();
}

// ----- Operations

void add_category(FilterTabsEditor& editor, uikit::Window& window, Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()))
        return;
    close_category_popup(editor);
    editor.notice = EditorNotice{};
    // The empty name lets the placeholder show the built-in name. The row goes to the end and its
    // type control gets the focus, so that the type can be chosen next.
    editor.rows.push_back(tabs_editor_make_row(editor, new_uuid_hex(), "all", 1, "", cx));
    editor.rows.back().type_focus.focus(window);
    cx.notify();
}

// Replaces the draft only; nothing is saved. settle_failed_save runs before the rows are touched,
// so when it refuses, the draft is still complete.
void restore_default_categories(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()) || !settle_failed_save(editor, cx))
        return;
    // replace_draft_rows takes the list it builds as saved. The defaults have not been written
    // yet, so the earlier baseline must be kept and restored.
    const std::string kept_signature = editor.saved_signature;
    auto previous = std::make_shared<std::vector<CategoryRow>>(std::move(editor.rows));
    // With the list emptied, the loop in replace_draft_rows finds no rows whose subscriptions it
    // would drop. The rows set aside for the undo therefore keep theirs.
    editor.rows.clear();
    const std::optional<std::uint64_t> previous_selection = editor.preview_selection;

    const Json values = default_category_item_values();
    const std::vector<Json> defaults(values.begin(), values.end());
    replace_draft_rows(editor, defaults, cx);
    editor.saved_signature = kept_signature;
    // Set last, since replace_draft_rows clears the notice.
    editor.notice =
        EditorNotice{EditorNotice::DefaultsRestored{std::move(previous), previous_selection}};
    cx.notify();
}

// Takes back one restore of the defaults or one removal. The restored rows are the original
// entities, so their text and keys are as they were.
void undo_last_change(FilterTabsEditor& editor, uikit::Window& window,
                      Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()))
        return;
    // The notice is taken out before it is used, so its rows can be moved from and the same undo
    // cannot run twice.
    EditorNotice notice = std::exchange(editor.notice, EditorNotice{});
    if (notice.is_none())
        return;
    if (auto* restored = std::get_if<EditorNotice::DefaultsRestored>(&notice.value)) {
        editor.rows = std::move(*restored->rows);
        editor.preview_selection = restored->preview_selection;
    } else if (auto* removed = std::get_if<EditorNotice::Removed>(&notice.value)) {
        // Clamped so that the insertion stays within the list: index 3 with only two rows left
        // appends at 2.
        const std::size_t at = std::min(removed->index, editor.rows.size());
        editor.rows.insert(editor.rows.begin() + static_cast<std::ptrdiff_t>(at),
                           std::move(*removed->row));
        editor.rows[at].more_focus.focus(window);
    }
    // Rows kept in a notice missed language and theme changes made meanwhile, so both are applied
    // again to the whole list.
    tabs_editor_rewrite_placeholders(editor, cx);
    apply_editor_theme(editor, editor.dark, cx);
    close_category_popup(editor);
    cx.notify();
}

// Gives up the session's kept failed save before reporting Cancelled, and does not report it when
// that save may not be discarded. The rows themselves are left as they are.
void cancel_editing(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()) || !settle_failed_save(editor, cx))
        return;
    close_category_popup(editor);
    cx.emit(FilterTabsEditorEvent::Cancelled);
    cx.notify();
}

// to_index is the position the row has afterwards, counted without the row itself. Moving A from 0
// to 2 in A B C D first leaves B C D and then gives B C A D.
void move_category_row(FilterTabsEditor& editor, std::uint64_t key, std::size_t to_index,
                       Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()) || to_index >= editor.rows.size())
        return;
    const std::optional<std::size_t> from = row_index(editor, key);
    if (!from)
        return;
    // Moving a row to its own place keeps the undo notice, because nothing changed.
    if (*from != to_index) {
        CategoryRow row = std::move(editor.rows[*from]);
        editor.rows.erase(editor.rows.begin() + static_cast<std::ptrdiff_t>(*from));
        editor.rows.insert(editor.rows.begin() + static_cast<std::ptrdiff_t>(to_index),
                           std::move(row));
        editor.notice = EditorNotice{};
    }
    close_category_popup(editor);
    editor.drop_position = DropPosition::None;
    cx.notify();
}

// The last row cannot be removed, so the list never becomes empty here and there is always a
// neighbour for the focus.
void remove_category_row(FilterTabsEditor& editor, std::uint64_t key, uikit::Window& window,
                         Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()) || editor.rows.size() < 2)
        return;
    const std::optional<std::size_t> index = row_index(editor, key);
    if (!index)
        return;
    // The row moves into the notice with its input and subscription, so an undo can put the same
    // row back.
    auto removed = std::make_shared<CategoryRow>(std::move(editor.rows[*index]));
    editor.rows.erase(editor.rows.begin() + static_cast<std::ptrdiff_t>(*index));
    editor.notice = EditorNotice{EditorNotice::Removed{std::move(removed), *index}};
    close_category_popup(editor);
    editor.drop_position = DropPosition::None;
    // The row that followed takes the place of the removed one, or the new last row does. Removing
    // index 2 of three rows leaves two, so next is 1.
    const std::size_t next = std::min(*index, editor.rows.size() - 1);
    if (editor.preview_selection == key)
        editor.preview_selection = editor.rows[next].key;
    editor.rows[next].more_focus.focus(window);
    cx.notify();
}

// Only type, mask and placeholder change. A typed name stays, while a blank one now shows the new
// type's name.
void set_row_type(FilterTabsEditor& editor, std::size_t row_index_value, std::size_t type_index,
                  Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()) || row_index_value >= editor.rows.size() ||
        type_index >= kBuiltinCategoryTypeCount)
        return;
    const BuiltinCategoryType& entry = builtin_category_types()[type_index];
    CategoryRow& row = editor.rows[row_index_value];
    row.type = std::string(entry.key);
    row.item_type = static_cast<std::uint32_t>(entry.mask);
    const std::string placeholder =
        tabs_editor_builtin_name(row.type, row.item_type, editor.language);
    row.name_input.update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
        input.placeholder = placeholder;
        input.last_layout.reset();
        icx.notify();
    });
    editor.notice = EditorNotice{};
    close_category_popup(editor);
    cx.notify();
}

// Not gated by editor_editable: the selection is not part of the saved list, so it may change
// while the editor is locked or saving.
void select_preview_category(FilterTabsEditor& editor, std::uint64_t key,
                             Context<FilterTabsEditor>& cx) {
    editor.preview_selection = key;
    close_category_popup(editor);
    cx.notify();
}

// Returns true only when the row really moved, so the caller can tell a used key from one to pass
// on. Alt with "up" on the first row gives false.
bool move_row_by_key(FilterTabsEditor& editor, std::uint64_t key, bool alt, std::string_view name,
                     Context<FilterTabsEditor>& cx) {
    if (!alt || (name != "up" && name != "down") || !editor_editable(editor, cx.app()))
        return false;
    const std::optional<std::size_t> index = row_index(editor, key);
    if (!index)
        return false;
    if (name == "up" && *index > 0) {
        move_category_row(editor, key, *index - 1, cx);
        return true;
    }
    if (name == "down" && *index + 1 < editor.rows.size()) {
        move_category_row(editor, key, *index + 1, cx);
        return true;
    }
    return false;
}

void update_drop_indicator(FilterTabsEditor& editor, std::uint64_t key, uikit::Point pointer,
                           uikit::Bounds row_bounds, Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()) || !row_bounds.contains(pointer) ||
        !row_index(editor, key))
        return;
    // The row's middle decides the side. With top 100 and height 30, a pointer at 114 means Before
    // and one at 115 means After.
    const bool before = pointer.y < row_bounds.top() + row_bounds.size.height / 2;
    const DropPosition position = before ? DropPosition::Before : DropPosition::After;
    // Pointer moves come in quick succession, so a redraw is requested only when the target or the
    // side changes.
    if (editor.drop_position == DropPosition::None || editor.drop_target != key ||
        editor.drop_position != position) {
        editor.drop_target = key;
        editor.drop_position = position;
        cx.notify();
    }
}

void drop_category_row(FilterTabsEditor& editor, std::uint64_t target_key,
                       const CategoryRowDrag& drag, Context<FilterTabsEditor>& cx) {
    // Another editor's rows can be dragged over this one, and their keys mean nothing in this
    // list.
    if (drag.editor != cx.entity().id() || !editor_editable(editor, cx.app()))
        return;
    const std::optional<std::size_t> dragged = row_index(editor, drag.row_key);
    const std::optional<std::size_t> target = row_index(editor, target_key);
    if (!dragged || !target)
        return;
    // The side counts only if the indicator was last set for this very target; otherwise the row
    // is dropped before it.
    const std::size_t after =
        editor.drop_target == target_key && editor.drop_position == DropPosition::After ? 1 : 0;
    editor.drop_position = DropPosition::None;
    // p is a gap in the list as it stands with the dragged row still in it. Taking out a row above
    // the gap shifts it up by one: in A B C D, A dropped after C has p = 3 and moves to 2, giving
    // B C A D, while D dropped before B has p = 1 and stays at 1. A gap at the very end always
    // lies after the dragged row, so the index stays in range.
    const std::size_t p = *target + after;
    move_category_row(editor, drag.row_key, *dragged < p ? p - 1 : p, cx);
}

void cancel_row_drag(FilterTabsEditor& editor, uikit::Window&, Context<FilterTabsEditor>& cx) {
    // Without a drag there is nothing to cancel, and the indicator is left to
    // apply_render_adjustments.
    if (!cx.app().has_active_drag())
        return;
    editor.drop_position = DropPosition::None;
    cx.app().active_drag().reset();
    cx.notify();
}

void track_width(FilterTabsEditor& editor, float width, Context<FilterTabsEditor>& cx) {
    // Compared with the stored width, so rounding noise in the layout does not cause redraws: from
    // 300, 300.4 is ignored and 300.6 is taken. Slow drift still counts once it adds up to more
    // than half a unit.
    if (std::abs(width - editor.width) > 0.5F) {
        editor.width = width;
        cx.notify();
    }
}

void apply_render_adjustments(FilterTabsEditor& editor, uikit::Window&,
                              Context<FilterTabsEditor>& cx) {
    const std::uint8_t language = tabs_editor_current_language();
    // A popup's labels are fixed when it is built, so it is closed rather than translated. The
    // placeholders can be rewritten in place.
    if (language != editor.language) {
        editor.language = language;
        close_category_popup(editor);
        tabs_editor_rewrite_placeholders(editor, cx);
    }
    // A drag may end outside the rows, where no drop reaches this editor; the leftover indicator
    // is cleared here.
    if (!cx.app().has_active_drag())
        editor.drop_position = DropPosition::None;
}

// ----- Popups

std::optional<std::vector<CategoryPopupItem>> category_popup_items(const FilterTabsEditor& editor,
                                                                   std::uint64_t target,
                                                                   CategoryPopupKind kind,
                                                                   uikit::Window& window,
                                                                   const uikit::App& app) {
    const bool english = editor.language == 2;
    // Answered before the row lookup, because this popup belongs to the preview bar and its target
    // need not be a row.
    if (kind == CategoryPopupKind::PreviewOverflow)
        return preview_overflow_items(editor, window, app);
    const std::optional<std::size_t> index = row_index(editor, target);
    if (!index)
        return std::nullopt;
    std::vector<CategoryPopupItem> items;
    if (kind == CategoryPopupKind::ContentType) {
        // The entry's key is the item's value, which apply_popup_event later turns back into an
        // index in the same table.
        for (const BuiltinCategoryType& entry : builtin_category_types()) {
            std::string description;
            if (entry.key == "text")
                description = english ? "Includes plain and rich text" : "包含纯文本与富文本";
            else if (entry.key == "plaintext")
                description = english ? "Only plain text items" : "仅显示普通文本条目";
            else if (entry.key == "richtext")
                description = english ? "Formatted text (HTML and QQ rich text)"
                                      : "带格式的文本（HTML、QQ 富文本）";
            items.push_back(CategoryPopupItem{
                std::string(entry.key), std::string(english ? entry.label_en : entry.label_zh),
                std::move(description)});
        }
        return items;
    }
    // The conditions mirror the limits of move_category_row and remove_category_row, so no entry
    // is offered that would do nothing. Of three rows, the first gets "down" and "remove" and the
    // middle one gets all three.
    if (*index > 0)
        items.push_back({"up", english ? "Move up" : "上移", ""});
    if (*index + 1 < editor.rows.size())
        items.push_back({"down", english ? "Move down" : "下移", ""});
    if (editor.rows.size() >= 2)
        items.push_back({"remove", english ? "Remove category" : "移除分类",
                         english ? "Clipboard items are kept" : "保留剪贴板内容"});
    return items;
}

void toggle_category_popup(FilterTabsEditor& editor, std::uint64_t target, CategoryPopupKind kind,
                           uikit::Window& window, Context<FilterTabsEditor>& cx) {
    if (!editor_editable(editor, cx.app()))
        return;
    // The same control closes its popup again. A different kind or target goes on and replaces the
    // open popup below.
    if (editor.popup && editor.popup->kind == kind && editor.popup->target == target) {
        close_category_popup(editor);
        cx.notify();
        return;
    }
    std::optional<std::vector<CategoryPopupItem>> items =
        category_popup_items(editor, target, kind, window, cx.app());
    if (!items)
        return;
    AnchorCell anchor;
    std::optional<uikit::FocusHandle> return_focus;
    std::string selected;
    if (kind == CategoryPopupKind::PreviewOverflow) {
        anchor = editor.preview_more_anchor;
        return_focus = editor.preview_more_focus;
    } else {
        // The lookup cannot fail: for these kinds the item list exists only if the row was found,
        // and the rows have not changed since.
        const CategoryRow& row = editor.rows[*row_index(editor, target)];
        anchor = kind == CategoryPopupKind::ContentType ? row.type_anchor : row.more_anchor;
        return_focus = kind == CategoryPopupKind::ContentType ? row.type_focus : row.more_focus;
        if (kind == CategoryPopupKind::ContentType)
            selected = row.type;
    }
    // The popup is placed against the control's bounds. Until those are recorded it cannot open,
    // and a popup already open stays.
    if (!anchor || !anchor->has_value() || !return_focus)
        return;
    std::vector<widgets::ChoiceItem> choices;
    choices.reserve(items->size());
    for (CategoryPopupItem& item : *items)
        choices.push_back(widgets::ChoiceItem{
            std::move(item.value), std::move(item.label),
            item.description.empty() ? std::nullopt
                                     : std::optional<std::string>(std::move(item.description))});
    const ThemeTokens& palette = editor_palette(editor);
    // Indexed by the numeric value of the kind, so the order must follow the enum, and a new kind
    // needs its own entry.
    static constexpr std::array<std::string_view, 3> kPopupIds{"tab-type-menu", "tab-row-menu",
                                                               "tab-preview-menu"};
    uikit::Entity<widgets::ChoicePopup> view = widgets::new_settings_choice_popup(
        std::string(kPopupIds[static_cast<std::size_t>(kind)]), selected, std::move(choices),
        theme_color_hsla(palette.text), derive_settings_control_palette(palette), **anchor,
        cx.app());
    // The old popup goes only now, after every check has passed and its successor exists.
    close_category_popup(editor);
    auto subscription =
        std::make_shared<uikit::Subscription>(cx.template subscribe<widgets::ChoicePopupEvent>(
            view, [](FilterTabsEditor&, const uikit::Entity<widgets::ChoicePopup>& from,
                     const widgets::ChoicePopupEvent& event, Context<FilterTabsEditor>& ecx) {
                CategoryPopupOutcome outcome;
                if (event.kind == widgets::ChoicePopupEvent::Kind::Chosen)
                    outcome.value = event.value;
                else
                    outcome.navigation = static_cast<std::uint8_t>(event.navigation);
                // The popup's event carries no window; the focus moves on the window that
                // shows the editor once this update ends.
                ecx.app().defer([weak = ecx.weak_entity(), id = from.id(),
                                 outcome = std::move(outcome)](uikit::App& app) {
                    apply_popup_event_in_window(weak, id, outcome, app);
                });
            }));
    // The window handle is kept because the popup's event does not bring one, and return_focus
    // because the focus goes back to the control that opened it.
    editor.popup =
        CategoryPopup{view, std::move(subscription), target, kind, *return_focus, window.handle()};
    cx.notify();
}

void apply_popup_event(FilterTabsEditor& editor, uikit::EntityId from,
                       const CategoryPopupOutcome& outcome, uikit::Window& window,
                       Context<FilterTabsEditor>& cx) {
    // Checked again although the deferred caller has matched the popup, since a save or a lock may
    // have begun since the choice.
    if (editor.locked || editor.saving || !editor.popup || editor.popup->view.id() != from)
        return;
    // Moved out before closing, as kind, target and return focus are needed after editor.popup has
    // been reset.
    const CategoryPopup popup = std::move(*editor.popup);
    close_category_popup(editor);
    // The focus goes back for a choice and for navigation codes 0 to 2; with a higher code it
    // stays where it is. It comes before the action, so that remove_category_row can then move it
    // on to the neighbouring row.
    if (outcome.value || outcome.navigation <= 2)
        popup.return_focus.focus(window);
    if (outcome.value) {
        const std::string& value = *outcome.value;
        if (popup.kind == CategoryPopupKind::RowActions) {
            // Looked up anew from the key, because the index known when the popup opened may no
            // longer be right.
            const std::optional<std::size_t> index = row_index(editor, popup.target);
            if (value == "remove") {
                remove_category_row(editor, popup.target, window, cx);
            } else if (index && value == "up" && *index > 0) {
                move_category_row(editor, popup.target, *index - 1, cx);
            } else if (index && value == "down" && *index + 1 < editor.rows.size()) {
                move_category_row(editor, popup.target, *index + 1, cx);
            }
        } else if (popup.kind == CategoryPopupKind::ContentType) {
            const auto types = builtin_category_types();
            for (std::size_t t = 0; t < types.size(); ++t) {
                if (types[t].key != value)
                    continue;
                if (const std::optional<std::size_t> index = row_index(editor, popup.target))
                    set_row_type(editor, *index, t, cx);
                break;
            }
        } else {
            // The preview popup's values are row keys in decimal. The whole text has to parse, so
            // "12x" is refused, and the key must still name a row.
            std::uint64_t key = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), key);
            if (error == std::errc() && end == value.data() + value.size() &&
                row_index(editor, key))
                editor.preview_selection = key;
        }
    } else if (outcome.navigation <= 1) {
        // Codes 0 and 1 step to the next and the previous control, as if the focus had never left
        // the opener. With two rows there are eight stops: forward from 2 goes to 3, while forward
        // from 7 or backward from 0 leaves the rows. The preview bar's control is not in this
        // list, so from there the window picks the neighbour of the focus just restored.
        const std::vector<uikit::FocusHandle> order = editor_focus_order(editor, cx.app());
        const auto at = std::ranges::find(order, popup.return_focus);
        const bool forward = outcome.navigation == 0;
        if (at == order.end() || (forward && at + 1 == order.end()) ||
            (!forward && at == order.begin())) {
            if (forward)
                window.focus_next();
            else
                window.focus_prev();
        } else {
            (forward ? *(at + 1) : *(at - 1)).focus(window);
        }
    }
    cx.notify();
}

// ----- Saving

void save_categories(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    if (editor.saving || editor.locked)
        return;
    // Unlike the other operations, a save refused for composing text says so, because the user
    // asked for it and would otherwise see nothing happen.
    if (name_composing(editor, cx.app())) {
        editor.save_error =
            std::string(editor.language == 2 ? "Finish composing text before saving categories."
                                             : "请先完成输入法组合，再保存分类。");
        cx.notify();
        return;
    }
    // Both forms are taken from the same rows at once: the trimmed text to be written, and the
    // names as typed to be kept as the draft. The data root is recorded so that a recovery can
    // check where the save belongs.
    CategorySaveRequest request{category_rows_json(editor, CategoryJsonForm::Save, cx.app()),
                                category_rows_json(editor, CategoryJsonForm::Signature, cx.app()),
                                read_data_root_text(*editor.host)};
    // A draft recovered from a failed save is written through that save's own writer; otherwise
    // one is made for the current host.
    CategorySaveWriter writer = editor.writer ? editor.writer : filter_items_writer(editor.host);
    // With a linked failed save this is a replacement of exactly that write id; otherwise it is a
    // new save of the session, with 0 as an unused id.
    auto accepted = submit_category_save(cx.app(), *editor.save_state, editor.session_key,
                                         editor.failed_save.has_value(),
                                         editor.failed_save ? editor.failed_save->write_id : 0,
                                         std::move(writer), std::move(request));
    // On a refusal the editor stays editable and keeps its link to the failed save, so the user
    // can try again.
    if (!accepted) {
        editor.save_error = accepted.error();
        cx.notify();
        return;
    }
    // Set before the inputs are updated, since tabs_editor_set_read_only reads it. From here until
    // finish_editor_save the rows cannot change.
    editor.saving = true;
    close_category_popup(editor);
    editor.drop_position = DropPosition::None;
    tabs_editor_set_read_only(editor, cx);
    editor.save_error.reset();
    editor.failure_message.reset();
    cx.notify();
    cx.spawn([write_id = accepted->write_id, completion = std::move(accepted->completion)](
                 uikit::WeakEntity<FilterTabsEditor> self,
                 uikit::AsyncApp& acx) mutable -> uikit::Task<void> {
          // The lambda is not a coroutine itself. It moves its captures into the parameters of
          // one, whose frame holds them until the save ends, so nothing refers back to the lambda.
          return tabs_editor_await_save(std::move(self), write_id, std::move(completion), acx);
      }).detach();
}

// Ends what save_categories began, on success and on failure alike. Without it the editor would
// stay read-only.
void finish_editor_save(FilterTabsEditor& editor, std::uint64_t write_id,
                        const CategorySaveResult& result, Context<FilterTabsEditor>& cx) {
    editor.saving = false;
    tabs_editor_set_read_only(editor, cx);
    if (result) {
        // The rows were frozen during the save, so reading them now gives the content that was
        // submitted. The signature uses the typed names, so a trailing space trimmed on writing
        // does not show as unsaved.
        editor.saved_signature = category_rows_json(editor, CategoryJsonForm::Signature, cx.app());
        editor.notice = EditorNotice{};
        editor.failed_save.reset();
        cx.emit(FilterTabsEditorEvent::Saved);
    } else {
        // The link lets the next save replace this kept one, and lets settle_failed_save recognise
        // it as the one the user has seen.
        editor.failed_save = FailedSaveLink{write_id};
        editor.failure_message = result.error();
        editor.save_error = result.error();
    }
    cx.notify();
}

// ----- Drafts and failed saves

void reload_draft_from_host(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    // While a failure is shown, the draft holds edits that were not stored, and reloading the
    // host's list would lose them.
    if (editor.locked || editor.saving || editor.failure_message)
        return;
    const Json stored = editor.host->stored_filter_items();
    std::vector<Json> items;
    // Stored data that is not an array counts as an empty list.
    if (stored.is_array())
        items.assign(stored.begin(), stored.end());
    replace_draft_rows(editor, items, cx);
}

std::optional<std::string> recover_failed_save_into_editor(FilterTabsEditor& editor,
                                                           std::uint64_t write_id,
                                                           Context<FilterTabsEditor>& cx) {
    // Returns none on success and otherwise the text to show. Each refusal comes before
    // replace_draft_rows, so the current draft is then untouched.
    const bool english = editor.language == 2;
    if (editor.locked || editor.saving || name_composing(editor, cx.app()))
        return std::string(english ? "Finish the current input or save before restoring a "
                                     "category draft."
                                   : "请先完成当前输入或保存，再恢复分类草稿。");
    auto failed = get_failed_category_save(*editor.save_state, write_id);
    if (!failed)
        return failed.error();
    // The kept writer belongs to the data root the save was made for, so the draft must not be
    // continued in an editor of another one.
    if (failed->data_root_text != read_data_root_text(*editor.host))
        return std::string(english ? "The failed category save belongs to another data root. "
                                     "The current draft was not replaced."
                                   : "失败分类保存属于另一数据目录，未覆盖当前草稿。");
    // The reader's own text when the kept draft is no JSON array.
    std::vector<Json> items;
    try {
        items = Json::parse(failed->draft_text).get<std::vector<Json>>();
    } catch (const Json::exception& error) {
        return std::string(error.what());
    }
    replace_draft_rows(editor, items, cx);
    // The editor takes over the failed save's session, so that a retry replaces the kept save and
    // settle_failed_save finds it under this key. These fields are set after replace_draft_rows,
    // which would clear both error texts.
    editor.session_key = failed->session_key;
    editor.writer = failed->writer;
    editor.failed_save = FailedSaveLink{failed->write_id};
    editor.save_error = failed->error;
    editor.failure_message = failed->error;
    cx.notify();
    return std::nullopt;
}

// Discards the session's kept failed save before the draft is given up, and returns whether the
// caller may go on. With nothing kept it just clears the editor's own failure state and returns
// true.
bool settle_failed_save(FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
    if (editor.locked || editor.saving)
        return false;
    {
        CategorySaveState& state = *editor.save_state;
        // One lock covers the checks and the erase, so that no other holder of the mutex can put a
        // newer save in between them.
        std::lock_guard lock(state.mutex);
        // The outcome of a running save is still open, so there is nothing yet that could be
        // settled.
        if (state.in_flight.contains(editor.session_key)) {
            editor.save_error =
                category_save_text("分类仍在保存中。", "Category save is still pending.");
            cx.notify();
            return false;
        }
        const auto found = state.failed.find(editor.session_key);
        if (found != state.failed.end()) {
            // Only the failure this editor knows may be dropped. If it is linked to write 7 and
            // write 9 is kept, or it has no link at all, the kept draft is newer to the user and
            // stays.
            if (!editor.failed_save || editor.failed_save->write_id != found->second.write_id) {
                editor.save_error = std::string(
                    editor.language == 2
                        ? "The failed category save changed. Its newer draft was not discarded."
                        : "失败分类保存已更新，未放弃较新的草稿。");
                cx.notify();
                return false;
            }
            state.failed.erase(found);
        }
    }
    editor.failure_message.reset();
    editor.save_error.reset();
    // The recovered writer goes with the failed save; the next save makes one from the host.
    editor.writer = nullptr;
    editor.failed_save.reset();
    return true;
}

// ----- Creation

uikit::Entity<FilterTabsEditor> new_filter_tabs_editor(uikit::App& app,
                                                       std::shared_ptr<const CategoryTabsHost> host,
                                                       const DesignTokens& tokens, bool dark) {
    return new_filter_tabs_editor(app, std::move(host), tokens, dark, category_save_state());
}

uikit::Entity<FilterTabsEditor> new_filter_tabs_editor(
    uikit::App& app, std::shared_ptr<const CategoryTabsHost> host, const DesignTokens& tokens,
    bool dark, std::shared_ptr<CategorySaveState> save_state) {
    uikit::Entity<FilterTabsEditor> editor =
        app.make<FilterTabsEditor>([&](Context<FilterTabsEditor>&) {
            FilterTabsEditor made;
            made.tokens = tokens;
            made.dark = dark;
            made.host = std::move(host);
            made.language = tabs_editor_current_language();
            // Each editor gets a session key of its own, under which its saves are kept apart in
            // the shared state, until a recovery replaces it.
            made.session_key = next_category_session_key();
            made.save_state = std::move(save_state);
            made.preview_more_anchor = std::make_shared<std::optional<uikit::Bounds>>();
            made.preview_more_focus.emplace(app);
            return made;
        });
    // The rows are loaded in a second step, because they subscribe through the context of the
    // editor entity, which has to exist first.
    editor.update(app, [](FilterTabsEditor& made, Context<FilterTabsEditor>& cx) {
        reload_draft_from_host(made, cx);
    });
    return editor;
}

}  // namespace qm

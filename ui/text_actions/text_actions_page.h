#pragma once
// The text-actions page: one entity that any window can host (the settings window shows it for
// its "textAction" category). It lists the host's text actions, lets the user add, edit,
// retype and delete them, and saves through the host's text-action write handlers on the
// background executor. This header holds the page's model and every operation on it; the list
// and the editor form are drawn by text_actions_view.cpp and text_action_form.cpp, the submit
// and its checks are in text_action_validation.cpp, the save and the delete in
// text_action_persistence.cpp.
//
// Threads: everything here runs on the UI thread, except the bodies of a load, a save and a
// delete (`fetch_text_actions_catalog`, `save_text_action_task`, `delete_text_action_task`),
// which run on the background executor with the page's typed host and copies of their inputs.
// Every task holds the page weakly, and every result is tied to what started it: a load to its
// generation, a save to the draft's generation and edit count. A result for older state is
// dropped; a result that arrives after the page is gone does nothing (the host's change stands).
//
// Guards: an operation refused by a guard (a composition under way in any of the page's inputs,
// a save or a delete running, no draft) does nothing and shows nothing.
//
// Texts exist in Chinese and English and are chosen by the process's resolved UI language at
// the moment they are made; the host's error texts are shown as the host gives them.
//
// A delete shifts the positions of the actions after it, so the page counts as deleting until
// the list reloaded after a successful delete has arrived: the list's buttons stay disabled, and
// a route that asks for an action waits (as one that arrives during a load does). A draft or a
// delete target taken from the old list would name the action that moved into its place.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/text_actions/text_actions_host.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/focus.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// ----- Texts

// Route: an id that names no listed action.
inline constexpr std::string_view kTextActionNotFoundChinese = "未找到该文本操作";
inline constexpr std::string_view kTextActionNotFoundEnglish = "Text action not found.";
// Submit checks.
inline constexpr std::string_view kTextActionTitleRequiredChinese = "请填写标题";
inline constexpr std::string_view kTextActionTitleRequiredEnglish = "Enter a title.";
inline constexpr std::string_view kTextActionDelayInvalidChinese = "输入延迟需要填写 0–100 的整数";
inline constexpr std::string_view kTextActionDelayInvalidEnglish =
    "Input delay must be an integer from 0 to 100.";
// Save and delete outcomes.
inline constexpr std::string_view kTextActionSavedChinese = "已保存";
inline constexpr std::string_view kTextActionSavedEnglish = "Saved.";
inline constexpr std::string_view kTextActionNewerEditsChinese =
    "已保存提交时的内容；新的修改尚未保存。";
inline constexpr std::string_view kTextActionNewerEditsEnglish =
    "Submitted content saved; newer changes are still unsaved.";
inline constexpr std::string_view kTextActionDeletedChinese = "已删除";
inline constexpr std::string_view kTextActionDeletedEnglish = "Deleted.";

// The page's own messages. A notice or a draft error that is one of them is made again in the UI
// language whenever the page is drawn, so that a switch of the language reaches it; any other
// text (the host's, the run's) is shown as it was given.
enum class TextActionMessage : std::uint8_t {
    None = 0,
    NotFound,
    TitleRequired,
    DelayInvalid,
    Saved,
    NewerEdits,
    Deleted,
    EmptyFindText,
};

// The message in the UI language; empty for None.
std::string text_action_message_text(TextActionMessage message);

// ----- Field keys and input metrics

// A field key names a member of the draft's value ("title"), or, after this prefix, a member
// of the value's "data" object ("data:Pattern").
inline constexpr std::string_view kDraftDataKeyPrefix = "data:";
// The single-line inputs' height, and the text size and horizontal padding of every input.
inline constexpr float kDraftLineInputHeight = 30;
inline constexpr float kDraftInputTextSize = 13;
inline constexpr float kDraftInputPadding = 8;

// ----- Route

// What a route asks the page to open: a new action, or the listed action with this id text.
struct TextActionSelection {
    enum class Kind : std::uint8_t { NewAction, ActionId };
    Kind kind = Kind::NewAction;
    std::string id;  // ActionId only: the decoded id text (may be empty)

    bool operator==(const TextActionSelection&) const = default;
};

// The request of a route text ("textaction?actionId=3", "textaction?create=1"): only the query
// is read (after the first "?", up to the first "#"). Pairs split at "&", each at its first
// "=" (pairs without one are skipped; keys as written). The first "actionId" pair wins, its
// value form-decoded ("+" a space, "%" and two hex digits that byte) and read as UTF-8 with
// malformed sequences as U+FFFD; else a "create" pair whose raw value is exactly "1"; else none.
std::optional<TextActionSelection> parse_text_actions_route(std::string_view route);

// ----- Model

// The page message above the list.
struct TextActionNotice {
    enum class Level : std::uint8_t { Info = 0, Error = 1 };
    Level level = Level::Info;
    std::string text;
    // Which of the page's own messages `text` is (None: a text given from outside).
    TextActionMessage message = TextActionMessage::None;

    bool operator==(const TextActionNotice&) const = default;
};

// The action being added or edited.
struct TextActionDraft {
    // The action as edited, keys in this order: id (null for a new action, else the entry's
    // id), title, description, group, type, simulate, simulateDelay, data.
    Json value = Json::object();
    // The validation or save message at the top of the form, and which of the page's own
    // messages it is (None: a text given from outside).
    std::optional<std::string> error;
    TextActionMessage error_message = TextActionMessage::None;
    // The data object each type had when the user left it (starts with the opened type).
    std::map<std::string, Json> data_by_type;
    // The page's open counter when this draft was opened.
    std::uint64_t generation = 0;
    // +1 per field edit and per type change.
    std::uint64_t edit_count = 0;
    // The last valid input delay (0 to 100).
    std::uint32_t delay = 0;
    // A save of this draft is under way.
    bool saving = false;
};

struct TextActionsPage {
    // The hosting window's design tokens (the input colours come from their themes) and the
    // theme in use.
    DesignTokens tokens;
    bool dark = false;
    // What the page asks of the host, shared with every load, save and delete.
    std::shared_ptr<const TextActionsHost> host;

    // The catalogue as last loaded: action views (each with its position as a string "id"),
    // the action types {id, label, needInput}, the built-in operations and the regex options
    // {id, label}.
    std::vector<Json> actions;
    std::vector<Json> types;
    std::vector<Json> internal_types;
    std::vector<Json> regex_options;

    // "all", "ungrouped" or a group name.
    std::string group_filter = "all";
    std::optional<TextActionNotice> notice;
    // While present the page shows the editor form instead of the list.
    std::optional<TextActionDraft> draft;
    // A route's request waiting for the list, and the one last taken from it.
    std::optional<TextActionSelection> pending_selection;
    std::optional<TextActionSelection> routed_selection;
    // The action entry whose deletion awaits confirmation.
    std::optional<Json> delete_target;

    // The draft's inputs by field key, and one event subscription per input.
    std::map<std::string, uikit::Entity<widgets::SearchInput>> line_inputs;
    std::map<std::string, uikit::Entity<widgets::MultilineInput>> multiline_inputs;
    std::vector<uikit::Subscription> input_subscriptions;
    // The field key whose input the next render of the hosting window gives the keyboard focus
    // (`focus_pending_text_action_input`): "title" when a draft opens.
    std::optional<std::string> pending_focus_key;
    // The focus ids of the inputs that left the form since that render (dropped by a type
    // change, or the delay input hidden by switching simulated input off), with their field
    // keys: when the window's focus is one of them, it moves to the drawn input of the same key,
    // else to the title input.
    std::vector<std::pair<uikit::FocusId, std::string>> left_input_focus;

    std::uint64_t load_generation = 0;
    std::uint64_t open_counter = 0;
    bool loaded = false;
    bool loading = false;
    // A delete is under way, or has succeeded and the list that shows its outcome is still
    // loading (`delete_reload_pending`): until then the listed ids are those from before the
    // delete, and a click on one of them would name the action that moved into its place.
    bool deleting = false;
    bool delete_reload_pending = false;

    // The page's view (text_actions_view.cpp).
    uikit::AnyElement render(uikit::Window& window, uikit::Context<TextActionsPage>& cx);
};

using TextActionsPageContext = uikit::Context<TextActionsPage>;

// ----- Called by the hosting window

// A new page with the initial model; starts the first load.
uikit::Entity<TextActionsPage> new_text_actions_page(uikit::App& app,
                                                     std::shared_ptr<const TextActionsHost> host,
                                                     DesignTokens tokens, bool dark);

// Takes a route's request (`parse_text_actions_route`). No request clears the pending and the
// routed selection. The request the routed selection already holds does nothing (a repeated
// route does not reset the editor); any other becomes the pending selection and is applied at
// once, or at the end of the running load or delete.
void apply_text_actions_route(TextActionsPage& page, std::string_view route,
                              TextActionsPageContext& cx);

// Switches the theme: stores the flag and recolours every input from the page's tokens.
void apply_text_actions_theme(TextActionsPage& page, bool dark, TextActionsPageContext& cx);

// Moves the keyboard focus to the input of the pending focus key when one is set; else, when
// the window's focus is on an input that left the form since the last call, to the drawn input
// of that field (the title input when the form no longer shows one). A focus elsewhere stays.
// The page's render calls it first.
void focus_pending_text_action_input(TextActionsPage& page, uikit::Window& window, uikit::App& app);

// ----- Called by the views and the page's tasks

// The notice and the draft error that are the page's own messages, made again in the UI
// language (the page's render calls it first).
void renew_text_action_messages(TextActionsPage& page);
// Sets the notice, or the draft's error, to one of the page's own messages.
void set_text_action_notice(TextActionsPage& page, TextActionNotice::Level level,
                            TextActionMessage message);
void set_text_action_draft_error(TextActionDraft& draft, TextActionMessage message);

// The theme in use.
const ThemeTokens& text_actions_theme(const TextActionsPage& page);

// Whether any of the page's inputs has an input-method composition under way.
bool text_action_inputs_composing(const TextActionsPage& page, const uikit::App& app);

// The page is in the middle of something that must not be disturbed: a delete or a save of the
// open edit in flight, or one of its inputs composing.
bool text_actions_page_busy(const TextActionsPage& page, const uikit::App& app);

// Starts a load of the catalogue (a new generation; the older loads' results are dropped).
void reload_text_actions(TextActionsPage& page, TextActionsPageContext& cx);

// Opens the editor for a copy of the entry, or for a new action when `entry` is null; replaces
// any open draft, clears the notice and the delete target and rebuilds the inputs.
void open_text_action_draft(TextActionsPage& page, const Json* entry, TextActionsPageContext& cx);

// Stores a field edit (see the field keys above); "simulateDelay" also updates the draft's
// delay when the value reads as one. Counts the edit and clears the draft's error. Switching
// "simulate" off hides the delay input, which then hands a focus it holds to the title input.
void set_draft_field(TextActionsPage& page, std::string_view key, Json value,
                     TextActionsPageContext& cx);

// Switches the draft's type, keeping the old type's data for a return and taking the new
// type's kept data or its defaults; rebuilds the inputs, the fields every type has keeping
// their selection, and keeps the keyboard in the field the user was in (see
// `focus_pending_text_action_input`). Refused while composing.
void change_draft_type(TextActionsPage& page, std::string_view type, TextActionsPageContext& cx);

// Drops the draft and its inputs and clears the pending and routed selections. Refused while
// deleting, while the draft is saving and while composing.
void close_text_action_editor(TextActionsPage& page, TextActionsPageContext& cx);

void set_text_actions_group_filter(TextActionsPage& page, std::string key,
                                   TextActionsPageContext& cx);
void set_text_action_delete_target(TextActionsPage& page, const Json& entry,
                                   TextActionsPageContext& cx);
void clear_text_action_delete_target(TextActionsPage& page, TextActionsPageContext& cx);

// Takes the pending selection when the page is loaded and neither loading nor deleting: a new
// action opens an empty draft; an id opens the first listed action with exactly that id, or
// sets the error notice "未找到该文本操作" / "Text action not found.".
void apply_pending_text_action_selection(TextActionsPage& page, TextActionsPageContext& cx);

// Submits the draft (text_action_validation.cpp): refused while composing, without a draft or
// while it saves; a missing title or, for simulated input of a type that needs input, a delay
// that is not an integer from 0 to 100 sets the draft's error; otherwise builds the save
// record, marks the draft saving and starts `run_text_action_save`.
void submit_text_action_draft(TextActionsPage& page, TextActionsPageContext& cx);

// The click on the delete confirmation (text_action_persistence.cpp): refused while deleting
// or without a target; otherwise sets deleting and starts `run_text_action_delete`.
void confirm_text_action_delete(TextActionsPage& page, TextActionsPageContext& cx);

// ----- The page's own pieces

// The page's default data object of a type name (compared exactly): Pair, Send, Internal,
// ZExpression and UlvoranAction their objects, every other name the full SingleReplace one.
Json page_default_text_action_data(std::string_view type);

// An input delay: a JSON integer from 0 to 100, or a string that, trimmed of Unicode white
// space, is one optional "+" and ASCII digits with a value from 0 to 100; none otherwise.
std::optional<std::uint32_t> parse_input_delay(const Json& value);

// The save record of a draft's value: title, group and description trimmed, simulateDelay the
// given delay, data's ObjType the type's.
Json text_action_save_record(const Json& value, std::uint32_t delay);

// The catalogue over the host's list, built under the host-state lock (background body).
Json fetch_text_actions_catalog(const TextActionsHost& host);

// Applies a load's catalogue when `generation` is still the page's (else drops it), then the
// pending selection.
void apply_text_actions_catalog(TextActionsPage& page, std::uint64_t generation, Json catalog,
                                TextActionsPageContext& cx);

// The UI-thread task of one load.
uikit::Task<void> load_text_actions_task(uikit::WeakEntity<TextActionsPage> page,
                                         std::uint64_t generation,
                                         std::shared_ptr<const TextActionsHost> host,
                                         uikit::AsyncApp cx);

// Drops and recreates the draft's inputs (title, group, description, simulateDelay, then the
// type's fields) with the theme's colours and the draft's texts.
void rebuild_draft_inputs(TextActionsPage& page, TextActionsPageContext& cx);

// ----- Save and delete (text_action_persistence.cpp)

// Background bodies: the host's upsert with the record (a find-and-replace action only once its
// find text and replacement compile as a run would, else the run's message and nothing stored),
// and the host's delete with {"id": a copy of the target's id (null when it has none)}; their
// results unchanged.
Expected<Json, std::string> save_text_action_task(const TextActionsHost& host, const Json& record);
Expected<Json, std::string> delete_text_action_task(const TextActionsHost& host,
                                                    const Json& target);

// Applies a save's result to the draft it belongs to (generation), reporting edits made since
// the submit (edit count) or a composition under way; every success reloads the list.
void finish_text_action_save(TextActionsPage& page, std::uint64_t generation,
                             std::uint64_t edit_count, Expected<Json, std::string> result,
                             TextActionsPageContext& cx);
// Applies a delete's result: success clears the target, shows "已删除" / "Deleted." and reloads
// (the page stays deleting until that list arrives); a failure ends the delete, keeps the target
// and shows the host's text as an error notice.
void finish_text_action_delete(TextActionsPage& page, Expected<Json, std::string> result,
                               TextActionsPageContext& cx);

// The UI-thread tasks of a save and a delete.
uikit::Task<void> run_text_action_save(uikit::WeakEntity<TextActionsPage> page,
                                       std::shared_ptr<const TextActionsHost> host, Json record,
                                       std::uint64_t generation, std::uint64_t edit_count,
                                       uikit::AsyncApp cx);
uikit::Task<void> run_text_action_delete(uikit::WeakEntity<TextActionsPage> page,
                                         std::shared_ptr<const TextActionsHost> host, Json target,
                                         uikit::AsyncApp cx);

}  // namespace qm

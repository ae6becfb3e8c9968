#pragma once
// The favorite panel's dialogs as the user works with them: which menu command opens which
// dialog, the two text inputs they share (the name input for EditTitle and AddFolder, the text
// input for AddText), the submission (validation, the core operation on the background
// executor, the reply) and the closing, with what the host is told around them
// ("setSpaOverlayOpen" true while a dialog is open) and where the keyboard focus goes.
//
// A save is guarded twice: its result is dropped when the command generation, the presentation
// key or the dialog generation moved while the core worked (a reset, a new presentation, another
// dialog); and when the inputs no longer hold the texts that were sent, the dialog stays open
// with "已保存提交内容；后续输入尚未保存。" so that the later edits are not lost.
//
// Entry points:
// - open_panel_menu_dialog: the panel menus, after the menu closed, for "add-text",
//   "add-batch-text", "new-folder", "new-root-folder", "move", "rename" and "delete", with the
//   presentation key taken when the entry was chosen;
// - open_panel_dialog: the removal flow (panel_invocation.h) for RemoveFolders;
// - close_panel_dialog: the cancel button, Escape in either input, the panel's show and reset;
// - submit_panel_dialog: the confirm button, Enter in the name input, Ctrl+S in the text input;
// - submit_move_to_folder: a folder row of the move dialog;
// - handle_panel_name_input_event / handle_panel_text_input_event: the view forwards the
//   inputs' events here.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/panel/favorite_panel_host.h"
#include "ui/panel/panel_commands.h"
#include "ui/panel/panel_dialog.h"
#include "ui/panel/panel_window.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The refusal of a blank folder name or text.
inline constexpr std::string_view kPanelEnterContentChinese = "请输入内容";
inline constexpr std::string_view kPanelEnterContentEnglish = "Enter content";
// A save that succeeded while the inputs were edited further.
inline constexpr std::string_view kPanelLaterEditsUnsavedChinese =
    "已保存提交内容；后续输入尚未保存。";
inline constexpr std::string_view kPanelLaterEditsUnsavedEnglish =
    "Submitted content was saved; later edits are still unsaved.";

// The core operation a dialog's submission runs, with its parameters as they are sent.
struct PanelDialogRequest {
    // update_favor_item {"id", "title", "expectedRevision"}.
    struct UpdateTitle {
        std::string id;
        std::string title;
        std::string expected_revision;
        bool operator==(const UpdateTitle&) const = default;
    };
    // create_favor_folder {"parentId" (null for the top level), "title"}.
    struct CreateFolder {
        std::optional<std::string> parent_id;
        std::string title;
        bool operator==(const CreateFolder&) const = default;
    };
    // add_favor_text_items {"parentId", "text", "lineByLine"}.
    struct AddText {
        std::string parent_id;
        std::string text;
        bool line_by_line = false;
        bool operator==(const AddText&) const = default;
    };
    // delete_favor_item {"id"} once per id, stopping at the first failure.
    struct RemoveFolders {
        std::vector<std::string> ids;
        bool operator==(const RemoveFolders&) const = default;
    };
    // move_favor_item {"itemId", "targetFolderId"} once per id, stopping at the first failure.
    struct MoveItems {
        std::vector<std::string> ids;
        std::string target_folder_id;
        bool operator==(const MoveItems&) const = default;
    };

    std::variant<UpdateTitle, CreateFolder, AddText, RemoveFolders, MoveItems> operation;

    bool operator==(const PanelDialogRequest&) const = default;
};

// "请输入内容" / "Enter content" by the UI language.
std::string panel_enter_content_text();

// The request the open dialog's confirm sends with the inputs' texts as typed; the error is the
// notice of a refusal (a blank name for AddFolder, a blank text for AddText). None for the move
// dialog, whose rows submit.
Expected<std::optional<PanelDialogRequest>, std::string> build_panel_dialog_request(
    const PanelDialog& dialog, std::string_view name_text, std::string_view body_text);

// The background half of a submission: the reply of the operation, the first failure's text,
// or {"ok": true} after every id of a multi-id request.
PanelReply run_panel_dialog_request(const FavoritePanelHost& host, PanelDialogRequest request);

// ----- UI thread

void open_panel_menu_dialog(PanelWindow& panel, std::string_view command_id,
                            std::vector<std::string> target_ids, PanelPresentationKey key,
                            uikit::Window& window, uikit::Context<PanelWindow>& cx);

// Opens `dialog` with `initial_name` in the name input (refused while a command is in flight or
// the presentation is not current).
void open_panel_dialog(PanelWindow& panel, PanelDialog dialog, std::string initial_name,
                       uikit::Window& window, uikit::Context<PanelWindow>& cx);

// The deferred step of open_panel_dialog: the host is asked for keyboard focus, then the
// dialog's input gets it.
void focus_opened_dialog(PanelWindow& panel, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

void close_panel_dialog(PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);

void submit_panel_dialog(PanelWindow& panel, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

void run_dialog_submission(PanelWindow& panel, PanelDialogRequest request, uikit::Window& window,
                           uikit::Context<PanelWindow>& cx);

void submit_move_to_folder(PanelWindow& panel, std::vector<std::string> item_ids,
                           std::string target_folder_id, uikit::Window& window,
                           uikit::Context<PanelWindow>& cx);

// What a running submission captured.
struct PanelSubmissionSnapshot {
    std::uint64_t command_generation = 0;
    PanelPresentationKey presentation_key;
    std::uint64_t dialog_generation = 0;
    std::string name_text;
    std::string body_text;
};

// Applies a submission's result (a dialog's save or a move).
void finish_dialog_submission(PanelWindow& panel, const PanelSubmissionSnapshot& snapshot,
                              PanelReply reply, uikit::Window& window,
                              uikit::Context<PanelWindow>& cx);

// The inputs' requests: Submit runs submit_panel_dialog, Escape close_panel_dialog.
void handle_panel_name_input_event(PanelWindow& panel, const widgets::SearchInputEvent& event,
                                   uikit::Window& window, uikit::Context<PanelWindow>& cx);
void handle_panel_text_input_event(PanelWindow& panel, const widgets::MultilineInputEvent& event,
                                   uikit::Window& window, uikit::Context<PanelWindow>& cx);

}  // namespace qm

/*
 * Decides what the favorites view may start and what it does with a finished command, without
 * touching the view itself. The starters turn a snapshot of the view into a yes, a no or a chosen
 * action; after the background step, favorites_command_outcome turns the result and the two
 * generations into a set of flags and texts for the view to apply. Replies are read tolerantly:
 * members that are missing or of another type become empty values instead of exceptions.
 */
#include "ui/favorites/favorites_outcomes.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {
namespace {

using Kind = FavoritesCommandKind;

// A member of an object as a text; empty when it is missing or not a string.
std::string reply_text(const Json& object, std::string_view key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

// Unlike reply_text this tells a missing member from an empty string. The pointer leads into
// `object`, so it holds just as long as that object lives unchanged.
const std::string* reply_text_ptr(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return nullptr;
    return &found->get_ref<const std::string&>();
}

// Just an explicit boolean false counts as a refusal: a reply without "ok", or with 0 or "false"
// there, passes as a success.
bool reply_says_not_ok(const Json& reply) {
    if (!reply.is_object())
        return false;
    const auto ok = reply.find("ok");
    return ok != reply.end() && ok->is_boolean() && !ok->get<bool>();
}

bool is_dialog_command(Kind kind) {
    return kind == Kind::DialogSubmit || kind == Kind::Move;
}

bool is_dialog_preparation(Kind kind) {
    return kind == Kind::RenamePreparation || kind == Kind::CollectPreparation;
}

}  // namespace

bool favorites_command_reloads(FavoritesCommandKind kind) {
    // There is no default case, so that a compiler can warn about a new command missing here. The
    // return below the switch serves values outside the enumeration.
    switch (kind) {
        case Kind::AddLink:
        case Kind::AddPaths:
        case Kind::AddFromClipboard:
        case Kind::Delete:
        case Kind::RemoveMissingReference:
        case Kind::DialogSubmit:
        case Kind::Move:
            return true;
        case Kind::Paste:
        case Kind::CopyOnly:
        case Kind::OpenLink:
        case Kind::OpenPath:
        case Kind::RenamePreparation:
        case Kind::CollectPreparation:
            return false;
    }
    return false;
}

bool favorites_command_uses_dialog_generation(FavoritesCommandKind kind) {
    return is_dialog_command(kind) || is_dialog_preparation(kind);
}

bool favorites_command_sets_busy(FavoritesCommandKind kind) {
    return !is_dialog_preparation(kind);
}

FavoritesCommandOutcome favorites_command_outcome(const FavoritesCommandFinish& finish,
                                                  const Expected<Json, std::string>& result) {
    FavoritesCommandOutcome outcome;
    // Decided before any early return. A dropped result that left the flag set would make
    // favorites_command_may_start refuse later commands.
    outcome.clear_busy = favorites_command_sets_busy(finish.kind);
    if (!finish.page_active)
        return outcome;
    const bool current = finish.captured_generation == finish.current_generation;

    if (!favorites_command_uses_dialog_generation(finish.kind)) {
        outcome.redraw = true;
        if (!result) {
            // The generation guards the error alone. With 4 captured and 5 current, an error is
            // dropped silently, while a success still reloads because the stored data has changed.
            if (current)
                outcome.notice = result.error();
        } else {
            outcome.reload = favorites_command_reloads(finish.kind);
        }
        return outcome;
    }

    // A dialog closed or replaced meanwhile: its late result neither closes nor annotates the
    // dialog shown now.
    if (!current)
        return outcome;
    outcome.redraw = true;
    if (is_dialog_preparation(finish.kind)) {
        if (!result)
            outcome.notice = result.error();
        else if (finish.kind == Kind::RenamePreparation)
            outcome.open_dialog = read_rename_dialog(*result);
        else
            outcome.open_dialog = read_collect_dialog(*result, finish.draft_id);
        return outcome;
    }
    // A move leaves this false; the flag is set for a dialog's save even when that save failed, so
    // that the text can be corrected and sent again.
    outcome.enable_dialog_inputs = finish.kind == Kind::DialogSubmit;
    if (!result) {
        outcome.notice = result.error();
    } else if (finish.kind == Kind::DialogSubmit && reply_says_not_ok(*result)) {
        outcome.notice = std::string(process_ui_text("未能添加文本", "Could not add text"));
    } else {
        outcome.close_dialog = true;
        outcome.reload = true;
    }
    return outcome;
}

FavoritesDialogOpening read_rename_dialog(const Json& reply) {
    FavoritesDialogOpening opening;
    opening.dialog.state =
        FavoritesDialog::Rename{reply_text(reply, "id"), reply_text(reply, "revision")};
    opening.name_text = reply_text(reply, "title");
    return opening;
}

FavoritesDialogOpening read_collect_dialog(const Json& reply, std::string draft_id) {
    FavoritesDialog::Collect collect;
    collect.draft_id = std::move(draft_id);
    if (reply.is_object()) {
        const auto choices = reply.find("folderChoices");
        if (choices != reply.end() && choices->is_array()) {
            for (const Json& choice : *choices) {
                const std::string* id = reply_text_ptr(choice, "id");
                if (id == nullptr)
                    continue;
                collect.choices.push_back(FavoriteFolderChoice{*id, reply_text(choice, "title")});
            }
        }
    }
    // The object test must come first, since value() throws on other JSON types. Without a detail
    // this is null, from which reply_text reads empty texts.
    const Json detail = reply.is_object() ? reply.value("detail", Json()) : Json();
    const std::string parent = reply_text(detail, "parentId");
    // Going through the choices keeps the selection to a folder that is offered. With choices a
    // and b, parent b selects b, while an unlisted parent z ends at a through the fallback below.
    for (const FavoriteFolderChoice& choice : collect.choices) {
        if (choice.id == parent) {
            collect.selected_folder_id = choice.id;
            break;
        }
    }
    if (collect.selected_folder_id.empty() && !collect.choices.empty())
        collect.selected_folder_id = collect.choices.front().id;

    FavoritesDialogOpening opening;
    opening.name_text = reply_text(detail, "title");
    // A "bodyText" that is an empty string still wins over the summary; that is why the pointer
    // form is used here.
    if (const std::string* body = reply_text_ptr(detail, "bodyText"))
        opening.body_text = *body;
    else if (const std::string* summary = reply_text_ptr(detail, "summary"))
        opening.body_text = *summary;
    opening.dialog.state = std::move(collect);
    return opening;
}

bool favorites_command_may_start(bool busy) {
    return !busy;
}

FavoritePasteDecision decide_favorite_paste(const FavoritePasteInput& input) {
    FavoritePasteDecision decision;
    if (!input.page_active || input.busy)
        return decision;
    const FavorItemDto* row = nullptr;
    // The search stops at the first match, so a later row with the same id has no say in whether
    // this is a folder.
    for (const FavorItemDto& candidate : input.rows) {
        if (candidate.id == input.id) {
            row = &candidate;
            break;
        }
    }
    if (row == nullptr || !input.in_tree_items)
        return decision;
    if (!row->is_folder) {
        decision.kind = FavoritePasteDecision::Kind::Paste;
        return decision;
    }
    // A folder in a tree layout whose selected path cannot be expanded matches neither branch and
    // stays Ignore.
    if (input.list_layout) {
        decision.kind = FavoritePasteDecision::Kind::OpenPanel;
        decision.folder_id = row->id;
    } else if (input.expandable_selected_path) {
        decision.kind = FavoritePasteDecision::Kind::ToggleExpanded;
        decision.path = *input.expandable_selected_path;
    }
    return decision;
}

bool favorite_copy_may_start(bool page_active, bool busy, std::string_view id,
                             std::span<const FavorItemDto> rows) {
    if (!page_active || busy)
        return false;
    // The search goes on past a folder with this id, unlike the one in decide_favorite_paste,
    // which lets the first match decide.
    for (const FavorItemDto& row : rows) {
        if (row.id == id && !row.is_folder)
            return true;
    }
    return false;
}

// Both generations must equal those the row was drawn with; a click on a row drawn before a reload
// is refused even if the same favorite is still listed.
bool favorite_link_click_may_start(const FavoriteLinkClickState& state) {
    return state.page_active && state.interactive && !state.load_in_flight && !state.busy &&
           !state.dialog_open && !state.menu_open && !state.drag_out && !state.drag_started &&
           !state.drag_live && !state.click_suppressed &&
           state.row_rows_generation == state.rows_generation &&
           state.row_interaction_generation == state.interaction_generation &&
           state.link_in_content;
}

FavoriteDeleteDecision decide_favorite_delete(const FavoriteDeleteInput& input) {
    FavoriteDeleteDecision decision;
    if (input.item == nullptr)
        return decision;
    if (input.item->is_folder && input.children != nullptr) {
        // The collected subtree counts the folder itself. A size of 1 is therefore an empty
        // folder, deleted without asking; a size of 4 gives a dialog that names 3 favorites
        // inside.
        const std::size_t subtree =
            collect_favorite_subtree(*input.children, input.item->id).size();
        if (subtree > 1) {
            decision.kind = FavoriteDeleteDecision::Kind::Confirm;
            decision.dialog.state =
                FavoritesDialog::Delete{input.item->id, input.display_title, subtree - 1};
            return decision;
        }
    }
    if (favorites_command_may_start(input.busy))
        decision.kind = FavoriteDeleteDecision::Kind::Delete;
    return decision;
}

}  // namespace qm

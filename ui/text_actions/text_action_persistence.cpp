// The save and the delete of the text-actions page. Both call the host's text-action write
// handlers directly on the background executor (they hold the host's write lock for the whole
// change, copy the list, write TextActionData.json and only then replace the host's list), and
// bring the outcome back to the UI thread. The page never patches its list itself: every
// successful change reloads the catalogue.
//
// A find-and-replace action with an empty plain find text could never run: the save refuses it
// with the run's own message and stores nothing. A pattern is checked only when the action runs,
// as every other writer of the list stores it.
//
// A save belongs to the draft that submitted it (its generation) and knows how many edits the
// draft had at the submit: a result for a replaced or closed draft does not touch the current
// one, and edits made while the save ran are reported as still unsaved.

#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/regex_replace.h"
#include "core/util/text.h"
#include "ui/text_actions/text_actions_page.h"

namespace qm {
namespace {

// The run's refusal of an empty plain find text, for a find-and-replace action.
Expected<void, std::string> check_replace_runs(const Json& record) {
    const auto type = record.is_object() ? record.find("type") : record.end();
    if (type == record.end() || !type->is_string() ||
        !equals_ascii_ci(trim_unicode(type->get_ref<const std::string&>()), "SingleReplace"))
        return {};
    const auto data = record.find("data");
    const Json empty = Json::object();
    auto run = run_single_replace_action(data != record.end() ? *data : empty, "");
    if (!run && run.error() == empty_find_text())
        return std::unexpected(std::move(run.error()));
    return {};
}

}  // namespace

Expected<Json, std::string> save_text_action_task(const TextActionsHost& host, const Json& record) {
    if (auto runs = check_replace_runs(record); !runs)
        return std::unexpected(std::move(runs.error()));
    return host.save_action(record);
}

Expected<Json, std::string> delete_text_action_task(const TextActionsHost& host,
                                                    const Json& target) {
    Json params = Json::object();
    const auto id = target.is_object() ? target.find("id") : target.end();
    params["id"] = target.is_object() && id != target.end() ? *id : Json(nullptr);
    return host.delete_action(params);
}

void finish_text_action_save(TextActionsPage& page, std::uint64_t generation,
                             std::uint64_t edit_count, Expected<Json, std::string> result,
                             TextActionsPageContext& cx) {
    const bool same_draft = page.draft && page.draft->generation == generation;
    if (!result) {
        if (same_draft) {
            page.draft->saving = false;
            // The run's refusal of an empty find text is a message the page knows in both
            // languages; any other failure is the host's text.
            if (result.error() == empty_find_text()) {
                set_text_action_draft_error(*page.draft, TextActionMessage::EmptyFindText);
            } else {
                page.draft->error = std::move(result.error());
                page.draft->error_message = TextActionMessage::None;
            }
        }
        cx.notify();
        return;
    }
    const bool composing = text_action_inputs_composing(page, cx.app());
    if (same_draft) {
        TextActionDraft& draft = *page.draft;
        draft.saving = false;
        const auto id = result->is_object() ? result->find("id") : result->end();
        draft.value["id"] = result->is_object() && id != result->end() ? *id : Json(nullptr);
        if (draft.edit_count != edit_count || composing) {
            set_text_action_draft_error(draft, TextActionMessage::NewerEdits);
        } else {
            close_text_action_editor(page, cx);
            set_text_action_notice(page, TextActionNotice::Level::Info, TextActionMessage::Saved);
        }
    }
    reload_text_actions(page, cx);
    cx.notify();
}

uikit::Task<void> run_text_action_save(uikit::WeakEntity<TextActionsPage> page,
                                       std::shared_ptr<const TextActionsHost> host, Json record,
                                       std::uint64_t generation, std::uint64_t edit_count,
                                       uikit::AsyncApp cx) {
    auto job = [host = std::move(host), record = std::move(record)] {
        return save_text_action_task(*host, record);
    };
    auto pending = cx.app().background().spawn(std::move(job));
    Expected<Json, std::string> result = co_await pending;
    (void)page.update(cx.app(), [&](TextActionsPage& model, TextActionsPageContext& pcx) {
        finish_text_action_save(model, generation, edit_count, std::move(result), pcx);
    });
}

void confirm_text_action_delete(TextActionsPage& page, TextActionsPageContext& cx) {
    if (page.deleting || !page.delete_target)
        return;
    page.deleting = true;
    cx.app()
        .spawn([weak = cx.weak_entity(), host = page.host,
                target = *page.delete_target](uikit::AsyncApp& acx) mutable {
            return run_text_action_delete(weak, std::move(host), std::move(target), acx);
        })
        .detach();
    cx.notify();
}

void finish_text_action_delete(TextActionsPage& page, Expected<Json, std::string> result,
                               TextActionsPageContext& cx) {
    if (!result) {
        page.deleting = false;
        page.notice = TextActionNotice{TextActionNotice::Level::Error, std::move(result.error())};
        // Nothing moved: a route that waited for the delete may open its action now.
        apply_pending_text_action_selection(page, cx);
    } else {
        page.delete_target.reset();
        set_text_action_notice(page, TextActionNotice::Level::Info, TextActionMessage::Deleted);
        // The listed ids are stale until this load ends, which also ends the delete and takes a
        // route that waited for it.
        page.delete_reload_pending = true;
        reload_text_actions(page, cx);
    }
    cx.notify();
}

uikit::Task<void> run_text_action_delete(uikit::WeakEntity<TextActionsPage> page,
                                         std::shared_ptr<const TextActionsHost> host, Json target,
                                         uikit::AsyncApp cx) {
    auto job = [host = std::move(host), target = std::move(target)] {
        return delete_text_action_task(*host, target);
    };
    auto pending = cx.app().background().spawn(std::move(job));
    Expected<Json, std::string> result = co_await pending;
    (void)page.update(cx.app(), [&](TextActionsPage& model, TextActionsPageContext& pcx) {
        finish_text_action_delete(model, std::move(result), pcx);
    });
}

}  // namespace qm

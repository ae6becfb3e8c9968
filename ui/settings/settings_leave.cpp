/*
 * Decides whether settings forms may be let go, locks them while their last writes run, and
 * releases them afterwards. A request passes over the forms twice, first collecting each form's
 * uncommitted edits or a refusal, then queuing those edits, locking the forms and handing out
 * tickets and waiters. The waiters' answers come back by index and are matched to the tickets,
 * where generation, lock flag and lock count show whether the same leave is still running.
 * Finishing unlocks each form whose ticket is current, whether it may go or not.
 */
#include "ui/settings/settings_leave.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/settings/color_field.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/path_pickers.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/settings_slider.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

// The protocol's refusals, which a form shows as its error when a leave cannot complete.
std::string leave_no_longer_current_text() {
    // Follows the process language, not a form's, because this text is also needed where there is
    // no form to ask: a dead ticket, or a window that could not be updated.
    return process_ui_string("离开设置的请求已过时。",
                             "Settings leave request is no longer current.");
}
std::string leave_writes_changed_text() {
    return process_ui_string(
        "离开请求之后设置又有修改，请保持此页打开。",
        "Settings writes changed after the leave request. Keep the form open.");
}

std::string leave_refusal_text(const SettingsForm& form, std::string_view chinese,
                               std::string_view english) {
    // Only language 2 gives English; every other value falls back to Chinese.
    return std::string(form.language == 2 ? english : chinese);
}

bool slider_key_shown(const SettingsForm& form, const std::string& key) {
    return !form.key_filter || std::ranges::find(*form.key_filter, key) != form.key_filter->end();
}

// The guards of the embedded pages, before the form's own inputs are looked at.
std::optional<std::string> embedded_page_leave_refusal(const SettingsForm& form, const App& app) {
    // Work in progress is tested before the stored error, so an editor that is saving again
    // reports that and not the message of an earlier failure.
    if (form.category_editor) {
        const FilterTabsEditor& editor = form.category_editor->read(app);
        if (editor.saving || name_composing(editor, app))
            return leave_refusal_text(
                form, "分类仍在保存或输入法组合中，请完成后再离开。",
                "Categories are still saving or composing. Finish them before leaving.");
        // A category save still pending or failed is the editor's own message.
        if (editor.save_error)
            return *editor.save_error;
    }
    if (form.text_actions_page) {
        const TextActionsPage& page = form.text_actions_page->read(app);
        if (page.deleting || (page.draft && page.draft->saving) ||
            text_action_inputs_composing(page, app))
            return leave_refusal_text(form, "文本操作仍在保存或输入法组合中，请完成后再离开。",
                                      "Text action is still saving or composing. Finish it before "
                                      "leaving.");
    }
    return std::nullopt;
}

// Whether an edited value is the one the field stores: numbers as doubles; a path list by its
// lines, since the core stores them joined with CR LF.
bool leave_edit_matches_stored(const Json& field, const Json& edited, const Json& stored) {
    // Both sides must be strings before get_ref, which throws on another type. A path list whose
    // stored value is null takes the plain comparison below instead.
    if (settings_field_editor_kind(field) == FieldEditorKind::PathList && edited.is_string() &&
        stored.is_string())
        return split_form_text_lines(edited.get_ref<const std::string&>()) ==
               split_form_text_lines(stored.get_ref<const std::string&>());
    return form_values_equal(edited, stored);
}

// Queues every edit that changes its field, or retries its field's failed write; nothing once
// the form is leaving (a number shows what is stored in its input, a colour its canonical text).
void commit_uncommitted_edits(SettingsForm& form, std::vector<UncommittedEdit> edits,
                              uikit::Window& window, Context<SettingsForm>& cx) {
    for (UncommittedEdit& edit : edits) {
        // The field is looked up again by key, and an edit whose field is no longer in the form is
        // dropped.
        const Json* field = find_form_field(form, edit.key);
        if (field == nullptr)
            continue;
        // Numbers go through their own setter and skip the rest of the loop, so the retry and lock
        // tests below do not apply to them here.
        if (settings_field_editor_kind(*field) == FieldEditorKind::Number) {
            set_number_field_value(form, edit.key, edit.edited, window, cx);
            continue;
        }
        // Has to come before the call below, which moves edit.edited away. It also runs for an
        // edit that ends up queuing no write.
        show_settings_colour_edit(form, edit.key, edit.edited, cx);
        // A key whose last write failed is written even when its edit equals the stored value;
        // comparing alone would skip it and leave the failure standing.
        const bool retry = form.failed_keys.contains(edit.key);
        if ((retry || !leave_edit_matches_stored(*field, edit.edited, edit.stored)) && !form.locked)
            update_settings_field_value(form, edit.key, std::move(edit.edited), window, cx);
    }
}

// Whether `ticket` still names the leave its form is in.
bool leave_ticket_current(const SettingsLeaveTicket& ticket, const SettingsForm& form) {
    // The counter tells two leaves of one form apart: a ticket taken at lock_count 3 is stale once
    // the form was released and locked again at 4, though `locked` is true both times.
    return form.locked && form.generation == ticket.generation &&
           form.lock_count == ticket.leave_counter;
}

// The reason a current form may not go yet, given what its waiter answered.
std::optional<std::string> form_leave_outcome(SettingsForm& form,
                                              const std::optional<std::string>& awaited, App& app) {
    // The order picks the reason shown: first the waiter's own failure, then writes that are still
    // running, then the guards, and last a failed write that is still outstanding.
    if (awaited)
        return awaited;
    if (settings_form_saving(form))
        return leave_writes_changed_text();
    // The guards run a second time because the form's state may have changed during the wait; only
    // a refusal matters here.
    auto guards = check_settings_leave_guards(form, app);
    if (auto* refusal = std::get_if<std::string>(&guards))
        return std::move(*refusal);
    return outstanding_write_failure(form);
}

std::string joined_leave_failures(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before every line but the first, so {"a", "b"} gives "a\nb" and a
        // single failure stays as it is.
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return joined;
}

}  // namespace

bool settings_form_composing(const SettingsForm& form, const App& app) {
    return settings_form_inputs_composing(form, app);
}

std::variant<std::string, std::vector<UncommittedEdit>> check_settings_leave_guards(
    SettingsForm& form, App& app) {
    // The first guard that objects ends the check, and nothing in the form is changed by it. On
    // success the result holds the edits in field order, possibly none.
    if (form.choice_popup)
        return leave_refusal_text(
            form, "请先选择选项或关闭下拉列表，再离开设置。",
            "Choose an option or close the selection list before leaving settings.");
    if (auto refusal = embedded_page_leave_refusal(form, app))
        return std::move(*refusal);
    // Must precede the loop below, which would otherwise read half-composed text as a field's
    // value.
    if (settings_form_composing(form, app))
        return composing_refusal_text(form.language);
    std::vector<UncommittedEdit> edits;
    for (const Json& field : form.fields) {
        // There are three outcomes: an error refuses the leave, a Json value is an uncommitted
        // edit, and anything else means the field has nothing to commit.
        PendingFieldValue pending = pending_field_input_value(form, field, app);
        if (auto* error = std::get_if<PendingValueError>(&pending))
            return std::move(error->text);
        if (auto* value = std::get_if<Json>(&pending)) {
            // A field without a "value" entry is recorded with a null stored value.
            const auto stored = field.find("value");
            edits.push_back(UncommittedEdit{field_key(field).value_or(std::string()),
                                            std::move(*value),
                                            stored != field.end() ? *stored : Json()});
        }
    }
    return edits;
}

bool commit_settings_form_edits(SettingsForm& form, uikit::Window& window,
                                Context<SettingsForm>& cx) {
    auto guards = check_settings_leave_guards(form, cx.app());
    // On a refusal nothing is queued, not even the edits of fields that were fine.
    if (auto* refusal = std::get_if<std::string>(&guards)) {
        form.status = FormStatus::input_notice(true, std::move(*refusal));
        cx.notify();
        return false;
    }
    commit_uncommitted_edits(form, std::get<std::vector<UncommittedEdit>>(std::move(guards)),
                             window, cx);
    return true;
}

void set_settings_form_leaving(SettingsForm& form, bool leaving, uikit::Window& /*window*/,
                               Context<SettingsForm>& cx) {
    App& app = cx.app();
    // Reads the old `locked`, so it must stay above the assignment. Locking a form at count 4
    // makes it 5; locking it again while locked keeps 5, and releasing never lowers it, so tickets
    // of earlier leaves cannot become current again.
    if (leaving && !form.locked)
        ++form.lock_count;
    form.locked = leaving;
    for (const auto& [key, slider] : form.sliders) {
        // Releasing the form does not enable every slider: one whose key the filter hides stays
        // disabled.
        const bool enabled = !leaving && slider_key_shown(form, key);
        slider.update(app, [&](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
            widgets::set_slider_enabled(s, enabled, scx);
        });
    }
    // These are dropped for good; a later release does not bring back a popup, a drag or a
    // recording.
    if (leaving) {
        form.line_drag = false;
        form.line_drop.reset();
        // The recording ends as an Escape would: the field keeps its value.
        form.recording_key.reset();
        form.choice_popup.reset();
        form.color_popup.reset();
        deactivate_settings_picks(form, app);
    }
    // Shared by the single-line inputs and the path-list rows. It passes `leaving` on, so the same
    // call makes them editable again on release.
    const auto set_read_only = [&](const uikit::Entity<widgets::SearchInput>& input) {
        input.update(app, [&](widgets::SearchInput& edit, Context<widgets::SearchInput>& icx) {
            widgets::set_input_read_only(edit, leaving, icx);
        });
    };
    for (const auto& [key, input] : form.text_inputs)
        set_read_only(input);
    for (const auto& [key, rows] : form.path_list_rows)
        for (const PathListRow& row : rows)
            set_read_only(row.input);
    if (form.category_editor) {
        // The category editor has other reasons to be locked. With an undo in flight, ending the
        // leave keeps it locked; passing `leaving` alone would open it in the middle of that undo.
        const bool locked = leaving || form.category_replace_pending ||
                            form.category_undo_in_flight || form.category_undo_failure.has_value();
        form.category_editor->update(app,
                                     [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& ecx) {
                                         set_locked(editor, locked, ecx);
                                     });
    }
    cx.notify();
}

Expected<SettingsLeaveGrant, std::string> request_settings_leave(
    const std::vector<uikit::Entity<SettingsForm>>& forms, uikit::Window& window, App& app) {
    // Every form is examined before any is changed: a refusal leaves them all as they were.
    std::vector<uikit::Entity<SettingsForm>> accepted;
    // Runs parallel to `accepted`: both grow only for a form that was not refused, so index i
    // names the same form in each.
    std::vector<std::vector<UncommittedEdit>> accepted_edits;
    std::set<uikit::EntityId> seen;
    for (const uikit::Entity<SettingsForm>& handle : forms) {
        // A form listed twice would get two tickets with the same counter. Finishing the first
        // would unlock the form, and the second would then fail as no longer current.
        if (!seen.insert(handle.id()).second)
            continue;
        // Set inside the update callback and tested after it, since the callback cannot return
        // from this function itself.
        std::optional<std::string> refusal;
        handle.update(app, [&](SettingsForm& form, Context<SettingsForm>& cx) {
            if (form.locked) {
                refusal = leave_refusal_text(form, "设置正在离开，请等待保存完成。",
                                             "Settings are leaving. Wait for saving to finish.");
            } else if (form.picks_in_flight > 0) {
                // Picks are tested here and not in the shared guards, so committing a form's edits
                // without leaving is still possible during a pick.
                refusal =
                    leave_refusal_text(form, "请先完成当前选择，再离开设置。",
                                       "Finish the current selection before leaving settings.");
            } else {
                auto guards = check_settings_leave_guards(form, app);
                if (auto* text = std::get_if<std::string>(&guards))
                    refusal = std::move(*text);
                else
                    accepted_edits.push_back(
                        std::get<std::vector<UncommittedEdit>>(std::move(guards)));
            }
            if (refusal) {
                form.status = FormStatus::input_notice(true, *refusal);
                cx.notify();
            }
        });
        if (refusal)
            return std::unexpected(std::move(*refusal));
        accepted.push_back(handle);
    }
    SettingsLeaveGrant grant;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        accepted[i].update(app, [&](SettingsForm& form, Context<SettingsForm>& cx) {
            // The order of these steps matters. Edits are committed first because a locked form
            // queues none, the ticket is made after locking so that it holds the raised
            // lock_count, and the waiter comes last so that the edits just committed are already
            // queued.
            commit_uncommitted_edits(form, std::move(accepted_edits[i]), window, cx);
            set_settings_form_leaving(form, true, window, cx);
            grant.tickets.push_back(
                SettingsLeaveTicket{cx.weak_entity(), form.generation, form.lock_count});
            grant.waiters.push_back(wait_for_settings_writes(app, form.write_queue));
            cx.notify();
        });
    }
    return grant;
}

uikit::Task<std::vector<std::optional<std::string>>> await_pending_settings_writes(
    std::vector<SettingsWriteWait> waiters) {
    // One text per waiter, in the same order, because finishing pairs them with the tickets by
    // index.
    std::vector<std::optional<std::string>> texts;
    texts.reserve(waiters.size());
    for (SettingsWriteWait& waiter : waiters) {
        // The outer optional is empty when the waiter was dropped without an answer. The inner one
        // is empty when the writes went through and otherwise holds their failure text.
        std::optional<std::optional<std::string>> answer = co_await waiter;
        if (answer)
            texts.push_back(std::move(*answer));
        else
            texts.emplace_back(settings_write_worker_unavailable_text());
    }
    co_return texts;
}

std::optional<std::string> finish_settings_leave(
    const std::vector<SettingsLeaveTicket>& tickets,
    const std::vector<std::optional<std::string>>& texts, uikit::Window& window, App& app) {
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        // A failure does not stop the loop: the remaining forms are still locked and each needs
        // its own release.
        const SettingsLeaveTicket& ticket = tickets[i];
        // A waiter the caller has no answer for never confirmed its writes.
        const std::optional<std::string> awaited =
            i < texts.size() ? texts[i]
                             : std::optional<std::string>(settings_write_worker_unavailable_text());
        const std::optional<uikit::Entity<SettingsForm>> strong = ticket.form.upgrade();
        // A form that no longer exists counts as a failure too, so the caller is not told that its
        // leave completed.
        if (!strong || !leave_ticket_current(ticket, strong->read(app))) {
            // Another load or leave owns the form now: it is left as it is.
            failures.emplace_back(leave_no_longer_current_text());
            continue;
        }
        strong->update(app, [&](SettingsForm& form, Context<SettingsForm>& cx) {
            // Worked out while the form is still locked, before the release below makes its inputs
            // editable.
            std::optional<std::string> outcome = form_leave_outcome(form, awaited, app);
            if (outcome) {
                form.status = FormStatus::save_failed(*outcome);
                failures.push_back(std::move(*outcome));
            }
            // Runs on success as well, so the lock does not outlast the leave. It also uses up the
            // ticket: finishing the same one again finds the form unlocked and reports it as
            // stale.
            set_settings_form_leaving(form, false, window, cx);
            cx.notify();
        });
    }
    if (failures.empty())
        return std::nullopt;
    return joined_leave_failures(failures);
}

uikit::Task<std::optional<std::string>> settle_settings_leave(SettingsLeaveGrant grant,
                                                              uikit::AnyWindowHandle window,
                                                              uikit::AsyncApp& cx) {
    // Only the waiters are moved out; the tickets stay in `grant`, which this coroutine owns by
    // value, and are needed after the wait.
    uikit::Task<std::vector<std::optional<std::string>>> wait =
        await_pending_settings_writes(std::move(grant.waiters));
    std::vector<std::optional<std::string>> texts = co_await std::move(wait);
    // Preset to a refusal that stands when the window is gone and the callback below does not run;
    // starting from none would report a completed leave.
    std::optional<std::string> outcome = leave_no_longer_current_text();
    (void)window.update(cx.app(), [&](uikit::Window& w, App& app) {
        outcome = finish_settings_leave(grant.tickets, texts, w, app);
    });
    co_return outcome;
}

}  // namespace qm

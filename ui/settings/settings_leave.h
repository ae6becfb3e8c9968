#pragma once
// The leave protocol of settings forms: a form is let go (a page switch, the window's close, the
// history window hiding its embedded form, the favorite panel closing its settings) only once
// nothing typed can be lost. Three steps:
//
// 1. request_settings_leave (UI thread): every form's guards are checked (an open choice list, a
//    busy category editor or text-actions page, a composition, a number that does not parse, a
//    pick in flight); the first refusal aborts the whole request. Otherwise each form's
//    uncommitted edits are queued as writes, the form is marked leaving (`locked`; its leave
//    counter is `lock_count`), and one ticket and one write waiter per form are handed out.
// 2. The caller awaits the waiters (await_pending_settings_writes).
// 3. finish_settings_leave: each ticket must still be current and nothing new may have arrived;
//    then the forms go, or return to editing with the reason as their error.
//
// The protocol's four refusals ("Settings leave request is no longer current.", "Settings writes
// changed after the leave request. Keep the form open.", "Settings write worker is
// unavailable." and "Settings write queue is unavailable.") follow the UI language: a form shows
// them as its error.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/util/json.h"
#include "ui/settings/settings_form.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// One accepted form: current while the form lives, has this generation and leave counter, and
// is still leaving.
struct SettingsLeaveTicket {
    uikit::WeakEntity<SettingsForm> form;
    std::uint64_t generation = 0;
    std::uint64_t leave_counter = 0;
};

// An edit the field's editor holds and has not committed, with the field's stored value.
struct UncommittedEdit {
    std::string key;
    Json edited;
    Json stored;
};

// A request's grant: tickets and waiters, in the order of the accepted forms.
struct SettingsLeaveGrant {
    std::vector<SettingsLeaveTicket> tickets;
    std::vector<SettingsWriteWait> waiters;
};

// The form's guards in order; the refusal text, or the form's uncommitted edits.
std::variant<std::string, std::vector<UncommittedEdit>> check_settings_leave_guards(
    SettingsForm& form, uikit::App& app);

// A single-line input or a path-list row of the form holds an input-method composition.
bool settings_form_composing(const SettingsForm& form, const uikit::App& app);

// Checks the guards; refused: the text becomes the form's notice, false. Else the edits are
// committed (queued) and true.
bool commit_settings_form_edits(SettingsForm& form, uikit::Window& window,
                                uikit::Context<SettingsForm>& cx);

// Sets or clears `leaving` (counting each start): sliders disabled, inputs read-only, popups,
// recording, line drags and running picks ended while leaving; the category editor locked.
void set_settings_form_leaving(SettingsForm& form, bool leaving, uikit::Window& window,
                               uikit::Context<SettingsForm>& cx);

// Step 1 over `forms` (duplicates allowed; each form once): the grant, or the first refusal's
// text (that form shows it; no form was changed).
Expected<SettingsLeaveGrant, std::string> request_settings_leave(
    const std::vector<uikit::Entity<SettingsForm>>& forms, uikit::Window& window, uikit::App& app);

// Step 2: awaits the waiters one after the other; a dropped waiter reads "Settings write worker
// is unavailable.".
uikit::Task<std::vector<std::optional<std::string>>> await_pending_settings_writes(
    std::vector<SettingsWriteWait> waiters);

// Step 3: none when every form may go; else the failures, line-feed joined, in ticket order.
std::optional<std::string> finish_settings_leave(
    const std::vector<SettingsLeaveTicket>& tickets,
    const std::vector<std::optional<std::string>>& texts, uikit::Window& window, uikit::App& app);

// The three steps in one task (the panel's and the history window's embedded forms): none, or
// the reason the forms stay.
uikit::Task<std::optional<std::string>> settle_settings_leave(SettingsLeaveGrant grant,
                                                              uikit::AnyWindowHandle window,
                                                              uikit::AsyncApp& cx);

}  // namespace qm

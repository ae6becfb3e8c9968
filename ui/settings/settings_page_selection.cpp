// Selecting a page of the settings window: in place, or through the leave protocol and then the
// switch; the route that waits for its page; the System section's reveal; the data page; the
// shortcuts to the data and file-menu pages; and the answers to the leave's waiters.

#include <algorithm>
#include <array>
#include <utility>

#include "core/util/text.h"
#include "ui/settings/settings_undo.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_window_search.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

// Turns a request for a settings page into a refresh of the page already shown or into a leave
// followed by a switch. select_settings_page checks the id, notes whether the System section is
// wanted, then answers in place or calls begin_settings_page_leave; switch_settings_page moves the
// window's state to the new page. Two wishes can outlive a call, pending_request (a route) and
// system_reveal_pending (a scroll to the System section). Both live in SettingsWindow, so choosing
// another page has to clear a reveal that is no longer wanted.
constexpr std::array<std::string_view, 2> kSystemRevealForms{"global", "homeGlobal"};

// "global" itself is no alias here: choosing it shows the same page as "system" but asks for no
// reveal.
bool is_system_alias(std::string_view page_id) {
    return page_id == "system" || page_id == "homeGlobal";
}

bool query_blank(const SettingsWindow& window) {
    return trim_unicode(window.query).empty();
}

// is_updating has to be tested first, so that the input is read only outside its own update.
// During such an update the answer is false.
bool search_input_composing(const SettingsWindow& window, const uikit::App& app) {
    return !app.is_updating(window.search_input.id()) && window.search_input.read(app).composing();
}

void scroll_content_to_top(SettingsWindow& window) {
    window.content_scroll.set_offset(uikit::Point{0, 0});
}

}  // namespace

// The result may be a view of the caller's own text, so it must not outlive it;
// select_settings_page copies it into a string at once.
std::string_view settings_page_alias(std::string_view page_id) {
    return is_system_alias(page_id) ? std::string_view("global") : page_id;
}

void select_settings_page(SettingsWindow& window, std::string_view page_id, Window& w,
                          Context<SettingsWindow>& cx) {
    if (window.closing)
        return;
    // Taken from the id as asked, before the alias folds it: "system" gives reveal true and id
    // "global", while "global" gives reveal false and the same id.
    const bool reveal = is_system_alias(page_id);
    const std::string id(settings_page_alias(page_id));
    if (std::ranges::find(window.categories, id, &SettingsCategory::id) == window.categories.end())
        return;
    // An older wish for the System section must not scroll the page that is chosen now.
    if (!reveal)
        cancel_system_reveal(window);
    window.system_reveal_pending = reveal;
    // With search text present, even the active page takes the leave path, because
    // switch_settings_page is what empties the query. A query of white space alone counts as blank
    // and stays in place.
    if (id == window.active_category && !window.leaving() && query_blank(window)) {
        if (id == "dataLocation")
            ensure_data_page(window, w, cx);
        ensure_home_global_form(window, w, cx);
        try_reveal_system_section(window, w, cx);
        cx.notify();
        return;
    }
    begin_settings_page_leave(window, SettingsLeavePage{id}, w, cx);
}

void switch_settings_page(SettingsWindow& window, const std::string& page_id, Window& w,
                          Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    // Read before active_category is overwritten below. A switch to the page already active, as
    // when a search is left, keeps the undo baselines of the forms.
    const bool same_page = page_id == window.active_category;
    window.hover = widgets::SettingsControlMotion{};
    fill_unloaded_settings_forms(window, w, app);
    window.active_category = page_id;
    window.search_refresh = DeferredSearchRefresh{};
    // Tested with empty() and not with query_blank, so a query of spaces is cleared here too.
    if (!window.query.empty()) {
        window.query.clear();
        window.scope.reset();
    }
    // The input holds its own text apart from window.query, so it is emptied whether or not the
    // query was.
    window.search_input.update(app,
                               [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                                   widgets::set_input_text(input, "", icx);
                               });
    // The data page is not a form: on this branch current_form goes on referring to the form shown
    // before.
    if (page_id == "dataLocation")
        ensure_data_page(window, w, cx);
    else
        window.current_form = form_for_config(window, page_id, w, cx);
    ensure_home_global_form(window, w, cx);
    if (!same_page) {
        // The page undo goes back to what every form shows now.
        for (auto& [id, form] : window.forms) {
            form.update(app, [](SettingsForm& f, Context<SettingsForm>& fcx) {
                capture_form_baseline(f);
                fcx.notify();
            });
        }
    }
    // The background load reads the text actions only while their page is shown, so a load
    // that was already running when the switch came cannot fill that page: it starts again.
    if (!window.schema_cache.contains(page_id) &&
        (!window.schema_loading || page_id == "textAction"))
        start_settings_schema_load(window, w, cx);
    refresh_search_matches(window, w, cx);
    scroll_content_to_top(window);
    // Needs active_category and current_form as set above: the route's page is compared with the
    // one, and the route is applied to the other.
    apply_pending_page_request(window, w, cx);
    try_reveal_system_section(window, w, cx);
    // ensure_data_page may have failed and left no page to focus.
    if (page_id == "dataLocation" && window.data_page)
        window.data_page->path_input_focus(app).focus(w);
    cx.notify();
}

void apply_pending_page_request(SettingsWindow& window, Window& w, Context<SettingsWindow>& cx) {
    // Taken out before it is examined, so a route is used at most once. One that names no page, or
    // a page other than the active one, is dropped here; only the text-actions case at the end
    // puts it back.
    std::optional<std::string> route = std::exchange(window.pending_request, std::nullopt);
    if (!route)
        return;
    const std::optional<std::string> page = settings_page_for_route(*route);
    if (!page || settings_page_alias(*page) != window.active_category)
        return;
    // For example "/settings/system" names "homeGlobal", whose alias "global" matches the active
    // page; all that remains to do is the reveal.
    if (*page == "homeGlobal") {
        window.system_reveal_pending = true;
        try_reveal_system_section(window, w, cx);
        return;
    }
    uikit::App& app = cx.app();
    const SettingsForm& form = window.current_form.read(app);
    if (form.text_actions_page) {
        form.text_actions_page->update(
            app, [&](TextActionsPage& actions, Context<TextActionsPage>& acx) {
                apply_text_actions_route(actions, *route, acx);
            });
        return;
    }
    // The text-actions form is still waiting for its document: the route waits with it (the
    // window applies it when the form reports its change).
    if (*page == "textAction" && form.config_id == "textAction" && !form.loaded)
        window.pending_request = std::move(route);
}

// Clears both places where the wish can wait: the flag, and a route that would set the flag again
// once applied. A waiting route to another page is kept.
void cancel_system_reveal(SettingsWindow& window) {
    window.system_reveal_pending = false;
    if (window.pending_request && settings_page_for_route(*window.pending_request) ==
                                      std::optional<std::string>("homeGlobal"))
        window.pending_request.reset();
}

void try_reveal_system_section(SettingsWindow& window, Window& /*w*/, Context<SettingsWindow>& cx) {
    const uikit::App& app = cx.app();
    // When a condition fails the flag stays set, so a later call can still do the reveal. Both
    // forms in kSystemRevealForms must be ready.
    if (!window.system_reveal_pending || window.closing || window.leaving() ||
        window.active_category != "global" || !query_blank(window) ||
        search_input_composing(window, app) || any_settings_form_busy(window, app) ||
        !forms_ready(window, kSystemRevealForms, app))
        return;
    scroll_content_to_top(window);
    window.system_reveal_pending = false;
    cx.notify();
}

void ensure_data_page(SettingsWindow& window, Window& w, Context<SettingsWindow>& cx) {
    // The page is made once and then kept. After a failure data_page is still empty, so the next
    // call tries again, and a success clears the stored error.
    if (window.data_page)
        return;
    uikit::App& app = cx.app();
    auto made = window.environment.data_pages(window.effective_tokens, window.dark, w, app);
    if (!made) {
        window.data_page_error = std::move(made.error());
        return;
    }
    window.data_page_error.reset();
    window.data_page = std::move(*made);
    window.data_page->scroll_with(window.content_scroll, app);
    // The page may report from inside an update of this window: the window answers once the
    // update is over.
    window.data_page_subscription = window.data_page->observe(
        [weak = cx.weak_entity(), handle = w.handle()](uikit::App& changed_app) {
            // This runs after the notifying call has returned, so it captures a weak entity and a
            // window handle instead of references to the window and its state.
            changed_app.defer([weak, handle](uikit::App& later) {
                (void)handle.update(later, [&](Window& shown, uikit::App& a) {
                    (void)weak.update(a, [&](SettingsWindow& s, Context<SettingsWindow>& scx) {
                        run_deferred_search_refresh(s, shown, scx);
                        scx.notify();
                    });
                });
            });
        });
}

void goto_data_location_page(uikit::WeakEntity<SettingsWindow> window, Window& w, uikit::App& app) {
    (void)window.update(app, [&](SettingsWindow& s, Context<SettingsWindow>& cx) {
        // The usual checks apply: when the page list has no such id, or the window is closing,
        // nothing happens.
        select_settings_page(s, "dataLocation", w, cx);
    });
}

void goto_file_menu_page(uikit::WeakEntity<SettingsWindow> window, Window& w, uikit::App& app) {
    (void)window.update(app, [&](SettingsWindow& s, Context<SettingsWindow>& cx) {
        select_settings_page(s, "menu_file", w, cx);
    });
}

void resolve_leave_waiters(SettingsWindow& window, const std::optional<std::string>& outcome) {
    // The list is emptied before the first answer, so a waiter added while the answers go out
    // lands in the new list and does not disturb this loop.
    std::vector<SettingsLeaveWaiter> waiters = std::exchange(window.leave_waiters, {});
    for (SettingsLeaveWaiter& waiter : waiters)
        waiter.send(outcome);
}

}  // namespace qm

// The forms of the settings window: one per configuration id, made when a page or a search
// first needs it, filled from the core or from the search preload's cache, watched by the
// window, and asked whether they are busy or ready.

#include <algorithm>
#include <utility>

#include "ui/settings/editor_focus.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_search.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_leave.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

// The page label of `config_id`, or the id itself when the page list has no such page.
std::string page_label(const SettingsWindow& window, const std::string& config_id) {
    const auto page = std::ranges::find(window.categories, config_id, &SettingsCategory::id);
    return page == window.categories.end() ? config_id : page->label;
}

void reindex_form(SettingsWindow& window, const std::string& config_id, const SettingsForm& form) {
    update_settings_search_index(window.search_index, config_id, page_label(window, config_id),
                                 form.loaded, form.fields);
}

// The waiting route names the page shown (the System aliases read as "global").
bool pending_request_is_for_shown_page(const SettingsWindow& window) {
    const std::optional<std::string> page = settings_page_for_route(*window.pending_request);
    return page && settings_page_alias(*page) == window.active_category;
}

// What the window does whenever one of its forms reports a change.
void on_form_changed(SettingsWindow& window, const std::string& config_id,
                     const uikit::Entity<SettingsForm>& form, Window& w,
                     Context<SettingsWindow>& cx) {
    reindex_form(window, config_id, form.read(cx.app()));
    if (!window.leaving()) {
        refresh_search_matches(window, w, cx);
        // A route that waits for the shown page's form to be filled (a text action's id) is
        // applied once the form's document is in; a route for another page waits for its
        // switch.
        if (window.pending_request && pending_request_is_for_shown_page(window))
            apply_pending_page_request(window, w, cx);
    }
    try_reveal_system_section(window, w, cx);
    cx.notify();
}

// The category editor is in the middle of something: its menu is open or a row is dragged over.
bool category_editor_interacting(const FilterTabsEditor& editor) {
    return editor.popup.has_value() || editor.drop_target != 0;
}

}  // namespace

uikit::Entity<SettingsForm> new_window_settings_form(SettingsWindow& window, Window& w,
                                                     Context<SettingsWindow>& cx) {
    return new_settings_form(cx.app(), w.handle(), window.environment.host, window.effective_tokens,
                             window.dark, std::nullopt);
}

void load_settings_form_config(uikit::Entity<SettingsForm>& form, std::string_view config_id,
                               Window& w, uikit::App& app) {
    // A failed read stays in the form as its notice.
    form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
        (void)load_settings_form(f, config_id, w, fcx);
    });
}

void insert_settings_form(SettingsWindow& window, std::string config_id,
                          uikit::Entity<SettingsForm> form, Window& w,
                          Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    std::optional<TranslucentPalettePair> palettes;
    if (window.palette_pair.present)
        palettes = window.palette_pair;
    form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
        // Tab past the form's ends moves on through the window's own cycle.
        f.delegate_focus = true;
        set_settings_form_look(f, window.effective_tokens, window.dark, palettes, w, fcx);
    });
    const uikit::AnyWindowHandle handle = w.handle();
    window.form_subscriptions.push_back(cx.template subscribe<SettingsFormFocusPass>(
        form, [handle](SettingsWindow& s, const uikit::Entity<SettingsForm>&,
                       const SettingsFormFocusPass& pass, Context<SettingsWindow>& scx) {
            (void)handle.update(scx.app(), [&](Window& shown, uikit::App&) {
                cycle_settings_focus(s, pass.backwards, shown, scx);
            });
        }));
    window.form_subscriptions.push_back(cx.observe(
        form, [handle, config_id](SettingsWindow& s, const uikit::Entity<SettingsForm>& changed,
                                  Context<SettingsWindow>& scx) {
            (void)handle.update(scx.app(), [&](Window& shown, uikit::App&) {
                on_form_changed(s, config_id, changed, shown, scx);
            });
        }));
    reindex_form(window, config_id, form.read(app));
    window.forms.insert_or_assign(std::move(config_id), std::move(form));
}

uikit::Entity<SettingsForm> form_for_config(SettingsWindow& window, const std::string& config_id,
                                            Window& w, Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    const auto cached = window.schema_cache.find(config_id);
    if (const auto existing = window.forms.find(config_id); existing != window.forms.end()) {
        uikit::Entity<SettingsForm> form = existing->second;
        if (cached != window.schema_cache.end()) {
            form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
                if (!f.loaded && !f.locked)
                    install_settings_form_reply(f, config_id, cached->second, w, fcx);
            });
        }
        return form;
    }
    uikit::Entity<SettingsForm> form = new_window_settings_form(window, w, cx);
    form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
        if (cached != window.schema_cache.end()) {
            install_settings_form_reply(f, config_id, cached->second, w, fcx);
            return;
        }
        // The form waits for the preload, which installs the document when it arrives.
        f.config_id = config_id;
        if (const auto error = window.schema_errors.find(config_id);
            error != window.schema_errors.end())
            f.status = FormStatus::input_notice(true, error->second);
        fcx.notify();
    });
    insert_settings_form(window, config_id, form, w, cx);
    return form;
}

void ensure_home_global_form(SettingsWindow& window, Window& w, Context<SettingsWindow>& cx) {
    if (window.active_category != "global" || window.forms.contains("homeGlobal"))
        return;
    uikit::Entity<SettingsForm> form = new_window_settings_form(window, w, cx);
    load_settings_form_config(form, "homeGlobal", w, cx.app());
    insert_settings_form(window, "homeGlobal", std::move(form), w, cx);
}

bool form_is_busy(const SettingsForm& form, const uikit::App& app) {
    if (form.line_drag || form.choice_popup || form.color_popup || form.removal_confirmation ||
        settings_form_inputs_composing(form, app))
        return true;
    if (form.category_editor && !app.is_updating(form.category_editor->id())) {
        const FilterTabsEditor& editor = form.category_editor->read(app);
        if (category_editor_interacting(editor) || app.has_active_drag() ||
            name_composing(editor, app))
            return true;
    }
    if (form.text_actions_page && !app.is_updating(form.text_actions_page->id())) {
        if (text_actions_page_busy(form.text_actions_page->read(app), app))
            return true;
    }
    return false;
}

bool any_settings_form_busy(const SettingsWindow& window, const uikit::App& app) {
    return std::ranges::any_of(window.forms, [&](const auto& entry) {
        return !app.is_updating(entry.second.id()) && form_is_busy(entry.second.read(app), app);
    });
}

bool forms_ready(const SettingsWindow& window, std::span<const std::string_view> ids,
                 const uikit::App& app) {
    return std::ranges::all_of(ids, [&](std::string_view id) {
        const auto found = window.forms.find(std::string(id));
        return found != window.forms.end() && found->second.read(app).loaded;
    });
}

std::vector<uikit::Entity<SettingsForm>> settings_forms_in_page_order(
    const SettingsWindow& window) {
    std::vector<uikit::Entity<SettingsForm>> ordered;
    for (const SettingsCategory& page : window.categories) {
        if (const auto found = window.forms.find(page.id); found != window.forms.end())
            ordered.push_back(found->second);
    }
    for (const auto& [id, form] : window.forms) {
        if (std::ranges::find(window.categories, id, &SettingsCategory::id) ==
            window.categories.end())
            ordered.push_back(form);
    }
    return ordered;
}

}  // namespace qm

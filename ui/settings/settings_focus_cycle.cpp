#include "ui/settings/settings_window_leave.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "ui/settings/editor_focus.h"
#include "ui/settings/settings_window_search.h"

namespace qm {
namespace {

// A visible form in the middle of something a focus move would disturb: leaving, composing or
// saving in one of its editors, or showing its colour popup.
bool form_holds_focus(const SettingsForm& form, uikit::App& app) {
    return form.locked || form.color_popup || settings_form_is_composing(form, app);
}

// The ring is rebuilt from what is shown at this key press, so it follows page switches and
// search results without bookkeeping: the search input, every visible form's controls in the
// order the forms are shown, then the data page's path input on the data-location page.
std::vector<uikit::FocusHandle> settings_focus_ring(
    SettingsWindow& window, const std::vector<uikit::Entity<SettingsForm>>& forms,
    uikit::App& app) {
    std::vector<uikit::FocusHandle> ring{window.search_input.read(app).focus_handle};
    for (const uikit::Entity<SettingsForm>& form : forms) {
        const auto handles = collect_editor_focus_handles(form.read(app), app);
        ring.insert(ring.end(), handles.begin(), handles.end());
    }
    if (!settings_searching(window) && window.active_category == "dataLocation" && window.data_page)
        ring.push_back(window.data_page->path_input_focus(app));
    return ring;
}

}  // namespace

void cycle_settings_focus(SettingsWindow& window, bool backwards, uikit::Window& w,
                          uikit::Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    if (window.closing || window.leaving() || window.search_input.read(app).composing())
        return;
    if (window.data_page &&
        (window.data_page->path_input_composing(app) || window.data_page->data_operation_running()))
        return;
    const auto forms = visible_settings_forms(window);
    for (const uikit::Entity<SettingsForm>& form : forms)
        if (form_holds_focus(form.read(app), app))
            return;

    const auto ring = settings_focus_ring(window, forms, app);
    // The ring always holds the search input, so there is always a next entry.
    const auto next = next_editor_focus_index(focused_entry_index(ring, w), ring.size(), backwards);
    w.focus(ring[*next]);
    cx.notify();
}

}  // namespace qm

// Plain forms of the page's neighbouring pieces: the element tree (the page's notice and a note
// that the full page is not drawn yet), the inputs, the settings form's capture and fill, the
// inputs' colours, the composer's attachment rules, and the image cache's hooks (no cache yet).
// Each moves to its own file when the full piece lands.

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/util/json_params.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Context;

namespace {

uikit::Entity<widgets::SearchInput> make_lan_search_input(std::string placeholder,
                                                          uikit::App& app) {
    return app.make<widgets::SearchInput>([&](Context<widgets::SearchInput>&) {
        widgets::SearchInput input = widgets::new_search_input(app);
        input.placeholder = std::move(placeholder);
        input.font_size = 13;
        input.padding_x = 10;
        return input;
    });
}

}  // namespace

void make_lan_page_inputs(LanManagementPage& page, Context<LanManagementPage>& cx) {
    uikit::App& app = cx.app();
    page.alias_input = make_lan_search_input(lan_text("设备名称", "Device name"), app);
    page.port_input = make_lan_search_input(std::string(kLanDefaultPortText), app);
    page.composer_input = app.make<widgets::MultilineInput>(
        [&](Context<widgets::MultilineInput>&) { return widgets::new_multiline_input(app); });
    subscribe_lan_form_inputs(page, cx);
}

// capture_form_values, fill_form_from_status, refresh_page_inputs, lan_settings_form_object and
// sync_pairing_code_inputs: lan_settings_form.cpp and lan_devices_drawer.cpp.

// composer_matches_sent and add_picked_attachments: lan_composer_page.cpp.

}  // namespace qm

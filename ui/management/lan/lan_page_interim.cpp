// Plain forms of the page's neighbouring pieces: the element tree (the page's notice and a note
// that the full page is not drawn yet), the inputs, the settings form's capture and fill, the
// inputs' colours, the composer's attachment rules, and the image cache's hooks (no cache yet).
// Each moves to its own file when the full piece lands.

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/util/json_params.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Context;

namespace {

void color_lan_input(widgets::SearchInput& input, const ThemeTokens& palette) {
    input.background_color = theme_color_rgba(palette.surface);
    input.text_color = theme_color_hsla(palette.text);
    input.placeholder_color = theme_color_hsla(palette.text_muted);
    input.border_color = theme_color_rgba(palette.border);
    input.selection_color = theme_color_hsla(palette.tab_active);
    input.caret_color = theme_color_hsla(palette.accent);
    input.last_layout.reset();
}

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

void set_search_text(const std::optional<uikit::Entity<widgets::SearchInput>>& input,
                     const std::string& text, uikit::App& app) {
    if (!input)
        return;
    app.update(*input, [&](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
        widgets::set_input_text(field, text, icx);
    });
}

}  // namespace

uikit::AnyElement render_lan_page(LanManagementPage& page, uikit::Window&,
                                  Context<LanManagementPage>&) {
    const ThemeTokens& palette = lan_page_palette(page);
    auto root = uikit::div().id("lan-page").p(uikit::px(14)).flex().flex_col().gap(uikit::px(6));
    if (page.notice)
        root.child(uikit::div()
                       .id("lan-notice")
                       .text_color(theme_color_hsla(palette.error))
                       .child(uikit::text(*page.notice)));
    root.child(uikit::div()
                   .text_color(theme_color_hsla(palette.text_muted))
                   .child(uikit::text(
                       lan_text("局域网页面尚不可用。", "The LAN page is not available yet."))));
    return root;
}

void make_lan_page_inputs(LanManagementPage& page, Context<LanManagementPage>& cx) {
    uikit::App& app = cx.app();
    page.alias_input = make_lan_search_input(lan_text("设备名称", "Device name"), app);
    page.port_input = make_lan_search_input(std::string(kLanDefaultPortText), app);
    page.composer_input = app.make<widgets::MultilineInput>(
        [&](Context<widgets::MultilineInput>&) { return widgets::new_multiline_input(app); });
}

void capture_form_values(LanManagementPage& page, uikit::App& app) {
    const std::string alias = page.alias_input ? app.read(*page.alias_input).text() : "";
    const std::string port = page.port_input ? app.read(*page.port_input).text() : "";
    if (alias == page.form_alias_text && port == page.form_port_text)
        return;
    page.form_alias_text = alias;
    page.form_port_text = port;
    page.form_edited = true;
    ++page.form_generation;
}

void fill_form_from_status(LanManagementPage& page, const Json& status, uikit::App& app) {
    const Json* alias = json_member(status, "deviceAlias");
    const Json* port = json_member(status, "port");
    page.form_alias_text = alias != nullptr && alias->is_string() ? alias->get<std::string>() : "";
    page.form_port_text = port != nullptr && port->is_number_integer() &&
                                  (port->is_number_unsigned() || port->get<std::int64_t>() >= 0)
                              ? std::to_string(port->get<std::uint64_t>())
                              : std::string(kLanDefaultPortText);
    set_search_text(page.alias_input, page.form_alias_text, app);
    set_search_text(page.port_input, page.form_port_text, app);
}

void refresh_page_inputs(LanManagementPage& page, uikit::App& app) {
    const ThemeTokens& palette = lan_page_palette(page);
    for (const auto* input : {&page.alias_input, &page.port_input}) {
        if (!*input)
            continue;
        app.update(**input, [&](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
            color_lan_input(field, palette);
            icx.notify();
        });
    }
}

Json lan_settings_form_object(const LanManagementPage& page, bool enabled, uikit::App& app) {
    Json object = Json::object();
    object["enabled"] = enabled;
    object["deviceAlias"] = page.alias_input ? app.read(*page.alias_input).text() : "";
    const std::string port = page.port_input ? app.read(*page.port_input).text() : "";
    // A port of digits goes as the number, anything else as typed (the host refuses or ignores
    // it).
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (!port.empty() && error == std::errc() && end == port.data() + port.size())
        object["port"] = number;
    else
        object["port"] = port;
    return object;
}

void sync_pairing_code_inputs(LanManagementPage&, uikit::App&) {}

void forget_attachment_previews(LanManagementPage&, const std::string&) {}

void forget_pending_image_loads(LanManagementPage&) {}

bool composer_matches_sent(const LanManagementPage& page, const lan_actions::SendMessage& sent,
                           const uikit::App& app) {
    return page.composer_revision == sent.composer_revision &&
           lan_composer_text(page, app) == sent.text && page.composer_files == sent.file_paths &&
           !lan_composer_composing(page, app);
}

void add_picked_attachments(LanManagementPage& page, bool single, const Json& reply, uikit::App&) {
    page.attach_menu_open = false;
    const Json* cancelled = json_member(reply, "cancelled");
    if (cancelled != nullptr && cancelled->is_boolean() && cancelled->get<bool>())
        return;
    std::vector<std::string> paths;
    if (single) {
        const Json* path = json_member(reply, "path");
        if (path != nullptr && path->is_string())
            paths.push_back(path->get<std::string>());
    } else if (const Json* listed = json_member(reply, "paths");
               listed != nullptr && listed->is_array()) {
        for (const Json& path : *listed) {
            if (path.is_string())
                paths.push_back(path.get<std::string>());
        }
    }
    for (std::string& path : paths) {
        if (path.empty() ||
            std::ranges::find(page.composer_files, path) != page.composer_files.end())
            continue;
        forget_attachment_previews(page, path);
        page.composer_files.push_back(std::move(path));
    }
    ++page.composer_revision;
}

}  // namespace qm

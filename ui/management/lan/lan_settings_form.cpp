// The LAN page's settings form: the device-name and port fields, what the page remembers of
// them, their fill from the status, the settings object of lan.config.update, and the restyling
// of the page's inputs.

#include <optional>
#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/multiline_input.h"

namespace qm {

namespace {

using widgets::SearchInput;
using widgets::SearchInputEvent;
using LanPageContext = uikit::Context<LanManagementPage>;

const std::string& lan_field_text(const std::optional<uikit::Entity<SearchInput>>& input,
                                  const uikit::App& app) {
    static const std::string empty;
    return input ? input->read(app).text() : empty;
}

void lan_set_field_text(const std::optional<uikit::Entity<SearchInput>>& input,
                        const std::string& text, uikit::App& app) {
    if (!input)
        return;
    input->update(app, [&](SearchInput& field, uikit::Context<SearchInput>& icx) {
        widgets::set_input_text(field, text, icx);
        icx.notify();
    });
}

LanFormMemory lan_form_memory(const LanManagementPage& page) {
    return LanFormMemory{page.form_alias_text, page.form_port_text, page.form_edited,
                         page.form_generation};
}

void store_lan_form_memory(LanManagementPage& page, LanFormMemory memory) {
    page.form_alias_text = std::move(memory.alias_text);
    page.form_port_text = std::move(memory.port_text);
    page.form_edited = memory.edited;
    page.form_generation = memory.generation;
}

// The look every single-line input of the page takes.
void style_lan_line_input(SearchInput& input, const ThemeTokens& palette,
                          uikit::Context<SearchInput>& icx) {
    input.background_color = theme_color_rgba(palette.search_background);
    input.text_color = theme_color_rgba(palette.text);
    input.placeholder_color = theme_color_rgba(palette.text_muted);
    input.border_color = theme_color_rgba(palette.border);
    input.selection_color = theme_color_rgba(palette.selected);
    input.caret_color = theme_color_rgba(palette.accent);
    input.height = 30;
    input.font_size = 13;
    input.padding_x = 7;
    input.last_layout.reset();
    icx.notify();
}

}  // namespace

bool lan_any_input_composing(const LanManagementPage& page, const uikit::App& app) {
    if (lan_form_composing(page, app))
        return true;
    for (const auto& [id, code] : page.pairing_code_inputs) {
        if (code.input.read(app).composing())
            return true;
    }
    return false;
}

void capture_form_values(LanManagementPage& page, uikit::App& app) {
    LanFormMemory memory = lan_form_memory(page);
    if (capture_lan_form_texts(memory, lan_field_text(page.alias_input, app),
                               lan_field_text(page.port_input, app)))
        store_lan_form_memory(page, std::move(memory));
}

void fill_form_from_status(LanManagementPage& page, const Json& status, uikit::App& app) {
    const LanFormTexts texts = lan_form_texts_from_status(status);
    page.form_alias_text = texts.alias;
    page.form_port_text = texts.port;
    lan_set_field_text(page.alias_input, texts.alias, app);
    lan_set_field_text(page.port_input, texts.port, app);
}

void refresh_page_inputs(LanManagementPage& page, uikit::App& app) {
    const ThemeTokens& palette = lan_page_palette(page);
    auto restyle = [&](const uikit::Entity<SearchInput>& input,
                       std::optional<std::string> placeholder) {
        input.update(app, [&](SearchInput& field, uikit::Context<SearchInput>& icx) {
            if (placeholder)
                field.placeholder = std::move(*placeholder);
            style_lan_line_input(field, palette, icx);
        });
    };
    if (page.alias_input)
        restyle(*page.alias_input, lan_text("设备名称", "Device name"));
    if (page.port_input)
        restyle(*page.port_input, std::nullopt);
    for (const auto& [id, code] : page.pairing_code_inputs)
        restyle(code.input, lan_pairing_code_placeholder());
    page.inputs_in_chinese = process_ui_is_chinese();
    if (page.composer_input) {
        const bool writable = lan_sharing_enabled(page.status) && !page.suspended;
        page.composer_input->update(app, [&](widgets::MultilineInput& composer,
                                             uikit::Context<widgets::MultilineInput>& icx) {
            // The field's own colours are dark ones; it takes the page's like the line inputs.
            composer.background_color = theme_color_rgba(palette.search_background);
            composer.text_color = theme_color_rgba(palette.text);
            composer.selection_color = theme_color_rgba(palette.selected);
            composer.caret_color = theme_color_rgba(palette.accent);
            composer.height = 72;
            composer.font_size = 13;
            composer.padding_x = 7;
            widgets::set_multiline_read_only(composer, !writable, icx);
            icx.notify();
        });
    }
}

Json build_config_update(const LanManagementPage& page, bool enabled, const uikit::App& app) {
    return lan_config_update_params(enabled, lan_field_text(page.alias_input, app),
                                    lan_field_text(page.port_input, app), page.status);
}

Json lan_settings_form_object(const LanManagementPage& page, bool enabled, uikit::App& app) {
    return build_config_update(page, enabled, app);
}

void save_lan_config(LanManagementPage& page, bool enabled, LanPageContext& cx) {
    if (lan_form_composing(page, cx.app()))
        return;
    Json config = build_config_update(page, enabled, cx.app());
    run_action(page, lan_actions::UpdateConfig{std::move(config)}, false, 0, cx);
}

void on_lan_alias_input_event(LanManagementPage& page, const SearchInputEvent& event,
                              LanPageContext& cx) {
    switch (event.kind) {
        case SearchInputEvent::Kind::Changed:
            if (page.alias_input && !page.alias_input->read(cx.app()).composing()) {
                const std::string& text = page.alias_input->read(cx.app()).text();
                std::string cut = cut_device_alias_input(text);
                if (cut != text)
                    lan_set_field_text(page.alias_input, cut, cx.app());
            }
            capture_form_values(page, cx.app());
            cx.notify();
            break;
        case SearchInputEvent::Kind::Escape:
            close_lan_overlays(page, cx);
            break;
        case SearchInputEvent::Kind::Submit:
            break;
    }
}

void on_lan_port_input_event(LanManagementPage& page, const SearchInputEvent& event,
                             LanPageContext& cx) {
    switch (event.kind) {
        case SearchInputEvent::Kind::Changed:
            capture_form_values(page, cx.app());
            cx.notify();
            break;
        case SearchInputEvent::Kind::Escape:
            close_lan_overlays(page, cx);
            break;
        case SearchInputEvent::Kind::Submit:
            break;
    }
}

void subscribe_lan_form_inputs(LanManagementPage& page, LanPageContext& cx) {
    if (page.alias_input) {
        page.subscriptions.push_back(cx.subscribe<SearchInputEvent>(
            *page.alias_input, [](LanManagementPage& p, const uikit::Entity<SearchInput>&,
                                  const SearchInputEvent& event,
                                  LanPageContext& pcx) { on_lan_alias_input_event(p, event, pcx); }));
    }
    if (page.port_input) {
        page.subscriptions.push_back(cx.subscribe<SearchInputEvent>(
            *page.port_input, [](LanManagementPage& p, const uikit::Entity<SearchInput>&,
                                 const SearchInputEvent& event,
                                 LanPageContext& pcx) { on_lan_port_input_event(p, event, pcx); }));
    }
}

}  // namespace qm

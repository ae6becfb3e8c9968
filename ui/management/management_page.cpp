// The page view's routes, construction, navigation, reload and look.

#include "ui/management/management_page.h"

#include <array>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/management/management_data_state.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"

namespace qm {

using uikit::Context;

namespace {

constexpr std::string_view kHomeSettingsConfigId = "homeGlobal";

uikit::Entity<widgets::SearchInput> new_command_search(const DesignTokens& tokens, bool dark,
                                                       uikit::App& app) {
    return app.make<widgets::SearchInput>([&](Context<widgets::SearchInput>&) {
        widgets::SearchInput input = widgets::new_search_input(app);
        input.placeholder = command_search_placeholder();
        input.font_size = 13;
        input.padding_x = 10;
        color_management_input(input, dark ? tokens.themes.dark : tokens.themes.light);
        return input;
    });
}

// Every page switch tells the LAN page whether it is now the current page.
void tell_lan_page_active(ManagementPage& page, Context<ManagementPage>& cx) {
    if (!page.lan)
        return;
    const bool active = page.page == kManagementLanPage;
    cx.app().update(*page.lan, [&](LanManagementPage& lan, Context<LanManagementPage>& lcx) {
        set_lan_page_active(lan, active, lcx);
    });
}

}  // namespace

void keep_input_placeholder(const uikit::Entity<widgets::SearchInput>& input,
                            std::string placeholder, uikit::App& app) {
    if (app.read(input).placeholder == placeholder)
        return;
    input.update(app, [&](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
        field.placeholder = std::move(placeholder);
        field.last_layout.reset();
        icx.notify();
    });
}

std::string command_search_placeholder() {
    return management_text("搜索命令、名称或说明…", "Search commands, names or descriptions…");
}

std::string management_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

std::string_view management_route_remainder(std::string_view route) {
    const std::size_t cut = route.find_first_of("?#");
    if (cut != std::string_view::npos)
        route = route.substr(0, cut);
    while (!route.empty() && route.back() == '/')
        route.remove_suffix(1);
    return route;
}

std::optional<std::string> is_data_location_route(std::string_view route) {
    static constexpr std::array<std::string_view, 6> kSpellings = {"data",
                                                                   "/main/data",
                                                                   "dataLocation",
                                                                   "setting dataLocation",
                                                                   "/settings/dataLocation",
                                                                   "/main/settings/dataLocation"};
    const std::string_view rest = management_route_remainder(route);
    if (rest.empty())
        return std::nullopt;
    for (const std::string_view spelling : kSpellings)
        if (rest == spelling)
            return std::string(kDataLocationRoute);
    return std::nullopt;
}

std::string page_for_route(std::string_view route) {
    if (is_data_location_route(route))
        return std::string(kManagementDataPage);
    const std::string_view rest = management_route_remainder(route);
    if (rest == "lan" || rest == "/main/lan")
        return std::string(kManagementLanPage);
    if (rest == "docs" || rest == "help" || rest == "/main/docs")
        return std::string(kManagementDocsPage);
    return std::string(kManagementHomePage);
}

void color_management_input(widgets::SearchInput& input, const ThemeTokens& palette) {
    input.background_color = theme_color_rgba(palette.surface);
    input.text_color = theme_color_hsla(palette.text);
    input.placeholder_color = theme_color_hsla(palette.text_muted);
    input.border_color = theme_color_rgba(palette.border);
    input.selection_color = theme_color_hsla(palette.tab_active);
    input.caret_color = theme_color_hsla(palette.accent);
    input.last_layout.reset();
}

const ThemeTokens& management_palette(const ManagementPage& page) {
    return page.dark ? page.tokens.themes.dark : page.tokens.themes.light;
}

uikit::Entity<ManagementPage> create_management_page(const DesignTokens& tokens, bool dark,
                                                     std::string_view route,
                                                     std::shared_ptr<const ManagementHost> host,
                                                     uikit::Window& window, uikit::App& app,
                                                     const ManagementSettingsForms& forms,
                                                     std::shared_ptr<const LanPageHost> lan) {
    ManagementSettingsForms made_by = forms ? forms : unavailable_management_settings_forms();
    auto form = made_by(tokens, dark, kHomeSettingsConfigId, window, app);
    auto entity = app.make<ManagementPage>([&](Context<ManagementPage>&) {
        return ManagementPage{
            .page = page_for_route(route),
            .host = std::move(host),
            .tokens = tokens,
            .dark = dark,
            .command_search = new_command_search(tokens, dark, app),
            .catalog = parse_command_catalog(embedded_command_catalog()),
            .help = build_help_state(app),
            .settings_form = form ? *form : nullptr,
            .settings_form_error =
                form ? std::nullopt : std::optional<std::string>(std::move(form.error())),
            .settings_forms = std::move(made_by),
            .drawn_chinese = process_ui_is_chinese(),
            .donation_images = load_donation_images(),
        };
    });
    entity.update(app, [&](ManagementPage& page, Context<ManagementPage>& cx) {
        // One LAN page per window, told whether it is the current page.
        page.lan = page.host->make_lan_page(std::move(lan), window, page.page == kManagementLanPage,
                                            tokens, dark, app);
        // Every edit of the command search changes the matches the help page shows.
        page.subscriptions.push_back(cx.subscribe<widgets::SearchInputEvent>(
            page.command_search,
            [](ManagementPage&, const uikit::Entity<widgets::SearchInput>&,
               const widgets::SearchInputEvent&, Context<ManagementPage>& pcx) { pcx.notify(); }));
        start_host_status_loop(page, cx);
        refresh_data_location(page, cx);
    });
    return entity;
}

void follow_ui_language(ManagementPage& page, uikit::Window& window, uikit::App& app) {
    const bool chinese = process_ui_is_chinese();
    if (page.drawn_chinese == chinese)
        return;
    page.drawn_chinese = chinese;
    page.notice.reset();
    page.data.clear_outcome.reset();
    if (!page.settings_forms)
        return;
    auto form = page.settings_forms(page.tokens, page.dark, kHomeSettingsConfigId, window, app);
    page.settings_form = form ? *form : nullptr;
    page.settings_form_error =
        form ? std::nullopt : std::optional<std::string>(std::move(form.error()));
}

void navigate_management_page(ManagementPage& page, std::string_view route,
                              Context<ManagementPage>& cx) {
    std::string key = page_for_route(route);
    if (key == kManagementDataPage && !page.embedded) {
        page.host->show_main_route(kDataLocationRoute);
        return;
    }
    if (key == page.page)
        return;
    if (key == kManagementDocsPage) {
        page.help = build_help_state(cx.app());
        page.catalog = parse_command_catalog(embedded_command_catalog(page.help.edition));
        cx.app().update(page.command_search,
                        [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                            widgets::set_input_text(input, "", icx);
                        });
    }
    page.page = std::move(key);
    tell_lan_page_active(page, cx);
    page.notice.reset();
    reset_data_page_transients(page);
    refresh_data_location(page, cx);
    cx.notify();
}

void follow_lan_host_events(ManagementPage& page,
                            const std::unordered_map<std::string, Json>& events,
                            Context<ManagementPage>& cx) {
    if (!page.lan || events.empty())
        return;
    cx.app().update(*page.lan, [&](LanManagementPage& lan, Context<LanManagementPage>& lcx) {
        // Peers first: a share event's merge works on the list the status load leaves alone.
        for (std::string_view name : {"lan.peers.changed", "lan.share.changed"}) {
            if (const auto found = events.find(std::string(name)); found != events.end())
                handle_lan_host_event(lan, name, found->second, lcx);
        }
    });
}

void refresh_data_location(ManagementPage& page, Context<ManagementPage>& cx) {
    page.load_generation += 1;
    page.loading = true;
    start_data_location_load(page, page.load_generation, cx);
}

void apply_management_page_theme(ManagementPage& page, const DesignTokens& tokens, bool dark,
                                 Context<ManagementPage>& cx) {
    page.tokens = tokens;
    page.dark = dark;
    const ThemeTokens& palette = management_palette(page);
    if (page.lan) {
        cx.app().update(*page.lan, [&](LanManagementPage& lan, Context<LanManagementPage>& lcx) {
            push_lan_page_theme(lan, tokens, dark, lcx);
        });
    }
    cx.app().update(page.command_search,
                    [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                        color_management_input(input, palette);
                        icx.notify();
                    });
    cx.notify();
}

}  // namespace qm

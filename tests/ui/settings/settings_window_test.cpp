// The settings window's life, look, forms and page selection, opened through its slot on a real
// host.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/service/settings_form_service.h"
#include "core/host/host_handle.h"
#include "core/text_actions/text_actions.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_window.h"
#include "ui/theme/theme_colors.h"
#include "uikit/detail/qt_native.h"

namespace qm::settings_test {
namespace {

using uikit::Context;
using uikit::Window;
using W = SettingsWindow;

uikit::Task<void> await_leave_answer(
    SettingsLeaveWait receiver, std::vector<std::optional<std::optional<std::string>>>* answers) {
    answers->push_back(co_await receiver);
}

class SettingsWindowTest : public SettingsWindowFixture {
protected:
    std::vector<std::string> form_ids() {
        std::vector<std::string> ids;
        for (const auto& [id, form] : window().forms)
            ids.push_back(id);
        return ids;
    }
    uikit::EntityId form_id(std::string_view config_id) {
        const auto entity = form_entity(config_id);
        return entity ? entity->id() : 0;
    }
    // The switch a page leave ends in once it has let the old page go.
    void switch_to(const std::string& page) {
        with_window([&](W& s, Window& w, Context<W>& cx) { switch_settings_page(s, page, w, cx); });
        draw();
    }
    void scroll_content_down() {
        with_window([](W& s, Window&, Context<W>&) {
            s.content_scroll.set_offset(uikit::Point{0, -240});
        });
    }
    float content_offset() { return window().content_scroll.offset().y; }
    std::size_t open_windows() { return app().windows().size(); }
    // The window's text-actions page (none before its form has its document).
    const TextActionsPage* text_actions_page() {
        const auto entity = form_entity("textAction");
        if (!entity)
            return nullptr;
        const SettingsForm& f = app().read(*entity);
        return f.text_actions_page ? &app().read(*f.text_actions_page) : nullptr;
    }
    void store_text_actions(const std::vector<std::string>& titles) {
        std::vector<Json> actions;
        for (const std::string& title : titles) {
            ASSERT_TRUE(upsert_text_action(actions, Json{{"type", "Send"},
                                                         {"title", title},
                                                         {"group", ""},
                                                         {"data", {{"Text", title}}}})
                            .has_value());
        }
        test::set_host_text_actions(host_.core, std::move(actions));
    }
};

// ----- Opening

TEST_F(SettingsWindowTest, TheSystemAliasesOpenTheGlobalPageAndRevealTheSystemSection) {
    for (const std::string page : {"system", "homeGlobal"}) {
        SCOPED_TRACE(page);
        open({.page = page});
        EXPECT_EQ(window().active_category, "global");
        EXPECT_EQ(form_ids(), (std::vector<std::string>{"global", "homeGlobal"}));
        EXPECT_TRUE(form("global").loaded);
        EXPECT_TRUE(form("homeGlobal").loaded);
        // Both forms are loaded at creation, so the reveal is done at once.
        EXPECT_FALSE(window().system_reveal_pending);
        EXPECT_EQ(content_offset(), 0);
    }
}

TEST_F(SettingsWindowTest, TheSystemRevealWaitsForTheSystemFormAndForABusyForm) {
    open({.page = "global"});
    scroll_content_down();
    // The System form is not ready: the reveal waits.
    with_form("homeGlobal",
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.loaded = false; });
    with_window([](W& s, Window& w, Context<W>& cx) {
        navigate_settings_window(s, "/main/settings/system", w, cx);
    });
    EXPECT_EQ(window().active_category, "global");
    EXPECT_FALSE(window().leaving());
    EXPECT_TRUE(window().system_reveal_pending);
    EXPECT_EQ(content_offset(), -240);
    // Its document arrives (the form reports it): the reveal runs then, without a tick.
    with_form("homeGlobal", [](SettingsForm& f, Window&, Context<SettingsForm>& fcx) {
        f.loaded = true;
        fcx.notify();
    });
    app().flush_effects();
    EXPECT_FALSE(window().system_reveal_pending);
    EXPECT_EQ(content_offset(), 0);

    // A row drag in the global form holds the reveal back until the ticker finds it idle.
    scroll_content_down();
    with_form("global",
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.line_drag = true; });
    with_window(
        [](W& s, Window& w, Context<W>& cx) { select_settings_page(s, "homeGlobal", w, cx); });
    EXPECT_TRUE(window().system_reveal_pending);
    EXPECT_EQ(content_offset(), -240);
    with_form("global",
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.line_drag = false; });
    ASSERT_TRUE(wait_until([&] { return !window().system_reveal_pending; }));
    EXPECT_EQ(content_offset(), 0);
}

TEST_F(SettingsWindowTest, TheDataLocationPageLoadsTheGlobalFormAndShowsTheRefusal) {
    open({.page = "dataLocation"});
    EXPECT_EQ(window().active_category, "dataLocation");
    EXPECT_EQ(form_ids(), std::vector<std::string>{"global"});
    EXPECT_TRUE(form("global").loaded);
    EXPECT_EQ(app().read(window().current_form).config_id, "global");
    EXPECT_EQ(window().data_page, nullptr);
    EXPECT_EQ(window().data_page_error, std::optional<std::string>(kNoDataPageText));
}

TEST_F(SettingsWindowTest, AnUnlistedPageOpensTheFirstPage) {
    for (const std::optional<std::string>& page :
         {std::optional<std::string>(), std::optional<std::string>("mobileSync"),
          std::optional<std::string>("nonsense")}) {
        SCOPED_TRACE(page.value_or("(none)"));
        open({.page = page});
        EXPECT_EQ(window().active_category, "global");
        EXPECT_FALSE(window().system_reveal_pending);
        EXPECT_EQ(form_ids(), (std::vector<std::string>{"global", "homeGlobal"}));
    }
    open({.page = "clip"});
    EXPECT_EQ(window().active_category, "clip");
    EXPECT_EQ(form_ids(), std::vector<std::string>{"clip"});
    EXPECT_TRUE(form("clip").loaded);
}

TEST_F(SettingsWindowTest, TheWindowIsTitledAndCarriesItsPagesAndSearchInput) {
    open({});
    EXPECT_EQ(native_title(), "Quillmarsh Settings");
    ASSERT_EQ(window().categories.size(), 11u);
    EXPECT_EQ(window().categories[1], (SettingsCategory{"homeGlobal", "System"}));
    const widgets::SearchInput& input = app().read(window().search_input);
    EXPECT_EQ(input.placeholder_by_language,
              (std::array<std::string, 2>{"搜索所有设置…", "Search all settings…"}));
    EXPECT_EQ(input.height, 30);
    EXPECT_EQ(input.font_size, 13);
    EXPECT_EQ(input.padding_x, 10);
    const ThemeTokens& theme = tokens_.themes.light;
    const SettingsControlPalette palette = derive_settings_control_palette(theme);
    // The field frame paints the surface; the input itself is transparent.
    EXPECT_EQ(input.background_color, (uikit::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(input.border_color, palette.rgba(std::size_t(SettingsPaletteEntry::ControlBorder)));
    EXPECT_EQ(input.text_color, uikit::Rgba(theme_color_hsla(theme.text)));
    EXPECT_EQ(input.placeholder_color, uikit::Rgba(theme_color_hsla(theme.text_muted)));
    EXPECT_EQ(input.selection_color, uikit::Rgba(theme_color_hsla(theme.tab_active)));
    EXPECT_EQ(input.caret_color, uikit::Rgba(theme_color_hsla(theme.accent)));
    // Every form hands Tab past its ends to the window.
    EXPECT_TRUE(form("global").delegate_focus);
    EXPECT_TRUE(form("homeGlobal").delegate_focus);
}

TEST_F(SettingsWindowTest, ASecondOpenReusesTheWindowAndItsForms) {
    open({.page = "global"});
    const uikit::EntityId global = form_id("global");
    const std::uint64_t generation = form("global").generation;
    scroll_content_down();

    EXPECT_EQ(reopen("system", /*dark=*/true), std::nullopt);
    EXPECT_EQ(open_windows(), 1u);
    EXPECT_EQ(form_id("global"), global);
    EXPECT_EQ(form("global").generation, generation);
    EXPECT_EQ(form_ids(), (std::vector<std::string>{"global", "homeGlobal"}));
    // Re-themed: the window and its forms take the dark variant.
    EXPECT_TRUE(window().dark);
    EXPECT_TRUE(form("global").dark);
    EXPECT_TRUE(form("homeGlobal").dark);
    EXPECT_EQ(app().read(window().search_input).text_color,
              uikit::Rgba(theme_color_hsla(tokens_.themes.dark.text)));
    // The System page was selected on the page shown: revealed in place, no leave.
    EXPECT_FALSE(window().leaving());
    EXPECT_FALSE(window().system_reveal_pending);
    EXPECT_EQ(content_offset(), 0);
}

TEST_F(SettingsWindowTest, AWindowThatWentIsOpenedAfresh) {
    open({});
    const uikit::WindowId first = handle().window_id();
    (void)handle().any().update(app(), [](Window& w, uikit::App&) { w.remove_window(); });
    app().flush_effects();
    ASSERT_TRUE(wait_until([&] { return !handle().is_open(app()); }));
    EXPECT_EQ(live_settings_window(slot_, app()), std::nullopt);
    EXPECT_EQ(reopen("clip"), std::nullopt);
    EXPECT_NE(handle().window_id(), first);
    EXPECT_EQ(window().active_category, "clip");
}

TEST_F(SettingsWindowTest, TheSystemCloseRequestDoesNotCloseTheWindowByItself) {
    open({});
    // The search box composes: no close can go ahead, whoever handles it.
    with_window([](W& s, Window& w, Context<W>& cx) {
        s.search_input.update(
            cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                input.ime_replace_and_mark(std::nullopt, "ni", std::nullopt, w, icx);
            });
    });
    (void)handle().any().update(
        app(), [](Window& w, uikit::App&) { uikit::detail::qt_window(w.native()).close(); });
    app().flush_effects();
    draw();
    EXPECT_TRUE(window_open());
}

// ----- The look

TEST_F(SettingsWindowTest, OpensAt640By600WithAMinimumOf560By420) {
    const uikit::WindowOptions options = settings_window_options(tokens_);
    EXPECT_EQ(options.centered_size, (uikit::Size{640, 600}));
    EXPECT_EQ(options.min_size, std::optional<uikit::Size>(uikit::Size{560, 420}));
    EXPECT_FALSE(options.titlebar);
    EXPECT_TRUE(options.show);
    EXPECT_FALSE(options.focus);
    EXPECT_EQ(options.kind, uikit::WindowKind::Normal);
    EXPECT_FALSE(options.tool_window);

    struct SizeCase {
        float width, height, min_width, min_height;
        uikit::Size expected;
    };
    for (const SizeCase& c : std::vector<SizeCase>{
             {500, 500, 560, 420, {560, 600}},
             {900, 800, 560, 420, {640, 800}},
             {600, 400, 300, 700, {600, 700}},
         }) {
        DesignTokens tokens = tokens_;
        tokens.settings.width = c.width;
        tokens.settings.height = c.height;
        tokens.settings.min_width = c.min_width;
        tokens.settings.min_height = c.min_height;
        EXPECT_EQ(settings_window_options(tokens).centered_size, c.expected) << c.width;
    }

    open({});
    const uikit::Size viewport =
        handle()
            .any()
            .update(app(), [](Window& w, uikit::App&) { return w.viewport_size(); })
            .value();
    EXPECT_EQ(viewport, (uikit::Size{640, 600}));
}

TEST_F(SettingsWindowTest, ABackgroundMakesBothVariantsTranslucentAndALookWhileClosingIsDropped) {
    auto data_page = std::make_shared<FakeDataPage>();
    open({.page = "dataLocation", .data_page = data_page});
    const auto background = std::make_shared<const LoadedBackground>(LoadedBackground{
        .path = "/tmp/picture.png",
        .image = uikit::Image(std::vector<std::uint8_t>{1}, uikit::ImageFormat::Png)});
    WindowBackgroundSettings appearance;
    appearance.image = "/tmp/picture.png";
    appearance.blend = 40;
    const int looks_before = data_page->look_calls;

    with_window([&](W& s, Window& w, Context<W>& cx) {
        s.closing = true;
        set_settings_window_appearance(s, background, appearance, tokens_, true, w, cx);
        EXPECT_EQ(s.background, nullptr);
        EXPECT_FALSE(s.dark);
        EXPECT_FALSE(s.palette_pair.present);
        s.closing = false;
    });
    EXPECT_EQ(data_page->look_calls, looks_before);

    with_window([&](W& s, Window& w, Context<W>& cx) {
        set_settings_window_appearance(s, background, appearance, tokens_, true, w, cx);
    });
    const SettingsWindow& s = window();
    EXPECT_EQ(s.effective_tokens.themes.light.background, "#00000000");
    EXPECT_EQ(s.effective_tokens.themes.dark.background, "#00000000");
    EXPECT_EQ(s.effective_tokens.themes.light,
              glass_theme_colors(tokens_.themes.light, appearance.blend));
    EXPECT_EQ(s.base_tokens, tokens_);
    ASSERT_TRUE(s.palette_pair.present);
    const SettingsForm& f = form("global");
    EXPECT_TRUE(f.dark);
    EXPECT_EQ(f.tokens, s.effective_tokens);
    EXPECT_EQ(f.palette_pair, s.palette_pair);
    EXPECT_EQ(data_page->look_calls, looks_before + 1);
    EXPECT_TRUE(data_page->dark);
    const widgets::SearchInput& input = app().read(s.search_input);
    EXPECT_EQ(input.background_color, (uikit::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(input.border_color,
              s.palette_pair.dark.rgba(std::size_t(SettingsPaletteEntry::ControlBorder)));
    EXPECT_EQ(settings_window_palette(s), s.palette_pair.dark);

    // Without the picture the window is opaque again.
    with_window([&](W& w_state, Window& w, Context<W>& cx) {
        set_settings_window_appearance(w_state, nullptr, WindowBackgroundSettings{}, tokens_, false,
                                       w, cx);
    });
    EXPECT_EQ(window().effective_tokens, tokens_);
    EXPECT_FALSE(window().palette_pair.present);
    EXPECT_FALSE(form("global").palette_pair.present);
    EXPECT_EQ(settings_window_palette(window()),
              derive_settings_control_palette(tokens_.themes.light));
}

TEST_F(SettingsWindowTest, ALanguageSwitchRelabelsPagesTitleAndPlaceholderOnTheNextTick) {
    open({.page = "clip"});
    ASSERT_EQ(window().categories.front().label, "Global");
    const Json english_label = form("clip").fields.at(0).at("label");
    set_language(UiLanguageCode::Chinese);
    ASSERT_TRUE(wait_until([&] { return window().categories.front().label == "全局"; }));
    EXPECT_EQ(window().categories[1].label, "系统");
    EXPECT_EQ(native_title(), "Quillmarsh 设置");
    EXPECT_TRUE(shows_text("搜索所有设置…"));
    EXPECT_EQ(window().ticker_language, 1);
    // The form read its texts again in the new language, its values untouched.
    EXPECT_EQ(form("clip").language, 1);
    EXPECT_NE(form("clip").fields.at(0).at("label"), english_label);
}

// ----- Forms

TEST_F(SettingsWindowTest, TheGlobalPageMakesTwoFormsAndReturningMakesNone) {
    open({.page = "global"});
    EXPECT_EQ(form_ids(), (std::vector<std::string>{"global", "homeGlobal"}));
    const uikit::EntityId global = form_id("global");
    const uikit::EntityId system = form_id("homeGlobal");
    switch_to("trigger");
    EXPECT_EQ(window().active_category, "trigger");
    switch_to("global");
    EXPECT_EQ(form_ids(), (std::vector<std::string>{"global", "homeGlobal", "trigger"}));
    EXPECT_EQ(form_id("global"), global);
    EXPECT_EQ(form_id("homeGlobal"), system);
    EXPECT_EQ(window().current_form.id(), global);
}

TEST_F(SettingsWindowTest, APageWithoutItsDocumentWaitsForThePreloadWithoutACoreRequest) {
    open({.page = "global"});
    switch_to("trigger");
    // The switch asked the core nothing: the form is there, empty, waiting.
    const SettingsForm& waiting = form("trigger");
    EXPECT_EQ(waiting.config_id, "trigger");
    EXPECT_FALSE(waiting.loaded);
    EXPECT_TRUE(waiting.fields.empty());
    EXPECT_EQ(window().current_form.id(), form_id("trigger"));
    const uikit::EntityId id = form_id("trigger");

    // The preload's document is in the cache now: the form takes it, and stays the same form.
    with_window([&](W& s, Window& w, Context<W>& cx) {
        s.schema_cache["trigger"] = stored_form("trigger");
        EXPECT_EQ(form_for_config(s, "trigger", w, cx).id(), id);
    });
    EXPECT_TRUE(form("trigger").loaded);
    EXPECT_FALSE(form("trigger").fields.empty());
    EXPECT_EQ(form_ids(), (std::vector<std::string>{"global", "homeGlobal", "trigger"}));
}

TEST_F(SettingsWindowTest, APageSwitchFillsWaitingFormsFromTheCacheAndShowsRecordedErrors) {
    open({.page = "clip"});
    with_window([&](W& s, Window& w, Context<W>& cx) {
        s.schema_errors["panel"] = "Panel form failed.";
        (void)form_for_config(s, "panel", w, cx);
        (void)form_for_config(s, "user", w, cx);
    });
    EXPECT_EQ(form("panel").status, FormStatus::input_notice(true, "Panel form failed."));
    EXPECT_FALSE(form("user").loaded);
    // The documents arrive in the cache; the switch fills every form still waiting.
    with_window([&](W& s, Window&, Context<W>&) {
        s.schema_cache["user"] = stored_form("user");
        s.schema_cache["panel"] = stored_form("panel");
    });
    switch_to("panel");
    EXPECT_TRUE(form("user").loaded);
    EXPECT_TRUE(form("panel").loaded);
    EXPECT_EQ(window().current_form.id(), form_id("panel"));
}

TEST_F(SettingsWindowTest, FormsInPageOrderFollowThePageList) {
    open({.page = "global"});
    with_window([&](W& s, Window& w, Context<W>& cx) {
        for (const std::string id : {"textAction", "clip", "trigger"})
            (void)form_for_config(s, id, w, cx);
        // A form of an id the page list does not hold comes last.
        insert_settings_form(s, "extra", new_window_settings_form(s, w, cx), w, cx);
    });
    std::vector<std::string> ordered;
    for (const auto& entity : settings_forms_in_page_order(window()))
        ordered.push_back(app().read(entity).config_id);
    EXPECT_EQ(ordered, (std::vector<std::string>{"global", "homeGlobal", "trigger", "clip",
                                                 "textAction", ""}));
    const std::vector<std::string_view> ready{"global", "homeGlobal"};
    const std::vector<std::string_view> not_ready{"global", "clip"};
    const std::vector<std::string_view> missing{"panel"};
    EXPECT_TRUE(forms_ready(window(), ready, app()));
    EXPECT_FALSE(forms_ready(window(), not_ready, app()));
    EXPECT_FALSE(forms_ready(window(), missing, app()));
}

TEST_F(SettingsWindowTest, AFormIsBusyWhileAnInteractionRuns) {
    open({.page = "global"});
    struct BusyCase {
        std::string name;
        std::function<void(SettingsForm&, Window&, Context<SettingsForm>&)> make_busy;
    };
    const std::vector<BusyCase> cases = {
        {"row drag", [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.line_drag = true; }},
        {"input composing",
         [](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
             ASSERT_FALSE(f.text_inputs.empty());
             f.text_inputs.begin()->second.update(
                 cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                     input.ime_replace_and_mark(std::nullopt, "ni", std::nullopt, w, icx);
                 });
         }},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.name);
        open({.page = "global"});
        EXPECT_FALSE(form_is_busy(form("global"), app()));
        EXPECT_FALSE(any_settings_form_busy(window(), app()));
        with_form("global", c.make_busy);
        EXPECT_TRUE(form_is_busy(form("global"), app()));
        EXPECT_FALSE(form_is_busy(form("homeGlobal"), app()));
        EXPECT_TRUE(any_settings_form_busy(window(), app()));
    }
}

TEST_F(SettingsWindowTest, PendingWritesCountFormWritesAndDataOperationsOnly) {
    auto data_page = std::make_shared<FakeDataPage>();
    open({.page = "dataLocation", .data_page = data_page});
    EXPECT_FALSE(settings_has_pending_writes(window(), app()));
    data_page->folder_open = true;
    EXPECT_FALSE(settings_has_pending_writes(window(), app()));
    EXPECT_TRUE(settings_data_page_busy(window().data_page.get(), app()));
    data_page->folder_open = false;
    data_page->operation_running = true;
    EXPECT_TRUE(settings_has_pending_writes(window(), app()));
    data_page->operation_running = false;
    data_page->composing = true;
    EXPECT_FALSE(settings_has_pending_writes(window(), app()));
    EXPECT_TRUE(settings_data_page_busy(window().data_page.get(), app()));
    data_page->composing = false;
    EXPECT_FALSE(settings_data_page_busy(window().data_page.get(), app()));
    EXPECT_FALSE(settings_data_page_busy(nullptr, app()));

    with_form("global",
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { ++f.picks_in_flight; });
    EXPECT_TRUE(settings_has_pending_writes(window(), app()));
}

// ----- Page selection

TEST_F(SettingsWindowTest, SelectingThePageShownWithoutASearchRefreshesInPlace) {
    open({.page = "clip"});
    const uikit::EntityId clip = form_id("clip");
    with_window([](W& s, Window& w, Context<W>& cx) {
        select_settings_page(s, "clip", w, cx);
        // A page the list does not hold is ignored.
        select_settings_page(s, "nonsense", w, cx);
        select_settings_page(s, "mobileSync", w, cx);
    });
    EXPECT_FALSE(window().leaving());
    EXPECT_EQ(window().active_category, "clip");
    EXPECT_EQ(form_id("clip"), clip);
    EXPECT_EQ(form_ids(), std::vector<std::string>{"clip"});
    // Nothing changes while the window closes.
    with_window([](W& s, Window& w, Context<W>& cx) {
        s.closing = true;
        select_settings_page(s, "system", w, cx);
        EXPECT_FALSE(s.system_reveal_pending);
        s.closing = false;
    });
}

TEST_F(SettingsWindowTest, SwitchingClearsTheSearchCapturesBaselinesAndScrollsToTheTop) {
    open({.page = "clip"});
    scroll_content_down();
    with_window([&](W& s, Window& w, Context<W>& cx) {
        s.query = "delay";
        s.scope = "clip";
        s.search_refresh = DeferredSearchRefresh{SearchRefreshKind::Plain, ""};
        s.search_input.update(cx.app(),
                              [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                                  widgets::set_input_text(input, "delay", icx);
                              });
        s.hover.hovered_ids.insert("page-clip");
        (void)w;
    });
    switch_to("trigger");
    const SettingsWindow& s = window();
    EXPECT_EQ(s.active_category, "trigger");
    EXPECT_EQ(s.query, "");
    EXPECT_EQ(s.scope, std::nullopt);
    EXPECT_EQ(s.search_refresh, DeferredSearchRefresh{});
    EXPECT_EQ(search_text(), "");
    EXPECT_TRUE(s.hover.hovered_ids.empty());
    EXPECT_EQ(content_offset(), 0);
}

TEST_F(SettingsWindowTest, TheDataPageIsMadeOnceAndTakesTheFocusOnEverySwitch) {
    auto data_page = std::make_shared<FakeDataPage>();
    open({.page = "clip", .data_page = data_page});
    EXPECT_EQ(window().data_page, nullptr);
    const uikit::EntityId clip = form_id("clip");
    switch_to("dataLocation");
    ASSERT_EQ(window().data_page, data_page);
    EXPECT_EQ(window().current_form.id(), clip);
    ASSERT_EQ(data_page->observers.size(), 1u);
    const auto focused = [&] {
        return handle()
            .any()
            .update(app(), [&](Window& w, uikit::App&) { return data_page->focus->is_focused(w); })
            .value_or(false);
    };
    EXPECT_TRUE(focused());
    switch_to("clip");
    focus_search();
    EXPECT_FALSE(focused());
    switch_to("dataLocation");
    EXPECT_TRUE(focused());
    EXPECT_EQ(data_page->observers.size(), 1u);
    with_window(
        [](W& s, Window& w, Context<W>& cx) { select_settings_page(s, "dataLocation", w, cx); });
    EXPECT_EQ(data_page->observers.size(), 1u);

    // A change of the page runs the deferred search refresh and repaints the window (once the
    // update that reported it is over).
    data_page->notify(app());
    app().flush_effects();
    EXPECT_TRUE(window_open());
}

TEST_F(SettingsWindowTest, ThePageShortcutsSelectTheirPagesWhileTheWindowLives) {
    open({.page = "dataLocation"});
    const uikit::WeakEntity<SettingsWindow> weak = handle().root_view(app())->downgrade();
    (void)handle().any().update(
        app(), [&](Window& w, uikit::App& a) { goto_data_location_page(weak, w, a); });
    EXPECT_EQ(window().active_category, "dataLocation");
    EXPECT_FALSE(window().leaving());
    // Once the window is gone the handlers do nothing.
    (void)handle().any().update(app(), [](Window& w, uikit::App&) { w.remove_window(); });
    ASSERT_TRUE(wait_until([&] { return !handle().is_open(app()); }));
    ASSERT_FALSE(weak.upgrade().has_value());
    SettingsWindowSlot other;
    ASSERT_EQ(open_or_focus_settings_window(other, app(), env_, tokens_, false, "clip"),
              std::nullopt);
    (void)other.window->any().update(app(), [&](Window& w, uikit::App& a) {
        goto_file_menu_page(weak, w, a);
        goto_data_location_page(weak, w, a);
    });
    (void)other.window->update(app(), [](W& s, Window&, Context<W>&) {
        EXPECT_EQ(s.active_category, "clip");
        EXPECT_FALSE(s.leaving());
    });
}

TEST_F(SettingsWindowTest, CancellingTheRevealDropsOnlyASystemRequest) {
    open({.page = "clip"});
    with_window([](W& s, Window&, Context<W>&) {
        s.system_reveal_pending = true;
        s.pending_request = "/main/settings/system?x=1";
        cancel_system_reveal(s);
        EXPECT_FALSE(s.system_reveal_pending);
        EXPECT_EQ(s.pending_request, std::nullopt);
        s.pending_request = "/main/settings/trigger";
        cancel_system_reveal(s);
        EXPECT_EQ(s.pending_request, std::optional<std::string>("/main/settings/trigger"));
    });
}

TEST_F(SettingsWindowTest, ARouteForAnotherPageIsDroppedOnceThePageIsShown) {
    open({.page = "clip"});
    with_window([](W& s, Window& w, Context<W>& cx) {
        for (const std::string route : {"/main/settings/trigger", "/main/history", "/settings/"}) {
            s.pending_request = route;
            apply_pending_page_request(s, w, cx);
            EXPECT_EQ(s.pending_request, std::nullopt) << route;
        }
        // A route that names no page does not reach the window at all.
        navigate_settings_window(s, "/main/history", w, cx);
        EXPECT_EQ(s.pending_request, std::nullopt);
    });
}

// The route waits while a leave of the page shown is pending (a write still running), then the
// text-actions page shows the action once the switch is over, whether its document was in the
// preload's cache or arrives afterwards.
TEST_F(SettingsWindowTest, ATextActionRouteSelectsTheActionAfterASwitchThatWaited) {
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "document cached" : "document delivered later");
        store_text_actions({"first", "second", "third"});
        open({.page = "clip"});
        with_window([&](W& s, Window& w, Context<W>& cx) {
            // A page leave waits for the clip form's writes.
            s.leave = SettingsLeavePage{"trigger"};
            navigate_settings_window(s, "/main/settings/textAction?actionId=1", w, cx);
            if (cached)
                s.schema_cache["textAction"] = stored_form("textAction");
        });
        EXPECT_EQ(window().active_category, "clip");
        EXPECT_EQ(window().pending_request,
                  std::optional<std::string>("/main/settings/textAction?actionId=1"));

        // The writes are done: the leave ends in the switch to its (new) target.
        with_window([](W& s, Window&, Context<W>&) { s.leave.reset(); });
        switch_to("textAction");
        EXPECT_EQ(window().active_category, "textAction");
        if (!cached) {
            EXPECT_EQ(text_actions_page(), nullptr);
            with_form("textAction", [&](SettingsForm& f, Window& w, Context<SettingsForm>& fcx) {
                install_settings_form_reply(f, "textAction", stored_form("textAction"), w, fcx);
            });
        }
        ASSERT_TRUE(wait_until([&] {
            const TextActionsPage* page = text_actions_page();
            return page != nullptr && page->draft.has_value();
        })) << "the routed action never opened";
        EXPECT_EQ(text_actions_page()->draft->value.value("title", ""), "second");
        EXPECT_EQ(window().pending_request, std::nullopt);
    }
}

// The background load reads the text actions only while their page is shown: a switch to the
// page while a load of the other pages runs starts a load that covers it, and the page fills.
TEST_F(SettingsWindowTest, ASwitchToTheTextActionsDuringALoadOfTheOtherPagesFillsThePage) {
    store_text_actions({"first"});
    open({.page = "clip"});
    with_window([](W& s, Window& w, Context<W>& cx) {
        start_settings_schema_load(s, w, cx);
        ASSERT_TRUE(s.schema_loading);
    });
    switch_to("textAction");
    ASSERT_TRUE(wait_until([&] { return text_actions_page() != nullptr; }))
        << "the text-actions page never got its document";
    EXPECT_TRUE(window().schema_cache.contains("textAction"));
}

// A route that waits for another page than the one shown is not taken by a change of a form of
// the page shown; it waits for its own switch.
TEST_F(SettingsWindowTest, ARouteForAnotherPageOutlivesAFormChange) {
    open({.page = "clip"});
    with_window([](W& s, Window&, Context<W>&) { s.pending_request = "/main/settings/trigger"; });
    with_form("clip", [](SettingsForm&, Window&, Context<SettingsForm>& fcx) { fcx.notify(); });
    draw();
    EXPECT_EQ(window().pending_request, std::optional<std::string>("/main/settings/trigger"));
}

TEST_F(SettingsWindowTest, LeaveWaitersEachReceiveTheOutcomeOnce) {
    open({});
    std::vector<SettingsLeaveWait> receivers;
    with_window([&](W& s, Window&, Context<W>& cx) {
        for (int i = 0; i < 3; ++i) {
            auto reply = uikit::make_ui_reply<std::optional<std::string>>(cx.app());
            s.leave_waiters.push_back(std::move(reply.sender));
            receivers.push_back(std::move(reply.receiver));
        }
        // A waiter whose receiver went is skipped.
        receivers.pop_back();
        resolve_leave_waiters(s, std::string("Kept open."));
        EXPECT_TRUE(s.leave_waiters.empty());
        resolve_leave_waiters(s, std::nullopt);
    });
    std::vector<std::optional<std::optional<std::string>>> answers;
    for (SettingsLeaveWait& receiver : receivers) {
        app()
            .spawn([&answers, receiver](uikit::AsyncApp&) {
                return await_leave_answer(receiver, &answers);
            })
            .detach();
    }
    ASSERT_TRUE(wait_until([&] { return answers.size() == 2; }));
    for (const auto& answer : answers)
        EXPECT_EQ(answer, std::optional<std::optional<std::string>>(std::string("Kept open.")));
}

}  // namespace
}  // namespace qm::settings_test

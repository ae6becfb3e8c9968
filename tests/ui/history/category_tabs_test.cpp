// The category and process tabs of a history list in an offscreen window: which tabs are drawn
// active (read from the colour of their labels), icon-only tabs, element ids, tooltips, and
// what a click does to the view and to the query its source receives.
#include "ui/history/category_tabs.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/history/panel_test_support.h"
#include "ui/history/history_list_view.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/process_presets.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::panel_test {
namespace {

// Label colours that a pixel scan tells apart: active tabs red, inactive ones blue.
constexpr const char* kActiveText = "#FF0000";
constexpr const char* kInactiveText = "#0000FF";

const std::array<std::size_t, 3> kAllTabs{0, 1, 2};
const std::array<std::size_t, 2> kBothPresets{0, 1};

// A bar of the host above the list (the list draws its own, with no icon-only index): every
// category tab with `icon_only` named, then every process tab.
ExtraBuilder tab_bar(std::optional<std::size_t> icon_only) {
    return [icon_only](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
        const EffectiveTheme& theme = view.theme;
        auto bar = uikit::div();
        bar.id("bar").flex().flex_row().gap(uikit::px(4)).p(uikit::px(4));
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < view.config.category_tabs.size(); ++i)
            indices.push_back(i);
        bar.children(category_tab_items(view, indices, icon_only, theme, window, cx));
        const auto models =
            build_process_tabs(view.config.process_presets, view.active_process_preset_id);
        bar.children(
            process_tab_items(models, kBothPresets, theme, false, process_preset_selector(cx)));
        return AnyElement(std::move(bar));
    };
}

class CategoryTabsTest : public PanelWindowTest {
protected:
    void open_tabs(std::vector<CategoryTab> tabs, std::string active,
                   std::optional<std::size_t> icon_only = std::nullopt) {
        open(std::make_shared<RecordingSource>(true, 2),
             icon_only ? tab_bar(icon_only) : ExtraBuilder{}, {}, [&](HistoryListConfig& config) {
                 config.category_tabs = std::move(tabs);
                 config.active_category_id = std::move(active);
                 config.process_presets = {{"p 1", "Work", {"code.exe", "Term.EXE"}},
                                           {"p2", "Chat", {"chat.exe"}}};
                 config.tokens.themes.light.text = kActiveText;
                 config.tokens.themes.light.text_secondary = kInactiveText;
             });
    }

    // Whether the tab's label is drawn in the active colour (red) or the inactive one (blue).
    enum class Drawn { Active, Inactive, Blank };
    Drawn drawn_as(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        if (!found)
            return Drawn::Blank;
        const auto image =
            window_.any()
                .update(app_, [](Window& window, App&) { return window.render_to_image(); })
                .value();
        const float scale = float(image.width) / 480;
        std::size_t red = 0;
        std::size_t blue = 0;
        const auto& b = found->bounds;
        for (int y = int(b.origin.y * scale); y < int((b.origin.y + b.size.height) * scale); ++y) {
            for (int x = int(b.origin.x * scale); x < int((b.origin.x + b.size.width) * scale);
                 ++x) {
                const uikit::Rgba c = image.color_at(x, y);
                red += c.r > 0.6f && c.g < 0.4f && c.b < 0.4f;
                blue += c.b > 0.6f && c.r < 0.4f && c.g < 0.4f;
            }
        }
        if (red > 0 && blue == 0)
            return Drawn::Active;
        if (blue > 0 && red == 0)
            return Drawn::Inactive;
        return Drawn::Blank;
    }
    // Rests the pointer on an element until its tooltip shows; the tooltip's text.
    std::optional<std::string> tooltip_of(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        if (!found)
            return std::nullopt;
        send(uikit::MouseMoveEvent{found->bounds.center(), std::nullopt, {}});
        std::optional<std::string> text;
        app_.foreground().run_until(
            [&] {
                draw();
                if (auto tip = element("tooltip"))
                    text = tip->text;
                return text.has_value();
            },
            std::chrono::seconds(5));
        return text;
    }
};

TEST_F(CategoryTabsTest, TwoTabsWithTheActiveIdAreBothDrawnActiveAndTheFirstGivesTheQuery) {
    open_tabs({{"a", "Alpha", "text", std::nullopt, ""},
               {"b", "Beta", "image", std::nullopt, ""},
               {"a", "Again", "file", std::nullopt, ""}},
              "a");
    EXPECT_EQ(drawn_as("category.0"), Drawn::Active);
    EXPECT_EQ(drawn_as("category.1"), Drawn::Inactive);
    EXPECT_EQ(drawn_as("category.2"), Drawn::Active);
    EXPECT_EQ(source_->queries().back().type, "text");
}

TEST_F(CategoryTabsTest, AnActiveIdThatNoTabHasDrawsNoneActive) {
    open_tabs({{"all", "All", "all", std::nullopt, ""},
               {"text", "Text", "text", std::nullopt, ""},
               {"image", "Images", "image", std::nullopt, ""}},
              "top");
    for (const char* id : {"category.0", "category.1", "category.2"})
        EXPECT_EQ(drawn_as(id), Drawn::Inactive) << id;
    // The query asks for the pinned items by the id itself.
    EXPECT_EQ(source_->queries().back().type, "star");
}

TEST_F(CategoryTabsTest, ClickingATabSelectsItAndClickingTheActiveOneReloadsAllTheSame) {
    open_tabs({{"all", "All", "all", std::nullopt, ""},
               {"text", "Text", "text", std::nullopt, ""},
               {"image", "Images", "image", std::nullopt, ""}},
              "all");
    with_view([](HistoryListView& view, Window&, Context<HistoryListView>&) {
        view.category_menu_open = true;
    });

    std::size_t before = source_->queries().size();
    click("category.2");
    EXPECT_EQ(view().active_category_id, "image");
    EXPECT_FALSE(view().category_menu_open);
    EXPECT_TRUE(list_focused());
    wait_for_queries(before + 1);
    settle();
    EXPECT_EQ(source_->queries().back().type, "image");
    EXPECT_EQ(drawn_as("category.2"), Drawn::Active);
    EXPECT_EQ(drawn_as("category.0"), Drawn::Inactive);

    before = source_->queries().size();
    click("category.2");
    EXPECT_EQ(view().active_category_id, "image");
    wait_for_queries(before + 1);
    settle();
    EXPECT_EQ(source_->queries().back().type, "image");
}

TEST_F(CategoryTabsTest, TheNamedTabAndThePinnedTabShowTheirIconOnly) {
    open_tabs({{"all", "All", "all", std::nullopt, "list"},
               {"top", "Pinned", "star", std::nullopt, "pin"},
               {"text", "Text", "text", std::nullopt, "text"}},
              "all", 0);
    const float icon_button = tokens_.layout.icon_button_size;
    for (const char* id : {"bar/category.0", "bar/category.1"}) {
        const auto tab = element(id).value();
        EXPECT_EQ(tab.bounds.size.width, icon_button) << id;
        EXPECT_FALSE(tab.text.has_value() && !tab.text->empty()) << id;
    }
    EXPECT_EQ(element("bar/category.2")->text, "Text");
    // Without a named index only the pinned tab is icon-only (the list's own bar).
    EXPECT_EQ(element("history-tabs/category.0")->text, "All");
    EXPECT_EQ(element("history-tabs/category.1")->bounds.size.width, icon_button);
}

TEST_F(CategoryTabsTest, ProcessTabsKeepThePresetIdAndSelectThroughTheCallback) {
    open_tabs({{"all", "All", "all", std::nullopt, ""}}, "all");
    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
        select_process_preset(view, "p 1", window, cx);
    });
    settle();
    const auto& palette = tokens_.themes.light;
    const auto active = element("process-tab-p 1");
    ASSERT_TRUE(active.has_value()) << "the id keeps the space after the prefix";
    EXPECT_EQ(active->text, "Work");
    EXPECT_EQ(active->background, uikit::Rgba(theme_color_hsla(palette.neutral_active)));
    const auto inactive = element("process-tab-p2");
    ASSERT_TRUE(inactive.has_value());
    EXPECT_NE(inactive->background, uikit::Rgba(theme_color_hsla(palette.neutral_active)));
    EXPECT_EQ(drawn_as("process-tab-p 1"), Drawn::Active);
    EXPECT_EQ(drawn_as("process-tab-p2"), Drawn::Inactive);

    const std::size_t before = source_->queries().size();
    click("process-tab-p2");
    EXPECT_EQ(view().active_process_preset_id, "p2");
    EXPECT_TRUE(list_focused());
    wait_for_queries(before + 1);
    settle();
    EXPECT_EQ(source_->queries().back().process_filter,
              (Json{{"includeExeNames", Json::array({"chat.exe"})}}));
    EXPECT_EQ(drawn_as("process-tab-p2"), Drawn::Active);
}

TEST_F(CategoryTabsTest, TabsShowTheirTooltips) {
    open_tabs({{"all", "All", "all", std::nullopt, ""}, {"text", "Text", "text", std::nullopt, ""}},
              "all");
    EXPECT_EQ(tooltip_of("category.1"), "Text");
    send(uikit::MouseMoveEvent{{470, 510}, std::nullopt, {}});
    EXPECT_EQ(tooltip_of("process-tab-p 1"), "code, Term");
}

TEST(CategoryTabItems, IndicesPastTheEndAreSkipped) {
    const std::vector<ProcessTab> models{{"a", "A", "a tip", false}};
    const std::array<std::size_t, 3> indices{0, 5, 0};
    DesignTokens tokens;
    tokens.themes.light =
        ThemeTokens{"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#000000", "#000000", "#000000",
                    "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000",
                    "#000000", "#000000", "#000000", "#000000", "#000000", "#000000"};
    tokens.themes.dark = tokens.themes.light;
    const EffectiveTheme theme{tokens, false};
    EXPECT_EQ(process_tab_items(models, indices, theme, false, {}).size(), 2u);
}

}  // namespace
}  // namespace qm::panel_test

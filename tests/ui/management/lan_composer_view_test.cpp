// The LAN page's composer and attach menu drawn for a real page: the hint and the disabled
// attach button while sharing is off, the menu opening and closing (a press on its card keeps
// it), attachment chips with their names and remove controls, and Ctrl/Super+Enter sending
// once while Enter and Shift+Enter go to the input. Pictures in both themes and languages.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/ui/settings/window_driver_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/management/lan/lan_composer_view.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::test {
namespace {

using uikit::Context;
using uikit::test_support::FnView;

class LanComposerViewTest : public settings_test::WindowDriverFixture {
protected:
    LanComposerViewTest() : WindowDriverFixture("lan-composer") {}
    ~LanComposerViewTest() override {
        page_.reset();
        app_.reset();
    }

    uikit::AnyWindowHandle driven_window() const override { return window_; }

    void open(bool dark = false) {
        app_.emplace();
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{900, 640};
        options.show = false;
        options.focus = false;
        auto opened = app_->open_window<FnView>(
            options, [this, dark](uikit::Window& window, uikit::App& app) {
                page_ = create_lan_management_page(host_.core, window, true, tokens_, dark, app);
                return app.make<FnView>([this](Context<FnView>&) {
                    return FnView{[this](uikit::Window&, uikit::App& a) { return build(a); }};
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
        // The page's first loads settle before a test sets the status it wants.
        ASSERT_TRUE(wait_until([&] {
            return !page().status_loading && !page().conversations_loading && !page().busy;
        }));
    }

    uikit::AnyElement build(uikit::App& app) {
        return app.update(*page_, [](LanManagementPage& page, Context<LanManagementPage>& cx) {
            const ThemeTokens& palette = lan_page_palette(page);
            return uikit::AnyElement(uikit::div()
                                         .relative()
                                         .size_full()
                                         .text_size(13)
                                         .bg(theme_color_hsla(palette.background))
                                         .text_color(theme_color_hsla(palette.text))
                                         .flex()
                                         .flex_col()
                                         .justify_end()
                                         .child(render_lan_composer(page, cx))
                                         .child(render_lan_attach_menu(page, 1, cx)));
        });
    }

    template <class F>
    void with_page(F&& fn) {
        app_->update(*page_, std::forward<F>(fn));
        draw();
    }
    const LanManagementPage& page() { return app_->read(*page_); }

    std::string write_png(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 90));
        QByteArray out;
        QBuffer target(&out);
        target.open(QIODevice::WriteOnly);
        QImageWriter(&target, "png").write(image);
        const std::filesystem::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary).write(out.constData(), out.size());
        return file.string();
    }

    void set_sharing(bool on) {
        with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.status = Json{{"enabled", on}};
            p.busy = false;
            cx.notify();
        });
    }

    TempFolder folder_;
    std::optional<uikit::Entity<LanManagementPage>> page_;
    uikit::AnyWindowHandle window_;
};

TEST_F(LanComposerViewTest, WhileSharingIsOffTheHintShowsAndTheMenuStaysShut) {
    set_language(UiLanguageCode::English);
    open();
    set_sharing(false);
    EXPECT_TRUE(shows_text("Enable LAN sharing to send messages"));
    click("lan-attach");
    EXPECT_FALSE(page().attach_menu_open);
    EXPECT_FALSE(element("lan-attach-menu").has_value());
    save_picture("composer-off-light-en");
}

TEST_F(LanComposerViewTest, TheAttachMenuOpensAndClosesExceptForPressesOnItsCard) {
    set_language(UiLanguageCode::Chinese);
    open(true);
    set_sharing(true);
    EXPECT_FALSE(element("lan-composer-hint").has_value());
    click("lan-attach");
    ASSERT_TRUE(page().attach_menu_open);
    ASSERT_TRUE(wait_until([&] { return element("lan-pick-files").has_value(); }));
    EXPECT_TRUE(shows_text("图片 · 直接显示预览"));
    const auto card = element("lan-attach-menu");
    ASSERT_TRUE(card.has_value());
    // The pop-in has played once the card's inside shows its own background in full.
    const auto layer = element("lan-attach-layer");
    ASSERT_TRUE(layer.has_value());
    const uikit::Rgba surface = theme_color_rgba(tokens_.themes.dark.surface);
    ASSERT_TRUE(wait_until([&] {
        const uikit::RgbaImage shot = picture();
        const float s = static_cast<float>(shot.width) / layer->bounds.size.width;
        const uikit::Rgba seen = shot.color_at(static_cast<int>((card->bounds.origin.x + 3) * s),
                                               static_cast<int>((card->bounds.origin.y + 3) * s));
        return std::abs(seen.r - surface.r) < 0.02f && std::abs(seen.g - surface.g) < 0.02f &&
               std::abs(seen.b - surface.b) < 0.02f;
    }));
    save_picture("attach-menu-dark-zh");
    click_at(uikit::Point{card->bounds.origin.x + 2, card->bounds.origin.y + 2});
    EXPECT_TRUE(page().attach_menu_open) << "a press on the card keeps the menu";
    click_at(uikit::Point{4, 4});
    EXPECT_FALSE(page().attach_menu_open) << "a press elsewhere closes it";
    click("lan-attach");
    ASSERT_TRUE(page().attach_menu_open);
    click("lan-attach");
    EXPECT_FALSE(page().attach_menu_open) << "the attach button toggles";
}

TEST_F(LanComposerViewTest, ChipsShowEachFileWithItsNameAndRemoveControl) {
    set_language(UiLanguageCode::English);
    open();
    set_sharing(true);
    const std::string picture = write_png("Holiday.PNG", 120, 60);
    const std::string other = (folder_.path() / "report.pdf").string();
    with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        p.composer_files = {picture, other};
        cx.notify();
    });
    EXPECT_TRUE(element("lan-file-chip:" + picture).has_value());
    EXPECT_TRUE(element("lan-file-chip:" + other).has_value());
    EXPECT_TRUE(shows_text("Holiday.PNG"));
    EXPECT_TRUE(shows_text("report.pdf"));
    const std::string thumb = lan_image_key(LanImageKind::Chip, picture);
    ASSERT_TRUE(wait_until([&] { return page().image_cache.has_image(thumb); }));
    EXPECT_FALSE(page().image_cache.contains(lan_image_key(LanImageKind::Chip, other)))
        << "a file that is no picture is never loaded";
    save_picture("chips-light-en");
    const std::uint64_t revision = page().composer_revision;
    click("lan-file-remove:" + picture);
    EXPECT_EQ(page().composer_files, std::vector<std::string>{other});
    EXPECT_EQ(page().composer_revision, revision + 1);
    EXPECT_FALSE(page().image_cache.contains(thumb));
    EXPECT_FALSE(element("lan-file-chip:" + picture).has_value());
}

TEST_F(LanComposerViewTest, CtrlOrSuperEnterSendsOnceAndOtherEntersGoToTheInput) {
    set_language(UiLanguageCode::English);
    open();
    set_sharing(true);
    with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        set_lan_composer_text(p, "hello", cx.app());
        cx.notify();
    });
    click("lan-composer-input");
    struct Case {
        const char* name;
        uikit::Modifiers modifiers;
        bool held;
        bool sends;
    };
    const Case cases[] = {
        {"Enter alone", {}, false, false},
        {"Shift+Enter", {.shift = true}, false, false},
        {"Ctrl+Enter held down", {.control = true}, true, false},
        {"Ctrl+Enter", {.control = true}, false, true},
        {"Super+Enter", {.platform = true}, false, true},
    };
    for (const Case& c : cases) {
        with_page([](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.busy = false;
            cx.notify();
        });
        const std::uint64_t before = page().action_generation;
        dispatch(uikit::KeyDownEvent{uikit::Keystroke{c.modifiers, "enter", std::nullopt}, c.held});
        EXPECT_EQ(page().action_generation != before, c.sends) << c.name;
    }
}

}  // namespace
}  // namespace qm::test

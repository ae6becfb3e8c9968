// The LAN page's image preview overlay drawn for a real page: the loading text until the cache
// holds the picture, then the picture fitted into 680 x 420; the ways it closes (×, Close, a
// press on the dimmed backdrop) and the presses that leave it open (on the card); Open and
// Reveal faded and inert while an action runs. Pictures in both themes and languages.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/ui/settings/window_driver_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/management/lan/lan_image_preview.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::test {
namespace {

using uikit::Context;
using uikit::test_support::FnView;

class LanImagePreviewTest : public settings_test::WindowDriverFixture {
protected:
    LanImagePreviewTest() : WindowDriverFixture("lan-image-preview") {}
    ~LanImagePreviewTest() override {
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
                                         .child(render_lan_image_preview(page, cx)));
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

    void show(const std::string& path, std::uint64_t size = 1536) {
        with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.preview = Json{{"id", "att-1"},
                             {"name", "holiday.png"},
                             {"localPath", path},
                             {"sha256", "cafe"},
                             {"sizeBytes", size}};
            cx.notify();
        });
    }

    TempFolder folder_;
    std::optional<uikit::Entity<LanManagementPage>> page_;
    uikit::AnyWindowHandle window_;
};

TEST_F(LanImagePreviewTest, ThePictureReplacesTheLoadingTextFittedIntoItsStage) {
    set_language(UiLanguageCode::English);
    open();
    const std::string path = write_png("photo.png", 1600, 1200);
    show(path);
    EXPECT_TRUE(shows_text("Image preview is loading or unavailable"));
    EXPECT_TRUE(shows_text("1.5 KB"));
    ASSERT_TRUE(wait_until([&] { return element("lan-preview-image").has_value(); }));
    const auto image = element("lan-preview-image");
    // The preview kind decodes at most 1600 x 1200; drawn into 680 x 420: 560 x 420.
    EXPECT_FLOAT_EQ(image->bounds.size.width, 560);
    EXPECT_FLOAT_EQ(image->bounds.size.height, 420);
    EXPECT_FALSE(shows_text("Image preview is loading or unavailable"));
    save_picture("preview-light-en");
}

TEST_F(LanImagePreviewTest, AnUnreadablePictureKeepsTheTextAndTheButtonsStillWork) {
    set_language(UiLanguageCode::Chinese);
    open(true);
    show((folder_.path() / "missing.png").string(), 5'368'709'120);
    const std::string key =
        lan_image_key(LanImageKind::Preview, (folder_.path() / "missing.png").string());
    ASSERT_TRUE(wait_until([&] { return page().image_cache.contains(key); }));
    EXPECT_TRUE(shows_text("图片预览正在加载或不可用"));
    EXPECT_TRUE(shows_text("5.0 GB"));
    EXPECT_TRUE(element("lan-preview-open").has_value());
    EXPECT_TRUE(element("lan-preview-reveal").has_value());
    save_picture("preview-dark-zh");
}

TEST_F(LanImagePreviewTest, PressesOnTheCardKeepItOpenAndEveryCloseControlClosesIt) {
    set_language(UiLanguageCode::English);
    open();
    const std::string path = write_png("p.png", 300, 100);
    struct Case {
        const char* name;
        const char* target;  // element id clicked; "" for the backdrop's corner
        bool closes;
    };
    const Case cases[] = {
        {"the image stage", "lan-preview-image-stage", false},
        {"the card", "lan-preview-card", false},
        {"×", "lan-preview-close", true},
        {"Close", "lan-preview-done", true},
        {"the dimmed backdrop", "", true},
    };
    for (const Case& c : cases) {
        show(path);
        ASSERT_TRUE(page().preview.has_value()) << c.name;
        if (*c.target == '\0') {
            click_at(uikit::Point{4, 4});
        } else {
            ASSERT_TRUE(element(c.target).has_value()) << c.name;
            click(c.target);
        }
        EXPECT_EQ(page().preview.has_value(), !c.closes) << c.name;
    }
}

TEST_F(LanImagePreviewTest, OpenAndRevealDoNothingWhileAnActionRuns) {
    set_language(UiLanguageCode::English);
    open();
    show(write_png("q.png", 20, 20));
    with_page([](LanManagementPage& p, Context<LanManagementPage>& cx) {
        p.busy = true;
        cx.notify();
    });
    const std::uint64_t before = page().action_generation;
    click("lan-preview-open");
    click("lan-preview-reveal");
    EXPECT_EQ(page().action_generation, before);
    EXPECT_TRUE(page().preview.has_value()) << "opening or revealing never closes the preview";
    click("lan-preview-done");
    EXPECT_FALSE(page().preview.has_value()) << "Close works while an action runs";
}

}  // namespace
}  // namespace qm::test

// The LAN page's composer send and picture loads on a real page in an offscreen window: a
// picture asked for is loaded in the background and then answered from the cache, an outcome
// that lands after a page switch is dropped, and Send starts an action only for a sendable
// composer while sharing is on.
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
#include "ui/management/lan/lan_composer_page.h"
#include "ui/management/lan/lan_page_state.h"

namespace qm::test {
namespace {

using uikit::Context;

class LanComposerPageTest : public settings_test::WindowDriverFixture {
protected:
    LanComposerPageTest() : WindowDriverFixture("lan-composer") {
        app_.emplace();
        uikit::WindowOptions options;
        options.show = false;
        options.bounds = uikit::Bounds{{0, 0}, {900, 640}};
        auto opened = app_->open_window<LanManagementPage>(
            options, [&](uikit::Window& window, uikit::App& app) {
                return create_lan_management_page(host_.core, window, true, tokens_, false, app);
            });
        EXPECT_TRUE(opened.has_value());
        if (opened)
            window_ = *opened;
    }
    ~LanComposerPageTest() override {
        window_.reset();
        app_.reset();
    }

    uikit::AnyWindowHandle driven_window() const override {
        return window_ ? window_->any() : uikit::AnyWindowHandle();
    }

    template <class F>
    auto with_page(F&& fn) {
        return window_->update(*app_, [&](LanManagementPage& page, uikit::Window&,
                                          Context<LanManagementPage>& cx) { return fn(page, cx); });
    }
    const LanManagementPage& page() { return app_->read(*window_->root_view(*app_)); }

    std::string write_png(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        QByteArray out;
        QBuffer target(&out);
        target.open(QIODevice::WriteOnly);
        QImageWriter(&target, "png").write(image);
        const std::filesystem::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary).write(out.constData(), out.size());
        return file.string();
    }

    TempFolder folder_;
    std::optional<uikit::WindowHandle<LanManagementPage>> window_;
};

TEST_F(LanComposerPageTest, APictureIsLoadedInTheBackgroundThenAnsweredFromTheCache) {
    ASSERT_TRUE(window_);
    const std::string path = write_png("shot.png", 900, 300);
    const auto first = with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        return lan_image_for(p, LanImageKind::Attachment, path, "sha", cx);
    });
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->has_value()) << "nothing is decoded while the page is drawn";
    const std::string key = lan_image_key(LanImageKind::Attachment, path);
    ASSERT_TRUE(wait_until([&] { return page().image_cache.has_image(key); }));
    const auto second = with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        return lan_image_for(p, LanImageKind::Attachment, path, "sha", cx);
    });
    ASSERT_TRUE(second && second->has_value());
    EXPECT_EQ((*second)->width, 400u);
    EXPECT_EQ((*second)->height, 133u);
    EXPECT_EQ(page().image_cache.pending_count(), 0u);
}

TEST_F(LanComposerPageTest, ALoadThatLandsAfterAPageSwitchIsDropped) {
    ASSERT_TRUE(window_);
    const std::string path = write_png("late.png", 50, 50);
    const std::string key = lan_image_key(LanImageKind::Chip, path);
    const auto kept = with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        const auto started =
            p.image_cache.lookup(LanImageKind::Chip, path, "", p.epoch, LanImageCache::Clock::now())
                .load;
        EXPECT_TRUE(started.has_value());
        set_lan_page_active(p, false, cx);
        set_lan_page_active(p, true, cx);
        EXPECT_FALSE(p.image_cache.is_pending(key));
        apply_lan_image_result(p, *started, load_lan_image(path, LanImageKind::Chip, std::nullopt),
                               cx);
        return p.image_cache.contains(key);
    });
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(*kept);
    // Asked again in the new epoch, the picture loads.
    ASSERT_TRUE(with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
                    return lan_image_for(p, LanImageKind::Chip, path, "", cx).has_value();
                }).has_value());
    ASSERT_TRUE(wait_until([&] { return page().image_cache.has_image(key); }));
}

TEST_F(LanComposerPageTest, SendStartsAnActionOnlyForASendableComposerWhileSharingIsOn) {
    ASSERT_TRUE(window_);
    struct Case {
        const char* name;
        bool enabled;
        const char* text;
        bool with_file;
        bool sends;
    };
    const Case cases[] = {
        {"sharing off", false, "hello", false, false},
        {"only spaces", true, "   ", false, false},
        {"a file without text", true, "", true, true},
        {"text", true, " hi ", false, true},
    };
    for (const Case& c : cases) {
        const auto started = with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.busy = false;
            p.status = Json{{"enabled", c.enabled}};
            p.composer_files.clear();
            if (c.with_file)
                p.composer_files.push_back("/tmp/a.bin");
            set_lan_composer_text(p, c.text, cx.app());
            const std::uint64_t before = p.action_generation;
            send_composer_message(p, cx);
            return p.action_generation != before;
        });
        ASSERT_TRUE(started.has_value()) << c.name;
        EXPECT_EQ(*started, c.sends) << c.name;
        // With sharing on the text is captured as typed, whether or not it is sent.
        if (c.enabled) {
            EXPECT_EQ(page().composer_snapshot, c.text) << c.name;
        }
    }
}

}  // namespace
}  // namespace qm::test

// The LAN page's composer send and picture loads on the page of the management window: a
// picture asked for is loaded in the background and then answered from the cache, an outcome
// that lands after a page switch is dropped, and Send starts an action only for a sendable
// composer while sharing is on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_composer_page.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan_composer/lan_image_cache.h"

namespace qm::test {
namespace {

using uikit::Context;

// The LAN page of the management window, its first loads applied.
class LanComposerPageTest : public management_test::LanPageWindowFixture {
protected:
    LanComposerPageTest() : LanPageWindowFixture("lan-composer") {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(show()); }

    // fn(page, cx)'s result, run inside an update of the page (none while the window shows no
    // LAN page).
    template <class F>
    auto with_page(F&& fn) {
        using Result = std::invoke_result_t<F&, LanManagementPage&, Context<LanManagementPage>&>;
        if (!page().lan)
            return std::optional<Result>();
        return std::optional<Result>(on_lan(fn));
    }
};

TEST_F(LanComposerPageTest, APictureIsLoadedInTheBackgroundThenAnsweredFromTheCache) {
    const std::string path = write_png("shot.png", 900, 300);
    const auto first = with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        return lan_image_for(p, LanImageKind::Attachment, path, "sha", cx);
    });
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->has_value()) << "nothing is decoded while the page is drawn";
    const std::string key = lan_image_key(LanImageKind::Attachment, path);
    ASSERT_TRUE(wait_until([&] { return lan().image_cache.has_image(key); }));
    const auto second = with_page([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        return lan_image_for(p, LanImageKind::Attachment, path, "sha", cx);
    });
    ASSERT_TRUE(second && second->has_value());
    EXPECT_EQ((*second)->width, 400u);
    EXPECT_EQ((*second)->height, 133u);
    EXPECT_EQ(lan().image_cache.pending_count(), 0u);
}

TEST_F(LanComposerPageTest, ALoadThatLandsAfterAPageSwitchIsDropped) {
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
    ASSERT_TRUE(wait_until([&] { return lan().image_cache.has_image(key); }));
}

TEST_F(LanComposerPageTest, SendStartsAnActionOnlyForASendableComposerWhileSharingIsOn) {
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
            EXPECT_EQ(lan().composer_snapshot, c.text) << c.name;
        }
    }
}

}  // namespace
}  // namespace qm::test

// The thumbnail cache over the in-memory desktop, whose windows fill themselves with a colour: a
// clock the test moves decides the ages; the JPEGs are decoded back to check size and colour.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/menu/windows/window_thumbnails.h"
#include "core/util/image/thumbnail_jpeg.h"
#include "platform/sim/sim_desktop.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::SimWindow;
using platform::WindowId;

class WindowThumbnailsTest : public ::testing::Test {
protected:
    void add(WindowId handle, platform::PixelRect rect, std::optional<std::uint32_t> fill) {
        sim_.add_window(SimWindow{.handle = handle, .rect = rect, .title = "window", .fill = fill});
    }
    WindowThumbnails make(bool headless = false) {
        return WindowThumbnails(WindowDesktop::of(*sim_.platform(), headless),
                                [this] { return now_; });
    }
    static RgbaImage decoded(const std::optional<std::string>& jpeg) {
        EXPECT_TRUE(jpeg);
        auto image = decode_thumbnail_jpeg(jpeg.value_or(""));
        EXPECT_TRUE(image) << (image ? "" : image.error());
        return image.value_or(RgbaImage{});
    }

    platform::SimDesktop sim_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1h;
};

TEST_F(WindowThumbnailsTest, CapturesScaleToAtMost420WideInTheWindowsColour) {
    add(1, {0, 0, 1000, 500}, 0xD02020);
    add(2, {0, 0, 300, 2000}, 0x2040E0);
    auto thumbnails = make();
    const RgbaImage wide = decoded(thumbnails.window_thumbnail_jpeg(1, 420));
    EXPECT_EQ(wide.width, 420u);
    EXPECT_EQ(wide.height, 210u);
    const auto* pixel =
        reinterpret_cast<const std::uint8_t*>(wide.pixels.data()) + (105 * 420 + 210) * 4;
    EXPECT_NEAR(pixel[0], 0xD0, 12);
    EXPECT_NEAR(pixel[1], 0x20, 12);
    EXPECT_NEAR(pixel[2], 0x20, 12);
    const RgbaImage tall = decoded(thumbnails.window_thumbnail_jpeg(2, 420));
    EXPECT_EQ(tall.width, 300u);
    EXPECT_EQ(tall.height, 2000u);
    ASSERT_TRUE(thumbnails.cached_entry(1));
    EXPECT_EQ(thumbnails.cached_entry(1)->width, 420u);
}

TEST_F(WindowThumbnailsTest, SizesAndDarkWindowsGiveNoPicture) {
    add(1, {0, 0, 7, 100}, 0xFFFFFF);
    add(2, {0, 0, 16385, 100}, 0xFFFFFF);
    add(3, {0, 0, 4000, 3000}, 0xFFFFFF);
    add(4, {0, 0, 200, 200}, 0x111111);
    add(5, {0, 0, 200, 200}, std::nullopt);
    auto thumbnails = make();
    for (const WindowId window : {1, 2, 3, 4, 5}) {
        EXPECT_FALSE(thumbnails.window_thumbnail_jpeg(window, 420)) << window;
    }
    EXPECT_TRUE(thumbnails.cached_windows().empty());
}

TEST_F(WindowThumbnailsTest, AgesWidthsAndMinimizedWindows) {
    add(1, {0, 0, 200, 100}, 0xFFFFFF);
    auto thumbnails = make();
    ASSERT_TRUE(thumbnails.window_thumbnail_jpeg(1, 0));
    const auto first = thumbnails.cached_entry(1)->captured_at;

    // Any width gets the one picture: a wider capture would be made 420 wide again.
    now_ += 11s;
    ASSERT_TRUE(thumbnails.window_thumbnail_jpeg(1, 640));
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, first);
    EXPECT_EQ(thumbnails.cached_entry(1)->last_used, now_);
    EXPECT_TRUE(thumbnails.queued_windows().empty());

    // Stale: served at once, and queued for the warm-up thread, which captures it anew.
    now_ += 1s;
    const auto kept = thumbnails.cached_entry(1)->jpeg;
    EXPECT_EQ(thumbnails.window_thumbnail_jpeg(1, 420), kept);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, first);
    EXPECT_EQ(thumbnails.queued_windows(), (std::vector<WindowId>{1}));
    thumbnails.refresh_thumbnail(1);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, now_);

    const auto second = now_;
    now_ += 12s;
    sim_.set_window_minimized(1, true);
    now_ += 1h;
    ASSERT_TRUE(thumbnails.window_thumbnail_jpeg(1, 1000));  // minimized: whatever its age
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, second);

    add(2, {0, 0, 200, 100}, 0xFFFFFF);
    sim_.set_window_minimized(2, true);
    EXPECT_FALSE(thumbnails.window_thumbnail_jpeg(2, 420));

    // The window goes: its picture goes with the next request.
    sim_.remove_window(1);
    EXPECT_FALSE(thumbnails.window_thumbnail_jpeg(1, 420));
    EXPECT_FALSE(thumbnails.cached_entry(1));
}

// A window of another size than its picture shows is captured again at once, however young the
// picture; one that kept its size is served the kept picture without a capture.
TEST_F(WindowThumbnailsTest, AResizedWindowIsCapturedAgainAndAnUnchangedOneIsNot) {
    add(1, {0, 0, 400, 200}, 0x2040E0);
    auto thumbnails = make();
    const auto picture = thumbnails.window_thumbnail_jpeg(1, 420);
    ASSERT_TRUE(picture);
    const auto first = thumbnails.cached_entry(1)->captured_at;
    now_ += 1s;
    EXPECT_EQ(thumbnails.window_thumbnail_jpeg(1, 420), picture);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, first);

    sim_.set_window_rect(1, {0, 0, 200, 300});
    now_ += 1s;
    const RgbaImage resized = decoded(thumbnails.window_thumbnail_jpeg(1, 420));
    EXPECT_EQ(resized.width, 200u);
    EXPECT_EQ(resized.height, 300u);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, now_);
    // The warm-up takes it again too, without waiting for its age.
    sim_.set_window_rect(1, {0, 0, 300, 300});
    now_ += 1s;
    thumbnails.refresh_thumbnail(1);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, now_);
}

// Fifty windows, as on a busy desktop: opening the menu has the warm-up thread take every
// picture, and each request then answers from what is kept, without a capture of its own.
TEST_F(WindowThumbnailsTest, FiftyWindowsAreWarmedAndServedFromTheCache) {
    constexpr WindowId kWindows = 50;
    for (WindowId window = 1; window <= kWindows; ++window) {
        add(window, {0, 0, 640, 400}, 0x102030 + static_cast<std::uint32_t>(window) * 0x30201);
    }
    auto thumbnails = make();
    thumbnails.ensure_thumbnail_warmup_started();
    thumbnails.prune_window_thumbnails();
    for (WindowId window = 1; window <= kWindows; ++window) {
        ASSERT_TRUE(thumbnails.wait_for_thumbnail(window, 20s)) << window;
    }
    std::vector<std::chrono::steady_clock::time_point> captured;
    for (WindowId window = 1; window <= kWindows; ++window) {
        ASSERT_TRUE(thumbnails.cached_entry(window)) << window;
        captured.push_back(thumbnails.cached_entry(window)->captured_at);
    }
    for (WindowId window = 1; window <= kWindows; ++window) {
        ASSERT_TRUE(thumbnails.window_thumbnail_jpeg(window, 420)) << window;
        EXPECT_EQ(thumbnails.cached_entry(window)->captured_at, captured[window - 1]) << window;
    }
    EXPECT_EQ(thumbnails.cached_windows().size(), kWindows);
}

TEST_F(WindowThumbnailsTest, AFailedCaptureServesTheOlderPicture) {
    add(1, {0, 0, 200, 100}, 0xFFFFFF);
    auto thumbnails = make();
    const auto picture = thumbnails.window_thumbnail_jpeg(1, 420);
    ASSERT_TRUE(picture);
    now_ += 30s;
    add(1, {0, 0, 200, 100}, 0x000000);  // now draws only black
    EXPECT_EQ(thumbnails.window_thumbnail_jpeg(1, 420), picture);
}

TEST_F(WindowThumbnailsTest, APictureBeyondTheLimitEvictsTheLeastRecentlyServed) {
    auto thumbnails = make();
    constexpr auto kLimit = static_cast<WindowId>(kThumbnailCacheLimit);
    for (WindowId window = 1; window <= kLimit; ++window) {
        add(window, {0, 0, 20, 20}, 0xFFFFFF);
        thumbnails.store(window, "jpeg");
        now_ += 1s;
    }
    // Serving the oldest makes the second the least recently used.
    sim_.set_window_minimized(1, true);
    ASSERT_TRUE(thumbnails.window_thumbnail_jpeg(1, 420));
    now_ += 1s;
    thumbnails.store(kLimit + 1, "jpeg");
    const auto kept = thumbnails.cached_windows();
    EXPECT_EQ(kept.size(), kThumbnailCacheLimit);
    EXPECT_TRUE(std::ranges::find(kept, WindowId{1}) != kept.end());
    EXPECT_TRUE(std::ranges::find(kept, WindowId{2}) == kept.end());
}

TEST_F(WindowThumbnailsTest, QueueKeeps64AndPruneQueuesTheListedWindows) {
    add(1, {0, 0, 20, 20}, 0xFFFFFF);
    add(2, {0, 0, 20, 20}, 0xFFFFFF);
    auto thumbnails = make();
    for (WindowId window = 100; window < 165; ++window) {
        thumbnails.queue_thumbnail_warmup(window);
    }
    // A handle already waiting is not queued twice.
    thumbnails.queue_thumbnail_warmup(164);
    auto queued = thumbnails.queued_windows();
    ASSERT_EQ(queued.size(), 64u);
    EXPECT_EQ(queued.front(), 101u);
    EXPECT_EQ(queued.back(), 164u);

    thumbnails.store(7, "gone");
    thumbnails.prune_window_thumbnails();
    EXPECT_FALSE(thumbnails.cached_entry(7));
    queued = thumbnails.queued_windows();
    EXPECT_EQ(std::vector(queued.end() - 2, queued.end()), (std::vector<WindowId>{2, 1}));
}

TEST_F(WindowThumbnailsTest, WarmupRefreshesQueuedWindowsOnItsThread) {
    add(1, {0, 0, 64, 64}, 0x30C030);
    auto thumbnails = make();
    thumbnails.ensure_thumbnail_warmup_started();
    thumbnails.queue_thumbnail_warmup(1);
    // The refresh is seen through the desktop: wait until the picture is kept.
    ASSERT_TRUE(thumbnails.wait_for_thumbnail(1, 20s));
    // A picture younger than 12 s is not taken again.
    const auto captured = thumbnails.cached_entry(1)->captured_at;
    now_ += 11s;
    thumbnails.refresh_thumbnail(1);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, captured);
    now_ += 1s;
    thumbnails.refresh_thumbnail(1);
    EXPECT_EQ(thumbnails.cached_entry(1)->captured_at, now_);
}

TEST_F(WindowThumbnailsTest, HeadlessAnswersFromTheCacheOnly) {
    add(1, {0, 0, 64, 64}, 0xFFFFFF);
    auto thumbnails = make(true);
    EXPECT_FALSE(thumbnails.window_thumbnail_jpeg(1, 420));
    thumbnails.store(1, "kept");
    EXPECT_EQ(thumbnails.window_thumbnail_jpeg(1, 420), "kept");
    thumbnails.queue_thumbnail_warmup(1);
    thumbnails.prune_window_thumbnails();
    thumbnails.ensure_thumbnail_warmup_started();
    EXPECT_TRUE(thumbnails.queued_windows().empty());
}

TEST(ThumbnailJpeg, MostlyDarkSampling) {
    std::string pixels(16 * 16 * 4, '\0');
    EXPECT_TRUE(is_mostly_dark(pixels, 16, 16));
    // 64 samples on an 8 x 8 grid: 58 dark ones are nine tenths (6 bright), 57 are not.
    for (int i = 0; i < 6; ++i) {
        pixels[(i * 2 * 16) * 4] = static_cast<char>(200);
    }
    EXPECT_TRUE(is_mostly_dark(pixels, 16, 16));
    pixels[(14 * 16 + 2) * 4 + 1] = static_cast<char>(18);
    EXPECT_FALSE(is_mostly_dark(pixels, 16, 16));
    EXPECT_FALSE(is_mostly_dark({}, 0, 0));
    EXPECT_EQ(thumbnail_height(1000, 500), 210u);
    EXPECT_EQ(thumbnail_height(840, 1), 1u);
    EXPECT_EQ(thumbnail_height(300, 2000), 2000u);
}

}  // namespace
}  // namespace qm

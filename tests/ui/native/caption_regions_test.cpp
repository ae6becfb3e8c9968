// Caption regions: what a paint registers (clipping, no-drag rectangles, unusable scales) and
// how a client point is answered (edges, stale layouts), on the registry and on a demo window
// whose title bar registers itself while it paints.
#include "ui/native/caption_regions.h"

#include <limits>

#include <gtest/gtest.h>

#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using uikit::Bounds;

// An arbitrary id: the registry tests work on ids alone, with no window behind them. kWindow + 1
// stands for a window that never registered.
constexpr uikit::WindowId kWindow = 7;

// The clip and the viewport cover the same area, so only what reaches outside the window is cut.
// Sizes are logical and the scale leads to the physical client: viewport(400, 600, 1.5f) matches a
// client of 600 × 900.
CaptionPaintContext viewport(float width, float height, float scale) {
    return {{{0, 0}, {width, height}}, {width, height}, scale};
}

TEST(CaptionRegions, AnswersFromTheRegisteredLayoutAtItsDpi) {
    CaptionRegistry registry;
    // Title bar 0..400 × 0..32 at scale 1.5: client 600 × 900 physical.
    registry.register_caption(kWindow, {{0, 0}, {400, 32}}, viewport(400, 600, 1.5f));
    // Points are physical: 32 × 1.5 = 48, so row 47 is the last one of the caption and row 48 is
    // already outside.
    EXPECT_EQ(registry.hit_test(kWindow, 300, 47, 600, 900, 144), CaptionHit::Caption);
    EXPECT_EQ(registry.hit_test(kWindow, 300, 48, 600, 900, 144), CaptionHit::NotCaption);
    // Another size or DPI than the registration's: unknown until the next paint.
    EXPECT_EQ(registry.hit_test(kWindow, 300, 10, 601, 900, 144), CaptionHit::Unknown);
    // The size matches, but 96 DPI is scale 1 and the registration was made at 1.5, which is 144
    // DPI.
    EXPECT_EQ(registry.hit_test(kWindow, 300, 10, 600, 900, 96), CaptionHit::Unknown);
    EXPECT_EQ(registry.hit_test(kWindow + 1, 300, 10, 600, 900, 144), CaptionHit::Unknown);
    // Outside the client area the layout is known, so the answer is NotCaption and not Unknown.
    // Valid columns are 0 to 599.
    EXPECT_EQ(registry.hit_test(kWindow, -1, 10, 600, 900, 144), CaptionHit::NotCaption);
    EXPECT_EQ(registry.hit_test(kWindow, 600, 10, 600, 900, 144), CaptionHit::NotCaption);
}

TEST(CaptionRegistry, NoDragRectanglesIncludeTheirEdgesAndAreClippedToTheCaption) {
    CaptionRegistry registry;
    const auto context = viewport(600, 400, 1);
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, context);
    // Covers x 300 to 360. Both edges count as no-drag, so 360 is excluded and 299 and 361 are
    // caption, unlike the caption's own bottom edge, which is exclusive.
    registry.register_exclusion(kWindow, {{300, 4}, {60, 24}}, context);
    registry.register_exclusion(kWindow, {{580, 20}, {100, 100}}, context);  // partly outside
    registry.register_exclusion(kWindow, {{10, 100}, {50, 50}}, context);    // wholly outside
    EXPECT_EQ(registry.hit_test(kWindow, 360, 10, 600, 400, 96), CaptionHit::NotCaption);
    EXPECT_EQ(registry.hit_test(kWindow, 361, 10, 600, 400, 96), CaptionHit::Caption);
    EXPECT_EQ(registry.hit_test(kWindow, 299, 10, 600, 400, 96), CaptionHit::Caption);
    const CaptionRegistration* r = registry.find(kWindow);
    ASSERT_NE(r, nullptr);
    // Two of three: the rectangle starting at y 100 has nothing in common with a caption that ends
    // at 32 and is not stored.
    ASSERT_EQ(r->no_drag.size(), 2u);
    // 580 + 100 = 680 is cut to 600 and 20 + 100 = 120 to 32; CaptionRect holds edges, not a size.
    EXPECT_EQ(r->no_drag[1], (CaptionRect{580, 20, 600, 32}));
    // The next frame's caption registration empties the list.
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, context);
    // x 330 lay inside the first exclusion. A paint therefore has to register the caption first
    // and its exclusions after it, in every frame.
    EXPECT_EQ(registry.hit_test(kWindow, 330, 10, 600, 400, 96), CaptionHit::Caption);
}

TEST(CaptionRegistry, ExclusionsBeforeAnyCaptionAreIgnored) {
    CaptionRegistry registry;
    const auto context = viewport(600, 400, 1);
    // An exclusion does not create an entry by itself; there has to be a caption to attach it to.
    registry.register_exclusion(kWindow, {{0, 0}, {100, 32}}, context);
    EXPECT_EQ(registry.find(kWindow), nullptr);
}

TEST(CaptionRegistry, StaleAfterInvalidationUntilTheNextPaint) {
    CaptionRegistry registry;
    const auto context = viewport(600, 400, 1);
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, context);
    registry.register_exclusion(kWindow, {{300, 4}, {60, 24}}, context);
    registry.invalidate(kWindow);
    // Invalidation keeps the entry, as the find() below shows, but drops its exclusions and
    // answers Unknown until a caption is registered again.
    EXPECT_EQ(registry.hit_test(kWindow, 10, 10, 600, 400, 96), CaptionHit::Unknown);
    EXPECT_TRUE(registry.find(kWindow)->no_drag.empty());
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, context);
    EXPECT_EQ(registry.hit_test(kWindow, 10, 10, 600, 400, 96), CaptionHit::Caption);
    // A non-finite exclusion spoils the registration instead of adding half a rectangle.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The clip is infinite too, so it cannot cut the exclusion's infinite width down to a finite
    // one.
    const CaptionPaintContext unclipped{{{0, 0}, {kInf, kInf}}, {600, 400}, 1};
    registry.register_exclusion(kWindow, {{10, 4}, {kInf, 10}}, unclipped);
    EXPECT_EQ(registry.hit_test(kWindow, 10, 10, 600, 400, 96), CaptionHit::Unknown);
}

TEST(CaptionRegistry, UnusableViewportsAndScalesRemoveTheRegistration) {
    struct Case {
        const char* name;
        CaptionPaintContext context;
        bool kept;
    };
    // NaN compares false with everything, so a plain range check written as "too small or too
    // large" would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"scale 16", viewport(100, 100, 16), true},
        {"scale 16.5", viewport(100, 100, 16.5f), false},
        {"scale 0", viewport(100, 100, 0), false},
        {"scale NaN", viewport(100, 100, nan), false},
        {"width 0", viewport(0, 100, 1), false},
        {"NaN height", viewport(100, nan, 1), false},
    };
    for (const Case& c : cases) {
        CaptionRegistry registry;
        // A usable registration comes first, so a missing entry afterwards means that the second
        // call removed it and not merely that it added nothing. Scale 16 is still accepted, 16.5
        // is not.
        registry.register_caption(kWindow, {{0, 0}, {100, 20}}, viewport(100, 100, 1));
        registry.register_caption(kWindow, {{0, 0}, {100, 20}}, c.context);
        EXPECT_EQ(registry.find(kWindow) != nullptr, c.kept) << c.name;
    }
}

TEST(CaptionRegistry, ClippedTitleBars) {
    CaptionRegistry registry;
    // Scrolled out of its clip entirely: a negative visible size removes the registration.
    CaptionPaintContext clipped{{{0, 40}, {600, 360}}, {600, 400}, 1};
    // Registered in full first, so that the next call has something to remove: the bar ends at 32
    // and the clip starts at 40, which leaves a height of -8.
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, viewport(600, 400, 1));
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, clipped);
    EXPECT_EQ(registry.find(kWindow), nullptr);
    // Clipped to zero height: kept, and never caption.
    CaptionPaintContext touching{{{0, 32}, {600, 368}}, {600, 400}, 1};
    // The bar ends where the clip starts, at 32, so the visible height is exactly 0. The layout
    // counts as known, and the hit test answers NotCaption instead of Unknown.
    registry.register_caption(kWindow, {{0, 0}, {600, 32}}, touching);
    ASSERT_NE(registry.find(kWindow), nullptr);
    EXPECT_FALSE(registry.find(kWindow)->has_caption);
    EXPECT_EQ(registry.hit_test(kWindow, 10, 32, 600, 400, 96), CaptionHit::NotCaption);
    // A bar wider than the viewport is cut at its edge.
    registry.register_caption(kWindow, {{-50, 0}, {800, 32}}, viewport(600, 400, 1));
    // The bar runs from -50 to 750 and is cut at both sides, to 0 and 600.
    EXPECT_EQ(registry.find(kWindow)->caption, (CaptionRect{0, 0, 600, 32}));
}

// A demo window: a 32-pixel title bar whose button stays clickable.
struct TitleBarView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<TitleBarView>&) {
        using namespace uikit;
        // caption_area() comes before the button's no_drag_area(), as the registry needs it:
        // registering a caption empties the exclusions. In the 300-pixel window below, the button
        // takes x 260 to 300.
        return div().id("root").size_full().flex().flex_col().child(
            div()
                .id("title")
                .relative()
                .w_full()
                .h(px(32))
                .flex()
                .justify_end()
                .child(caption_area())
                .child(div().id("close").relative().w(px(40)).h(px(32)).child(no_drag_area())));
    }
};

TEST(CaptionRegions, ATitleBarRegistersItselfWhileItPaints) {
    uikit::App app;
    uikit::WindowOptions options;
    // The window is never shown; the explicit draw() calls below do the painting that registers
    // the title bar.
    options.show = false;
    options.titlebar = false;
    options.bounds = uikit::Bounds{{0, 0}, {300, 200}};
    auto opened = app.open_window<TitleBarView>(options, [](uikit::Window&, uikit::App& a) {
        return a.make<TitleBarView>([](uikit::Context<TitleBarView>&) { return TitleBarView{}; });
    });
    ASSERT_TRUE(opened) << opened.error();
    auto result = opened->any().update(app, [](uikit::Window& window, uikit::App&) {
        window.draw(window.app());
        // The viewport size is logical and serves as the physical client size here, which fits the
        // 96 DPI passed along with it.
        const std::uint32_t w = std::uint32_t(window.viewport_size().width);
        const std::uint32_t h = std::uint32_t(window.viewport_size().height);
        EXPECT_EQ(caption_hit_test(window, 10, 10, w, h, 96), CaptionHit::Caption);
        // x 280 is on the button; the next point, y 40, is below the 32-pixel bar.
        EXPECT_EQ(caption_hit_test(window, 280, 10, w, h, 96), CaptionHit::NotCaption);
        EXPECT_EQ(caption_hit_test(window, 10, 40, w, h, 96), CaptionHit::NotCaption);
        invalidate_caption_layout(window);
        EXPECT_EQ(caption_hit_test(window, 10, 10, w, h, 96), CaptionHit::Unknown);
        window.draw(window.app());
        EXPECT_EQ(caption_hit_test(window, 10, 10, w, h, 96), CaptionHit::Caption);
        // The id is handed out because the entry is looked up again after the window is gone.
        return window.id();
    });
    ASSERT_TRUE(result);
    // The registration goes with the window.
    app.window_registry().remove(*result);
    // caption_registry() belongs to the app and outlives the window, so a leftover entry would be
    // found here.
    EXPECT_EQ(caption_registry(app).find(*result), nullptr);
}

}  // namespace
}  // namespace qm

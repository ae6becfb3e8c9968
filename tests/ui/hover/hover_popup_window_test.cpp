// The popup window's side: applying show, hide and rekey commands, painting (flattened for an
// opaque window, dropped when stale), the leave check on a clock of the test's own, wheel
// scrolling and its indicator, link press and release and the cursor over links, the animation
// tick, the timers and the end of the loop. The test's thread plays the popup thread.
#include "ui/native_popup/hover_popup_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/hover/hover_test_popup_window.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::PopupEvent;
using test::kOtherOwnerId;
using test::kOwnerChildId;
using test::kOwnerId;
using test::kPopupId;
using test::PopupRecord;
using test::TestPopupWindow;

// The fields run left, top, right, bottom: (150, 110) lies on this row, and a popup placed 8
// pixels past its right edge starts at x = 408.
constexpr HoverScreenRect kAnchor{100, 100, 400, 124};

// The links opened, from the link threads.
struct OpenedLinks {
    // Guards `urls` and `fulfilled`, which a link thread writes while the test's thread may be
    // reading.
    std::mutex mutex;
    std::vector<std::string> urls;
    // A promise takes one value and throws on a second, so `fulfilled` records that it has been
    // set. The test waits on its future instead of polling `urls`.
    std::promise<void> first;
    bool fulfilled = false;
};

std::shared_ptr<const HoverPopupContent> text_content(std::u16string text,
                                                      std::shared_ptr<OpenedLinks> opened = {}) {
    // The opener holds its own reference to `opened`, so a link thread still running after the
    // test's frame is gone writes to a live object.
    auto opener = std::make_shared<const HoverLinkOpener>(
        [opened](std::string_view url) -> Expected<void, std::string> {
            if (opened) {
                std::lock_guard lock(opened->mutex);
                opened->urls.emplace_back(url);
                // `std::exchange` hands back the old flag, so the first call alone sets the
                // promise. The URL is added before that, so whoever wakes on the future finds it
                // in `urls` once the mutex is free.
                if (!std::exchange(opened->fulfilled, true))
                    opened->first.set_value();
            }
            return {};
        });
    return std::make_shared<const HoverPopupContent>(
        HoverPopupContent{.text = std::move(text), .link_opener = std::move(opener)});
}

std::u16string tall_text() {
    std::u16string text;
    // 200 lines exceed what the popup shows at once, which gives the preview a scroll range above
    // one notch of 60 pixels.
    for (int i = 0; i < 200; ++i)
        text += u"A line of the preview\n";
    return text;
}

// 20 x 10 opaque pixels of one grey.
std::vector<std::uint8_t> grey_frame(std::uint8_t level) {
    // The frame comes to 20 x 10 x 4 = 800 bytes. With B, G and R equal, a test can look for the
    // level without regard to channel order.
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < 20 * 10; ++i)
        frame.insert(frame.end(), {level, level, level, 255});
    return frame;
}

// A 20 x 10 image; further frames end at the given times (none: a still image).
std::shared_ptr<const HoverImage> image_content_image(std::vector<std::chrono::nanoseconds> ends) {
    // Each entry of `ends` closes one frame, the first included: {100ms, 101ms, 300ms} means three
    // frames, of which two are further frames. The first is grey 200 and the others grey 90, so a
    // painted byte tells them apart.
    auto image = std::make_shared<HoverImage>();
    image->width = 20;
    image->height = 10;
    image->first_frame = grey_frame(200);
    // Without this check an empty list would make `ends.size() - 1` wrap round to a huge count.
    if (!ends.empty()) {
        // The size has to be read before `ends` is moved from on the next line.
        image->further_frames.assign(ends.size() - 1, grey_frame(90));
        image->frame_end_times = std::move(ends);
    }
    // Frames are of equal size, so three of them make 800 x 3 = 2400 bytes.
    image->byte_size = image->first_frame.size() * (1 + image->further_frames.size());
    return image;
}

// Members are built in the order they stand: `window` needs `record`, and `state` needs `service`.
// The clock given to `state` captures `this` and reads `now` at each call, so a test moves time by
// assigning `now`, and a fixture must stay where it was built.
struct PopupFixture {
    std::shared_ptr<PopupRecord> record = std::make_shared<PopupRecord>();
    TestPopupWindow window{record};
    std::shared_ptr<NativeHoverState> service = std::make_shared<NativeHoverState>();
    HoverClock::time_point now{std::chrono::seconds(100)};
    HoverPopupWindowState state{service, [this] { return now; }, nullptr};

    PopupFixture() {
        // The window and its port are entered by hand under the service's mutex, since no popup
        // thread starts up here to do it.
        std::lock_guard lock(service->mutex);
        service->fields.window = kPopupId;
        service->fields.port = window.port();
    }

    // Stores the command where the service keeps its pending one, then applies it on the calling
    // thread. When this returns, the effects can be checked without waiting.
    void command(HoverPopupCommand pending) {
        {
            // The inner block lets go of the service's mutex before the command is applied.
            std::lock_guard lock(service->mutex);
            service->fields.pending = std::move(pending);
        }
        apply_hover_command(window, state);
    }
    // Besides numbering a new command, a call on its own makes the preview already shown stale,
    // because its generation is then no longer the newest.
    std::uint64_t next_generation() {
        std::lock_guard lock(service->mutex);
        return ++service->fields.popup_generation;
    }
    // Draws the newest generation itself, so the command is current when applied. Tests that need
    // a stale command build it by hand instead.
    std::uint64_t show(std::shared_ptr<const HoverPopupContent> content,
                       WindowHandle owner = kOwnerId) {
        const std::uint64_t generation = next_generation();
        command(HoverShowCommand{std::move(content), owner, kAnchor, 1.0, generation});
        return generation;
    }
    // Returns a copy taken under the lock. Each call is a fresh snapshot, so a value kept from
    // before an event does not follow later changes.
    HoverDisplayModel display() {
        std::lock_guard lock(state.display_mutex);
        return state.display;
    }
    PopupRecord& desktop() { return *record; }
    bool shown() {
        std::lock_guard lock(record->mutex);
        return record->shown;
    }
    int presents() {
        std::lock_guard lock(record->mutex);
        return record->present_count;
    }
    // Fails the test if the event would end the loop. A test that expects an end calls
    // `handle_hover_popup_event` directly and looks at the result.
    void event(PopupEvent e) { EXPECT_FALSE(handle_hover_popup_event(window, state, e)); }
    // A move of the pointer (or a change of the owner), as the window reports it.
    void moved() { event({.kind = PopupEvent::Kind::watched}); }
    // Lets the test's clock run to `until` as the loop would: each timer fires at its deadline.
    void run_until(HoverClock::time_point until) {
        // The earliest deadline is read anew each round, because handling one timeout may set,
        // move or stop timers. A deadline equal to `until` still fires.
        while (const auto due = state.timers.earliest()) {
            if (*due > until)
                break;
            // The clock is set to the deadline before the event goes out, so the handler sees the
            // exact time the timer was due.
            now = *due;
            event({.kind = PopupEvent::Kind::timeout});
        }
        // Carries the clock over the rest of the span; otherwise it would stand at the last
        // deadline, or not move at all when no timer was due.
        now = until;
    }
    platform::WindowId watched() {
        std::lock_guard lock(record->mutex);
        return record->watched;
    }
    // Changes just what the next look at the pointer will find and sends no event. A test follows
    // it with `moved()`, a show or a timer when the popup has to notice.
    void pointer_at(ScreenPoint point, WindowHandle under) {
        std::lock_guard lock(record->mutex);
        record->pointer = point;
        record->under_pointer = under;
    }
    // A point of the popup over the link to `url`.
    std::optional<ScreenPoint> point_on(std::string_view url) {
        // Finds the link by probing each pixel from the top left, so the tests need no knowledge
        // of the text layout. The result counts from the popup's own corner, as the press and
        // release calls expect, and is empty if no pixel hits the URL.
        for (std::int32_t y = 0; y < state.bounds.height(); ++y) {
            for (std::int32_t x = 0; x < state.bounds.width(); ++x) {
                const auto hit = hit_test_hover_link(window, state, x, y);
                if (hit && hit->url == url)
                    return ScreenPoint{x, y};
            }
        }
        return std::nullopt;
    }
};

// `at` is passed on unchanged, so it must already be relative to the popup.
PopupEvent button(PopupEvent::Kind kind, std::uint8_t which, ScreenPoint at) {
    return PopupEvent{.kind = kind, .button = which, .x = at.x, .y = at.y};
}

// --- Commands -------------------------------------------------------------------------------

TEST(HoverPopupWindow, AShowIsPlacedPaintedAndShownWithItsLeaveCheck) {
    PopupFixture f;
    // The pointer has to be placed before the show, since applying the show already looks at it;
    // over the row, no countdown begins.
    f.pointer_at({150, 110}, kOwnerId);
    const auto content = text_content(u"Hello from the clipboard");
    const std::uint64_t generation = f.show(content);

    ASSERT_TRUE(f.shown());
    {
        // The lock lasts for this block only, because `f.watched()` further down takes the same
        // mutex.
        std::lock_guard lock(f.record->mutex);
        EXPECT_EQ(f.record->owner, kOwnerId);
        ASSERT_TRUE(f.record->bounds);
        EXPECT_EQ(f.record->bounds->left, kAnchor.right + 8);
        EXPECT_EQ(f.record->bounds->top, kAnchor.top);
        EXPECT_EQ(f.record->present_count, 1);
        // The pixel buffer must be as wide as the window it was presented to.
        EXPECT_EQ(f.record->presented_width, f.record->bounds->right - f.record->bounds->left);
    }
    const HoverDisplayModel display = f.display();
    EXPECT_EQ(display.content, content);
    EXPECT_EQ(display.generation, generation);
    EXPECT_EQ(display.inset, 18);
    EXPECT_EQ(display.shown_at, f.now);
    // The pointer and the owner are watched; resting over the row, no timer runs.
    EXPECT_EQ(f.watched(), kOwnerId);
    EXPECT_FALSE(display.leave_since);
    EXPECT_FALSE(f.state.timers.earliest());
}

TEST(HoverPopupWindow, APointerThatLeftBeforeTheShowStartsTheCountdownAtOnce) {
    PopupFixture f;
    f.pointer_at({50, 500}, kOwnerId);
    f.show(text_content(u"text"));
    ASSERT_TRUE(f.shown());
    EXPECT_EQ(f.display().leave_since, f.now);
    const HoverClock::time_point shown_at = f.now;
    // The two runs bracket the limit: 1 ms before the delay ends the preview is still up, and at
    // the delay itself it goes. No event reports a move in between, so the timer alone does it.
    f.run_until(shown_at + kHoverLeaveDelay - 1ms);
    EXPECT_TRUE(f.shown());
    f.run_until(shown_at + kHoverLeaveDelay);
    EXPECT_FALSE(f.shown());
    // Taking the preview down also ends the watch, which reads as window 0.
    EXPECT_EQ(f.watched(), 0U);
}

TEST(HoverPopupWindow, AShowForAStaleGenerationOrAHiddenOwnerIsDropped) {
    struct Case {
        const char* name;
        bool stale;
        bool owner_hidden;
    };
    for (const Case c : {Case{"stale", true, false}, Case{"owner hidden", false, true}}) {
        SCOPED_TRACE(c.name);
        PopupFixture f;
        if (c.owner_hidden) {
            std::lock_guard lock(f.record->mutex);
            f.record->visible_windows.erase(kOwnerId);
        }
        // In the stale case the command carries generation n while the service has already gone on
        // to n + 1. `show()` would not do here, as it draws the newest number itself.
        const std::uint64_t generation = f.next_generation();
        if (c.stale)
            f.next_generation();
        f.command(HoverShowCommand{text_content(u"text"), kOwnerId, kAnchor, 1.0, generation});
        EXPECT_FALSE(f.shown());
        // No present at all means the command was dropped before painting, not painted and then
        // hidden.
        EXPECT_EQ(f.presents(), 0);
        EXPECT_FALSE(f.display().content);
    }
}

TEST(HoverPopupWindow, AHideTakesThePreviewDownAndStopsTheTimers) {
    PopupFixture f;
    f.show(text_content(tall_text()));
    // The wheel turn on a tall preview starts the indicator timer, so the hide has a running timer
    // to stop.
    f.event({.kind = PopupEvent::Kind::wheel, .wheel_delta = -120});
    ASSERT_TRUE(f.state.timers.active(kHoverIndicatorTimer));
    f.command(HoverHideCommand{});
    EXPECT_FALSE(f.shown());
    EXPECT_FALSE(f.display().content);
    // An empty `earliest()` covers all the timers at once, not just the indicator's.
    EXPECT_FALSE(f.state.timers.earliest());
    EXPECT_EQ(f.watched(), 0U);
}

TEST(HoverPopupWindow, ARekeyKeepsOnlyThePreviewItNames) {
    struct Case {
        const char* name;
        WindowHandle owner;
        bool previous_matches;
        bool kept;
    };
    const Case cases[] = {
        {"same owner and generation", kOwnerId, true, true},
        {"another owner", kOtherOwnerId, true, false},
        {"another previous generation", kOwnerId, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupFixture f;
        const std::uint64_t shown = f.show(text_content(u"text"));
        const int presents = f.presents();
        // Moving on by 1 s separates the rekey from the show: a `leave_since` equal to `f.now`
        // below can only come from a countdown begun by the rekey.
        f.now += 1s;
        const std::uint64_t next = f.next_generation();
        // The command names the new generation, the one it expects on screen, and the owner.
        // `shown + 7` is simply a number that differs from the one shown.
        f.command(HoverRekeyCommand{next, c.previous_matches ? shown : shown + 7, c.owner});
        EXPECT_EQ(f.shown(), c.kept);
        if (c.kept) {
            EXPECT_EQ(f.display().generation, next);
            EXPECT_EQ(f.display().leave_since, f.now);  // its leave countdown runs
            EXPECT_EQ(f.presents(), presents + 1);
            EXPECT_TRUE(f.state.timers.active(kHoverLeaveTimer));
        } else {
            EXPECT_FALSE(f.display().content);
            EXPECT_FALSE(f.state.timers.earliest());
        }
    }
}

TEST(HoverPopupWindow, ARekeyForASupersededGenerationChangesNothing) {
    PopupFixture f;
    const std::uint64_t shown = f.show(text_content(u"text"));
    // With the preview at generation n, the rekey asks for n + 1 while the service stands at n +
    // 2. Unlike a rekey naming the wrong preview, this one leaves the popup up and its old
    // generation in place.
    const std::uint64_t rekeyed = f.next_generation();
    f.next_generation();  // a newer decision came before the rekey was applied
    f.command(HoverRekeyCommand{rekeyed, shown, kOwnerId});
    EXPECT_TRUE(f.shown());
    EXPECT_EQ(f.display().generation, shown);
}

// --- Painting ----------------------------------------------------------------------------

TEST(HoverPopupWindow, AnOpaqueWindowGetsThePixelsFlattenedOntoTheCard) {
    for (const bool translucent : {true, false}) {
        SCOPED_TRACE(translucent);
        PopupFixture f;
        {
            // The flag has to be set before the show, because the show already paints.
            std::lock_guard lock(f.record->mutex);
            f.record->translucent = translucent;
        }
        f.show(text_content(u"text"));
        std::lock_guard lock(f.record->mutex);
        // Makes sure the four bytes of the first pixel exist before they are read through
        // `corner`.
        ASSERT_GE(f.record->presented.size(), 4u);
        // The window's corner lies outside the card and its shadow.
        const std::uint8_t* corner = f.record->presented.data();
        const HoverRgb fill = hover_card_colors(false).fill;
        if (translucent) {
            EXPECT_EQ(corner[3], 0);
        } else {
            // Bytes lie in B, G, R, A order. Where nothing is drawn, flattening leaves the card's
            // fill at full alpha instead of a transparent pixel.
            EXPECT_EQ(corner[0], fill.b);
            EXPECT_EQ(corner[1], fill.g);
            EXPECT_EQ(corner[2], fill.r);
            EXPECT_EQ(corner[3], 255);
            // The flattened rows are packed, with no padding between them.
            EXPECT_EQ(f.record->presented_stride,
                      static_cast<std::size_t>(f.record->presented_width) * 4);
        }
    }
}

TEST(HoverPopupWindow, FlatteningComposesPremultipliedPixelsOverTheFill) {
    const std::vector<std::uint8_t> pixels = {
        0,   0,  0,  0,    // transparent
        100, 50, 25, 255,  // opaque
        64,  32, 0,  128,  // half
        0,   0,  0,  0,    // padding past the row
    };
    std::vector<std::uint8_t> out;
    // One row of 3 pixels with a stride of 16 bytes: the row uses 12, and the last 4 must not
    // reach the output. Each channel becomes the source plus fill x (255 - alpha) / 255, rounded
    // to nearest. For the half pixel's red that is 0 + 200 x 127 / 255 = 99.6, so 100.
    flatten_hover_pixels(pixels, 3, 1, 16, HoverRgb{200, 100, 50}, out);
    const std::vector<std::uint8_t> expected = {
        50,      100,     200, 255,  // the fill (B G R)
        100,     50,      25,  255,
        64 + 25, 32 + 50, 100, 255,  // 50 x 127 / 255 = 25, 100 x 127 / 255 = 50
    };
    EXPECT_EQ(out, expected);
}

TEST(HoverPopupWindow, APaintOfAStaleOrOrphanedPreviewHidesIt) {
    struct Case {
        const char* name;
        bool stale;
    };
    for (const Case c : {Case{"stale", true}, Case{"owner hidden", false}}) {
        SCOPED_TRACE(c.name);
        PopupFixture f;
        f.show(text_content(u"text"));
        const int presents = f.presents();
        if (c.stale) {
            f.next_generation();
        } else {
            std::lock_guard lock(f.record->mutex);
            f.record->visible_windows.erase(kOwnerId);
        }
        // The expose asks for a repaint. The checks below want the popup hidden with the present
        // count unchanged, so the outdated pixels are not put up once more on the way out.
        f.event({.kind = PopupEvent::Kind::expose});
        EXPECT_FALSE(f.shown());
        EXPECT_FALSE(f.display().content);
        EXPECT_EQ(f.presents(), presents);
    }
}

// --- Leave check -------------------------------------------------------------------------

TEST(HoverPopupWindow, ThePreviewStaysWhileThePointerIsOverTheRowOrThePopup) {
    struct Case {
        const char* name;
        ScreenPoint point;
        WindowHandle under;
        bool stays;
    };
    // Being over the row takes both the position and the window under the pointer: the same point
    // (150, 110) counts for the owner or its child but not for another window on top. (410, 105)
    // lies just inside the popup, whose left edge is at 408.
    const Case cases[] = {
        {"row, owner", {150, 110}, kOwnerId, true},
        {"row, a child of the owner", {150, 110}, kOwnerChildId, true},
        {"row, another window on top", {150, 110}, kOtherOwnerId, false},
        {"popup", {410, 105}, kPopupId, true},
        {"elsewhere", {50, 500}, kOwnerId, false},
        {"no pointer reading", {0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupFixture f;
        f.pointer_at({150, 110}, kOwnerId);
        f.show(text_content(u"text"));
        // A second after the show the check interval has passed, so the move below is looked at
        // right away instead of being put off to a timer.
        f.now += 1s;
        f.pointer_at(c.point, c.under);
        f.moved();
        // The run outlasts the leave delay, so a countdown, if one began, has ended by the time of
        // the checks.
        f.run_until(f.now + 1s);
        EXPECT_EQ(f.shown(), c.stays);
        EXPECT_EQ(static_cast<bool>(f.display().content), c.stays);
        // Nothing runs on a timer while the preview stays or after it went.
        EXPECT_FALSE(f.state.timers.earliest());
        EXPECT_EQ(f.watched(), c.stays ? kOwnerId : 0U);
    }
}

TEST(HoverPopupWindow, ThePreviewHides180MsAfterThePointerLeftWithoutAnotherMove) {
    PopupFixture f;
    f.pointer_at({150, 110}, kOwnerId);
    f.show(text_content(u"text"));
    const HoverClock::time_point t0 = f.now;
    // Out at 100 ms: the countdown's end is the only timer.
    f.run_until(t0 + 100ms);
    f.pointer_at({50, 500}, kOwnerId);
    f.moved();
    EXPECT_EQ(f.state.timers.deadline(kHoverLeaveTimer), t0 + 100ms + kHoverLeaveDelay);
    // Back over the row at 150 ms ends the countdown, and no timer runs any more.
    f.run_until(t0 + 150ms);
    // The deadline was at 100 ms plus the delay. Coming back must clear it, or the preview would
    // vanish under a resting pointer.
    f.pointer_at({150, 110}, kOwnerId);
    f.moved();
    EXPECT_FALSE(f.state.timers.earliest());
    f.run_until(t0 + 10s);
    EXPECT_TRUE(f.shown());
    // Out again: hidden exactly when the countdown ends.
    f.pointer_at({50, 500}, kOwnerId);
    f.moved();
    // The new countdown is measured from 10 s, when the pointer went out again, and takes nothing
    // from the earlier one.
    f.run_until(t0 + 10s + kHoverLeaveDelay - 1ms);
    EXPECT_TRUE(f.shown());
    f.run_until(t0 + 10s + kHoverLeaveDelay);
    EXPECT_FALSE(f.shown());
}

TEST(HoverPopupWindow, APointerThatKeepsMovingIsLookedAtOnceAnInterval) {
    PopupFixture f;
    f.pointer_at({150, 110}, kOwnerId);
    f.show(text_content(u"text"));
    const HoverClock::time_point t0 = f.now;
    // The move right after the show's look waits for the interval's end.
    f.now = t0 + 10ms;
    f.pointer_at({50, 500}, kOwnerId);
    f.moved();
    // The pointer is already out at 10 ms, but nobody has looked yet, so no countdown has begun.
    EXPECT_FALSE(f.display().leave_since);
    EXPECT_EQ(f.state.timers.deadline(kHoverLeaveTimer), t0 + kHoverLeaveCheckInterval);
    f.now = t0 + 30ms;
    f.moved();
    // A second move keeps the deadline where it was. If each move pushed it back, a pointer that
    // never rested would never be looked at.
    EXPECT_EQ(f.state.timers.deadline(kHoverLeaveTimer), t0 + kHoverLeaveCheckInterval);
    // At its end the look finds the pointer out and the countdown starts from there.
    f.run_until(t0 + kHoverLeaveCheckInterval);
    EXPECT_EQ(f.display().leave_since, t0 + kHoverLeaveCheckInterval);
    // The wait adds up: the preview goes one interval plus one delay after the show, although the
    // pointer left at 10 ms.
    f.run_until(t0 + kHoverLeaveCheckInterval + kHoverLeaveDelay);
    EXPECT_FALSE(f.shown());
}

TEST(HoverPopupWindow, AHiddenOwnerTakesThePreviewDownAtItsChange) {
    PopupFixture f;
    f.pointer_at({150, 110}, kOwnerId);
    f.show(text_content(u"text"));
    f.now += 1s;
    {
        std::lock_guard lock(f.record->mutex);
        // The pointer still rests over the row, so the owner's absence is the sole reason to hide.
        // The preview goes with the event itself, without the leave delay.
        f.record->visible_windows.erase(kOwnerId);
    }
    f.moved();
    EXPECT_FALSE(f.shown());
}

// --- Wheel -------------------------------------------------------------------------------

TEST(HoverPopupWindow, WheelTurnsScrollThroughTheRange) {
    struct Case {
        const char* name;
        HoverScrollState before;
        std::int16_t delta;
        HoverScrollState after;
        bool changed;
    };
    // Each state is offset, remainder, range. A delta counts 60 parts per unit and 120 parts make
    // a pixel, so -120 gives 7200 / 120 = 60 pixels down, and -40 gives 20. A delta of -1 leaves
    // -60 parts, and a second one reaches -120, one pixel. The offset stays within 0 and the
    // range.
    const Case cases[] = {
        {"no range keeps no remainder", {0, 50, 0}, 120, {0, 0, 0}, false},
        {"a notch down scrolls 60 pixels", {0, 0, 200}, -120, {60, 0, 200}, true},
        {"a notch up scrolls back", {100, 0, 200}, 120, {40, 0, 200}, true},
        {"at the top up stays and drops the remainder", {0, 30, 200}, 120, {0, 0, 200}, false},
        {"at the bottom down stays and drops the remainder",
         {200, -30, 200},
         -120,
         {200, 0, 200},
         false},
        {"a fine delta of 40 scrolls 20 pixels", {100, 0, 200}, -40, {120, 0, 200}, true},
        {"a tiny delta accumulates", {100, 0, 200}, -1, {100, -60, 200}, false},
        {"the remainder completes a step", {100, -60, 200}, -1, {101, 0, 200}, true},
        {"clamped at the top", {30, 0, 200}, 120, {0, 0, 200}, true},
        {"clamped at the bottom", {180, 0, 200}, -120, {200, 0, 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoverDisplayModel display;
        display.scroll = c.before;
        // The result says whether the offset moved. A turn that changes the remainder alone
        // returns false, as there is nothing new to paint.
        EXPECT_EQ(scroll_by_wheel(display, c.delta), c.changed);
        EXPECT_EQ(display.scroll, c.after);
    }
}

TEST(HoverPopupWindow, TheIndicatorFadesInStaysAndFadesOut) {
    struct Case {
        double t;
        double opacity;
        std::optional<std::chrono::milliseconds> next;
    };
    // `t` is in milliseconds. Opacity rises over 0 to 90, holds until 900 and falls over 240 to
    // reach 0 at 1140, so 1020 is halfway down. A fade steps each 16 ms, while the hold waits out
    // its rest: 900 - 90 = 810. At 899.5 the remaining 0.5 rounds up to 1 ms. An empty step means
    // no further tick, also for negative or non-finite times.
    const Case cases[] = {
        {-1, 0, std::nullopt},
        {std::nan(""), 0, std::nullopt},
        {INFINITY, 0, std::nullopt},
        {0, 0, 16ms},
        {45, 0.5, 16ms},
        {90, 1, 810ms},
        {899.5, 1, 1ms},
        {1020, 0.5, 16ms},
        {1140, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const HoverIndicatorStep step = scroll_indicator_opacity(c.t);
        EXPECT_NEAR(step.opacity, c.opacity, 1e-9);
        EXPECT_EQ(step.next_step, c.next);
    }
}

TEST(HoverPopupWindow, TheWheelScrollsATallPreviewAndRunsTheIndicator) {
    PopupFixture f;
    f.show(text_content(tall_text()));
    // The range must exceed one notch, or the first turn would be clamped short of the 60 pixels
    // checked below.
    ASSERT_GT(f.display().scroll.range, 60);
    const int presents = f.presents();

    f.event({.kind = PopupEvent::Kind::wheel, .wheel_delta = -120});
    EXPECT_EQ(f.display().scroll.offset, 60);
    EXPECT_EQ(f.display().wheel_reference, f.now);
    EXPECT_EQ(f.presents(), presents + 1);
    EXPECT_EQ(f.state.timers.interval(kHoverIndicatorTimer), 16ms);

    // A turn while the indicator shows keeps it at full opacity.
    f.now += 200ms;
    f.event({.kind = PopupEvent::Kind::wheel, .wheel_delta = -120});
    // The reference is set 90 ms into the past, which places the indicator right at the end of its
    // fade-in: full opacity, with 810 ms to hold. Using `f.now` would start it again from
    // invisible.
    EXPECT_EQ(f.display().wheel_reference, f.now - 90ms);
    EXPECT_EQ(f.state.timers.interval(kHoverIndicatorTimer), 810ms);

    // Once it faded out, the indicator timer stops.
    f.now += 2s;
    fire_hover_timer(f.window, f.state, kHoverIndicatorTimer);
    EXPECT_FALSE(f.state.timers.active(kHoverIndicatorTimer));
}

TEST(HoverPopupWindow, TheWheelOverAShortPreviewDoesNothing) {
    PopupFixture f;
    f.show(text_content(u"short"));
    const int presents = f.presents();
    f.event({.kind = PopupEvent::Kind::wheel, .wheel_delta = -120});
    EXPECT_EQ(f.display().scroll.offset, 0);
    EXPECT_FALSE(f.display().wheel_reference);
    // Neither a present nor a timer: a turn that cannot scroll must not flash the indicator.
    EXPECT_EQ(f.presents(), presents);
    EXPECT_FALSE(f.state.timers.active(kHoverIndicatorTimer));
}

// --- Links -------------------------------------------------------------------------------

constexpr std::u16string_view kLinkText = u"Open https://example.com/a then https://example.org/b";

TEST(HoverPopupWindow, APressAndReleaseOnOneLinkOpensIt) {
    PopupFixture f;
    auto opened = std::make_shared<OpenedLinks>();
    // The future is taken before any link can be opened, and only once, since a promise gives out
    // a single future.
    std::future<void> first = opened->first.get_future();
    f.show(text_content(std::u16string(kLinkText), opened));
    const auto a = f.point_on("https://example.com/a");
    ASSERT_TRUE(a);

    f.event(button(PopupEvent::Kind::button_press, 1, *a));
    // The release is called directly, not sent as an event, so that the link it returns can be
    // checked.
    const auto released = release_hover_link(f.window, f.state, a->x, a->y);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->url, "https://example.com/a");
    EXPECT_EQ(released->owner, kOwnerId);

    // The link thread asks the popup thread whether the owner is visible, then opens it.
    ASSERT_TRUE(f.record->wait_for(
        [&] { return std::ranges::count(f.record->posted, kHoverOwnerQueryMessage) >= 1; }));
    // The test plays the popup thread, so it has to answer the posted query itself. Left out, the
    // link thread would get no answer and the wait below would not end.
    f.event({.kind = PopupEvent::Kind::posted, .message = kHoverOwnerQueryMessage});
    first.wait();
    // Locked only after the wait: the opener needs this mutex before it sets the promise, so
    // holding it across the wait would block both threads.
    std::lock_guard lock(opened->mutex);
    EXPECT_EQ(opened->urls, std::vector<std::string>{"https://example.com/a"});
}

TEST(HoverPopupWindow, AReleaseOpensNothingUnlessItEndsThePressOnTheSameLink) {
    struct Case {
        const char* name;
        bool release_on_other;
        // Runs between the press and the release. Left empty, the release on the other link is
        // itself the difference.
        std::function<void(PopupFixture&, std::shared_ptr<const HoverPopupContent>)> between;
    };
    const Case cases[] = {
        {"another link", true, nullptr},
        {"a new preview", false,
         [](PopupFixture& f, std::shared_ptr<const HoverPopupContent> content) {
             // Shows the same content again, so the same link lies under the same point. Only the
             // new show can make the release fail.
             f.show(std::move(content));
         }},
        {"a right press", false,
         [](PopupFixture& f, std::shared_ptr<const HoverPopupContent>) {
             f.event(button(PopupEvent::Kind::button_press, 3, {0, 0}));
         }},
        {"a middle press", false,
         [](PopupFixture& f, std::shared_ptr<const HoverPopupContent>) {
             f.event(button(PopupEvent::Kind::button_press, 2, {0, 0}));
         }},
        {"the pointer taken", false,
         [](PopupFixture& f, std::shared_ptr<const HoverPopupContent>) {
             f.event({.kind = PopupEvent::Kind::pointer_cancel});
         }},
        {"a wheel turn", false,
         [](PopupFixture& f, std::shared_ptr<const HoverPopupContent>) {
             // The turn goes up while the preview stands at its top, so the text does not move;
             // the turn alone ends the press.
             f.event({.kind = PopupEvent::Kind::wheel, .wheel_delta = 120});
         }},
        {"a rekey", false,
         [](PopupFixture& f, std::shared_ptr<const HoverPopupContent>) {
             // The rekey names the shown generation and the right owner, so the preview stays up
             // with its links. The press still does not carry over.
             const std::uint64_t shown = f.display().generation;
             f.command(HoverRekeyCommand{f.next_generation(), shown, kOwnerId});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupFixture f;
        const auto content = text_content(std::u16string(kLinkText));
        f.show(content);
        const auto a = f.point_on("https://example.com/a");
        const auto b = f.point_on("https://example.org/b");
        ASSERT_TRUE(a && b);
        press_hover_link(f.window, f.state, a->x, a->y);
        ASSERT_EQ(f.display().pressed_link, "https://example.com/a");
        // Calling an empty `std::function` throws, so the case without a step in between is
        // skipped here.
        if (c.between)
            c.between(f, content);
        const ScreenPoint at = c.release_on_other ? *b : *a;
        EXPECT_FALSE(release_hover_link(f.window, f.state, at.x, at.y));
        // The press is used up in each case, so a later release cannot pair with it.
        EXPECT_FALSE(f.display().pressed_link);
    }
}

TEST(HoverPopupWindow, TheCursorIsAHandOverLinksAndSetOnlyOnChange) {
    PopupFixture f;
    f.show(text_content(std::u16string(kLinkText)));
    const auto a = f.point_on("https://example.com/a");
    ASSERT_TRUE(a);
    // Of the four motions, the first sets the hand and the third the arrow. The second and fourth
    // find the right cursor already set, which leaves two entries in the record.
    f.event({.kind = PopupEvent::Kind::motion, .x = a->x, .y = a->y});
    f.event({.kind = PopupEvent::Kind::motion, .x = a->x, .y = a->y});
    f.event({.kind = PopupEvent::Kind::motion, .x = 1, .y = 1});
    f.event({.kind = PopupEvent::Kind::motion, .x = 2, .y = 1});
    std::lock_guard lock(f.record->mutex);
    EXPECT_EQ(f.record->cursors, (std::vector<platform::PopupCursor>{
                                     platform::PopupCursor::hand, platform::PopupCursor::arrow}));
}

TEST(HoverPopupWindow, NoLinkIsHitOnAHiddenPopupOrAStalePreview) {
    PopupFixture f;
    f.show(text_content(std::u16string(kLinkText)));
    const auto a = f.point_on("https://example.com/a");
    ASSERT_TRUE(a);
    // Nothing has repainted since, so the popup is still up; the generation alone makes the hit
    // test refuse.
    f.next_generation();
    EXPECT_FALSE(hit_test_hover_link(f.window, f.state, a->x, a->y));
    PopupFixture g;
    g.show(text_content(std::u16string(kLinkText)));
    // Hides the window behind the state's back: the content and generation stay current, so the
    // refusal comes from the window not being shown. The point found in `f` serves here because
    // both fixtures show the same text at the same anchor.
    g.window.hide();
    EXPECT_FALSE(hit_test_hover_link(g.window, g.state, a->x, a->y));
}

// --- Animation ---------------------------------------------------------------------------

TEST(HoverPopupWindow, TheAnimationTickFollowsTheFramesAndStopsOnTheLast) {
    PopupFixture f;
    // Frame 0 ends at 100 ms, frame 1 at 101 ms and frame 2 at 300 ms. The 1 ms frame in the
    // middle is shorter than the timer's floor.
    auto image = image_content_image({100ms, 101ms, 300ms});
    f.show(std::make_shared<const HoverPopupContent>(HoverPopupContent{.image = image}));
    ASSERT_TRUE(f.shown());
    const HoverClock::time_point shown_at = *f.display().shown_at;
    EXPECT_EQ(f.state.timers.interval(kHoverAnimationTimer), 100ms);

    // The next change 1 ms away still waits the timer's floor.
    f.now = shown_at + 99ms;
    fire_hover_timer(f.window, f.state, kHoverAnimationTimer);
    EXPECT_EQ(f.display().animation_frame, 0u);
    EXPECT_EQ(f.state.timers.interval(kHoverAnimationTimer), kHoverTimerFloor);

    const int presents = f.presents();
    // A frame's end already belongs to the next frame: at exactly 100 ms, frame 1 is shown and
    // painted once.
    f.now = shown_at + 100ms;
    fire_hover_timer(f.window, f.state, kHoverAnimationTimer);
    EXPECT_EQ(f.display().animation_frame, 1u);
    EXPECT_EQ(f.presents(), presents + 1);
    {
        std::lock_guard lock(f.record->mutex);
        // 90 is the grey of the further frames, so finding it among the presented bytes shows that
        // the new frame was painted and not just counted.
        EXPECT_NE(std::ranges::find(f.record->presented, 90), f.record->presented.end());
    }

    // Played once: the animation rests on its last frame.
    f.now = shown_at + 350ms;
    fire_hover_timer(f.window, f.state, kHoverAnimationTimer);
    EXPECT_EQ(f.display().animation_frame, 2u);
    EXPECT_FALSE(f.state.timers.active(kHoverAnimationTimer));
}

TEST(HoverPopupWindow, AStillImageStopsTheAnimationTimerAtOnce) {
    PopupFixture f;
    f.show(std::make_shared<const HoverPopupContent>(
        HoverPopupContent{.image = image_content_image({})}));
    ASSERT_TRUE(f.shown());
    // The timer is idle straight after the show, without a tick first having to find that there is
    // nothing to play.
    EXPECT_FALSE(f.state.timers.active(kHoverAnimationTimer));
    EXPECT_EQ(f.display().image_width, 20);
    EXPECT_EQ(f.display().image_height, 10);
}

TEST(HoverPopupWindow, AnImageWithoutRoomBesideItsOwnerIsHidden) {
    PopupFixture f;
    {
        std::lock_guard lock(f.record->mutex);
        f.record->rects[kOwnerId] = {0, 0, 1920, 1040};  // the owner fills the work area
    }
    // The text goes first to show that this owner's size does not keep out previews in general.
    // The image that follows must then also clear the text already on screen.
    f.show(text_content(u"text"));
    ASSERT_TRUE(f.shown());
    f.show(std::make_shared<const HoverPopupContent>(
        HoverPopupContent{.image = image_content_image({})}));
    EXPECT_FALSE(f.shown());
    EXPECT_FALSE(f.display().content);
}

// --- Timers and the loop -----------------------------------------------------------------

TEST(HoverPopupWindow, DueTimersFireInDeadlineOrderAndRepeat) {
    HoverPopupTimers timers;
    const HoverClock::time_point t0{std::chrono::seconds(5)};
    timers.set(kHoverLeaveTimer, 50ms, t0);
    timers.set(kHoverAnimationTimer, 20ms, t0);
    timers.set(kHoverIndicatorTimer, 10ms, t0);
    EXPECT_EQ(timers.earliest(), t0 + 10ms);
    // At 25 ms the timers due at 10 and 20 ms come back by deadline, not in the order they were
    // set. Each is set again from the time passed in, so the indicator's next is 25 + 10 = 35 and
    // the animation's 45.
    EXPECT_EQ(timers.take_due(t0 + 25ms),
              (std::vector<int>{kHoverIndicatorTimer, kHoverAnimationTimer}));
    EXPECT_EQ(timers.earliest(), t0 + 35ms);
    // The deadlines are now 35, 45 and 50. The indicator is 25 ms late yet appears once: missed
    // periods are not made up.
    EXPECT_EQ(timers.take_due(t0 + 60ms),
              (std::vector<int>{kHoverIndicatorTimer, kHoverAnimationTimer, kHoverLeaveTimer}));
    timers.kill(kHoverIndicatorTimer);
    EXPECT_FALSE(timers.active(kHoverIndicatorTimer));
    // Set again from 60 ms, the animation is due at 80 and the leave timer at 110. The indicator's
    // 70 went with the kill.
    EXPECT_EQ(timers.earliest(), t0 + 80ms);
}

TEST(HoverPopupWindow, TheLoopEndsOnceTheServiceClosesOrTheDisplayGoes) {
    PopupFixture f;
    const auto end = handle_hover_popup_event(
        f.window, f.state, {.kind = PopupEvent::Kind::closed, .error = "display gone"});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->error, "display gone");

    f.show(text_content(u"text"));
    // Once the service is closed, an ordinary event ends the loop; the expose below carries no
    // close of its own. Closed without an error, the end has none either.
    close_native_hover_service(*f.service, std::nullopt);
    const auto closed =
        handle_hover_popup_event(f.window, f.state, {.kind = PopupEvent::Kind::expose});
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->error);

    // Run as a loop: the posted close message after a shut-down is the last event.
    PopupFixture g;
    g.show(text_content(u"text"));
    {
        // The closing call works on the bare fields, so the caller holds the mutex. The block
        // gives it back before the message is posted.
        std::lock_guard lock(g.service->mutex);
        close_native_hover_state(g.service->fields, std::nullopt);
    }
    // The message has to be waiting before the loop starts, because the loop runs on this same
    // thread and nothing could post it afterwards.
    ASSERT_TRUE(post_hover_message(*g.service, kHoverCloseMessage, true));
    EXPECT_EQ(run_hover_popup_loop(g.window, g.state), std::nullopt);
}

}  // namespace
}  // namespace qm

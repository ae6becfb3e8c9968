// The help page: scroll tracking, link targets and jump offsets as rules, and the page in its
// window: a directory click scrolls its heading to the top of the column and keeps it selected,
// and a code block's copy button copies its text.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ui/management/management_window_test_support.h"
#include "ui/management/help_view_state.h"
#include "ui/management/management_page.h"
#include "uikit/clipboard.h"

namespace qm {
namespace {

using management_test::ManagementWindowFixture;
using namespace std::chrono_literals;

// A state with three entries and the column's top at 100 (its focus handle from `app`).
HelpViewState tracked_state(uikit::App& app) {
    // The tests of the rules need no parsed documents: they set heading positions by hand and
    // leave the rest at its defaults.
    HelpViewState state{.documents = {},
                        .toc = {{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 2}},
                        .focus_handle = uikit::FocusHandle(app)};
    state.positions->column_top = 100;
    return state;
}

TEST(HelpTracking, TheLastHeadingWithin72PxOfTheTopIsActive) {
    uikit::App app;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, float>> tops;
        std::string active;
    };
    // With the column's top at 100 the reach ends at 172. A heading at exactly 172 still counts
    // and one at 172.5 does not. When no heading is within reach, the first entry is active.
    for (const Case& c : {
             Case{"above every heading the first entry", {{"a", 300}, {"b", 500}}, "a"},
             Case{"two within reach: the later one", {{"a", -50}, {"b", 150}, {"c", 172}}, "c"},
             Case{"just past the reach", {{"a", -50}, {"b", 172.5F}}, "a"},
             Case{"a heading without position is skipped", {{"a", -50}, {"c", 120}}, "c"},
         }) {
        HelpViewState state = tracked_state(app);
        // No entry has this anchor, so the first sync must report a change in each case. The
        // second sync sees the same positions and must return false.
        state.active_anchor = "none";
        for (const auto& [anchor, top] : c.tops) {
            state.positions->tops[anchor] = top;
        }
        EXPECT_TRUE(sync_active_anchor(state, HelpClock::now())) << c.name;
        EXPECT_EQ(state.active_anchor, c.active) << c.name;
        EXPECT_FALSE(sync_active_anchor(state, HelpClock::now())) << c.name;
    }
}

TEST(HelpTracking, AJumpSelectsAtOnceAndLocksTheTracking) {
    uikit::App app;
    HelpViewState state = tracked_state(app);
    // The entry "c" gets no position, so tracking alone could not select it. Once the lock is
    // over, the choice falls to "b", whose 110 lies within reach.
    state.positions->tops = {{"a", 0}, {"b", 110}};
    const auto now = HelpClock::now();
    jump_to_anchor(state, "c", now);
    EXPECT_EQ(state.active_anchor, "c");
    EXPECT_EQ(state.pending_jump, "c");
    // The lock lasts 120 ms from the jump: one millisecond earlier nothing moves, and at exactly
    // 120 ms tracking takes over. The time is passed in, so the test need not sleep.
    EXPECT_FALSE(sync_active_anchor(state, now + 119ms));
    EXPECT_EQ(state.active_anchor, "c");
    EXPECT_TRUE(sync_active_anchor(state, now + 120ms));
    EXPECT_EQ(state.active_anchor, "b");
}

TEST(HelpLinks, OnlyWebMailAndDirectoryAnchorsDoAnything) {
    uikit::App app;
    HelpViewState state = tracked_state(app);
    state.toc.push_back({"about--支持作者", "支持作者", 2});
    using Kind = HelpLinkAction::Kind;
    struct Case {
        std::string target;
        HelpLinkAction action;
    };
    // An anchor must match a directory entry after percent decoding, which takes hex digits in
    // either case. A cut-off escape or an unknown anchor gives the default action, which does
    // nothing. The schemes are compared case-sensitively, so "HTTPS:" is refused along with files
    // and relative paths.
    for (const Case& c : {
             Case{"https://x.example/a", {Kind::OpenUri, "https://x.example/a"}},
             Case{"http://x.example", {Kind::OpenUri, "http://x.example"}},
             Case{"mailto:a@x.example", {Kind::OpenUri, "mailto:a@x.example"}},
             Case{"#about--支持作者", {Kind::Jump, "about--支持作者"}},
             Case{"#about--%E6%94%AF%e6%8C%81%E4%BD%9C%E8%80%85", {Kind::Jump, "about--支持作者"}},
             Case{"#b", {Kind::Jump, "b"}},
             Case{"#unknown", {}},
             Case{"#about--%E6%9", {}},
             Case{"#%FF", {}},
             Case{"", {}},
             Case{"docs/page.html", {}},
             Case{"HTTPS://x.example", {}},
             Case{"file:///etc/passwd", {}},
         }) {
        EXPECT_EQ(help_link_action(state, c.target), c.action) << c.target;
    }
}

TEST(HelpJump, PutsTheHeading12PxBelowTheTopButNeverAboveTheContent) {
    // The arguments are the current offset, the heading's top and the column's top. The heading at
    // 500 has to move up by 500 - 100 - 12 = 388, so -100 becomes -488. In the third case the sum
    // would be +62, which is held at 0, the top of the content.
    EXPECT_FLOAT_EQ(help_jump_target(-100, 500, 100), -488);
    EXPECT_FLOAT_EQ(help_jump_target(-100, 50, 100), -38);
    EXPECT_FLOAT_EQ(help_jump_target(-10, 40, 100), 0);
    // The movement is fast at first and slows down: after 100 ms it has covered 87.5 of the 100
    // px. Past its end it rests exactly on the target.
    EXPECT_FLOAT_EQ(help_jump_offset(0, -100, 0ms), 0);
    EXPECT_FLOAT_EQ(help_jump_offset(0, -100, 100ms), -87.5F);
    EXPECT_FLOAT_EQ(help_jump_offset(0, -100, 400ms), -100);
}

class HelpPageTest : public ManagementWindowFixture {
protected:
    // Measures from the drawn bounds, so it reflects the last layout. If either element is
    // missing, the expectation fails and -1 is returned, which is not within 1 px of the jump
    // margin and so cannot end a wait by accident.
    float below_column_top(const std::string& id) {
        const auto heading = element(id);
        const auto column = element("help-document");
        EXPECT_TRUE(heading && column) << id;
        return heading && column ? heading->bounds.origin.y - column->bounds.origin.y : -1.0F;
    }
};

TEST_F(HelpPageTest, ADirectoryClickScrollsItsHeadingToTheTopAndKeepsItSelected) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    EXPECT_EQ(page().help.active_anchor, "doc-clip-usage");
    EXPECT_EQ(page().help.toc.size(), 16U);
    EXPECT_FLOAT_EQ(page().help.scroll_handle.offset().y, 0);

    const std::string anchor = "clip-usage--界面与常用功能";
    ASSERT_NO_FATAL_FAILURE(click("help-toc:" + anchor));
    EXPECT_EQ(page().help.active_anchor, anchor);
    // The column scrolls until the heading sits 12 px below its top; the selection never moves
    // to a heading passed on the way, and stays once the tracking settles.
    bool steady = true;
    ASSERT_TRUE(wait_until([&] {
        // Gathers the result over all polls, so a selection that changed briefly on the way is
        // still caught after the wait.
        steady = steady && page().help.active_anchor == anchor;
        return std::abs(below_column_top("help-heading:" + anchor) - kHelpJumpMargin) < 1.0F &&
               !page().help.scroll_lock_until.has_value();
    })) << below_column_top("help-heading:" + anchor);
    EXPECT_TRUE(steady);
    // One more draw with the lock gone: tracking may now choose freely and has to arrive at the
    // clicked heading.
    draw();
    EXPECT_EQ(page().help.active_anchor, anchor);
    save_picture("help-jumped-en-light");

    // Back to the first entry: the column returns to its top.
    ASSERT_NO_FATAL_FAILURE(click("help-toc:doc-clip-usage"));
    ASSERT_TRUE(wait_until([&] {
        // The title lies too near the top of the content to get its margin, so the offset stops at
        // exactly 0.
        return page().help.scroll_handle.offset().y == 0 &&
               !page().help.scroll_lock_until.has_value();
    }));
    EXPECT_EQ(page().help.active_anchor, "doc-clip-usage");
}

TEST_F(HelpPageTest, ScrollingByHandSelectsTheHeadingAtTheTop) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    const std::string anchor = "clip-usage--鼠标操作";
    const float below = below_column_top("help-heading:" + anchor);
    // The heading must start out of reach; otherwise it could be active before the column moves
    // and the test would prove nothing.
    ASSERT_GT(below, kHelpTrackingSlack);
    // The column moved so that the heading sits 30 px below its top, as a wheel would move it.
    with_page([&](ManagementPage& p, uikit::Context<ManagementPage>& cx) {
        // Offsets are negative when scrolled down. A heading measured at 630 needs -600 to end up
        // at 30, within the tracking reach.
        p.help.scroll_handle.set_offset({0, -(below - 30)});
        cx.notify();
    });
    ASSERT_TRUE(wait_until([&] { return page().help.active_anchor == anchor; }))
        << page().help.active_anchor;
    // The selection came from tracking alone; no jump was started.
    EXPECT_FALSE(page().help.pending_jump.has_value());
}

TEST_F(HelpPageTest, TheCodeBlockCopiesItsTextAndShowsCopied) {
    start(UiLanguageCode::Chinese, true);
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    // The about document's one code block, brought into view first.
    ASSERT_NO_FATAL_FAILURE(click("help-toc:about--支持作者"));
    // The click below goes to a position on the screen, so the column has to be at rest first.
    ASSERT_TRUE(wait_until([&] { return !page().help.scroll_lock_until.has_value(); }));
    std::string copy_id;
    for (const auto& e : elements()) {
        // The button's id is found by its prefix, since the rest of the key is not fixed here. The
        // part before the prefix is cut off, and the last match wins.
        const auto at = e.id.rfind("help-copy:");
        if (at != std::string::npos) {
            copy_id = e.id.substr(at);
        }
    }
    ASSERT_FALSE(copy_id.empty());
    ASSERT_NO_FATAL_FAILURE(click(copy_id));
    EXPECT_EQ(app().clipboard().read_text().value_or(""), "https://quillmarsh.example/");
    EXPECT_TRUE(shows_text("已复制"));
    save_picture("help-copied-zh-dark");
    // The label is tied to copied_key, which clears itself after a while; the wait allows up to
    // five seconds for that.
    ASSERT_TRUE(wait_until([&] { return !page().help.copied_key.has_value(); }, 5s));
    EXPECT_FALSE(shows_text("已复制"));
}

TEST_F(HelpPageTest, ALinkOpensOnlyWhenPressedAndReleasedOnIt) {
    // The page opens links on a background task.
    std::mutex mutex;
    std::vector<std::string> opened;
    host_.fakes.shell_desktop->on_open_target =
        [&](std::string_view target) -> Expected<void, std::string> {
        // The hook is called from the background task while the test reads the list, so both sides
        // take the mutex. opened_now() hands out a copy made under the lock.
        const std::lock_guard lock(mutex);
        opened.emplace_back(target);
        return {};
    };
    const auto opened_now = [&] {
        const std::lock_guard lock(mutex);
        return opened;
    };
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    ASSERT_NO_FATAL_FAILURE(click("help-toc:doc-commands"));
    ASSERT_TRUE(wait_until([&] { return !page().help.scroll_lock_until.has_value(); }));
    // The commands document's third block: the external documentation link, alone on its line.
    const auto link = element("help-commands-2");
    ASSERT_TRUE(link.has_value());
    // Both points are on the first text line of the block. The second is 4 px inside the block's
    // right edge, still in the element but beyond the link's text.
    const uikit::Point on_link{link->bounds.origin.x + 20, link->bounds.origin.y + 8};
    const uikit::Point past_text{link->bounds.origin.x + link->bounds.size.width - 4,
                                 link->bounds.origin.y + 8};

    // Pressed on the link, released beside its text: nothing.
    move_to(on_link);
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, on_link, {}, 1, false});
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, past_text, {}, 1});
    EXPECT_TRUE(opened_now().empty());

    click_at(on_link);
    // The opening happens on another thread, so the list is polled and not read straight after the
    // click.
    ASSERT_TRUE(wait_until([&] { return !opened_now().empty(); }));
    EXPECT_EQ(opened_now(), (std::vector<std::string>{"https://quillmarsh.example/docs/commands"}));
}

}  // namespace
}  // namespace qm

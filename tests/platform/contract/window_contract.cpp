/*
 * Checks the answers a window backend gives about the foreground, the window tree, processes,
 * minimized, hidden and closed windows, and menus. The harness opens windows and plays the user;
 * the backend under test is then questioned, and where the desktop may lag behind, the question is
 * repeated through wait_until. Several tests find a child by hit-testing the centre of a window
 * just activated, and they keep that id because the point stops leading to it once the window is
 * minimized, hidden or closed.
 */
#include "tests/platform/contract/window_contract.h"

#include <optional>

namespace qm::platform::contract {
namespace {

// The midpoint in whole pixels: edges 100 and 301 give 200. A missing, empty or inverted rectangle
// gives none, so a test stops at its ASSERT instead of probing a point that belongs to no window.
std::optional<std::pair<std::int32_t, std::int32_t>> centre_of(const WindowSystem& windows,
                                                               WindowId window) {
    const auto rect = windows.window_rect(window);
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) {
        return std::nullopt;
    }
    return std::pair{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
}

TEST_P(WindowContract, ForegroundFollowsTheUsersAndOurActivation) {
    const ProgramWindow first = harness().open_program_window();
    const ProgramWindow second = harness().open_program_window();

    // The first window was opened before the second, so its coming to the front shows a real
    // change and not just the opening order.
    harness().user_activates(first.window);
    ASSERT_TRUE(
        harness().wait_until([&] { return windows().foreground_window() == first.window; }));

    // This time the request goes through the backend. Its true result does not show that the
    // switch has happened, hence the wait before the owner is read.
    ASSERT_TRUE(windows().activate_window(second.window));
    ASSERT_TRUE(
        harness().wait_until([&] { return windows().foreground_window() == second.window; }));
    const auto owner = windows().window_owner(windows().foreground_window());
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->process_id, second.process);

    EXPECT_FALSE(windows().activate_window(0));
}

TEST_P(WindowContract, APointInsideAWindowLeadsBackToItThroughTheTree) {
    const ProgramWindow program = harness().open_program_window();
    // Brought to the front so that no other window covers the centre when it is hit-tested.
    harness().user_activates(program.window);
    const auto centre = centre_of(windows(), program.window);
    ASSERT_TRUE(centre.has_value());

    const WindowId hit = windows().window_from_point(centre->first, centre->second);
    ASSERT_NE(hit, 0u);
    EXPECT_EQ(windows().root_ancestor(hit), program.window);
    EXPECT_TRUE(windows().is_window_visible(hit));
    // The parent chain climbs from the deepest window to the top-level one, which has none.
    WindowId current = hit;
    // Stops at the program's window or at 0, so a chain that misses the window still ends and then
    // fails the comparison below. On the way up, each window must span the point horizontally,
    // with left inside and right outside its range.
    while (current != program.window && current != 0) {
        const auto rect = windows().window_rect(current);
        ASSERT_TRUE(rect.has_value());
        EXPECT_GE(centre->first, rect->left);
        EXPECT_LT(centre->first, rect->right);
        current = windows().parent_window(current);
    }
    EXPECT_EQ(current, program.window);
    EXPECT_EQ(windows().parent_window(program.window), 0u);
    EXPECT_EQ(windows().root_ancestor(program.window), program.window);

    // Just past the window's far corner lies some other window or none.
    const auto rect = windows().window_rect(program.window);
    ASSERT_TRUE(rect.has_value());
    // Right and bottom are exclusive: a window spanning 0 to 100 ends at pixel 99, so the point
    // (100, 100) is the first one outside it on both axes.
    const WindowId outside = windows().window_from_point(rect->right, rect->bottom);
    EXPECT_NE(windows().root_ancestor(outside), program.window);
}

TEST_P(WindowContract, WindowsAndTheirChildrenBelongToTheProgramsProcess) {
    const ProgramWindow first = harness().open_program_window();
    const ProgramWindow second = harness().open_program_window();
    EXPECT_NE(first.process, second.process);
    for (const ProgramWindow& program : {first, second}) {
        const auto owner = windows().window_owner(program.window);
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->process_id, program.process);
        EXPECT_TRUE(windows().is_window(program.window));
    }
    // The second window was opened later and may lie over the first; activation makes sure the hit
    // test meets the first program's child.
    harness().user_activates(first.window);
    const auto centre = centre_of(windows(), first.window);
    ASSERT_TRUE(centre.has_value());
    const WindowId child = windows().window_from_point(centre->first, centre->second);
    const auto child_owner = windows().window_owner(child);
    ASSERT_TRUE(child_owner.has_value());
    EXPECT_EQ(child_owner->process_id, first.process);
}

TEST_P(WindowContract, AMinimizedWindowStaysShownOffThePointAndComesBackWhenActivated) {
    const ProgramWindow program = harness().open_program_window();
    harness().user_activates(program.window);
    const auto centre = centre_of(windows(), program.window);
    ASSERT_TRUE(centre.has_value());
    // Must be taken before minimizing, since afterwards the same point no longer leads into this
    // window.
    const WindowId child = windows().window_from_point(centre->first, centre->second);
    EXPECT_FALSE(windows().is_window_minimized(program.window));

    harness().user_minimizes(program.window);
    EXPECT_TRUE(windows().is_window_minimized(program.window));
    // The child was not minimized itself; it reports the state of its top-level window. Visibility
    // is a separate matter and stays true for both.
    EXPECT_TRUE(windows().is_window_minimized(child));
    EXPECT_TRUE(windows().is_window_visible(program.window));
    EXPECT_TRUE(windows().is_window_visible(child));
    EXPECT_NE(windows().root_ancestor(windows().window_from_point(centre->first, centre->second)),
              program.window);

    ASSERT_TRUE(windows().activate_window(program.window));
    // Both conditions are awaited together, because coming to the front and being restored may
    // show at different moments.
    ASSERT_TRUE(harness().wait_until([&] {
        return windows().foreground_window() == program.window &&
               !windows().is_window_minimized(program.window);
    }));
    EXPECT_TRUE(windows().is_window_visible(child));
}

TEST_P(WindowContract, AHiddenWindowAndItsChildrenAreNotShown) {
    const ProgramWindow program = harness().open_program_window();
    harness().user_activates(program.window);
    const auto centre = centre_of(windows(), program.window);
    ASSERT_TRUE(centre.has_value());
    const WindowId child = windows().window_from_point(centre->first, centre->second);
    ASSERT_TRUE(windows().is_window_visible(child));

    harness().program_hides(program.window);
    EXPECT_FALSE(windows().is_window_visible(program.window));
    EXPECT_FALSE(windows().is_window_visible(child));
    // Hidden and minimized exclude each other here: hiding clears visibility and leaves the
    // minimized state false, while minimizing does the reverse. The id stays valid in both cases.
    EXPECT_FALSE(windows().is_window_minimized(program.window));
    EXPECT_TRUE(windows().is_window(program.window));
    // The point's window is asked of the desktop, which may answer before it has taken the
    // window away: wait for the answer to follow.
    EXPECT_TRUE(harness().wait_until([&] {
        return windows().root_ancestor(
                   windows().window_from_point(centre->first, centre->second)) != program.window;
    }));
}

TEST_P(WindowContract, AClosedWindowIsNoWindowAnyMore) {
    const ProgramWindow program = harness().open_program_window();
    harness().user_activates(program.window);
    const auto centre = centre_of(windows(), program.window);
    ASSERT_TRUE(centre.has_value());
    const WindowId child = windows().window_from_point(centre->first, centre->second);

    harness().program_closes(program.window);
    // The ids are now stale, for the child as well as its parent. Each question must still be
    // answered, with false, 0 or no value.
    for (const WindowId gone : {program.window, child}) {
        EXPECT_FALSE(windows().is_window(gone));
        EXPECT_FALSE(windows().is_window_visible(gone));
        EXPECT_FALSE(windows().window_owner(gone).has_value());
        EXPECT_FALSE(windows().window_rect(gone).has_value());
        EXPECT_EQ(windows().root_ancestor(gone), 0u);
        EXPECT_FALSE(windows().menu_state(gone).has_value());
    }
    EXPECT_NE(windows().foreground_window(), program.window);
    EXPECT_FALSE(windows().activate_window(program.window));
}

TEST_P(WindowContract, AnOpenMenuBelongsToItsApplicationOnly) {
    // Opened beside the program with the menu, to show that the menu state is kept per application
    // and not for the whole desktop.
    const ProgramWindow bystander = harness().open_program_window();
    const ProgramWindow program = harness().open_program_window_with_menu();
    harness().user_activates(program.window);
    ASSERT_TRUE(
        harness().wait_until([&] { return windows().foreground_window() == program.window; }));

    const auto in_menu = windows().menu_state(program.window);
    ASSERT_TRUE(in_menu.has_value()) << in_menu.error();
    EXPECT_TRUE(in_menu->in_menu);
    EXPECT_EQ(in_menu->active, program.window);
    EXPECT_EQ(windows().root_ancestor(in_menu->menu_owner), program.window);

    const auto other = windows().menu_state(bystander.window);
    ASSERT_TRUE(other.has_value()) << other.error();
    // Without a menu the question still succeeds and yields a default state; only a window that
    // does not exist, such as 0 below, yields an error.
    EXPECT_EQ(*other, MenuState{});

    harness().close_menu(program);
    const auto closed = windows().menu_state(program.window);
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_FALSE(closed->in_menu);
    // Closing the menu leaves its window the active one.
    EXPECT_EQ(closed->active, program.window);

    EXPECT_FALSE(windows().menu_state(0).has_value());
}

}  // namespace
}  // namespace qm::platform::contract

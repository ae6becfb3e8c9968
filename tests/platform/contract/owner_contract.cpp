/*
 * Checks, for each backend the harness factory supplies, which window owns which and where the
 * pointer is. Each test has the harness act as the program or the user and only then asks the
 * backend, because every question is about the state that action left. Id 0 means no window, both
 * in an answer and as a question.
 */
#include "tests/platform/contract/owner_contract.h"

#include <optional>

namespace qm::platform::contract {
namespace {

TEST_P(OwnerContract, ADialogNamesTheWindowItWasOpenedFromAndNothingElseHasAnOwner) {
    const DialogProgram program = harness().open_dialog_program();

    EXPECT_EQ(windows().owner_window(program.dialog), program.main);
    // The dialog is a top-level window of its own, not a child of its owner.
    EXPECT_EQ(windows().root_ancestor(program.dialog), program.dialog);
    EXPECT_EQ(windows().parent_window(program.dialog), 0u);

    EXPECT_EQ(windows().owner_window(program.main), 0u);
    EXPECT_EQ(windows().owner_window(program.main_child), 0u) << "a child window has no owner";
    EXPECT_EQ(windows().owner_window(program.standalone), 0u);
    EXPECT_EQ(windows().owner_window(0), 0u);
}

TEST_P(OwnerContract, ADialogWhoseOwnerClosedHasNone) {
    const DialogProgram program = harness().open_dialog_program();
    // Confirms the link first, so that the 0 after the close can only come from the close.
    ASSERT_EQ(windows().owner_window(program.dialog), program.main);

    harness().program_closes(program.main);
    EXPECT_EQ(windows().owner_window(program.dialog), 0u);

    harness().program_closes(program.dialog);
    EXPECT_EQ(windows().owner_window(program.dialog), 0u);
}

TEST_P(OwnerContract, ThePointerIsWhereTheUserMovedIt) {
    const DialogProgram program = harness().open_dialog_program();
    const auto rect = windows().window_rect(program.standalone);
    ASSERT_TRUE(rect.has_value());
    const ScreenPoint centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};

    harness().user_moves_pointer(centre.x, centre.y);
    const std::optional<ScreenPoint> on_window = windows().cursor_position();
    ASSERT_TRUE(on_window.has_value());
    EXPECT_EQ(*on_window, centre);
    EXPECT_EQ(windows().root_ancestor(windows().window_from_point(on_window->x, on_window->y)),
              program.standalone);

    // A second point, away from the first, shows that the answer follows the pointer instead of
    // repeating itself.
    harness().user_moves_pointer(3, 5);
    EXPECT_EQ(windows().cursor_position(), (ScreenPoint{3, 5}));
}

}  // namespace
}  // namespace qm::platform::contract

// The copy toast's card actions in the real program on a private X server: with the editor in
// front, a copy shows its card; a click on the card's "Paste" button, or the "Paste" entry of
// the card's context menu, pastes the copied text into the editor, which keeps the focus all
// along, and the card goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveCopyToastActions : public LiveWindow {
protected:
    // The toast member of the report once it shows `cards` cards in a mapped window.
    ::testing::AssertionResult wait_for_toast_cards(int cards, Json& toast) {
        Json last;
        const bool seen = wait_for_report(
            [&](const Json& r) {
                return r.contains("toast") && r.at("toast").is_object() &&
                       r.at("toast").value("cards", 0) == cards &&
                       mapped(r.at("toast").value("sourceHwnd", std::uint64_t{0}));
            },
            &last);
        if (!seen)
            return ::testing::AssertionFailure()
                   << "no toast with " << cards << " cards: " << last.dump(2);
        toast = last.at("toast");
        return ::testing::AssertionSuccess();
    }

    // Where the only card's "Paste" button is on the screen. The stack keeps 16 px at the
    // window's left and 12 px below its last card; inside the card, 8 px of padding, the 24 px
    // badge and an 8 px gap come before the text column, whose last row holds the buttons
    // (22 px high), paste first. At 96 dpi logical and physical pixels agree.
    static std::pair<long, long> paste_button_of_only_card(std::uint64_t window) {
        const long x = geometry_value(window, "X");
        const long y = geometry_value(window, "Y");
        const long height = geometry_value(window, "HEIGHT");
        return {x + 16 + 8 + 24 + 8 + 12, y + height - 12 - 8 - 11};
    }
};

TEST_F(LiveCopyToastActions, ThePasteButtonPastesIntoTheEditorInFront) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update",
              {{"showCopyMessage", true}, {"copyToastPlacement", "bottom-right"}});
    start_editor("");
    const std::uint64_t editor = active_window();
    ASSERT_NE(editor, 0U);

    copy_text("pasted by the card");
    ASSERT_TRUE(wait_for_first_item("pasted by the card"));
    Json toast;
    ASSERT_TRUE(wait_for_toast_cards(1, toast));
    const std::uint64_t window = toast.value("sourceHwnd", std::uint64_t{0});
    EXPECT_EQ(active_window(), editor) << "the toast took the focus";
    // Over the card it pauses, so it cannot expire before the click.
    const auto at = paste_button_of_only_card(window);
    ASSERT_TRUE(move_to(at));
    screenshot("copy-toast-card-paste");
    ASSERT_TRUE(click_at(at, 1));

    EXPECT_TRUE(editor_saved("pasted by the card"));
    EXPECT_EQ(active_window(), editor);
    // The paste consumed the card.
    EXPECT_TRUE(wait_for_report([](const Json& r) {
        return !r.contains("toast") || !r.at("toast").is_object() ||
               r.at("toast").value("cards", 1) == 0;
    }));
}

TEST_F(LiveCopyToastActions, ThePasteEntryOfACardsMenuPastesIntoTheEditor) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update",
              {{"showCopyMessage", true}, {"copyToastPlacement", "top-right"}});
    start_editor("");
    const std::uint64_t editor = active_window();
    ASSERT_NE(editor, 0U);

    copy_text("pasted from the menu");
    ASSERT_TRUE(wait_for_first_item("pasted from the menu"));
    Json toast;
    ASSERT_TRUE(wait_for_toast_cards(1, toast));
    const std::uint64_t window = toast.value("sourceHwnd", std::uint64_t{0});
    // A right press on the card's left part (the top edge is the stack's 12 px above the card).
    const std::pair<long, long> on_card{geometry_value(window, "X") + 30,
                                        geometry_value(window, "Y") + 12 + 12};
    ASSERT_TRUE(click_at(on_card, 3));
    std::uint64_t popup = 0;
    ASSERT_TRUE(poll_until([&] {
        popup = std::strtoull(output_of("xdotool search --onlyvisible --name "
                                        "'StowLark uikit' 2>/dev/null | tail -1")
                                  .c_str(),
                              nullptr, 10);
        return popup != 0 && mapped(popup);
    })) << "the card's menu never showed";
    screenshot("copy-toast-card-menu");
    EXPECT_EQ(active_window(), editor) << "the menu took the focus";
    // The first entry, "Paste": the card inside the popup's 8 px margin, 6 px of inset, then
    // the 26 px line.
    const std::pair<long, long> paste{geometry_value(popup, "X") + 8 + 60,
                                      geometry_value(popup, "Y") + 8 + 6 + 13};
    ASSERT_TRUE(click_at(paste, 1));
    EXPECT_TRUE(editor_saved("pasted from the menu"));
    EXPECT_EQ(active_window(), editor);
    EXPECT_TRUE(poll_until([&] { return !mapped(popup); })) << "the menu stayed";
}

}  // namespace
}  // namespace qm::test

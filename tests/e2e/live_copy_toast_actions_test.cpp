// The copy toast's card actions in the real program on a private X server: with the editor in
// front, a copy shows its card at the configured corner; a click on the card's "Paste" button,
// or the "Paste" entry of the card's context menu (which shows above the toast), pastes the
// copied text into the editor, which keeps the focus all along, and the card goes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "core/util/json.h"
#include "tests/e2e/live_toast_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveCopyToastActions : public LiveToastWindow {
protected:
    // Clicks the only card's control `prefix` with `button` once the report lists it where the X
    // server has the toast's window `window` (a report written before the toast's last
    // placement names its old place).
    ::testing::AssertionResult click_toast_control(std::uint64_t window, std::string_view prefix,
                                                   int button) {
        std::pair<long, long> at;
        if (auto pointed = point_at_toast_control(window, prefix, at); !pointed)
            return pointed;
        screenshot("copy-toast-" + std::string(prefix));
        return click_at(at, button);
    }
};

TEST_F(LiveCopyToastActions, ThePasteButtonPastesIntoTheEditorInFront) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    start_editor("");
    const std::uint64_t editor = active_window();
    ASSERT_NE(editor, 0U);

    copy_text("pasted by the card");
    ASSERT_TRUE(wait_for_first_item("pasted by the card"));
    Json report;
    ASSERT_TRUE(wait_for_toast_cards(1, report));
    const Json toast = report.at("toast");
    const std::uint64_t window = toast.value("sourceHwnd", std::uint64_t{0});
    EXPECT_EQ(active_window(), editor) << "the toast took the focus";
    // Over the card it pauses, so it cannot expire before the click.
    ASSERT_TRUE(click_toast_control(window, "paste.", 1));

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
    // The placement is a setting of the settings form.
    host_->ok("settings.form.update",
              {{"configId", "clip"},
               {"values", {{"ShowCopyMessage", true}, {"CopyToastPlacement", "TopRight"}}}});
    start_editor("");
    const std::uint64_t editor = active_window();
    ASSERT_NE(editor, 0U);

    copy_text("pasted from the menu");
    ASSERT_TRUE(wait_for_first_item("pasted from the menu"));
    Json report;
    ASSERT_TRUE(wait_for_toast_cards(1, report));
    const Json toast = report.at("toast");
    const std::uint64_t window = toast.value("sourceHwnd", std::uint64_t{0});
    // At the top right of the screen (the work area is the whole screen), 14 px in.
    int screen_width = 0;
    int screen_height = 0;
    ASSERT_EQ(std::sscanf(output_of("xdotool getdisplaygeometry").c_str(), "%d %d", &screen_width,
                          &screen_height),
              2);
    EXPECT_EQ(geometry_value(window, "X") + geometry_value(window, "WIDTH"), screen_width - 14);
    EXPECT_EQ(geometry_value(window, "Y"), 14);
    // A right press on the card's item line opens its menu over the card, above the toast's window:
    // its first entry lies inside the toast's rectangle, and a click there must reach the menu.
    ASSERT_TRUE(click_toast_control(window, "toast-item-line.", 3));
    const auto menu = [](const Json& r) -> const Json* {
        const auto found = r.find("copyToastMenu");
        return found != r.end() && found->is_object() ? &*found : nullptr;
    };
    Json last_menu;
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            const Json* m = menu(r);
            return m != nullptr && m->value("shown", false) && m->at("controls").contains("paste");
        },
        &last_menu))
        << "the card's menu never showed: " << last_menu.dump();
    EXPECT_EQ(active_window(), editor) << "the menu took the focus";
    const auto entry = middle(menu(last_menu)->at("controls"), "paste");
    ASSERT_TRUE(entry);
    const long left = geometry_value(window, "X");
    const long top = geometry_value(window, "Y");
    EXPECT_TRUE(entry->first >= left && entry->first < left + geometry_value(window, "WIDTH") &&
                entry->second >= top && entry->second < top + geometry_value(window, "HEIGHT"))
        << "the entry lies outside the toast, so the test would not show the stacking";
    ASSERT_TRUE(choose_part_entry(menu, "paste"));
    EXPECT_TRUE(editor_saved("pasted from the menu"));
    EXPECT_EQ(active_window(), editor);
    EXPECT_TRUE(wait_for_report([&](const Json& r) {
        const Json* m = menu(r);
        return m == nullptr || !m->value("shown", false);
    })) << "the menu stayed";
}

}  // namespace
}  // namespace qm::test

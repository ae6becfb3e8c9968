// States that end, in the real program on a private X server: a sequential paste says on its
// card when the queue is done and its card goes; the data page's clear confirmation opens in
// sight, the pending clear's end moves nothing under a resting pointer, and Undo says what it
// brought back. The cards' and the page's texts are read from the report's element controls;
// screenshots are kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using test::poll_until;

// The texts of the copy toast's card messages as the report lists them.
std::vector<std::string> toast_messages(const Json& report) {
    std::vector<std::string> texts;
    const auto controls = report.find("copyToastControls");
    if (controls == report.end() || !controls->is_object())
        return texts;
    for (const auto& [key, control] : controls->items()) {
        if (key.starts_with("toast-message") && control.is_object() && control.contains("text"))
            texts.push_back(control.value("text", ""));
    }
    return texts;
}

bool any_contains(const std::vector<std::string>& texts, std::string_view part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

class LiveSequentialDone : public test::LiveWindow {};

// Five items pasted one by one into the xterm: every step's card names the next item, and the
// last paste leaves a card that says the queue is done and no card that still offers a next
// item; that card then goes by itself.
TEST_F(LiveSequentialDone, TheLastPasteSaysTheQueueIsDoneAndTheCardGoes) {
    std::vector<std::string> ids;
    std::vector<std::string> texts;
    for (int i = 1; i <= 5; ++i)
        texts.push_back("fifo-" + std::to_string(i) + "\n");
    ASSERT_TRUE(start_with_texts(texts, ids));
    ASSERT_TRUE(poll_until([&] { return active_window() == front_->window(); }));
    host_->ok("clip.fifo.arm", {{"ids", ids}});

    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return any_contains(toast_messages(r), "1/5 · Next: fifo-1"); }, &last))
        << last.dump(2);

    std::string typed;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(test::command_succeeds("xdotool keydown alt"));
        EXPECT_TRUE(test::command_succeeds("xdotool key --delay 120 grave"));
        EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
        typed += texts[i];
        ASSERT_TRUE(test::wait_for_file_content(front_->cat_file(), typed))
            << "typed: '" << front_->typed() << "', status "
            << host_->ok("clip.fifo.status").dump();
        if (i + 1 < texts.size()) {
            const std::string next =
                std::to_string(i + 2) + "/5 · Next: fifo-" + std::to_string(i + 2);
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return any_contains(toast_messages(r), next); }, &last))
                << next << ": " << last.dump(2);
        }
    }
    EXPECT_EQ(front_->typed(), typed);
    EXPECT_FALSE(host_->ok("clip.fifo.status").value("armed", true));

    // The queue is done: a card says so and none offers a next item.
    std::string seen;
    const bool done_shown = wait_for_report(
        [&](const Json& r) {
            const std::vector<std::string> shown = toast_messages(r);
            std::string now;
            for (const std::string& text : shown)
                now += "[" + text + "]";
            if (!seen.ends_with(now + "\n"))
                seen += now + "\n";
            return any_contains(shown, "Sequential paste completed") &&
                   !any_contains(shown, "Next:");
        },
        &last);
    screenshot("sequential-paste-done");
    ASSERT_TRUE(done_shown) << "cards seen:\n" << seen;

    // And the card goes by itself.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return toast_messages(r).empty() &&
                   (!r.contains("toast") || r.at("toast").value("cards", 1) == 0 ||
                    !mapped(r.at("toast").value("sourceHwnd", std::uint64_t{0})));
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(active_window(), front_->window());
}

// Escape in the middle of a queue: the card says the paste was cancelled, no card offers the
// next item any more, and nothing further is typed.
TEST_F(LiveSequentialDone, EscapeEndsTheQueueAndItsCardSaysSo) {
    std::vector<std::string> ids;
    const std::vector<std::string> texts = {"fifo-1\n", "fifo-2\n", "fifo-3\n"};
    ASSERT_TRUE(start_with_texts(texts, ids));
    ASSERT_TRUE(poll_until([&] { return active_window() == front_->window(); }));
    host_->ok("clip.fifo.arm", {{"ids", ids}});
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return any_contains(toast_messages(r), "1/3 · Next: fifo-1"); }, &last))
        << last.dump(2);
    EXPECT_TRUE(test::command_succeeds("xdotool keydown alt"));
    EXPECT_TRUE(test::command_succeeds("xdotool key --delay 120 grave"));
    EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
    ASSERT_TRUE(test::wait_for_file_content(front_->cat_file(), "fifo-1\n"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return any_contains(toast_messages(r), "2/3 · Next: fifo-2"); }, &last))
        << last.dump(2);

    press("Escape");
    ASSERT_TRUE(poll_until([&] { return !host_->ok("clip.fifo.status").value("armed", true); }));
    const bool cancel_shown = wait_for_report(
        [](const Json& r) {
            const std::vector<std::string> shown = toast_messages(r);
            return any_contains(shown, "Sequential paste cancelled") && !any_contains(shown, "Next:");
        },
        &last);
    screenshot("sequential-paste-cancelled");
    ASSERT_TRUE(cancel_shown) << last.dump(2);
    EXPECT_EQ(front_->typed(), "fifo-1\n");
}

class LiveDataPage : public test::LiveWindow {
protected:
    // The first control of the settings window whose text holds `part`; none when none does.
    static std::optional<std::string> text_control(const Json& report, std::string_view part) {
        const Json* controls = settings_controls(report);
        if (controls == nullptr)
            return std::nullopt;
        for (const auto& [key, control] : controls->items()) {
            if (control.is_object() && control.value("text", "").find(part) != std::string::npos)
                return key;
        }
        return std::nullopt;
    }
    static double top_of(const Json& report, std::string_view id) {
        return settings_controls(report)->at(std::string(id)).value("y", 0.0);
    }

    // Clear all, confirmed and then undone, as a user does it on the data page: the
    // confirmation opens where the user can read it and press its buttons, and the undo says,
    // in view, how many records came back.
    void clear_and_undo() {
        std::vector<std::string> ids;
        std::vector<std::string> texts;
        for (int i = 1; i <= 10; ++i)
            texts.push_back("record " + std::to_string(i));
        ASSERT_TRUE(start_with_texts(texts, ids));
        Json last;
        ASSERT_NO_FATAL_FAILURE(open_data_page(last));
        screenshot("data-page");

        ASSERT_TRUE(click_part_control(&settings_controls, "clear:false"));
        const bool box_in_view = wait_for_report(
            [](const Json& r) {
                return settings_shows(r, "confirm-clear-box") &&
                       settings_in_view(r, "confirm-clear-box") &&
                       settings_in_view(r, "confirm-clear") && settings_in_view(r, "cancel-clear");
            },
            &last);
        screenshot("confirmation");
        ASSERT_TRUE(box_in_view) << last.dump(2);

        ASSERT_TRUE(click_part_control(&settings_controls, "confirm-clear"));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return settings_shows(r, "undo-clear") && settings_in_view(r, "undo-clear");
            },
            &last))
            << last.dump(2);
        EXPECT_TRUE(items().empty());
        ASSERT_TRUE(click_part_control(&settings_controls, "undo-clear"));
        const bool restored_said = wait_for_report(
            [](const Json& r) {
                const std::optional<std::string> said = text_control(r, "10 records restored");
                return !settings_shows(r, "undo-clear") && said && settings_in_view(r, *said);
            },
            &last);
        screenshot("undone");
        ASSERT_TRUE(restored_said) << last.dump(2);
        EXPECT_EQ(items().size(), texts.size());
    }
};

// Clear all, confirmed and then undone: the confirmation opens in view and the undo says how
// many records it restored.
TEST_F(LiveDataPage, TheConfirmationOpensInViewAndUndoSaysWhatItRestored) {
    ASSERT_NO_FATAL_FAILURE(clear_and_undo());
}

// The same with the desktop scaled to 144 dpi.
TEST_F(LiveDataPage, AtOneAndAHalfTimesTheScaleTheConfirmationStillOpensInView) {
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    set_dpi(144);
    ASSERT_NO_FATAL_FAILURE(clear_and_undo());
}

// A pending clear that runs out while the pointer rests on the page: nothing under the pointer
// moves when its banner goes.
TEST_F(LiveDataPage, NothingMovesUnderARestingPointerWhenTheUndoTimeEnds) {
    std::vector<std::string> ids;
    std::vector<std::string> texts;
    for (int i = 1; i <= 10; ++i)
        texts.push_back("record " + std::to_string(i));
    ASSERT_TRUE(start_with_texts(texts, ids));
    Json last;
    ASSERT_NO_FATAL_FAILURE(open_data_page(last));
    ASSERT_NO_FATAL_FAILURE(confirm_clear_all(last));
    ASSERT_NO_FATAL_FAILURE(scroll_settings_into_view("undo-clear", last));
    // The pointer rests where the user left it, on Undo.
    ASSERT_TRUE(move_to(*middle(*settings_controls(last), "undo-clear")));
    const double clear_all = top_of(last, "clear:false");
    const double clear_unpinned = top_of(last, "clear:true");
    screenshot("pending");

    // The host commits the clear; the banner goes.
    ASSERT_TRUE(poll_until([&] { return host_->ok("clip.items.clear.pending.get").is_null(); }));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return settings_shows(r, "clear:false") && !settings_shows(r, "undo-clear");
        },
        &last))
        << last.dump(2);
    screenshot("committed");
    EXPECT_EQ(top_of(last, "clear:false"), clear_all);
    EXPECT_EQ(top_of(last, "clear:true"), clear_unpinned);
    EXPECT_TRUE(items().empty());
}

}  // namespace
}  // namespace qm

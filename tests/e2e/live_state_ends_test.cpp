// States that end, in the real program on a private X server: a sequential paste says on its
// card when the queue is done and its card goes; the data page's clear confirmation opens in
// sight, the pending clear's end moves nothing under a resting pointer, and Undo says what it
// brought back. The cards' and the page's texts are read from the report's element controls;
// screenshots are kept.

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace qm

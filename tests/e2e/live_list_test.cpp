// The history list of the real program as a user meets it on a private X server: after a
// search is typed and erased again, the row that Enter pastes is the one the window shows
// focused at the top of the list, not one that the search had moved the focus to further down.

#include <gtest/gtest.h>

#include <string>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

// The live window's fixture under the list's own suite name.
class LiveList : public test::LiveWindow {};

// More rows than the window shows, so that the oldest is far below the visible ones.
constexpr int kFillerRows = 40;

TEST_F(LiveList, AnErasedSearchLeavesTheFirstRowFocusedForEnter) {
    Json last;
    ASSERT_TRUE(start_in_background(last));

    // The oldest clip is the only one that "zg" finds; the newest is the first row.
    host_->ok("clip.items.addText", {{"text", "zg needle at the bottom\n"}});
    for (int i = 1; i <= kFillerRows; ++i)
        host_->ok("clip.items.addText", {{"text", "filler row " + std::to_string(i) + "\n"}});
    const auto total = static_cast<std::size_t>(kFillerRows + 1);
    ASSERT_TRUE(test::poll_until([&] { return items().size() == total; }))
        << dump_json_compact(items());

    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == total;
        },
        &last))
        << last.dump(2);

    type("zg");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.value("query", "") == "zg" && r.value("total", 0) == 1 &&
                   r.value("returnedRows", 0) == 1;
        },
        &last))
        << last.dump(2);
    press("BackSpace BackSpace");
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return r.contains("query") && r.at("query") == "" && r.value("total", 0u) == total &&
                   r.value("returnedRows", 0u) == total;
        },
        &last))
        << last.dump(2);
    const auto erased = screenshot("erased");

    // Enter pastes the first row, the one shown focused, into the terminal.
    press("Return");
    const std::string first = "filler row " + std::to_string(kFillerRows) + "\n";
    EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), first))
        << "typed: '" << front_->typed() << "', screenshot " << erased;
    screenshot("pasted");
    EXPECT_EQ(front_->typed(), first);
}

}  // namespace
}  // namespace qm

// What the history window's bar, footer and process filter editor choose, in the real program on
// a private X server: a process filter goes off again from its own tab and from the all-items
// tab, and a list it leaves empty says that nothing matches; a saved filter's Delete asks before
// the filter goes (cancel and Escape keep it); the footer's Edit opens the focused row and shows
// it, also when the list was scrolled away from it. The window's state report and the loopback
// API are the witnesses; screenshots stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

class LiveHistoryChoices : public test::LiveWindow {
protected:
    // Starts the program with the copies (made with xclip, so that no clip comes from the
    // terminal) and shows the history window over the xterm.
    void open_history(int copies) {
        Json last;
        ASSERT_TRUE(start_in_background(last));
        for (int i = 1; i <= copies; ++i) {
            const std::string text = "copy " + std::to_string(i);
            copy_text(text);
            ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
        }
        press(test::kHistoryHotkey);
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0) == copies &&
                       r.at("controls").contains("history-list");
            },
            &last))
            << last.dump(2);
    }

    // Stores one process filter through the API: the terminal's clips, of which there are none.
    void save_terminal_filter() {
        const Json stored = host_->ok("clip.processFilterPresets.get");
        host_->ok("clip.processFilterPresets.save",
                  {{"expectedRevision", stored.value("revision", "")},
                   {"presets", Json::array({{{"id", "terminal"},
                                             {"displayName", "Terminal"},
                                             {"includeExeNames", Json::array({"xterm"})}}})}});
    }
    std::size_t stored_filters() {
        return host_->ok("clip.processFilterPresets.get").at("presets").size();
    }

    // The all-items tab: the first of the category bar, an icon button as wide as the bar is
    // high.
    ::testing::AssertionResult click_all_tab() {
        Json last;
        if (!wait_for_report(
                [](const Json& r) { return r.at("controls").contains("category-bar"); }, &last))
            return ::testing::AssertionFailure() << "no category bar: " << last.dump();
        const Json& bar = last.at("controls").at("category-bar");
        const double side = bar.value("height", 0.0);
        return click_at({std::lround(bar.value("x", 0.0) + side / 2),
                         std::lround(bar.value("y", 0.0) + side / 2)},
                        1);
    }
    static Json active_filter(const Json& r) { return r.at("processFilters").at("activeId"); }
};

TEST_F(LiveHistoryChoices, AProcessFilterGoesOffFromItsTabAndFromAll) {
    ASSERT_NO_FATAL_FAILURE(open_history(2));
    save_terminal_filter();
    Json last;
    ASSERT_TRUE(click_history_control("process-tab-terminal"));
    // No clip came from the terminal: the list says that nothing matches, not that the history
    // is empty.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return active_filter(r) == "terminal" && r.value("total", -1) == 0; },
        &last))
        << last.dump(2);
    EXPECT_EQ(last.value("emptyListText", ""), "No matching items");
    EXPECT_TRUE(last.at("controls").contains("history-empty"));
    screenshot("filter-on");

    // The filter's own tab again takes it off.
    ASSERT_TRUE(click_history_control("process-tab-terminal"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return active_filter(r).is_null() && r.value("total", 0) == 2; },
        &last))
        << last.dump(2);
    screenshot("filter-off-by-its-tab");

    // On again, then the all-items tab takes it off.
    ASSERT_TRUE(click_history_control("process-tab-terminal"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return active_filter(r) == "terminal"; }, &last))
        << last.dump(2);
    ASSERT_TRUE(click_all_tab());
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return active_filter(r).is_null() && r.value("total", 0) == 2; },
        &last))
        << last.dump(2);
    EXPECT_TRUE(last.value("emptyListText", Json()).is_null());
    screenshot("filter-off-by-all");
}

TEST_F(LiveHistoryChoices, DeletingASavedProcessFilterAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(open_history(2));
    save_terminal_filter();
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("process-tab-terminal"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(click_history_control("category-more"));
    ASSERT_TRUE(click_history_control("more-add-process"));
    const auto editor_with = [](std::string_view control) {
        return [control](const Json& r) {
            return r.at("processFilters").value("editorOpen", false) &&
                   r.at("controls").contains(std::string(control));
        };
    };
    ASSERT_TRUE(wait_for_report(editor_with("pf-delete-0"), &last)) << last.dump(2);

    // Delete asks; Cancel keeps the filter.
    ASSERT_TRUE(click_history_control("pf-delete-0"));
    ASSERT_TRUE(wait_for_report(editor_with("pf-delete-confirm"), &last)) << last.dump(2);
    EXPECT_TRUE(last.at("controls").contains("pf-delete-description"));
    screenshot("delete-asks");
    EXPECT_EQ(stored_filters(), 1u);
    ASSERT_TRUE(click_history_control("pf-delete-cancel"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("processFilters").value("editorOpen", false) &&
                   !r.at("controls").contains("pf-delete-card");
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(stored_filters(), 1u);

    // Escape leaves the question, not the editor.
    ASSERT_TRUE(click_history_control("pf-delete-0"));
    ASSERT_TRUE(wait_for_report(editor_with("pf-delete-confirm"), &last)) << last.dump(2);
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("processFilters").value("editorOpen", false) &&
                   r.at("controls").contains("pf-delete-0") &&
                   !r.at("controls").contains("pf-delete-card");
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(stored_filters(), 1u);

    // Confirmed, the filter goes, from the store and from the bar.
    ASSERT_TRUE(click_history_control("pf-delete-0"));
    ASSERT_TRUE(click_history_control("pf-delete-confirm"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("processFilters").value("presetCount", -1) == 0 &&
                   !r.at("controls").contains("process-tab-terminal");
        },
        &last))
        << last.dump(2);
    screenshot("deleted");
    EXPECT_EQ(stored_filters(), 0u);
}

TEST_F(LiveHistoryChoices, TheFooterEditOpensTheFocusedRowAndShowsIt) {
    ASSERT_NO_FATAL_FAILURE(open_history(24));
    Json last;
    // The focus on the oldest row, at the bottom; then the wheel takes the list back to the top.
    const std::vector<Json> rows = items();
    ASSERT_EQ(rows.size(), 24u);
    const std::string focused = rows.back().value("id", "");
    const std::string row = "history-row-" + focused;
    press("End");
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return r.at("focusedId") == focused && r.at("controls").contains(row);
        },
        &last))
        << last.dump(2);
    ASSERT_TRUE(move_to(*middle(last.at("controls"), "history-list")));
    for (int turn = 0; turn < 40; ++turn)
        ASSERT_TRUE(test::command_succeeds("xdotool click 4"));
    ASSERT_TRUE(
        wait_for_report([&](const Json& r) { return !r.at("controls").contains(row); }, &last))
        << last.dump(2);
    screenshot("scrolled-away");

    ASSERT_TRUE(click_history_control("history-edit"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("editor").is_object() && !r.at("editor").value("loading", true);
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(last.at("editor").at("target").value("id", ""), focused);
    // The edited row shows in the list beside the editor.
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            const Json& controls = r.at("controls");
            if (!controls.contains(row) || !controls.contains("history-list"))
                return false;
            const Json& b = controls.at(row);
            const Json& list = controls.at("history-list");
            const double top = list.value("y", 0.0);
            const double bottom = top + list.value("height", 0.0);
            return b.value("y", 0.0) >= top - 1 &&
                   b.value("y", 0.0) + b.value("height", 0.0) <= bottom + 1;
        },
        &last))
        << last.dump(2);
    screenshot("editing-shown-row");
}

}  // namespace
}  // namespace qm

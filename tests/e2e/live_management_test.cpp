// The management window in the real program on a private X server, opened as a user opens it:
// the tray's "Open main window" entry shows its home page and "Help" brings the same window to
// the help page; its Data management tab opens the settings window's data page; the window's
// close button hides it (the program keeps running), and the next entry opens a new window. Its
// elements are read from the report's "managementControls"; screenshots are kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

using test::output_of;
using test::poll_until;

class LiveManagement : public test::LiveWindow {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    }

    static std::uint64_t management_x_window() {
        return std::strtoull(output_of("xdotool search --onlyvisible --name "
                                       "'^Quillmarsh (Management|管理)$' 2>/dev/null | head -1")
                                 .c_str(),
                             nullptr, 10);
    }
};

TEST_F(LiveManagement, TheTrayEntriesOpenOneWindowOnTheirPagesAndItsCloseButtonHidesIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));

    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "home-clip"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(poll_until([] { return management_x_window() != 0; }));
    const std::uint64_t first = management_x_window();
    screenshot("management-home");

    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Help"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return management_shows(r, "command:paste") && !management_shows(r, "home-clip");
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(management_x_window(), first);
    EXPECT_EQ(output_of("xdotool search --onlyvisible --name '^Quillmarsh Management$' | wc -l"),
              "1\n");
    screenshot("management-help");

    // Its tabs: Home shows the home page again; Data management opens the settings window's
    // data page and the window stays where it was.
    ASSERT_TRUE(click_part_control(&management_controls, "management:home"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "home-clip"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(click_part_control(&management_controls, "management:data"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            const auto settings = r.find("settings");
            return settings != r.end() && settings->is_object() &&
                   settings->value("activeCategory", "") == "dataLocation";
        },
        &last))
        << last.dump(2);
    EXPECT_TRUE(management_shows(last, "home-clip"));
    screenshot("management-data-tab");

    // The close button hides the main surface; the program goes on.
    ASSERT_TRUE(click_part_control(&management_controls, "management-close"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_controls(r) == nullptr; }, &last))
        << last.dump(2);
    EXPECT_TRUE(poll_until([] { return management_x_window() == 0; }));

    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "home-clip"); }, &last))
        << last.dump(2);
    ASSERT_NO_FATAL_FAILURE(exit_from_tray());
}

}  // namespace
}  // namespace qm

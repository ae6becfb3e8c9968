// A surface window asks where it opens again: its remembered state (store first, else its
// file), the host's pin flag taken from it, and the placement fitted to today's monitors.

#include "core/config/service/window_state_restore.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "tests/core/config/service/settings_test_host.h"

namespace qm {
namespace {

using Kind = SavedPlacement::PositionKind;

// The tests put a state into a file under the host's data root, restore a surface and compare the
// placement or the flags. Expected positions rest on a work area of 1920 x 1040 at scale 1.
class WindowStateRestoreTest : public ::testing::Test {
protected:
    // The host took its platform from this same desktop, so the monitor set here is the one a
    // restore sees.
    WindowStateRestoreTest() {
        // One 1920 x 1080 monitor with a 40-pixel panel at the bottom.
        host_.desktop.display().set_monitors({platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
    }

    std::filesystem::path state_file(std::string_view name) {
        return window_state_path(host_.core.layout->root, name);
    }
    // Takes raw text, so that broken files can be written too. The folder is made first because an
    // ofstream does not create it.
    void write_file(std::string_view name, const std::string& text) {
        std::filesystem::create_directories(state_file(name).parent_path());
        std::ofstream(state_file(name)) << text;
    }
    // A new entry has its size flags on only for some window names. Both are set here whatever the
    // name, so that the saved size takes part in the restore.
    SavedWindowState saved(std::string_view name, double left, double top, double width,
                           double height) {
        SavedWindowState state = new_window_state_entry(name, left, top, width, height);
        state.monitor_width = true;
        state.monitor_height = true;
        return state;
    }
    // A failed ASSERT_TRUE leaves this helper only; the calling test runs on.
    void write_state(const SavedWindowState& state) {
        ASSERT_TRUE(write_saved_window_state(host_.core.layout->root, state).has_value());
    }
    std::optional<SavedPlacement> restore(std::string_view surface,
                                          std::optional<LogicalSize> caller = std::nullopt) {
        return restore_surface_window_state(host_.core, store_, surface, caller);
    }
    // Returns a copy taken under the lock, which is released before the caller looks at it.
    InputRoutingState routing() { return host_.core.state->lock()->input_routing; }

    test::SettingsTestHost host_;
    WindowStateStore store_;
};

// Three sizes compete: the host's 420 x 640, the saved 900 x 700 and the caller's 300 x 300. The
// host's wins, so the furthest position that still fits is 1500, 400, and the saved 1800, 600 is
// moved there.
TEST_F(WindowStateRestoreTest, HistoryWindowOpensAtTheHostSizeAndTheSavedClampedPosition) {
    host_.core.state->lock()->clipboard_normal_size = LogicalSize{420, 640};
    // Saved 900 x 700 far to the right: the size is the host's, the position is pulled back
    // into the work area.
    write_state(saved(kHistoryWindowStateName, 1800, 600, 900, 700));

    const auto placement = restore("clipboard", LogicalSize{300, 300});
    ASSERT_TRUE(placement);
    EXPECT_EQ(*placement, (SavedPlacement{.position_kind = Kind::Logical,
                                          .x = 1920 - 420,
                                          .y = 1040 - 640,
                                          .has_size = true,
                                          .width = 420,
                                          .height = 640}));
}

// The value may have spaces around it and a capital first letter. `yes` reads as neither true nor
// false, so the host's flag keeps the value it had.
TEST_F(WindowStateRestoreTest, PinnedFlagFollowsTheSavedPropertyOnlyWhenItReads) {
    struct Case {
        std::string_view surface;
        std::string_view name;
        const char* value;
        bool pinned_before;
        bool pinned_after;
    };
    const Case cases[] = {
        {"clipboard", kHistoryWindowStateName, "True", false, true},
        {"clipboard", kHistoryWindowStateName, " false ", true, false},
        {"clipboard", kHistoryWindowStateName, "yes", true, true},
        {"panel", kPanelWindowStateName, "true", false, true},
        {"main", kManagementWindowStateName, "False", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.surface) + " " + c.value);
        // The store goes before the file, so a state cached by the previous case would hide the
        // file written below.
        store_.lock()->latest.clear();
        {
            auto state = host_.core.state->lock();
            state->input_routing.clipboard_pinned = c.pinned_before;
            host_.core.panel->lock()->pinned = c.pinned_before;
            state->input_routing.main_pinned = c.pinned_before;
        }
        SavedWindowState state = saved(c.name, 10, 10, 400, 500);
        state.properties["IsPinned"] = c.value;
        write_state(state);

        ASSERT_TRUE(restore(c.surface));
        const InputRoutingState r = routing();
        // The panel's flag is not part of the input routing copy and has to be read under its own
        // lock.
        const bool pinned = c.surface == "clipboard" ? r.clipboard_pinned
                            : c.surface == "panel"   ? host_.core.panel->lock()->pinned
                                                     : r.main_pinned;
        EXPECT_EQ(pinned, c.pinned_after);
    }
}

// A failed read leaves no entry in `latest`, so a later restore looks at the file again and can
// succeed once a good one is there.
TEST_F(WindowStateRestoreTest, UnreadableOrMissingStateAnswersNothingAndCachesNothing) {
    struct Case {
        const char* what;
        const char* text;  // null: no file
    };
    const Case cases[] = {
        {"missing file", nullptr},
        {"bad JSON", "{\"Name\": \"panel_window_webview\", "},
        {"not an object", "[1, 2, 3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case wrote. For a missing file this returns false without an
        // error, so the first case passes here as well.
        std::filesystem::remove(state_file(kPanelWindowStateName));
        if (c.text != nullptr) {
            write_file(kPanelWindowStateName, c.text);
        }
        EXPECT_EQ(restore("panel"), std::nullopt);
        EXPECT_TRUE(store_.lock()->latest.empty());
        // The file is left as it was.
        EXPECT_EQ(std::filesystem::exists(state_file(kPanelWindowStateName)), c.text != nullptr);
    }
    // This surface has no state name, so there is no file to look for.
    EXPECT_EQ(restore("copy-toast"), std::nullopt);
}

// Size comes first, then position. 5000 x 5000 is cut to 1920 x 1040, which leaves 0, 0 as the
// only place; 10 x 10 is raised to 120 x 80; -3000, -500 is pulled to the nearest corner, 0, 0.
TEST_F(WindowStateRestoreTest, PlacementIsFittedToTheMonitorItIsNearest) {
    struct Case {
        const char* what;
        double left, top, width, height;
        std::optional<LogicalSize> caller;
        // Sets both size flags. When it is false the answer has no size, and width and height stay
        // 0 even though the caller gave 500 x 400.
        bool fixes_size;
        SavedPlacement expected;
    };
    const Case cases[] = {
        {"off the monitor to the left and above",
         -3000,
         -500,
         400,
         300,
         std::nullopt,
         true,
         {Kind::Logical, 0, 0, true, 400, 300}},
        {"larger than the work area",
         100,
         100,
         5000,
         5000,
         std::nullopt,
         true,
         {Kind::Logical, 0, 0, true, 1920, 1040}},
        {"smaller than the least size",
         50,
         60,
         10,
         10,
         std::nullopt,
         true,
         {Kind::Logical, 50, 60, true, 120, 80}},
        {"size left to the caller",
         100,
         100,
         900,
         900,
         LogicalSize{500, 400},
         false,
         {Kind::Logical, 100, 100, false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_.lock()->latest.clear();
        SavedWindowState state = saved(kPanelWindowStateName, c.left, c.top, c.width, c.height);
        state.monitor_width = c.fixes_size;
        state.monitor_height = c.fixes_size;
        write_state(state);
        EXPECT_EQ(restore("panel", c.caller), c.expected);
    }
}

// The first restore reads 10 from the file and leaves a copy in `latest`. That copy is then moved
// to 300 and the file deleted, so the second answer can come only from the store.
TEST_F(WindowStateRestoreTest, StoreCopyWinsOverTheFileAndTheFileFillsTheStoreOnce) {
    write_state(saved(kPanelWindowStateName, 10, 20, 400, 500));
    ASSERT_EQ(restore("panel")->x, 10);
    // A newer state recorded by the window's own moves is in the store: the file is not read
    // again.
    store_.lock()->latest.at(std::string(kPanelWindowStateName)).left = 300;
    std::filesystem::remove(state_file(kPanelWindowStateName));
    EXPECT_EQ(restore("panel")->x, 300);
}

}  // namespace
}  // namespace qm

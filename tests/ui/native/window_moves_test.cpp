// Placement near the pointer (clamped into the work area), the move tracker's activation and
// listener, and the favorites folder path search.
#include "ui/native/window_moves.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

const MonitorWorkArea kWorkArea{0, 0, 1920, 1040, 1, 1};

TEST(PlaceWindowNearCursor, PlacesByLocationInsideTheWorkArea) {
    const ScreenPoint cursor{1000, 500};
    struct Case {
        WindowLocation location;
        std::optional<ScreenPoint> expected;
    };
    const Case cases[] = {
        {WindowLocation::NA, std::nullopt},
        {WindowLocation::InScreen, std::nullopt},
        {WindowLocation::TopLeft, ScreenPoint{0, 0}},
        {WindowLocation::CenterScreen, ScreenPoint{760, 320}},
        {WindowLocation::BottomRight, ScreenPoint{1520, 640}},
        {WindowLocation::MouseAround, ScreenPoint{800, 300}},
        {WindowLocation::MouseRightBottom, ScreenPoint{1000, 500}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_window_in_work_area(c.location, cursor, kWorkArea, 400, 400), c.expected)
            << window_location_name(c.location);
    }
    // Near the corner the window is pulled back in.
    EXPECT_EQ(place_window_in_work_area(WindowLocation::MouseRightBottom, {1900, 1000}, kWorkArea,
                                        400, 400),
              (ScreenPoint{1520, 640}));
}

TEST(PlaceWindowNearCursor, ScalesLogicalSizesAndRefusesEmptyOnes) {
    const MonitorWorkArea scaled{1920, 0, 2880, 1560, 1.5, 1.5};
    // 400 × 300 DIPs are 600 × 450 pixels on this monitor.
    EXPECT_EQ(place_window_in_work_area(WindowLocation::BottomRight, {2000, 10}, scaled, 400, 300),
              (ScreenPoint{1920 + 2880 - 600, 1560 - 450}));
    EXPECT_EQ(place_window_in_work_area(WindowLocation::TopLeft, {0, 0}, kWorkArea, 0, 300),
              std::nullopt);
    EXPECT_EQ(place_window_in_work_area(WindowLocation::TopLeft, {0, 0}, kWorkArea, 300,
                                        std::numeric_limits<double>::infinity()),
              std::nullopt);
    // Larger than the work area: the left and top edges stay on it.
    EXPECT_EQ(place_window_in_work_area(WindowLocation::BottomRight, {0, 0}, kWorkArea, 2500, 1500),
              (ScreenPoint{0, 0}));
}

struct RecordingListener final : WindowMoveListener {
    std::vector<bool> heard;
    void moving_changed(bool moving) override { heard.push_back(moving); }
};

TEST(WindowMoveTracker, TellsTheListenerOnlyOfChanges) {
    WindowMoveTracker tracker;
    EXPECT_EQ(tracker.activation(3), TrackedActivation::NotTracked);
    EXPECT_TRUE(tracker.insert(3, true));
    EXPECT_FALSE(tracker.insert(3, false));  // tracked once; the first state stays
    EXPECT_EQ(tracker.activation(3), TrackedActivation::Active);
    tracker.set_active(3, false);
    EXPECT_EQ(tracker.activation(3), TrackedActivation::Inactive);

    auto listener = std::make_shared<RecordingListener>();
    tracker.set_listener(3, listener);
    tracker.set_moving(3, true);
    tracker.set_moving(3, true);
    EXPECT_TRUE(tracker.find(3)->in_size_move);
    tracker.set_moving(3, false);
    tracker.set_moving(3, true);
    // Closing a moving window ends its move for the listener.
    tracker.remove(3);
    EXPECT_EQ(listener->heard, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(tracker.activation(3), TrackedActivation::NotTracked);

    // An untracked window's listener is not kept.
    auto stray = std::make_shared<RecordingListener>();
    tracker.set_listener(4, stray);
    EXPECT_EQ(stray.use_count(), 1);
}

TEST(SearchFolderPath, FindsThePathFromTheFolderDownToTheTarget) {
    const Json tree = Json::parse(R"({"childrenById": {
        "root": ["a", 7, "b"], "a": ["a1"], "b": ["b1", "root"], "b1": ["leaf"]}})");
    std::set<std::string> visited;
    std::vector<std::string> path;
    EXPECT_TRUE(search_folder_path(tree, "root", "leaf", visited, path));
    EXPECT_EQ(path, (std::vector<std::string>{"root", "b", "b1", "leaf"}));

    visited.clear();
    path.clear();
    EXPECT_TRUE(search_folder_path(tree, "b", "b", visited, path));
    EXPECT_EQ(path, (std::vector<std::string>{"b"}));

    // A cycle (b → root → b) ends; a missing target gives false and an empty path.
    visited.clear();
    path.clear();
    EXPECT_FALSE(search_folder_path(tree, "root", "nowhere", visited, path));
    EXPECT_TRUE(path.empty());

    for (const char* text :
         {R"({})", R"({"childrenById": []})", R"({"childrenById": {"x": 1}})", R"([1, 2])"}) {
        visited.clear();
        path.clear();
        EXPECT_FALSE(search_folder_path(Json::parse(text), "x", "y", visited, path)) << text;
        EXPECT_TRUE(path.empty());
    }
}

}  // namespace
}  // namespace qm

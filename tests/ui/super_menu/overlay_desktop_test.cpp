// The file category of the real program's super menu on a private X server (run under
// scripts/with-xvfb), walked with the real pointer: the menu is opened over an xterm, the pointer
// rests on the local-disk folder of the first column, which opens the folder's column, and then
// on a folder of that column, which opens the next one. Each opening row then shows the
// `selected` colour on screen. Where the rows stand is worked out from the superMenuState the
// program publishes (its root page, style, anchor and work area) and the children pages its
// loopback API gives, with the overlay's own geometry. Pictures go to the test root.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_frame.h"

namespace qm::test {
namespace {

// The light theme's `selected` and `border` colours of the design tokens.
constexpr std::string_view kSelectedHex = "E8EFFD";
constexpr std::string_view kBorderHex = "D7DEEB";

std::filesystem::path pictures() {
    const auto folder = std::filesystem::path(test_root()) / "super-menu-desktop";
    std::filesystem::create_directories(folder);
    return folder;
}

// The last visible superMenuState of the file category in an event stream's text.
std::optional<Json> file_menu_state(const std::string& events) {
    std::optional<Json> found;
    std::istringstream lines(events);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("data: ") || line.find("superMenuState") == std::string::npos) {
            continue;
        }
        try {
            const Json event = Json::parse(line.substr(6));
            const Json& data = event.at("data");
            if (data.value("visible", false) && data.value("action", "") == "file") {
                found = data;
            }
        } catch (const Json::exception&) {
        }
    }
    return found;
}

// The colour of one screen pixel as "RRGGBB" (from a picture of the screen saved as `name`).
std::string screen_pixel(int x, int y, const std::string& name) {
    const auto picture = (pictures() / name).string();
    (void)command_succeeds("import -window root " + picture);
    return output_of("convert " + picture + " -format '%[hex:p{" + std::to_string(x) + "," +
                     std::to_string(y) + "}]' info: 2>/dev/null")
        .substr(0, 6);
}

// One column as the overlay draws it: its place and where each row's top edge stands.
struct DrawnColumn {
    MenuColumnPlacement place;
    std::vector<float> tops;
    std::vector<float> heights;
};

class DesktopSuperMenuFiles : public ::testing::Test {
protected:
    // The screen point of a logical overlay point.
    std::pair<int, int> screen(float x, float y) const {
        return {static_cast<int>(left_ + x * scale_), static_cast<int>(top_ + y * scale_)};
    }
    void move_to(float x, float y) {
        const auto [sx, sy] = screen(x, y);
        ASSERT_TRUE(
            command_succeeds("xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy)));
    }
    DrawnColumn drawn(const std::vector<Json>& items, const MenuColumnPlacement& place) const {
        DrawnColumn column{place, {}, {}};
        float top = place.y + 6;
        for (const Json& item : items) {
            column.tops.push_back(top);
            column.heights.push_back(node_row_height(state_, MenuCategory::File, item));
            top += column.heights.back();
        }
        return column;
    }
    // The first folder of `items` that opens a column, by index.
    static std::optional<std::size_t> first_folder(const std::vector<Json>& items,
                                                   std::string_view path = {}) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!node_opens_column(items[i])) {
                continue;
            }
            if (path.empty() || (items[i].contains("payload") && items[i]["payload"].is_object() &&
                                 items[i]["payload"].value("path", "") == path)) {
                return i;
            }
        }
        return std::nullopt;
    }
    // Waits until the column's left border is on screen.
    bool shows_column(const DrawnColumn& column, const std::string& name) {
        const auto [x, y] = screen(column.place.x + 0.5f, column.place.y + 20);
        return poll_until([&] { return screen_pixel(x, y, name) == kBorderHex; });
    }
    // Waits until the row shows the selected colour on screen.
    bool shows_selected(const DrawnColumn& column, std::size_t row, const std::string& name) {
        // Right of the label and left of the expand arrow: at any scale the part of the row that
        // a later column, flipped to the left, leaves visible.
        const auto [x, y] = screen(column.place.x + column.place.width - 48,
                                   column.tops[row] + column.heights[row] / 2);
        std::string seen;
        const bool shown = poll_until([&] {
            seen = screen_pixel(x, y, name);
            return seen == kSelectedHex;
        });
        if (!shown) {
            ADD_FAILURE() << "row " << row << " shows " << seen << " at " << x << "," << y;
        }
        return shown;
    }

    Json state_;
    double left_ = 0;
    double top_ = 0;
    double scale_ = 1;
};

TEST_F(DesktopSuperMenuFiles, ThePointerWalksIntoAFolderAndItsSubfolder) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "runs on the private X server of the desktop run";
    }
    TempFolder folder;
    XtermWitness front(
        XtermOptions{.title = "qm-super-menu-files", .cat_into = folder.path() / "typed.txt"});
    ASSERT_TRUE(front.ready()) << front.error();
    ProgramHost program(folder.path() / "data", {"--background", "--test-instance"});
    ASSERT_TRUE(program.ready());
    const auto events = folder.path() / "events.txt";
    ASSERT_TRUE(command_succeeds("curl -s -N --max-time 60 " + program.url("/api/events") + " > " +
                                 events.string() + " 2>/dev/null &"));
    ASSERT_TRUE(command_succeeds("xdotool mousemove 400 480"));
    // The menu of the file category, opened where the pointer is.
    ASSERT_TRUE(poll_until([&] {
        (void)curl({"-X", "POST", program.url("/api/host/verb"), "-H",
                    "Content-Type: application/json", "--data-binary", R"({"line":"menu file"})"});
        return poll_until([&] { return file_menu_state(file_content(events)).has_value(); },
                          std::chrono::seconds(3));
    })) << file_content(events);
    state_ = *file_menu_state(file_content(events));
    scale_ = state_.value("hostDpiScaleX", 1.0);
    left_ = state_.value("overlayLeftPx", 0.0);
    top_ = state_.value("overlayTopPx", 0.0);
    const float width = static_cast<float>(state_.value("overlayWidthPx", 0.0) / scale_);
    const float height = static_cast<float>(state_.value("overlayHeightPx", 0.0) / scale_);
    ASSERT_GT(width, 300);
    const std::string session = state_.value("sessionId", "");

    const SuperMenuFrame frame = super_menu_frame(width, height, state_);
    const MenuColumnMetrics metrics = menu_column_metrics(state_, MenuCategory::File, width);
    const float bottom = menu_columns_bottom(frame, MenuCategory::File);
    const std::vector<Json> root = state_["root"]["items"].get<std::vector<Json>>();
    std::vector<MenuColumnShape> shapes = {{root.size(), false, 0}};
    const DrawnColumn first = drawn(root, place_menu_columns(frame, metrics, shapes, bottom)[0]);
    const auto disk = first_folder(root, "/");
    ASSERT_TRUE(disk.has_value()) << state_["root"].dump();

    // Resting on the local disk opens its column (placed from the row's top edge).
    move_to(first.place.x + 60, first.tops[*disk] + first.heights[*disk] / 2);
    const Json disk_page =
        Json::parse(curl({"-X", "POST",
                          program.url("/api/menu/sessions/" + session + "/nodes/" +
                                      root[*disk].value("id", "") + "/children"),
                          "-H", "Content-Type: application/json", "--data-binary", "{}"}));
    const Json& page = disk_page.contains("items") ? disk_page : disk_page.value("result", Json());
    ASSERT_TRUE(page.contains("items")) << disk_page.dump();
    const std::vector<Json> children = page["items"].get<std::vector<Json>>();
    shapes.push_back({children.size(),
                      page.value("hasMore", false) && page.value("nextCursor", Json()).is_string(),
                      first.tops[*disk]});
    const DrawnColumn second =
        drawn(children, place_menu_columns(frame, metrics, shapes, bottom)[1]);
    const auto sub = first_folder(children);
    ASSERT_TRUE(sub.has_value()) << page.dump();

    // The pointer's moves reach the overlay as they come (moves in between are merged), so the
    // pointer stays on the row until the column is there.
    ASSERT_TRUE(shows_column(second, "files-disk-column.png"));
    // Into that column, on its padding above the first row: the disk's row shows that its
    // column is open.
    move_to(second.place.x + 60, second.place.y + 3);
    EXPECT_TRUE(shows_selected(first, *disk, "files-disk-open.png"));
    // Onto a folder of that column, which opens the folder's own column.
    move_to(second.place.x + 60, second.tops[*sub] + second.heights[*sub] / 2);
    ASSERT_TRUE(poll_until([&] {
        const auto [x, y] = screen(second.place.x + second.place.width - 48,
                                   second.tops[*sub] + second.heights[*sub] / 2);
        return screen_pixel(x, y, "files-subfolder-hover.png") != "FFFFFF";
    }));
    // Away from the rows: the folder's row shows its column open.
    move_to(6, height - 6);
    EXPECT_TRUE(shows_selected(second, *sub, "files-subfolder-open.png"));
    // The menu never took the focus from the xterm.
    EXPECT_EQ(std::strtoull(output_of("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10),
              front.window());

    EXPECT_TRUE(command_succeeds("xdotool key Escape"));
}

}  // namespace
}  // namespace qm::test

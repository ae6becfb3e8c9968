// The history list in a real window on an X server (run under scripts/with-xvfb): xdotool
// presses keys, turns the wheel, moves the pointer and clicks through the X server as a user
// would, and the list answers in selection, paging, scrolling, category reloads and the hover
// bar. Screenshots of the window (ImageMagick's import) go under the test root for a person to
// look at. Nothing sleeps: every wait is a bounded loop of event processing.
#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "tests/support/x11_witness_checks.h"
#include "tests/ui/history/history_test_support.h"
#include "ui/history/history_list_view.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using history_test::GeneratedHistorySource;
using history_test::HistoryListWindowTest;

constexpr std::size_t kStoreRows = 3000;
constexpr float kWidth = 420;
constexpr float kHeight = 640;

// The window's actions as a list without a host has them (every one refused with the
// unavailable error), with a record of what reached them.
class RecordedUnavailableActions final : public HistoryListActions {
public:
    Expected<void, std::string> run_row_action(HoverActionKind kind,
                                               const HistoryRowRef& row) override {
        calls.push_back(fmt::format("action {} {}", static_cast<int>(kind), row.id));
        return inner_->run_row_action(kind, row);
    }
    Expected<void, std::string> run_row_click(const std::string& id, int click_count,
                                              std::int32_t execute_mode) override {
        calls.push_back(fmt::format("click {} {}", id, click_count));
        return inner_->run_row_click(id, click_count, execute_mode);
    }
    Expected<void, std::string> run_entry_action(const HistoryRowRef& row, bool file_row,
                                                 const RowEntryRequest& entry) override {
        calls.push_back("entry " + row.id);
        return inner_->run_entry_action(row, file_row, entry);
    }
    Expected<void, std::string> open_row_menu(const HistoryRowRef& row,
                                              uikit::Point position) override {
        calls.push_back("menu " + row.id);
        return inner_->open_row_menu(row, position);
    }
    Expected<void, std::string> open_list_area_menu(uikit::Point position) override {
        calls.push_back("area menu");
        return inner_->open_list_area_menu(position);
    }

    std::vector<std::string> calls;

private:
    std::shared_ptr<HistoryListActions> inner_ = unavailable_history_actions();
};

uikit::Point center_of(const uikit::Bounds& b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

bool contains(const uikit::Bounds& b, uikit::Point p) {
    return p.x >= b.left() && p.x < b.right() && p.y >= b.top() && p.y < b.bottom();
}

class HistoryListDesktopTest : public HistoryListWindowTest {
protected:
    void SetUp() override {
        HistoryListWindowTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        // The pointer waits outside the window, wherever an earlier test left it.
        // (xdotool's --sync would wait its whole patience when the pointer is there already.)
        test::run("xdotool mousemove 4 4");
        ASSERT_TRUE(test::poll_until([] {
            return test::output_of("xdotool getmouselocation").starts_with("x:4 y:4 ");
        })) << test::output_of("xdotool getmouselocation");
        source_ = std::make_shared<GeneratedHistorySource>(kStoreRows);
        actions_ = std::make_shared<RecordedUnavailableActions>();
        HistoryListConfig config = make_config(source_);
        config.actions = actions_;

        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{120, 80}, {kWidth, kHeight}};
        options.title = "history list demo";
        auto opened = app_.open_window<HistoryListView>(
            options, [config = std::move(config)](uikit::Window&, uikit::App& owner) {
                install_history_list_keymap(owner);
                return owner.make<HistoryListView>([&](uikit::Context<HistoryListView>& cx) {
                    return HistoryListView(config, cx);
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        with_view(
            [](HistoryListView& view, uikit::Window& window, uikit::Context<HistoryListView>& cx) {
                view.focus_handle.focus(window);
                view.reload_history_list(window, cx);
            });
        ASSERT_TRUE(wait_until([&] { return x_id() != 0 && is_viewable(); }))
            << "the window was never mapped";
        (void)window_.any().update(app_, [](uikit::Window& window, uikit::App&) {
            (void)window.native().request_activation();
        });
        ASSERT_TRUE(wait_until([&] {
            return window_.any()
                .update(app_, [](uikit::Window& window,
                                 uikit::App&) { return window.is_window_active(); })
                .value_or(false);
        })) << "the window never got the focus";
        // The first page is loaded and drawn: its first rows are on screen.
        ASSERT_TRUE(wait_until([&] {
            return !view().list.loading && view().rows().size() == kLiveReloadRows &&
                   drawn_row_ids().size() >= 3;
        })) << "the first page never showed";
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }
    std::uint32_t x_id() {
        return window_.any()
            .update(app_, [](uikit::Window& window,
                             uikit::App&) { return window.native().x11_window_id().value_or(0); })
            .value_or(0);
    }
    bool is_viewable() {
        return test::output_of("xwininfo -id " + std::to_string(x_id())).find("IsViewable") !=
               std::string::npos;
    }

    // Keys pressed on the X keyboard (xdotool key names, e.g. "Down shift+Down").
    void press_keys(const std::string& keys) { test::run("xdotool key --delay 40 " + keys); }
    // A window point (logical pixels) as xdotool's window-relative arguments.
    std::string window_point(uikit::Point p) {
        const float scale = view().scale;
        return fmt::format("--window {} {} {}", x_id(), static_cast<int>(std::lround(p.x * scale)),
                           static_cast<int>(std::lround(p.y * scale)));
    }
    // Moves the X pointer to a window point and waits until the window has seen it there.
    void move_pointer(uikit::Point p) {
        test::run("xdotool mousemove " + window_point(p));
        EXPECT_TRUE(wait_until([&] {
            const uikit::Point seen = window().mouse_position();
            return std::abs(seen.x - p.x) <= 1.5f && std::abs(seen.y - p.y) <= 1.5f;
        })) << "the window never saw the pointer at "
            << p.x << "," << p.y;
    }
    // Moves the pointer to the middle of the element and clicks the left button there.
    void click_element(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found) << id << " is not drawn";
        move_pointer(center_of(found->bounds));
        test::run("xdotool click 1");
    }

    std::optional<uikit::Bounds> drawn_bounds(std::string_view id) {
        const auto found = element(id);
        return found ? std::optional(found->bounds) : std::nullopt;
    }
    std::size_t focus_index() {
        const auto rows = view().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item.id == view().list.selection.focus_id)
                return i;
        return rows.size();
    }
    std::string row_id(std::size_t index) { return view().rows()[index].item.id; }
    // Whether the focused row is drawn wholly inside the list's viewport.
    bool focused_row_inside_list() {
        const auto row = drawn_bounds("history-row-" + view().list.selection.focus_id);
        const auto list = drawn_bounds("history-list");
        return row && list && row->top() >= list->top() - 0.5f &&
               row->bottom() <= list->bottom() + 0.5f;
    }

    // How many pixels inside `b` (window coordinates) differ clearly from the pixel at its top
    // left corner, in the window's own rendering of its current frame.
    std::size_t ink_in(const uikit::Bounds& b) {
        const uikit::RgbaImage image = window().render_to_image();
        const float scale = view().scale;
        const int x0 = static_cast<int>(b.left() * scale);
        const int y0 = static_cast<int>(b.top() * scale);
        const int x1 = std::min(image.width, static_cast<int>(b.right() * scale));
        const int y1 = std::min(image.height, static_cast<int>(b.bottom() * scale));
        if (x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1)
            return 0;
        const uikit::Rgba base = image.color_at(x0, y0);
        std::size_t ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uikit::Rgba c = image.color_at(x, y);
                ink +=
                    std::abs(c.r - base.r) + std::abs(c.g - base.g) + std::abs(c.b - base.b) > 0.3f;
            }
        return ink;
    }

    // A screenshot of the window as the X server shows it, from the root window, under
    // <test root>/history-list-desktop/; its path.
    std::filesystem::path screenshot(const std::string& name) {
        EXPECT_TRUE(app_.foreground().run_until_idle());
        const std::filesystem::path dir =
            std::filesystem::path(test::test_root()) / "history-list-desktop";
        std::filesystem::create_directories(dir);
        const std::filesystem::path path = dir / (name + ".png");
        std::filesystem::remove(path);
        // xwininfo reads the client area's place on the root window (xdotool's geometry of a
        // window the window manager reparented can be off by the frame).
        std::istringstream geometry(test::checked_output("xwininfo -id " + std::to_string(x_id())));
        int x = 0, y = 0, width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(line.find_first_not_of(' '), colon);
            const int value = std::atoi(line.c_str() + colon + 1);
            if (key.starts_with("Absolute upper-left X"))
                x = value;
            else if (key.starts_with("Absolute upper-left Y"))
                y = value;
            else if (key.starts_with("Width"))
                width = value;
            else if (key.starts_with("Height"))
                height = value;
        }
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        test::run(fmt::format("import -window root -crop {}x{}+{}+{} +repage '{}'", width, height,
                              x, y, path.string()));
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        return path;
    }

    std::shared_ptr<GeneratedHistorySource> source_;
    std::shared_ptr<RecordedUnavailableActions> actions_;
};

TEST_F(HistoryListDesktopTest, KeysMoveExtendAndPageToTheEnd) {
    ASSERT_EQ(focus_index(), 0u) << "the first row has the focus after the first load";
    press_keys("Down Down Down");
    ASSERT_TRUE(wait_until([&] { return focus_index() == 3; })) << "focus at " << focus_index();
    EXPECT_EQ(view().list.selection.focus_id, source_->row_at(3).item.id);
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{row_id(3)}));

    press_keys("shift+Down");
    ASSERT_TRUE(wait_until([&] { return focus_index() == 4; })) << "focus at " << focus_index();
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{row_id(3), row_id(4)}));

    // End goes to the last loaded row; that is within reach of the end, so the next page loads
    // behind it, and the row is drawn inside the list.
    press_keys("End");
    ASSERT_TRUE(wait_until([&] {
        return view().rows().size() == kLiveReloadRows + kNextPageRows &&
               !view().loading_next_page();
    })) << "rows: "
        << view().rows().size();
    EXPECT_EQ(focus_index(), kLiveReloadRows - 1);
    EXPECT_EQ(view().list.selection.selected_ids,
              (std::vector<std::string>{row_id(kLiveReloadRows - 1)}));
    EXPECT_EQ(source_->loads().back().skip, kLiveReloadRows);
    ASSERT_TRUE(wait_until([&] { return focused_row_inside_list(); }))
        << "the focused row is not drawn inside the list";
    screenshot("after-end");
    // And Home goes back to the top.
    press_keys("Home");
    ASSERT_TRUE(wait_until([&] { return focus_index() == 0 && focused_row_inside_list(); }));
}

TEST_F(HistoryListDesktopTest, WheelScrollsTheListAndBack) {
    const auto list = drawn_bounds("history-list");
    ASSERT_TRUE(list);
    const std::string first = drawn_row_ids().front();
    EXPECT_EQ(first, row_id(0));
    move_pointer(center_of(*list));
    // One notch scrolls the desktop's lines per notch (3 here, no desktop setting says
    // otherwise) of 100/3 px each.
    ASSERT_EQ(QGuiApplication::styleHints()->wheelScrollLines(), 3);
    test::run("xdotool click 5");
    ASSERT_TRUE(wait_until([&] { return view().list.list_state.scroll_px_offset() == 100; }))
        << "one notch moved the list to " << view().list.list_state.scroll_px_offset();
    test::run("xdotool click --repeat 5 --delay 30 5");
    ASSERT_TRUE(wait_until([&] {
        return view().list.list_state.scroll_px_offset() > 0 && drawn_row_ids().front() != first;
    })) << "the list never moved: offset "
        << view().list.list_state.scroll_px_offset();
    // The wheel moves the view, not the selection.
    EXPECT_EQ(focus_index(), 0u);
    test::run("xdotool click --repeat 10 --delay 30 4");
    ASSERT_TRUE(wait_until([&] {
        return view().list.list_state.scroll_px_offset() == 0 && drawn_row_ids().front() == first;
    })) << "the list never came back: offset "
        << view().list.list_state.scroll_px_offset();
}

TEST_F(HistoryListDesktopTest, CategoryTabReloadsAndARowClickSelects) {
    const std::size_t loads_before = source_->load_count();
    click_element("category.2");
    ASSERT_TRUE(wait_until([&] {
        return view().active_category_id == "image" && source_->load_count() > loads_before &&
               !view().list.loading;
    })) << "active tab "
        << view().active_category_id;
    EXPECT_EQ(source_->loads().back().type, "image");
    EXPECT_EQ(source_->loads().back().skip, 0u);

    // A click on the second row drawn selects it alone; the window has no history actions, so
    // the click's action is refused and the list says so.
    ASSERT_TRUE(wait_until([&] { return drawn_row_ids().size() >= 3; }));
    const std::string id = drawn_row_ids()[1];
    click_element("history-row-" + id);
    ASSERT_TRUE(wait_until([&] {
        return view().list.selection.focus_id == id && element("history-load-error").has_value();
    })) << "focus "
        << view().list.selection.focus_id;
    EXPECT_EQ(view().list.selection.selected_ids, (std::vector<std::string>{id}));
    EXPECT_EQ(actions_->calls, (std::vector<std::string>{"click " + id + " 1"}));
    EXPECT_EQ(element("history-load-error")->text,
              "History actions are not available in this window.");
    screenshot("after-selection");
}

TEST_F(HistoryListDesktopTest, HoverBarShowsAndItsDeleteIsRefusedOnTheErrorLine) {
    ASSERT_TRUE(wait_until([&] { return drawn_row_ids().size() >= 3; }));
    const std::string id = drawn_row_ids()[1];
    const std::string button = "hover-btn-delete-" + id;
    const auto row = drawn_bounds("history-row-" + id);
    const auto delete_button = drawn_bounds(button);
    ASSERT_TRUE(row && delete_button);
    ASSERT_TRUE(contains(*row, center_of(*delete_button))) << "the button lies outside its row";
    // Without the pointer over the row, its bar is transparent.
    EXPECT_EQ(ink_in(*delete_button), 0u);

    move_pointer({row->left() + row->size.width / 3, center_of(*row).y});
    ASSERT_TRUE(wait_until([&] { return ink_in(*delete_button) > 10; }))
        << "the hover bar never showed over the row";
    EXPECT_FALSE(element("history-load-error"));
    screenshot("hover-bar");

    click_element(button);
    ASSERT_TRUE(wait_until([&] { return element("history-load-error").has_value(); }))
        << "no error line after the refused delete";
    EXPECT_EQ(element("history-load-error")->text,
              "History actions are not available in this window.");
    EXPECT_EQ(actions_->calls,
              (std::vector<std::string>{
                  fmt::format("action {} {}", static_cast<int>(HoverActionKind::Delete), id)}));
    // The button's click is its own: the row was not clicked, the selection stayed.
    EXPECT_EQ(focus_index(), 0u);
    screenshot("hover-delete-refused");
}

}  // namespace
}  // namespace qm

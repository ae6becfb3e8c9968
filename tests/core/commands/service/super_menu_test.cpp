/*
 * Drives the super menu's open, switch, hide and hotkey paths against a simulated desktop and a
 * session service that records its calls. Each open asks that service for a session, and the
 * result is installed in the shared menu state, published as an event and followed by a show
 * request. The state carries a generation number that opens, closes and cancellations raise, and a
 * session built under an older number is closed instead of shown. The hotkey path builds on a
 * worker thread, so those tests hold the service inside a creation or poll the state before they
 * check anything. Table-driven tests cover the JSON form, the anchor's monitor and the names of
 * the menu kinds.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/commands/menu_sessions.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/service/route_ownership.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Kept as bytes because the fake surface service hands its callback the request kind as
// std::uint8_t, so recorded kinds compare directly with these.
constexpr std::uint8_t kShow = kind_byte(SurfaceRequestKind::ShowSuperMenu);
constexpr std::uint8_t kHide = kind_byte(SurfaceRequestKind::HideSuperMenu);

// Polls the condition until it holds; false after a safety limit (not a timing check).
bool poll_until(const std::function<bool()>& condition) {
    // The steady clock does not jump when the system time is changed, so the limit stays 20 real
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Gives the processor to the worker thread that the condition usually waits on, without
        // adding a fixed delay to each round.
        std::this_thread::yield();
    }
    return true;
}

// A menu service that numbers its sessions "s1", "s2", ..., records what it was asked and
// closed, and can hold a creation until the test lets it go (the hotkey worker's thread then
// waits inside it).
class RecordingMenuSessions final : public MenuSessions {
public:
    // The request is recorded and the session made live before the wait, so a test can see that a
    // worker has arrived while its creation is still held. The id comes from the count after the
    // push, under the lock: the first request gives "s1", and two threads cannot get the same id.
    Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const override {
        std::unique_lock lock(mutex_);
        requests_.push_back(request);
        const std::string id = "s" + std::to_string(requests_.size());
        live_[id] = request.target_window;
        changed_.notify_all();
        // Waiting releases the mutex, so a second worker can enter and record its own request
        // while the first is still held here, and hold(false) can get in to release both.
        changed_.wait(lock, [this] { return !holding_; });
        if (during_create_) {
            // The hook is copied under the lock but run without it. A hook that hides the menu may
            // call back into this service, and std::mutex cannot be locked twice by one thread.
            const auto hook = during_create_;
            lock.unlock();
            hook(host);
        }
        // The "action" value repeats the requested kind, which lets a test recognise its request
        // in the published state. The target window is not part of the reply and can only be read
        // back from the stored request or the live map.
        return Json{{"sessionId", id},
                    {"style", {{"menuFontSize", 14}}},
                    {"root", Json::array()},
                    {"action", request.kind},
                    {"message", "m"}};
    }
    // Each call is recorded, even for an unknown id, but only a live session gives true. Closing
    // "s1" twice would list it twice and return true, then false, so an exact match on closed()
    // also proves that nothing was closed a second time.
    bool close_menu_session(std::string_view id) const override {
        const std::lock_guard lock(mutex_);
        closed_.emplace_back(id);
        changed_.notify_all();
        return live_.erase(std::string(id)) > 0;
    }
    // Returns the target window given when the session was created, or 0 once the session is
    // closed or was never known.
    std::uint64_t lookup_menu_node_handle(std::string_view id) const override {
        const std::lock_guard lock(mutex_);
        const auto found = live_.find(std::string(id));
        return found == live_.end() ? 0 : found->second;
    }
    void prune_window_thumbnails(const HostCore&) const override {
        const std::lock_guard lock(mutex_);
        ++prunes_;
    }
    // This and the other lookups by session and node answer as if the session did not exist, since
    // these tests only follow whole sessions being created and closed.
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view) const override {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    Expected<MenuNodeFields, std::string> find_menu_session_node(std::string_view,
                                                                 std::string_view) const override {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    Expected<Json, std::string> expand_menu_node(std::string_view,
                                                 std::string_view) const override {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    MenuOpenFolders menu_session_open_folders(std::string_view) const override { return {}; }
    Expected<Json, std::string> set_menu_node_value(std::string_view, std::string_view,
                                                    double) const override {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    Expected<Json, std::string> load_node_children(const HostCore&, std::string_view,
                                                   std::string_view, MenuNodeRequest,
                                                   std::optional<std::string_view>) const override {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    void set_menu_session_windows(std::string_view, std::uint64_t, std::uint64_t) const override {}
    Expected<Json, std::string> set_menu_node_checked(std::string_view, std::string_view,
                                                      bool) const override {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t, std::int32_t) const override {
        return std::nullopt;
    }

    // Set it before the open that is to be held; a creation already past its wait is not affected.
    // Turning it off wakes every waiting creation, because more than one worker can be held at the
    // same time.
    void hold(bool on) {
        const std::lock_guard lock(mutex_);
        holding_ = on;
        changed_.notify_all();
    }
    // The hook stays set and runs in each later creation, on the thread that is creating, after
    // the session is recorded and before it is returned.
    void run_during_create(std::function<void(const HostCore&)> hook) {
        const std::lock_guard lock(mutex_);
        during_create_ = std::move(hook);
    }
    // Waits (a safety limit only) until the condition over the records holds.
    bool wait_for(const std::function<bool()>& condition) const {
        // The condition runs with mutex_ already held, so it may only use the "_unlocked"
        // counters; calling requests() or closed() from it would lock the same mutex again. On a
        // timeout the result is the condition's last value, so a failed wait gives false.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, condition);
    }
    std::vector<MenuSessionRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> closed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }
    // Ids come out in the map's text order, not in order of creation: "s10" would come before
    // "s2".
    std::vector<std::string> live() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> ids;
        for (const auto& [id, target] : live_) {
            ids.push_back(id);
        }
        return ids;
    }
    int prunes() const {
        const std::lock_guard lock(mutex_);
        return prunes_;
    }
    // Takes no lock, so call it only from a condition passed to wait_for, which holds the mutex
    // while it runs. The same goes for the closed counter below.
    std::size_t request_count_unlocked() const { return requests_.size(); }
    std::size_t closed_count_unlocked() const { return closed_.size(); }

private:
    // The service interface is const throughout, so whatever its methods lock, signal or record
    // has to be mutable. The hold flag and the hook are changed only by the non-const test
    // controls.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<MenuSessionRequest> requests_;
    mutable std::vector<std::string> closed_;
    mutable std::map<std::string, std::uint64_t> live_;
    mutable int prunes_ = 0;
    bool holding_ = false;
    std::function<void(const HostCore&)> during_create_;
};

// A host on the in-memory desktop with the recording menu service, whose surface requests are
// kept by kind. Windows 10 and 20 belong to other programs, window 30 to this one (the history
// window).
class SuperMenuTest : public ::testing::Test {
protected:
    SuperMenuTest() {
        // The recording service is put in after the general fakes are installed, so it is the one
        // that remains in the host.
        host_ = assemble_host_core(HostState{}, 0);
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(desktop_.platform()->system);
        host_.log = std::make_shared<spdlog::logger>(
            "super-menu-test", std::make_shared<spdlog::sinks::null_sink_mt>());
        // Only the kind is kept; the payload and the flag are dropped. The callback runs on
        // whichever thread pushes the request, including a hotkey worker, which is why the list
        // has its own mutex.
        fakes_.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                          bool) {
            const std::lock_guard lock(requests_mutex_);
            requests_.push_back(kind);
        };
        fakes_.install(host_);
        test::replace_service(host_, &HostServices::menu_sessions, sessions_);

        // The pointer at (2000, 100) lies on the second monitor, which starts at x = 1920. Menus
        // opened without further setup therefore get its scale of 1.5 and a work area 2560 wide
        // and 1440 - 48 = 1392 high.
        desktop_.display().set_monitors({platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40),
                                         platform::sim_monitor({1920, 0, 4480, 1440}, 1.5, 48)});
        desktop_.set_cursor_position(ScreenPoint{2000, 100});
        add_window(10, 2001);
        add_window(20, 2002);
        // Window 30 counts as the program's own in two ways: by its process id and as the recorded
        // history window.
        add_window(30, platform::SimDesktop::kOwnProcessId);
        host_.state->lock()->history_window = 30;
    }

    void add_window(platform::WindowId handle, platform::ProcessId process) {
        platform::SimWindow window;
        window.handle = handle;
        window.process_id = process;
        window.rect = {0, 0, 100, 100};
        desktop_.add_window(window);
    }

    // Draining empties the host's whole queue and drops events with other names, so each call
    // reports only what was published since the one before. A test that needs the events more than
    // once must keep the result.
    std::vector<HostEvent> menu_events() {
        std::vector<HostEvent> found;
        for (auto& event : drain_host_events(*host_.state->lock())) {
            if (event.name == kSuperMenuStateEvent) {
                found.push_back(std::move(event));
            }
        }
        return found;
    }
    // Leaves the list empty, so a second call shows only newer requests.
    std::vector<std::uint8_t> take_requests() {
        const std::lock_guard lock(requests_mutex_);
        return std::exchange(requests_, {});
    }
    // Call it after the setup steps, so that later checks see only the events and requests of the
    // step under test.
    void clear_records() {
        (void)menu_events();
        (void)take_requests();
    }
    Json state() { return read_super_menu_state(*host_.services->super_menu); }

    // The desktop, the fakes and the session service are declared before the host that uses them,
    // so they are destroyed after it.
    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
    std::shared_ptr<RecordingMenuSessions> sessions_ = std::make_shared<RecordingMenuSessions>();
    HostCore host_;
    std::mutex requests_mutex_;
    std::vector<std::uint8_t> requests_;
};

// --- The state's JSON form ---

TEST(SuperMenuStateJson, KeysValuesAndTheHiddenForm) {
    struct Case {
        const char* name;
        std::function<void(SuperMenuState&)> set_up;
        const char* expected;
    };
    // Fills in geometry and a session but leaves the open flag unset. Used alone it gives the
    // hidden case, and with the flag set it gives the visible one, so the two expected texts
    // differ only by visibility.
    const auto stored = [](SuperMenuState& state) {
        state.super_menu.generation = 7;
        state.super_menu.anchor = ScreenPoint{-5, 12};
        state.super_menu.work_area = MenuWorkArea{-1920.0, 0.0, 1920.0, 1040.0};
        state.super_menu.dpi_scale_x = 1.25;
        state.super_menu.dpi_scale_y = 1.5;
        state.super_menu_session_id = "s9";
        state.super_menu.session =
            Json{{"sessionId", "s9"}, {"root", {1}}, {"action", "a"}, {"style", "st"}};
    };
    // A hidden menu still reports its generation, session id and session content, but its anchor,
    // areas and scales fall back to defaults: a stored anchor of -5 is written as 0 and a scale of
    // 1.25 as 1.0. A session without a message gives an empty string.
    const Case cases[] = {
        {"closed from the start", [](SuperMenuState&) {},
         R"({"visible":false,"generation":0,"sessionId":null,"action":null,"style":null,)"
         R"("root":null,"message":"","anchorScreenX":0,"anchorScreenY":0,"workAreaLeftPx":0.0,)"
         R"("workAreaTopPx":0.0,"workAreaWidthPx":0.0,"workAreaHeightPx":0.0,)"
         R"("overlayLeftPx":0.0,"overlayTopPx":0.0,"overlayWidthPx":0.0,)"
         R"("overlayHeightPx":0.0,"hostDpiScaleX":1.0,"hostDpiScaleY":1.0})"},
        {"hidden with stored geometry", stored,
         R"({"visible":false,"generation":7,"sessionId":"s9","action":"a","style":"st",)"
         R"("root":[1],"message":"","anchorScreenX":0,"anchorScreenY":0,"workAreaLeftPx":0.0,)"
         R"("workAreaTopPx":0.0,"workAreaWidthPx":0.0,"workAreaHeightPx":0.0,)"
         R"("overlayLeftPx":0.0,"overlayTopPx":0.0,"overlayWidthPx":0.0,)"
         R"("overlayHeightPx":0.0,"hostDpiScaleX":1.0,"hostDpiScaleY":1.0})"},
        {"visible",
         [&stored](SuperMenuState& state) {
             stored(state);
             state.super_menu_open = true;
         },
         R"({"visible":true,"generation":7,"sessionId":"s9","action":"a","style":"st",)"
         R"("root":[1],"message":"","anchorScreenX":-5,"anchorScreenY":12,)"
         R"("workAreaLeftPx":-1920.0,"workAreaTopPx":0.0,"workAreaWidthPx":1920.0,)"
         R"("workAreaHeightPx":1040.0,"overlayLeftPx":-1920.0,"overlayTopPx":0.0,)"
         R"("overlayWidthPx":1920.0,"overlayHeightPx":1040.0,"hostDpiScaleX":1.25,)"
         R"("hostDpiScaleY":1.5})"},
        {"visible without anchor, area or object session",
         [](SuperMenuState& state) {
             state.super_menu_open = true;
             // A session that is not an object is read as one without fields, so action, style and
             // root are null. JSON has no NaN or infinity, so both scales are written as null too.
             state.super_menu.session = Json::array({"x"});
             state.super_menu.dpi_scale_x = std::numeric_limits<double>::quiet_NaN();
             state.super_menu.dpi_scale_y = std::numeric_limits<double>::infinity();
         },
         R"({"visible":true,"generation":0,"sessionId":null,"action":null,"style":null,)"
         R"("root":null,"message":"","anchorScreenX":0,"anchorScreenY":0,"workAreaLeftPx":0.0,)"
         R"("workAreaTopPx":0.0,"workAreaWidthPx":0.0,"workAreaHeightPx":0.0,)"
         R"("overlayLeftPx":0.0,"overlayTopPx":0.0,"overlayWidthPx":0.0,)"
         R"("overlayHeightPx":0.0,"hostDpiScaleX":null,"hostDpiScaleY":null})"},
        {"a work area that is not finite",
         [](SuperMenuState& state) {
             // Each number is handled on its own: the infinite left edge becomes null in the work
             // area and the overlay, while the finite 1.0 and 2.0 beside it are kept. A message
             // that is present but null stays null, unlike a missing one, which becomes an empty
             // string.
             state.super_menu_open = true;
             state.super_menu.work_area =
                 MenuWorkArea{std::numeric_limits<double>::infinity(), 1.0, 2.0,
                              std::numeric_limits<double>::quiet_NaN()};
             state.super_menu.session = Json{{"message", nullptr}};
         },
         R"({"visible":true,"generation":0,"sessionId":null,"action":null,"style":null,)"
         R"("root":null,"message":null,"anchorScreenX":0,"anchorScreenY":0,)"
         R"("workAreaLeftPx":null,"workAreaTopPx":1.0,"workAreaWidthPx":2.0,)"
         R"("workAreaHeightPx":null,"overlayLeftPx":null,"overlayTopPx":1.0,)"
         R"("overlayWidthPx":2.0,"overlayHeightPx":null,"hostDpiScaleX":1.0,)"
         R"("hostDpiScaleY":1.0})"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps one setup from leaking into the next. Comparing the
        // dumped text also fixes the order of the keys and the number form, such as 0 for the
        // anchor but 0.0 for the areas.
        SuperMenuState state;
        c.set_up(state);
        EXPECT_EQ(dump_json_compact(build_super_menu_state(state)), c.expected) << c.name;
    }
}

// --- The anchor and its monitor ---

TEST_F(SuperMenuTest, AnchorTakesTheMonitorUnderThePointer) {
    struct Case {
        const char* name;
        std::optional<ScreenPoint> pointer;
        std::vector<platform::SimMonitor> monitors;
        MenuAnchor expected;
    };
    auto no_dpi = platform::sim_monitor({0, 0, 800, 600});
    no_dpi.effective_dpi.reset();
    // With a horizontal DPI of 0 the vertical 144 is not used either: both scales fall back to 1.0
    // rather than becoming 1.0 and 1.5.
    auto zero_dpi = platform::sim_monitor({0, 0, 800, 600});
    zero_dpi.effective_dpi = platform::MonitorDpi{0, 144};
    // A vertical DPI of 0 takes over the horizontal scale, so 120 / 96 = 1.25 is expected on both
    // axes.
    auto zero_vertical = platform::sim_monitor({0, 0, 800, 600});
    zero_vertical.effective_dpi = platform::MonitorDpi{120, 0};
    // The scale of 2.0 is there to show that it is ignored: when the monitor's information cannot
    // be read, the work area is empty and both scales are 1.0.
    auto unreadable = platform::sim_monitor({0, 0, 800, 600}, 2.0);
    unreadable.info_readable = false;
    // The second monitor starts at y = -200, so its work area keeps a negative top and is 1240 +
    // 200 - 48 = 1392 high.
    const std::vector<platform::SimMonitor> two = {
        platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40),
        platform::sim_monitor({1920, -200, 4480, 1240}, 1.5, 48)};
    // Without a readable pointer the first monitor in the list supplies the work area but not the
    // scale. That case puts the 1.5 monitor first and still expects 1.0, with no anchor.
    const Case cases[] = {
        {"second monitor, scaled",
         ScreenPoint{2000, 100},
         two,
         {ScreenPoint{2000, 100}, {1920.0, -200.0, 2560.0, 1392.0}, 1.5, 1.5}},
        {"off every monitor: the nearest",
         ScreenPoint{-50, 500},
         two,
         {ScreenPoint{-50, 500}, {0.0, 0.0, 1920.0, 1040.0}, 1.0, 1.0}},
        {"DPI unreadable",
         ScreenPoint{5, 5},
         {no_dpi},
         {ScreenPoint{5, 5}, {0.0, 0.0, 800.0, 600.0}, 1.0, 1.0}},
        {"horizontal DPI 0",
         ScreenPoint{5, 5},
         {zero_dpi},
         {ScreenPoint{5, 5}, {0.0, 0.0, 800.0, 600.0}, 1.0, 1.0}},
        {"vertical DPI 0",
         ScreenPoint{5, 5},
         {zero_vertical},
         {ScreenPoint{5, 5}, {0.0, 0.0, 800.0, 600.0}, 1.25, 1.25}},
        {"monitor unreadable", ScreenPoint{5, 5}, {unreadable}, {ScreenPoint{5, 5}, {}, 1.0, 1.0}},
        {"pointer unreadable: the first monitor",
         std::nullopt,
         {two[1], two[0]},
         {std::nullopt, {1920.0, -200.0, 2560.0, 1392.0}, 1.0, 1.0}},
        {"pointer unreadable, no monitor", std::nullopt, {}, {std::nullopt, {}, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        desktop_.set_cursor_position(c.pointer);
        desktop_.display().set_monitors(c.monitors);
        EXPECT_EQ(locate_menu_anchor(*host_.platform), c.expected) << c.name;
    }
}

// Follows the missing pointer through a whole open. The JSON shows the absent anchor as 0, 0, and
// the work area height is the first monitor's 1080 - 40 = 1040.
TEST_F(SuperMenuTest, UnreadablePointerShowsTheFirstMonitorWithoutAnchor) {
    desktop_.set_cursor_position(std::nullopt);
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10));
    EXPECT_EQ(state()["anchorScreenX"], 0);
    EXPECT_EQ(state()["anchorScreenY"], 0);
    EXPECT_EQ(state()["workAreaHeightPx"], 1040.0);
    EXPECT_EQ(state()["hostDpiScaleX"], 1.0);
}

// --- Opening by command, ending, hiding ---

TEST_F(SuperMenuTest, OpenInstallsTheSessionAndPublishesIt) {
    // The padded upper-case kind must reach the service as "window". The nonzero target 20 is
    // passed on as given, without looking for a window.
    const auto opened = open_super_menu(HostSuperMenuCalls(host_), "  WINDOW ", "a;b", 0, 20);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)["sessionId"], "s1");
    ASSERT_EQ(sessions_->requests().size(), 1u);
    EXPECT_EQ(sessions_->requests()[0], (MenuSessionRequest{.kind = "window",
                                                            .roots = "a;b",
                                                            .source_window = 0,
                                                            .target_window = 20,
                                                            .with_browser_tab = false}));
    EXPECT_EQ(sessions_->prunes(), 1);

    EXPECT_EQ(take_requests(), std::vector<std::uint8_t>{kShow});
    const auto events = menu_events();
    ASSERT_EQ(events.size(), 1u);
    // The first open of a new host has generation 1. The session's own fields and the monitor's
    // geometry are merged into one flat object, and the overlay covers exactly the work area.
    EXPECT_EQ(dump_json_compact(events[0].payload),
              R"({"visible":true,"generation":1,"sessionId":"s1","action":"window",)"
              R"("style":{"menuFontSize":14},"root":[],"message":"m","anchorScreenX":2000,)"
              R"("anchorScreenY":100,"workAreaLeftPx":1920.0,"workAreaTopPx":0.0,)"
              R"("workAreaWidthPx":2560.0,"workAreaHeightPx":1392.0,"overlayLeftPx":1920.0,)"
              R"("overlayTopPx":0.0,"overlayWidthPx":2560.0,"overlayHeightPx":1392.0,)"
              R"("hostDpiScaleX":1.5,"hostDpiScaleY":1.5})");
    // The transition and the time of showing are not in the JSON form, so they are read from the
    // state under its lock.
    const SuperMenuAccess menu_state = host_.services->super_menu->lock();
    EXPECT_EQ(menu_state->super_menu.transition, "show");
    EXPECT_TRUE(menu_state->super_menu.shown_at.has_value());
}

TEST_F(SuperMenuTest, BrowserTabIsAskedOnlyForTheFavoriteAndSuperKinds) {
    // The unknown kind "oops" is turned into "super" before the tab decision is made, so it asks
    // for the browser tab as well.
    for (const char* kind : {"super", "favor", "text", "file", "window", "clipboard", "oops"}) {
        ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), kind, "", 0, 10));
    }
    std::vector<std::pair<std::string, bool>> asked;
    for (const auto& request : sessions_->requests()) {
        asked.emplace_back(request.kind, request.with_browser_tab);
    }
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"super", true},
                                                                {"favor", true},
                                                                {"text", false},
                                                                {"file", false},
                                                                {"window", false},
                                                                {"clipboard", false},
                                                                {"super", true}}));
}

// Closing raises the generation from 1 to 2, so an open or switch still holding 1 is out of date.
// Exactly one hide request and one event are expected, and the service is asked to close the
// session once.
TEST_F(SuperMenuTest, EndingTheShownSessionClosesTheStateOnce) {
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10));
    clear_records();

    EXPECT_TRUE(end_super_menu_session(HostSuperMenuCalls(host_), "s1"));
    EXPECT_EQ(take_requests(), std::vector<std::uint8_t>{kHide});
    const auto events = menu_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["visible"], false);
    EXPECT_EQ(events[0].payload["generation"], 2);
    EXPECT_EQ(events[0].payload["sessionId"], nullptr);
    EXPECT_EQ(sessions_->closed(), std::vector<std::string>{"s1"});

    const SuperMenuAccess menu_state = host_.services->super_menu->lock();
    const SuperMenuHostState& menu = menu_state->super_menu;
    EXPECT_EQ(menu.transition, "close");
    // Everything tied to the session is dropped and the scales return to 1.0, so nothing of the
    // old menu's geometry can show up in the next one.
    EXPECT_FALSE(menu.session || menu.anchor || menu.work_area || menu.shown_at);
    EXPECT_EQ(menu.dpi_scale_x, 1.0);
    EXPECT_EQ(menu.dpi_scale_y, 1.0);
}

TEST_F(SuperMenuTest, EndingAnotherSessionLeavesTheShownOne) {
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10));
    // A plain open replaces the shown session without closing the earlier one at the service,
    // which is why ending "s1" below can still return true. Switching the kind differs: it closes
    // the session it replaces.
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "text", "", 0,
                                10));  // s2 replaces s1 in the state
    clear_records();

    EXPECT_TRUE(
        end_super_menu_session(HostSuperMenuCalls(host_), "s1"));  // still known to the service
    EXPECT_FALSE(end_super_menu_session(HostSuperMenuCalls(host_), "nope"));
    // Ids must match in full. The generation stays at 2, the count of the two opens, because
    // ending a session that is not shown leaves the state untouched.
    EXPECT_FALSE(
        end_super_menu_session(HostSuperMenuCalls(host_), "s"));  // a prefix of the shown id
    EXPECT_TRUE(take_requests().empty());
    EXPECT_TRUE(menu_events().empty());
    EXPECT_EQ(state()["visible"], true);
    EXPECT_EQ(state()["sessionId"], "s2");
    EXPECT_EQ(state()["generation"], 2);
}

TEST_F(SuperMenuTest, HideEndsTheShownMenuOrCancelsAPendingOpen) {
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10));
    clear_records();
    hide_super_menu(HostSuperMenuCalls(host_));
    EXPECT_EQ(sessions_->closed(), std::vector<std::string>{"s1"});
    EXPECT_EQ(take_requests(), std::vector<std::uint8_t>{kHide});
    ASSERT_EQ(menu_events().size(), 1u);
    // The open gave generation 1 and the hide 2.
    EXPECT_EQ(state()["generation"], 2);

    // Nothing shown, a hotkey open pending: cancelled quietly.
    host_.services->super_menu->lock()->super_menu.opening = true;
    // Cancelling raises the generation from 2 to 3, which is what makes a worker that started
    // under the older number throw its result away. Nothing was on screen, so there is neither a
    // hide request nor an event.
    hide_super_menu(HostSuperMenuCalls(host_));
    EXPECT_FALSE(host_.services->super_menu->lock()->super_menu.opening);
    EXPECT_EQ(state()["generation"], 3);
    EXPECT_TRUE(take_requests().empty());
    EXPECT_TRUE(menu_events().empty());

    // Shown without a session id (the service gave none): closed and published.
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10));
    {
        // The guard lives only in this block, so the state is unlocked again before
        // hide_super_menu needs it.
        const SuperMenuAccess menu_state = host_.services->super_menu->lock();
        menu_state->super_menu_session_id.reset();
    }
    clear_records();
    hide_super_menu(HostSuperMenuCalls(host_));
    EXPECT_EQ(take_requests(), std::vector<std::uint8_t>{kHide});
    ASSERT_EQ(menu_events().size(), 1u);
    EXPECT_EQ(state()["visible"], false);
}

TEST_F(SuperMenuTest, EscapeReleaseClosesTheStateAndListsTheSession) {
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10));
    {
        // The release is called with the host state already locked by the caller. It closes the
        // menu state at once, but only puts the session id on a list of ended sessions, so closing
        // it at the service is left as a separate step.
        auto locked = host_.state->lock();
        release_input_routing_session(*host_.services->surfaces, *host_.services->super_menu,
                                      *locked);
        const SuperMenuAccess menu_state = host_.services->super_menu->lock();
        EXPECT_EQ(menu_state->ended_menu_sessions, std::vector<std::string>{"s1"});
        EXPECT_EQ(menu_state->super_menu.generation, 2);
        EXPECT_EQ(menu_state->super_menu.transition, "close");
    }
    EXPECT_EQ(state()["visible"], false);
    EXPECT_EQ(state()["hostDpiScaleX"], 1.0);
}

TEST_F(SuperMenuTest, AStaleOpenClosesItsSessionAndChangesNothing) {
    // The hook hides the menu in the middle of the creation, on the same thread. The open began as
    // generation 1 and the hide makes it 2, so the finished session no longer fits and is closed
    // instead of installed.
    sessions_->run_during_create(
        [](const HostCore& host) { hide_super_menu(HostSuperMenuCalls(host)); });
    const auto opened = open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10);
    // A stale open is not an error for its caller: the built session is still returned, although
    // it has already been closed.
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)["sessionId"], "s1");
    EXPECT_EQ(sessions_->closed(), std::vector<std::string>{"s1"});
    EXPECT_TRUE(sessions_->live().empty());
    EXPECT_TRUE(take_requests().empty());
    EXPECT_TRUE(menu_events().empty());
    EXPECT_EQ(state()["visible"], false);
    EXPECT_EQ(state()["generation"], 2);
}

TEST_F(SuperMenuTest, OpenWithoutTargetTakesTheNewestExternalWindow) {
    struct Case {
        const char* name;
        std::vector<platform::WindowId> focused;  // oldest first
        WindowHandle source;
        WindowHandle expected;
    };
    // A target of 0 asks for the most recently focused window that is neither this program's own
    // nor the source. With 10, 20 and 30 focused in that order, 30 is the history window and 20 is
    // taken; with 20 as the source, 10 is left. If none fits, the request carries 0.
    const Case cases[] = {
        {"the history window is skipped", {10, 20, 30}, 0, 20},
        {"the source is skipped", {10, 20}, 20, 10},
        {"only windows of this process", {30}, 0, 0},
        {"nothing focused yet", {}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new tracker for each case, so windows focused in an earlier case cannot be picked.
        host_.foreground = std::make_shared<ForegroundTracker>();
        for (const platform::WindowId window : c.focused) {
            host_.foreground->remember_foreground_window(window);
        }
        ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", c.source, 0)) << c.name;
        EXPECT_EQ(sessions_->requests().back().target_window, c.expected) << c.name;
        EXPECT_EQ(sessions_->requests().back().source_window, c.source) << c.name;
    }
}

TEST_F(SuperMenuTest, WithoutTheMenuServiceNothingOpens) {
    test::replace_service(host_, &HostServices::menu_sessions,
                          std::make_shared<const UnavailableMenuSessions>());
    // The failure reaches the caller as the service's own text, and the state stays hidden without
    // a pending mark or a show request.
    const auto opened = open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 10);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Building a menu is not available in this process.");
    EXPECT_EQ(state()["visible"], false);
    EXPECT_FALSE(host_.services->super_menu->lock()->super_menu.opening);
    EXPECT_TRUE(take_requests().empty());

    // The hotkey's worker fails the same way and takes its opening mark back.
    ASSERT_TRUE(request_super_menu(share_host_super_menu_calls(host_), SuperMenuDesktop{}));
    // The request itself succeeds because it only starts the worker; the failure happens later on
    // that thread. The mark has to be polled, and if it stayed set, the state would go on claiming
    // that an open is pending.
    EXPECT_TRUE(
        poll_until([this] { return !host_.services->super_menu->lock()->super_menu.opening; }));
    EXPECT_EQ(state()["visible"], false);
    EXPECT_TRUE(take_requests().empty());
}

// --- Switching the kind ---

TEST_F(SuperMenuTest, SwitchReplacesTheShownSessionOverTheSameTarget) {
    // The switch is given no target window: the 20 expected in the second request is carried over
    // from this open, while the source 30 is the switch's own argument.
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 20));
    const auto switched = switch_super_menu_kind(HostSuperMenuCalls(host_), "s1", 1, "Text", 30);
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_EQ((*switched)["sessionId"], "s2");
    EXPECT_EQ(sessions_->requests().back(), (MenuSessionRequest{.kind = "text",
                                                                .roots = "",
                                                                .source_window = 30,
                                                                .target_window = 20,
                                                                .with_browser_tab = false}));
    // Only "s2" is left, so the replaced session was closed at the service and not merely dropped
    // from the state.
    EXPECT_EQ(sessions_->live(), std::vector<std::string>{"s2"});
    EXPECT_EQ(state()["sessionId"], "s2");
    EXPECT_EQ(state()["generation"], 2);
}

TEST_F(SuperMenuTest, SwitchRefusesAMenuThatIsNoLongerShown) {
    ASSERT_TRUE(open_super_menu(HostSuperMenuCalls(host_), "super", "", 0, 20));
    struct Case {
        const char* name;
        std::string id;
        std::int32_t generation;
    };
    // The shown menu is "s1" at generation 1, and both must match: the same id with 0 or 2 is
    // refused, and so is another id with the right number.
    const Case cases[] = {
        {"older generation", "s1", 0},
        {"newer generation", "s1", 2},
        {"other session", "s0", 1},
    };
    for (const Case& c : cases) {
        const auto switched =
            switch_super_menu_kind(HostSuperMenuCalls(host_), c.id, c.generation, "text", 0);
        ASSERT_FALSE(switched) << c.name;
        EXPECT_EQ(switched.error(), kMenuSessionEndedText) << c.name;
    }
    hide_super_menu(HostSuperMenuCalls(host_));
    // Hiding has raised the generation to 2, so the number passed here is the current one; the
    // switch is refused because no menu is shown any more.
    const auto hidden = switch_super_menu_kind(HostSuperMenuCalls(host_), "s1", 2, "text", 0);
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), kMenuSessionEndedText);
    // Still only the request of the first open: the refusal comes before a new session is built,
    // so there is nothing to clean up.
    EXPECT_EQ(sessions_->requests().size(), 1u);
    EXPECT_EQ(state()["generation"], 2);
}

// --- The hotkey ---

TEST_F(SuperMenuTest, HotkeyOpensOnItsOwnThreadOverTheApplicationInFront) {
    struct Case {
        const char* name;
        platform::WindowId foreground;
        bool headless;
        WindowHandle expected;
    };
    // The window in front is used only when it belongs to another program. For window 30, for no
    // window, or when headless, the last external window recorded in the input routing is taken,
    // here 20. The headless case must stay last, because the loop never turns that mode off again.
    const Case cases[] = {
        {"another program's window", 10, false, 10},
        {"this program's window", 30, false, 20},
        {"no window in front", 0, false, 20},
        {"headless: the foreground is not asked", 10, true, 20},
    };
    for (const Case& c : cases) {
        desktop_.set_foreground(c.foreground);
        if (c.headless) {
            host_.process_mode->set_headless();
        }
        host_.state->lock()->input_routing.last_external_window = 20;
        const std::size_t before = sessions_->requests().size();
        // Menus from earlier cases stay open, so being visible proves nothing here. Waiting for
        // the next id, "s1" to "s4" over the four cases, shows that this case's worker has
        // installed its session.
        const std::string next_id = "s" + std::to_string(before + 1);

        ASSERT_TRUE(request_super_menu(share_host_super_menu_calls(host_), SuperMenuDesktop{}))
            << c.name;
        ASSERT_TRUE(poll_until([this, &next_id] { return state()["sessionId"] == next_id; }))
            << c.name;
        ASSERT_EQ(sessions_->requests().size(), before + 1) << c.name;
        EXPECT_EQ(sessions_->requests().back(), (MenuSessionRequest{.kind = "super",
                                                                    .roots = "",
                                                                    .source_window = 0,
                                                                    .target_window = c.expected,
                                                                    .with_browser_tab = true}))
            << c.name;
        // Checked without polling: the opening mark must already be gone once the new session can
        // be seen in the state.
        EXPECT_FALSE(host_.services->super_menu->lock()->super_menu.opening) << c.name;
    }
}

TEST_F(SuperMenuTest, HidingWhileTheWorkerBuildsDiscardsItsSession) {
    // Must come before the request, or the worker could finish building before the hide.
    sessions_->hold(true);
    ASSERT_TRUE(request_super_menu(share_host_super_menu_calls(host_), SuperMenuDesktop{}));
    EXPECT_TRUE(host_.services->super_menu->lock()->super_menu.opening);
    // Waits until the worker is inside the creation. If the hide came before that, the worker
    // could find its generation outdated and build nothing, and the later wait for a closed
    // session would fail.
    ASSERT_TRUE(sessions_->wait_for([this] { return sessions_->request_count_unlocked() == 1; }));

    hide_super_menu(HostSuperMenuCalls(host_));
    EXPECT_FALSE(host_.services->super_menu->lock()->super_menu.opening);
    sessions_->hold(false);
    // Waits for the close because the state cannot signal the end: it is hidden before and after
    // the worker discards its session.
    ASSERT_TRUE(sessions_->wait_for([this] { return sessions_->closed_count_unlocked() == 1; }));

    EXPECT_EQ(sessions_->closed(), std::vector<std::string>{"s1"});
    EXPECT_EQ(state()["visible"], false);
    EXPECT_EQ(state()["generation"], 2);
    EXPECT_TRUE(take_requests().empty());
    EXPECT_TRUE(menu_events().empty());
}

TEST_F(SuperMenuTest, ASecondPressMakesTheFirstWorkerStopOrDiscard) {
    // The first press's worker starting after the second press: it builds nothing.
    host_.services->super_menu->lock()->super_menu.generation = 5;
    // Runs the worker's function directly on the test's thread. Its generation 4 is behind the
    // state's 5, so it returns false before asking the service for a session.
    EXPECT_FALSE(run_super_menu_open(
        {.host = share_host_super_menu_calls(host_), .target = 10, .generation = 4}));
    EXPECT_TRUE(sessions_->requests().empty());

    // The first worker already building when the second press comes: only the second shows.
    sessions_->hold(true);
    ASSERT_TRUE(request_super_menu(share_host_super_menu_calls(host_), SuperMenuDesktop{}));
    ASSERT_TRUE(sessions_->wait_for([this] { return sessions_->request_count_unlocked() == 1; }));
    // The two presses take generations 6 and 7. Both workers are held inside the creation, so the
    // first one finds itself outdated only after its session is built.
    ASSERT_TRUE(request_super_menu(share_host_super_menu_calls(host_), SuperMenuDesktop{}));
    ASSERT_TRUE(sessions_->wait_for([this] { return sessions_->request_count_unlocked() == 2; }));
    sessions_->hold(false);
    // Once released, the workers may finish in either order, so both results are awaited: one
    // session closed and one menu visible.
    ASSERT_TRUE(poll_until(
        [this] { return sessions_->closed().size() == 1 && state()["visible"] == true; }));
    const std::string shown = state()["sessionId"];
    EXPECT_EQ(sessions_->live(), std::vector<std::string>{shown});
    // Discarding the first session does not raise the generation, so it stays at the second
    // press's 7, and exactly one show request was pushed.
    EXPECT_EQ(state()["generation"], 7);
    EXPECT_EQ(take_requests(), std::vector<std::uint8_t>{kShow});
}

// --- The seams ---

TEST_F(SuperMenuTest, SeamsReachTheSuperMenu) {
    // The host-facing object must lead to the same open as the direct calls: the kind arrives at
    // the service and the state becomes visible.
    ASSERT_TRUE(HostSuperMenus{}.open_super_menu(host_, "bookmarks", "x", 0, 10));
    EXPECT_EQ(sessions_->requests().back().kind, "bookmarks");
    EXPECT_EQ(state()["visible"], true);

    // Wraps another dismissals object. Hiding the menu is handled here, while ending the
    // quick-paste session goes to the wrapped object, whose error text comes back unchanged.
    const SuperMenuDismissals dismissals(std::make_shared<const UnavailableSurfaceDismissals>());
    ASSERT_TRUE(dismissals.hide_super_menu(host_));
    EXPECT_EQ(state()["visible"], false);
    const auto quick_paste = dismissals.finish_quick_paste_session(host_, true, false);
    ASSERT_FALSE(quick_paste);
    EXPECT_EQ(quick_paste.error(),
              "Ending the quick-paste session is not available in this process.");
}

TEST(SuperMenuKind, NormalizesToAKnownKind) {
    // Surrounding white space is removed, including the wide space U+3000, and case is ignored;
    // the rest must match a known kind exactly. So "windows" does not count as "window", the inner
    // space in "te xt" is not removed, and these, like an empty text, become "super".
    const std::pair<const char*, const char*> cases[] = {
        {"text", "text"},           {" File\t", "file"},  {"FAVOR", "favor"},
        {"window", "window"},       {"Reopen", "reopen"}, {"bookmarks ", "bookmarks"},
        {"clipboard", "clipboard"}, {"super", "super"},   {"", "super"},
        {"windows", "super"},       {"te xt", "super"},   {"\u3000text\u3000", "text"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize_menu_kind(input), expected) << input;
    }
}

}  // namespace
}  // namespace qm

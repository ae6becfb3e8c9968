// The sequential-paste preview panel as the history window holds it: opened through its opener
// over a host whose history window owns input routing under the menu's lease, its rows from the
// router's preview over a real store, its Start arming the host's queue, its keys, the session
// going stale under it, its placement rule, row texts and scrollbar, and pictures of it.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/input/keyboard_sessions/sequential_paste_keyboard_state.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_queue.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/history/history_test_support.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/sequential_paste_preview/sequential_paste_panel.h"
#include "ui/history/menu_dispatch.h"
#include "uikit/div.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

// The rows a test hands the panel in place of the host's preview.
using SequentialPasteRows = std::function<Expected<Json, std::string>(const Json&)>;

// The host's panel operations with the rows coming from `rows`; everything else is the host's.
class RowsOverHost final : public SequentialPastePanelHost {
public:
    // Tests pass a callable that holds something: preview_items() calls rows_ without a check, and
    // open_panel() builds this wrapper only when its rows argument is set.
    RowsOverHost(std::shared_ptr<const SequentialPastePanelHost> host, SequentialPasteRows rows)
        : host_(std::move(host)), rows_(std::move(rows)) {}

    Expected<SequentialPastePreviewSession, std::string> open_session(std::uint64_t lease) const override {
        return host_->open_session(lease);
    }
    bool session_valid(const SequentialPastePreviewSession& session) const override {
        return host_->session_valid(session);
    }
    // The one operation that does not reach host_. The ids in the request need not exist in the
    // store, so a test can make the preview fail or return malformed rows without preparing any
    // clips.
    Expected<Json, std::string> preview_items(const Json& request) const override {
        return rows_(request);
    }
    // Arming still goes to the host with the session the host itself opened, so a test with
    // made-up rows exercises the real session checks.
    Expected<Json, std::string> arm(const Json& request,
                                    const SequentialPastePreviewSession& session) const override {
        return host_->arm(request, session);
    }
    bool confirm_armed(const SequentialPastePreviewSession& session, const Json& report) const override {
        return host_->confirm_armed(session, report);
    }
    void release_route(std::uint64_t lease) const override { host_->release_route(lease); }
    Expected<SequentialPasteKeyCaptureHandle, std::string> start_key_capture(
        const SequentialPastePreviewSession& session, const SequentialPasteKeyCaptureRequest& request) const override {
        return host_->start_key_capture(session, request);
    }
    void end_key_capture(const SequentialPasteKeyCaptureHandle& handle) const override {
        host_->end_key_capture(handle);
    }
    bool accept_key_event(const SequentialPasteKeyCaptureHandle& handle, const SequentialPastePreviewSession& session,
                          const SequentialPastePreviewKeyEvent& event) const override {
        return host_->accept_key_event(handle, session, event);
    }
    std::vector<SequentialPastePreviewKeyEvent> take_key_events(std::size_t limit) const override {
        return host_->take_key_events(limit);
    }

private:
    // Shared ownership keeps the wrapped host alive for as long as the opener or a panel holds
    // this wrapper.
    std::shared_ptr<const SequentialPastePanelHost> host_;
    SequentialPasteRows rows_;
};

// A made-up handle. SetUp() writes it both as the history window and as the window that owns the
// route, so the two agree when a session is opened.
constexpr WindowHandle kSequentialPasteHistoryWindow = 0x100;
// The same number has to stand in the route's owner token and in the request's nativeMenuLease.
// With the route at 8 and the request at 7, the panel opens without a session and shows the stale
// text.
constexpr std::uint64_t kSequentialPasteLease = 7;

// What the opener's end callback heard.
struct HeardEnds {
    // Kept in order of arrival together with the report that came with each end, so a test can
    // check both that the panel ended once and what it reported.
    std::vector<std::pair<SequentialPastePreviewEnd, Json>> ends;
};

// The window's side: holds the open panel, draws it and hands it the keys, as the history
// window does.
struct SequentialPasteHolder {
    // Null until open_panel() stores the opened panel. Nothing here clears it when the panel ends,
    // which is why state() can still be read after Start, Escape or Cancel.
    std::shared_ptr<SequentialPastePreviewPanel> panel;

    // The panel stays a child of the root after it has ended. The tests that look for
    // fifo-preview-panel after an end therefore check that the panel itself draws nothing once
    // closed.
    uikit::AnyElement render(Window&, Context<SequentialPasteHolder>& cx) {
        uikit::Div root = uikit::div();
        root.id("fifo-holder").size_full().relative();
        // The panel's return value decides whether the key stops here. A key it does not take,
        // such as Shift+Enter, goes on to whatever else listens.
        root.on_key_down(cx.listener([](SequentialPasteHolder& h, const uikit::KeyDownEvent& event, Window& w,
                                        Context<SequentialPasteHolder>& hcx) {
            if (h.panel && h.panel->sequential_paste_key_down(event, w, hcx.app()))
                w.stop_propagation();
        }));
        // Releases must be passed on as well as presses, because Space acts when it comes up.
        // Without this handler a Space press would be recorded and never carried out.
        root.on_key_up(cx.listener(
            [](SequentialPasteHolder& h, const uikit::KeyUpEvent& event, Window& w, Context<SequentialPasteHolder>& hcx) {
                if (h.panel && h.panel->sequential_paste_key_up(event, w, hcx.app()))
                    w.stop_propagation();
            }));
        if (panel)
            root.child(panel->render_sequential_paste_preview());
        return uikit::AnyElement(std::move(root));
    }
};

// Sets up a host in which the history window already owns the route under the lease, then opens
// one panel per open_panel() call. The usual order in a test is add clips, open_panel(),
// wait_loaded(), act, wait_for_end(), and then look at heard_, the queue and the route.
class SequentialPastePreviewPanelTest : public history_test::ListWindowTest<SequentialPasteHolder> {
protected:
    // Some tests call this again between cases. An ended panel gives the route back, so the owner
    // fields have to be written anew before another session can open. The clips in the store are
    // left alone.
    void SetUp() override {
        ListWindowTest::SetUp();
        // The lock lasts until the end of this function. A derived SetUp() can take it again once
        // this one has returned, but not before.
        auto state = host_.core.state->lock();
        state->history_window = kSequentialPasteHistoryWindow;
        state->history_window_active = true;
        state->history_surface_live = true;
        InputRoutingState& r = state->input_routing;
        r.history_window_visible = true;
        // Surface, token and window together describe the owner of the route. A different token
        // alone is enough for a session to be refused at opening.
        r.route_owner_surface = "clipboard";
        r.route_owner_token = kSequentialPasteLease;
        r.route_owner_window = kSequentialPasteHistoryWindow;
    }

    // Returns the id so that callers can collect it for a request. The times rise by one second
    // per clip: the first gets 1714550950, the second 1714550951.
    std::string add(std::string id, std::string text) {
        ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = std::move(text);
        // Each clip is newer than the one added before it.
        record.create_time = Instant{1714550950 + added_++, 0};
        // With both times equal the clips sort the same way whichever of the two is compared.
        record.update_time = record.create_time;
        host_.insert(record);
        return record.id;
    }

    // Takes the ids as the history list shows them, newest first, and they must not be empty
    // because front() is read. For {"c", "b", "a"} the end item is "c", and the host's preview
    // answers with the rows a, b, c.
    static Json request_for(std::vector<std::string> ids) {
        Json request = Json::object();
        request["ids"] = Json(ids);
        request["endId"] = ids.front();
        request["nativeMenuLease"] = kSequentialPasteLease;
        // The same ids again: the whole selection counts as visible in the list.
        request["visibleIds"] = Json(ids);
        // The anchor in window pixels. In a 360 by 560 window the panel fits there without being
        // moved, so the picture test expects its corner at exactly 20, 60.
        request["x"] = 20;
        request["y"] = 60;
        return request;
    }

    // Opens the panel through its opener in a window of `size`.
    // Without `rows` the panel's rows are the host's preview.
    void open_panel(Json request, SequentialPasteRows rows = {}, bool dark = false,
                    uikit::Size size = {360, 560}) {
        uikit::WindowOptions options;
        options.centered_size = size;
        // The window stays hidden and takes no focus, so the tests draw and send events to it
        // without disturbing the desktop they run on.
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<SequentialPasteHolder>(options, [](Window&, uikit::App& app) {
            return app.make<SequentialPasteHolder>([](Context<SequentialPasteHolder>&) { return SequentialPasteHolder{}; });
        });
        // A failed ASSERT leaves this function only and the calling test goes on. Callers that
        // must stop wrap the call in ASSERT_NO_FATAL_FAILURE, as the capture tests do with
        // open_captured().
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // Each call replaces window_, so state(), element() and the key helpers work on the panel
        // opened last.
        window_ = *opened;
        std::shared_ptr<const SequentialPastePanelHost> host = core_sequential_paste_panel_host(host_.core);
        // The wrapper takes over the real host instead of replacing it, so sessions, arming and
        // key capture behave the same with or without canned rows.
        if (rows)
            host = std::make_shared<const RowsOverHost>(std::move(host), std::move(rows));
        auto opener = sequential_paste_panel_opener(std::move(host));
        with_root([&](SequentialPasteHolder& holder, Window& w, Context<SequentialPasteHolder>& cx) {
            // The end callback holds its own reference to the HeardEnds list rather than the
            // fixture, so an end reported late still finds a live list to write to.
            SequentialPastePreviewRequest r{
                .params = std::move(request),
                .tokens = tokens_,
                .dark = dark,
                .on_end = [heard = heard_](SequentialPastePreviewEnd end, const Json& result,
                                           uikit::App&) { heard->ends.emplace_back(end, result); },
            };
            auto panel = opener->open_sequential_paste_preview(std::move(r), w, cx.app());
            // Inside the lambda this returns from the lambda alone. On failure holder.panel keeps
            // its old value and the draw below still runs.
            ASSERT_TRUE(panel.has_value()) << panel.error();
            holder.panel = *panel;
            // The holder was changed outside its own event handlers, so it has to be marked for
            // another render or the new panel would not appear.
            cx.notify();
        });
        // Elements get their bounds from a draw. Without one, centre() and element() would find
        // nothing of the panel right after opening.
        draw();
    }

    // The rows arrive through a foreground task, so the loop runs until the loading flag clears.
    // The draw afterwards lays out the rows, which a test may click straight away. The result is
    // false when loading did not finish.
    bool wait_loaded() {
        const bool done = app_.foreground().run_until([&] { return !state().loading; });
        draw();
        return done;
    }

    // The panel entity behind the opened preview.
    uikit::Entity<SequentialPastePanel> entity() {
        // The preview interface hands out only an element, so the entity is reached by rendering
        // that element and looking at the view inside it. The element is used for nothing else and
        // is not drawn.
        auto found = with_root([&](SequentialPasteHolder& holder, Window&, Context<SequentialPasteHolder>&) {
            uikit::AnyElement element = holder.panel->render_sequential_paste_preview();
            // The pointer form of dynamic_cast gives null for an element of another type, which is
            // then reported as a failed expectation instead of an exception.
            const auto* view = dynamic_cast<const uikit::AnyView*>(element.get());
            EXPECT_TRUE(view != nullptr);
            return view ? view->downcast<SequentialPastePanel>() : std::nullopt;
        });
        EXPECT_TRUE(found.has_value());
        return *found;
    }
    // Runs fn on the panel inside its update (the tests' way to move its focus).
    template <class F>
    auto with_panel(F&& fn) {
        // Fetched before with_root() is entered, because entity() goes through with_root() on the
        // same holder itself and would otherwise nest one update in another.
        uikit::Entity<SequentialPastePanel> panel = entity();
        return with_root([&](SequentialPasteHolder&, Window& w, Context<SequentialPasteHolder>& cx) {
            return panel.update(
                cx.app(), [&](SequentialPastePanel& p, Context<SequentialPastePanel>& pcx) { return fn(p, w, pcx); });
        });
    }
    // Looks the panel up on every call, so each assertion sees the state the last action left
    // behind.
    const SequentialPastePanel& state() { return entity().read(app_); }

    // The middle of the element in window coordinates: a box starting at 20 and 280 wide gives x =
    // 160. An id that is not on screen fails the test and yields a default point, so the missing
    // bounds are not read.
    uikit::Point centre(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        if (!found)
            return {};
        return {found->bounds.origin.x + found->bounds.size.width / 2,
                found->bounds.origin.y + found->bounds.size.height / 2};
    }

    // Any recorded end satisfies this, including one from an earlier case. Tests that loop over
    // cases clear heard_->ends first, otherwise the wait would return at once.
    bool wait_for_end() {
        return app_.foreground().run_until([&] { return !heard_->ends.empty(); });
    }

    // at() throws for a row without an id, so this is meant for previews that loaded properly. The
    // bad-reply tests look at state().rows directly.
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const Json& row : state().rows)
            ids.push_back(row.at("id").get<std::string>());
        return ids;
    }

    // Read from the host's service rather than from the panel, so it shows what was really armed.
    // Its queue has no value as long as nothing has been armed.
    SequentialPasteSession sequential_paste() { return read_sequential_paste_session(*host_.core.services->sequential_paste); }
    // Empty once the route has been given back. The owner is copied out while the state lock is
    // held.
    std::optional<std::string> route_owner() {
        return host_.core.state->lock()->input_routing.route_owner_surface;
    }

    // Writes the current frame as a PNG into the test directory for looking at. The test checks
    // that the file was saved and does not compare its contents with anything.
    void save_picture(const std::string& name) {
        const uikit::RgbaImage image =
            window_.any()
                .update(app_, [](Window& w, uikit::App&) { return w.render_to_image(); })
                .value();
        const auto path = history_test::history_test_dir() / name;
        EXPECT_TRUE(image.save_png(path.string()).has_value()) << path;
    }

    // Sends a release on its own, so that something can happen between Space going down and coming
    // up. Modifiers come from the text: "ctrl-space" is a release of Space with Ctrl held.
    bool key_up(std::string_view keys) {
        auto keystroke = uikit::parse_keystroke(keys);
        EXPECT_TRUE(keystroke.has_value());
        return send(uikit::KeyUpEvent{*keystroke});
    }

    test::ClipItemTestHost host_;
    // Shared with the end callback of every panel the test opens, so the ends of successive panels
    // land in one list.
    std::shared_ptr<HeardEnds> heard_ = std::make_shared<HeardEnds>();
    // Counts over the whole test and is not reset by SetUp(), so clips added later are still newer
    // than all earlier ones.
    std::int64_t added_ = 0;
};

// The full way through with the real preview: rows load oldest first, a click moves the start, and
// Start arms from there to the end. The queue is checked in the panel, in the reported result and
// in the host, since agreement of the first two would not prove that the host took it.
TEST_F(SequentialPastePreviewPanelTest, StartArmsTheHostWithTheRowsFromTheSelectedOne) {
    add("a", "first text");
    add("b", "second text");
    add("c", "third text");
    const std::vector<std::string> ids = {"c", "b", "a"};
    open_panel(request_for(ids));
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(state().rows.size(), 3u);
    EXPECT_FALSE(state().error);
    const std::vector<std::string> rows = row_ids();
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c"}));  // oldest first, the chosen last
    EXPECT_TRUE(element("fifo-row-end"));

    // A click on the second row skips the first; Start arms the rest in row order.
    press_at(centre("fifo-row.1"));
    EXPECT_EQ(state().selected_start, 1u);
    // The start is an index into the rows. With a, b, c and index 1 the ids from there on are b
    // and c, and a is left out of the queue.
    EXPECT_EQ(sequential_paste_start_ids(state()), (std::vector<std::string>{rows[1], rows[2]}));
    press_at(centre("fifo-start"));
    ASSERT_TRUE(wait_for_end());
    ASSERT_EQ(heard_->ends.size(), 1u);
    EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Armed);
    EXPECT_EQ(heard_->ends[0].second.at("remainingIds"), Json::array({rows[1], rows[2]}));
    EXPECT_EQ(sequential_paste().queue, (std::vector<std::string>{rows[1], rows[2]}));
    EXPECT_FALSE(state().open);
    draw();
    EXPECT_FALSE(element("fifo-preview-panel"));
    // Arming took the history window out of routing.
    EXPECT_EQ(route_owner(), std::nullopt);
}

// Three presses of Down over three rows go 0, 1, 2 and stay at 2. The end item is always part of
// the queue, so the shortest one that can be armed from this list is {"c"}.
TEST_F(SequentialPastePreviewPanelTest, SelectingTheLastRowArmsTheEndItemAlone) {
    add("a", "first");
    add("b", "second");
    add("c", "third");
    const std::vector<std::string> ids = {"c", "b", "a"};
    open_panel(request_for(ids));
    ASSERT_TRUE(wait_loaded());
    press("up");  // already at the first row: stays
    // The selection does not wrap round: Up on the first row would otherwise land on index 2 and
    // the following presses would count from there.
    EXPECT_EQ(state().selected_start, 0u);
    press("down");
    press("down");
    press("down");  // the last row: stays
    EXPECT_EQ(state().selected_start, 2u);
    // Focus followed the selected row; Enter on a row selects it, Enter on Start arms.
    press("tab");  // from the last row to Start
    press("enter");
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Armed);
    EXPECT_EQ(sequential_paste().queue, (std::vector<std::string>{"c"}));
}

// A session is tied to the clipboard as it was at opening. When it no longer holds, the panel ends
// as Closed rather than Armed or Dismissed, leaves no queue and still gives the route back.
TEST_F(SequentialPastePreviewPanelTest, ACopyMeanwhileMakesTheSessionStaleAndStartArmsNothing) {
    add("a", "first");
    add("b", "second");
    const std::vector<std::string> ids = {"b", "a"};
    open_panel(request_for(ids));
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(state().rows.size(), 2u);
    // Another process copies after the rows have loaded. The rows on screen do not change, and it
    // is pressing Start that brings the stale session to light.
    host_.desktop.clipboard().copy_from(9999, {{.format = "UTF8_STRING", .bytes = "other"}});
    press_at(centre("fifo-start"));
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Closed);
    EXPECT_FALSE(state().open);
    EXPECT_FALSE(sequential_paste().queue);
    // The lease's route went back.
    EXPECT_EQ(route_owner(), std::nullopt);
}

// The three ways out by the user must give the same result: ended as Dismissed, no queue, route
// given back. Closed is the separate end for a session that had already gone.
TEST_F(SequentialPastePreviewPanelTest, EscapeAndCancelDismissWhileTheSessionHolds) {
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"escape", [this] { press("escape"); }},
        {"cancel", [this] { press_at(centre("fifo-cancel")); }},
        {"outside",
         [this] {
             // The panel's corner is at 20, 60, so this point lies outside it to the upper left.
             press_at({2, 2});
         }},
    };
    add("a", "first");
    add("b", "second");
    const std::vector<std::string> ids = {"b", "a"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the wait below, which would otherwise be satisfied by the end of the
        // previous case.
        heard_->ends.clear();
        SetUp();  // the route again
        open_panel(request_for(ids));
        ASSERT_TRUE(wait_loaded());
        c.leave();
        ASSERT_TRUE(wait_for_end());
        EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Dismissed);
        EXPECT_FALSE(state().open);
        EXPECT_FALSE(sequential_paste().queue);
        EXPECT_EQ(route_owner(), std::nullopt);
    }
}

// A preview is taken as a whole or not at all: one blank id among good rows leaves no rows, since
// a partial queue would paste something other than what was chosen. The panel stays open with its
// error and a retry, and a message from the host is shown as it came.
TEST_F(SequentialPastePreviewPanelTest, BadPreviewsShowTheirErrorAndKeepNothingToStart) {
    struct Case {
        const char* name;
        Expected<Json, std::string> reply;
        std::string error;
    };
    const Case cases[] = {
        {"empty", Json::array(), "No items available for sequential paste"},
        {"blank id", Json::array({Json{{"id", "a"}}, Json{{"id", "  "}}}),
         "Unable to preview the paste queue"},
        {"not an array", Json{{"rows", 1}}, "Unable to preview the paste queue"},
        {"a row without id", Json::array({Json{{"title", "x"}}}),
         "Unable to preview the paste queue"},
        {"host error", std::unexpected(std::string("Store is busy.")), "Store is busy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No clips were added for these ids. The canned reply answers in place of the store, and
        // it is copied into the function, so a repeated request would get the same answer.
        open_panel(request_for({"a", "b"}), [reply = c.reply](const Json&) { return reply; });
        ASSERT_TRUE(wait_loaded());
        EXPECT_TRUE(state().open);
        EXPECT_EQ(state().error, c.error);
        EXPECT_TRUE(state().rows.empty());
        // No value here means that there is nothing to start, which is different from a list that
        // happens to be short.
        EXPECT_FALSE(sequential_paste_start_ids(state()));
        EXPECT_TRUE(element("fifo-preview-error"));
        EXPECT_TRUE(element("fifo-retry"));
        save_picture(std::string("fifo-preview-error-") + c.name + ".png");
    }
}

// The lease must be a non-negative whole number. The string "7" is refused although 7 is the very
// lease that owns the route, so the type counts as well as the value. A null entry in the table
// stands for leaving the key out.
TEST_F(SequentialPastePreviewPanelTest, ARequestWithoutAUsableLeaseShowsTheMissingLease) {
    const Json leases[] = {Json(), Json(-1), Json(1.5), Json("7")};
    for (const Json& lease : leases) {
        SCOPED_TRACE(lease.dump());
        Json request = request_for({"a", "b"});
        if (lease.is_null())
            request.erase("nativeMenuLease");
        else
            request["nativeMenuLease"] = lease;
        open_panel(std::move(request));
        // Checked without waiting: the error is set while the panel opens, and no rows are
        // requested without a lease.
        EXPECT_FALSE(state().loading);
        EXPECT_EQ(state().error, "Missing FIFO preview lease.");
        EXPECT_FALSE(state().session);
        // Tab closes a panel without a session; Escape there is the cancel without a dismissal.
        heard_->ends.clear();
        press("tab");
        ASSERT_TRUE(wait_for_end());
        // Closed and not Dismissed, because there was no session that could have been dismissed.
        EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Closed);
    }
}

// The lease is well formed here but belongs to somebody else: the request says 7 and the route
// says 8. The panel still opens, without a session, and its text follows the process language.
TEST_F(SequentialPastePreviewPanelTest, ASessionThatDoesNotMatchAtOpenIsRefusedWithTheStaleText) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The lock is a temporary that ends with this statement, so opening the panel can take it
    // again.
    host_.core.state->lock()->input_routing.route_owner_token = kSequentialPasteLease + 1;  // another lease
    open_panel(request_for({"a", "b"}));
    EXPECT_EQ(state().error, "连续粘贴预览会话已失效，请重新选择队列。");
    EXPECT_FALSE(state().session);
}

// Space takes two steps: going down remembers the target, coming up acts only if the same target
// still has the focus and no modifier is held. This keeps a press begun on one button from setting
// off another.
TEST_F(SequentialPastePreviewPanelTest, SpaceActsOnTheTargetItWasPressedOn) {
    add("a", "first");
    add("b", "second");
    add("c", "third");
    const std::vector<std::string> ids = {"c", "b", "a"};
    open_panel(request_for(ids));
    ASSERT_TRUE(wait_loaded());
    with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) {
        focus_sequential_paste_target(p, {SequentialPasteTargetKind::Start, 0}, w);
    });
    draw();
    // Space down on Start, focus to Cancel, Space up: nothing.
    press("space");
    with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) {
        focus_sequential_paste_target(p, {SequentialPasteTargetKind::Cancel, 0}, w);
    });
    draw();
    // The release is still taken by the panel although it does nothing, so it does not pass on to
    // what lies behind.
    EXPECT_TRUE(key_up("space"));
    EXPECT_TRUE(heard_->ends.empty());
    EXPECT_TRUE(state().open);
    // Space on row 2 selects it on release; with Ctrl held the release does nothing.
    with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) {
        focus_sequential_paste_target(p, {SequentialPasteTargetKind::Row, 2}, w);
    });
    draw();
    press("space");
    EXPECT_TRUE(key_up("ctrl-space"));
    EXPECT_EQ(state().selected_start, 0u);
    // Starts over with a new press, because the release with Ctrl belonged to the earlier one.
    // This time the plain release moves the selection from 0 to 2.
    press("space");
    EXPECT_TRUE(key_up("space"));
    EXPECT_EQ(state().selected_start, 2u);
    // Shift+Enter and Ctrl+Space are not the panel's.
    EXPECT_FALSE(with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>& cx) {
        // Calls the handler directly so that the panel's own answer is seen, without the window's
        // routing in between. False means that the key is left to others.
        return handle_sequential_paste_key_down(p, uikit::KeyDownEvent{*uikit::parse_keystroke("shift-enter")},
                                    w, cx);
    }));
    EXPECT_FALSE(with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>& cx) {
        return handle_sequential_paste_key_down(p, uikit::KeyDownEvent{*uikit::parse_keystroke("ctrl-space")},
                                    w, cx);
    }));
    // The keyboard snapshot lists the stops in tab order.
    const auto snapshot = with_panel(
        [](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) { return sequential_paste_keyboard_snapshot(p, w); });
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->focus, (SequentialPasteTarget{SequentialPasteTargetKind::Row, 2}));
    // Three rows and two buttons make five stops. The index tells rows apart and is 0 for Start
    // and Cancel, so comparing targets works the same for all of them.
    EXPECT_EQ(snapshot->stops, (std::vector<SequentialPasteTarget>{{SequentialPasteTargetKind::Row, 0},
                                                        {SequentialPasteTargetKind::Row, 1},
                                                        {SequentialPasteTargetKind::Row, 2},
                                                        {SequentialPasteTargetKind::Start, 0},
                                                        {SequentialPasteTargetKind::Cancel, 0}}));
    EXPECT_EQ(snapshot->selected_start, 2u);
}

// The meaning of Enter depends on the focus: on a row it selects that row, on the panel itself it
// starts from the current selection.
TEST_F(SequentialPastePreviewPanelTest, EnterOnThePanelItselfStarts) {
    add("a", "first");
    add("b", "second");
    const std::vector<std::string> ids = {"b", "a"};
    open_panel(request_for(ids));
    ASSERT_TRUE(wait_loaded());
    // The panel's own focus handle is not one of the Tab stops, so the test sets it directly.
    with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) { p.panel_focus.focus(w); });
    draw();
    press("space");  // nothing to do on the panel itself
    EXPECT_TRUE(key_up("space"));
    EXPECT_TRUE(heard_->ends.empty());
    press("enter");
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Armed);
    // The selection was not moved, so it is still 0 and both rows are armed.
    EXPECT_EQ(sequential_paste().queue->size(), 2u);
}

// Once Start has been accepted the outcome belongs to the host. If Escape or a new selection still
// worked, the panel could report a dismissal or show another start while the queue is being armed.
TEST_F(SequentialPastePreviewPanelTest, WhileStartingOnlyTheArmsEndActs) {
    add("a", "first");
    add("b", "second");
    open_panel(request_for({"b", "a"}));
    ASSERT_TRUE(wait_loaded());
    {
        // The arm waits for the store while the test holds it: the panel stays starting.
        auto store = host_.store->lock();
        // Nothing in this block may lock the store again from this thread, since the test is the
        // one holding it. The checks therefore look at the panel and not at the queue.
        press_at(centre("fifo-start"));
        ASSERT_TRUE(state().starting);
        EXPECT_EQ(element("fifo-start")->text, "Starting…");
        // No key, row or stop acts now: Escape and Cancel leave it open, a row stays unselected.
        press("escape");
        press_at(centre("fifo-cancel"));
        press_at(centre("fifo-row.1"));
        EXPECT_TRUE(state().open);
        EXPECT_TRUE(state().starting);
        EXPECT_EQ(state().selected_start, 0u);
        // Without ids to start from, a second press of Start has nothing to arm.
        EXPECT_FALSE(sequential_paste_start_ids(state()));
        const auto snapshot = with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) {
            p.panel_focus.focus(w);
            return sequential_paste_keyboard_snapshot(p, w);
        });
        ASSERT_TRUE(snapshot);
        EXPECT_TRUE(snapshot->starting);
        // With no stops left, a captured Tab or arrow has nowhere to go either. The capture tests
        // rely on the same rule when they set starting by hand.
        EXPECT_TRUE(snapshot->stops.empty());
        EXPECT_TRUE(heard_->ends.empty());
    }
    // Leaving the block released the store, so the arm can finish. The queue below holds both
    // clips, which shows that the click on the second row did not change the start.
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Armed);
    EXPECT_EQ(sequential_paste().queue, (std::vector<std::string>{"a", "b"}));
}

// The panel over the history window shown without focus over an editor that keeps the
// keyboard: the host captures the panel's keys and the window hands them back on each host
// event, as the history window's tick does.
class SequentialPastePanelCaptureTest : public SequentialPastePreviewPanelTest {
protected:
    // The editor is the window that keeps the keyboard. The handle after it is a second window
    // that a test brings to the front to make the capture be refused.
    static constexpr WindowHandle kEditor = 0x500;
    // Windows virtual-key codes, since hook_key() passes keys at the level of the keyboard
    // procedure and not as the window's own keystrokes.
    static constexpr std::uint32_t kVkTab = 0x09;
    static constexpr std::uint32_t kVkReturn = 0x0D;
    static constexpr std::uint32_t kVkDown = 0x28;

    void SetUp() override {
        SequentialPastePreviewPanelTest::SetUp();
        // SetUp() runs several times on one fixture object while the desktop stays the same, so
        // the windows are added the first time only.
        if (!windows_added_) {
            for (const WindowHandle window : {kEditor, kEditor + 1})
                host_.desktop.add_window(
                    {.handle = window, .rect = {0, 0, 800, 600}, .process_id = 2000});
            windows_added_ = true;
        }
        // The foreground window and keyboard_target_window have to be the same window. When
        // another one comes to the front, the next host event drops the capture.
        host_.desktop.set_foreground(kEditor);
        // Possible here because the base SetUp() has already given up the state lock it held.
        auto state = host_.core.state->lock();
        state->clip_config.enable_no_focus_mode = true;
        InputRoutingState& r = state->input_routing;
        r.clipboard_shown_without_focus = true;
        r.clipboard_no_focus_session = true;
        r.fake_focus = true;
        r.clipboard_page_ready = true;
        r.window_runtime_ready = true;
        r.keyboard_target_window = kEditor;
    }

    // Three rows "a", "b", "c" (oldest first), loaded, their capture started.
    void open_captured() {
        // The clips survive a repeated SetUp(), so a second call reuses them instead of inserting
        // the same ids again.
        if (!rows_added_) {
            add("a", "first");
            add("b", "second");
            add("c", "third");
            rows_added_ = true;
        }
        open_panel(request_for({"c", "b", "a"}));
        ASSERT_TRUE(wait_loaded());
        // Loading alone does not begin the capture. It starts when the window handles a host
        // event, so one is played here before the capture is checked.
        follow();
        ASSERT_TRUE(capturing());
    }
    // One host event handled by the window.
    void follow(bool window_active = false) {
        // One pass does two jobs: it brings the host's capture into line with the panel's focus
        // and hands the panel the keys queued since the last pass. Tests therefore call follow()
        // after hook_press() and before looking at the panel.
        with_root([&](SequentialPasteHolder& holder, Window& w, Context<SequentialPasteHolder>& cx) {
            holder.panel->follow_sequential_paste_keyboard(w, window_active, cx.app());
        });
        draw();
    }
    // A key as the keyboard procedure hands it to the host's preview keyboard.
    void hook_key(std::uint32_t key, bool down) {
        // Holds the state lock while the host's key handling changes the session. The panel does
        // not move yet; it sees the key at the next follow().
        auto state = host_.core.state->lock();
        LowLevelKeyEvent event;
        event.virtual_key = key;
        event.down = down;
        KeyboardSessionState& sessions = state->keyboard_sessions;
        (void)handle_sequential_paste_preview_key(sessions.sequential_paste, event, false,
                                      sessions.no_focus_session.active);
    }
    // A complete press. Where the panel acts on the way down, as with Enter on Start, a test uses
    // hook_key() alone.
    void hook_press(std::uint32_t key) {
        hook_key(key, true);
        hook_key(key, false);
    }
    // Both parts must be there: the session that takes keys without focus and the preview's own
    // session in the keyboard state. A panel may hold a capture request while this is false,
    // namely when its window is active.
    bool capturing() {
        const auto state = host_.core.state->lock();
        return state->keyboard_sessions.no_focus_session.active &&
               state->keyboard_sessions.sequential_paste.session.has_value();
    }

    // An event of the panel's current capture, as the host would queue it.
    struct Key {
        std::string_view key;
        // Where the key leads, already worked out by the sender. {"ArrowDown", item(2)} goes to
        // row 2 even from row 0, because the panel does not count from its own row.
        SequentialPasteFocusTarget target;
        // The defaults describe a plain first press. {"Space", item(2), false} is its release,
        // {"Space", item(2), true, true} an auto-repeat and {"Space", item(2), false, false, true}
        // a release with Ctrl held.
        bool down = true;
        bool repeat = false;
        bool ctrl = false;
    };
    // Stamps the event with the capture that is current at this moment. An event built before the
    // capture is renewed is therefore an outdated one when it is delivered afterwards.
    SequentialPastePreviewKeyEvent event_of(const Key& k) {
        const std::optional<SequentialPasteKeyCaptureRequest>& capture = state().capture;
        EXPECT_TRUE(capture.has_value());
        SequentialPastePreviewKeyEvent event;
        event.selection = k.target;
        event.key = k.key;
        event.revision = host_.core.state->lock()->keyboard_sessions.sequential_paste.revision;
        // The two tokens name the panel's session and the revision of its capture. Both are 0 if
        // there is no capture, after the expectation above has already failed.
        event.first_token = capture ? capture->session_token : 0;
        event.second_token = capture ? capture->revision : 0;
        event.down = k.down;
        event.repeat = k.repeat;
        event.ctrl = k.ctrl;
        return event;
    }
    // Goes straight to the panel without the host's queue, so a test can try events with outdated
    // tokens or with targets the host has no stop for.
    void deliver(const SequentialPastePreviewKeyEvent& event) {
        with_panel([&](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>& cx) {
            handle_sequential_paste_key_event(p, event, w, cx);
        });
        draw();
    }
    // Builds the event at the time of delivery, so its stamp matches whatever the previous step
    // did to the capture.
    void deliver(const Key& k) { deliver(event_of(k)); }
    SequentialPasteTarget focused() {
        return with_panel(
            [](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) { return sequential_paste_focus_target(p, w); });
    }

    // These two flags belong to the fixture object and outlive a repeated SetUp(), just as the
    // store and the desktop do.
    bool rows_added_ = false;
    bool windows_added_ = false;
};

// Rows count from 0, so item(2) is the third row.
constexpr SequentialPasteFocusTarget item(std::uint64_t row) {
    return {SequentialPasteFocusCode::Item, row};
}
// The host has its own codes for the buttons: Primary stands for Start and Escape for Cancel.
// Neither uses the row number.
constexpr SequentialPasteFocusTarget kHostStart{SequentialPasteFocusCode::Primary, 0};
constexpr SequentialPasteFocusTarget kHostCancel{SequentialPasteFocusCode::Escape, 0};

// The whole route of a captured key: the hook queues it in the host, follow() hands it over, and
// the panel moves its focus or acts. The starting ring has the same order as the panel's own Tab
// stops.
TEST_F(SequentialPastePanelCaptureTest, TheCapturedKeysMoveThroughThePanelAndStartIt) {
    ASSERT_NO_FATAL_FAILURE(open_captured());
    {
        // The inner block ends the lock before hook_press() needs it.
        const auto s = host_.core.state->lock();
        EXPECT_EQ(
            s->keyboard_sessions.sequential_paste.session->tab_ring,
            (std::vector<SequentialPasteFocusTarget>{item(0), item(1), item(2), kHostStart, kHostCancel}));
    }
    // Remembered to show later that moving by captured keys keeps the capture. A new revision
    // after each key would make the keys already queued behind it count as outdated.
    const std::uint64_t revision = state().capture->revision;

    // Down selects the second row, Tab goes on to the third and to Start, Enter starts.
    hook_press(kVkDown);
    follow();
    EXPECT_EQ(state().selected_start, 1u);
    EXPECT_EQ(focused(), (SequentialPasteTarget{SequentialPasteTargetKind::Row, 1}));
    // Tab moves only the focus. The start stays on the second row, so Enter on Start later arms b
    // and c.
    hook_press(kVkTab);
    follow();
    EXPECT_EQ(focused(), (SequentialPasteTarget{SequentialPasteTargetKind::Row, 2}));
    hook_press(kVkTab);
    follow();
    EXPECT_EQ(focused(), (SequentialPasteTarget{SequentialPasteTargetKind::Start, 0}));
    EXPECT_EQ(state().selected_start, 1u);
    // The capture followed the keys without being replaced.
    EXPECT_EQ(state().capture->revision, revision);
    // Enter acts on the way down, so no release is sent.
    hook_key(kVkReturn, true);
    follow();
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Armed);
    EXPECT_EQ(sequential_paste().queue, (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(capturing());
}

// Covers the panel's side of the rules with events built by hand. A case names the keys and the
// start row they should leave; every fresh panel begins at 0, so 0 means that the keys changed
// nothing.
TEST_F(SequentialPastePanelCaptureTest, EachKeyActsOnlyAsItsStateAllows) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        std::size_t selected;
        bool ended = false;
    };
    const Case cases[] = {
        {"space down and up on row 2",
         [this] {
             deliver({"Tab", item(2)});
             // Remembers row 2 and the state of the list. The selection changes with the release
             // that follows.
             deliver({"Space", item(2)});
             deliver({"Space", item(2), false});
         },
         2},
        {"space down on a disabled Start, up once it is enabled",
         [this] {
             deliver({"Tab", kHostStart});
             // A blank id in any armed row leaves nothing to start, which disables the button. The
             // press on it is therefore not remembered, and making the id valid again before the
             // release does not bring it back.
             with_panel([](SequentialPastePanel& p, Window&, Context<SequentialPastePanel>&) { p.rows[2]["id"] = " "; });
             deliver({"Space", kHostStart});
             with_panel([](SequentialPastePanel& p, Window&, Context<SequentialPastePanel>&) { p.rows[2]["id"] = "c"; });
             deliver({"Space", kHostStart, false});
         },
         0},
        {"space down on row 2, the list rebuilt, space up",
         [this] {
             deliver({"Tab", item(2)});
             deliver({"Space", item(2)});
             // The generation tells one state of the list from another. A press remembered under
             // the old number no longer matches, since row 2 might be a different clip by now.
             with_panel([](SequentialPastePanel& p, Window&, Context<SequentialPastePanel>&) { ++p.generation; });
             deliver({"Space", item(2), false});
         },
         0},
        {"an auto-repeated space down records nothing",
         [this] {
             deliver({"Tab", item(2)});
             // Holding Space from before must not count as a press on this row, so the repeat
             // leaves nothing for the release to act on.
             deliver({"Space", item(2), true, true});
             deliver({"Space", item(2), false});
         },
         0},
        {"an auto-repeated enter does nothing",
         [this] {
             deliver({"Enter", item(2), true, true});
         },
         0},
        {"enter on a row selects it",
         [this] {
             deliver({"Enter", item(2)});
         },
         2},
        {"an auto-repeated arrow acts",
         [this] {
             // Arrows differ from Space and Enter here: repeats are accepted, so holding the key
             // runs through the rows.
             deliver({"ArrowDown", item(2), true, true});
         },
         2},
        {"space up with ctrl held does nothing and ends the press",
         [this] {
             deliver({"Tab", item(2)});
             deliver({"Space", item(2)});
             deliver({"Space", item(2), false, false, true});
             // A second, plain release finds no press left, because the one with Ctrl used it up.
             deliver({"Space", item(2), false});
         },
         0},
        {"space up after the focus moved does nothing",
         [this] {
             deliver({"Tab", item(2)});
             deliver({"Space", item(2)});
             // The focus goes to Start while Space is down. The release still names row 2 but no
             // longer matches the focus, so neither the row nor Start reacts.
             deliver({"Tab", kHostStart});
             deliver({"Space", item(2), false});
         },
         0},
        {"an arrow naming a row past the list does nothing",
         [this] {
             // The rows are 0 to 2, so 3 is one past the end and must be refused before it is used
             // as an index.
             deliver({"ArrowDown", item(3)});
         },
         0},
        {"escape closes",
         [this] {
             deliver({"Escape", kHostCancel});
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard_->ends.clear();
        // The escape case gives the route back, and each case needs it in place to capture. The
        // clips and windows from the first round are kept.
        SetUp();
        ASSERT_NO_FATAL_FAILURE(open_captured());
        c.keys();
        if (c.ended) {
            ASSERT_TRUE(wait_for_end());
            EXPECT_EQ(heard_->ends[0].first, SequentialPastePreviewEnd::Dismissed);
            EXPECT_FALSE(capturing());
            EXPECT_EQ(route_owner(), std::nullopt);
            continue;
        }
        EXPECT_TRUE(state().open);
        EXPECT_FALSE(state().starting);
        EXPECT_EQ(state().selected_start, c.selected);
        EXPECT_TRUE(heard_->ends.empty());
    }
}

// An event may still be waiting when the capture changes. Its target was worked out for the old
// focus, so acting on it would move the panel from the wrong place.
TEST_F(SequentialPastePanelCaptureTest, AnEventOfAnEarlierCaptureIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(open_captured());
    const SequentialPastePreviewKeyEvent earlier = event_of({"ArrowDown", item(2)});
    // The pointer moves the focus: the next host event renews the capture.
    with_panel([](SequentialPastePanel& p, Window& w, Context<SequentialPastePanel>&) {
        focus_sequential_paste_target(p, {SequentialPasteTargetKind::Cancel, 0}, w);
        // Moving the focus by itself is not enough: the panel also has to take note of it, and
        // then the next follow() asks for a new capture.
        track_sequential_paste_focus(p, w);
    });
    follow();
    ASSERT_NE(state().capture->revision, earlier.second_token);
    deliver(earlier);
    EXPECT_EQ(state().selected_start, 0u);
    // The same key and target as the refused event. It works now because deliver() stamps it with
    // the new revision.
    deliver({"ArrowDown", item(2)});
    EXPECT_EQ(state().selected_start, 2u);
    // A target the capture does not expose, or a suspended capture, takes nothing either.
    deliver({"Tab", SequentialPasteFocusTarget{}});
    // An empty target is not among the captured stops, so the focus stays on the row reached by
    // the arrow.
    EXPECT_EQ(focused(), (SequentialPasteTarget{SequentialPasteTargetKind::Row, 2}));
}

// Keys are captured on behalf of the editor. With another window in front they are no longer meant
// for the panel, so the old capture must end even though no new one can replace it.
TEST_F(SequentialPastePanelCaptureTest, ARefusedCaptureEndsTheOneBeforeAndTheKeysStop) {
    ASSERT_NO_FATAL_FAILURE(open_captured());
    const SequentialPastePreviewKeyEvent before = event_of({"ArrowDown", item(1)});
    host_.desktop.set_foreground(kEditor + 1);
    follow();
    EXPECT_FALSE(state().capture);
    EXPECT_FALSE(capturing());
    // This event carried valid tokens when it was built. With no capture left there is nothing for
    // them to match.
    deliver(before);
    EXPECT_EQ(state().selected_start, 0u);
    // The editor in front again: the next host event captures anew.
    host_.desktop.set_foreground(kEditor);
    follow();
    EXPECT_TRUE(capturing());
    // Stamped after the new capture has begun, so this one is accepted.
    deliver({"ArrowDown", item(1)});
    EXPECT_EQ(state().selected_start, 1u);
}

// An active window gets the keystrokes directly. If the host went on capturing as well, a single
// press could move the selection twice.
TEST_F(SequentialPastePanelCaptureTest, AnActiveWindowTakesItsKeysItselfAndTheHostCapturesNone) {
    ASSERT_NO_FATAL_FAILURE(open_captured());
    follow(true);
    ASSERT_TRUE(state().capture);
    // The panel keeps its request and marks it as belonging to an active window, so there are
    // tokens to stamp an event with. The event below is refused because of that mark and not
    // because of its tokens.
    EXPECT_TRUE(state().capture->window_active);
    EXPECT_FALSE(capturing());
    deliver({"ArrowDown", item(1)});
    EXPECT_EQ(state().selected_start, 0u);
    // The window's own keys still act.
    press("down");
    EXPECT_EQ(state().selected_start, 1u);
}

// A capture left behind would keep taking keys away from the editor after the panel has gone, so
// both the host's side and the panel's side are checked.
TEST_F(SequentialPastePanelCaptureTest, ClosingThePanelEndsItsCapture) {
    ASSERT_NO_FATAL_FAILURE(open_captured());
    with_root([](SequentialPasteHolder& holder, Window&, Context<SequentialPasteHolder>& cx) {
        holder.panel->close_sequential_paste_preview(cx.app());
    });
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(state().capture);
    // Without focus stops (while starting) there is no capture either.
    heard_->ends.clear();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(open_captured());
    // Set by hand, so no arm is running. The empty list of stops is what makes the next host event
    // drop the capture.
    with_panel([](SequentialPastePanel& p, Window&, Context<SequentialPastePanel>&) { p.starting = true; });
    follow();
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(state().capture);
}

// The expected numbers follow from a few rules: the panel is 280 wide, keeps 8 px from the
// window's edges, and gives its list what the fixed part leaves, up to 260.
TEST(SequentialPastePanelLayout, PlacesAndSizesThePanel) {
    struct Case {
        const char* name;
        float width, height;
        Json request;
        std::size_t rows;
        // An anchor too far right is pulled back: 300 - 280 - 8 = 12. In a window 200 high, ten
        // rows leave 200 - 16 - 108 = 76 for the list and push the top up to 8. Without an anchor
        // the corner is 8, 40.
        float left, top, panel_width, list_height;
        bool scrollable;
    };
    const Json at = Json{{"x", 100}, {"y", 100}};
    // A list of n rows is 30 * n - 2 high: 28 for one, 88 for three, 238 for eight. Nine would
    // need 268, which is over 260, so the list is capped and scrolls.
    const Case cases[] = {
        // 16 px subtitle: fixed part 108; the panel's height is capped at 420 only by the window.
        {"ten rows capped", 400, 800, at, 10, 100, 100, 280, 260, true},
        {"nine rows capped", 400, 800, at, 9, 100, 100, 280, 260, true},
        {"eight rows fit", 400, 800, at, 8, 100, 100, 280, 238, false},
        {"no anchor", 400, 800, Json::object(), 3, 8, 40, 280, 88, false},
        {"anchor past the right edge", 300, 800, Json{{"x", 500}, {"y", 0}}, 1, 12, 8, 280, 28,
         false},
        {"narrow window", 10, 800, at, 1, 5, 100, 0, 28, false},
        {"short window", 400, 200, at, 10, 100, 8, 280, 76, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SequentialPastePanelLayout layout =
            sequential_paste_panel_layout(c.width, c.height, c.request, 16, c.rows, false, false);
        EXPECT_FLOAT_EQ(layout.left, c.left);
        EXPECT_FLOAT_EQ(layout.top, c.top);
        EXPECT_FLOAT_EQ(layout.width, c.panel_width);
        EXPECT_FLOAT_EQ(layout.list_height, c.list_height);
        EXPECT_EQ(layout.scrollable, c.scrollable);
        // The margin is 8, or half the width where the window is narrower than 16. A window 10
        // wide gives 5 and leaves a panel of width 0 rather than a negative one.
        EXPECT_GE(layout.left, std::min(c.width / 2, 8.0f));
    }
    // Loading and an error add their rows to the fixed part.
    const SequentialPastePanelLayout busy = sequential_paste_panel_layout(400, 300, at, 16, 10, true, true);
    // A window 300 high less both margins gives 284. Subtitle, fixed part and the two extra rows
    // take 180 of it, which leaves 104 for the list.
    EXPECT_FLOAT_EQ(busy.list_height, 284 - (16 + 92 + 32 + 40));
}

// A view of 260 with 38 left to scroll has contents 298 high, the height of ten rows. The thumb
// takes the same share of the track, about 226.8, and at offset 19, half of 38, it sits in the
// middle of the room that remains.
TEST(SequentialPastePanelScrollbar, TheThumbAndItsDragStayOnTheTrack) {
    const SequentialPasteThumb thumb = sequential_paste_scrollbar_thumb(260, 38, 19);
    EXPECT_FLOAT_EQ(thumb.height, 260.0f * 260.0f / 298.0f);
    EXPECT_FLOAT_EQ(thumb.top, (260 - thumb.height) / 2);
    // The plain share would be 100 * 100 / 10100, just under 1 px. The thumb is held at 20 so that
    // it can still be seen and grabbed.
    EXPECT_FLOAT_EQ(sequential_paste_scrollbar_thumb(100, 10000, 0).height, 20);
    // Above the top of the track: the top; below its end: the end.
    EXPECT_EQ(sequential_paste_drag_scroll(260, 38, 10, -500, 100, 5), 0.0f);
    // However far the pointer goes, the result stays between 0 and the largest offset.
    EXPECT_EQ(sequential_paste_drag_scroll(260, 38, 10, 5000, 100, 5), 38.0f);
    // No value when there is nothing sensible to compute: a track without height, a list that has
    // nothing to scroll, or an input that is not a number. The first two would otherwise lead to a
    // division by zero or a jump.
    EXPECT_FALSE(sequential_paste_drag_scroll(0, 38, 0, 10, 0, 0));
    EXPECT_FALSE(sequential_paste_drag_scroll(260, 0, 0, 10, 0, 0));
    EXPECT_FALSE(sequential_paste_drag_scroll(260, 38, std::numeric_limits<float>::quiet_NaN(), 10, 0, 0));
}

// The text comes from the first of summary, displayText and title that is not empty. Runs of white
// space shrink to one space, and the result is cut at 48 units with an ellipsis added after them.
TEST(SequentialPasteRowText, TakesTheFirstTextCollapsedAndCut) {
    set_process_resolved_ui_language(UiLanguageCode::English);
    // Longer than the limit by 12. Each of these characters is one UTF-16 unit though three bytes
    // in UTF-8, so counting bytes would cut the text much earlier.
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "汉";
    std::string forty_eight;
    for (int i = 0; i < 48; ++i)
        forty_eight += "汉";
    // Each of these is two UTF-16 units, so thirty make 60 and the cut at 48 leaves twenty-four
    // whole characters.
    std::string astral;
    for (int i = 0; i < 30; ++i)
        astral += "😀";
    std::string twenty_four;
    for (int i = 0; i < 24; ++i)
        twenty_four += "😀";
    struct Case {
        const char* name;
        Json row;
        std::string text;
    };
    const Case cases[] = {
        {"display text after an empty summary",
         Json{{"summary", ""}, {"displayText", "one\n\n  two"}}, "one two"},
        {"summary first", Json{{"summary", "s"}, {"displayText", "d"}, {"title", "t"}}, "s"},
        {"title last", Json{{"title", "t"}}, "t"},
        {"sixty Chinese characters", Json{{"summary", sixty}}, forty_eight + "…"},
        {"characters outside the basic plane count twice", Json{{"summary", astral}},
         twenty_four + "…"},
        {"forty-eight fit", Json{{"summary", forty_eight}}, forty_eight},
        {"nothing", Json{{"id", "a"}}, "(empty)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sequential_paste_row_text(c.row), c.text);
    }
    // The fallback text is looked up in the current process language at the time of the call.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(sequential_paste_row_text(Json::object()), "(空)");
    // The language is set for the whole process, so it is put back for the tests that run after
    // this one.
    set_process_resolved_ui_language(UiLanguageCode::English);
}

// Besides the pictures this checks the translated texts and the placement. Twelve rows need 30 *
// 12 - 2 = 358 px, which is more than the list may take, so the scrollbar shows in every picture.
TEST_F(SequentialPastePreviewPanelTest, PicturesInBothThemesAndLanguages) {
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(add("item-" + std::to_string(i),
                          "Clip number " + std::to_string(i) + " with some text to show"));
    struct Case {
        const char* name;
        bool dark;
        UiLanguageCode language;
        std::string title;
        std::string start;
    };
    const Case cases[] = {
        {"light-en", false, UiLanguageCode::English, "Sequential paste (FIFO)", "Start"},
        {"dark-en", true, UiLanguageCode::English, "Sequential paste (FIFO)", "Start"},
        {"light-zh", false, UiLanguageCode::Chinese, "连续粘贴（先进先出）", "开始"},
        {"dark-zh", true, UiLanguageCode::Chinese, "连续粘贴（先进先出）", "开始"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_process_resolved_ui_language(c.language);
        // None of the cases ends its panel, so the route is still in place for the next one and
        // SetUp() is not needed in between. The empty second argument leaves the rows to the
        // host's preview.
        open_panel(request_for(ids), {}, c.dark);
        ASSERT_TRUE(wait_loaded());
        // Puts a skipped row and a selected one into the same picture.
        press("down");  // skip the first row
        draw();
        const auto title = element("fifo-preview-title");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text, c.title);
        EXPECT_EQ(element("fifo-start")->text, c.start);
        // Twelve rows do not fit: the list scrolls with its scrollbar.
        EXPECT_TRUE(element("fifo-scrollbar"));
        EXPECT_FLOAT_EQ(element("fifo-preview-list")->bounds.size.height, 260);
        const auto panel_box = element("fifo-preview-panel");
        ASSERT_TRUE(panel_box);
        // The corner is the request's anchor unchanged, so nothing had to be moved to fit.
        EXPECT_FLOAT_EQ(panel_box->bounds.origin.x, 20);
        EXPECT_FLOAT_EQ(panel_box->bounds.origin.y, 60);
        save_picture(std::string("fifo-preview-") + c.name + ".png");
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
}

// The history window with the preview's real opener: its rows come from a preview of the
// window's list rows (the test host has no store), the window holds the panel over its list and
// hands it its keys, and the panel's end clears the window's slot.
class HistoryWindowSequentialPastePreview : public history_test::HistoryWindowTest {
protected:
    // Only the rows are canned; sessions, route and key capture are those of the live host. The
    // opener has to be among the options before the window is made, and the state flags are set
    // afterwards because they describe a window that exists. Rows come back in the order of the
    // requested ids.
    void open_with_preview() {
        ClipboardPreviewOptions options = live_options();
        options.modules = history_test::modules_with(
            {.sequential_paste_preview = sequential_paste_panel_opener(std::make_shared<const RowsOverHost>(
                 core_sequential_paste_panel_host(live_host().host), [](const Json& params) {
                     Json rows = Json::array();
                     for (const Json& id : params.at("ids"))
                         rows.push_back(
                             Json{{"id", id}, {"summary", "row " + id.get<std::string>()}});
                     return Expected<Json, std::string>(rows);
                 }))});
        open_window(std::move(options));
        live_->run_with_state([](HostState& s) {
            s.history_window_active = true;
            s.history_surface_live = true;
            s.input_routing.history_window_visible = true;
        });
    }
    // From the top of the list down, which is the order the tests pick their ids from.
    std::vector<std::string> list_ids() {
        std::vector<std::string> ids;
        for (const HistoryRow& row : list().rows())
            ids.push_back(row.item.id);
        return ids;
    }
    std::optional<std::string> route_owner() {
        return live_->with_state([](HostState& s) { return s.input_routing.route_owner_surface; });
    }
};

// Checks the window's part: it keeps the panel in its slot, gives it the keys before the list, and
// empties the slot when the panel ends.
TEST_F(HistoryWindowSequentialPastePreview, TheRowMenusPreviewOpensOverTheListAndTakesTheKeys) {
    open_with_preview();
    const std::vector<std::string> ids = list_ids();
    ASSERT_GE(ids.size(), 3u);
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        start_sequential_paste_preview(v, {ids[2], ids[1], ids[0]}, w, cx);
    });
    // The panel is not there as soon as the call returns, so the test waits for the slot first and
    // then for the rows, which load after that.
    ASSERT_TRUE(settle([&] { return view().sequential_paste_panel != nullptr; }));
    ASSERT_TRUE(settle([&] {
        draw();
        return element("fifo-row.2").has_value();
    }));
    EXPECT_EQ(route_owner(), std::optional<std::string>("clipboard"));
    EXPECT_TRUE(element("fifo-preview-panel"));
    save_picture("fifo-preview-over-the-list.png");

    // Down moves the panel's start row, not the list's selection.
    const std::optional<std::string> list_focus = list().list.selection.focus_id;
    // Compared with the list's focus taken just before, since the same key would move the list if
    // the panel let it through.
    press("down");
    EXPECT_EQ(list().list.selection.focus_id, list_focus);

    // Escape dismisses the panel: the window lets go of it and the route goes back.
    press("escape");
    ASSERT_TRUE(settle([&] { return view().sequential_paste_panel == nullptr; }));
    draw();
    EXPECT_FALSE(element("fifo-preview-panel"));
    EXPECT_EQ(route_owner(), std::nullopt);
}

// Things can change between choosing the menu entry and opening the panel. A route taken by
// another owner ends the attempt without a message, while a replaced window is reported and its
// route given back.
TEST_F(HistoryWindowSequentialPastePreview, TheOpeningStepChecksTheLeaseAndTheWindowFirst) {
    open_with_preview();
    const std::vector<std::string> ids = list_ids();
    // The real handle is kept because one case alters the stored one, and every case starts by
    // writing it back.
    const WindowHandle own = history_window_handle(live_->host).value_or(0);
    ASSERT_NE(own, 0u);
    struct Case {
        const char* name;
        // Runs after the route has been set up for the lease and before the opening step, which is
        // the gap being tested.
        std::function<void(HostState&)> meanwhile;
        std::optional<std::string> error;  // none: the panel opens
        bool panel;
    };
    const Case cases[] = {
        {"another owner took the route",
         [](HostState& s) { s.input_routing.route_owner_token += 1; }, std::nullopt, false},
        {"the window was made again", [](HostState& s) { s.history_window += 0x10; },
         std::string(kSequentialPasteOwnerReplacedMessage), false},
        {"nothing changed", [](HostState&) {}, std::nullopt, true},
    };
    // A fresh number for each case, so that nothing left from an earlier one can match the current
    // lease.
    std::uint64_t lease = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++lease;
        live_->run_with_state([&](HostState& s) {
            s.history_window = own;
            s.input_routing.route_owner_surface = "clipboard";
            s.input_routing.route_owner_token = lease;
            s.input_routing.route_owner_window = own;
        });
        live_->run_with_state(c.meanwhile);
        Json params = Json::object();
        params["ids"] = Json::array({ids[1], ids[0]});
        params["endId"] = ids[1];
        params["nativeMenuLease"] = lease;
        params["visibleIds"] = Json(ids);
        // 40 and 90 logical pixels into the window (scale 1 offscreen).
        const uikit::Point origin =
            with_window([](ClipboardPreview&, Window& w, Context<ClipboardPreview>&) {
                return w.bounds().origin;
            });
        // The opening step takes a screen position in whole pixels and has to turn it back into
        // one relative to the window, so the origin is added here.
        const ScreenPoint anchor{static_cast<std::int32_t>(origin.x) + 40,
                                 static_cast<std::int32_t>(origin.y) + 90};
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            // A message from the previous case would otherwise still be there and be taken for
            // this one's.
            v.error_message.reset();
            open_sequential_paste_menu_for_view(v, *v.live->operations, params, lease, anchor, w, cx);
        });
        EXPECT_EQ(view().error_message, c.error);
        EXPECT_EQ(view().sequential_paste_panel != nullptr, c.panel);
        // The case with another owner is left out on purpose: its route is not this lease's to
        // give back.
        if (c.error) {
            // The route went back.
            EXPECT_EQ(route_owner(), std::nullopt);
        }
        if (c.panel) {
            draw();
            const auto box = element("fifo-preview-panel");
            ASSERT_TRUE(box);
            // The cast dropped the fraction of the origin, so the expected place does too. With an
            // origin of 100.5 the anchor is 140 and the panel sits at 39.5.
            EXPECT_FLOAT_EQ(box->bounds.origin.x, std::floor(origin.x) + 40 - origin.x);
            EXPECT_FLOAT_EQ(box->bounds.origin.y, std::floor(origin.y) + 90 - origin.y);
            with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
                v.sequential_paste_panel->close_sequential_paste_preview(cx.app());
            });
            // The window empties its slot when it hears of the end, which may take a few turns of
            // the loop.
            ASSERT_TRUE(settle([&] { return view().sequential_paste_panel == nullptr; }));
        }
    }
}

TEST_F(HistoryWindowSequentialPastePreview, TheHostEndingThePreviewsRouteClosesIt) {
    open_with_preview();
    const std::vector<std::string> ids = list_ids();
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        start_sequential_paste_preview(v, {ids[1], ids[0]}, w, cx);
    });
    ASSERT_TRUE(settle([&] { return view().sequential_paste_panel != nullptr; }));
    // Read while the panel is open, because the request that closes it has to name exactly this
    // lease.
    const std::uint64_t lease = view().sequential_paste_panel_lease;
    // Puts the same kind of request in the queue as the host does when an owner loses the route,
    // so the window handles it by its usual way.
    const auto released = [&](std::uint64_t owner) {
        live_->with_state([&](HostState& state) {
            push_surface_request(
                live_->host, state,
                SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::RouteOwnerReleased),
                               .payload = Json{{"owner_id", owner}},
                               .name = "A test request"},
                false);
        });
    };
    // Another owner's release leaves the preview; its own lease's (an Escape the hooks took
    // while another application has the keyboard) closes it.
    released(lease + 100);
    released(lease);
    ASSERT_TRUE(settle([&] { return view().sequential_paste_panel == nullptr; }));
    draw();
    EXPECT_FALSE(element("fifo-preview-panel"));
}

// The wheel over the preview's list scrolls the list, not the history rows behind it: a burst of
// twelve rows does not fit, and a few wheel lines bring its lower rows up.
TEST_F(HistoryWindowSequentialPastePreview, TheWheelOverThePreviewsListScrollsItAndNotTheHistory) {
    open_with_preview();
    std::vector<std::string> ids = list_ids();
    ASSERT_GE(ids.size(), 12u);
    // Twelve rows are enough to overflow the list. Reversed, the last id is the one at the top of
    // the history, so its row is on screen and can be watched.
    ids.resize(12);
    std::reverse(ids.begin(), ids.end());
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        start_sequential_paste_preview(v, ids, w, cx);
    });
    ASSERT_TRUE(settle([&] { return element("fifo-row.11").has_value(); }));
    ASSERT_TRUE(element("fifo-scrollbar"));
    const float row_top = element("fifo-row.1")->bounds.top();
    const std::string history_row = "history-row-" + ids.back();
    ASSERT_TRUE(element(history_row));
    const float history_top = element(history_row)->bounds.top();
    // Sent at the middle of a preview row, where a history row may lie underneath. Negative lines
    // move the contents up, so success shows as a smaller top.
    send(uikit::ScrollWheelEvent{
        element("fifo-row.1")->bounds.center(), {uikit::ScrollDelta::Kind::Lines, {0, -3}}, {}});
    ASSERT_TRUE(settle([&] { return element("fifo-row.1")->bounds.top() < row_top; }))
        << "the preview's list stayed where it was";
    // Compared after the preview has moved, so the wheel event has been dealt with by the time the
    // history row is checked.
    EXPECT_FLOAT_EQ(element(history_row)->bounds.top(), history_top);
}

}  // namespace
}  // namespace qm

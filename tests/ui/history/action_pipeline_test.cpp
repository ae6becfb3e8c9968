// The history window's action pipeline over a live test host: the list menus opening on a right
// press (the route lease, the popup, dismissal by Escape and by a press in the window), the
// dispatch of every menu id to its launcher and body (recorded host operations and core
// operations stand in for the host), the stamps that drop stale results, the notices and
// reloads after a success, the LAN share's reply, the captured list operations of the keys,
// the row controls and the pin-tool probe. Nothing sleeps: a call the test holds is released
// by the test, and every wait is a bounded loop of the window's event processing.

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/host/host_threads.h"
#include "core/host/lan_clip_sends.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_queue.h"
#include "tests/support/host_fakes.h"
#include "tests/ui/history/history_host_recorder.h"
#include "tests/ui/history/history_window_test_support.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/app/window_hosts/worker_lan_clip_sends.h"
#include "ui/history/action_launchers.h"
#include "ui/history/action_tasks.h"
#include "ui/history/history_menus.h"
#include "ui/history/item_actions.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/pin_tool_probe.h"
#include "ui/history/surface_navigation.h"
#include "ui/management/lan/lan_action_worker.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

constexpr WindowHandle kEditor = 0x500001;
constexpr std::uint32_t kEditorProcess = 4242;
constexpr std::size_t kRowCount = 12;

// What the bodies called: the host operations and the core operations, each with its
// parameters (and the paste's plain flag); the pin-tool probes, which every menu starts, are
// counted apart. Answers {"ok": true} unless told otherwise; a call named in `hold` waits until
// release().
class RecordedCalls : public std::enable_shared_from_this<RecordedCalls> {
public:
    struct Call {
        std::string name;
        Json params;
        bool plain = false;
    };

    void set_poster(uikit::Poster poster) {
        std::lock_guard lock(mutex_);
        poster_ = std::move(poster);
    }
    // `name` fails with `text` for the id `id` (any id when empty).
    void fail(std::string name, std::string id, std::string text) {
        std::lock_guard lock(mutex_);
        failures_[{std::move(name), std::move(id)}] = std::move(text);
    }
    void answer(std::string name, Json value) {
        std::lock_guard lock(mutex_);
        answers_[std::move(name)] = std::move(value);
    }
    void hold(std::string name) {
        std::lock_guard lock(mutex_);
        held_.insert(std::move(name));
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        released_.notify_all();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const Call& call : calls())
            names.push_back(call.name);
        return names;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    std::size_t probes() const {
        std::lock_guard lock(mutex_);
        return probes_;
    }

    std::shared_ptr<const HistoryHostOperations> host_operations() {
        return std::make_shared<const test::HeardHistoryHost>(
            [self = shared_from_this()](std::string_view name,
                                        const Json& params) -> std::optional<HistoryHostReply> {
                return self->record(std::string(name), params, false);
            },
            nullptr);
    }
    std::shared_ptr<const HistoryItemOperations> operations() {
        auto ops = std::make_shared<HistoryItemOperations>();
        const auto ids_call = [self = shared_from_this()](std::string name) {
            return [self, name](const std::vector<std::string>& ids) {
                return self->record(name, Json{{"ids", ids}}, false);
            };
        };
        ops->delete_items = ids_call("delete_clip_items_in_order");
        ops->toggle_pins = ids_call("toggle_clip_pins_in_order");
        const auto session_call = [self = shared_from_this()](std::string name) {
            return [self, name](const Json& params, const ClipboardSessionSnapshot&) {
                return self->record(name, params, false);
            };
        };
        ops->copy_items = session_call("copy_items_in_session");
        ops->copy_as_gif = session_call("copy_item_as_gif");
        ops->pin_items = session_call("pin_items_in_session");
        ops->open_item_path = session_call("open_item_path_in_session");
        ops->open_path = session_call("open_path_request");
        ops->open_uri = session_call("open_uri_request");
        ops->paste_item = [self = shared_from_this()](const Json& params,
                                                      const ClipboardPasteSession&) {
            return self->record("paste_item_to_target", params, false);
        };
        ops->paste_items = [self = shared_from_this()](const Json& params,
                                                       const ClipboardPasteSession&, bool plain) {
            return self->record("paste_items_to_target", params, plain);
        };
        ops->reveal_item = [self = shared_from_this()](const Json& params,
                                                       const SurfacePasteContext&) {
            return self->record("reveal_item_in_session", params, false);
        };
        return ops;
    }

private:
    ActionResult record(std::string name, const Json& params, bool plain) {
        std::unique_lock lock(mutex_);
        if (name == kProbe)
            ++probes_;
        else
            calls_.push_back({name, params, plain});
        if (poster_)
            poster_->post([](App&) {});
        released_.wait(lock, [&] { return !held_.contains(name); });
        const std::string id =
            params.is_object() && params.contains("id") && params["id"].is_string()
                ? params["id"].get<std::string>()
                : std::string();
        for (const std::string& key : {id, std::string()}) {
            const auto failed = failures_.find({name, key});
            if (failed != failures_.end())
                return std::unexpected(failed->second);
        }
        const auto answered = answers_.find(name);
        if (answered != answers_.end())
            return answered->second;
        return Json{{"ok", true}};
    }

    static constexpr std::string_view kProbe = "pin_tool_status";
    mutable std::mutex mutex_;
    std::size_t probes_ = 0;
    std::condition_variable released_;
    std::optional<uikit::Poster> poster_;
    std::vector<Call> calls_;
    std::map<std::pair<std::string, std::string>, std::string> failures_;
    std::map<std::string, Json> answers_;
    std::set<std::string> held_;
};

// The popup as the window drives it: what it was opened with, and a choice the test makes.
class RecordingPopup final : public ListMenuPopup {
public:
    struct Opened {
        std::uint64_t lease = 0;
        ScreenPoint at;
        std::vector<ContextMenuLine> lines;
    };
    Expected<void, std::string> open(const HistoryWindowOperations&, WindowHandle,
                                     std::uint64_t lease, ScreenPoint at,
                                     std::vector<ContextMenuLine> lines, const EffectiveTheme&,
                                     ListMenuChoice choose, App&) override {
        if (refusal)
            return std::unexpected(*refusal);
        opens.push_back({lease, at, std::move(lines)});
        choose_ = std::move(choose);
        shown_ = true;
        return {};
    }
    void hide(App&) override {
        shown_ = false;
        ++hides;
    }
    bool shown(const App&) const override { return shown_; }
    bool step(ContextMenuStep step, App&) override {
        steps.push_back(step);
        return shown_;
    }
    bool choose_selected(App&) override {
        ++chosen;
        return shown_;
    }

    // The user picks `id` in the popup opened last (with its lease, or `lease` when given).
    void pick(const std::string& id, App& app, std::optional<std::uint64_t> lease = {}) {
        ASSERT_FALSE(opens.empty());
        choose_(lease.value_or(opens.back().lease), id, app);
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> ids;
        for (const ContextMenuLine& line : opens.back().lines)
            if (line.kind == ContextMenuLine::Kind::Item)
                ids.push_back(line.item.id);
        return ids;
    }

    std::vector<Opened> opens;
    std::optional<std::string> refusal;
    int hides = 0;
    std::vector<ContextMenuStep> steps;  // the keyboard's steps, in order
    int chosen = 0;                      // Enters that chose the selection

private:
    ListMenuChoice choose_;
    bool shown_ = false;
};

// A sequential-paste preview that records its opening (and refuses like the process's when
// told) and an editor that records its item.
class RecordingWindows final : public ItemEditorOpener, public SequentialPastePreviewOpener {
public:
    Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                 uikit::App&) override {
        edited.push_back(request.item_id);
        edited_favorite.push_back(request.is_favorite);
        return {};
    }
    bool editor_open() const override { return editor_is_open; }
    std::optional<Json> editor_report(uikit::App&) override { return std::nullopt; }
    Expected<std::shared_ptr<SequentialPastePreviewPanel>, std::string> open_sequential_paste_preview(
        SequentialPastePreviewRequest request, uikit::Window& window, uikit::App& app) override {
        const std::uint64_t lease = request.params.value("nativeMenuLease", std::uint64_t{0});
        sequential_paste_opens.push_back({request.params, lease});
        if (sequential_paste_opens_for_real)
            return std::make_shared<ShownSequentialPastePreview>();
        return SequentialPastePreviewOpener::unavailable()->open_sequential_paste_preview(std::move(request), window, app);
    }

    // A preview that shows nothing and takes no key.
    class ShownSequentialPastePreview final : public SequentialPastePreviewPanel {
    public:
        uikit::AnyElement render_sequential_paste_preview() override {
            return uikit::AnyElement(uikit::div().id("test-fifo-preview"));
        }
        bool sequential_paste_key_down(const uikit::KeyDownEvent&, uikit::Window&, uikit::App&) override {
            return false;
        }
        bool sequential_paste_key_up(const uikit::KeyUpEvent&, uikit::Window&, uikit::App&) override {
            return false;
        }
        void follow_sequential_paste_keyboard(uikit::Window&, bool, uikit::App&) override {}
        Json sequential_paste_preview_report(const uikit::Window&, const uikit::App&) const override {
            return Json::object();
        }
        bool sequential_paste_preview_open(const uikit::App&) const override { return true; }
        void close_sequential_paste_preview(uikit::App&) override {}
    };

    struct SequentialPasteOpen {
        Json params;
        std::uint64_t lease = 0;
    };
    std::vector<SequentialPasteOpen> sequential_paste_opens;
    bool sequential_paste_opens_for_real = false;
    std::vector<std::string> edited;
    std::vector<bool> edited_favorite;
    bool editor_is_open = false;
};

// The LAN service's side: keeps every job with its reply for the test to answer.
class HeldLanSends final : public LanClipSends {
public:
    LanSendReplyReceiver submit_lan_clip_items_send(const HostCore&,
                                                    std::vector<std::string> ids) const override {
        auto [sender, receiver] = make_lan_send_reply();
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(ids));
        replies.push_back(std::move(sender));
        return std::move(receiver);
    }
    mutable std::mutex mutex;
    mutable std::vector<std::vector<std::string>> jobs;
    mutable std::vector<LanSendReplySender> replies;
};

// Counts the notifications of the view it observes.
struct NotifyCounter {
    int count = 0;
    uikit::Subscription subscription;
};

class ActionPipeline : public history_test::HistoryWindowTest {
protected:
    void open_pipeline(std::shared_ptr<LanClipSends> lan = nullptr) {
        live_ = std::make_unique<history_test::LiveTestHost>(kRowCount);
        HostCore& host = live_->host;
        // Headless: the paste session is checked without a foreground window to compare.
        host.process_mode->set_headless();
        live_->desktop.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess});
        sessions_->on_snapshot_clipboard_session =
            [this](const HostCore&, const std::optional<SurfaceRequest>& request)
            -> Expected<ClipboardSessionSnapshot, std::string> {
            if (session_error_)
                return std::unexpected(*session_error_);
            return ClipboardSessionSnapshot{.request = request, .session_token = "window"};
        };
        sessions_->on_check_clipboard_copy_session =
            [](const HostCore&, const HostState&,
               const ClipboardSessionSnapshot&) -> Expected<void, std::string> { return {}; };
        auto services = std::make_shared<HostServices>(*host.services);
        services->clipboard_sessions = sessions_;
        if (lan)
            services->lan_clip_sends = std::move(lan);
        host.services = services;
        live_->desktop.set_cursor_position(ScreenPoint{300, 200});
        calls_->set_poster(app_.foreground().poster());

        ClipboardPreviewOptions options = live_options();
        options.menu_popup = popup_;
        options.item_operations = calls_->operations();
        options.host_operations = calls_->host_operations();
        options.modules = history_test::modules_with({.editor = pages_, .sequential_paste_preview = pages_});
        open_window(std::move(options));
        settle_start_up_loads();
        make_window_current();
        // The probe of the window's start has asked.
        ASSERT_TRUE(settle([&] { return calls_->probes() > 0; }));
    }

    // The history window shown, active and holding the keyboard (through its fake focus, as a
    // window shown for keys does; the window's own pass keeps the focus flag from it), the
    // editor the window the user came from. The host's showing comes with a request that wakes
    // the window; this waits until the window has followed it, because a window that sees
    // itself shown again starts at the newest row: a selection made before that tick would be
    // reset under the test by whichever tick comes first.
    void make_window_current() {
        live_->with_state([this](HostState& state) {
            state.history_window_active = true;
            state.history_window_focused = true;
            state.input_routing.fake_focus = true;
            state.input_routing.history_window_visible = true;
            state.input_routing.last_external_window = kEditor;
            push_surface_request(
                live_->host, state,
                SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::RefreshHostState),
                               .name = "The history window's showing"},
                false);
        });
        ASSERT_TRUE(
            settle([&] { return view().tick.shown_seen && !view().tick.focus_first_row_pending; }));
    }

    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const HistoryRow& row : list().rows())
            ids.push_back(row.item.id);
        return ids;
    }
    void select(std::vector<std::string> ids, std::string focus) {
        with_window([&](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
            v.list->update(cx.app(), [&](HistoryListView& l, Context<HistoryListView>& lcx) {
                l.list.selection.selected_ids = ids;
                l.list.selection.focus_id = focus;
                lcx.notify();
            });
        });
        draw();
    }
    // Runs what is already posted to the UI thread (two rounds: a posted step may post or
    // defer its own), without waiting for the window to fall idle, which its tick never lets
    // it do.
    void run_posted_work() {
        for (int round = 0; round < 2; ++round) {
            bool ran = false;
            app_.post([&ran](App&) { ran = true; });
            ASSERT_TRUE(app_.foreground().run_until([&] { return ran; }));
        }
    }
    // A right press on the row with `id`, and the popup it opens.
    void right_click_row(const std::string& id) {
        draw();
        const auto row = element("history-row-" + id);
        ASSERT_TRUE(row) << id;
        const std::size_t opened = popup_->opens.size();
        send(uikit::MouseDownEvent{uikit::MouseButton::Right, row->bounds.center(), {}, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Right, row->bounds.center(), {}, 1});
        ASSERT_TRUE(settle([&] { return popup_->opens.size() > opened; })) << id;
    }
    void pick(const std::string& id, std::optional<std::uint64_t> lease = {}) {
        popup_->pick(id, app_, lease);
        draw();
    }
    // Waits until `count` calls reached the host, every body has ended and its task has had
    // its turn to apply (or drop) the result.
    bool wait_for_calls(std::size_t count) {
        const bool arrived = settle([&] {
            return calls_->calls().size() >= count && app_.background().jobs_in_flight() == 0;
        });
        run_posted_work();
        return arrived && wait_until_loaded();
    }
    std::optional<std::string> route_owner() {
        return live_->with_state([](HostState& s) { return s.input_routing.route_owner_surface; });
    }
    std::uint64_t route_token() {
        return live_->with_state([](HostState& s) { return s.input_routing.route_owner_token; });
    }
    std::optional<std::string> notice() { return list().notice_text; }

    std::shared_ptr<RecordedCalls> calls_ = std::make_shared<RecordedCalls>();
    std::shared_ptr<RecordingPopup> popup_ = std::make_shared<RecordingPopup>();
    std::shared_ptr<RecordingWindows> pages_ = std::make_shared<RecordingWindows>();
    std::shared_ptr<test::FakeClipboardSessions> sessions_ =
        std::make_shared<test::FakeClipboardSessions>();
    std::optional<std::string> session_error_;
};

// ----- opening and ending the menu

TEST_F(ActionPipeline, ARightPressOnARowOpensItsMenuAtThePointerUnderARouteLease) {
    open_pipeline();
    const std::vector<std::string> ids = row_ids();
    right_click_row(ids[0]);
    const RecordingPopup::Opened& opened = popup_->opens.back();
    EXPECT_EQ(opened.at, (ScreenPoint{300, 200}));
    EXPECT_NE(opened.lease, 0u);
    // The window owns the keyboard route under the menu's lease, and records the open menu.
    EXPECT_EQ(route_owner(), std::optional<std::string>("clipboard"));
    EXPECT_EQ(route_token(), opened.lease);
    EXPECT_TRUE(view().context_menu_popup_open);
    EXPECT_EQ(view().menu_lease, opened.lease);
    EXPECT_EQ(view().menu_targets, std::optional<std::vector<std::string>>({ids[0]}));
    EXPECT_TRUE(list().hover_suppressed);
    // The row alone is selected; its menu is the single text row's.
    EXPECT_EQ(list().list.selection.selected_ids, std::vector<std::string>{ids[0]});
    EXPECT_EQ(list().list.selection.focus_id, ids[0]);
    EXPECT_EQ(popup_->ids().front(), "paste");
    EXPECT_EQ(popup_->opens.back().lines.front().item.label, "Paste");

    // Escape closes the menu and only the menu: the route goes back, the window stays shown.
    EXPECT_TRUE(press("escape"));
    EXPECT_FALSE(view().context_menu_popup_open);
    EXPECT_EQ(view().menu_targets, std::nullopt);
    EXPECT_FALSE(list().hover_suppressed);
    EXPECT_EQ(route_owner(), std::nullopt);
    EXPECT_EQ(popup_->hides, 1);
    EXPECT_TRUE(
        live_->with_state([](HostState& s) { return s.input_routing.history_window_visible; }));
}

// The open menu has the window's keys, ahead of the list and the search field: the movement keys
// walk its entries, Enter chooses, a letter or Delete does nothing, and the list stays put.
TEST_F(ActionPipeline, TheOpenMenuTakesTheWindowsKeysAndTheListStaysPut) {
    open_pipeline();
    const std::vector<std::string> ids = row_ids();
    right_click_row(ids[1]);
    const std::string focused = list().list.selection.focus_id;
    for (const char* key : {"down", "up", "home", "end", "shift-down", "q", "delete", "enter"})
        EXPECT_TRUE(press(key)) << key;
    using S = ContextMenuStep;
    EXPECT_EQ(popup_->steps, (std::vector<S>{S::Down, S::Up, S::Home, S::End}));
    EXPECT_EQ(popup_->chosen, 1);
    EXPECT_EQ(list().list.selection.focus_id, focused);
    EXPECT_EQ(view().query_text, "");
    EXPECT_EQ(row_ids(), ids) << "Delete deleted nothing";
    EXPECT_TRUE(view().context_menu_popup_open);

    // Closed, the menu gives the keys back to the list.
    EXPECT_TRUE(press("escape"));
    EXPECT_FALSE(view().context_menu_popup_open);
    EXPECT_TRUE(press("down"));
    EXPECT_EQ(popup_->steps.size(), 4u);
    EXPECT_NE(list().list.selection.focus_id, focused);
}

TEST_F(ActionPipeline, ARowInsideTheSelectionKeepsItAndTheMenuActsOnAll) {
    open_pipeline();
    const std::vector<std::string> ids = row_ids();
    select({ids[2], ids[0], ids[1]}, ids[0]);
    right_click_row(ids[1]);
    EXPECT_EQ(view().menu_targets,
              std::optional<std::vector<std::string>>({ids[2], ids[0], ids[1]}));
    EXPECT_EQ(popup_->opens.back().lines.front().item.label, "Paste in selection order");
    const std::vector<std::string> offered = popup_->ids();
    for (const char* single : {"edit", "copy-as-gif", "split-lines", "split-files"})
        EXPECT_EQ(std::count(offered.begin(), offered.end(), single), 0) << single;
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "reverse-paste"), 1);
    // A row outside the selection takes its place.
    right_click_row(ids[4]);
    EXPECT_EQ(list().list.selection.selected_ids, std::vector<std::string>{ids[4]});
    EXPECT_EQ(view().menu_targets, std::optional<std::vector<std::string>>({ids[4]}));
}

TEST_F(ActionPipeline, APressInTheWindowOrLostFocusClosesTheMenu) {
    open_pipeline();
    right_click_row(row_ids()[0]);
    const auto footer = element("footer");
    ASSERT_TRUE(footer);
    send(uikit::MouseDownEvent{uikit::MouseButton::Left, footer->bounds.center(), {}, 1, false});
    EXPECT_FALSE(view().context_menu_popup_open);
    EXPECT_EQ(route_owner(), std::nullopt);

    right_click_row(row_ids()[0]);
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        close_context_menu_popup(v, cx);  // the window's activation observer
    });
    EXPECT_FALSE(view().context_menu_popup_open);
    EXPECT_EQ(route_owner(), std::nullopt);
}

TEST_F(ActionPipeline, TheHostEndingTheMenusRouteClosesTheMenu) {
    open_pipeline();
    const auto queue = [&](SurfaceRequestKind kind, Json payload) {
        live_->with_state([&](HostState& state) {
            push_surface_request(live_->host, state,
                                 SurfaceRequest{.kind = kind_byte(kind),
                                                .payload = std::move(payload),
                                                .name = "A test request"},
                                 false);
        });
    };
    // The hooks end a route (an Escape, a press elsewhere) and tell the window whose it was: a
    // release of another owner leaves the menu open, one of the menu's lease closes it.
    right_click_row(row_ids()[0]);
    const std::uint64_t lease = view().menu_lease;
    queue(SurfaceRequestKind::RouteOwnerReleased, Json{{"owner_id", lease + 100}});
    queue(SurfaceRequestKind::RouteOwnerReleased, Json{{"owner_id", lease}});
    ASSERT_TRUE(settle([&] { return !view().context_menu_popup_open; }));
    EXPECT_EQ(popup_->hides, 1);
    EXPECT_EQ(view().menu_targets, std::nullopt);
}

TEST_F(ActionPipeline, AnEmptyPartOfTheListOpensTheListAreaMenu) {
    open_pipeline();
    const auto area = element("history-list-area");
    ASSERT_TRUE(area);
    // The list area's bottom padding lies below every row.
    const uikit::Point below{area->bounds.left() + 60, area->bounds.bottom() - 2};
    send(uikit::MouseDownEvent{uikit::MouseButton::Right, below, {}, 1, false});
    ASSERT_TRUE(settle([&] { return !popup_->opens.empty(); }));
    EXPECT_EQ(popup_->ids(), (std::vector<std::string>{"scroll-top", "add-text", "clear-history"}));
    EXPECT_EQ(view().menu_targets,
              std::optional<std::vector<std::string>>(std::vector<std::string>{}));
}

TEST_F(ActionPipeline, NoMenuWithoutThePointerOrTheRouteOrWhileBlocked) {
    open_pipeline();
    const std::string id = row_ids()[0];
    const auto try_menu = [&] {
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            open_list_context_menu(v, {id}, build_list_area_menu_lines(false), w, cx);
        });
        run_posted_work();
    };
    live_->desktop.set_cursor_position(std::nullopt);
    try_menu();
    live_->desktop.set_cursor_position(ScreenPoint{10, 10});
    live_->with_state([](HostState& s) { s.input_routing.history_window_visible = false; });
    try_menu();  // the host refuses the route to a window it does not count as shown
    make_window_current();
    with_window(
        [](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) { v.dialog_open = true; });
    try_menu();
    EXPECT_TRUE(popup_->opens.empty());
    EXPECT_FALSE(view().context_menu_popup_open);
    EXPECT_EQ(route_owner(), std::nullopt);
}

TEST_F(ActionPipeline, APopupThatCannotOpenEndsTheMenuWithItsText) {
    open_pipeline();
    popup_->refusal = "Could not determine the menu's monitor.";
    draw();
    const auto row = element("history-row-" + row_ids()[0]);
    ASSERT_TRUE(row);
    send(uikit::MouseDownEvent{uikit::MouseButton::Right, row->bounds.center(), {}, 1, false});
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, "Could not determine the menu's monitor.");
    EXPECT_FALSE(view().context_menu_popup_open);
    EXPECT_EQ(route_owner(), std::nullopt);
}

// ----- the dispatch of each id

TEST_F(ActionPipeline, EveryIdLaunchesItsActionWithTheMenusTargets) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    const std::vector<std::string> targets = {rows[3], rows[0], rows[1]};
    const Json target_json = Json::array({rows[3], rows[0], rows[1]});
    struct Case {
        std::string id;
        std::vector<std::string> names;
        Json params;  // of the first call
        bool plain = false;
    };
    const Case cases[] = {
        {"paste", {"paste_items_to_target"}, Json{{"ids", target_json}, {"mode", "selection"}}},
        {"reverse-paste",
         {"paste_items_to_target"},
         Json{{"ids", target_json}, {"mode", "descending"}}},
        {"paste-plain-text",
         {"paste_items_to_target"},
         Json{{"ids", target_json}, {"mode", "selection"}},
         true},
        {"paste-standard-text",
         {"paste_items_to_target"},
         Json{{"ids", target_json}, {"mode", "selection"}},
         true},
        {"delete", {"delete_clip_items_in_order"}, Json{{"ids", target_json}}},
        {"favorite", {"favorite_item", "favorite_item", "favorite_item"}, Json{{"id", rows[3]}}},
        {"pin-toggle", {"toggle_clip_pins_in_order"}, Json{{"ids", target_json}}},
        {"distinct", {"remove_duplicates"}, Json::object()},
        {"copy-only", {"copy_items_in_session"}, Json{{"ids", target_json}}},
        {"copy-as-gif", {"copy_item_as_gif"}, Json{{"id", rows[3]}}},
        {"pin-snipaste",
         {"pin_items_in_session"},
         Json{{"ids", target_json}, {"provider", "snipaste"}}},
        {"pin-pixpin",
         {"pin_items_in_session"},
         Json{{"ids", target_json}, {"provider", "pixpin"}}},
        {"split-lines", {"split_lines"}, Json{{"id", rows[3]}}},
        {"split-files", {"split_files"}, Json{{"id", rows[3]}}},
        {"reveal-file", {"reveal_item_in_session"}, Json{{"id", rows[3]}, {"target", "file"}}},
        {"reveal-folder", {"reveal_item_in_session"}, Json{{"id", rows[3]}, {"target", "folder"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        calls_->clear();
        select(targets, rows[0]);
        right_click_row(rows[0]);
        const std::uint64_t before = view().action_seq;
        pick(c.id);
        ASSERT_TRUE(wait_for_calls(c.names.size()));
        EXPECT_EQ(calls_->names(), c.names);
        const auto made = calls_->calls();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made[0].params, c.params);
        EXPECT_EQ(made[0].plain, c.plain);
        // The choice and the launcher each raised the action sequence.
        EXPECT_EQ(view().action_seq, before + 2);
        EXPECT_EQ(view().error_message, std::nullopt);
        EXPECT_FALSE(view().context_menu_popup_open);
    }
}

TEST_F(ActionPipeline, TheFavoritesNoticeCountsTheTargetsAndTheMenuDoesNotReload) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    select({rows[0], rows[1], rows[2]}, rows[0]);
    right_click_row(rows[0]);
    const std::uint64_t generation = list().list.request_generation;
    pick("favorite");
    ASSERT_TRUE(wait_for_calls(3));
    ASSERT_TRUE(settle([&] { return notice().has_value(); }));
    EXPECT_EQ(notice(), "Added 3 items to favorites");
    EXPECT_EQ(list().list.request_generation, generation);
    // The row's favorite button: the notice for one, then a reload.
    calls_->clear();
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_favorite_item(v, w, cx, rows[4]);
    });
    ASSERT_TRUE(wait_for_calls(1));
    ASSERT_TRUE(settle([&] { return list().list.request_generation > generation; }));
    EXPECT_EQ(notice(), "Added to favorites");
}

TEST_F(ActionPipeline, ACaptureThatFailsShowsItsTextAndLaunchesNothing) {
    open_pipeline();
    session_error_ = "剪贴板操作会话已失效，已停止复制。";
    for (const char* id : {"copy-only", "copy-as-gif", "pin-snipaste", "reveal-file"}) {
        SCOPED_TRACE(id);
        with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
            v.error_message.reset();
        });
        right_click_row(row_ids()[0]);
        pick(id);
        run_posted_work();
        EXPECT_EQ(view().error_message, *session_error_);
    }
    // A paste target that cannot be resolved: the paste session's own text.
    live_->with_state([](HostState& s) {
        s.history_window_focused = false;
        s.input_routing.fake_focus = false;
    });
    right_click_row(row_ids()[0]);
    pick("paste");
    run_posted_work();
    EXPECT_EQ(view().error_message, std::string(kPasteSessionStaleText));
    EXPECT_TRUE(calls_->calls().empty());
}

TEST_F(ActionPipeline, AChoiceOfAReplacedOrDismissedMenuDoesNothing) {
    open_pipeline();
    right_click_row(row_ids()[0]);
    const std::uint64_t first = popup_->opens.back().lease;
    right_click_row(row_ids()[1]);
    const std::uint64_t second = popup_->opens.back().lease;
    EXPECT_GT(second, first);
    const std::uint64_t seq = view().action_seq;
    pick("delete", first);  // the older menu's
    run_posted_work();
    EXPECT_TRUE(calls_->calls().empty());
    EXPECT_EQ(view().action_seq, seq);
    EXPECT_TRUE(view().context_menu_popup_open);  // the newer menu is still open
    press("escape");
    pick("delete", second);  // dismissed meanwhile
    run_posted_work();
    EXPECT_TRUE(calls_->calls().empty());
    EXPECT_EQ(view().action_seq, seq);
}

TEST_F(ActionPipeline, AChoiceWhoseRouteAnotherOwnerTookIsDropped) {
    open_pipeline();
    right_click_row(row_ids()[0]);
    // Another surface takes the keyboard route over.
    live_->with_state([](HostState& s) { s.input_routing.route_owner_token = 99999; });
    const std::uint64_t seq = view().action_seq;
    pick("delete");
    run_posted_work();
    EXPECT_TRUE(calls_->calls().empty());
    EXPECT_EQ(view().action_seq, seq);
    EXPECT_FALSE(view().context_menu_popup_open);
}

TEST_F(ActionPipeline, MenuCommandsWithoutAHostCall) {
    open_pipeline();
    // Scroll to top changes nothing but the action sequence on an empty-handed menu.
    const std::uint64_t seq = view().action_seq;
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        open_list_area_menu(v, w, cx);
    });
    ASSERT_TRUE(settle([&] { return !popup_->opens.empty(); }));
    pick("scroll-top");
    EXPECT_EQ(view().action_seq, seq + 1);
    // An id nobody knows is accepted (the sequence rises) and does nothing else.
    right_click_row(row_ids()[0]);
    pick("no-such-entry");
    run_posted_work();
    EXPECT_EQ(view().action_seq, seq + 2);
    EXPECT_TRUE(calls_->calls().empty());
    // "edit" selects the row and opens the editor on the first target.
    const std::string id = row_ids()[2];
    right_click_row(id);
    pick("edit");
    run_posted_work();
    EXPECT_EQ(pages_->edited, std::vector<std::string>{id});
    EXPECT_EQ(pages_->edited_favorite, std::vector<bool>{false});
    EXPECT_EQ(list().list.selection.focus_id, id);
    // "split-lines" from the list-area menu (no targets) sends an empty id.
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        open_list_area_menu(v, w, cx);
    });
    ASSERT_TRUE(settle([&] { return view().context_menu_popup_open; }));
    pick("split-lines");
    ASSERT_TRUE(wait_for_calls(1));
    EXPECT_EQ(calls_->calls()[0].params, (Json{{"id", ""}}));
}

TEST_F(ActionPipeline, TheSequentialPasteStartsAtTheMenusAnchorWithItsParameters) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    select({rows[1], rows[0], rows[5]}, rows[0]);
    right_click_row(rows[0]);
    const ScreenPoint at = popup_->opens.back().at;
    live_->desktop.set_cursor_position(ScreenPoint{5, 5});  // the pointer moved on since
    pick("fifo-paste");
    ASSERT_TRUE(settle([&] { return !pages_->sequential_paste_opens.empty(); }));
    const RecordingWindows::SequentialPasteOpen& opened = pages_->sequential_paste_opens.back();
    // The menu's anchor in the window's logical pixels.
    const auto [x, y] = with_window([&](ClipboardPreview&, Window& w, Context<ClipboardPreview>&) {
        const float scale = w.scale_factor();
        return std::pair{float(at.x) / scale - w.bounds().origin.x,
                         float(at.y) / scale - w.bounds().origin.y};
    });
    Json expected = Json::object();
    expected["ids"] = Json::array({rows[1], rows[0], rows[5]});
    expected["endId"] = rows[1];
    expected["nativeMenuLease"] = opened.lease;
    expected["visibleIds"] = Json(rows);
    expected["x"] = x;
    expected["y"] = y;
    EXPECT_EQ(opened.params, expected);
    EXPECT_EQ(opened.params.dump(), expected.dump());  // the keys in their order
    // The preview took a lease of its own; this process has none, so the route goes back and
    // the refusal shows.
    EXPECT_GT(opened.lease, popup_->opens.back().lease);
    EXPECT_EQ(view().error_message,
              "The sequential-paste preview is not available in the design preview.");
    EXPECT_EQ(route_owner(), std::nullopt);

    // A preview that opens keeps the route, recorded for the window's own handle.
    pages_->sequential_paste_opens_for_real = true;
    right_click_row(rows[0]);
    pick("fifo-paste");
    ASSERT_TRUE(settle([&] { return pages_->sequential_paste_opens.size() == 2; }));
    EXPECT_EQ(route_owner(), std::optional<std::string>("clipboard"));
    EXPECT_EQ(route_token(), pages_->sequential_paste_opens.back().lease);
    EXPECT_EQ(live_->with_state([](HostState& s) { return s.input_routing.route_owner_window; }),
              history_window_handle(live_->host).value_or(0));
    // The window holds the panel, draws it over the list and tells the host an overlay is open.
    EXPECT_TRUE(view().sequential_paste_panel);
    EXPECT_EQ(view().sequential_paste_panel_lease, pages_->sequential_paste_opens.back().lease);
    EXPECT_TRUE(element("test-fifo-preview"));
}

TEST_F(ActionPipeline, TheSequentialPasteWaitsForTheListLoad) {
    open_pipeline();
    right_click_row(row_ids()[0]);
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        v.list->update(cx.app(), [](HistoryListView& l, Context<HistoryListView>&) {
            ++l.list.request_generation;  // a reload is under way
        });
    });
    pick("fifo-paste");
    run_posted_work();
    EXPECT_TRUE(pages_->sequential_paste_opens.empty());
    EXPECT_EQ(route_owner(), std::nullopt);
}

// ----- stamps, notices and reloads

TEST_F(ActionPipeline, AResultIsDroppedWhenTheViewMovedOnMeanwhile) {
    open_pipeline();
    const std::string id = row_ids()[0];
    using Step = std::function<void(ClipboardPreview&, Window&, Context<ClipboardPreview>&)>;
    struct Case {
        const char* name;
        Step between;
        // The newer launch's own notice, when it has one.
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {"another search text",
         [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
             with_history_list(v, w, cx.app(),
                               [](HistoryListView& l, Window& lw, Context<HistoryListView>& lcx) {
                                   l.set_search_text("another query", lw, lcx);
                               });
         },
         std::nullopt},
        {"another error text",
         [](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
             v.error_message = "Something else went wrong.";
         },
         std::nullopt},
        {"another launch",
         [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
             launch_remove_duplicates(v, w, cx);
         },
         "No duplicates found."},  // last: its notice stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_->clear();
        with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            v.error_message.reset();
            with_history_list(v, w, cx.app(),
                              [](HistoryListView& l, Window& lw, Context<HistoryListView>& lcx) {
                                  if (!l.search_text.empty())
                                      l.set_search_text("", lw, lcx);
                              });
        });
        ASSERT_TRUE(wait_until_loaded());
        calls_->hold("favorite_item");
        calls_->fail("favorite_item", "", "Item not found.");
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            launch_favorite_items(v, w, cx, {id});
        });
        ASSERT_TRUE(settle([&] { return !calls_->calls().empty(); }));
        with_window(c.between);
        const std::optional<std::string> error = view().error_message;
        calls_->release();
        ASSERT_TRUE(wait_for_calls(1));
        run_posted_work();
        // Neither the failure's text nor its notice: the view kept what it had (and the newer
        // launch says what it did, once its own call has come back).
        if (c.notice) {
            EXPECT_TRUE(settle([&] { return notice() == c.notice; })) << *c.notice;
        }
        EXPECT_EQ(view().error_message, error);
        EXPECT_EQ(notice(), c.notice);
    }
}

// Removing duplicates changes the store, and the host's news of that change reloads the list
// before the action's own answer may come back: the same rows refreshed, so the answer is
// still the current one and its notice shows.
TEST_F(ActionPipeline, TheRefreshThatTheActionsOwnChangeCausesKeepsItsNotice) {
    open_pipeline();
    ASSERT_TRUE(wait_until_loaded());
    calls_->hold("remove_duplicates");
    calls_->answer("remove_duplicates", Json{{"count", 1u}});
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_remove_duplicates(v, w, cx);
    });
    ASSERT_TRUE(settle([&] { return !calls_->calls().empty(); }));
    const std::uint64_t generation = list().list.request_generation;
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        reload_history_list(v, w, cx, ReloadTiming::AtOnceWhenQuiet);
    });
    ASSERT_TRUE(wait_until_loaded());
    EXPECT_GT(list().list.request_generation, generation);
    calls_->release();
    EXPECT_TRUE(settle([&] { return notice() == "Removed 1 duplicate."; }))
        << notice().value_or("");
    EXPECT_EQ(view().error_message, std::nullopt);
}

TEST_F(ActionPipeline, ASuccessClearsTheErrorAndReloadsWhenTheMemberSaysSo) {
    open_pipeline();
    const std::string id = row_ids()[0];
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
        v.error_message = "An earlier failure.";
    });
    const std::uint64_t generation = list().list.request_generation;
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_toggle_pin(v, w, cx, id);
    });
    ASSERT_TRUE(settle([&] { return list().list.request_generation > generation; }));
    EXPECT_EQ(view().error_message, std::nullopt);
    // A copy reloads nothing; a failure keeps its text until a later success.
    calls_->fail("copy_items_in_session", "", "Operation failed.");
    const std::uint64_t after_pin = list().list.request_generation;
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_copy_item(v, w, cx, ClipboardSessionSnapshot{}, id);
    });
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, "Operation failed.");
    EXPECT_EQ(list().list.request_generation, after_pin);
    EXPECT_EQ(calls_->calls().back().params, (Json{{"ids", Json::array({id})}}));
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_split_files(v, w, cx, id);
    });
    ASSERT_TRUE(settle([&] { return !view().error_message.has_value(); }));
    EXPECT_GT(list().list.request_generation, after_pin);
}

TEST_F(ActionPipeline, AppliedResultsNotifyTheViewAndDroppedOnesDoNot) {
    open_pipeline();
    std::optional<uikit::Entity<NotifyCounter>> counter;
    const auto root = window_.root_view(app_);
    ASSERT_TRUE(root.has_value());
    counter = app_.make<NotifyCounter>([&](Context<NotifyCounter>& cx) {
        NotifyCounter made;
        made.subscription =
            cx.observe(*root, [](NotifyCounter& self, const uikit::Entity<ClipboardPreview>&,
                                 Context<NotifyCounter>&) { ++self.count; });
        return made;
    });
    struct Case {
        const char* name;
        std::function<void(ClipboardPreview&, ActionLaunch&)> change;
        bool applied;
    };
    const Case cases[] = {
        {"current", [](ClipboardPreview&, ActionLaunch&) {}, true},
        {"exiting", [](ClipboardPreview& v, ActionLaunch&) { v.quit.quitting = true; }, false},
        {"favorites page", [](ClipboardPreview& v, ActionLaunch&) { v.favorites_mode = true; },
         false},
        {"older sequence", [](ClipboardPreview&, ActionLaunch& l) { --l.stamp.action_seq; }, false},
        {"older query", [](ClipboardPreview&, ActionLaunch& l) { --l.stamp.query_generation; },
         false},
        {"an error came since", [](ClipboardPreview& v, ActionLaunch&) { v.error_message = "new"; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int before = 0;
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            v.error_message = "old";
            ActionLaunch launch;
            launch.stamp = current_action_stamp(v, cx.app());
            launch.notice = ActionNotice{ActionNoticeKind::Favorites, 2};
            c.change(v, launch);
            before = counter->read(cx.app()).count;
            apply_action_result(v, launch, Json{{"ok", true}}, w, cx);
        });
        const int notified = counter->read(app_).count - before;
        EXPECT_EQ(notified > 0, c.applied);
        EXPECT_EQ(view().error_message.has_value(), !c.applied);
        EXPECT_EQ(notice().has_value(), c.applied);
        with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            v.quit.quitting = false;
            v.favorites_mode = false;
            v.list->update(cx.app(), [&](HistoryListView& l, Context<HistoryListView>& lcx) {
                l.notice_text.reset();
                lcx.notify();
            });
            (void)w;
        });
    }
}

TEST_F(ActionPipeline, AFailureShowsItsTextWithoutNoticeOrReload) {
    open_pipeline();
    const std::uint64_t generation = list().list.request_generation;
    const std::string id = row_ids()[0];
    calls_->fail("delete_item", "", "Item not found.");
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_delete_item(v, w, cx, id);
    });
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, "Item not found.");
    EXPECT_EQ(list().list.request_generation, generation);
    EXPECT_EQ(notice(), std::nullopt);
}

TEST_F(ActionPipeline, ASelectionsDeleteIsOneCallWhoseFailureIsShown) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    // Which id stops the run is the core operation's (delete_clip_items_in_order); the body
    // hands over every id in selection order and shows the failure as it stands.
    calls_->fail("delete_clip_items_in_order", "", "Item not found.");
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_delete_items(v, w, cx, {rows[1], rows[0], rows[2]});
    });
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, "Item not found.");
    const auto made = calls_->calls();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].params, (Json{{"ids", Json::array({rows[1], rows[0], rows[2]})}}));
    // An empty list succeeds without a call.
    calls_->clear();
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_favorite_items(v, w, cx, {});
    });
    ASSERT_TRUE(settle([&] { return notice().has_value(); }));
    EXPECT_EQ(notice(), "Added 0 items to favorites");
    EXPECT_TRUE(calls_->calls().empty());
}

TEST_F(ActionPipeline, WithoutALiveHostALauncherDoesNothing) {
    open_preview();
    const std::uint64_t seq = view().action_seq;
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_delete_items(v, w, cx, {"a"});
        launch_lan_share(v, w, cx, {"a"});
        launch_remove_duplicates(v, w, cx);
    });
    run_posted_work();
    EXPECT_EQ(view().action_seq, seq);
    EXPECT_EQ(view().error_message, std::nullopt);
}

// ----- the LAN share

TEST_F(ActionPipeline, TheLanShareWaitsForTheLanServicesReply) {
    auto lan = std::make_shared<HeldLanSends>();
    open_pipeline(lan);
    const std::vector<std::string> rows = row_ids();
    const auto share = [&](std::vector<std::string> ids) {
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            launch_lan_share(v, w, cx, std::move(ids));
        });
    };
    share({rows[0], rows[1]});
    // The job is there at once, before any reply.
    ASSERT_EQ(lan->jobs.size(), 1u);
    EXPECT_EQ(lan->jobs[0], (std::vector<std::string>{rows[0], rows[1]}));
    lan->replies[0].send(Json{{"ok", true}});
    ASSERT_TRUE(settle([&] { return notice().has_value(); }));
    EXPECT_EQ(notice(), "Added 2 items to LAN send queue");

    // A job the service drops unanswered.
    share({rows[0]});
    ASSERT_EQ(lan->replies.size(), 2u);
    lan->replies[1] = LanSendReplySender();  // dropping the sender closes the reply empty
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, "Waiting for the send was interrupted.");

    // A reply after a newer action changes nothing.
    share({rows[2]});
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        launch_remove_duplicates(v, w, cx);
    });
    ASSERT_TRUE(wait_for_calls(1));
    ASSERT_TRUE(settle([&] { return !view().error_message.has_value(); }));
    lan->replies[2].send(std::unexpected(std::string("LAN operation worker unavailable")));
    run_posted_work();
    run_posted_work();
    EXPECT_EQ(view().error_message, std::nullopt);
}

TEST_F(ActionPipeline, WithoutALanServiceTheShareSaysSo) {
    open_pipeline();
    right_click_row(row_ids()[0]);
    pick("lan-share");
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message,
              "This version cannot send to other devices on the LAN. Copy the item and send it to "
              "the other device with another program.");
}

// The history window's LAN share as the program ships it: the host's LAN operation worker runs
// "send_clip_items" on its own thread, and a failed send stays in the worker's list, where
// the LAN page offers it for retry.
struct WorkerLanShareCalls {
    std::mutex mutex;
    std::vector<Json> params;
    std::vector<std::string> threads;
    LanReply reply = Json::object();
};

WorkerLanShareCalls& worker_lan_share_calls() {
    static WorkerLanShareCalls calls;
    return calls;
}

Expected<Json, std::string> worker_lan_share_call(std::string_view method, const Json& params) {
    WorkerLanShareCalls& calls = worker_lan_share_calls();
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(calls.mutex);
    if (method != "send_clip_items")
        return std::unexpected("unexpected " + std::string(method));
    calls.params.push_back(params);
    calls.threads.emplace_back(name);
    return calls.reply;
}

TEST_F(ActionPipeline, TheLanShareRunsOnTheLanWorkerWhichKeepsAFailedSendForRetry) {
    WorkerLanShareCalls& calls = worker_lan_share_calls();
    {
        std::lock_guard lock(calls.mutex);
        calls.params.clear();
        calls.threads.clear();
        calls.reply = Json::object();
    }
    open_pipeline(std::make_shared<WorkerLanClipSends>(
        [lan = lan_test::scripted_lan_page_host(&worker_lan_share_call)](const HostCore&) {
            return lan;
        }));
    const std::vector<std::string> rows = row_ids();

    select({rows[2], rows[0]}, rows[0]);
    right_click_row(rows[0]);
    pick("lan-share");
    ASSERT_TRUE(settle([&] { return notice().has_value(); }));
    EXPECT_EQ(notice(), "Added 2 items to LAN send queue");
    {
        std::lock_guard lock(calls.mutex);
        ASSERT_EQ(calls.params.size(), 1u);
        EXPECT_EQ(calls.params[0], (Json{{"ids", Json::array({rows[2], rows[0]})}}));
        EXPECT_EQ(calls.threads[0], system_thread_name("clip-lan-actions"));
        calls.reply = std::unexpected(std::string("还没有已配对设备。"));
    }
    const LanActionWorker worker = start_lan_action_worker(live_->host.state);
    EXPECT_TRUE(snapshot_failed_requests(worker).empty());

    // A failed send is shown, and listed with its ids for the LAN page's retry.
    select({rows[1]}, rows[1]);
    right_click_row(rows[1]);
    pick("lan-share");
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, "还没有已配对设备。");
    const std::vector<FailedLanRequest> failed = snapshot_failed_requests(worker);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].message, "还没有已配对设备。");
    EXPECT_EQ(failed[0].action, LanAction(lan_actions::SendClipItems{.ids = {rows[1]}}));
    discard_failed_request(worker, failed[0].sequence);
}

// ----- captured list operations

TEST_F(ActionPipeline, CapturedOperationsSendTheFocusedRowAndTheTargets) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    const std::uint64_t source = history_window_handle(live_->host).value_or(0);
    ASSERT_NE(source, 0u);
    select({rows[2], rows[0], rows[1]}, rows[1]);
    const auto run = [&](const char* operation) {
        calls_->clear();
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            run_list_operation(v, operation, w, cx);
        });
    };
    // A paste sends only the focused row's id.
    run("paste");
    ASSERT_TRUE(wait_for_calls(1));
    Json expected = Json::object();
    expected["id"] = rows[1];
    expected["ids"] = Json::array({rows[1]});
    expected["sourceHandle"] = source;
    EXPECT_EQ(calls_->names(), std::vector<std::string>{"paste_item_to_target"});
    EXPECT_EQ(calls_->calls()[0].params.dump(), expected.dump());
    // A copy: the focused id under "id", the targets in selection order under "ids".
    run("copy");
    ASSERT_TRUE(wait_for_calls(1));
    expected["ids"] = Json::array({rows[2], rows[0], rows[1]});
    EXPECT_EQ(calls_->names(), std::vector<std::string>{"copy_items_in_session"});
    EXPECT_EQ(calls_->calls()[0].params.dump(), expected.dump());
    // A pin sends the targets in selection order in one call and reloads.
    const std::uint64_t generation = list().list.request_generation;
    run("pin");
    ASSERT_TRUE(wait_for_calls(1));
    EXPECT_EQ(calls_->names(), std::vector<std::string>{"toggle_clip_pins_in_order"});
    EXPECT_EQ(calls_->calls()[0].params, (Json{{"ids", Json::array({rows[2], rows[0], rows[1]})}}));
    ASSERT_TRUE(settle([&] { return list().list.request_generation > generation; }));
}

TEST(CapturedListOperation, PinOfThreeIsOneCallWhoseFailureIsTheResult) {
    auto calls = std::make_shared<RecordedCalls>();
    calls->fail("toggle_clip_pins_in_order", "", "Item not found.");
    const ActionCalls with{calls->host_operations(), calls->operations()};
    ListOperation pin;
    pin.operation = "pin";
    pin.item_id = "a";
    pin.item_ids = {"a", "b", "c"};
    const ActionResult result = run_captured_list_operation(with, pin);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Item not found.");
    EXPECT_EQ(calls->names(), (std::vector<std::string>{"toggle_clip_pins_in_order"}));
    EXPECT_EQ(calls->calls()[0].params, (Json{{"ids", Json::array({"a", "b", "c"})}}));

    ListOperation none;
    none.operation = "delete";
    calls->clear();
    EXPECT_EQ(run_captured_list_operation(with, none), ActionResult(Json{{"ok", true}}));
    EXPECT_TRUE(calls->calls().empty());

    ListOperation unknown;
    unknown.operation = "favorite";
    EXPECT_EQ(run_captured_list_operation(with, unknown),
              ActionResult(std::unexpected(std::string("Unknown operation"))));
}

TEST_F(ActionPipeline, CapturedOperationsWaitForTheRowsAndTheWindow) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    const auto run = [&](const char* operation) {
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            run_list_operation(v, operation, w, cx);
        });
    };
    const std::uint64_t seq = view().action_seq;
    select({}, "gone");
    run("delete");
    select({rows[0]}, "");
    run("delete");  // no focused row: nothing, not even on the selection
    select({}, rows[0]);
    with_window(
        [](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) { v.favorites_mode = true; });
    run("copy");
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
        v.favorites_mode = false;
        v.actions_overlay_open = true;
    });
    run("paste");
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
        v.actions_overlay_open = false;
    });
    right_click_row(rows[0]);
    run("delete");  // while the menu is open
    press("escape");
    run_posted_work();
    EXPECT_TRUE(calls_->calls().empty());
    EXPECT_EQ(view().action_seq, seq);
    // The session of a copy is checked at the key: its failure shows, and nothing starts.
    session_error_ = "剪贴板操作会话已失效，已停止复制。";
    select({}, rows[0]);
    run("copy");
    run_posted_work();
    EXPECT_EQ(view().error_message, *session_error_);
    EXPECT_TRUE(calls_->calls().empty());
}

// ----- the row controls

TEST_F(ActionPipeline, HoverButtonsLaunchTheirRowsAction) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    const std::shared_ptr<HistoryListActions> actions = view().list_actions;
    const std::uint64_t generation = list().list.request_generation;
    struct Case {
        HoverActionKind kind;
        std::string name;
        Json params;
    };
    const Case cases[] = {
        {HoverActionKind::Copy, "copy_items_in_session", Json{{"ids", Json::array({rows[3]})}}},
        {HoverActionKind::Paste, "paste_item_to_target", Json{{"id", rows[3]}}},
        {HoverActionKind::PinToggle, "toggle_pin", Json{{"id", rows[3]}}},
        {HoverActionKind::Favorite, "favorite_item", Json{{"id", rows[3]}}},
        {HoverActionKind::Delete, "delete_item", Json{{"id", rows[3]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_->clear();
        ASSERT_TRUE(wait_until_loaded());
        ASSERT_TRUE(actions->run_row_action(c.kind, {3, rows[3], list().list.request_generation})
                        .has_value());
        ASSERT_TRUE(wait_for_calls(1));
        EXPECT_EQ(calls_->names(), std::vector<std::string>{c.name});
        EXPECT_EQ(calls_->calls()[0].params, c.params);
    }
    // The editor opens through the pages.
    ASSERT_TRUE(wait_until_loaded());
    ASSERT_TRUE(
        actions->run_row_action(HoverActionKind::Edit, {3, rows[3], list().list.request_generation})
            .has_value());
    run_posted_work();
    EXPECT_EQ(pages_->edited, std::vector<std::string>{rows[3]});
    // A button of a row drawn for an older load, of a row gone, or while an editor is open:
    // nothing.
    calls_->clear();
    ASSERT_TRUE(
        actions->run_row_action(HoverActionKind::Delete, {3, rows[3], generation - 1}).has_value());
    ASSERT_TRUE(
        actions
            ->run_row_action(HoverActionKind::Delete, {3, "gone", list().list.request_generation})
            .has_value());
    pages_->editor_is_open = true;
    ASSERT_TRUE(
        actions
            ->run_row_action(HoverActionKind::Delete, {3, rows[3], list().list.request_generation})
            .has_value());
    run_posted_work();
    EXPECT_TRUE(calls_->calls().empty());
    // An open editor window takes the next row's Edit: the window is reused for it.
    ASSERT_TRUE(
        actions->run_row_action(HoverActionKind::Edit, {2, rows[2], list().list.request_generation})
            .has_value());
    run_posted_work();
    EXPECT_EQ(pages_->edited, (std::vector<std::string>{rows[3], rows[2]}));
}

TEST_F(ActionPipeline, FavoritesPageEditOpensTheEditorOnTheFavorite) {
    open_pipeline();
    std::size_t opened_inside = 0;
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        handle_favorites_page_request(
            v, FavoritesPageRequest{.kind = FavoritesPageRequest::Kind::Edit, .favorite_id = "f-9"},
            w, cx);
        opened_inside = pages_->edited.size();
    });
    // Opened once the window's update is over, with the favorite flag.
    EXPECT_EQ(opened_inside, 0u);
    run_posted_work();
    EXPECT_EQ(pages_->edited, std::vector<std::string>{"f-9"});
    EXPECT_EQ(pages_->edited_favorite, std::vector<bool>{true});
}

TEST_F(ActionPipeline, PathAndLinkClicksOpenThroughTheirOwnOperation) {
    open_pipeline();
    const std::vector<std::string> rows = row_ids();
    const std::shared_ptr<HistoryListActions> actions = view().list_actions;
    const std::uint64_t generation = list().list.request_generation;
    struct Case {
        std::size_t index;
        bool file_row;
        RowEntryRequest entry;
        std::string name;
        Json params;
    };
    // Row 2 is a file row in the generated rows; row 0 a text.
    const Case cases[] = {
        {2,
         true,
         {"/home/user/a.txt", true, true},
         "open_item_path_in_session",
         Json{{"id", rows[2]}, {"path", "/home/user/a.txt"}}},
        {0,
         false,
         {"/home/user/b.txt", false, true},
         "open_path_request",
         Json{{"path", "/home/user/b.txt"}}},
        {0,
         false,
         {"https://example.org/", false, false},
         "open_uri_request",
         Json{{"uri", "https://example.org/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_->clear();
        ASSERT_TRUE(
            actions->run_entry_action({c.index, rows[c.index], generation}, c.file_row, c.entry)
                .has_value());
        ASSERT_TRUE(wait_for_calls(1));
        EXPECT_EQ(calls_->names(), std::vector<std::string>{c.name});
        EXPECT_EQ(calls_->calls()[0].params, c.params);
    }
    // A click on a row whose index now holds another item does nothing.
    calls_->clear();
    ASSERT_TRUE(actions
                    ->run_entry_action({1, rows[0], generation}, false,
                                       {"https://example.org/", false, false})
                    .has_value());
    run_posted_work();
    EXPECT_TRUE(calls_->calls().empty());
}

TEST(FavoritePanelBody, SendsTheFavoriteIdAloneAndYieldsTheOperationsValue) {
    auto calls = std::make_shared<RecordedCalls>();
    calls->answer("show_favor_panel", Json{{"ok", true}, {"shown", "panel"}});
    const ActionCalls with{calls->host_operations(), calls->operations()};
    const ActionResult shown = show_favor_panel_body(with, "fav-7");
    EXPECT_EQ(shown, ActionResult(Json{{"ok", true}, {"shown", "panel"}}));
    ASSERT_EQ(calls->calls().size(), 1u);
    EXPECT_EQ(calls->calls()[0].name, "show_favor_panel");
    EXPECT_EQ(calls->calls()[0].params, (Json{{"favorId", "fav-7"}}));
    // A single-call body hands the operation's failure on unchanged.
    calls->fail("split_files", "", "Split files failed.");
    EXPECT_EQ(split_files_body(with, "f"),
              ActionResult(std::unexpected(std::string("Split files failed."))));
}

// ----- the pin-tool probe

TEST_F(ActionPipeline, TheProbeOfEachMenuDecidesTheNextMenusPinEntries) {
    open_pipeline();
    EXPECT_FALSE(view().snipaste_available);
    calls_->answer("pin_tool_status", Json{{"snipasteAvailable", true}});
    const std::string id = row_ids()[0];
    right_click_row(id);
    // The menu that started the probe does not offer the tool yet.
    std::vector<std::string> offered = popup_->ids();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "pin-snipaste"), 0);
    ASSERT_TRUE(settle([&] { return view().snipaste_available; }));
    EXPECT_FALSE(view().pix_pin_available);
    press("escape");
    right_click_row(id);
    offered = popup_->ids();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "pin-snipaste"), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "pin-pixpin"), 0);
    // A failing probe clears both.
    calls_->fail("pin_tool_status", "", "no");
    press("escape");
    right_click_row(id);
    ASSERT_TRUE(settle([&] { return !view().snipaste_available; }));
    // Each status the probe can meet, applied to the view.
    struct Case {
        ActionResult status;
        bool snipaste;
        bool pix_pin;
    };
    const Case cases[] = {
        {Json{{"snipasteAvailable", true}, {"pixPinAvailable", false}}, true, false},
        {Json{{"snipasteAvailable", true}}, true, false},
        {Json{{"snipasteAvailable", 1}, {"pixPinAvailable", "true"}}, false, false},
        {Json{{"snipasteAvailable", true}, {"pixPinAvailable", true}}, true, true},
        {Json::array({true, true}), false, false},
        {std::unexpected(std::string("no")), false, false},
    };
    for (const Case& c : cases) {
        with_window([&](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
            apply_pin_tool_status(v, c.status);
        });
        EXPECT_EQ(view().snipaste_available, c.snipaste);
        EXPECT_EQ(view().pix_pin_available, c.pix_pin);
    }
}

}  // namespace
}  // namespace qm

// The history window over a host that refuses the paste target of a row's Paste button: the
// window shows the host's text on its error line, starts no paste and keeps its rows, and the
// next Paste, with the host answering a target, reaches the paste operation. The host answers
// the target as the test says and passes every other call on to the shipped one over the live
// test host; the item operations record the pastes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/action_bodies.h"
#include "ui/history/history_window_operations.h"

namespace qm {
namespace {

class PasteTargetRefusingOperations final : public HistoryWindowOperations {
public:
    explicit PasteTargetRefusingOperations(std::shared_ptr<const HistoryWindowOperations> inner)
        : inner_(std::move(inner)) {}

    void refuse(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(text);
    }
    int target_asks() const {
        std::lock_guard lock(mutex_);
        return target_asks_;
    }

    Expected<ClipboardPasteSession, std::string> resolve_paste_target(
        const std::optional<SurfaceRequestEnvelope>&) const override {
        std::lock_guard lock(mutex_);
        ++target_asks_;
        if (refusal_)
            return std::unexpected(*refusal_);
        return ClipboardPasteSession{};
    }

    std::weak_ptr<const void> worker_key() const override { return inner_->worker_key(); }
    HistoryJob history_job(std::optional<std::uint64_t> retry_of, const HistoryOperation& operation,
                           std::uint64_t sequence,
                           HistoryReply<HistoryOperationReply> reply) const override {
        return inner_->history_job(std::move(retry_of), operation, sequence, std::move(reply));
    }
    bool request_applies(const SurfaceRequestEnvelope& request) const override {
        return inner_->request_applies(request);
    }
    Expected<void, std::string> show_management_window(std::string_view route) const override {
        return inner_->show_management_window(route);
    }
    void settle_refused_showing(bool keep_main_visible) const override {
        inner_->settle_refused_showing(keep_main_visible);
    }
    std::optional<std::string> reveal_latest_log() const override {
        return inner_->reveal_latest_log();
    }
    std::optional<WindowHandle> history_window_handle() const override {
        return inner_->history_window_handle();
    }
    HostChromeState chrome_state(uikit::Window& window) const override {
        return inner_->chrome_state(window);
    }
    bool update_edge_tuck(uikit::Window& window) const override {
        return inner_->update_edge_tuck(window);
    }
    HistoryWindowIdentity window_identity() const override { return inner_->window_identity(); }
    HostTickActivity tick_activity() const override { return inner_->tick_activity(); }
    void warn(std::string_view text) const override { inner_->warn(text); }
    Json last_copy_toast() const override { return inner_->last_copy_toast(); }
    Json clip_config() const override { return inner_->clip_config(); }
    std::optional<std::string> take_route(std::string_view surface) const override {
        return inner_->take_route(surface);
    }
    void confirm_window_session(const std::optional<std::string>& token,
                                const std::optional<std::string>& session) const override {
        inner_->confirm_window_session(token, session);
    }
    Expected<std::vector<SurfaceRequestEnvelope>, std::string> sync_window(
        NativeHostBinding& binding, uikit::Window& window, bool skip_tick) const override {
        return inner_->sync_window(binding, window, skip_tick);
    }
    Json host_state_document() const override { return inner_->host_state_document(); }
    void register_history_window(WindowHandle window) const override {
        inner_->register_history_window(window);
    }
    std::shared_ptr<UiWaker> ui_waker() const override { return inner_->ui_waker(); }
    std::shared_ptr<platform::WindowSystem> window_system() const override {
        return inner_->window_system();
    }
    void release_surface(WindowHandle owner) const override { inner_->release_surface(owner); }
    Expected<ClipboardSessionSnapshot, std::string> capture_clipboard_session() const override {
        return inner_->capture_clipboard_session();
    }
    Expected<SurfacePasteContext, std::string> remember_paste_target() const override {
        return inner_->remember_paste_target();
    }
    LanShareReply send_to_lan_devices(std::vector<std::string> ids) const override {
        return inner_->send_to_lan_devices(std::move(ids));
    }
    bool headless() const override { return inner_->headless(); }
    bool window_shown() const override { return inner_->window_shown(); }
    bool no_focus_session_shown() const override { return inner_->no_focus_session_shown(); }
    NativeResult request_focus(uikit::Window& window) const override {
        return inner_->request_focus(window);
    }
    std::string current_route() const override { return inner_->current_route(); }
    void report_chrome(std::string_view route, bool editing) const override {
        inner_->report_chrome(route, editing);
    }
    bool drop_request_current(const DropRoute& route) const override {
        return inner_->drop_request_current(route);
    }
    Json category_items() const override { return inner_->category_items(); }
    Json window_state_command(WindowStateStore& window_states, std::string_view command,
                              bool value) const override {
        return inner_->window_state_command(window_states, command, value);
    }
    Json pending_clear_status() const override { return inner_->pending_clear_status(); }
    std::shared_ptr<ClipboardMonitorHandle> clipboard_monitor() const override {
        return inner_->clipboard_monitor();
    }
    bool claim_input_route(std::uint64_t lease) const override {
        return inner_->claim_input_route(lease);
    }
    void name_route_owner_window(std::uint64_t lease, WindowHandle window) const override {
        inner_->name_route_owner_window(lease, window);
    }
    bool input_route_held(std::uint64_t lease) const override {
        return inner_->input_route_held(lease);
    }
    bool release_input_route(std::uint64_t lease) const override {
        return inner_->release_input_route(lease);
    }
    std::shared_ptr<const ContextMenuHost> context_menu_host() const override {
        return inner_->context_menu_host();
    }
    std::shared_ptr<const DragHost> drag_host() const override { return inner_->drag_host(); }
    void register_drag_page(uikit::Window& window, uikit::App& app) const override {
        inner_->register_drag_page(window, app);
    }
    uikit::Task<void> refresh_drag_revision(
        uikit::App& app, const ContentDrag& drag,
        std::function<void(std::string, uikit::App&)> on_failure,
        DragRevisionReader read) const override {
        return inner_->refresh_drag_revision(app, drag, on_failure, std::move(read));
    }
    HostWindowSession window_session() const override { return inner_->window_session(); }
    bool window_collapsed() const override { return inner_->window_collapsed(); }
    Expected<Json, std::string> process_filter_presets() const override {
        return inner_->process_filter_presets();
    }
    Expected<Json, std::string> save_process_filter_presets(const Json& request) const override {
        return inner_->save_process_filter_presets(request);
    }
    ProcessFilterEditorRequest process_filter_editor_request() const override {
        return inner_->process_filter_editor_request();
    }
    CategoryEditorRequest category_editor_request() const override {
        return inner_->category_editor_request();
    }
    void hide_window() const override { inner_->hide_window(); }
    BackgroundLoadResult load_window_background(
        const BackgroundLoadRequest& request) const override {
        return inner_->load_window_background(request);
    }
    std::optional<ShownCopyToast> shown_copy_toast() const override {
        return inner_->shown_copy_toast();
    }
    bool isolated_instance() const override { return inner_->isolated_instance(); }

private:
    std::shared_ptr<const HistoryWindowOperations> inner_;
    mutable std::mutex mutex_;
    std::optional<std::string> refusal_;
    mutable int target_asks_ = 0;
};

// The ids the window asked to paste (the paste runs on the window's background executor).
struct RecordedPastes {
    std::mutex mutex;
    std::vector<std::string> ids;

    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return ids;
    }
};

class HistoryPasteTargetRefusal : public history_test::HistoryWindowTest {
protected:
    void SetUp() override {
        history_test::HistoryWindowTest::SetUp();
        ClipboardPreviewOptions options = live_options();
        ASSERT_TRUE(options.host.has_value());
        refusing_ = std::make_shared<PasteTargetRefusingOperations>(options.host->operations);
        options.host->operations = refusing_;
        auto items =
            std::make_shared<HistoryItemOperations>(*unavailable_history_item_operations());
        items->paste_item = [pastes = pastes_](const Json& params,
                                               const ClipboardPasteSession&) -> ActionResult {
            std::lock_guard lock(pastes->mutex);
            pastes->ids.push_back(params.value("id", ""));
            return Json{{"ok", true}};
        };
        options.item_operations = std::move(items);
        ASSERT_NO_FATAL_FAILURE(open_window(std::move(options)));
        ASSERT_NO_FATAL_FAILURE(settle_start_up_loads());
    }

    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const HistoryRow& row : list().rows())
            ids.push_back(row.item.id);
        return ids;
    }
    // The Paste button of row `index`, as the list hands it to the window.
    void press_paste(std::size_t index) {
        const std::vector<std::string> rows = row_ids();
        ASSERT_LT(index, rows.size());
        ASSERT_TRUE(view()
                        .list_actions
                        ->run_row_action(HoverActionKind::Paste,
                                         {index, rows[index], list().list.request_generation})
                        .has_value());
    }

    // The texts drawn inside the element `id`, in paint order.
    std::string texts_within(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        std::string texts;
        if (!found)
            return texts;
        for (const uikit::InspectedElement& e : elements())
            if ((e.id == found->id || e.id.starts_with(found->id + "/")) && e.text)
                texts += *e.text;
        return texts;
    }

    std::shared_ptr<PasteTargetRefusingOperations> refusing_;
    std::shared_ptr<RecordedPastes> pastes_ = std::make_shared<RecordedPastes>();
};

TEST_F(HistoryPasteTargetRefusal, TheRefusalIsShownNoPasteStartsAndTheNextPasteGoesThrough) {
    const std::vector<std::string> rows = row_ids();
    ASSERT_GE(rows.size(), 2u);

    refusing_->refuse("The window to paste into is gone.");
    press_paste(1);
    ASSERT_TRUE(settle([&] { return refusing_->target_asks() == 1; }));
    ASSERT_TRUE(settle([&] { return view().error_message.has_value(); }));
    EXPECT_EQ(view().error_message, std::string("The window to paste into is gone."));
    EXPECT_EQ(texts_within("window-error"), "The window to paste into is gone.");
    // No paste on the refused target, and the rows stay as they were.
    EXPECT_TRUE(pastes_->taken().empty());
    EXPECT_EQ(row_ids(), rows);

    refusing_->refuse(std::nullopt);
    press_paste(1);
    ASSERT_TRUE(settle([&] { return !pastes_->taken().empty(); }));
    EXPECT_EQ(pastes_->taken(), std::vector<std::string>{rows[1]});
    EXPECT_EQ(refusing_->target_asks(), 2);
}

}  // namespace
}  // namespace qm

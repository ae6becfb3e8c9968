#include "ui/history/history_window_pages.h"

#include <spdlog/spdlog.h>

#include "core/host/service/ui_language_service.h"
#include "uikit/div.h"

namespace qm {
namespace {

// The refusal in the UI language for the window's error line, and once in the log (the
// process's log is spdlog's default logger), so a control that cannot act yet is never a
// silent dead end.
std::string refusal_text(std::string_view chinese, std::string_view english) {
    spdlog::warn("History window: {}", english);
    return std::string(process_ui_text(chinese, english));
}

class UnavailablePages final : public HistoryWindowPages {
public:
    Expected<void, std::string> show_favorites(std::string_view, uikit::Window&,
                                               uikit::App&) override {
        return refuse("收藏视图尚不可用。", "The favorites view is not available yet.");
    }
    uikit::AnyElement render_favorites(const EffectiveTheme&, uikit::Window&,
                                       uikit::App&) override {
        return uikit::div().id("favorites-unavailable");  // never shown: show_favorites refuses
    }
    void leave_favorites(uikit::Window&, uikit::App&) override {}
    Expected<void, std::string> open_item_editor(const ItemEditorRequest&, uikit::App&) override {
        return refuse("编辑窗口尚不可用。", "The editor window is not available yet.");
    }
    bool editor_open() const override { return false; }
    Expected<void, std::string> open_settings(std::string_view) override {
        return refuse("设置窗口尚不可用。", "The settings window is not available yet.");
    }
    Expected<bool, std::string> request_settings_close() override { return true; }
    bool settings_open() const override { return false; }
    Expected<void, std::string> open_management(std::string_view) override {
        return refuse("主窗口尚不可用。", "The main window is not available yet.");
    }
    bool management_open() const override { return false; }
    Expected<void, std::string> open_favorite_panel(std::string_view) override {
        return refuse("收藏面板尚不可用。", "The favorite panel is not available yet.");
    }
    bool favorite_panel_open() const override { return false; }

private:
    static Expected<void, std::string> refuse(std::string_view chinese, std::string_view english) {
        return std::unexpected(refusal_text(chinese, english));
    }
};

}  // namespace

void HistoryWindowPages::attach_favorites(FavoritesPageHost) {}
std::optional<uikit::AnyElement> HistoryWindowPages::favorites_search_field(uikit::App&) {
    return std::nullopt;
}
void HistoryWindowPages::sync_favorites(const FavoritesPageTick&, uikit::Window&, uikit::App&) {}
void HistoryWindowPages::favorites_settings_changed(const Json&, uikit::Window&, uikit::App&) {}
void HistoryWindowPages::favorites_changed(uikit::Window&, uikit::App&) {}
void HistoryWindowPages::favorites_theme_changed(const DesignTokens&, bool, uikit::Window&,
                                                 uikit::App&) {}
std::optional<FavoritesPageReport> HistoryWindowPages::favorites_report(uikit::App&) {
    return std::nullopt;
}
std::optional<Json> HistoryWindowPages::editor_report(uikit::App&) {
    return std::nullopt;
}
std::optional<Json> HistoryWindowPages::settings_report(uikit::App&) {
    return std::nullopt;
}
bool HistoryWindowPages::handle_favorites_request(const SurfaceRequestEnvelope&, uikit::Window&,
                                                  uikit::App&) {
    return false;
}

Expected<void, std::string> HistoryWindowPages::open_text_actions(std::string_view) {
    return std::unexpected(
        refusal_text("设置窗口尚不可用。", "The settings window is not available yet."));
}

Expected<void, std::string> HistoryWindowPages::open_fifo_preview(const Json&, const HostCore&,
                                                                  std::uint64_t,
                                                                  std::optional<ScreenPoint>) {
    return std::unexpected(refusal_text(
        "此版本没有连续粘贴。请用 Shift 加方向键选中多行，再选择“按选择顺序粘贴”依次粘贴它们。",
        "This version has no sequential paste. Select the rows with Shift and the arrow keys, "
        "then choose \"Paste in selection order\" to paste them one after another."));
}

ForwardingWindowPages::ForwardingWindowPages(std::shared_ptr<HistoryWindowPages> inner)
    : inner_(std::move(inner)) {}
void ForwardingWindowPages::attach_favorites(FavoritesPageHost host) {
    inner_->attach_favorites(std::move(host));
}
Expected<void, std::string> ForwardingWindowPages::show_favorites(std::string_view route,
                                                                  uikit::Window& window,
                                                                  uikit::App& app) {
    return inner_->show_favorites(route, window, app);
}
uikit::AnyElement ForwardingWindowPages::render_favorites(const EffectiveTheme& theme,
                                                          uikit::Window& window, uikit::App& app) {
    return inner_->render_favorites(theme, window, app);
}
std::optional<uikit::AnyElement> ForwardingWindowPages::favorites_search_field(uikit::App& app) {
    return inner_->favorites_search_field(app);
}
void ForwardingWindowPages::sync_favorites(const FavoritesPageTick& tick, uikit::Window& window,
                                           uikit::App& app) {
    inner_->sync_favorites(tick, window, app);
}
void ForwardingWindowPages::leave_favorites(uikit::Window& window, uikit::App& app) {
    inner_->leave_favorites(window, app);
}
void ForwardingWindowPages::favorites_settings_changed(const Json& clip_config,
                                                       uikit::Window& window, uikit::App& app) {
    inner_->favorites_settings_changed(clip_config, window, app);
}
void ForwardingWindowPages::favorites_changed(uikit::Window& window, uikit::App& app) {
    inner_->favorites_changed(window, app);
}
void ForwardingWindowPages::favorites_theme_changed(const DesignTokens& tokens, bool dark,
                                                    uikit::Window& window, uikit::App& app) {
    inner_->favorites_theme_changed(tokens, dark, window, app);
}
std::optional<FavoritesPageReport> ForwardingWindowPages::favorites_report(uikit::App& app) {
    return inner_->favorites_report(app);
}
bool ForwardingWindowPages::handle_favorites_request(const SurfaceRequestEnvelope& request,
                                                     uikit::Window& window, uikit::App& app) {
    return inner_->handle_favorites_request(request, window, app);
}
Expected<void, std::string> ForwardingWindowPages::open_item_editor(
    const ItemEditorRequest& request, uikit::App& app) {
    return inner_->open_item_editor(request, app);
}
std::optional<Json> ForwardingWindowPages::editor_report(uikit::App& app) {
    return inner_->editor_report(app);
}
bool ForwardingWindowPages::editor_open() const {
    return inner_->editor_open();
}
Expected<void, std::string> ForwardingWindowPages::open_settings(std::string_view route) {
    return inner_->open_settings(route);
}
Expected<bool, std::string> ForwardingWindowPages::request_settings_close() {
    return inner_->request_settings_close();
}
bool ForwardingWindowPages::settings_open() const {
    return inner_->settings_open();
}
std::optional<Json> ForwardingWindowPages::settings_report(uikit::App& app) {
    return inner_->settings_report(app);
}
Expected<void, std::string> ForwardingWindowPages::open_management(std::string_view page) {
    return inner_->open_management(page);
}
bool ForwardingWindowPages::management_open() const {
    return inner_->management_open();
}
Expected<void, std::string> ForwardingWindowPages::open_favorite_panel(std::string_view folder_id) {
    return inner_->open_favorite_panel(folder_id);
}
bool ForwardingWindowPages::favorite_panel_open() const {
    return inner_->favorite_panel_open();
}
Expected<void, std::string> ForwardingWindowPages::open_text_actions(std::string_view route) {
    return inner_->open_text_actions(route);
}
Expected<void, std::string> ForwardingWindowPages::open_fifo_preview(
    const Json& params, const HostCore& host, std::uint64_t lease,
    std::optional<ScreenPoint> anchor) {
    return inner_->open_fifo_preview(params, host, lease, anchor);
}

std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages() {
    return std::make_shared<UnavailablePages>();
}

}  // namespace qm

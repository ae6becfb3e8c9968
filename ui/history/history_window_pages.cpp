#include "ui/history/history_window_pages.h"

#include <spdlog/spdlog.h>

#include "core/host/service/ui_language_service.h"
#include "core/util/unavailable.h"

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
    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest&, uikit::Window&, uikit::App&) override {
        return std::unexpected(
            refusal_text("分类编辑器尚不可用。", "The category editor is not available yet."));
    }

private:
    static Expected<void, std::string> refuse(std::string_view chinese, std::string_view english) {
        return std::unexpected(refusal_text(chinese, english));
    }
};

}  // namespace

std::optional<Json> HistoryWindowPages::editor_report(uikit::App&) {
    return std::nullopt;
}
std::optional<Json> HistoryWindowPages::settings_report(uikit::App&) {
    return std::nullopt;
}

std::optional<uikit::AnyElement> HistoryWindowPages::render_category_editor(const EffectiveTheme&,
                                                                            uikit::Window&,
                                                                            uikit::App&) {
    return std::nullopt;
}
void HistoryWindowPages::category_editor_theme_changed(bool, uikit::Window&, uikit::App&) {}
void HistoryWindowPages::close_category_editor(uikit::App&) {}
Expected<std::optional<std::string>, std::string> HistoryWindowPages::open_process_filter_editor(
    const ProcessFilterEditorRequest&, uikit::Window&, uikit::App&) {
    return std::unexpected(operation_unavailable_message("The process filter editor"));
}
std::optional<uikit::AnyElement> HistoryWindowPages::render_process_filter_editor(
    const EffectiveTheme&, uikit::Window&, uikit::App&) {
    return std::nullopt;
}
bool HistoryWindowPages::escape_process_filter_editor(uikit::App&) {
    return false;
}
void HistoryWindowPages::set_process_filter_icon(std::string_view,
                                                 std::shared_ptr<const uikit::Image>, bool,
                                                 uikit::App&) {}
void HistoryWindowPages::process_filter_editor_theme_changed(bool, uikit::Window&, uikit::App&) {}
void HistoryWindowPages::close_process_filter_editor(uikit::App&) {}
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
Expected<OpenedCategoryEditor, std::string> ForwardingWindowPages::open_category_tab_editor(
    const CategoryEditorRequest& request, uikit::Window& window, uikit::App& app) {
    return inner_->open_category_tab_editor(request, window, app);
}
std::optional<uikit::AnyElement> ForwardingWindowPages::render_category_editor(
    const EffectiveTheme& theme, uikit::Window& window, uikit::App& app) {
    return inner_->render_category_editor(theme, window, app);
}
void ForwardingWindowPages::category_editor_theme_changed(bool dark, uikit::Window& window,
                                                          uikit::App& app) {
    inner_->category_editor_theme_changed(dark, window, app);
}
void ForwardingWindowPages::close_category_editor(uikit::App& app) {
    inner_->close_category_editor(app);
}
Expected<std::optional<std::string>, std::string> ForwardingWindowPages::open_process_filter_editor(
    const ProcessFilterEditorRequest& request, uikit::Window& window, uikit::App& app) {
    return inner_->open_process_filter_editor(request, window, app);
}
std::optional<uikit::AnyElement> ForwardingWindowPages::render_process_filter_editor(
    const EffectiveTheme& theme, uikit::Window& window, uikit::App& app) {
    return inner_->render_process_filter_editor(theme, window, app);
}
bool ForwardingWindowPages::escape_process_filter_editor(uikit::App& app) {
    return inner_->escape_process_filter_editor(app);
}
void ForwardingWindowPages::set_process_filter_icon(std::string_view exe_name,
                                                    std::shared_ptr<const uikit::Image> icon,
                                                    bool recolor, uikit::App& app) {
    inner_->set_process_filter_icon(exe_name, std::move(icon), recolor, app);
}
void ForwardingWindowPages::process_filter_editor_theme_changed(bool dark, uikit::Window& window,
                                                                uikit::App& app) {
    inner_->process_filter_editor_theme_changed(dark, window, app);
}
void ForwardingWindowPages::close_process_filter_editor(uikit::App& app) {
    inner_->close_process_filter_editor(app);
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

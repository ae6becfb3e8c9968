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


ForwardingWindowPages::ForwardingWindowPages(std::shared_ptr<HistoryWindowPages> inner)
    : inner_(std::move(inner)) {}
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

std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages() {
    return std::make_shared<UnavailablePages>();
}

}  // namespace qm

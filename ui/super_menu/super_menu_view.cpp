#include "ui/super_menu/super_menu_view.h"

#include "ui/super_menu/super_menu_render.h"

namespace qm {

SuperMenuView::SuperMenuView(HostCore host_core, DesignTokens design_tokens, bool dark)
    : host(std::move(host_core)), tokens(std::move(design_tokens)), dark_mode(dark) {}

SuperMenuView::~SuperMenuView() = default;

uikit::AnyElement SuperMenuView::render(uikit::Window& window, uikit::Context<SuperMenuView>& cx) {
    claim_menu_input_routing(*this);
    return render_super_menu(*this, window, cx);
}

MenuKeyMode SuperMenuView::current_menu_key_mode() const {
    return menu_key_mode_for(menu_activation_target(*this));
}

bool SuperMenuView::is_super_menu_session_current(const HostCore& host_core,
                                                  std::string_view session_id,
                                                  std::uint32_t generation) const {
    return qm::is_super_menu_session_current(
        SuperMenuSessionRef{std::string(session_id), generation}, host_core);
}

std::optional<Json> SuperMenuView::find_window_menu_node(std::string_view) const {
    return std::nullopt;
}

bool SuperMenuView::apply_menu_node_value(const HostCore&, const Json& node, double value) {
    return apply_value_change(*this, node, value);
}

void SuperMenuView::move_super_menu_selection(const HostCore&, int step) {
    with_context([&](uikit::Context<SuperMenuView>& cx) { step_hub_selection(*this, step, cx); });
}

std::vector<Json> SuperMenuView::collect_window_hub_items() const {
    return collect_window_hub_entries(columns);
}

Json SuperMenuView::build_clipboard_hub_request(const Json& row) const {
    return clipboard_hub_request(*this, row);
}

SuperMenuTaskWork SuperMenuView::clipboard_hub_action_work(const HostCore& host_core,
                                                           MenuSession session, std::string action,
                                                           Json request) {
    return qm::clipboard_hub_action_work(*this, host_core, std::move(session), std::move(action),
                                         std::move(request));
}

void SuperMenuView::reset_super_menu_state() {
    qm::reset_super_menu_state(*this);
}

void SuperMenuView::refresh() {
    with_context([](uikit::Context<SuperMenuView>& cx) { cx.notify(); });
}

std::shared_ptr<SuperMenuTask> SuperMenuView::spawn_ui_task(SuperMenuTaskWork, SuperMenuTaskDone) {
    return std::make_shared<SuperMenuTask>();
}

void SuperMenuView::show_menu_task_reply(SuperMenuTaskKind, std::string_view, const Json&) {}

std::optional<SuperMenuSessionRef> SuperMenuView::current_super_menu_session() const {
    return core.session;
}

void SuperMenuView::begin_super_menu_session(const HostCore&, const Json& document) {
    with_context(
        [&](uikit::Context<SuperMenuView>& cx) { apply_super_menu_state(*this, document, cx); });
}

void SuperMenuView::set_native_error_text(std::string text) {
    core.message = std::move(text);
}

std::optional<SuperMenuPointerReport> SuperMenuView::pending_pointer_report() const {
    return std::nullopt;
}

void SuperMenuView::report_super_menu_content_pointer(const HostCore&) {
    report_menu_content_pointer(*this);
}

std::string_view super_menu_status(const SuperMenuView& view) {
    return view.core.message ? std::string_view(*view.core.message) : std::string_view();
}

bool is_super_menu_session_current(const SuperMenuSessionRef&, const HostCore&) {
    return false;
}

bool super_menu_result_applies(const SuperMenuView&, const SuperMenuSessionRef&, std::uint64_t) {
    return false;
}

void apply_super_menu_state(SuperMenuView&, const Json&, uikit::Context<SuperMenuView>&) {}

void reset_super_menu_state(SuperMenuView&) {}

void select_super_menu_category(SuperMenuView&, MenuCategory, uikit::Context<SuperMenuView>&) {}

void refresh_menu_column(SuperMenuView&, std::size_t, uikit::Context<SuperMenuView>&) {}

void patch_menu_node(SuperMenuView&, const Json&) {}

void report_menu_content_pointer(SuperMenuView&) {}

ActivationTarget menu_activation_target(const SuperMenuView&) {
    return {};
}

MenuKeyMode menu_key_mode_for(const ActivationTarget&) {
    return MenuKeyMode::plain();
}

void claim_menu_input_routing(SuperMenuView&) {}

void drain_queued_menu_keys(SuperMenuView&) {}

Expected<Json, std::string> column_load_job(const ColumnLoad&) {
    return std::unexpected(std::string("Session not found"));
}

uikit::Task<void> column_load_task(uikit::WeakEntity<SuperMenuView>, ColumnLoad, uikit::AsyncApp) {
    co_return;
}

void apply_column_load(SuperMenuView&, const ColumnLoad&, Expected<Json, std::string>,
                       uikit::Context<SuperMenuView>&) {}

void start_custom_dirs_command(SuperMenuView&, uikit::Context<SuperMenuView>&,
                               CustomDirsCommandJob) {}

}  // namespace qm

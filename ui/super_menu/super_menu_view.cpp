#include "ui/super_menu/super_menu_view.h"

#include <cmath>
#include <utility>

#include "core/commands/menu_sessions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/service/menu_keyboard_session.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/service/window_actions/menu_api.h"
#include "core/menu/super_menu_context.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/super_menu_render.h"
#include "uikit/native_window.h"

namespace qm {

namespace {

constexpr std::string_view kLoadingZh = "加载中…";
constexpr std::string_view kLoadingEn = "Loading…";

void set_category(SuperMenuView& view, MenuCategory category) {
    view.category = category;
    view.core.category = category == MenuCategory::Window      ? SuperMenuCategory::WindowHub
                         : category == MenuCategory::Clipboard ? SuperMenuCategory::ClipboardHub
                                                               : SuperMenuCategory::Other;
}

// Runs a core request's work away from the view (only while its session is still the visible
// one; "Session not found" without calling the core otherwise), then its completion on the UI
// thread while the view still shows that session under the same reset generation.
uikit::Task<void> run_menu_request_task(uikit::WeakEntity<SuperMenuView> weak,
                                        SuperMenuSessionRef key, std::uint64_t reset_generation,
                                        std::shared_ptr<const SuperMenuWindowHost> host,
                                        SuperMenuTaskWork work,
                                        SuperMenuTaskDone done, std::weak_ptr<SuperMenuTask> holder,
                                        uikit::AsyncApp cx) {
    auto job = [host, key, work = std::move(work)]() mutable -> Expected<Json, std::string> {
        if (!host->session_current(key)) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        return work();
    };
    Expected<Json, std::string> outcome = co_await cx.app().background().spawn(std::move(job));
    (void)weak.update(cx.app(), [&](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
        if (!super_menu_result_applies(view, key, reset_generation)) {
            return;
        }
        // The finished action leaves its slot (a completion may already have put a new one
        // there).
        const std::shared_ptr<SuperMenuTask> self = holder.lock();
        done(std::move(outcome));
        if (self && view.core.action_task == self) {
            view.core.action_task.reset();
        }
    });
}

bool reply_keeps_menu_open(const Json& reply) {
    if (!reply.is_object()) {
        return false;
    }
    const auto found = reply.find("closeMenu");
    return found != reply.end() && found->is_boolean() && !found->get<bool>();
}

std::string reply_text(const Json& reply, std::string_view key) {
    return menu_node_text(reply, key).value_or("");
}

// The first open column that lists a node with that "id".
std::optional<std::size_t> column_listing(const SuperMenuView& view, const Json& id) {
    for (std::size_t index = 0; index < view.columns.size(); ++index) {
        for (const Json& item : view.columns[index].items) {
            if (menu_node_id_value(item) == id) {
                return index;
            }
        }
    }
    return std::nullopt;
}

// An invoked node's reply while the menu shows its session: closing the menu, or the patched
// node, the status line and the reload the reply asks for.
void apply_node_reply(SuperMenuView& view, std::string_view node_id, const Json& reply,
                      uikit::Context<SuperMenuView>& cx) {
    if (!reply_keeps_menu_open(reply)) {
        if (view.core.session) {
            (void)end_super_menu_session(view.host->menu_opening(), view.core.session->session_id);
        }
        reset_super_menu_state(view);
        cx.notify();
        return;
    }
    if (const auto patched = reply.find("patchedItem");
        patched != reply.end() && patched->is_object()) {
        patch_menu_node(view, *patched);
    }
    view.core.message = reply_text(reply, "message");
    const std::string refresh = menu_node_text(reply, "refresh").value_or("None");
    if (refresh == "ParentChildren") {
        // The invoked node's "id": the text the request named it by (none: a node without one).
        const Json id = node_id.empty() ? Json(nullptr) : Json(std::string(node_id));
        std::optional<std::size_t> index = column_listing(view, id);
        if (!index && node_id.empty()) {
            index = column_listing(view, Json(""));
        }
        if (index) {
            refresh_menu_column(view, *index, cx);
        }
    } else if (refresh == "Session" || refresh == "Root") {
        select_super_menu_category(view, view.category, cx);
    }
    cx.notify();
}

const Json* find_node_in(const std::vector<Json>& nodes, std::string_view id) {
    for (const Json& node : nodes) {
        if (node.is_object() && menu_node_text(node, "id") == id) {
            return &node;
        }
    }
    return nullptr;
}

uikit::Task<void> category_switch_task(uikit::WeakEntity<SuperMenuView> weak,
                                       SuperMenuSessionRef key, MenuCategory category,
                                       WindowHandle native_window, std::uint64_t seq,
                                       std::shared_ptr<const SuperMenuWindowHost> host,
                                       uikit::AsyncApp cx) {
    auto job = [host, key, category, native_window]() -> Expected<Json, std::string> {
        return switch_super_menu_kind(host->menu_opening(), key.session_id,
                                      static_cast<std::int32_t>(key.generation),
                                      menu_category_name(category), native_window);
    };
    Expected<Json, std::string> outcome = co_await cx.app().background().spawn(std::move(job));
    (void)weak.update(cx.app(), [&](SuperMenuView& view, uikit::Context<SuperMenuView>& vcx) {
        if (view.root_load_seq != seq || view.core.session != key) {
            return;
        }
        view.core.busy = false;
        if (outcome) {
            apply_super_menu_state(view, read_super_menu_state(view.host->menu_opening().menu()),
                                   vcx);
        } else if (view.host->session_current(key)) {
            view.core.message = std::move(outcome.error());
            vcx.notify();
        }
        view.category_task.reset();  // this task: it runs on to its end
    });
}

uikit::Task<void> custom_dirs_command_task(uikit::WeakEntity<SuperMenuView> weak,
                                           SuperMenuSessionRef key, std::uint64_t reset_generation,
                                           CustomDirsCommandJob job,
                                           std::weak_ptr<SuperMenuTask> holder,
                                           uikit::AsyncApp cx) {
    CustomDirsCommandResult result = co_await cx.app().background().spawn(std::move(job));
    (void)weak.update(cx.app(), [&](SuperMenuView& view, uikit::Context<SuperMenuView>& vcx) {
        if (!super_menu_result_applies(view, key, reset_generation)) {
            return;
        }
        view.core.busy = false;
        const std::shared_ptr<SuperMenuTask> self = holder.lock();
        if (self && view.core.action_task == self) {
            view.core.action_task.reset();
        }
        if (std::holds_alternative<std::monostate>(result)) {
            return;
        }
        if (auto* error = std::get_if<std::string>(&result)) {
            view.core.message = std::move(*error);
        } else {
            view.custom_dirs.custom_dirs = std::move(std::get<Json>(result));
            select_super_menu_category(view, MenuCategory::File, vcx);
        }
        vcx.notify();
    });
}

// The panels on the screen in physical pixels, as the pointer hook sees the pointer.
std::vector<MenuPanelRect> screen_panels(uikit::Window& window,
                                         const std::vector<uikit::Bounds>& panels) {
    const float scale = window.scale_factor();
    const uikit::Bounds frame = window.bounds();
    std::vector<MenuPanelRect> rects;
    rects.reserve(panels.size());
    for (const uikit::Bounds& panel : panels) {
        rects.push_back(MenuPanelRect{
            .left =
                static_cast<std::int32_t>(std::floor((frame.origin.x + panel.origin.x) * scale)),
            .top = static_cast<std::int32_t>(std::floor((frame.origin.y + panel.origin.y) * scale)),
            .width = static_cast<std::int32_t>(std::ceil(panel.size.width * scale)),
            .height = static_cast<std::int32_t>(std::ceil(panel.size.height * scale))});
    }
    return rects;
}

}  // namespace

SuperMenuView::SuperMenuView(std::shared_ptr<const SuperMenuWindowHost> window_host,
                             DesignTokens design_tokens, bool dark)
    : host(std::move(window_host)), tokens(std::move(design_tokens)), dark_mode(dark) {}

SuperMenuView::~SuperMenuView() = default;

uikit::AnyElement SuperMenuView::render(uikit::Window& window, uikit::Context<SuperMenuView>& cx) {
    claim_menu_input_routing(*this);
    std::optional<std::string> session_id;
    if (core.session) {
        session_id = core.session->session_id;
    }
    // While a command runs it may show a dialog (the folder picker): a click there is no click
    // beside the menu, so the host is told of no panels meanwhile.
    const bool busy = core.busy;
    window.on_next_frame([cut = window_cut, window_host = host, session_id = std::move(session_id),
                          busy](uikit::Window& drawn, uikit::App&) {
        std::vector<uikit::Bounds> panels = super_menu_panel_bounds(drawn.inspect());
        // Nothing drawn (no session): the window is hidden, its last cut may stay.
        if (panels.empty()) {
            return;
        }
        // The host's pointer hook ends the menu on a click outside these: beside them the
        // pointer reaches the window beneath (cut to its panels) or the backdrop.
        if (session_id && (panels != cut->reported || *session_id != cut->reported_session ||
                           busy != cut->reported_busy)) {
            set_super_menu_panels(
                window_host->menu_opening().menu(), *session_id,
                busy ? std::vector<MenuPanelRect>() : screen_panels(drawn, panels));
            cut->reported = panels;
            cut->reported_session = *session_id;
            cut->reported_busy = busy;
        }
        if (cut->cut_to_panels && panels != cut->applied && drawn.native().set_shape(panels)) {
            cut->applied = std::move(panels);
        }
    });
    return render_super_menu(*this, window, cx);
}

std::vector<uikit::Bounds> super_menu_panel_bounds(
    const std::vector<uikit::InspectedElement>& elements) {
    constexpr std::string_view kRoot = "super-menu-overlay/";
    constexpr std::string_view kWindowHub = "super-window-hub";
    std::vector<uikit::Bounds> panels;
    for (const uikit::InspectedElement& element : elements) {
        const auto root = element.id.find(kRoot);
        if (root == std::string::npos) {
            continue;
        }
        std::string_view rest = std::string_view(element.id).substr(root + kRoot.size());
        // The window hub draws nothing of its own: its cards and its action panel are the
        // panels.
        if (rest == kWindowHub) {
            continue;
        }
        if (rest.starts_with(kWindowHub) && rest[kWindowHub.size()] == '/') {
            rest.remove_prefix(kWindowHub.size() + 1);
        }
        if (rest.empty() || rest.find('/') != std::string_view::npos ||
            element.bounds.size.width <= 0 || element.bounds.size.height <= 0) {
            continue;
        }
        panels.push_back(element.bounds);
    }
    return panels;
}

MenuKeyMode SuperMenuView::current_menu_key_mode() const {
    return super_menu_key_mode(*this);
}

bool SuperMenuView::is_super_menu_session_current(std::string_view session_id,
                                                  std::uint32_t generation) const {
    return host->session_current(SuperMenuSessionRef{std::string(session_id), generation});
}

std::optional<Json> SuperMenuView::find_window_menu_node(std::string_view node_id) const {
    for (const MenuColumn& column : columns) {
        if (const Json* node = find_node_in(column.items, node_id)) {
            return *node;
        }
    }
    if (const Json* node = find_node_in(hub.hub_actions, node_id)) {
        return *node;
    }
    return std::nullopt;
}

bool SuperMenuView::apply_menu_node_value(const Json& node, double value) {
    return apply_value_change(*this, node, value);
}

void SuperMenuView::move_super_menu_selection(int step) {
    with_context([&](uikit::Context<SuperMenuView>& cx) { step_hub_selection(*this, step, cx); });
}

std::vector<Json> SuperMenuView::collect_window_hub_items() const {
    return collect_window_hub_entries(columns);
}

Json SuperMenuView::build_clipboard_hub_request(const Json& row) const {
    return clipboard_hub_request(*this, row);
}

SuperMenuTaskWork SuperMenuView::clipboard_hub_action_work(MenuSession session,
                                                           std::optional<MenuSession> paste_target,
                                                           std::string action, Json request) {
    return qm::clipboard_hub_action_work(*this, std::move(session),
                                         std::move(paste_target), std::move(action),
                                         std::move(request));
}

void SuperMenuView::reset_super_menu_state() {
    qm::reset_super_menu_state(*this);
}

void SuperMenuView::refresh() {
    with_context([](uikit::Context<SuperMenuView>& cx) { cx.notify(); });
}

std::shared_ptr<SuperMenuTask> SuperMenuView::spawn_ui_task(SuperMenuTaskWork work,
                                                            SuperMenuTaskDone done) {
    auto holder = std::make_shared<SuperMenuUiTask>();
    if (!core.session || app == nullptr) {
        // Nothing to run it for: the completion learns why, so nothing waits on it.
        if (done) {
            done(std::unexpected(std::string(kMenuSessionEndedText)));
        }
        return holder;
    }
    const SuperMenuSessionRef key = *core.session;
    const std::uint64_t generation = reset_generation;
    const std::weak_ptr<SuperMenuTask> weak_holder = holder;
    with_context([&](uikit::Context<SuperMenuView>& cx) {
        holder->task = cx.spawn(
            [key, generation, window_host = host, work = std::move(work), done = std::move(done),
             weak_holder](uikit::WeakEntity<SuperMenuView> weak, uikit::AsyncApp& acx) mutable {
                return run_menu_request_task(std::move(weak), key, generation, std::move(window_host),
                                             std::move(work), std::move(done), weak_holder, acx);
            });
    });
    return holder;
}

void SuperMenuView::show_menu_task_reply(SuperMenuTaskKind kind, std::string_view node_id,
                                         const Json& reply) {
    with_context([&](uikit::Context<SuperMenuView>& cx) {
        switch (kind) {
            case SuperMenuTaskKind::NodeAction:
                apply_node_reply(*this, node_id, reply, cx);
                break;
            case SuperMenuTaskKind::ClipboardHubAction:
                apply_clipboard_hub_action_reply(*this, cx, node_id, reply);
                break;
            case SuperMenuTaskKind::ValueUpdate:
                apply_value_update_reply(*this, node_id, reply);
                cx.notify();
                break;
        }
    });
}

std::optional<SuperMenuSessionRef> SuperMenuView::current_super_menu_session() const {
    return core.session;
}

void SuperMenuView::begin_super_menu_session(const Json& document) {
    // A running category switch applies the document of its own session itself.
    if (category_task && core.session) {
        const auto session = menu_node_text(document, "sessionId");
        if (session && *session == core.session->session_id) {
            return;
        }
    }
    with_context(
        [&](uikit::Context<SuperMenuView>& cx) { apply_super_menu_state(*this, document, cx); });
}

void SuperMenuView::set_native_error_text(std::string text) {
    core.message = std::move(text);
}

std::optional<SuperMenuPointerReport> SuperMenuView::pending_pointer_report() const {
    if (!core.session || !values.value_drag || values.value_drag->session != *core.session ||
        values.value_drag->reset_generation != reset_generation) {
        return std::nullopt;
    }
    return SuperMenuPointerReport{*core.session, reset_generation};
}

void SuperMenuView::report_super_menu_content_pointer() {
    report_menu_content_pointer(*this);
}

std::string_view super_menu_status(const SuperMenuView& view) {
    return view.core.message ? std::string_view(*view.core.message) : std::string_view();
}

bool super_menu_result_applies(const SuperMenuView& view, const SuperMenuSessionRef& key,
                               std::uint64_t reset_generation) {
    return view.core.session == key && view.reset_generation == reset_generation &&
           view.host->session_current(key);
}

void apply_super_menu_state(SuperMenuView& view, const Json& document,
                            uikit::Context<SuperMenuView>& cx) {
    const std::optional<SuperMenuSessionRef> key = parse_super_menu_session_state(document);
    if (key == view.core.session) {
        return;
    }
    const Json no_action;
    const Json& action =
        document.is_object() && document.contains("action") ? document["action"] : no_action;
    const MenuCategory category = parse_menu_category(action);
    const bool keep_editor = view.custom_dirs.custom_dirs_open &&
                             view.category == MenuCategory::File && category == MenuCategory::File;
    reset_super_menu_state(view);
    view.core.session = key;
    set_category(view, category);
    const Json no_root;
    view.columns.push_back(build_menu_column(
        "", kMenuChildrenMode,
        document.is_object() && document.contains("root") ? document["root"] : no_root, 0));
    view.core.message = menu_node_text(document, "message").value_or("");
    view.last_state = document;
    if (key) {
        auto lease = capture_menu_paste_target(view.host->menu_opening(), key->session_id,
                                               key->generation, view.core.window_handle, false);
        if (lease) {
            view.menu_lease = std::move(*lease);
        }
    }
    claim_menu_input_routing(view);
    view.core.hub_selection = 0;
    if (category == MenuCategory::Clipboard) {
        start_clipboard_hub_load(view, cx);
    } else if (category == MenuCategory::Window) {
        select_window_hub_entry(view, cx);
    }
    if (keep_editor) {
        view.custom_dirs.custom_dirs_open = true;
        start_custom_dirs_document_load(view, cx);
    }
    cx.notify();
}

void reset_super_menu_state(SuperMenuView& view) {
    SuperMenuWindowState& core = view.core;
    core.session.reset();
    core.key_session.reset();
    core.busy = false;
    core.action_task.reset();
    view.columns.clear();
    view.menu_lease.reset();
    view.category_task.reset();
    view.column_tasks.clear();
    ++view.root_load_seq;
    ++view.column_load_seq;
    ++view.reset_generation;
    view.pointer_still = {};
    view.hub.hub_actions.clear();
    view.hub.hub_thumbnails.clear();
    view.hub.hub_load_task.reset();
    // The clipboard hub, the value nodes and the custom-directories editor clear their own.
    reset_clipboard_hub(view);
    reset_value_states(view);
    reset_custom_dirs(view);
}

void select_super_menu_category(SuperMenuView& view, MenuCategory category,
                                uikit::Context<SuperMenuView>& cx) {
    if (!view.core.session || view.core.busy ||
        !view.host->session_current(*view.core.session)) {
        return;
    }
    view.core.busy = true;
    view.core.message = std::string(process_ui_text(kLoadingZh, kLoadingEn));
    const std::uint64_t seq = ++view.root_load_seq;
    view.category_task = cx.spawn([key = *view.core.session, category,
                                   native_window = view.core.window_handle, seq, host = view.host](
                                      uikit::WeakEntity<SuperMenuView> weak, uikit::AsyncApp& acx) {
        return category_switch_task(std::move(weak), key, category, native_window, seq, host, acx);
    });
    cx.notify();
}

void refresh_menu_column(SuperMenuView& view, std::size_t index,
                         uikit::Context<SuperMenuView>& cx) {
    if (!view.core.session) {
        return;
    }
    if (index == 0) {
        select_super_menu_category(view, view.category, cx);
        return;
    }
    if (index >= view.columns.size()) {
        return;
    }
    const std::uint64_t seq = ++view.column_load_seq;
    view.columns[index].load_seq = seq;
    view.columns[index].loading = true;
    start_column_load(view, cx, index, false, *view.core.session, seq);
}

void patch_menu_node(SuperMenuView& view, const Json& node) {
    patch_value_state(view, node);
    const Json id = menu_node_id_value(node);
    for (MenuColumn& column : view.columns) {
        for (Json& item : column.items) {
            if (menu_node_id_value(item) == id) {
                item = node;
            }
        }
    }
    for (Json& action : view.hub.hub_actions) {
        if (menu_node_id_value(action) == id) {
            action = node;
        }
    }
}

void report_menu_content_pointer(SuperMenuView& view) {
    if (!view.core.session || !view.host->session_current(*view.core.session)) {
        return;
    }
    (void)apply_super_menu_action(view.host->menu_opening(), Json{{"action", "contentPointer"}});
}

ActivationTarget menu_activation_target(const SuperMenuView& view) {
    if (const auto& active = view.core.focused_value_node) {
        if (const auto node = find_value_node(view, *active)) {
            if (!menu_node_is_kind(*node, "Separator") && menu_node_enabled(*node)) {
                return {ActivationTarget::Kind::Node, *active};
            }
        }
    }
    if (view.category == MenuCategory::Window &&
        !collect_window_hub_entries(view.columns).empty()) {
        return {ActivationTarget::Kind::WindowHub, {}};
    }
    if (view.category == MenuCategory::Clipboard && !view.core.clipboard_hub_rows.empty()) {
        return {ActivationTarget::Kind::ClipboardHub, {}};
    }
    return {};
}

MenuKeyMode menu_key_mode_for(const ActivationTarget& target) {
    switch (target.kind) {
        case ActivationTarget::Kind::Node:
            return MenuKeyMode::value(target.node_id);
        case ActivationTarget::Kind::WindowHub:
            return MenuKeyMode::horizontal();
        case ActivationTarget::Kind::ClipboardHub:
            return MenuKeyMode::vertical();
        case ActivationTarget::Kind::None:
            break;
    }
    return MenuKeyMode::plain();
}

bool clipboard_hub_loading(const SuperMenuView& view) {
    return view.core.session && view.category == MenuCategory::Clipboard &&
           view.clipboard.clipboard_load_task.has_value();
}

MenuKeyMode super_menu_key_mode(const SuperMenuView& view) {
    const ActivationTarget target = menu_activation_target(view);
    if (target.kind == ActivationTarget::Kind::None && clipboard_hub_loading(view)) {
        return MenuKeyMode::vertical();
    }
    return menu_key_mode_for(target);
}

void claim_menu_input_routing(SuperMenuView& view) {
    if (view.menu_lease) {
        (void)arm_menu_keyboard_session(view.host->menu_opening(), *view.menu_lease,
                                        super_menu_key_mode(view));
    }
}

void drain_queued_menu_keys(SuperMenuView& view) {
    // Keys pressed while the clipboard hub's list loads wait for it (the list's load delivers
    // them when it ends).
    if (clipboard_hub_loading(view)) {
        return;
    }
    for (std::size_t delivered = 0; delivered < kMenuKeysPerPass; ++delivered) {
        const std::optional<QueuedMenuKey> key = end_view_menu_lease(view.host->menu_opening());
        if (!key) {
            return;
        }
        view.host->apply_queued_key(view, *key);
    }
}

Expected<Json, std::string> column_load_job(const ColumnLoad& load) {
    if (!load.host->session_current(load.session)) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return load_browser_tabs_node(
        load.host->menu_nodes(), load.session.session_id, load.node_id, load.mode,
        load.cursor ? std::optional<std::string_view>(*load.cursor) : std::nullopt);
}

uikit::Task<void> column_load_task(uikit::WeakEntity<SuperMenuView> view, ColumnLoad load,
                                   uikit::AsyncApp cx) {
    auto job = [load]() { return column_load_job(load); };
    Expected<Json, std::string> answer = co_await cx.app().background().spawn(std::move(job));
    (void)view.update(cx.app(), [&](SuperMenuView& v, uikit::Context<SuperMenuView>& vcx) {
        apply_column_load(v, load, std::move(answer), vcx);
    });
}

void apply_column_load(SuperMenuView& view, const ColumnLoad& load,
                       Expected<Json, std::string> answer, uikit::Context<SuperMenuView>& cx) {
    if (view.core.session != load.session ||
        !view.host->session_current(load.session) ||
        load.column_index >= view.columns.size()) {
        return;
    }
    MenuColumn& column = view.columns[load.column_index];
    if (column.load_seq != load.load_seq || column.node_id != load.node_id ||
        column.mode != load.mode || view.reset_generation != load.reset_generation) {
        return;
    }
    // The finishing task drops its own handle; it runs on to its end.
    view.column_tasks.erase(load.column_index);
    if (!answer) {
        column.loading = false;
        column.status = "Error";
        column.message = answer.error();
        view.core.message = std::move(answer.error());
        cx.notify();
        return;
    }
    MenuColumn loaded = build_menu_column(column.node_id, column.mode, *answer, column.anchor_y);
    loaded.identity = column.identity;
    loaded.load_seq = load.load_seq;
    loaded.scroll = column.scroll;
    if (load.append) {
        std::vector<Json> items = std::move(column.items);
        for (Json& item : loaded.items) {
            const Json id = menu_node_id_value(item);
            const bool present = std::ranges::any_of(
                items, [&](const Json& kept) { return menu_node_id_value(kept) == id; });
            if (!present) {
                items.push_back(std::move(item));
            }
        }
        loaded.items = std::move(items);
    }
    column = std::move(loaded);
    cx.notify();
}

void start_custom_dirs_command(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                               CustomDirsCommandJob job) {
    if (!view.core.session) {
        return;
    }
    view.core.busy = true;
    auto holder = std::make_shared<SuperMenuUiTask>();
    const std::weak_ptr<SuperMenuTask> weak_holder = holder;
    holder->task = cx.spawn(
        [key = *view.core.session, generation = view.reset_generation, job = std::move(job),
         weak_holder](uikit::WeakEntity<SuperMenuView> weak, uikit::AsyncApp& acx) mutable {
            return custom_dirs_command_task(std::move(weak), key, generation, std::move(job),
                                            weak_holder, acx);
        });
    view.core.action_task = std::move(holder);
    cx.notify();
}

}  // namespace qm

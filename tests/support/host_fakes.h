/*
 * Lets a test script the host's collaborators call by call and wire them into a HostCore. A call
 * arrives through the service interface, checks its hook at that moment and falls back when the
 * hook is empty. Services are swapped by copying the HostServices bundle, changing the copy,
 * rebuilding the contexts derived from it and only then giving it to the host. The fakes are held
 * by shared pointer, so a hook set after installation takes effect from the next call. Hooks are
 * plain members without a lock, so set them while no other thread can be calling.
 */
#pragma once
// Programmable doubles of the services around the host. Each call runs the test's function
// ("on_" + the method's name) when one is set, and otherwise answers as the service's "not
// available" form does, so a test sets only what it looks at. FakeServices holds one of each and
// installs them into a host's services.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/launcher/link/launcher_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

#include "tests/support/shell_test_context.h"

namespace qm::test {

// Scripts the queue of surface requests. The overrides are const because the interface is; a hook
// can still record into variables it captures by reference, since calling a std::function needs no
// non-const object.
class FakeSurfaceRequests final : public SurfaceRequests {
public:
    // Gets the request taken apart and returns nothing, so a hooked push always reports success;
    // to script a failure, use the `first` step of push_surface_request_after.
    std::function<void(HostState&, std::uint8_t kind, Json payload, bool flag)>
        on_push_surface_request;
    std::function<void(HostState&, std::string_view surface)> on_discard_surface_requests;
    std::function<void(HostState&)> on_discard_history_surface_requests;
    std::function<void(HostState&)> on_hide_history_window;
    // Returns a plain pick state, so with this hook set the override's optional always holds a
    // value.
    std::function<ManagementWindowPickState(const HostState&)> on_management_window_pick_state;
    std::function<bool(const HostState&)> on_surface_queue_empty;

    // The hook gets its own copy of the payload, because `request` is const and the hook takes the
    // Json by value; a test may move it into its record without touching the caller's request. The
    // state is the caller's own, so changes the hook makes to it last.
    Expected<void, std::string> push_surface_request(HostState& state,
                                                     const SurfaceRequest& request) const override {
        if (!on_push_surface_request) {
            return unavailable_.push_surface_request(state, request);
        }
        on_push_surface_request(state, request.kind, request.payload, request.flag);
        return {};
    }
    // As the window layer does it: `first` without the lock, then the request under it.
    Expected<void, std::string> push_surface_request_after(
        const HostCore& host, const SurfaceRequest& request,
        const std::function<std::optional<std::string>()>& first) const override;
    // Without a hook this does nothing and has no result that would show it; set the hook to prove
    // that a discard took place and which surface it named.
    void discard_surface_requests(HostState& state, std::string_view surface) const override {
        if (on_discard_surface_requests) {
            on_discard_surface_requests(state, surface);
        }
    }
    void discard_surface_activation_requests(HostState&, std::string_view) const override {}
    void discard_history_surface_requests(HostState& state) const override {
        if (on_discard_history_surface_requests) {
            on_discard_history_surface_requests(state);
        }
    }
    // Unlike the discards, this reports a result: success once the hook has run, the fallback's
    // answer otherwise. A test that needs success sets a hook, even one with an empty body.
    Expected<void, std::string> hide_history_window(HostState& state) const override {
        if (!on_hide_history_window) {
            return unavailable_.hide_history_window(state);
        }
        on_hide_history_window(state);
        return {};
    }
    // Requests pushed through on_push_surface_request are not counted here, so a test that scripts
    // both must keep the two answers in step.
    bool surface_queue_empty(const HostState& state) const override {
        return on_surface_queue_empty ? on_surface_queue_empty(state)
                                      : unavailable_.surface_queue_empty(state);
    }
    std::optional<ManagementWindowPickState> management_window_pick_state(
        const HostState& state) const override {
        if (!on_management_window_pick_state) {
            return unavailable_.management_window_pick_state(state);
        }
        return on_management_window_pick_state(state);
    }

private:
    UnavailableSurfaceRequests unavailable_;
};

// Scripts the input router. Queries with a result ask `unavailable_` when unhooked, while the void
// calls are dropped, so an unset reset or release leaves the session and routing state as it was.
class FakeInputRouter final : public InputRouter {
public:
    std::function<bool(HostState&, std::int16_t delta, std::int32_t x, std::int32_t y)>
        on_route_quick_paste_wheel;
    std::function<bool(const HistoryWindowPointerState&, std::int32_t x, std::int32_t y)>
        on_point_in_window_rect;
    std::function<void(HostState&, std::int32_t x, std::int32_t y, bool left, std::uint32_t time)>
        on_evaluate_click_dismissal;
    std::function<void(HostState&, std::int32_t x, std::int32_t y)> on_route_panel_pointer_event;
    std::function<void(HostState&)> on_release_input_routing_session;
    std::function<void(HostState&)> on_reset_quick_paste_routing;
    std::function<bool(const InputRoutingState&)> on_are_hotkey_modifiers_held;
    // Gets the arguments unfiltered: the fake does not compare `generation` itself, so a hook that
    // imitates the guarded ending has to look at `only_if_generation`. With that flag true and
    // generation 7, the hook still runs when the session is at 8.
    std::function<void(HostState&, bool clear, bool only_if_generation, std::uint64_t generation)>
        on_end_quick_paste_session;
    std::function<void(QuickPasteSession&, std::uint64_t sequential_paste_generation)>
        on_end_sequential_paste_bound_quick_paste;
    std::function<void(InputRoutingState&)> on_reset_keyboard_session;
    std::function<void(InputRoutingState&)> on_clear_key_routing_buffers;
    std::function<void(InputRoutingState&)> on_reset_vv_tab_sequence;
    // Answers plain yes or no, while window_under_point returns an optional. A hook's false
    // arrives as an optional holding false, which is not the same as no answer, so the hook cannot
    // produce the empty case.
    std::function<bool(std::uint64_t window, std::int32_t x, std::int32_t y)> on_window_under_point;
    std::function<bool(std::uint64_t window, std::uint64_t other)> on_is_same_window_tree;

    bool route_quick_paste_wheel(HostState& state, std::int16_t delta, std::int32_t x,
                                 std::int32_t y) const override {
        return on_route_quick_paste_wheel
                   ? on_route_quick_paste_wheel(state, delta, x, y)
                   : unavailable_.route_quick_paste_wheel(state, delta, x, y);
    }
    bool point_in_window_rect(const HistoryWindowPointerState& history, std::int32_t x,
                              std::int32_t y) const override {
        return on_point_in_window_rect ? on_point_in_window_rect(history, x, y)
                                       : unavailable_.point_in_window_rect(history, x, y);
    }
    void evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y, bool left,
                                  std::uint32_t time) const override {
        if (on_evaluate_click_dismissal) {
            on_evaluate_click_dismissal(state, x, y, left, time);
        }
    }
    void route_panel_pointer_event(HostState& state, std::int32_t x,
                                   std::int32_t y) const override {
        if (on_route_panel_pointer_event) {
            on_route_panel_pointer_event(state, x, y);
        }
    }
    void release_input_routing_session(HostState& state) const override {
        if (on_release_input_routing_session) {
            on_release_input_routing_session(state);
        }
    }
    void reset_quick_paste_routing(HostState& state) const override {
        if (on_reset_quick_paste_routing) {
            on_reset_quick_paste_routing(state);
        }
    }
    bool are_hotkey_modifiers_held(const InputRoutingState& routing) const override {
        return on_are_hotkey_modifiers_held ? on_are_hotkey_modifiers_held(routing)
                                            : unavailable_.are_hotkey_modifiers_held(routing);
    }
    void end_quick_paste_session(HostState& state, bool clear, bool only_if_generation,
                                 std::uint64_t generation) const override {
        if (on_end_quick_paste_session) {
            on_end_quick_paste_session(state, clear, only_if_generation, generation);
        }
    }
    void end_sequential_paste_bound_quick_paste(QuickPasteSession& session,
                                    std::uint64_t sequential_paste_generation) const override {
        if (on_end_sequential_paste_bound_quick_paste) {
            on_end_sequential_paste_bound_quick_paste(session, sequential_paste_generation);
        }
    }
    // Changes nothing when unhooked: a test that expects cleared routing state after a reset has
    // to clear it in the hook.
    void reset_keyboard_session(InputRoutingState& routing) const override {
        if (on_reset_keyboard_session) {
            on_reset_keyboard_session(routing);
        }
    }
    void clear_key_routing_buffers(InputRoutingState& routing) const override {
        if (on_clear_key_routing_buffers) {
            on_clear_key_routing_buffers(routing);
        }
    }
    void reset_vv_tab_sequence(InputRoutingState& routing) const override {
        if (on_reset_vv_tab_sequence) {
            on_reset_vv_tab_sequence(routing);
        }
    }
    std::optional<bool> window_under_point(std::uint64_t window, std::int32_t x,
                                           std::int32_t y) const override {
        if (!on_window_under_point) {
            return unavailable_.window_under_point(window, x, y);
        }
        return on_window_under_point(window, x, y);
    }
    bool is_same_window_tree(std::uint64_t window, std::uint64_t other) const override {
        return on_is_same_window_tree ? on_is_same_window_tree(window, other)
                                      : unavailable_.is_same_window_tree(window, other);
    }

private:
    UnavailableInputRouter unavailable_;
};

// Scripts the process-wide actions. Two of the hooks also decide what support() offers, so setting
// them changes both what the call does and whether code that asks first sees the action as
// offered.
class FakeProcessLifecycle final : public ProcessLifecycle {
public:
    std::function<void(bool launch_at_startup)> on_sync_startup_registration;
    std::function<Json(bool enable)> on_apply_win_v_takeover;
    std::function<void(const Json& report, std::uint64_t owner_window)> on_report_win_v_takeover;
    // The int becomes the value of a successful Expected, so even a number the caller takes for a
    // refusal arrives as a value and not as an error.
    std::function<int(bool old_flag, bool new_flag, std::uint64_t owner_window)>
        on_apply_run_as_admin_change;
    std::function<void(const HostCore&)> on_save_final_window_state;
    std::function<std::optional<std::string>(bool ordinary_permissions)> on_start_restart_handoff;

    // A test that installs the registration or the administrator-mode change offers it.
    LifecycleSupport support() const override {
        // std::function converts to bool only explicitly here, hence the casts. The answer is
        // worked out at each call: with only on_sync_startup_registration set it is {true, false},
        // and setting on_apply_run_as_admin_change later makes it {true, true}.
        return LifecycleSupport{static_cast<bool>(on_sync_startup_registration),
                                static_cast<bool>(on_apply_run_as_admin_change)};
    }
    // Forwards to the fallback although there is no result to return, unlike the void calls of the
    // input router, so whatever the unavailable form does still happens.
    void sync_startup_registration(const HostCore& host, bool launch_at_startup) const override {
        if (!on_sync_startup_registration) {
            unavailable_.sync_startup_registration(host, launch_at_startup);
            // Without this return the empty hook below would be called and throw
            // std::bad_function_call.
            return;
        }
        on_sync_startup_registration(launch_at_startup);
    }
    Expected<Json, std::string> apply_win_v_takeover(bool enable) const override {
        if (!on_apply_win_v_takeover) {
            return unavailable_.apply_win_v_takeover(enable);
        }
        return on_apply_win_v_takeover(enable);
    }
    void report_win_v_takeover(const Json& report, std::uint64_t owner_window) const override {
        if (on_report_win_v_takeover) {
            on_report_win_v_takeover(report, owner_window);
        }
    }
    Expected<int, std::string> apply_run_as_admin_change(
        bool old_flag, bool new_flag, std::uint64_t owner_window) const override {
        if (!on_apply_run_as_admin_change) {
            return unavailable_.apply_run_as_admin_change(old_flag, new_flag, owner_window);
        }
        return on_apply_run_as_admin_change(old_flag, new_flag, owner_window);
    }
    void save_final_window_state(const HostCore& host) const override {
        if (!on_save_final_window_state) {
            unavailable_.save_final_window_state(host);
            return;
        }
        on_save_final_window_state(host);
    }
    std::optional<std::string> start_restart_handoff(bool ordinary_permissions) const override {
        if (!on_start_restart_handoff) {
            return unavailable_.start_restart_handoff(ordinary_permissions);
        }
        return on_start_restart_handoff(ordinary_permissions);
    }

private:
    UnavailableProcessLifecycle unavailable_;
};

class FakeClipboardService final : public ClipboardService {
public:
    std::function<void(std::chrono::milliseconds)> on_suppress_capture_until;
    // Can script three outcomes: a string, an empty optional as a success without content, and an
    // error. The last two differ for the caller, as only the error makes the Expected false.
    std::function<Expected<std::optional<std::string>, std::string>(const HostCore&)>
        on_read_text_or_files;

    void suppress_capture_until(std::chrono::milliseconds duration) const override {
        if (on_suppress_capture_until) {
            on_suppress_capture_until(duration);
        }
    }
    void capture_before_write(platform::Clipboard&) const override {}
    Expected<std::optional<std::string>, std::string> read_text_or_files(
        const HostCore& host) const override {
        return on_read_text_or_files ? on_read_text_or_files(host)
                                     : unavailable_.read_text_or_files(host);
    }

private:
    UnavailableClipboardService unavailable_;
};

// Scripts the two halves of a clipboard session: taking a snapshot and checking it later. Nothing
// links them here, so a test that wants a stale snapshot returns an error from the check itself.
// FakeServices has no member of this type; a test puts it into the services on its own.
class FakeClipboardSessions final : public ClipboardSessions {
public:
    std::function<Expected<ClipboardSessionSnapshot, std::string>(
        const HostCore&, const std::optional<SurfaceRequest>& request)>
        on_snapshot_clipboard_session;
    std::function<Expected<void, std::string>(const HostCore&, const HostState&,
                                              const ClipboardSessionSnapshot&)>
        on_check_clipboard_copy_session;

    Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const HostCore& host, const std::optional<SurfaceRequest>& request) const override {
        return on_snapshot_clipboard_session
                   ? on_snapshot_clipboard_session(host, request)
                   : unavailable_.snapshot_clipboard_session(host, request);
    }
    Expected<void, std::string> check_clipboard_copy_session(
        const HostCore& host, const HostState& state,
        const ClipboardSessionSnapshot& snapshot) const override {
        return on_check_clipboard_copy_session
                   ? on_check_clipboard_copy_session(host, state, snapshot)
                   : unavailable_.check_clipboard_copy_session(host, state, snapshot);
    }

private:
    UnavailableClipboardSessions unavailable_;
};

class FakeClipPaste final : public ClipPaste {
public:
    // A plain string, so a hooked lookup always succeeds, even with an empty name; the paste hook
    // returns the full Expected and can fail.
    std::function<std::string(const HostCore&)> on_foreground_process_name;
    std::function<Expected<Json, std::string>(const HostCore&, const Json& params)>
        on_paste_clip_item;

    Expected<std::string, std::string> foreground_process_name(
        const HostCore& host) const override {
        if (!on_foreground_process_name) {
            return unavailable_.foreground_process_name(host);
        }
        return on_foreground_process_name(host);
    }
    Expected<Json, std::string> paste_clip_item(const HostCore& host,
                                                const Json& params) const override {
        return on_paste_clip_item ? on_paste_clip_item(host, params)
                                  : unavailable_.paste_clip_item(host, params);
    }

private:
    UnavailableClipPaste unavailable_;
};

class FakeCommandRunner final : public CommandRunner {
public:
    // The verb is a view into the caller's text; a hook that records verbs has to copy it into a
    // std::string, or the record dangles once that text is gone. The context may be empty, so
    // check it before reading.
    std::function<Expected<Json, std::string>(const HostCore&, std::string_view verb,
                                              const std::optional<RunContext>& context)>
        on_run_verb;
    // Shares its name with the hook of FakeSuperMenus but is a separate function with another
    // signature: setting one does not script the other.
    std::function<Expected<void, std::string>(const HostCore&)> on_open_super_menu;

    Expected<Json, std::string> run_verb(const HostCore& host, std::string_view verb,
                                         const std::optional<RunContext>& context) const override {
        return on_run_verb ? on_run_verb(host, verb, context)
                           : unavailable_.run_verb(host, verb, context);
    }
    Expected<void, std::string> open_super_menu(const HostCore& host) const override {
        return on_open_super_menu ? on_open_super_menu(host) : unavailable_.open_super_menu(host);
    }

private:
    UnavailableCommandRunner unavailable_;
};

class FakeSurfaceCommands final : public SurfaceCommands {
public:
    // `has_target` travels beside `target`, so a hook can tell a target of 0 from none given.
    std::function<Expected<void, std::string>(const HostCore&, bool automatic_run, bool has_target,
                                              std::uint64_t target)>
        on_remember_paste_target;
    // Returns a bool inside an Expected: test the Expected for failure and its value for the
    // answer, since `if (result)` is true even when the value it holds is false.
    std::function<Expected<bool, std::string>(const HostCore&, bool fold, bool automatic_run,
                                              bool has_target, std::uint64_t target)>
        on_toggle_history_window;
    std::function<Expected<void, std::string>(const HostCore&, std::string_view route,
                                              bool automatic_run)>
        on_show_management_window;
    std::function<Expected<Json, std::string>(const HostCore&, const verbs::Favor&,
                                              const std::optional<RunContext>&)>
        on_run_favorites_verb;

    Expected<void, std::string> remember_paste_target(const HostCore& host, bool automatic_run,
                                                      bool has_target,
                                                      std::uint64_t target) const override {
        return on_remember_paste_target
                   ? on_remember_paste_target(host, automatic_run, has_target, target)
                   : unavailable_.remember_paste_target(host, automatic_run, has_target, target);
    }
    Expected<bool, std::string> toggle_history_window(const HostCore& host, bool fold,
                                                        bool automatic_run, bool has_target,
                                                        std::uint64_t target) const override {
        return on_toggle_history_window
                   ? on_toggle_history_window(host, fold, automatic_run, has_target, target)
                   : unavailable_.toggle_history_window(host, fold, automatic_run, has_target,
                                                          target);
    }
    Expected<void, std::string> show_management_window(const HostCore& host, std::string_view route,
                                                 bool automatic_run) const override {
        return on_show_management_window ? on_show_management_window(host, route, automatic_run)
                                   : unavailable_.show_management_window(host, route, automatic_run);
    }
    Expected<Json, std::string> run_favorites_verb(
        const HostCore& host, const verbs::Favor& request,
        const std::optional<RunContext>& context) const override {
        return on_run_favorites_verb ? on_run_favorites_verb(host, request, context)
                                     : unavailable_.run_favorites_verb(host, request, context);
    }

private:
    UnavailableSurfaceCommands unavailable_;
};

// Launcher sessions whose pick and calls the test scripts: a picked pipe name becomes a session
// record on that name (with no connection behind it), and a call hands the callback the name of
// the session it was made on.
class FakeLauncherSessions final : public LauncherSessions {
public:
    std::function<std::optional<std::string>()> on_pick_launcher_session;
    // The session comes as its name, so the hook can tell sessions apart but cannot reach the
    // LauncherSession. Copy the name if it is kept after the call, as it is a view.
    std::function<Expected<Json, std::string>(std::string_view session, std::string_view method,
                                              const Json& payload, std::chrono::milliseconds)>
        on_call_launcher_method;
    std::function<LauncherLinkState()> on_link_state;

    // Has three outcomes: no hook asks the fallback, a hook without a name gives null, and a name
    // goes through create_launcher_session. When the hook returns "pipe-a", call_launcher_method
    // later hands "pipe-a" to its own hook as the session.
    std::shared_ptr<LauncherSession> pick_launcher_session() const override {
        if (!on_pick_launcher_session) {
            return unavailable_.pick_launcher_session();
        }
        const std::optional<std::string> name = on_pick_launcher_session();
        return name ? create_launcher_session(*name).session : nullptr;
    }
    // The move of `params` sits in the branch taken without a hook, and the conditional evaluates
    // just one branch, so a hook sees the params intact. The timeout is only passed on; the fake
    // does not wait or enforce it.
    Expected<Json, std::string> call_launcher_method(
        LauncherSession& session, std::string_view method, Json params,
        std::chrono::milliseconds timeout) const override {
        return on_call_launcher_method
                   ? on_call_launcher_method(session.pipe_name(), method, params, timeout)
                   : unavailable_.call_launcher_method(session, method, std::move(params), timeout);
    }
    LauncherLinkState link_state() const override {
        return on_link_state ? on_link_state() : unavailable_.link_state();
    }

private:
    UnavailableLauncherSessions unavailable_;
};

// Scripts the favorites service without a store behind it: an item added through one hook is not
// seen by another unless the test's functions share the data. The hooks receive no host, so a test
// that needs it there captures it.
class FakeFavorites final : public Favorites {
public:
    std::function<std::string(std::string_view id)> on_resolve_panel_folder_for_verb;
    std::function<Expected<Json, std::string>(std::string_view folder_id)> on_show_panel_for_verb;
    std::function<Expected<Json, std::string>(const Json& params)> on_show_favor_panel;
    std::function<Expected<void, std::string>()> on_hide_favor_panel;
    // Creating and committing are separate hooks with no draft table between them; a string
    // returned here is recognised by on_commit_collect_draft only if the test's function checks
    // for it.
    std::function<Expected<std::string, std::string>(const FavorRecord&)> on_create_collect_draft;
    std::function<Expected<Json, std::string>(const Json& params)> on_commit_collect_draft;
    std::function<Expected<Json, std::string>(const Json& params)> on_add_favor_text_items;
    std::function<Expected<Json, std::string>(const Json& params)> on_add_clip_to_favorites;
    std::function<Expected<void, std::string>(std::string_view parent_id)>
        on_require_favor_parent_folder;
    // Takes the request by value and returns a Json, so the hook can edit the one it was given and
    // hand it back.
    std::function<Json(Json request)> on_read_insert_index;
    std::function<Expected<Json, std::string>(const Json& request, const ClipboardSnapshot&)>
        on_add_favor_from_clipboard;
    std::function<Expected<Json, std::string>(const MenuNodeInvocation&)> on_invoke_menu_node;
    // The arguments are the session id, the node id and the request, in that order. The first two
    // share a type, so a lambda that swaps them still compiles.
    std::function<Expected<Json, std::string>(std::string_view, std::string_view, const Json&)>
        on_invoke_menu_node_by_id;

    std::string resolve_panel_folder_for_verb(std::string_view id) const override {
        return on_resolve_panel_folder_for_verb ? on_resolve_panel_folder_for_verb(id)
                                                : unavailable_.resolve_panel_folder_for_verb(id);
    }
    Expected<Json, std::string> show_panel_for_verb(std::string_view folder_id) const override {
        return on_show_panel_for_verb ? on_show_panel_for_verb(folder_id)
                                      : unavailable_.show_panel_for_verb(folder_id);
    }
    Expected<Json, std::string> show_favor_panel(const Json& params) const override {
        return on_show_favor_panel ? on_show_favor_panel(params)
                                   : unavailable_.show_favor_panel(params);
    }
    Expected<void, std::string> hide_favor_panel() const override {
        return on_hide_favor_panel ? on_hide_favor_panel() : unavailable_.hide_favor_panel();
    }
    Expected<std::string, std::string> create_collect_draft(
        const FavorRecord& item) const override {
        return on_create_collect_draft ? on_create_collect_draft(item)
                                       : unavailable_.create_collect_draft(item);
    }
    Expected<Json, std::string> commit_collect_draft(const Json& params) const override {
        return on_commit_collect_draft ? on_commit_collect_draft(params)
                                       : unavailable_.commit_collect_draft(params);
    }
    Expected<Json, std::string> add_favor_text_items(const Json& params) const override {
        return on_add_favor_text_items ? on_add_favor_text_items(params)
                                       : unavailable_.add_favor_text_items(params);
    }
    Expected<Json, std::string> add_clip_to_favorites(const Json& params) const override {
        return on_add_clip_to_favorites ? on_add_clip_to_favorites(params)
                                        : unavailable_.add_clip_to_favorites(params);
    }
    Expected<void, std::string> require_favor_parent_folder(
        std::string_view parent_id) const override {
        return on_require_favor_parent_folder ? on_require_favor_parent_folder(parent_id)
                                              : unavailable_.require_favor_parent_folder(parent_id);
    }
    Json read_insert_index(Json request) const override {
        return on_read_insert_index ? on_read_insert_index(std::move(request))
                                    : unavailable_.read_insert_index(std::move(request));
    }
    Expected<Json, std::string> add_favor_from_clipboard(
        const Json& request, const ClipboardSnapshot& snapshot) const override {
        return on_add_favor_from_clipboard
                   ? on_add_favor_from_clipboard(request, snapshot)
                   : unavailable_.add_favor_from_clipboard(request, snapshot);
    }
    Expected<Json, std::string> invoke_menu_node(
        const MenuNodeInvocation& invocation) const override {
        return on_invoke_menu_node ? on_invoke_menu_node(invocation)
                                   : unavailable_.invoke_menu_node(invocation);
    }
    Expected<Json, std::string> invoke_menu_node_by_id(std::string_view session_id,
                                                       std::string_view node_id,
                                                       const Json& request) const override {
        return on_invoke_menu_node_by_id
                   ? on_invoke_menu_node_by_id(session_id, node_id, request)
                   : unavailable_.invoke_menu_node_by_id(session_id, node_id, request);
    }

private:
    UnavailableFavorites unavailable_;
};

class FakeSuperMenus final : public SuperMenus {
public:
    // `kind` and `roots` share one type, `source` and `target` another, so a test's lambda has to
    // keep this order; the compiler cannot catch a mix-up within a pair.
    std::function<Expected<Json, std::string>(const HostCore&, std::string_view kind,
                                              std::string_view roots, std::uint64_t source,
                                              std::uint64_t target)>
        on_open_super_menu;

    Expected<Json, std::string> open_super_menu(const HostCore& host, std::string_view kind,
                                                std::string_view roots, std::uint64_t source,
                                                std::uint64_t target) const override {
        return on_open_super_menu ? on_open_super_menu(host, kind, roots, source, target)
                                  : unavailable_.open_super_menu(host, kind, roots, source, target);
    }

private:
    UnavailableSuperMenus unavailable_;
};

class FakeCollectSources final : public CollectSources {
public:
    // An empty optional is a success without an item, which the caller has to handle apart from an
    // error.
    std::function<Expected<std::optional<ClipRecord>, std::string>(const HostCore&)>
        on_capture_selection_item;
    std::function<Expected<Json, std::string>(const HostCore&)> on_current_browser_tab;

    Expected<std::optional<ClipRecord>, std::string> capture_selection_item(
        const HostCore& host) const override {
        return on_capture_selection_item ? on_capture_selection_item(host)
                                         : unavailable_.capture_selection_item(host);
    }
    Expected<Json, std::string> current_browser_tab(const HostCore& host) const override {
        return on_current_browser_tab ? on_current_browser_tab(host)
                                      : unavailable_.current_browser_tab(host);
    }

private:
    UnavailableCollectSources unavailable_;
};

// Scripts dialogs, file manager windows and file actions. The hooks are independent of each other:
// a window number that on_is_file_dialog_window accepts is not thereby found by
// on_find_file_dialog, so a test that follows a whole path sets the hooks to agree.
class FakeShellDesktop final : public ShellDesktop {
public:
    std::function<bool(std::uint64_t)> on_is_file_dialog_window;
    std::function<std::optional<std::uint64_t>()> on_find_file_dialog;
    std::function<Expected<bool, DialogStop>(std::uint64_t, const DialogTarget&)>
        on_send_path_to_dialog;
    std::function<bool(std::uint64_t)> on_is_file_manager_window;
    std::function<bool(std::string_view)> on_show_folder_in_file_manager;
    std::function<bool(std::uint64_t, std::string_view)> on_navigate_shell_window;
    std::function<Expected<void, std::string>(std::string_view)> on_open_target;
    std::function<Expected<void, std::string>(std::string_view)> on_reveal_item;
    std::function<Expected<void, std::string>(std::string_view)> on_move_to_trash;
    std::function<Expected<void, std::string>(std::string_view)> on_show_item_properties;
    std::function<Expected<void, std::string>(std::string_view)> on_choose_application;
    // A value and not a function, so it stays fixed until the test assigns another. It is separate
    // from the action hooks: setting on_move_to_trash alone does not offer that verb, unlike
    // FakeProcessLifecycle, whose hooks determine support().
    std::optional<DesktopFileVerbs> offered_verbs;

    bool is_file_dialog_window(std::uint64_t window) const override {
        return on_is_file_dialog_window ? on_is_file_dialog_window(window)
                                        : unavailable_.is_file_dialog_window(window);
    }
    std::optional<std::uint64_t> find_file_dialog() const override {
        return on_find_file_dialog ? on_find_file_dialog() : unavailable_.find_file_dialog();
    }
    Expected<bool, DialogStop> send_path_to_dialog(std::uint64_t dialog,
                                                   const DialogTarget& target) const override {
        return on_send_path_to_dialog ? on_send_path_to_dialog(dialog, target)
                                      : unavailable_.send_path_to_dialog(dialog, target);
    }
    bool is_file_manager_window(std::uint64_t window) const override {
        return on_is_file_manager_window ? on_is_file_manager_window(window)
                                         : unavailable_.is_file_manager_window(window);
    }
    bool show_folder_in_file_manager(std::string_view folder) const override {
        return on_show_folder_in_file_manager ? on_show_folder_in_file_manager(folder)
                                              : unavailable_.show_folder_in_file_manager(folder);
    }
    bool navigate_shell_window(std::uint64_t window, std::string_view folder) const override {
        return on_navigate_shell_window ? on_navigate_shell_window(window, folder)
                                        : unavailable_.navigate_shell_window(window, folder);
    }
    Expected<void, std::string> open_target(std::string_view target) const override {
        return on_open_target ? on_open_target(target) : unavailable_.open_target(target);
    }
    Expected<void, std::string> reveal_item(std::string_view path) const override {
        return on_reveal_item ? on_reveal_item(path) : unavailable_.reveal_item(path);
    }
    Expected<void, std::string> move_to_trash(std::string_view path) const override {
        return on_move_to_trash ? on_move_to_trash(path) : unavailable_.move_to_trash(path);
    }
    Expected<void, std::string> show_item_properties(std::string_view path) const override {
        return on_show_item_properties ? on_show_item_properties(path)
                                       : unavailable_.show_item_properties(path);
    }
    Expected<void, std::string> choose_application(std::string_view path) const override {
        return on_choose_application ? on_choose_application(path)
                                     : unavailable_.choose_application(path);
    }
    // The argument of value_or is evaluated in any case, so the fallback is asked even when
    // offered_verbs is set; its answer is then dropped.
    DesktopFileVerbs offered_file_verbs() const override {
        return offered_verbs.value_or(unavailable_.offered_file_verbs());
    }

private:
    UnavailableShellDesktop unavailable_;
};

// The input thread: each job goes to `on_run` when set, else runs on the calling thread.
class FakeExplorerWindows final : public ExplorerWindows {
public:
    // An empty vector from the hook is a success with no windows, not an error. The folder paths
    // have their own hook and are not derived from these entries.
    std::function<Expected<std::vector<ExplorerWindowEntry>, std::string>()>
        on_list_explorer_windows;

    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override {
        return on_list_explorer_windows ? on_list_explorer_windows()
                                        : unavailable_.list_explorer_windows();
    }

    std::function<Expected<std::vector<std::string>, std::string>()>
        on_collect_explorer_folder_paths;

    Expected<std::vector<std::string>, std::string> collect_explorer_folder_paths() const override {
        return on_collect_explorer_folder_paths ? on_collect_explorer_folder_paths()
                                                : unavailable_.collect_explorer_folder_paths();
    }

private:
    UnavailableExplorerWindows unavailable_;
};

// Has no `unavailable_` member, so by default the code under test gets the work's own result.
// FakeServices does not carry this type; a test puts it into the services itself.
class FakeInputRunner final : public InputRunner {
public:
    // Takes ownership of the work. A hook may run it, store it for later or drop it; whatever it
    // returns is what the caller sees, so a hook that defers the work must choose a result before
    // the work has run.
    std::function<Expected<void, std::string>(InputWork)> on_run;

    Expected<void, std::string> run(InputWork work) const override {
        // Without a hook the call returns only after the work has ended, and an error from the
        // work is the error of run(). Work that waits for a later step of the calling thread would
        // therefore block.
        return on_run ? on_run(std::move(work)) : work();
    }
};

// The launcher link's context over the services' launcher sessions (its other parts stay).
inline void keep_launcher_link_sessions(HostServices& services) {
    // Copies the context and changes the copy, because the old one may be shared with other
    // service bundles through its pointer. launcher_link must not be null, as it is dereferenced
    // here.
    auto link = std::make_shared<LauncherLinkContext>(*services.launcher_link);
    // Without this the link would go on using the sessions it was built with, and newly installed
    // ones would be reached through services.launcher_sessions only.
    link->sessions = services.launcher_sessions;
    services.launcher_link = std::move(link);
}

// The contexts of `host` whose services will be `services`, as the start builds them from the
// host and those services: the launcher link's sessions and the whole shell context.
inline void keep_service_contexts(const HostCore& host,
                                  const std::shared_ptr<HostServices>& services) {
    // The link is replaced first, so that shell_test_context receives services that already hold
    // the new one. `host` may still carry its old services at this point, which is why the new
    // ones are passed separately.
    keep_launcher_link_sessions(*services);
    services->shell = std::make_shared<const ShellContext>(shell_test_context(host, services));
}

// Replaces one of the host's services (the other copies of the host keep the services they had).
template <typename Member, typename Service>
void replace_service(HostCore& host, std::shared_ptr<Member> HostServices::*member,
                     std::shared_ptr<Service> service) {
    // A shallow copy: the services not replaced remain the same objects. Service is deduced apart
    // from Member, so a pointer to a fake converts to the field's type on assignment;
    // &HostServices::clipboard with a FakeClipboardService changes that one field before the
    // contexts follow.
    auto services = std::make_shared<HostServices>(*host.services);
    (*services).*member = std::move(service);
    // Must come after the assignment above, as it reads launcher_sessions from the copy. It also
    // sets the shell context and the link's sessions anew, so a value given through `member` for
    // `shell` would not survive it.
    keep_service_contexts(host, services);
    // The last step: until here the host keeps its former bundle, so an exception while the
    // contexts are built leaves it unchanged.
    host.services = std::move(services);
}

// One fake of each service; install() puts them into a host's services (message boxes stay as
// they are).
struct FakeServices {
    // A test sets hooks through these pointers, before or after install(), since the services
    // point to the same fakes. Copying FakeServices copies the pointers, so the copies share their
    // fakes too.
    std::shared_ptr<FakeSurfaceRequests> surfaces = std::make_shared<FakeSurfaceRequests>();
    std::shared_ptr<FakeInputRouter> input_router = std::make_shared<FakeInputRouter>();
    std::shared_ptr<FakeProcessLifecycle> lifecycle = std::make_shared<FakeProcessLifecycle>();
    std::shared_ptr<FakeClipboardService> clipboard = std::make_shared<FakeClipboardService>();
    std::shared_ptr<FakeClipPaste> paste = std::make_shared<FakeClipPaste>();
    std::shared_ptr<FakeCommandRunner> commands = std::make_shared<FakeCommandRunner>();
    std::shared_ptr<FakeSurfaceCommands> surface_commands = std::make_shared<FakeSurfaceCommands>();
    std::shared_ptr<FakeLauncherSessions> launcher_sessions =
        std::make_shared<FakeLauncherSessions>();
    std::shared_ptr<FakeShellDesktop> shell_desktop = std::make_shared<FakeShellDesktop>();
    std::shared_ptr<FakeExplorerWindows> explorer_windows = std::make_shared<FakeExplorerWindows>();
    std::shared_ptr<FakeFavorites> favorites = std::make_shared<FakeFavorites>();
    std::shared_ptr<FakeSuperMenus> super_menus = std::make_shared<FakeSuperMenus>();
    std::shared_ptr<FakeCollectSources> collect_sources = std::make_shared<FakeCollectSources>();

    // Fills a bundle without needing a host. It can refresh the launcher link but not the shell
    // context, which is built from a HostCore; a caller of this overload that needs the shell
    // context to match runs keep_service_contexts afterwards. services.launcher_link must already
    // be set.
    void install(HostServices& services) const {
        services.surfaces = surfaces;
        services.input_router = input_router;
        services.lifecycle = lifecycle;
        services.clipboard = clipboard;
        services.paste = paste;
        services.commands = commands;
        services.surface_commands = surface_commands;
        services.launcher_sessions = launcher_sessions;
        services.shell_desktop = shell_desktop;
        services.explorer_windows = explorer_windows;
        services.favorites = favorites;
        services.super_menus = super_menus;
        services.collect_sources = collect_sources;
        // Comes after launcher_sessions is assigned, since it copies that pointer into the link.
        keep_launcher_link_sessions(services);
    }
    // Works on a copy and swaps it in at the end. favorites_context is carried over as it was, not
    // rebuilt, so a test that needs one built over these services calls
    // install_favorites_test_context afterwards.
    void install(HostCore& host) const {
        auto services = std::make_shared<HostServices>(*host.services);
        install(*services);
        // Runs the link step a second time, with the same sessions as a result; what it adds to
        // the install above is the shell context.
        keep_service_contexts(host, services);
        host.services = std::move(services);
    }
};

}  // namespace qm::test

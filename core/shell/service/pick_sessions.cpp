#include "core/shell/service/pick_sessions.h"

#include <utility>

#include "core/shell/context/shell_context.h"
#include "core/shell/context/shell_host_calls.h"
#include "core/shell/service/background_image.h"
#include "core/shell/service/pickers.h"

namespace qm {
namespace {

std::unexpected<std::string> expired() {
    return std::unexpected(pick_session_expired_error());
}

// The host conditions of a page or field pick, read in one HostState lock hold (the main
// window's state as the surfaces report it; none when no window layer reports it, and then no
// session can be shown to hold): the owner is the host's main window and not its history
// window, the main window is shown and the history window active. The main window's state when
// they hold.
std::optional<ManagementWindowPickState> host_owner_state(const ShellContext& shell,
                                                    platform::WindowId owner) {
    ManagementWindowPickFacts host = shell.host->management_window_pick_facts();
    if (owner == 0 || host.management_window != owner || host.history_window == owner) {
        return std::nullopt;
    }
    if (!host.state || !host.state->management_window_shown || !host.state->history_window_active) {
        return std::nullopt;
    }
    return host.state;
}

// The full host check when a pick starts; it captures the main window's request identity and
// surface counter.
bool begin_host_check(const ShellContext& shell, platform::WindowId owner,
                      CapturedManagementWindow& captured) {
    const auto facts = host_owner_state(shell, owner);
    if (!facts) {
        return false;
    }
    captured = {facts->surface_request_id, facts->surface_counter};
    return true;
}

// The host part of check_pick_session_owner and check_pick_session_flag.
bool host_still_owned(const ShellContext& shell, platform::WindowId owner,
                      const CapturedManagementWindow& captured) {
    const auto facts = host_owner_state(shell, owner);
    return facts && facts->surface_request_id == captured.surface_request_id &&
           facts->surface_counter == captured.surface_counter;
}

// The quick check: the owner is the host's current main window and the main window is shown.
bool owner_is_shown_management_window(const ShellContext& shell, platform::WindowId owner) {
    const ManagementWindowPickFacts host = shell.host->management_window_pick_facts();
    if (owner == 0 || host.management_window != owner) {
        return false;
    }
    return host.state && host.state->management_window_shown;
}

bool page_state_current(const PagePickSession& session) {
    return session.state && session.state->active.load() &&
           session.state->generation.load() == session.generation;
}

bool flag_set(const std::shared_ptr<const std::atomic<bool>>& flag) {
    return flag && flag->load();
}

bool quick_page_check(const ShellContext& shell, const PagePickSession& session) {
    return page_state_current(session) && owner_is_shown_management_window(shell, session.owner);
}

const platform::WindowSystem& windows_of(const ShellContext& shell) {
    return *shell.platform->windows;
}

// {"cancelled", "paths"}: the order of the window-bound picks' multi-path replies.
Json cancelled_first_reply(std::vector<std::string> paths) {
    Json reply = Json::object();
    reply["cancelled"] = paths.empty();
    reply["paths"] = Json(multi_path_reply(paths).at("paths"));
    return reply;
}

PickSessionCheck as_pick_check(std::function<Expected<void, std::string>()> check) {
    return [check = std::move(check)]() -> std::optional<std::string> {
        auto result = check();
        if (!result) {
            return std::move(result.error());
        }
        return std::nullopt;
    };
}

// The session checks read the host in three separate lock periods: the owner still the shown
// main window, then every host condition with the captured values, then the first test again
// (with the session's own flags before it), so a change made between the periods is seen.
template <typename SessionCurrent>
Expected<void, std::string> check_management_window_session(const ShellContext& shell,
                                                      platform::WindowId owner,
                                                      const CapturedManagementWindow& captured,
                                                      SessionCurrent session_current) {
    if (!session_current() || !owner_is_shown_management_window(shell, owner) ||
        !host_still_owned(shell, owner, captured) || !session_current() ||
        !owner_is_shown_management_window(shell, owner)) {
        return expired();
    }
    return {};
}

// Steps shared by the page and the field pick once the session was opened: the dialog gate,
// the dialog owned by the session's window under the session check, then for an image the
// first chosen file staged under the check, for files the paths.
template <typename Session, typename Check, typename Read, typename Stage>
Expected<Json, std::string> run_bound_pick(const ShellContext& shell, const Session& session,
                                           std::optional<std::string_view> start, bool image,
                                           Check check, Read read, Stage stage) {
    if (auto checked = check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto* dialogs = allowed_file_dialogs(shell);
    // Checked again after the gate, whichever way it went.
    if (auto checked = check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (dialogs == nullptr) {
        return cancelled_pick_reply(image);
    }
    std::vector<std::string> paths;
    const auto items = dialogs->show_open_dialog(open_dialog_request(
        image ? OpenDialogKind::BackgroundImage : OpenDialogKind::Files, start, session.owner));
    if (items) {
        auto chosen = read(*items);
        if (!chosen) {
            return std::unexpected(std::move(chosen.error()));
        }
        paths = std::move(*chosen);
    }
    if (!image) {
        return cancelled_first_reply(std::move(paths));
    }
    if (paths.empty()) {
        return cancelled_pick_reply(true);
    }
    const std::filesystem::path data_root = shell.layout->root;
    if (auto checked = check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto staged = stage(data_root, paths.front());
    if (!staged) {
        return std::unexpected(std::move(staged.error()));
    }
    if (auto checked = check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return single_path_reply(std::move(*staged));
}

}  // namespace

Json cancelled_pick_reply(bool single) {
    Json reply = Json::object();
    if (single) {
        reply["path"] = nullptr;
        reply["cancelled"] = true;
    } else {
        reply["cancelled"] = true;
        reply["paths"] = Json::array();
    }
    return reply;
}

Expected<void, std::string> check_window_pick_session(const ShellContext& shell,
                                                      const WindowPickSession& session) {
    if (!flag_set(session.alive) || session.window == 0) {
        return expired();
    }
    // get_window_root_process tests the handle before and after its queries.
    const auto now = get_window_root_process(windows_of(shell), session.window);
    if (!now || *now != session.recorded) {
        return expired();
    }
    if (!flag_set(session.alive)) {
        return expired();
    }
    return {};
}

Expected<void, std::string> check_pick_session_owner(const ShellContext& shell,
                                                     const PagePickSession& session) {
    return check_management_window_session(shell, session.owner, session.captured,
                                     [&] { return page_state_current(session); });
}

Expected<void, std::string> check_pick_session_flag(const ShellContext& shell,
                                                    const FieldPickSession& session) {
    return check_management_window_session(shell, session.owner, session.captured,
                                     [&] { return flag_set(session.alive); });
}

Expected<std::vector<std::string>, std::string> read_pick_results_for_page(
    std::span<const platform::DialogItem> items, const ShellContext& shell,
    const PagePickSession& session) {
    return collect_dialog_results_guarded(items, DialogAccept::Files, as_pick_check([&] {
                                              return check_pick_session_owner(shell, session);
                                          }));
}

Expected<std::vector<std::string>, std::string> read_pick_results_for_field(
    std::span<const platform::DialogItem> items, const ShellContext& shell,
    const FieldPickSession& session) {
    return collect_dialog_results_guarded(items, DialogAccept::Files, as_pick_check([&] {
                                              return check_pick_session_flag(shell, session);
                                          }));
}

Expected<std::vector<std::string>, std::string> read_pick_results_for_window(
    std::span<const platform::DialogItem> items, const ShellContext& shell,
    const WindowPickSession& session) {
    return collect_dialog_results_guarded(items, DialogAccept::Files, as_pick_check([&] {
                                              return check_window_pick_session(shell, session);
                                          }));
}

Expected<std::string, std::string> stage_background_image_file_for_page(
    const std::filesystem::path& data_root, std::string_view path, const ShellContext& shell,
    const PagePickSession& session) {
    return stage_background_image_file(
        data_root, path, as_pick_check([&] { return check_pick_session_owner(shell, session); }));
}

Expected<std::string, std::string> stage_background_image_bytes_for_page(
    const std::filesystem::path& data_root, std::string_view bytes, std::string_view suffix,
    const ShellContext& shell, const PagePickSession& session) {
    return stage_background_image_bytes(data_root, bytes, suffix, as_pick_check([&] {
                                            return check_pick_session_owner(shell, session);
                                        }));
}

Expected<std::string, std::string> stage_background_image_file_for_field(
    const std::filesystem::path& data_root, std::string_view path, const ShellContext& shell,
    const FieldPickSession& session) {
    return stage_background_image_file(
        data_root, path, as_pick_check([&] { return check_pick_session_flag(shell, session); }));
}

Expected<std::string, std::string> stage_background_image_bytes_for_field(
    const std::filesystem::path& data_root, std::string_view bytes, std::string_view suffix,
    const ShellContext& shell, const FieldPickSession& session) {
    return stage_background_image_bytes(data_root, bytes, suffix, as_pick_check([&] {
                                            return check_pick_session_flag(shell, session);
                                        }));
}

Expected<Json, std::string> pick_files_for_window(const ShellContext& shell,
                                                  std::shared_ptr<const std::atomic<bool>> alive,
                                                  platform::WindowId window) {
    // Only a live top-level window of this process, on a thread, can open a session.
    if (!flag_set(alive) || window == 0) {
        return expired();
    }
    const auto recorded = get_window_root_process(windows_of(shell), window);
    if (!recorded || recorded->root != window || recorded->thread_id == 0 ||
        recorded->process_id != shell.platform->system->current_process_id()) {
        return expired();
    }
    const WindowPickSession session{std::move(alive), window, *recorded};
    const auto check = [&] { return check_window_pick_session(shell, session); };

    std::vector<std::string> paths;
    if (auto checked = check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (auto* dialogs = allowed_file_dialogs(shell)) {
        if (auto checked = check(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        const auto items = dialogs->show_open_dialog(
            open_dialog_request(OpenDialogKind::Files, std::nullopt, window));
        if (items) {
            if (auto checked = check(); !checked) {
                return std::unexpected(std::move(checked.error()));
            }
            auto chosen = read_pick_results_for_window(*items, shell, session);
            if (!chosen) {
                return std::unexpected(std::move(chosen.error()));
            }
            paths = std::move(*chosen);
            if (auto checked = check(); !checked) {
                return std::unexpected(std::move(checked.error()));
            }
        }
    }
    // A window that went away while the dialog was open gets nothing, not even the paths.
    if (auto checked = check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return cancelled_first_reply(std::move(paths));
}

Expected<Json, std::string> pick_for_page_session(const ShellContext& shell,
                                                  PagePickSession& session, PagePickKind kind) {
    const bool image = kind == PagePickKind::Image;
    if (!quick_page_check(shell, session)) {
        return cancelled_pick_reply(image);
    }
    Expected<Json, std::string> result = expired();
    if (begin_host_check(shell, session.owner, session.captured)) {
        result = run_bound_pick(
            shell, session, std::nullopt, image,
            [&] { return check_pick_session_owner(shell, session); },
            [&](std::span<const platform::DialogItem> items) {
                return read_pick_results_for_page(items, shell, session);
            },
            [&](const std::filesystem::path& data_root, const std::string& path) {
                return stage_background_image_file_for_page(data_root, path, shell, session);
            });
    }
    // A page that is gone by now gets the cancelled reply, whatever the pick produced.
    if (!quick_page_check(shell, session)) {
        return cancelled_pick_reply(image);
    }
    return result;
}

std::optional<Expected<Json, std::string>> pick_for_settings_field(const ShellContext& shell,
                                                                   FieldPickSession& session,
                                                                   std::string_view field_value,
                                                                   FieldPickerKind field_kind) {
    if (!flag_set(session.alive)) {
        return std::nullopt;
    }
    Json params = Json::object();
    params["initialPath"] = std::string(field_value);
    if (field_kind != FieldPickerKind::BackgroundImage) {
        return pick_folder(shell, params);
    }
    if (!flag_set(session.alive) || !owner_is_shown_management_window(shell, session.owner) ||
        !begin_host_check(shell, session.owner, session.captured)) {
        return expired();
    }
    const auto initial = read_initial_path_param(params);
    const auto start =
        initial ? std::optional<std::string_view>(*initial) : std::optional<std::string_view>();
    return run_bound_pick(
        shell, session, start, true, [&] { return check_pick_session_flag(shell, session); },
        [&](std::span<const platform::DialogItem> items) {
            return read_pick_results_for_field(items, shell, session);
        },
        [&](const std::filesystem::path& data_root, const std::string& path) {
            return stage_background_image_file_for_field(data_root, path, shell, session);
        });
}

}  // namespace qm

/*
 * Turns JSON requests from the history window into work on stored clips and favorites. The usual
 * path is a session check, the ids from the request, a short locked read of settings or records,
 * another session check, and then a helper that touches the clipboard, a window or the desktop.
 * Settings and records are taken out under their locks, and the locks are released before the
 * helper runs. Failures travel as plain text, and the first one ends the action. The repeated
 * checks must stay between the steps, because a session can end while a read is under way.
 */
#include "core/surface/service/history_item_actions/history_item_actions.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/paste/history_paste.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/reveal_paths.h"
#include "core/surface/service/clipboard_rows/clipboard_row_requests.h"
#include "core/surface/service/history_item_actions/item_file_paths.h"
#include "core/surface/service/history_item_actions/item_gif_copy.h"
#include "core/surface/service/pin/pin_tools.h"
#include "core/surface/service/surface_paste.h"
#include "core/util/text.h"

namespace qm {
namespace {

Json ok_reply() {
    return Json{{"ok", true}};
}

// Copies the text into the error, because callers pass literals and also a temporary string that
// is gone once the call returns.
std::unexpected<std::string> refuse(std::string_view text) {
    return std::unexpected(std::string(text));
}

// An operation's failure as the text the window shows (its kind matters to the router only).
template <typename T>
Expected<T, std::string> as_text(OperationResult<T> result) {
    if (!result) {
        return std::unexpected(std::move(result.error().message));
    }
    // A void result has no value to move out, so the empty braces build the success; the other
    // branch would not compile for void and is discarded here.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// The host state stays locked for the whole check, so this is called outside the lambdas below
// that take the same lock.
Expected<void, std::string> check_copy_session(const HostCore& host,
                                               const ClipboardSessionSnapshot& session) {
    const auto state = host.state->lock();
    return host.services->clipboard_sessions->check_clipboard_copy_session(host, *state, session);
}

// The first refusal of a session guard, kept so that a copy that stopped because the session
// ended says so instead of "Operation failed.". The guard may run on the clipboard-write
// thread.
struct GuardRefusal {
    std::mutex mutex;
    std::optional<std::string> text;
};

// Wraps a guard without changing its answer: the caller still gets the inner result, and the first
// refusal is also stored. The closure owns the inner guard and shares the refusal, so it stays
// valid when it is copied to another thread or outlives the function that made it.
SurfaceGuard recording_guard(SurfaceGuard inner, std::shared_ptr<GuardRefusal> refusal) {
    return [inner = std::move(inner), refusal = std::move(refusal)]() {
        Expected<void, std::string> checked = run_surface_guard(inner);
        if (!checked) {
            std::lock_guard lock(refusal->mutex);
            // The first text wins: if one check refuses with A and a later one with B, A is what
            // the user reads.
            if (!refusal->text) {
                // Copied rather than moved, because the same result is returned below and must
                // still hold its text.
                refusal->text = checked.error();
            }
        }
        return checked;
    };
}

std::string dialog_navigation_text() {
    return std::string(process_ui_text("文件窗口未能完成目录跳转，请重试。",
                                       "The file dialog could not navigate to the folder. "
                                       "Please retry."));
}

// The folder route of locating: the session checked, then the folder opened through the
// handle's open hook when it has one, else by the desktop with the session checked once more
// right before it opens (headless nothing opens).
Expected<void, std::string> open_folder_in_copy_session(const HostCore& host,
                                                        const SurfacePasteContext& remembered,
                                                        std::string_view folder) {
    QM_TRY(verify_clipboard_session_target(host, remembered));
    const Opener carried = host_opener(host);
    // Both the hook and the function it holds must be set. The hook receives the folder as given;
    // only the desktop route below resolves it first.
    if (carried.hook && *carried.hook) {
        return (*carried.hook)(folder);
    }
    QM_ASSIGN_OR_RETURN(const std::string resolved, resolve_open_target(folder));
    // The check captures local references, so it may be used only while this call runs.
    return open_resolved_target(*host.services->shell, resolved,
                                [&] { return verify_clipboard_session_target(host, remembered); });
}

// The file-dialog route of locating: the dialog the user came from is sent to the folder of the
// path (the path itself when it is a folder), keeping the file name typed in it.
Expected<Json, std::string> locate_in_file_dialog(const HostCore& host,
                                                  const SurfacePasteContext& remembered,
                                                  WindowHandle dialog, std::string_view path) {
    QM_TRY(verify_clipboard_session_target(host, remembered));
    // The reason the path did not resolve is dropped; the user reads the same navigation text as
    // when the dialog does not move.
    const Expected<DialogTarget, std::string> found = resolve_dialog_folder(path);
    if (!found) {
        return std::unexpected(dialog_navigation_text());
    }
    // A dialog is sent to folders only: "/data/a.txt" that names a file becomes "/data", while
    // "/data" that is itself a folder goes unchanged.
    const std::string folder =
        found->names_file ? std::filesystem::path(found->path).parent_path().string() : found->path;
    QM_TRY(verify_clipboard_session_target(host, remembered));
    // There are three outcomes: an error returns with its own text, true is a success, and false
    // falls through to the check below.
    QM_ASSIGN_OR_RETURN(const bool moved,
                        locate_path_in_dialog_window(*host.services->shell, dialog, folder));
    if (moved) {
        return ok_reply();
    }
    // An ended session is reported before the general navigation text, so that the user learns the
    // real cause.
    QM_TRY(verify_clipboard_session_target(host, remembered));
    return std::unexpected(dialog_navigation_text());
}

}  // namespace

Expected<Json, std::string> copy_items_in_session(const HostCore& host, const Json& request,
                                                  const ClipboardSessionSnapshot& session) {
    QM_TRY(check_copy_session(host, session));
    QM_ASSIGN_OR_RETURN(const std::vector<std::string> ids, as_text(require_item_ids(request)));
    // The lambda ends the state lock before the store is locked below, so the two locks are not
    // held together here.
    const PasteTextOptions options = [&] {
        const auto state = host.state->lock();
        return paste_request_from_settings(state->clip_config).options;
    }();
    const std::vector<ClipRecord> records = [&] {
        auto connection = host.store->lock();
        return load_clip_records_by_ids(*connection, ids);
    }();
    QM_TRY(check_copy_session(host, session));

    // Shared between this function and the guard, whose copies may run on the clipboard-write
    // thread.
    auto refusal = std::make_shared<GuardRefusal>();
    const SurfaceGuard guard = recording_guard(clone_host_for_view_task(host, session), refusal);
    // The copy answers only yes or no, so the reason for a stop has to come from the recorded
    // refusal. With none recorded, the failure lay elsewhere and the general message is used.
    if (!copy_items_to_clipboard(host, records, options, guard)) {
        std::lock_guard lock(refusal->mutex);
        return refuse(refusal->text ? *refusal->text : std::string(kOperationFailedMessage));
    }
    return ok_reply();
}

Expected<Json, std::string> copy_item_as_gif(const HostCore& host, const Json& request,
                                             const ClipboardSessionSnapshot& session) {
    QM_TRY(check_copy_session(host, session));
    QM_ASSIGN_OR_RETURN(const std::string id, as_text(require_item_id(request)));
    // No recording guard is needed here, because copy_item_image_as_gif returns the guard's own
    // text as its error.
    QM_TRY(as_text(copy_item_image_as_gif(host, id, clone_host_for_view_task(host, session))));
    return ok_reply();
}

Expected<Json, std::string> pin_items_in_session(const HostCore& host, const Json& request,
                                                 const ClipboardSessionSnapshot& session) {
    QM_TRY(check_copy_session(host, session));
    // The request goes on unparsed, and the session is passed twice: once inside the guard and
    // once as itself.
    return pin_items_with_provider(host, request, clone_host_for_view_task(host, session), session);
}

Expected<Json, std::string> paste_item_to_target(const HostCore& host, const Json& request,
                                                 const ClipboardPasteSession& target) {
    QM_TRY(verify_paste_session(host, target, read_host_foreground(host)));
    const auto id = request.is_object() ? request.find("id") : request.end();
    // The object test comes first, so the iterator is compared and read only for an object. Unlike
    // the favorite route, which uses require_item_id, this one accepts only a non-empty string
    // under "id".
    if (!request.is_object() || id == request.end() || !id->is_string() ||
        id->get_ref<const std::string&>().empty()) {
        return refuse("id is required.");
    }
    // The settings supply the paste options; the target window is filled in from the session
    // further down, after the second check.
    ItemPasteRequest paste = [&] {
        const auto state = host.state->lock();
        return paste_request_from_settings(state->clip_config);
    }();
    Result<ClipRecord> record = [&] {
        auto connection = host.store->lock();
        return select_clip_item_by_id(*connection, id->get_ref<const std::string&>());
    }();
    if (!record) {
        return std::unexpected(describe_item_error(record.error()).message);
    }
    // The store read may have taken a while: the window or the application in front may have
    // changed meanwhile.
    QM_TRY(verify_paste_session(host, target, read_host_foreground(host)));
    paste.target = target.target;
    QM_TRY(paste_items_to_window(host, {std::move(*record)}, request, paste));
    return ok_reply();
}

Expected<Json, std::string> paste_favor_item_to_target(const HostCore& host, const Json& request,
                                                       const ClipboardPasteSession& target) {
    QM_TRY(verify_paste_session(host, target, read_host_foreground(host)));
    QM_ASSIGN_OR_RETURN(const std::string id, as_text(require_item_id(request)));
    ItemPasteRequest paste = [&] {
        const auto state = host.state->lock();
        return paste_request_from_settings(state->clip_config);
    }();
    // Without a store there is no favorite to find, so the answer is the same as for a missing
    // one.
    if (!host.store) {
        return refuse("Item not found.");
    }
    Result<FavorRecord> favorite = [&] {
        auto connection = host.store->lock();
        return select_favor_item_by_id(*connection, id);
    }();
    if (!favorite) {
        return std::unexpected(describe_item_error(favorite.error()).message);
    }
    Expected<ClipRecord, std::string> clip = favorite_as_clip_item(*favorite);
    // The conversion's own error text is replaced, so a favorite that cannot become a clip reads
    // like a missing one.
    if (!clip) {
        return refuse("Item not found.");
    }
    // As for a clip: the store read may have taken a while.
    QM_TRY(verify_paste_session(host, target, read_host_foreground(host)));
    // The target is activated before the paste, and a failure here returns before anything is
    // pasted. The window is passed on as an argument, so paste.target is not filled in on this
    // route.
    QM_TRY(host.services->paste_input->activate_target(host, target.target));
    QM_TRY(paste_items_into_target(host, {std::move(*clip)}, target.target, paste));
    return ok_reply();
}

Expected<Json, std::string> paste_items_to_target(const HostCore& host, const Json& request,
                                                  const ClipboardPasteSession& target, bool plain) {
    return paste_history_items(host, request, target, plain);
}

Expected<Json, std::string> reveal_item_in_session(const HostCore& host, const Json& request,
                                                   const SurfacePasteContext& remembered) {
    QM_TRY(verify_clipboard_session_target(host, remembered));
    // Kept unopened until the session has been checked again: if the lookup failed and the session
    // also ended, the session's text is the one returned.
    const OperationResult<std::string> located = resolve_locate_path(host, request);
    QM_TRY(verify_clipboard_session_target(host, remembered));
    QM_ASSIGN_OR_RETURN(const std::string path, as_text(located));
    QM_ASSIGN_OR_RETURN(const RevealTarget target, check_reveal_target(path));
    QM_TRY(verify_clipboard_session_target(host, remembered));

    // Zero stands for no remembered window and skips the dialog route.
    const WindowHandle dialog = remembered.target ? remembered.target->window : 0;
    // The order matters: the window is examined through the shell only when there is one and the
    // host is not headless.
    if (dialog != 0 && !host_is_headless(host) &&
        is_file_dialog_window(*host.services->shell, dialog)) {
        return locate_in_file_dialog(host, remembered, dialog, target.path);
    }
    // The choice follows the path that was found, not the request's word. For a clip of
    // "/data/a.txt", asking for the folder yields "/data", which is opened; asking for the file
    // yields the path itself, which is shown in the file manager.
    if (target.folder) {
        QM_TRY(open_folder_in_copy_session(host, remembered, target.path));
    } else {
        QM_TRY(reveal_in_explorer(*host.services->shell, target.path));
    }
    return ok_reply();
}

Expected<Json, std::string> open_item_path_in_session(const HostCore& host, const Json& request,
                                                      const ClipboardSessionSnapshot& session) {
    QM_TRY(check_copy_session(host, session));
    QM_ASSIGN_OR_RETURN(const std::string id, as_text(require_item_id(request)));
    const auto member = request.is_object() ? request.find("path") : request.end();
    // Trimming here only tests for blank text; the untrimmed value is passed on, and
    // resolve_item_file_path trims it again before comparing.
    if (!request.is_object() || member == request.end() || !member->is_string() ||
        trim_unicode(member->get_ref<const std::string&>()).empty()) {
        return refuse("path is required.");
    }
    // The result is examined only after the next session check, so an ended session takes
    // precedence over a missing clip.
    const OperationResult<ClipRecord> record = load_clip_for_paths(host, id);
    QM_TRY(check_copy_session(host, session));
    if (!record) {
        return refuse(clip_item_missing_text());
    }
    const OperationResult<std::string> path =
        resolve_item_file_path(*record, member->get_ref<const std::string&>());
    QM_TRY(check_copy_session(host, session));
    // This is the spelling stored with the clip, not the one in the request, and it is what gets
    // opened.
    QM_ASSIGN_OR_RETURN(const std::string entry, as_text(path));
    QM_TRY(open_target_in_copy_session(host, session, entry));
    return ok_reply();
}

}  // namespace qm

/*
 * Carries out row requests tied to one clipboard session: copying a favorite to the clipboard and
 * opening a path or URI. The session may end at any moment, so it is checked on entry, again after
 * the slower lookups, and once more by a guard or opener that travels with the work. Failures come
 * back as text, and success as a small JSON reply.
 */
#include "core/surface/service/clipboard_rows/clipboard_row_requests.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/shell_file_operations.h"
#include "core/surface/service/surface_paste.h"

namespace qm {

namespace {

Json ok_reply() {
    return Json{{"ok", true}};
}

Expected<void, std::string> check_session(const HostCore& host,
                                          const ClipboardSessionSnapshot& snapshot) {
    // The host state lock is held for the check and released on return. The answer therefore holds
    // only for that moment, which is why callers ask again before they act.
    const auto state = host.state->lock();
    return host.services->clipboard_sessions->check_clipboard_copy_session(host, *state, snapshot);
}

using Validator = Expected<std::string, std::string> (*)(std::string_view);

// The two open requests: the session, the member, its check, the session again, then the open
// through a one-off opener that checks the session once more and hands the text to the host's
// own open hook when one is installed.
Expected<Json, std::string> open_checked(const HostCore& host, const Json& request,
                                         const ClipboardSessionSnapshot& snapshot,
                                         std::string_view key, Validator validate) {
    QM_TRY(check_session(host, snapshot));
    QM_ASSIGN_OR_RETURN(const std::string text, require_non_empty_string_member(request, key));
    // From here on the validator's result is used; the raw member text is never opened.
    QM_ASSIGN_OR_RETURN(const std::string target, validate(text));
    QM_TRY(check_session(host, snapshot));
    QM_TRY(open_target_in_copy_session(host, snapshot, target));
    return ok_reply();
}

}  // namespace

Expected<void, std::string> open_target_in_copy_session(const HostCore& host,
                                                        const ClipboardSessionSnapshot& snapshot,
                                                        std::string_view target) {
    // The host's own opener is fetched first and carried inside the one-off opener, since
    // open_external_target is given only the latter.
    const Opener carried = host_opener(host);
    // The hook owns a host handle and a copy of the snapshot, so it does not depend on this
    // function's reference parameters staying alive.
    auto held = std::make_shared<const std::pair<HostCore, ClipboardSessionSnapshot>>(
        clone_host_handle(host), snapshot);
    const Opener one_off{std::make_shared<const OpenHook>(
        [held, carried](std::string_view opened) -> Expected<void, std::string> {
            return shell_execute_open_for_clipboard_session(*held->first.services->shell,
                                                            held->second, carried, opened);
        })};
    return open_external_target(*host.services->shell, one_off, target);
}

// Returns a check, not a host: each call of the guard tests the session anew. It owns its host
// handle and snapshot, so it can be stored in a job and called after the request's own references
// are gone.
SurfaceGuard clone_host_for_view_task(const HostCore& host, ClipboardSessionSnapshot snapshot) {
    auto held = std::make_shared<const std::pair<HostCore, ClipboardSessionSnapshot>>(
        clone_host_handle(host), std::move(snapshot));
    return [held]() { return check_session(held->first, held->second); };
}

// Looks up the favorite, turns it into a clip item and writes that to the clipboard. The lookup
// comes before the clipboard write lock is taken, so the lock is not held during the store query.
Expected<Json, std::string> copy_favor_item_to_clipboard(const HostCore& host, const Json& request,
                                                         const ClipboardSessionSnapshot& snapshot) {
    QM_TRY(check_session(host, snapshot));
    OperationResult<std::string> id = require_item_id(request);
    if (!id) {
        return std::unexpected(std::move(id.error().message));
    }
    const PasteOptions options = read_host_paste_options(host);
    if (!host.store) {
        return std::unexpected(std::string("Item not found."));
    }
    // The store's lock is a temporary that ends with this statement, so it is not held during the
    // conversion or the clipboard write.
    Result<FavorRecord> favorite = select_favor_item_by_id(*host.store->lock(), *id);
    if (!favorite) {
        return std::unexpected(describe_item_error(favorite.error()).message);
    }
    Expected<ClipRecord, std::string> clip = favorite_as_clip_item(*favorite);
    if (!clip) {
        // The conversion's own error text is dropped; the client sees the same answer as for an
        // absent store.
        return std::unexpected(std::string("Item not found."));
    }
    QM_TRY(check_session(host, snapshot));

    const SurfaceGuard guard = clone_host_for_view_task(host, snapshot);
    {
        std::lock_guard write_lock(clipboard_write_lock(host));
        // Waiting for the write lock can take a while, so the session is checked again once it is
        // held and before a payload is built.
        QM_TRY(run_surface_guard(guard));
        const ClipboardWriter writer = host_clipboard_writer(host);
        ItemPayloadContext context = host_item_payload_context(host);
        // Taken from the writer so that the payload is built for the same mode in which it will be
        // written.
        context.headless = writer.headless;
        QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload,
                            build_item_clipboard_payload(*clip, options.text_options, context));
        const auto cell = std::make_shared<ClipboardSequenceCell>();
        // Moves the payload into the job, so it can run only once; a second run would send a
        // moved-from payload. The guard goes along as the job's write check.
        const OneShotOperation write = [&]() -> Expected<void, std::string> {
            ClipboardWriteJob job;
            job.payload = std::move(payload);
            job.write_check = guard;
            job.written_sequence = cell;
            return dispatch_clipboard_write(writer, std::move(job));
        };
        QM_TRY(run_clipboard_write_operation(host, write));
    }
    return ok_reply();
}

// Differs from open_uri_request only in the member it reads and the validator it passes; the
// session checks and the opening are shared.
Expected<Json, std::string> open_path_request(const HostCore& host, const Json& request,
                                              const ClipboardSessionSnapshot& snapshot) {
    return open_checked(host, request, snapshot, "path", &validate_local_path);
}

Expected<Json, std::string> open_uri_request(const HostCore& host, const Json& request,
                                             const ClipboardSessionSnapshot& snapshot) {
    return open_checked(host, request, snapshot, "uri", &validate_uri);
}

}  // namespace qm

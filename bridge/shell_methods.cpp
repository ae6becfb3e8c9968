/*
 * Turns router requests into desktop actions and each outcome into a reply or an OperationError.
 * Each method that takes params reads them first, so a malformed request ends before the desktop
 * is asked for anything. Errors then split in two: what the request got wrong becomes
 * invalid_params, while a text from the opener, the reveal or the pinning passes through
 * as_operation and becomes a plain failure. The clip methods work on a HostCore and take the shell
 * and opener from it; the others are handed both by the caller or need neither.
 */
#include "bridge/shell_methods.h"

#include "bridge/request_readers.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/reveal_paths.h"
#include "core/surface/service/history_item_actions/item_file_paths.h"
#include "core/surface/service/pin/pin_tools.h"
#include "core/util/text.h"

namespace qm {
namespace {

OperationError shell_failure(std::string message) {
    return OperationError::failed(std::move(message));
}

// A path the check refuses is the request's own fault.
OperationResult<std::string> checked_local_path(const std::string& path) {
    auto checked = validate_local_path(path);
    if (!checked) {
        return std::unexpected(OperationError::invalid_params(std::move(checked.error())));
    }
    return std::move(*checked);
}

// A failure text of the desktop or a check, handed on unchanged.
template <typename T>
OperationResult<T> as_operation(Expected<T, std::string> result) {
    if (!result) {
        return std::unexpected(shell_failure(std::move(result.error())));
    }
    // A void result has no value to move out, so success is an empty return; the constexpr test
    // keeps the dereference below from being compiled for it.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

Json ok_reply() {
    return Json{{"ok", true}};
}

}  // namespace

OperationResult<Json> open_shell_path(const ShellContext& shell, const Opener& opener,
                                      const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, read_required_string_param(params, "path"));
    // What gets opened is the text the check returned, not the text the request carried.
    QM_ASSIGN_OR_RETURN(const std::string checked, checked_local_path(path));
    QM_TRY(as_operation(open_external_target(shell, opener, checked)));
    return ok_reply();
}

OperationResult<Json> open_shell_uri(const ShellContext& shell, const Opener& opener,
                                     const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string uri, read_required_string_param(params, "uri"));
    QM_TRY(as_operation(open_checked_uri(shell, opener, uri)));
    return ok_reply();
}

OperationResult<Json> reveal_shell_path(const ShellContext& shell, const Opener& opener,
                                        const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, read_required_string_param(params, "path"));
    // The reveal checks the path again; a refusal here is the request's, one there a fault.
    QM_TRY(checked_local_path(path));
    // The reply is the JSON the reveal itself returns, not ok_reply.
    return as_operation(reveal_path_in_explorer(shell, opener, path));
}

OperationResult<Json> get_path_existence(const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, read_required_string_param(params, "path"));
    return check_path_existence(path);
}

OperationResult<Json> reveal_clip_item(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path, resolve_locate_path(host, params));
    return as_operation(reveal_path_in_explorer(*host.services->shell, host_opener(host), path));
}

OperationResult<Json> open_clip_item_path(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_item_id(params));
    const auto member = params.is_object() ? params.find("path") : params.end();
    // The order of these tests matters: the member is dereferenced only once it is known to exist,
    // and get_ref needs a string. Trimming only decides whether the path is blank; the untrimmed
    // text is what gets matched below.
    if (!params.is_object() || member == params.end() || !member->is_string() ||
        trim_unicode(member->get_ref<const std::string&>()).empty()) {
        return std::unexpected(OperationError::invalid_params("path is required."));
    }
    QM_ASSIGN_OR_RETURN(const ClipRecord record, load_clip_for_paths(host, id));
    // The request's path only selects among the record's files. The entry that comes back is what
    // is opened, so the record must be loaded first.
    QM_ASSIGN_OR_RETURN(const std::string entry,
                        resolve_item_file_path(record, member->get_ref<const std::string&>()));
    QM_TRY(as_operation(open_external_target(*host.services->shell, host_opener(host), entry)));
    return ok_reply();
}

OperationResult<Json> pin_clip_items_overlay(const HostCore& host, const Json& params) {
    // No item named is the request's fault; what the pinning itself refuses is not.
    if (read_request_ids(params).empty()) {
        return std::unexpected(
            OperationError::invalid_params(std::string(std::string_view(kPinIdsEmptyText))));
    }
    // There is no surface behind this call, so it passes a default guard and no session.
    return as_operation(pin_items_with_provider(host, params, SurfaceGuard{}, std::nullopt));
}

OperationResult<Json> get_pin_overlay_status(const HostCore& host) {
    const PinTools tools = detect_pin_providers(host);
    return Json{{"snipasteAvailable", tools.snipaste}, {"pixPinAvailable", tools.pixpin}};
}

}  // namespace qm

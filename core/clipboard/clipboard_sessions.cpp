/*
 * Fails both session calls with the same message, whatever they are given, so a flow gets an error
 * in place of a session it could act on.
 */
#include "core/clipboard/clipboard_sessions.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

namespace {

constexpr std::string_view kOperation = "The history window's session check";

}  // namespace

ClipboardSessions::~ClipboardSessions() = default;

Expected<ClipboardSessionSnapshot, std::string>
UnavailableClipboardSessions::snapshot_clipboard_session(
    const HostCore&, const std::optional<SurfaceRequest>&) const {
    return std::unexpected(operation_unavailable_message(kOperation));
}

Expected<void, std::string> UnavailableClipboardSessions::check_clipboard_copy_session(
    const HostCore&, const HostState&, const ClipboardSessionSnapshot&) const {
    // Even a filled-in snapshot is turned down, since nothing here can confirm that its session is
    // live.
    return std::unexpected(operation_unavailable_message(kOperation));
}

}  // namespace qm

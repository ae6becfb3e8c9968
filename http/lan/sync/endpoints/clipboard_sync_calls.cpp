#include "http/lan/sync/endpoints/clipboard_sync_calls.h"

#include "core/util/unavailable.h"

namespace qm::http {

namespace {

std::string unavailable() {
    return operation_unavailable_message("Phone clipboard sync");
}

}  // namespace

Expected<std::string, std::string> UnavailableClipboardSyncCalls::verify_client(
    std::optional<std::string_view>, std::optional<std::string_view>) {
    return std::unexpected(unavailable());
}

Expected<Json, std::string> UnavailableClipboardSyncCalls::pair_client(Json) {
    return std::unexpected(unavailable());
}

Expected<SyncAcceptAnswer, std::string> UnavailableClipboardSyncCalls::accept_event(
    std::optional<std::string_view>, std::optional<std::string_view>, SyncEvent) {
    return std::unexpected(unavailable());
}

Expected<SyncApplyAnswer, std::string> UnavailableClipboardSyncCalls::apply_event(
    std::string_view, std::optional<std::string>) {
    return std::unexpected(unavailable());
}

Expected<SyncAck, std::string> UnavailableClipboardSyncCalls::apply_event_to_clipboard(
    std::string_view) {
    return std::unexpected(unavailable());
}

Expected<SyncAck, std::string> UnavailableClipboardSyncCalls::supersede_event(std::string_view) {
    return std::unexpected(unavailable());
}

Expected<std::filesystem::path, std::string> UnavailableClipboardSyncCalls::find_media(
    std::string_view) {
    return std::unexpected(unavailable());
}

Expected<bool, std::string> UnavailableClipboardSyncCalls::sending_enabled() {
    return std::unexpected(unavailable());
}

}  // namespace qm::http

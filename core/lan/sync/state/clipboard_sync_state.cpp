#include "core/lan/sync/state/clipboard_sync_state.h"

#include <array>
#include <cerrno>
#include <utility>

#include "core/config/config_batch_writer.h"
#include "core/config/ui_language/unavailable.h"
#include "core/util/atomic_file.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// What the load found: the saved part and the problem with the file, if any.
struct LoadedDurable {
    DurableState durable;
    std::optional<std::string> error;
};

LoadedDurable read_durable(const std::filesystem::path& state_path) {
    if (state_path.empty()) {
        return {};
    }
    auto read = read_file_if_exists(state_path);
    if (!read) {
        return {.durable = {}, .error = std::move(read.error())};
    }
    if (!*read) {
        return {};  // first run
    }
    const std::string& text = **read;
    if (!is_valid_utf8(text)) {
        return {.durable = {}, .error = os_error_text(EILSEQ)};
    }
    auto parsed = parse_durable_state(text);
    if (!parsed) {
        return {.durable = {}, .error = std::string(kSyncStateLoadErrorPrefix) + parsed.error()};
    }
    // The pending events such receipts refer to did not survive the last run.
    for (SyncReceipt& receipt : parsed->receipts) {
        if (receipt.ack.status == SyncAckStatus::kAccepted) {
            receipt.ack.status = SyncAckStatus::kSuperseded;
        }
    }
    return {.durable = std::move(*parsed), .error = std::nullopt};
}

}  // namespace

ClipboardSyncState::ClipboardSyncState(std::string desktop, std::filesystem::path file,
                                       std::filesystem::path media, ClipboardSyncFields initial)
    : ClipboardSyncState(std::make_shared<const LanIdentityKeeper>(
                             LocalLanIdentity{.device_id = std::move(desktop)}),
                         std::move(file), std::move(media), std::move(initial)) {}

ClipboardSyncState::ClipboardSyncState(std::shared_ptr<const LanIdentityKeeper> desktop,
                                       std::filesystem::path file, std::filesystem::path media,
                                       ClipboardSyncFields initial)
    : desktop_identity(std::move(desktop)),
      state_path(std::move(file)),
      media_dir(std::move(media)),
      event_channel(runtime::make_broadcast_channel<SyncEvent>(kSyncEventChannelCapacity)),
      fields(std::move(initial)) {}

std::filesystem::path clipboard_sync_state_path(const DataLayout& layout) {
    return layout.root / "ClipboardSync" / std::string(kClipboardSyncStateFileName);
}

std::filesystem::path sync_media_folder(const DataLayout& layout) {
    return layout.images / "Sync";
}

SharedClipboardSyncState load_clipboard_sync_state(std::string desktop_id,
                                                   std::filesystem::path state_path,
                                                   std::filesystem::path media_dir) {
    return load_clipboard_sync_state(
        std::make_shared<const LanIdentityKeeper>(LocalLanIdentity{.device_id = std::move(desktop_id)}),
        std::move(state_path), std::move(media_dir));
}

SharedClipboardSyncState load_clipboard_sync_state(
    std::shared_ptr<const LanIdentityKeeper> desktop_identity, std::filesystem::path state_path,
    std::filesystem::path media_dir) {
    LoadedDurable loaded = read_durable(state_path);
    const bool enabled = loaded.durable.enabled;
    ClipboardSyncFields fields;
    fields.durable = std::move(loaded.durable);
    fields.last_error = std::move(loaded.error);
    auto state = std::make_shared<ClipboardSyncState>(std::move(desktop_identity), std::move(state_path),
                                                      std::move(media_dir), std::move(fields));
    state->sync_active.store(enabled);
    return state;
}

SharedClipboardSyncState unavailable_clipboard_sync_state() {
    return std::make_shared<ClipboardSyncState>(std::string(), std::filesystem::path(),
                                                std::filesystem::path(), ClipboardSyncFields{});
}

Expected<void, std::string> serialize_sync_state(const std::filesystem::path& state_path,
                                                 const DurableState& durable) {
    if (state_path.empty()) {
        return std::unexpected(operation_unavailable_message("Phone clipboard sync"));
    }
    // A present file that cannot be read is never replaced: what it holds may still be
    // recovered by hand; every save fails until it is repaired or removed.
    auto present = read_file_if_exists(state_path);
    std::optional<std::string> unreadable;
    if (!present) {
        unreadable = std::move(present.error());
    } else if (*present && !is_valid_utf8(**present)) {
        unreadable = os_error_text(EILSEQ);
    }
    if (unreadable) {
        return std::unexpected("读取 " + state_path.string() + " 失败: " + *unreadable);
    }
    const std::array<ConfigFileWrite, 1> batch = {
        ConfigFileWrite{.path = state_path, .value = durable_state_to_json(durable)}};
    return save_config_files(batch);
}

DurableState rebuild_sync_event_index(const DurableState& durable) {
    return durable;
}

}  // namespace qm

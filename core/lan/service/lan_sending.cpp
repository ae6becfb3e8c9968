#include "core/lan/service/lan_sending.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config/data_layout.h"
#include "core/history/records_by_ids.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/messages/service/lan_message_store.h"
#include "core/lan/model/lan_message.h"
#include "core/lan/outbox/lan_delivery_edits.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_attachment_staging.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/lan/service/lan_outbox.h"
#include "core/model/clip_text_forms.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::size_t kMaxTextBytes = 1'048'576;
constexpr std::size_t kMaxFiles = 100;
constexpr std::size_t kMaxClipItems = 100;

OperationError failure(std::string_view text) {
    return OperationError::failed(std::string(text));
}

// A send this state or these members do not allow: the caller's to change, not a fault.
OperationError refusal(std::string_view text) {
    return OperationError::invalid_params(std::string(text));
}

// The key under which two paths count as one file: Windows-style paths without regard to the
// case of ASCII letters, Linux paths exactly as the file system compares them.
std::string path_key(const std::string& path) {
    return is_windows_data_path(path) ? ascii_lower(path) : path;
}

// The absolute form of a requested path, made without asking the file system.
std::string absolute_path_text(std::string_view trimmed) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(std::string(trimmed)), error);
    if (error) {
        return std::string(trimmed);
    }
    return absolute.lexically_normal().string();
}

// The distinct file paths of the request, in order, the first of equal keys kept.
std::vector<std::string> requested_file_paths(const Json& params) {
    std::vector<std::string> paths;
    const Json* listed = json_member(params, "filePaths");
    if (listed == nullptr || !listed->is_array()) {
        return paths;
    }
    std::set<std::string, std::less<>> keys;
    for (const Json& entry : *listed) {
        if (!entry.is_string()) {
            continue;
        }
        const std::string_view trimmed = trim_unicode(entry.get_ref<const std::string&>());
        if (trimmed.empty()) {
            continue;
        }
        std::string path = absolute_path_text(trimmed);
        if (keys.insert(path_key(path)).second) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

bool lan_sharing_enabled(const LanContext& lan) {
    return lan.state->lock()->settings.enabled;
}

std::filesystem::path lan_share_folder(const LanContext& lan) {
    return lan.state->lock()->peers_file.parent_path();
}

std::vector<LanDiscoveredPeer> paired_peers(const LanContext& lan) {
    std::vector<LanDiscoveredPeer> paired;
    auto lan_state = lan.state->lock();
    for (const auto& [device_id, peer] : lan_state->peers) {
        if (peer.paired) {
            paired.push_back(peer);
        }
    }
    return paired;
}

// The targets of a conversation id among the paired peers.
Expected<std::vector<LanDiscoveredPeer>, std::string> choose_targets(
    std::string_view conversation_id, std::vector<LanDiscoveredPeer> paired) {
    if (conversation_id == "all") {
        if (paired.empty()) {
            return std::unexpected(lan_ui_text(lan_texts::kNoPairedDevice));
        }
        return paired;
    }
    if (conversation_id.size() >= 3 && conversation_id.starts_with("dm:")) {
        const std::string_view device_id = conversation_id.substr(3);
        for (LanDiscoveredPeer& peer : paired) {
            if (peer.device_id == device_id) {
                return std::vector<LanDiscoveredPeer>{std::move(peer)};
            }
        }
    }
    return std::unexpected(lan_ui_text(lan_texts::kTargetNotPaired));
}

Json staged_attachment_json(const StagedLanAttachment& staged) {
    Json object = lan_attachment_to_json(staged.attachment);
    object["localPath"] = staged.staged_path.string();
    object["status"] = "staged";
    return object;
}

bool is_existing_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool is_existing_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The texts and files that history items send, in item order.
struct ClipItemParts {
    std::vector<std::string> texts;
    std::vector<std::string> files;
    std::set<std::string, std::less<>> keys;

    void add_file(const std::string& path) {
        if (keys.insert(path_key(path)).second) {
            files.push_back(path);
        }
    }
};

void add_clip_item(ClipItemParts& parts, const ClipRecord& record, const DataLayout& layout) {
    switch (record.kind) {
        case ClipKind::ImageClipItem:
            if (record.image_path && is_inside_data_folders(layout, *record.image_path) &&
                is_existing_file(*record.image_path)) {
                parts.add_file(*record.image_path);
            }
            return;
        case ClipKind::FileClipItem: {
            std::vector<std::string> folders;
            for (const std::string& path : record.file_paths) {
                if (is_existing_file(path)) {
                    parts.add_file(path);
                } else if (is_existing_folder(path)) {
                    folders.push_back(path);
                }
            }
            if (!folders.empty()) {
                parts.texts.push_back(lan_ui_text(lan_texts::kFoldersNotSent) +
                                      join(folders, ", "));
            }
            return;
        }
        default: {
            std::string text;
            if (record.body_text && !is_blank(*record.body_text)) {
                text = *record.body_text;
            } else {
                text = clip_item_plain_text(record);
            }
            if (!is_blank(text)) {
                parts.texts.push_back(std::move(text));
            }
            return;
        }
    }
}

// The ids of a clip-items request: trimmed, blank ones and repeats dropped, the first 100.
std::vector<std::string> distinct_clip_ids(const Json& ids) {
    std::vector<std::string> distinct;
    std::set<std::string, std::less<>> seen;
    for (const Json& entry : ids) {
        if (distinct.size() >= kMaxClipItems) {
            break;
        }
        if (!entry.is_string()) {
            continue;
        }
        const std::string_view trimmed = trim_unicode(entry.get_ref<const std::string&>());
        if (!trimmed.empty() && seen.emplace(trimmed).second) {
            distinct.emplace_back(trimmed);
        }
    }
    return distinct;
}

}  // namespace

OperationResult<Json> send_lan_message(const LanContext& lan, const Json& params) {
    if (!lan_sharing_enabled(lan)) {
        return std::unexpected(refusal(lan_ui_text(lan_texts::kSharingRequired)));
    }
    const std::string conversation_id = string_member(params, "conversationId").value_or("all");
    const std::string message_id = string_member(params, "id").value_or(new_uuid_hex());
    const std::string text(trim_unicode(string_member(params, "text").value_or("")));
    if (text.size() > kMaxTextBytes) {
        return std::unexpected(refusal(lan_ui_text(lan_texts::kMessageTooLong)));
    }
    const std::vector<std::string> paths = requested_file_paths(params);
    if (paths.size() > kMaxFiles) {
        return std::unexpected(refusal(lan_ui_text(lan_texts::kTooManyAttachments)));
    }
    if (paths.empty() && text.empty()) {
        return std::unexpected(refusal(lan_ui_text(lan_texts::kNothingToSend)));
    }

    // Every file is looked at before any is copied, and the targets are chosen, so that a send
    // refused for one of them copies nothing.
    std::uint64_t largest_file = 0;
    std::vector<std::uint64_t> checked_sizes;
    checked_sizes.reserve(paths.size());
    for (const std::string& path : paths) {
        auto checked = check_lan_attachment_source(path);
        if (!checked) {
            return std::unexpected(failure(checked.error()));
        }
        checked_sizes.push_back(*checked);
        largest_file = std::max(largest_file, *checked);
    }
    auto targets = choose_targets(conversation_id, paired_peers(lan));
    if (!targets) {
        return std::unexpected(failure(targets.error()));
    }
    // A target that announced its limit would refuse a larger file after it was copied; one that
    // announced none decides when it is asked.
    for (const LanDiscoveredPeer& target : *targets) {
        if (target.max_incoming_file_size_bytes &&
            largest_file > static_cast<std::uint64_t>(*target.max_incoming_file_size_bytes)) {
            return std::unexpected(failure(lan_ui_text(lan_texts::kAttachmentOverDeviceLimit)));
        }
    }

    const std::filesystem::path share_folder = lan_share_folder(lan);
    Json attachments = Json::array();
    std::vector<std::filesystem::path> staged_paths;
    // A send that fails after some files were copied is never stored: its copies go.
    const auto fail_staged = [&staged_paths](std::string_view error_text) {
        unstage_lan_attachments(staged_paths);
        return std::unexpected(failure(error_text));
    };
    std::int64_t total_bytes = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Each copy holds at most the size its file was checked against the targets' limits at.
        auto staged = stage_lan_attachment(share_folder, message_id, paths[i], checked_sizes[i]);
        if (!staged) {
            return fail_staged(staged.error());
        }
        staged_paths.push_back(staged->staged_path);
        total_bytes += staged->attachment.size_bytes;
        attachments.push_back(staged_attachment_json(*staged));
    }
    prepare_lan_identity(*lan.state);
    const std::string sender_device_id = lan_identity(*lan.state->lock()).device_id;
    const std::string sender_alias = lan.state->lock()->settings.device_alias;
    const Instant now = now_utc();

    Json message = Json::object();
    message["id"] = message_id;
    message["conversationId"] = conversation_id;
    message["senderDeviceId"] = sender_device_id;
    message["senderAlias"] = sender_alias;
    message["direction"] = "outgoing";
    message["targetKind"] = conversation_id == "all" ? "group" : "direct";
    message["text"] = text;
    message["status"] = "queued";
    message["createdAtUtc"] = format_rfc3339_utc(now);
    message["isRead"] = true;
    message["attachments"] = std::move(attachments);
    message["deliveries"] = build_lan_deliveries(*targets, message_id, now, total_bytes);

    if (auto saved = save_lan_message(lan, message); !saved) {
        return fail_staged(saved.error());
    }
    emit_lan_event(lan, "lan.share.changed", Json{{"messageId", message_id}});
    queue_lan_deliveries(lan, message);
    return message;
}

OperationResult<Json> send_clip_items_over_lan(const LanContext& lan, const Json& params) {
    const Json* listed = json_member(params, "ids");
    if (listed == nullptr || !listed->is_array()) {
        return std::unexpected(OperationError::invalid_params("ids is required."));
    }
    const std::vector<std::string> ids = distinct_clip_ids(*listed);
    if (ids.empty()) {
        return std::unexpected(
            OperationError::invalid_params("At least one clip item is required."));
    }
    const DataLayout layout = *lan.layout;
    ClipItemParts parts;
    {
        auto store = lan.store->lock();
        ClipIdCursor cursor{.ids = ids};
        std::optional<std::string> missing;
        while (std::optional<ClipRecord> record = next_clip_item_by_id(cursor, *store, missing)) {
            add_clip_item(parts, *record, layout);
        }
        if (missing) {
            return std::unexpected(OperationError::not_found(std::move(*missing)));
        }
    }
    Json send = Json::object();
    send["text"] = join(parts.texts, "\n\n");
    Json files = Json::array();
    for (std::string& file : parts.files) {
        files.push_back(std::move(file));
    }
    send["filePaths"] = std::move(files);
    const Json* conversation = json_member(params, "conversationId");
    send["conversationId"] = conversation != nullptr ? *conversation : Json();
    return send_lan_message(lan, send);
}

Expected<void, std::string> mark_lan_message_canceled(const LanContext& lan,
                                                      std::string_view message_id) {
    if (auto canceled = cancel_stored_lan_message(*lan.store, message_id); !canceled) {
        return canceled;
    }
    // Every delivery has ended now: the copies go (a run still uploading keeps its open file).
    release_ended_lan_outbox_copies(lan, message_id);
    emit_lan_event(lan, "lan.share.changed", Json{{"messageId", std::string(message_id)}});
    return {};
}

}  // namespace qm

/*
 * Changes stored LAN messages on behalf of the user interface and finds the files of attachments.
 * Retry and cancel work on two places at once, the stored message and the in-memory cancel flag
 * that a running delivery watches, and the order in which they touch the two matters. Marking as
 * read rewrites a conversation's messages one by one. Attachment paths are resolved from the
 * request or the store, and a separate check tells whether opening such a file could run it.
 */
#include "core/lan/service/lan_message_methods.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/lan/context/lan_context.h"
#include "core/lan/messages/service/lan_message_store.h"
#include "core/lan/model/lan_message.h"
#include "core/lan/outbox/lan_cancel_flags.h"
#include "core/lan/outbox/lan_delivery_edits.h"
#include "core/lan/outbox/lan_outbox_queue.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/lan/service/lan_sending.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/core_error.h"
#include "core/util/json_params.h"
#include "core/util/regular_file.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {

namespace {

// The message id is bound first and the payload second, although the payload is named first in the
// statement; the value arrays passed with it must keep that order.
constexpr std::string_view kUpdateMessagePayload = "UPDATE lan_message SET payload=?2 WHERE id=?1";
constexpr std::string_view kAttachmentIdRequired = "attachmentId is required.";

// Names whose default opener runs them, or installs or interprets them, rather than showing
// them: desktop entries, shell and interpreter scripts, Java archives, self-running images,
// package installers and the programs and scripts of Windows (which an installed Wine runs).
constexpr std::array<std::string_view, 46> kRunnableExtensions{
    "desktop", "kdelnk",     "sh",  "bash",     "zsh", "ksh", "csh", "tcsh", "fish", "command",
    "run",     "bin",        "out", "appimage", "py",  "pyw", "pyc", "pyo",  "pyz",  "pl",
    "pm",      "rb",         "php", "lua",      "tcl", "jar", "js",  "deb",  "rpm",  "snap",
    "flatpak", "flatpakref", "exe", "msi",      "com", "bat", "cmd", "ps1",  "vbs",  "vbe",
    "jse",     "wsf",        "hta", "scr",      "pif", "lnk"};

// The bytes a file begins with that make it a program or an entry the desktop launches.
bool has_runnable_head(std::string_view head) {
    // The braced array has no terminating zero, so the view below is given its length of 4
    // explicitly.
    constexpr char kElfMagic[] = {0x7f, 'E', 'L', 'F'};
    return head.starts_with("#!") ||
           head.starts_with(std::string_view(kElfMagic, sizeof kElfMagic)) ||
           head.starts_with("MZ") || head.find("[Desktop Entry]") != std::string_view::npos ||
           head.find("[KDE Desktop Entry]") != std::string_view::npos;
}

bool has_runnable_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // Takes what follows the last dot: "notes.tar.SH" gives "sh" after lower-casing. A name such
    // as ".sh" gives "sh" too, where path::extension() would see no extension at all. "name." and
    // "name" have none.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) {
        return false;
    }
    const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    return std::ranges::find(kRunnableExtensions, extension) != kRunnableExtensions.end();
}

OperationError failure(std::string message) {
    return OperationError::failed(std::move(message));
}

// The id of `key`, else the item id ("id", "itemId", "endId"), each a non-empty string used as
// sent; else `key` followed by " is required.".
OperationResult<std::string> own_or_item_id(const Json& params, std::string_view key) {
    for (const std::string_view member :
         {key, std::string_view("id"), std::string_view("itemId"), std::string_view("endId")}) {
        if (auto id = non_empty_string_member(params, member)) {
            return std::move(*id);
        }
    }
    return std::unexpected(OperationError::invalid_params(std::string(key) + " is required."));
}

// A missing member or one that is not a text is unequal to any value. Hence a delivery without a
// status counts as unfinished for a retry, and a message without a direction is not taken as
// incoming.
bool is_text(const Json& object, std::string_view key, std::string_view value) {
    const auto text = string_member_view(object, key);
    return text && *text == value;
}

// The retry's change of a message object; false (nothing written) for a payload without its
// text id, which saving a message refuses.
bool requeue_unfinished_deliveries(Json& message, bool& without_id) {
    // Checked before anything is changed. The flag carries the reason out, because the false
    // returned to the rewrite says only that nothing is to be written.
    if (!message.is_object() || !string_member_view(message, "id")) {
        without_id = true;
        return false;
    }
    // One instant for the whole message, so that all its requeued deliveries come due together.
    const std::string now = format_rfc3339_utc(now_utc());
    if (const auto deliveries = message.find("deliveries");
        deliveries != message.end() && deliveries->is_array()) {
        for (Json& delivery : *deliveries) {
            // Delivered entries are left as they are, so a message to three devices of which one
            // has received it goes out again to the other two only.
            if (delivery.is_object() && !is_text(delivery, "status", lan_status::kDelivered)) {
                delivery["status"] = lan_status::kQueued;
                delivery["lastError"] = "";
                delivery["nextAttemptAtUtc"] = now;
            }
        }
    }
    // Set even when the message has no deliveries array or none of its deliveries was unfinished.
    message["status"] = lan_status::kQueued;
    return true;
}

// The error code overload keeps a path that cannot be examined from throwing; such a path counts
// as not existing.
bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

}  // namespace

OperationResult<Json> retry_lan_message(const LanContext& lan, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string message_id, own_or_item_id(params, "messageId"));
    // The read, the change and the write happen under one hold of the store lock, so that a
    // delivery the outbox records meanwhile is neither lost nor undone.
    bool without_id = false;
    const LanMessageChange change = [&without_id](Json& message) {
        return requeue_unfinished_deliveries(message, without_id);
    };
    auto rewritten = rewrite_lan_message(*lan.store, message_id, change);
    if (!rewritten) {
        return std::unexpected(failure(std::move(rewritten.error())));
    }
    if (without_id) {
        return std::unexpected(failure(std::string(kLanMessageIdMissing)));
    }
    // The flag is lowered only after the requeued message is stored and before the outbox is
    // woken. A run started with the flag still raised would cancel the message again.
    if (lan.cancel_flags) {
        if (const LanCancelFlag flag = lan.cancel_flags->find(message_id)) {
            flag->store(false);
        }
    }
    emit_lan_share_changed(lan, lan_message_changed_payload(message_id));
    if (lan.outbox) {
        // An empty id only wakes the outbox; a closed queue is no failure.
        (void)lan.outbox->send(std::string());
    }
    return Json{{"ok", true}};
}

OperationResult<Json> cancel_lan_message(const LanContext& lan, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string message_id, own_or_item_id(params, "messageId"));
    // Raised before the store is touched, so that a delivery under way can stop early. It stays
    // raised even if marking the stored message fails.
    if (lan.cancel_flags) {
        if (const LanCancelFlag flag = lan.cancel_flags->find(message_id)) {
            flag->store(true);
        }
    }
    if (auto canceled = mark_lan_message_canceled(lan, message_id); !canceled) {
        return std::unexpected(failure(std::move(canceled.error())));
    }
    return Json{{"ok", true}};
}

OperationResult<Json> mark_lan_conversation_read(const LanContext& lan, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string conversation_id,
                        own_or_item_id(params, "conversationId"));
    // The lock ends with the lambda, which leaves it free to be taken again for each write below.
    Result<std::vector<std::string>> payloads = [&] {
        auto store = lan.store->lock();
        return select_lan_messages_by_conversation(*store, conversation_id);
    }();
    if (!payloads) {
        return std::unexpected(failure(display_core_error(payloads.error())));
    }
    for (const std::string& payload : *payloads) {
        Result<Json> message = parse_json(payload, DuplicateKeys::KeepLast);
        if (!message || !message->is_object() || !is_text(*message, "direction", "incoming")) {
            continue;
        }
        (*message)["isRead"] = true;
        // The id from the payload is the key of the update; without one there is no row to
        // address, and the message is passed over.
        const auto id = string_member(*message, "id");
        if (!id) {
            continue;
        }
        const std::array<SqlValue, 2> values = {*id, dump_json_compact(*message)};
        auto store = lan.store->lock();
        // A failed write leaves that message unread; the others are still marked.
        (void)execute_store_statement(*store, kUpdateMessagePayload, values);
    }
    return Json{{"ok", true}};
}

OperationResult<std::string> resolve_lan_attachment_path(const LanContext& lan,
                                                         const Json& params) {
    // A path that is sent is returned without a look at the disk; only a path found through an
    // attachment id is tested for existence.
    if (auto path = non_empty_string_member(params, "path")) {
        return std::move(*path);
    }
    const std::optional<std::string> attachment_id =
        non_empty_string_member(params, "attachmentId");
    if (!attachment_id) {
        return std::unexpected(OperationError::invalid_params(std::string(kAttachmentIdRequired)));
    }
    Result<std::vector<std::string>> payloads = [&] {
        auto store = lan.store->lock();
        return select_table_payloads(*store, "lan_message");
    }();
    if (!payloads) {
        return std::unexpected(failure(display_core_error(payloads.error())));
    }
    for (const std::string& payload : *payloads) {
        // A payload that cannot be read, or has no attachment list, does not end the search, since
        // the attachment may belong to a later message.
        const Result<Json> message = parse_json(payload, DuplicateKeys::KeepLast);
        if (!message || !message->is_object()) {
            continue;
        }
        const Json* attachments = json_member(*message, "attachments");
        if (attachments == nullptr || !attachments->is_array()) {
            continue;
        }
        for (const Json& attachment : *attachments) {
            if (!attachment.is_object() || !is_text(attachment, "id", *attachment_id)) {
                continue;
            }
            const auto local_path = string_member(attachment, "localPath");
            // An attachment with the right id but no local path is passed over, so another message
            // that does name a file for the same id can still answer.
            if (!local_path) {
                continue;
            }
            // The search ends here even when the file is gone; later records with the same id are
            // not tried.
            if (!path_exists(*local_path)) {
                return std::unexpected(failure(lan_ui_text(lan_texts::kAttachmentFileMissing)));
            }
            return *local_path;
        }
    }
    return std::unexpected(failure(lan_ui_text(lan_texts::kAttachmentRecordMissing)));
}

bool lan_file_runs_when_opened(std::string_view path) {
    namespace fs = std::filesystem;
    const fs::path file{std::string(path)};
    std::error_code error;
    // Follows symbolic links, so the type and the execute bits are those of the target, while the
    // extension tested below is that of the given name. A missing path ends in true, here or at
    // the regular-file test.
    const fs::file_status status = fs::status(file, error);
    if (error) {
        return true;
    }
    // Decided before the permission test, because folders normally carry execute bits and would
    // otherwise be reported as runnable.
    if (fs::is_directory(status)) {
        return false;
    }
    if (!fs::is_regular_file(status)) {
        return true;
    }
    constexpr auto kAnyExecute =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // One execute bit for owner, group or others is enough: modes 0744 and 0645 both count, 0644
    // does not. These cheap tests come before the file is read.
    if ((status.permissions() & kAnyExecute) != fs::perms::none || has_runnable_extension(file)) {
        return true;
    }
    // A desktop entry's group header may follow a few comment lines.
    constexpr std::size_t kHeadBytes = 4096;
    const Expected<std::string, std::string> head = read_regular_file_head(file, kHeadBytes);
    if (!head) {
        return true;
    }
    return has_runnable_head(*head);
}

}  // namespace qm

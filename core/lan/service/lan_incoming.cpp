/*
 * Turns what a peer sends into files in the inbox and a row in the message store. Uploads go into
 * the receive session store, and the commit takes the finished session, places its files, inserts
 * the message, removes the staging folder and emits the change event, in that order. The text path
 * prepares a session and then runs the same commit. The LAN state, the session store and the
 * database connection have separate locks, each held briefly, and none is held while files are
 * moved.
 */
#include "core/lan/service/lan_incoming.h"

#include <fcntl.h>
#include <stdio.h>

#include <fmt/format.h>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config/data_layout.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/model/lan_message.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/peer_requests.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/util/system_error_text.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// Leaves 75 bytes for the "<id>-<n>-" prefix of a colliding name under the 255-byte limit usual
// for Linux file names.
constexpr std::size_t kMaxFileNameBytes = 180;
// The name of a file whose declared name leaves nothing, in the UI language of the moment it is
// received (it names the file on disk, where it stays).
constexpr LanText kUnnamedFile{"未命名文件", "Unnamed file"};

Json delivered_reply(Instant received_at) {
    return Json{{"delivered", true}, {"receivedAtUtc", format_rfc3339_utc(received_at)}};
}

// The month folder of the inbox for a UTC instant: "YYYY-MM".
std::string month_folder_name(Instant at) {
    // Integer division rounds toward zero, so times before 1970 need one day less. For -1 second
    // the quotient is 0 and the remainder -1, which gives day -1 and the folder "1969-12".
    std::int64_t days = at.seconds / 86'400;
    if (at.seconds % 86'400 < 0) {
        --days;
    }
    const CivilDate date = civil_from_days(days);
    return fmt::format("{:04}-{:02}", date.year, date.month);
}

// Looks at the entry itself without following links, so a dangling symlink also counts as taken.
// If the status cannot be read the name counts as free, and place_file meets the real error.
bool name_taken(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Moves the staged file to `target` unless something of that name exists there (never
// replacing it): by renaming, else by copying. False with `taken` set when the name was taken;
// the system's text when neither works.
Expected<bool, std::string> place_file(const fs::path& staged, const fs::path& target) {
    // RENAME_NOREPLACE makes the existence test and the move one atomic step. Failures other than
    // EEXIST, such as a target on another file system or one that does not support the flag, fall
    // through to the copy.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    std::error_code error;
    // copy_options::none reports an existing target as an error instead of overwriting it. A copy
    // leaves the staged file behind; handle_peer_commit removes it with the staging folder.
    if (fs::copy_file(staged, target, fs::copy_options::none, error)) {
        return true;
    }
    if (error == std::errc::file_exists) {
        return false;
    }
    return std::unexpected(error.message());
}

// Saves one attachment under its name in the month folder, else under "<id>-<name>", else
// under "<id>-<n>-<name>" for the first free n from 2 on. The path it was saved under.
Expected<fs::path, std::string> save_attachment(const fs::path& staged, const fs::path& folder,
                                                const std::string& attachment_id,
                                                const std::string& name) {
    // For the name "a.txt" and the id "x7" the candidates are "a.txt", "x7-a.txt", "x7-2-a.txt",
    // "x7-3-a.txt" and so on. The loop ends only with a placed file or an error other than a taken
    // name.
    for (std::uint64_t attempt = 0;; ++attempt) {
        std::string candidate = name;
        if (attempt == 1) {
            candidate = attachment_id + "-" + name;
        } else if (attempt > 1) {
            candidate = attachment_id + "-" + std::to_string(attempt) + "-" + name;
        }
        const fs::path target = folder / candidate;
        // Merely a shortcut: another writer can still take the name after this test. place_file
        // then returns false and the loop goes on to the next candidate.
        if (name_taken(target)) {
            continue;
        }
        auto placed = place_file(staged, target);
        if (!placed) {
            return std::unexpected(std::move(placed.error()));
        }
        if (*placed) {
            return target;
        }
    }
}

// Characters that make a shown name lie about itself or break the line it is shown on: C0 and
// C1 controls, DEL, the line and paragraph separators, and the bidirectional marks, embeddings,
// overrides and isolates (U+202E turns "gnp.exe" into what reads as "exe.png").
bool is_unsafe_name_character(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string replace_unsafe_name_characters(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t offset = 0; offset < name.size();) {
        // Works on whole characters, not bytes, so U+202E, three bytes long in UTF-8, becomes a
        // single "_".
        const Utf8Char c = decode_utf8_at(name, offset);
        if (is_unsafe_name_character(c.code_point)) {
            safe += '_';
        } else {
            safe.append(name.substr(offset, c.length));
        }
        offset += c.length;
    }
    return safe;
}

// A name cut to kMaxFileNameBytes, its extension kept.
std::string cut_file_name(std::string name) {
    return cut_lan_file_name(std::move(name), kMaxFileNameBytes);
}

// The guard on the LAN state is a temporary that ends with this statement. Callers therefore lock
// the session store without holding the state's lock, and their own pointer keeps the store alive.
SharedReceiveSessionStore session_store(const LanContext& lan) {
    return lan.state->lock()->receive_sessions;
}

}  // namespace

std::string incoming_attachment_file_name(std::string_view declared_name) {
    std::string name(trim_unicode(declared_name));
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos) {
        const std::string last = name.substr(separator + 1);
        // "C:\docs\a.txt" becomes "a.txt". When the last part is not an ordinary name the whole
        // text is kept and its separators are replaced below: "docs/" becomes "docs_" and "a/.."
        // becomes "a_..".
        if (!last.empty() && last != "." && last != "..") {
            name = last;
        }
    }
    // Going byte by byte is fine here: the replaced characters are ASCII, and such bytes never
    // occur inside a multi-byte UTF-8 character.
    for (char& c : name) {
        switch (c) {
            case '"':
            case '*':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    name = replace_unsafe_name_characters(name);
    // Tested after the replacements, on the text that would really reach the disk. A "." or ".."
    // that passed would name a directory instead of a file.
    if (name.empty() || name == "." || name == "..") {
        return lan_ui_text(kUnnamedFile);
    }
    return cut_file_name(std::move(name));
}

Expected<void, std::string> handle_peer_attachment_upload(
    const LanContext& lan, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::string_view bytes, std::uint64_t declared_length) {
    // `sessions` is declared before the guard so that it is destroyed after it; the store must
    // outlive the lock taken on it. The two functions below rely on the same order.
    const SharedReceiveSessionStore sessions = session_store(lan);
    auto locked = sessions->lock();
    return store_received_attachment(*locked, sender_device_id, message_id, attachment_id, bytes,
                                     declared_length);
}

Expected<LanAttachmentReceiver, std::string> begin_peer_attachment_upload(
    const LanContext& lan, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::uint64_t declared_length) {
    const SharedReceiveSessionStore sessions = session_store(lan);
    // The guard ends with this call, so other uploads can use the store while the body is being
    // streamed. The returned receiver carries the upload on to finish_peer_attachment_upload.
    auto locked = sessions->lock();
    return begin_received_attachment(*locked, sender_device_id, message_id, attachment_id,
                                     declared_length);
}

Expected<void, std::string> finish_peer_attachment_upload(const LanContext& lan,
                                                          LanAttachmentReceiver receiver) {
    const SharedReceiveSessionStore sessions = session_store(lan);
    auto locked = sessions->lock();
    return finish_received_attachment(*locked, std::move(receiver));
}

Expected<Json, std::string> handle_peer_commit(const LanContext& lan,
                                               std::string_view sender_device_id,
                                               std::string_view message_id) {
    // The lambda limits the connection lock to this one query; it is released before the session
    // store is locked.
    Result<bool> stored = [&] {
        auto connection = lan.store->lock();
        return count_lan_message(*connection, message_id);
    }();
    if (!stored) {
        return std::unexpected(display_core_error(stored.error()));
    }
    // Asked before the session is taken, because a peer repeating a commit whose answer was lost
    // may have no session left. The time in this reply is that of the repeat, not the stored one.
    if (*stored) {
        return delivered_reply(now_utc());
    }

    Expected<LanReceiveSession, std::string> taken = [&] {
        const SharedReceiveSessionStore sessions = session_store(lan);
        auto locked = sessions->lock();
        return commit_receive_session(*locked, sender_device_id, message_id);
    }();
    if (!taken) {
        return std::unexpected(std::move(taken.error()));
    }
    const LanReceiveSession& session = *taken;
    // Group messages share the conversation "all"; other kinds go to one conversation per sender,
    // so a sender id "pc1" gives "dm:pc1".
    const std::string conversation_id =
        session.target_kind == "group" ? std::string("all") : "dm:" + std::string(sender_device_id);
    // Read once, so that the month folder, the stored message and the reply agree even when the
    // commit runs across the end of a month.
    const Instant received_at = now_utc();

    const fs::path inbox = lan.layout->lan_inbox;
    std::error_code ignored;
    // The error is ignored here and for the month folder: if a folder is really missing, saving
    // the attachment fails and reports why.
    fs::create_directories(inbox, ignored);
    const fs::path month_folder = inbox / month_folder_name(received_at);

    Json attachments = Json::array();
    // Goes by the declared list, not the stored one, so attachments keep their declared order and
    // a file that never arrived stops the commit before a message is stored.
    for (const LanProtocolAttachment& declared : session.declared_attachments) {
        const auto staged = session.stored_attachments.find(declared.id);
        if (staged == session.stored_attachments.end()) {
            return std::unexpected(std::string("附件缺失。"));
        }
        fs::create_directories(month_folder, ignored);
        const std::string name = incoming_attachment_file_name(declared.name);
        auto saved = save_attachment(staged->second, month_folder, declared.id, name);
        if (!saved) {
            return std::unexpected(std::move(saved.error()));
        }
        Json object = lan_attachment_to_json(declared);
        // `name` stays free of any collision prefix while `localPath` has the real one: a second
        // "a.txt" with the id "x7" is shown as "a.txt" and lies at ".../x7-a.txt".
        object["name"] = name;
        object["localPath"] = saved->string();
        object["status"] = "received";
        attachments.push_back(std::move(object));
    }

    Json message = Json::object();
    message["id"] = session.message_id;
    message["conversationId"] = conversation_id;
    message["senderDeviceId"] = std::string(sender_device_id);
    message["senderAlias"] = session.sender_alias;
    message["direction"] = "incoming";
    message["targetKind"] = session.target_kind;
    message["text"] = session.text;
    message["status"] = "received";
    message["createdAtUtc"] = format_rfc3339_utc(session.created_at_utc);
    message["receivedAtUtc"] = format_rfc3339_utc(received_at);
    message["isRead"] = false;
    message["attachments"] = std::move(attachments);
    message["deliveries"] = Json::array();
    {
        // Inserted only after the files are in place, so a stored message never points to a file
        // still to be moved. The block frees the connection before the cleanup and the event.
        auto connection = lan.store->lock();
        if (auto inserted = insert_lan_message_row(*connection, session.message_id, conversation_id,
                                                   dump_json_compact(message));
            !inserted) {
            return std::unexpected(display_core_error(inserted.error()));
        }
    }
    // Left until the row is stored, so a failed insert does not delete the staging folder. An
    // error in removing it does not undo the delivery.
    fs::remove_all(session.staging_folder, ignored);
    // Emitted after the insert and outside the connection lock, so a listener that reacts by
    // reading the store finds the message.
    emit_lan_event(lan, "lan.share.changed",
                    Json{{"messageId", session.message_id}, {"conversationId", conversation_id}});
    return delivered_reply(received_at);
}

Expected<Json, std::string> handle_peer_text_message(const LanContext& lan,
                                                     std::string_view sender_device_id,
                                                     const Json& body) {
    // Parsed here first so that a message with attachments is refused before prepare_lan_receive
    // is called for it; the parsed id is also needed for the commit.
    auto request = parse_lan_prepare_request(body);
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (!request->attachments.empty()) {
        return std::unexpected(std::string("文字消息快速通道不接受附件。"));
    }
    auto prepared = prepare_lan_receive(*lan.store, *lan.state, sender_device_id, body);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    const auto committed = prepared->find("alreadyCommitted");
    // The type is checked before get<bool>(), which throws on a JSON value that is not a boolean.
    // A missing or non-boolean field counts as not committed and goes on to the commit.
    if (committed != prepared->end() && committed->is_boolean() && committed->get<bool>()) {
        return delivered_reply(now_utc());
    }
    // The commit asks the store again, so a message stored since the prepare step is still
    // acknowledged without a second copy.
    return handle_peer_commit(lan, sender_device_id, request->id);
}

}  // namespace qm

#pragma once
// The receiving side of a message with files: the prepare request a paired PC sends, and the
// sessions that hold what it has uploaded until it commits or cancels. A session is kept per
// sender and message (key "<senderDeviceId>:<messageId>"); its files are staged in
// <LanShare>/Temp/<senderDeviceId>/<messageId>. Sessions live in memory only and have no expiry.
//
// Every operation on a store expects the store's own lock to be held by the caller
// (Guarded<LanReceiveSessionStore>); it is never taken together with the LAN state lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/model/lan_message.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// The body of a prepare request (and of a text request).
struct LanPrepareMessageRequest {
    std::string id;
    std::string sender_device_id;
    std::string sender_alias;  // "" when absent
    std::string target_kind = "direct";
    std::string text;  // "" when absent
    Instant created_at_utc;
    std::vector<LanProtocolAttachment> attachments;
};

// Reads the request from an object (exact keys, unknown keys skipped; id, senderDeviceId and
// createdAtUtc required) or from an array of six or seven values in field order. The reader's
// text on failure; it names the key, or says "struct LanPrepareMessageRequest" (a value of
// another type) or "struct LanPrepareMessageRequest with 7 elements" (an array of the wrong
// length).
Expected<LanPrepareMessageRequest, std::string> parse_lan_prepare_request(const Json& value);

// One open transfer.
struct LanReceiveSession {
    std::string session_id;  // 32 lower-case hex digits, reported to the sender only
    std::string message_id;
    std::string sender_device_id;
    std::string sender_alias;
    std::string target_kind;
    std::string text;
    Instant created_at_utc;
    std::vector<LanProtocolAttachment> declared_attachments;  // request order
    std::filesystem::path staging_folder;
    // Attachment id -> path of its stored file in the staging folder.
    std::map<std::string, std::filesystem::path> stored_attachments;
};

struct LanReceiveSessionStore {
    std::filesystem::path lan_share_folder;
    std::map<std::string, LanReceiveSession> sessions;  // "<senderDeviceId>:<messageId>"
};

using SharedReceiveSessionStore = std::shared_ptr<Guarded<LanReceiveSessionStore>>;

// The empty store of the host, behind its own lock.
SharedReceiveSessionStore new_receive_session_store(const std::filesystem::path& lan_share_folder);

// Limits of a message a peer may announce.
inline constexpr std::size_t kLanMaxMessageTextBytes = 1'048'576;
inline constexpr std::size_t kLanMaxAttachments = 100;

// Opens (or resumes) the session of an accepted prepare request and answers the prepare
// reply {alreadyCommitted, sessionId, requiredAttachmentIds}, or the first refusal's text.
// `already_stored`: the message is in the store already (answered as committed, nothing else
// checked). `now` is the clock the creation time is checked against.
Expected<Json, std::string> open_receive_session(LanReceiveSessionStore& store,
                                                 const LanPrepareMessageRequest& request,
                                                 std::string_view sender_device_id,
                                                 bool already_stored,
                                                 std::int64_t max_incoming_file_size_bytes);
Expected<Json, std::string> open_receive_session(LanReceiveSessionStore& store,
                                                 const LanPrepareMessageRequest& request,
                                                 std::string_view sender_device_id,
                                                 bool already_stored,
                                                 std::int64_t max_incoming_file_size_bytes,
                                                 Instant now);

// One attachment upload on its way to disk: the body is written as it arrives into a new file
// of the session's staging folder (0600) and its SHA-256 is taken on the way, so that a file of
// any size never has to be held in memory. Dropping it before it was finished removes that
// file; a process killed half-way leaves it in Temp, which the next start clears.
class LanAttachmentReceiver {
public:
    LanAttachmentReceiver(LanAttachmentReceiver&& other) noexcept;
    LanAttachmentReceiver& operator=(LanAttachmentReceiver&&) = delete;
    LanAttachmentReceiver(const LanAttachmentReceiver&) = delete;
    ~LanAttachmentReceiver();

    // Appends the next bytes of the body; "io:" followed by the system's text when the write
    // fails (the file is then removed and every later write fails the same way).
    Expected<void, std::string> write(std::string_view bytes);
    // The bytes written so far.
    std::uint64_t received() const { return received_; }
    // Where the body goes while it arrives.
    const std::filesystem::path& partial_path() const { return partial_path_; }

private:
    friend Expected<LanAttachmentReceiver, std::string> begin_received_attachment(
        LanReceiveSessionStore& store, std::string_view sender_device_id,
        std::string_view message_id, std::string_view attachment_id, std::uint64_t declared_length);
    friend Expected<void, std::string> finish_received_attachment(LanReceiveSessionStore& store,
                                                                  LanAttachmentReceiver receiver);
    struct Digest;
    LanAttachmentReceiver(int fd, std::filesystem::path partial_path, std::string session_key,
                          std::string attachment_id);
    void discard();

    int fd_ = -1;
    std::filesystem::path partial_path_;
    std::string session_key_;
    std::string attachment_id_;
    std::uint64_t received_ = 0;
    std::optional<std::string> failure_;
    std::unique_ptr<Digest> digest_;
};

// The checks an upload passes before its body is read (the ids, the session, the attachment
// belongs to it, the Content-Length is its declared size), then the receiver of its body. Takes
// no lock of its own: the caller holds the store's lock for this call only, never while the
// body arrives.
Expected<LanAttachmentReceiver, std::string> begin_received_attachment(
    LanReceiveSessionStore& store, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::uint64_t declared_length);

// The checks after the body (not longer or shorter than declared, the SHA-256), then the file
// moved into place as <staging folder>/<attachmentId>.part and recorded in the session. A
// session cancelled or committed while the body arrived answers as at the start; the received
// file is removed on every failure. A write failure answers "io:" followed by the system's text.
Expected<void, std::string> finish_received_attachment(LanReceiveSessionStore& store,
                                                       LanAttachmentReceiver receiver);

// The same for a body held whole: begin, write and finish in one.
Expected<void, std::string> store_received_attachment(
    LanReceiveSessionStore& store, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::string_view bytes, std::uint64_t declared_length);

// Empties the staging folder (LanShare/Temp) and leaves it in place, a private folder of the data
// layout (made again when it is missing, or when a file or a link stands in its place). Sessions
// live in memory only, so at the start of a process no file there belongs to one: they are what
// an exit in the middle of an upload or a commit left behind.
void clear_receive_staging(const std::filesystem::path& lan_share_folder);

// Takes the session out of the store once every declared attachment is stored; the caller owns
// its staging folder from then on. A session still missing files stays as it is.
Expected<LanReceiveSession, std::string> commit_receive_session(LanReceiveSessionStore& store,
                                                                std::string_view sender_device_id,
                                                                std::string_view message_id);

// Drops the session, if there is one, and deletes its staging folder (errors ignored).
void cancel_receive_session(LanReceiveSessionStore& store, std::string_view sender_device_id,
                            std::string_view message_id);

}  // namespace qm

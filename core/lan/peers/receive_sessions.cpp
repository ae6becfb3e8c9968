/*
 * Receives messages with attachments in stages, with sessions kept in a store keyed by sender and
 * message id. Opening checks the whole request and registers a session; each upload is then begun,
 * written in chunks and finished, and a commit hands the session over once every declared
 * attachment is stored. LanAttachmentReceiver carries one upload between those calls and owns its
 * descriptor and temporary file, deleting the file unless finishing has renamed it. Finishing
 * looks the session up again, because a cancel may have removed it while bytes were arriving.
 * store_received_attachment runs the three upload steps at once for bytes already in memory.
 */
#include "core/lan/peers/receive_sessions.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <system_error>
#include <utility>

#include "core/config/records/json_field_reader.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/hex.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::string_view kRequestRecord = "struct LanPrepareMessageRequest";
// The order is shared by three places: the cases of read_request_field, the flags of
// kRequestRequired and the positions of a request sent as an array. A key moved here must move in
// all of them.
constexpr std::array<std::string_view, 7> kRequestKeys = {
    "id", "senderDeviceId", "senderAlias", "targetKind", "text", "createdAtUtc", "attachments",
};
// By position, `id`, `senderDeviceId` and `createdAtUtc` must be present.
constexpr std::array<bool, 7> kRequestRequired = {true, true, false, false, false, true, false};

// How far the creation time may lie from this device's clock.
constexpr std::int64_t kOldestMessageSeconds = 315'360'000;  // 3650 days
constexpr std::int64_t kNewestMessageSeconds = 43'200;       // 12 hours

using FieldResult = Expected<void, std::string>;

// A JSON null is refused as well, so an optional text may be left out but not sent as null.
FieldResult read_request_text(const Json& value, std::string& out) {
    if (!value.is_string()) {
        return std::unexpected(record_json::type_error(value, "a string"));
    }
    out = value.get<std::string>();
    return {};
}

// `index` is a position in kRequestKeys. Both callers stay below its size, so the default case is
// reached only with 6, the attachments.
FieldResult read_request_field(std::size_t index, const Json& value,
                               LanPrepareMessageRequest& request) {
    switch (index) {
        case 0:
            return read_request_text(value, request.id);
        case 1:
            return read_request_text(value, request.sender_device_id);
        case 2:
            return read_request_text(value, request.sender_alias);
        case 3:
            return read_request_text(value, request.target_kind);
        case 4:
            return read_request_text(value, request.text);
        case 5: {
            if (!value.is_string()) {
                return std::unexpected(record_json::type_error(value, "an RFC 3339 date-time"));
            }
            auto instant = parse_rfc3339(value.get_ref<const std::string&>());
            if (!instant) {
                return std::unexpected(std::move(instant.error()));
            }
            request.created_at_utc = *instant;
            return {};
        }
        default: {
            if (!value.is_array()) {
                return std::unexpected(record_json::type_error(value, "a sequence"));
            }
            // Gathered aside and moved into the request once every element has parsed; the first
            // bad element ends the parse with its own error.
            std::vector<LanProtocolAttachment> attachments;
            attachments.reserve(value.size());
            for (const auto& element : value) {
                auto attachment = parse_lan_attachment(element);
                if (!attachment) {
                    return std::unexpected(std::move(attachment.error()));
                }
                attachments.push_back(std::move(*attachment));
            }
            request.attachments = std::move(attachments);
            return {};
        }
    }
}

// The pointer refers into the session, so it must not be used after the session is erased or
// moved. An undeclared id gives null.
const LanProtocolAttachment* declared_attachment(const LanReceiveSession& session,
                                                 std::string_view attachment_id) {
    for (const auto& attachment : session.declared_attachments) {
        if (attachment.id == attachment_id) {
            return &attachment;
        }
    }
    return nullptr;
}

// Sender "pc1" and message "m7" give "pc1:m7". With the sender in the key, two devices may use the
// same message id without sharing a session.
std::string session_key(std::string_view sender_device_id, std::string_view message_id) {
    std::string key(sender_device_id);
    key += ':';
    key += message_id;
    return key;
}

// SHA-256 has 32 bytes, hence 64 digits. Either letter case passes, because the later comparison
// ignores it.
bool is_hex_digest(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

Json prepare_reply(bool already_committed, std::string_view session_id,
                   const std::vector<std::string>& required) {
    Json reply = Json::object();
    reply["alreadyCommitted"] = already_committed;
    reply["sessionId"] = session_id;
    // Starts as an array, so a reply that requires nothing carries an empty list rather than null.
    Json ids = Json::array();
    for (const auto& id : required) {
        ids.push_back(id);
    }
    reply["requiredAttachmentIds"] = std::move(ids);
    return reply;
}

// The result converts to any Expected with a string error, so functions with different value types
// can all return it.
std::unexpected<std::string> refuse(std::string_view text) {
    return std::unexpected(std::string(text));
}

}  // namespace

Expected<LanPrepareMessageRequest, std::string> parse_lan_prepare_request(const Json& value) {
    LanPrepareMessageRequest request;
    std::array<bool, kRequestKeys.size()> seen{};
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // A key that matches no name runs through this loop without effect, so unknown fields
            // are ignored.
            for (std::size_t index = 0; index < kRequestKeys.size(); ++index) {
                if (kRequestKeys[index] != key) {
                    continue;
                }
                if (auto read = read_request_field(index, member, request); !read) {
                    return std::unexpected(std::move(read.error()) + " (field `" +
                                           std::string(key) + "`)");
                }
                seen[index] = true;
                break;
            }
        }
    } else if (value.is_array()) {
        // Six or seven elements are accepted: only the last one, the attachments, may be left off.
        if (value.size() < kRequestKeys.size() - 1 || value.size() > kRequestKeys.size()) {
            return std::unexpected(record_json::length_error(
                value.size(), std::string(kRequestRecord) + " with 7 elements"));
        }
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (auto read = read_request_field(index, value[index], request); !read) {
                return std::unexpected(std::move(read.error()) + " (field `" +
                                       std::string(kRequestKeys[index]) + "`)");
            }
            seen[index] = true;
        }
    } else {
        return std::unexpected(record_json::type_error(value, kRequestRecord));
    }
    // Matters for the object form; an accepted array has at least six elements and so always
    // covers the required positions. Optional fields that were not sent keep their defaults.
    for (std::size_t index = 0; index < kRequestKeys.size(); ++index) {
        if (kRequestRequired[index] && !seen[index]) {
            return std::unexpected("missing field `" + std::string(kRequestKeys[index]) + "`");
        }
    }
    return request;
}

SharedReceiveSessionStore new_receive_session_store(const std::filesystem::path& lan_share_folder) {
    return std::make_shared<Guarded<LanReceiveSessionStore>>(
        LanReceiveSessionStore{lan_share_folder, {}});
}

// Supplies the current time; the overload below takes it as an argument, so its time checks depend
// only on what is passed in.
Expected<Json, std::string> open_receive_session(LanReceiveSessionStore& store,
                                                 const LanPrepareMessageRequest& request,
                                                 std::string_view sender_device_id,
                                                 bool already_stored,
                                                 std::int64_t max_incoming_file_size_bytes) {
    return open_receive_session(store, request, sender_device_id, already_stored,
                                max_incoming_file_size_bytes, now_utc());
}

Expected<Json, std::string> open_receive_session(LanReceiveSessionStore& store,
                                                 const LanPrepareMessageRequest& request,
                                                 std::string_view sender_device_id,
                                                 bool already_stored,
                                                 std::int64_t max_incoming_file_size_bytes,
                                                 Instant now) {
    // Comes before every check, so a repeated message that is already held is answered as
    // committed, with no session opened and nothing left to upload.
    if (already_stored) {
        return prepare_reply(true, "", {});
    }
    // The message id becomes a folder name further down, so it has to pass before any path is
    // built.
    if (auto valid = validate_lan_identifier(request.id); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // The id inside the body must be the one the caller was authenticated as.
    if (request.sender_device_id != sender_device_id) {
        return refuse("发送设备身份不匹配。");
    }
    // The sender's id names a folder under Temp: one that is no plain identifier (a device id
    // heard through discovery is only checked for being non-blank) could lead the staging
    // folder, and the cancel that deletes it, outside Temp.
    if (auto valid = validate_lan_identifier(sender_device_id); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // `size()` counts bytes, so text outside ASCII reaches the limit with fewer characters.
    if (request.text.size() > kLanMaxMessageTextBytes) {
        return refuse("消息正文过长。");
    }
    if (request.attachments.size() > kLanMaxAttachments) {
        return refuse("附件数量过多。");
    }
    // Either part alone is enough: text without attachments or attachments without text.
    if (request.text.empty() && request.attachments.empty()) {
        return refuse("消息不能为空。");
    }
    if (request.target_kind != "group" && request.target_kind != "direct") {
        return refuse("消息目标类型无效。");
    }
    // Both limits are inclusive: a message created exactly 12 hours ahead of this clock is still
    // accepted.
    const Instant oldest{now.seconds - kOldestMessageSeconds, now.nanos};
    const Instant newest{now.seconds + kNewestMessageSeconds, now.nanos};
    if (request.created_at_utc < oldest || request.created_at_utc > newest) {
        return refuse("消息时间无效。");
    }
    for (std::size_t index = 0; index < request.attachments.size(); ++index) {
        const auto& attachment = request.attachments[index];
        if (auto valid = validate_lan_identifier(attachment.id); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        // Two attachments with one id would share a ".part" file and a slot in
        // `stored_attachments`. Comparing all pairs stays cheap because the count was limited
        // above.
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (request.attachments[earlier].id == attachment.id) {
                return refuse("附件标识重复。");
            }
        }
        // The negative case matters later too: begin_received_attachment converts the size to
        // unsigned, where -1 would become a huge length.
        if (attachment.size_bytes < 0 || attachment.size_bytes > max_incoming_file_size_bytes) {
            return refuse("附件超过本机接收上限。");
        }
        if (!is_hex_digest(attachment.sha256)) {
            return refuse("附件 SHA-256 格式无效。");
        }
    }

    const std::string key = session_key(sender_device_id, request.id);
    // A repeated prepare resumes the open session. If "a" and "b" were declared and "a" is stored,
    // the reply has the same session id and requires only "b". The session keeps the text and
    // attachments it was opened with.
    if (const auto found = store.sessions.find(key); found != store.sessions.end()) {
        const LanReceiveSession& session = found->second;
        std::vector<std::string> required;
        for (const auto& attachment : request.attachments) {
            if (!session.stored_attachments.contains(attachment.id)) {
                required.push_back(attachment.id);
            }
        }
        return prepare_reply(false, session.session_id, required);
    }

    LanReceiveSession session;
    session.session_id = new_uuid_hex();
    session.message_id = request.id;
    session.sender_device_id = std::string(sender_device_id);
    session.sender_alias = request.sender_alias;
    session.target_kind = request.target_kind;
    session.text = request.text;
    session.created_at_utc = request.created_at_utc;
    session.declared_attachments = request.attachments;
    // Sender "pc1" and message "m7" stage under "Temp/pc1/m7", so a cancel can delete one
    // message's folder without touching another's.
    session.staging_folder =
        store.lan_share_folder / "Temp" / std::string(sender_device_id) / request.id;
    // A folder that cannot be made shows up as the upload's write failure.
    (void)create_private_folders(session.staging_folder);
    std::vector<std::string> required;
    required.reserve(request.attachments.size());
    for (const auto& attachment : request.attachments) {
        required.push_back(attachment.id);
    }
    // Built before the session is moved into the store, since it reads the session id.
    Json reply = prepare_reply(false, session.session_id, required);
    store.sessions.insert_or_assign(key, std::move(session));
    return reply;
}

// Ties the OpenSSL context to its free function. Allocation may give null, which the receiver's
// constructor checks before using it.
struct LanAttachmentReceiver::Digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
};

// Takes over the open descriptor and the file at `partial_path`; from here on the receiver closes
// the one and removes the other.
LanAttachmentReceiver::LanAttachmentReceiver(int fd, std::filesystem::path partial_path,
                                             std::string session_key, std::string attachment_id)
    : fd_(fd),
      partial_path_(std::move(partial_path)),
      session_key_(std::move(session_key)),
      attachment_id_(std::move(attachment_id)),
      digest_(std::make_unique<Digest>()) {
    if (!digest_->context ||
        EVP_DigestInit_ex(digest_->context.get(), EVP_sha256(), nullptr) != 1) {
        // A constructor has no result to return, so the failure is recorded here and reported by
        // write or finish_received_attachment.
        failure_ = "io:SHA-256 unavailable";
    }
}

// Ownership must leave the source entirely, because its destructor still runs: the -1 stops it
// from closing the descriptor that now belongs here.
LanAttachmentReceiver::LanAttachmentReceiver(LanAttachmentReceiver&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      partial_path_(std::move(other.partial_path_)),
      session_key_(std::move(other.session_key_)),
      attachment_id_(std::move(other.attachment_id_)),
      received_(other.received_),
      failure_(std::move(other.failure_)),
      digest_(std::move(other.digest_)) {
    // A moved-from path has no guaranteed value; if it kept its text, the source's destructor
    // would delete the file still being written.
    other.partial_path_.clear();
}

LanAttachmentReceiver::~LanAttachmentReceiver() {
    discard();
}

// May run repeatedly, as it does when a failed write is followed by the destructor: -1 and an
// empty path mean nothing is left to release.
void LanAttachmentReceiver::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!partial_path_.empty()) {
        std::error_code ignored;
        // The form with an error code does not throw, which matters because the destructor comes
        // through here.
        std::filesystem::remove(partial_path_, ignored);
        partial_path_.clear();
    }
}

// Uses only the receiver's own members, so chunks can be written without holding the session
// store.
Expected<void, std::string> LanAttachmentReceiver::write(std::string_view bytes) {
    // A failure is final: later chunks get the same error, and finishing refuses too.
    if (failure_) {
        return std::unexpected(*failure_);
    }
    if (fd_ < 0) {
        return std::unexpected(std::string("io:") + os_error_text(EBADF));
    }
    // The whole chunk is hashed before it is written. The two cannot drift apart in a finished
    // upload, because a failed write abandons it.
    if (EVP_DigestUpdate(digest_->context.get(), bytes.data(), bytes.size()) != 1) {
        failure_ = "io:SHA-256 failed";
        discard();
        return std::unexpected(*failure_);
    }
    while (!bytes.empty()) {
        // The system may accept only part of a chunk. If 1000 of 4096 bytes are taken, the loop
        // continues with the remaining 3096.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // Zero bytes written counts as an I/O error, since retrying could loop forever.
            // `errno` is read before discard(), whose system calls may change it.
            failure_ = "io:" + os_error_text(written < 0 ? errno : EIO);
            discard();
            return std::unexpected(*failure_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        received_ += static_cast<std::uint64_t>(written);
    }
    return {};
}

Expected<LanAttachmentReceiver, std::string> begin_received_attachment(
    LanReceiveSessionStore& store, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::uint64_t declared_length) {
    if (auto valid = validate_lan_identifier(message_id); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // The attachment id becomes part of a file name below.
    if (auto valid = validate_lan_identifier(attachment_id); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    std::string key = session_key(sender_device_id, message_id);
    const auto found = store.sessions.find(key);
    if (found == store.sessions.end()) {
        return refuse("接收会话不存在或已过期。请重新准备消息。");
    }
    // Only attachments named when the session was opened can be uploaded.
    const LanProtocolAttachment* declared = declared_attachment(found->second, attachment_id);
    if (declared == nullptr) {
        return refuse("附件不属于当前消息。");
    }
    // Declared sizes were checked to be non-negative when the session was opened.
    if (declared_length != static_cast<std::uint64_t>(declared->size_bytes)) {
        return refuse("附件长度与声明不一致。");
    }
    const std::filesystem::path& folder = found->second.staging_folder;
    // Made again in case a cancel of an earlier session of the same message removed it.
    (void)create_private_folders(folder);
    // A name of its own per upload: a repeated upload of the same attachment that arrives
    // while the first is still coming never writes into the first one's file.
    std::filesystem::path partial =
        folder / ("." + std::string(attachment_id) + "." + new_uuid_hex() + ".receiving");
    // O_EXCL makes an existing name an error instead of reusing the file, O_NOFOLLOW refuses a
    // link in its place, and 0600 keeps the content to this user.
    const int fd =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::unexpected("io:" + os_error_text(errno));
    }
    // If the caller drops the receiver without finishing, its destructor removes the partial file.
    return LanAttachmentReceiver(fd, std::move(partial), std::move(key),
                                 std::string(attachment_id));
}

// Takes the receiver by value, so every early return destroys it and with it the descriptor and
// the partial file.
Expected<void, std::string> finish_received_attachment(LanReceiveSessionStore& store,
                                                       LanAttachmentReceiver receiver) {
    if (receiver.failure_) {
        return std::unexpected(*receiver.failure_);
    }
    // The same session need not be there any more: after a cancel the upload ends here and its
    // file is removed.
    const auto found = store.sessions.find(receiver.session_key_);
    if (found == store.sessions.end()) {
        return refuse("接收会话不存在或已过期。请重新准备消息。");
    }
    LanReceiveSession& session = found->second;
    const LanProtocolAttachment* declared = declared_attachment(session, receiver.attachment_id_);
    if (declared == nullptr) {
        return refuse("附件不属于当前消息。");
    }
    const auto size = static_cast<std::uint64_t>(declared->size_bytes);
    // With 10 bytes declared, 12 received are too many and 8 are incomplete. Only an exact length
    // goes on to the digest check.
    if (receiver.received_ > size) {
        return refuse("附件内容超过声明大小。");
    }
    if (receiver.received_ < size) {
        return refuse("附件内容不完整。");
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (EVP_DigestFinal_ex(receiver.digest_->context.get(), digest.data(), &digest_size) != 1) {
        return std::unexpected(std::string("io:SHA-256 failed"));
    }
    // The computed digest is lower-case while the declared one may use capitals, so the comparison
    // has to ignore letter case.
    if (!secure_text_equals(
            hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest_size)),
            declared->sha256)) {
        return refuse("附件 SHA-256 校验失败。");
    }
    // On the disk before it is named: a commit right after may move it into the inbox.
    if (::fsync(receiver.fd_) != 0 || ::close(std::exchange(receiver.fd_, -1)) != 0) {
        // `errno` belongs to whichever call failed. The descriptor was already set to -1 when it
        // was passed to close, so the destructor does not close it a second time.
        return std::unexpected("io:" + os_error_text(errno));
    }
    // Attachment "a1" ends up as "a1.part" in the same folder as its partial file, which keeps the
    // rename within one directory.
    std::filesystem::path target = session.staging_folder / (receiver.attachment_id_ + ".part");
    // The rename replaces a copy stored by an earlier upload of the same attachment in one
    // step: the session never lists a file that is not whole.
    if (::rename(receiver.partial_path_.c_str(), target.c_str()) != 0) {
        return std::unexpected("io:" + os_error_text(errno));
    }
    // The file now belongs to the session, so the destructor must find nothing to remove.
    receiver.partial_path_.clear();
    // Recording comes last, because commit_receive_session takes a listed id as proof that the
    // attachment is complete.
    session.stored_attachments.insert_or_assign(receiver.attachment_id_, std::move(target));
    return {};
}

Expected<void, std::string> store_received_attachment(
    LanReceiveSessionStore& store, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::string_view bytes, std::uint64_t declared_length) {
    auto receiver = begin_received_attachment(store, sender_device_id, message_id, attachment_id,
                                              declared_length);
    if (!receiver) {
        return std::unexpected(std::move(receiver.error()));
    }
    // Larger than declared is refused before anything is written.
    if (bytes.size() > declared_length) {
        // The receiver has already created an empty partial file, which its destructor removes on
        // this return. Too few bytes are caught when finishing.
        return refuse("附件内容超过声明大小。");
    }
    // On failure the error is passed on; write has by then closed and removed the file.
    QM_TRY(receiver->write(bytes));
    return finish_received_attachment(store, std::move(*receiver));
}

// Works on the disk alone and knows nothing of open sessions, whose staged files would be deleted
// along with the rest.
void clear_receive_staging(const std::filesystem::path& lan_share_folder) {
    namespace fs = std::filesystem;
    const fs::path staging = lan_share_folder / "Temp";
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link named "Temp" takes the other branch even
    // when it points at a folder.
    if (fs::is_directory(fs::symlink_status(staging, ignored))) {
        // What is inside goes, the folder stays; a link inside is removed, never followed.
        for (fs::directory_iterator it(staging, ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            // A separate error code per entry: one that cannot be removed does not end the loop,
            // whose condition watches `ignored`.
            std::error_code entry_error;
            fs::remove_all(it->path(), entry_error);
        }
    } else {
        // A file or a link where the folder belongs (a link is removed, not what it points at).
        fs::remove_all(staging, ignored);
    }
    // The data layout's folder, private like the rest of the data; a failure surfaces when a
    // session's folder cannot be made.
    (void)create_private_folders(staging);
}

Expected<LanReceiveSession, std::string> commit_receive_session(LanReceiveSessionStore& store,
                                                                std::string_view sender_device_id,
                                                                std::string_view message_id) {
    const auto found = store.sessions.find(session_key(sender_device_id, message_id));
    if (found == store.sessions.end()) {
        return refuse("接收会话不存在或已过期。");
    }
    // Counts every gap instead of stopping at the first, because the message reports the number:
    // three declared and one stored gives 2. A message with no attachments passes at once.
    std::size_t missing = 0;
    for (const auto& attachment : found->second.declared_attachments) {
        if (!found->second.stored_attachments.contains(attachment.id)) {
            ++missing;
        }
    }
    if (missing > 0) {
        return std::unexpected("仍有 " + std::to_string(missing) + " 个附件未上传。");
    }
    // The session leaves the store, but its staged files stay on disk and are now the caller's to
    // move or delete. A later cancel or second commit finds no session.
    LanReceiveSession session = std::move(found->second);
    store.sessions.erase(found);
    return session;
}

void cancel_receive_session(LanReceiveSessionStore& store, std::string_view sender_device_id,
                            std::string_view message_id) {
    const auto found = store.sessions.find(session_key(sender_device_id, message_id));
    if (found == store.sessions.end()) {
        return;
    }
    // Copied, because the erase below destroys the session that holds it.
    const std::filesystem::path folder = found->second.staging_folder;
    store.sessions.erase(found);
    std::error_code ignored;
    // Also removes the partial files of uploads still running. Errors are dropped, since the
    // session is already gone.
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace qm

#include "core/lan/protocol/lan_attachment_staging.h"

#include "core/lan/identity/lan_identity.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/regular_file.h"
#include "core/util/utf.h"
#include "core/util/uuid.h"

namespace qm {

std::filesystem::path lan_outbox_folder(const std::filesystem::path& lan_share_folder,
                                        std::string_view message_id) {
    return lan_share_folder / "Outbox" / std::string(message_id);
}

Expected<StagedLanAttachment, std::string> stage_lan_attachment(
    const std::filesystem::path& lan_share_folder, std::string_view message_id,
    const std::filesystem::path& source) {
    // Refused by its size before a byte is read, or at the first byte past the limit when it
    // grows meanwhile; a FIFO, device or socket is refused without waiting on it.
    auto read = read_regular_file(source, kMaxLanAttachmentBytes);
    if (!read) {
        switch (read.error().refusal) {
            case FileReadRefusal::TooLarge:
                return std::unexpected(lan_ui_text(lan_texts::kAttachmentTooLarge));
            case FileReadRefusal::Folder:
            case FileReadRefusal::NotRegular:
                return std::unexpected(lan_ui_text(lan_texts::kAttachmentNotAFile));
            case FileReadRefusal::Missing:
            case FileReadRefusal::Unreadable:
                break;
        }
        return std::unexpected(os_error_text(read.error().error));
    }
    const std::string bytes = std::move(*read);

    const std::string attachment_id = new_uuid_hex();
    std::string name = source.filename().string();
    if (name.empty() || !is_valid_utf8(name)) {
        name = "file";
    }
    const std::string mime_type = lan_mime_type_for_path(source.string());
    if (!validate_lan_identifier(message_id)) {
        return std::unexpected(std::string(kLanIdentifierInvalid));
    }
    const auto folder = lan_outbox_folder(lan_share_folder, message_id);
    (void)create_private_folders(folder);
    const auto staged = folder / (attachment_id + "-" + name);
    QM_TRY(write_file_atomically(staged, bytes));

    StagedLanAttachment result;
    result.attachment.id = attachment_id;
    result.attachment.name = std::move(name);
    result.attachment.mime_type = mime_type;
    result.attachment.size_bytes = static_cast<std::int64_t>(bytes.size());
    result.attachment.sha256 = lan_sha256_hex(bytes);
    result.staged_path = staged;
    return result;
}

}  // namespace qm

#pragma once
// Staging a file that is about to be sent: a copy in LanShare/Outbox/<messageId>/ named
// "<attachmentId>-<name>", from which the outbox uploads; staged files are never removed here.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/lan/model/lan_message.h"
#include "core/util/expected.h"

namespace qm {

struct StagedLanAttachment {
    LanProtocolAttachment attachment;
    std::filesystem::path staged_path;
};

// The staging folder of a message: LanShare/Outbox/<messageId>.
std::filesystem::path lan_outbox_folder(const std::filesystem::path& lan_share_folder,
                                        std::string_view message_id);

// The largest file sent as an attachment: the most a device receives unless its user allows
// more, and the most held in memory while it is staged.
inline constexpr std::uint64_t kMaxLanAttachmentBytes = 2147483648;  // 2 GiB

// Reads the source whole, draws a new attachment id (32 hex digits), names it by the source's
// file name ("file" when it has none or it is not UTF-8), checks the message id
// (validate_lan_identifier), writes the copy (mode 0600, folders 0700) and describes it: size
// and lower-case SHA-256 of the bytes read, MIME type by the name. Only a regular file of at
// most kMaxLanAttachmentBytes is read (lan_texts::kAttachmentNotAFile, kAttachmentTooLarge,
// before a byte is held); else fails with the system's text for the read or the write, or
// "标识符格式无效。".
Expected<StagedLanAttachment, std::string> stage_lan_attachment(
    const std::filesystem::path& lan_share_folder, std::string_view message_id,
    const std::filesystem::path& source);

}  // namespace qm

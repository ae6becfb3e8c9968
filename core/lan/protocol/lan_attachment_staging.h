#pragma once
// Staging a file that is about to be sent: a copy in LanShare/Outbox/<messageId>/ named
// "<attachmentId>-<name>" (the name cut to what the file system takes), from which the outbox
// uploads. The copy streams (a clone of the file
// where the file system shares blocks, else a copy in 1 MiB pieces), so a file of any size is
// never held in memory; the digest is taken of the bytes the copy holds, as they are staged.
// Staged files are removed here only by unstage_lan_attachments.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

// The checks of stage_lan_attachment that read no byte: the source opens as a regular file
// (lan_texts::kAttachmentNotAFile for a folder, FIFO, device or socket, without waiting on it);
// else the system's text. Its size as it stands now, which is what the targets' limits are
// checked against. No size is refused here: the copy streams, so any size is staged without
// being held, and only a receiver knows what it accepts.
Expected<std::uint64_t, std::string> check_lan_attachment_source(
    const std::filesystem::path& source);

// Draws a new attachment id (32 hex digits), names it by the source's file name ("file" when it
// has none or it is not UTF-8), checks the message id (validate_lan_identifier), copies the
// source (mode 0600, folders 0700) and describes the copy: its declared name (the file's whole
// name, while the copy's own name is cut to fit 255 bytes), its size and the lower-case SHA-256
// of its bytes, MIME type by the name. The checks of check_lan_attachment_source come first.
// The copy holds at most `checked_size` bytes, the size the file was checked at (when absent,
// the size it has when opened here): a source that grew since, or that claims less than it
// holds (the kernel's own files), is refused at the first byte beyond it
// (lan_texts::kAttachmentGrew), since its bytes past that size were checked against no limit.
// Else fails with the system's text for the read or the write, or "标识符格式无效。". A
// failure leaves no copy.
Expected<StagedLanAttachment, std::string> stage_lan_attachment(
    const std::filesystem::path& lan_share_folder, std::string_view message_id,
    const std::filesystem::path& source, std::optional<std::uint64_t> checked_size = std::nullopt);

// Removes copies staged for a send that was not stored, and the message's staging folder when
// that leaves it empty (a folder that still holds the copies of a stored message of the same id
// stays). Failures are ignored: the start-up cleaning removes what is left of an unstored
// message.
void unstage_lan_attachments(std::span<const std::filesystem::path> staged_paths);

}  // namespace qm

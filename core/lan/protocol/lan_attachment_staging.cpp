#include "core/lan/protocol/lan_attachment_staging.h"

#include <linux/fs.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/regular_file.h"
#include "core/util/utf.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

// The piece a copy moves at a time: what the copy holds in memory.
constexpr std::size_t kStagingChunkBytes = 1 << 20;
// The longest name a file system takes for one entry (NAME_MAX on Linux's own).
constexpr std::size_t kMaxStagedNameBytes = 255;

std::string open_refusal_text(int error) {
    if (error == EISDIR || error == kNotRegularFileError) {
        return lan_ui_text(lan_texts::kAttachmentNotAFile);
    }
    return os_error_text(error);
}

// SHA-256 over the pieces of a copy as they pass.
class Sha256Stream {
public:
    Sha256Stream() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (context_ == nullptr || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            context_.reset();
        }
    }
    bool ok() const { return context_ != nullptr; }
    bool update(const char* bytes, std::size_t count) {
        return ok() && EVP_DigestUpdate(context_.get(), bytes, count) == 1;
    }
    // 64 lower-case hex digits; empty when the digest failed.
    std::string finish() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!ok() || EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
            return {};
        }
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            hex.push_back(kDigits[digest[i] >> 4]);
            hex.push_back(kDigits[digest[i] & 0x0f]);
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

ssize_t staging_read_some(int fd, char* into, std::size_t count) {
    ssize_t got = 0;
    do {
        got = ::read(fd, into, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

int staging_write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

// What one copy did: its size and digest, or why it stopped.
struct CopyResult {
    std::uint64_t size = 0;
    std::string sha256;
    bool grew = false;  // the source held more than the bound
};

// Hashes what the clone holds: the bytes staged, whatever the source does afterwards.
int hash_clone(int staged, std::uint64_t max_bytes, std::string& buffer, CopyResult& result) {
    struct stat info {};
    if (::fstat(staged, &info) != 0) {
        return errno;
    }
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        result.grew = true;
        return EFBIG;
    }
    Sha256Stream hash;
    std::uint64_t size = 0;
    while (true) {
        const ssize_t got = staging_read_some(staged, buffer.data(), buffer.size());
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::uint64_t>(got);
        if (!hash.update(buffer.data(), static_cast<std::size_t>(got))) {
            return ENOMEM;
        }
    }
    result.size = size;
    result.sha256 = hash.finish();
    return result.sha256.empty() ? ENOMEM : 0;
}

// Copies piece by piece, hashing each piece as it is written; stops at the first byte past the
// bound (a kernel file claims no size and may hold far more).
int copy_by_pieces(int source, int staged, std::uint64_t max_bytes, std::string& buffer,
                   CopyResult& result) {
    Sha256Stream hash;
    std::uint64_t size = 0;
    while (true) {
        const ssize_t got = staging_read_some(source, buffer.data(), buffer.size());
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::uint64_t>(got);
        if (size > max_bytes) {
            result.grew = true;
            return EFBIG;
        }
        if (!hash.update(buffer.data(), static_cast<std::size_t>(got))) {
            return ENOMEM;
        }
        if (const int error = staging_write_all(staged, buffer.data(), static_cast<std::size_t>(got));
            error != 0) {
            return error;
        }
    }
    result.size = size;
    result.sha256 = hash.finish();
    return result.sha256.empty() ? ENOMEM : 0;
}

// Fills the new copy: a clone where the file system shares blocks between files (the copy then
// costs no room and no time, and later writes to the source do not reach it), else pieces. A
// hard link is never used: it is the source itself, so a later change of the source would
// change the bytes staged after their digest was taken.
int fill_copy(int source, int staged, std::uint64_t max_bytes, CopyResult& result) {
    std::string buffer(kStagingChunkBytes, '\0');
    if (::ioctl(staged, FICLONE, source) == 0) {
        return hash_clone(staged, max_bytes, buffer, result);
    }
    return copy_by_pieces(source, staged, max_bytes, buffer, result);
}

}  // namespace

std::filesystem::path lan_outbox_folder(const std::filesystem::path& lan_share_folder,
                                        std::string_view message_id) {
    return lan_share_folder / "Outbox" / std::string(message_id);
}

Expected<std::uint64_t, std::string> check_lan_attachment_source(
    const std::filesystem::path& source) {
    // A FIFO, device or socket is refused without waiting on it.
    auto opened = open_regular_file(source);
    if (!opened) {
        return std::unexpected(open_refusal_text(opened.error()));
    }
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

Expected<StagedLanAttachment, std::string> stage_lan_attachment(
    const std::filesystem::path& lan_share_folder, std::string_view message_id,
    const std::filesystem::path& source, std::optional<std::uint64_t> checked_size) {
    auto opened = open_regular_file(source);
    if (!opened) {
        return std::unexpected(open_refusal_text(opened.error()));
    }
    const UniqueFd file = std::move(*opened);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    const std::uint64_t max_bytes = checked_size.value_or(static_cast<std::uint64_t>(info.st_size));
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        return std::unexpected(lan_ui_text(lan_texts::kAttachmentGrew));
    }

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
    // The declared name stays whole; the copy's own name is cut to what one entry can hold.
    const std::string prefix = attachment_id + "-";
    const auto staged =
        folder / (prefix + cut_lan_file_name(name, kMaxStagedNameBytes - prefix.size()));
    CopyResult copied;
    const int source_fd = file.get();
    auto fill = [source_fd, max_bytes, &copied](int staged_fd) {
        return fill_copy(source_fd, staged_fd, max_bytes, copied);
    };
    if (auto written = write_file_filled_by_atomically(staged, fill); !written) {
        // The folder goes again when this copy was to be its first.
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
        if (copied.grew) {
            return std::unexpected(lan_ui_text(lan_texts::kAttachmentGrew));
        }
        return std::unexpected(std::move(written.error()));
    }

    StagedLanAttachment result;
    result.attachment.id = attachment_id;
    result.attachment.name = std::move(name);
    result.attachment.mime_type = mime_type;
    result.attachment.size_bytes = static_cast<std::int64_t>(copied.size);
    result.attachment.sha256 = std::move(copied.sha256);
    result.staged_path = staged;
    return result;
}

void unstage_lan_attachments(std::span<const std::filesystem::path> staged_paths) {
    for (const std::filesystem::path& path : staged_paths) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        // Only an empty folder goes: another message stored under the same id keeps its copies.
        std::filesystem::remove(path.parent_path(), ignored);
    }
}

}  // namespace qm

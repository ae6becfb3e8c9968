/*
 * Gives a new favorite files of its own, so that it does not depend on those of the favorite it
 * was copied from. copy_favorite_payload_files walks the record's image and the files in its rich
 * text, sends each through copy_favorite_image_file, and writes the new paths back into the
 * record. Every file created is entered in the caller's DragFileGuard, which deletes them on
 * destruction unless commit() was called, so the caller must keep the guard alive until the drag's
 * outcome is known.
 */
#include "core/favorites/drag/drag_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/clipboard/rich_edit/rich_edit_edits.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/path.h"
#include "core/util/regular_file.h"
#include "core/util/utf.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::size_t kCopyChunk = 8 * 1024;
constexpr std::size_t kMaxExtensionBytes = 12;

// Closes a descriptor when dropped.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now; the system's error text when the close reports one.
    Expected<void, std::string> close() {
        const int fd = fd_;
        // Cleared before the close, so the destructor does not close the number a second time,
        // even when this close fails; by then it could belong to another file.
        fd_ = -1;
        if (::close(fd) != 0) {
            return std::unexpected(os_error_text(errno));
        }
        return {};
    }

private:
    int fd_;
};

// Copies from the current offset of `from` to its end. On failure the target may hold part of the
// content, and removing it is left to the guard.
Expected<void, std::string> copy_content(int from, int to) {
    std::array<char, kCopyChunk> buffer{};
    while (true) {
        const ssize_t read = ::read(from, buffer.data(), buffer.size());
        if (read < 0) {
            // A signal interrupted the read before any data came; nothing is lost by asking again.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        if (read == 0) {
            break;
        }
        std::size_t written = 0;
        // A write may take fewer bytes than offered. With 8192 bytes read and 5000 written, the
        // next step offers the remaining 3192 from offset 5000.
        while (written < static_cast<std::size_t>(read)) {
            const ssize_t step =
                ::write(to, buffer.data() + written, static_cast<std::size_t>(read) - written);
            if (step < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(os_error_text(errno));
            }
            written += static_cast<std::size_t>(step);
        }
    }
    // Forces the bytes to disk before success is reported, so a record is not given the path of a
    // copy whose content a power loss could still take away.
    if (::fsync(to) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

}  // namespace

DragFileGuard::~DragFileGuard() {
    if (committed_) {
        return;
    }
    for (const std::filesystem::path& file : files_) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

std::string drag_copy_extension(const std::filesystem::path& source) {
    const std::string name = source.filename().string();
    if (name.empty() || name == "..") {
        return "img";
    }
    // "photo.tar.GZ" gives "GZ", while ".png", "photo" and "photo." all give "img".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return "img";
    }
    const std::string extension = name.substr(dot + 1);
    // The limit counts bytes, not characters: five three-byte characters make 15 and fall back to
    // "img".
    if (extension.empty() || extension.size() > kMaxExtensionBytes || !is_valid_utf8(extension)) {
        return "img";
    }
    return extension;
}

Expected<std::string, std::string> copy_favorite_image_file(
    std::string_view source_path, DragFileGuard& guard, const std::filesystem::path& image_folder) {
    std::string resolved(source_path);
    if (source_path.starts_with("file:")) {
        std::optional<std::string> local = file_url_to_path(source_path);
        if (!local) {
            return std::unexpected(process_ui_string("收藏图片路径无效。",
                                                     "The favorite's picture path is not valid."));
        }
        resolved = std::move(*local);
    }
    const std::optional<std::filesystem::path> source = file_system_path(resolved);
    std::error_code error;
    // The error code is not looked at by itself: a path that cannot be examined yields false and
    // is reported like a missing picture.
    if (!source || !std::filesystem::is_regular_file(*source, error)) {
        return std::unexpected(
            process_ui_string("副本图片不可用：", "The copy's picture is not available: ") +
            resolved);
    }
    std::filesystem::create_directories(image_folder, error);
    if (error) {
        return std::unexpected(os_error_text(error.value()));
    }
    const std::filesystem::path target =
        image_folder / ("drag-copy-" + new_uuid_hex() + "." + drag_copy_extension(*source));

    // The source is opened before the target is created, so a source that cannot be opened leaves
    // no empty copy behind.
    auto source_file = open_regular_file(*source);
    if (!source_file) {
        return std::unexpected(regular_file_error_text(source_file.error()));
    }
    const UniqueFd& from = *source_file;
    // O_EXCL makes the open fail if the name already exists, instead of writing into a file this
    // drag did not create.
    FileDescriptor to(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode));
    if (to.get() < 0) {
        return std::unexpected(os_error_text(errno));
    }
    // Recorded only once the open has succeeded, since the guard deletes whatever it is given, and
    // before the copy, so that a half-written file is removed too.
    guard.record(target);
    QM_TRY(copy_content(from.get(), to.get()));
    // Closed by hand because a close can report a write error that the destructor would drop.
    QM_TRY(to.close());
    return target.string();
}

Expected<void, std::string> copy_favorite_payload_files(FavorRecord& record, DragFileGuard& guard,
                                                        const std::filesystem::path& image_folder) {
    // An absent or empty path means there is no image to copy, and the field stays as it is.
    if (record.image_path && !record.image_path->empty()) {
        QM_ASSIGN_OR_RETURN(std::string copied,
                            copy_favorite_image_file(*record.image_path, guard, image_folder));
        record.image_path = std::move(copied);
    }
    if (!record.qq_rich_text || record.qq_rich_text->empty()) {
        return {};
    }
    const std::string& rich_text = *record.qq_rich_text;
    // The text is parsed with the family found from the source process and the text itself. If it
    // cannot be parsed the whole copy fails, as its file references could not be replaced.
    auto document = parse_rich_edit_document(
        rich_text, im_rich_source_family(record.source_process_name, rich_text));
    if (!document) {
        return std::unexpected(
            process_ui_string("无法完整复制富文本：", "The rich text cannot be copied whole: ") +
            fmt_rich_edit_error(document.error()));
    }
    // The ids and paths are gathered first, because the loop after this one edits the document
    // whose nodes are being walked here.
    std::vector<std::pair<std::uint64_t, std::string>> files;
    for (const RichEditNode& node : document->nodes) {
        if (!node.file_path.empty()) {
            files.emplace_back(node.id, node.file_path);
        }
    }
    for (const auto& [node_id, path] : files) {
        // Two nodes naming the same file get two separate copies, each with its own fresh name.
        QM_ASSIGN_OR_RETURN(std::string copied,
                            copy_favorite_image_file(path, guard, image_folder));
        if (auto set = set_rich_edit_element_path(*document, node_id, copied); !set) {
            return std::unexpected(fmt_rich_edit_error(set.error()));
        }
    }
    // The stored text is replaced only after every path was set, so a failure above leaves the old
    // rich text in place, though image_path may already point to its copy.
    record.qq_rich_text = render_rich_edit_document(*document);
    return {};
}

}  // namespace qm

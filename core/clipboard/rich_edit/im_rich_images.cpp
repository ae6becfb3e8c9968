#include "core/clipboard/rich_edit/im_rich_images.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/clipboard/rich_edit/rich_edit_edits.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/image/image_format.h"
#include "core/util/path.h"
#include "core/util/regular_file.h"
#include "core/util/text.h"

namespace qm {
namespace {

void warn(std::string_view message) {
    spdlog::warn("{}: {}", kImRichLogTarget, message);
}

void warn(std::string_view message, std::string_view field, std::string_view value) {
    spdlog::warn("{}: {} {}={}", kImRichLogTarget, message, field, value);
}

// A path text without trailing separators (the root itself stays).
std::string_view without_trailing_separators(std::string_view text) {
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) {
        text.remove_suffix(1);
    }
    return text;
}

// Folder texts compare ignoring ASCII letter case only when both follow the Windows rules;
// Linux file systems tell letter cases apart.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string a_text = a.lexically_normal().string();
    const std::string b_text = b.lexically_normal().string();
    const std::string_view a_view = without_trailing_separators(a_text);
    const std::string_view b_view = without_trailing_separators(b_text);
    if (is_windows_style_path(a_view) && is_windows_style_path(b_view)) {
        return ascii_lower(a_view) == ascii_lower(b_view);
    }
    return a_view == b_view;
}

// Whether a reference names the node's own path already (the same rule for letter case).
bool same_reference(std::string_view reference, std::string_view path) {
    if (is_windows_style_path(reference) && is_windows_style_path(path)) {
        return ascii_lower(reference) == ascii_lower(path);
    }
    return reference == path;
}

bool is_regular_file_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Whether the file starts as an image of a kind messengers keep (PNG, JPEG, GIF, BMP, WebP).
// The path comes from the copied content, so only such a file is taken into the program's
// image folder: a reference to any other local file is not copied along with the clip.
bool starts_as_image_file(const std::filesystem::path& path) {
    const Expected<std::string, std::string> head = read_regular_file_head(path, 12);
    if (!head) {
        return false;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head->data()),
                                              head->size());
    return sniff_image_format(bytes, ImageSniffRules{.bmp = BmpSign::Letters, .tiff = false})
        .has_value();
}

// Copies the file's bytes to `target` through a temporary file, so that a copy cut short never
// stands under the target's name (a later call would take it for a complete copy).
bool copy_file_safely(const std::filesystem::path& source, const std::filesystem::path& target) {
    const Expected<std::optional<std::string>, std::string> bytes = read_file_if_exists(source);
    if (!bytes || !*bytes) {
        return false;
    }
    return write_file_atomically(target, **bytes).has_value();
}

}  // namespace

std::string copy_im_rich_image_reference(std::string_view path,
                                         const std::filesystem::path& image_folder) {
    const std::optional<std::filesystem::path> source = file_system_path(path);
    if (!source || !is_regular_file_at(*source)) {
        warn("IM rich image source is unavailable; reference retained");
        return {};
    }
    if (!starts_as_image_file(*source)) {
        warn("IM rich image source is not an image file; reference retained");
        return {};
    }
    if (same_folder(source->parent_path(), image_folder)) {
        return std::string(path);
    }
    const std::filesystem::path target = image_folder / source->filename();
    if (is_regular_file_at(target)) {
        return target.string();
    }
    if (!create_private_folders(image_folder)) {
        warn("IM rich image library could not be created; original reference retained");
        return std::string(path);
    }
    if (!copy_file_safely(*source, target)) {
        warn("IM rich image copy failed; original reference retained");
        return std::string(path);
    }
    return target.string();
}

std::string persist_rich_edit_images(std::string_view rich_text, ImRichFamily hint,
                                     const std::filesystem::path& image_folder) {
    if (is_blank(rich_text)) {
        return std::string(rich_text);
    }
    Expected<RichEditDocument, RichEditError> document = parse_rich_edit_document(rich_text, hint);
    if (!document) {
        warn("IM rich image persistence kept unparseable original XML", "error",
             fmt_rich_edit_error(document.error()));
        return std::string(rich_text);
    }
    std::vector<std::pair<std::uint64_t, std::string>> images;
    for (const RichEditNode& node : document->nodes) {
        if (node.kind == RichEditNodeKind::Image && !node.file_path.empty()) {
            images.emplace_back(node.id, node.file_path);
        }
    }
    for (const auto& [id, path] : images) {
        const std::string reference = copy_im_rich_image_reference(path, image_folder);
        if (is_blank(reference)) {
            warn("IM rich image copy failed; original path and XML retained", "source", path);
            continue;
        }
        if (same_reference(reference, path)) {
            continue;
        }
        const Expected<void, RichEditError> moved =
            set_rich_edit_element_path(*document, id, reference);
        if (!moved) {
            spdlog::warn(
                "{}: IM rich image destination could not be encoded; original image reference "
                "retained source={} error={}",
                kImRichLogTarget, path, fmt_rich_edit_error(moved.error()));
        }
    }
    return render_rich_edit_document(*document);
}

}  // namespace qm

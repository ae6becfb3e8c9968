#pragma once
// The stored picture of an image clip or image favorite, as bytes with a MIME type or as a
// checked path. This is the one gate in front of stored image paths: only image items, only
// existing regular files, and only files inside the data root's Image folders are ever read or
// handed out; every other case is the single refusal text, so callers can map it to one answer.
// Nothing is decoded here, and nothing is cached: each call reads the store and the file anew.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/model/clip_kind.h"
#include "core/util/expected.h"

namespace qm {

// Every refusal of the functions below.
inline constexpr std::string_view kNotAnImageText = "Not an image.";

// An image file's whole content and the MIME type of its extension.
struct ItemImageBytes {
    std::string bytes;
    std::string mime_type;

    bool operator==(const ItemImageBytes&) const = default;
};

// A checked image path (the stored path trimmed of white space); the file is a local one.
struct ItemImagePath {
    std::string path;
    bool local_file = true;

    bool operator==(const ItemImagePath&) const = default;
};

// Whether the path lies inside the layout's Image or Image/Temp folder both as written (after
// "." and ".." are folded) and once symbolic links are resolved, so a link placed in an image
// folder cannot hand out a file elsewhere. A path that does not exist is not inside.
bool is_inside_image_folders(const DataLayout& layout, const std::filesystem::path& path);

// The history item's image. "Not an image." for an unknown id, a store failure, a kind other
// than ImageClipItem, a missing or blank path, or a file that is missing, not a regular file or
// outside the image folders; a failed read gives the system's error text.
Expected<ItemImageBytes, std::string> load_clip_image(const HostCore& host, std::string_view id);
// The same for a favorite.
Expected<ItemImageBytes, std::string> load_favorite_image(const HostCore& host,
                                                          std::string_view id);

// The checked path of a history item's or (with `is_favorite`) a favorite's image, without
// reading the file. A store failure (an unknown id too) is its CoreError text; every other
// refusal is "Not an image.".
Expected<ItemImagePath, std::string> resolve_item_image_path(const HostCore& host,
                                                             std::string_view id, bool is_favorite);

// The last step of the byte loaders: refuses unless the kind is ImageClipItem, the path lies
// inside the allowed folders and names an existing regular file; then reads the whole file.
Expected<ItemImageBytes, std::string> read_item_image_file(ClipKind kind,
                                                           const std::filesystem::path& path,
                                                           bool inside_allowed_folders);

}  // namespace qm

#pragma once
// Local image files named by a path text: the one rule for which files may be shown or served
// as pictures because a client or a clip names them (the loopback API's local-image route, the
// hover previews and the windows' previews of picture paths), and the read of such a file. The
// location of the file is not restricted otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The largest local image file that is accepted (50 MiB).
inline constexpr std::uint64_t kLocalImageMaxBytes = 52'428'800;

// Whether an extension (with or without its leading dot, any ASCII letter case) is one of
// ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp": the program's one list of previewable image
// types.
bool normalize_image_extension(std::string_view extension);

// The extension of a path or file name as written (without the dot): the text after the last
// dot of the final component, when that component is not ".." and the dot is not its first
// character. None without one or when it is not valid UTF-8.
std::optional<std::string> path_extension(std::string_view path);

// The file a path text names as a local image, or none. The text is read as a local path
// (validate_local_path: trimmed, a "file:" URL turned into its path, device paths, NUL bytes and
// relative paths refused, "." and ".." folded); the result must then be an existing regular
// file (links followed) with an image extension and 1 to kLocalImageMaxBytes bytes.
std::optional<std::string> resolve_local_image_file(std::string_view path);

// The encoded bytes of a picture and their MIME type.
struct LoadedBytes {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
};

// The bytes of the local image file a path text names (resolve_local_image_file), read whole,
// with the MIME type of its extension (image_mime_for_path); none when the path is refused or the
// file cannot be read, or changed size past the limit meanwhile.
std::optional<LoadedBytes> load_local_image_bytes(std::string_view path);

}  // namespace qm

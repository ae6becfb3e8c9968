#pragma once
// The GIF copy's files: an image written as a GIF into the exports folder under a name made of
// its content, so that the same picture always lands in the same file and a file once written
// is never replaced. Two copies of one picture at the same time (two windows, the loopback API)
// both succeed with the same file: exactly one of them creates it (a move that never replaces),
// the other finds it and compares its bytes.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/clipboard/write/gif_export.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/expected.h"

namespace qm {

// A file of the content's name that holds other bytes (edited by another program).
inline constexpr UiTextPair kGifExportModifiedText{
    "生成的 GIF 文件已被修改，未覆盖现有文件。",
    "The GIF file made earlier was changed since; the file there was left as it is."};

// The export file name of GIF bytes: "copy-", the 64 lower-case hex digits of their BLAKE3
// hash, ".gif".
std::string gif_export_file_name(std::string_view gif_bytes);

// Writes the image (the bytes of an image file) as a GIF into the folder and answers the file's
// path: the GIF bytes (gif_from_image: a GIF as it is, any other picture as one frame) go to a
// new temporary file (0600) in the folder (made with its missing parents, each 0700), which is
// then moved to the content's name without replacing anything there. When that name exists
// already (before, or appearing during the move), match_existing_gif_export answers. The
// image's or the system's error text otherwise; no temporary file is left behind.
Expected<std::filesystem::path, std::string> write_gif_export(std::string_view image_bytes,
                                                              const std::filesystem::path& folder);

// The path when the file holds exactly the GIF bytes; kGifExportModifiedText when it holds
// others (the file is left as it is); the system's error text when it cannot be read.
Expected<std::filesystem::path, std::string> match_existing_gif_export(
    const std::filesystem::path& path, std::string_view gif_bytes);

// The GIF copy's export of this program: write_gif_export.
class GifFileExport final : public GifExport {
public:
    Expected<std::filesystem::path, std::string> export_gif_copy(
        const std::filesystem::path& folder, std::string_view image_bytes) const override;
};

}  // namespace qm

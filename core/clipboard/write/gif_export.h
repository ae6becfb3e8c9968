#pragma once
// What the GIF copy asks of the history actions: an image written as a GIF file. The history
// actions implement GifExport; a process without them has UnavailableGifExport.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The folder, inside the data root's Image folder, that GIF copies are written to.
inline constexpr std::string_view kClipboardExportsFolderName = "ClipboardExports";

class GifExport {
public:
    virtual ~GifExport();

    // Writes the image (the bytes of an image file) as a GIF file whose name begins "copy-" and
    // ends ".gif" into the folder and answers its path. A file of that name with other content
    // is not overwritten: kGifExportModifiedText (gif_file_export.h), in the UI language.
    virtual Expected<std::filesystem::path, std::string> export_gif_copy(
        const std::filesystem::path& folder, std::string_view image_bytes) const = 0;
};

// No GIF export in this process: "export_gif_copy is not available in this process.".
class UnavailableGifExport final : public GifExport {
public:
    Expected<std::filesystem::path, std::string> export_gif_copy(
        const std::filesystem::path& folder, std::string_view image_bytes) const override;
};

}  // namespace qm

#pragma once
// Keeping the pictures of messenger rich text: a messenger refers to them by paths inside its
// own cache, which it may clean up at any time, so stored rich text points at copies in an image
// folder of this program. Nothing here fails outward: a picture that cannot be copied keeps its
// reference and text that does not parse stays as it came; warnings in the log tell of it (log
// target "stowlark_core::im_rich").

#include <filesystem>
#include <string>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"

namespace qm {

// The reference to use for one picture after copying it into `image_folder`: the copy's path;
// the path itself when it already lies in the folder or cannot be copied; an empty text when it
// names no existing regular file or a file that does not start as an image (PNG, JPEG, GIF, BMP,
// WebP), which is never copied. A file of the same name already in the folder is taken as the
// copy.
std::string copy_im_rich_image_reference(std::string_view path,
                                         const std::filesystem::path& image_folder);

// The rich text with every image element pointed at its copy in `image_folder` (parsed with the
// family `hint`; unknown detects it). Only the moved "filepath" values differ from the input; a
// blank or unparseable text is returned unchanged.
std::string persist_rich_edit_images(std::string_view rich_text, ImRichFamily hint,
                                     const std::filesystem::path& image_folder);

}  // namespace qm

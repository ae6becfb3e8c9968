#pragma once
// Keeping the pictures of a whole clip record: the form the stores that take a clip into their
// own image folder use (favorites, the copy toast's actions, the drop import). Nothing here
// fails outward; what cannot be moved keeps its reference, with warnings in the log.

#include <filesystem>

#include "core/model/clip_record.h"

namespace qm {

// Points the record's pictures at copies in `image_folder`: every image of a messenger
// rich-text item's rich text (read as the family of its source process, else of the text, else
// qq), or an image item's file. Other kinds and absent or blank fields are left alone.
void persist_im_rich_images(ClipRecord& record, const std::filesystem::path& image_folder);

}  // namespace qm

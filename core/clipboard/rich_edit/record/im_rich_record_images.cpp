#include "core/clipboard/rich_edit/record/im_rich_record_images.h"

#include <string>
#include <system_error>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/im_rich_images.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool names_regular_file(std::string_view path) {
    const std::optional<std::filesystem::path> file = file_system_path(path);
    std::error_code error;
    return file && std::filesystem::is_regular_file(*file, error);
}

}  // namespace

void persist_im_rich_images(ClipRecord& record, const std::filesystem::path& image_folder) {
    switch (record.kind) {
        case ClipKind::QQRichTextItem: {
            if (!record.qq_rich_text || is_blank(*record.qq_rich_text)) {
                return;
            }
            const ImRichFamily hint =
                im_rich_source_family(record.source_process_name, *record.qq_rich_text);
            record.qq_rich_text =
                persist_rich_edit_images(*record.qq_rich_text, hint, image_folder);
            return;
        }
        case ClipKind::ImageClipItem: {
            if (!record.image_path || !names_regular_file(*record.image_path)) {
                return;
            }
            std::string reference = copy_im_rich_image_reference(*record.image_path, image_folder);
            if (!reference.empty()) {
                record.image_path = std::move(reference);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace qm

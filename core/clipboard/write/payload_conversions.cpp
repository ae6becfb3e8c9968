#include "core/clipboard/write/payload_conversions.h"

#include "core/util/unavailable.h"

namespace qm {

Expected<std::string, std::string> convert_rich_edit_for_target(std::string_view, std::string_view,
                                                                ImRichFamily) {
    return std::unexpected(operation_unavailable_message("Converting messenger rich text"));
}

Expected<std::string, std::string> encode_image_file_as_dib(std::string_view) {
    return std::unexpected(operation_unavailable_message("Converting images to bitmaps"));
}

Expected<std::string, std::string> run_standard_text_action(std::string_view) {
    return std::unexpected(operation_unavailable_message("The StandardText text action"));
}

}  // namespace qm

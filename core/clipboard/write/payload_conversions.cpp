/*
 * Thin adapters that hand their arguments unchanged to the converters doing the work;
 * PayloadConversions takes them as its default members, so their signatures have to match its
 * function types.
 */
#include "core/clipboard/write/payload_conversions.h"

#include "core/clipboard/images/dib_conversions.h"
#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/drop/paragraph_reflow.h"

namespace qm {

Expected<std::string, std::string> convert_rich_edit_for_target(std::string_view rich_text,
                                                                std::string_view source_process,
                                                                ImRichFamily target) {
    return convert_im_rich_for_target(rich_text, source_process, target);
}

Expected<std::string, std::string> encode_image_file_as_dib(std::string_view image_bytes) {
    return encode_image_as_dib(image_bytes);
}

// Reflowing does not fail; the Expected result only gives it the same shape as the other
// conversions.
Expected<std::string, std::string> run_standard_text_action(std::string_view text) {
    return reflow_paragraphs(text);
}

}  // namespace qm

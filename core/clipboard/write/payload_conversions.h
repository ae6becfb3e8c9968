#pragma once
// The conversions the clipboard payloads take from elsewhere: messenger rich text for a target
// family, an image file as a CF_DIB bitmap, and the StandardText text action (the paragraph
// reflow, which never fails; callers still treat a failure as the text going out as given).

#include <functional>
#include <string>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"

namespace qm {

// The messenger rich text written for the target family (qq or wechat).
Expected<std::string, std::string> convert_rich_edit_for_target(std::string_view rich_text,
                                                                std::string_view source_process,
                                                                ImRichFamily target);
// CF_DIB bytes (40-byte header, 32 bits, bottom-up BGRA rows) of image file bytes.
Expected<std::string, std::string> encode_image_file_as_dib(std::string_view image_bytes);
// The text after the internal text action StandardText: its paragraphs reflowed.
Expected<std::string, std::string> run_standard_text_action(std::string_view text);

// The conversions a payload builder calls; tests put their own in.
struct PayloadConversions {
    std::function<Expected<std::string, std::string>(std::string_view, std::string_view,
                                                     ImRichFamily)>
        rich_edit_for_target = convert_rich_edit_for_target;
    std::function<Expected<std::string, std::string>(std::string_view)> image_to_dib =
        encode_image_file_as_dib;
    std::function<Expected<std::string, std::string>(std::string_view)> standard_text =
        run_standard_text_action;
};

}  // namespace qm

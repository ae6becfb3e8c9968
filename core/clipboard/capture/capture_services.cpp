/*
 * Answers each decoding, import and hashing request with an error text built from the called
 * function's own name, so a process without these services can still run a capture.
 */
#include "core/clipboard/capture/capture_services.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

// Defined out of line as the first virtual function that is neither pure nor inline, so under the
// Itanium C++ ABI the class's vtable is emitted with this file.
CaptureServices::~CaptureServices() = default;

Expected<std::optional<std::string>, std::string> UnavailableCaptureServices::decode_payload_text(
    std::string_view) const {
    // An error, not an empty optional: the empty optional would claim that the bytes were examined
    // and hold no text.
    return std::unexpected(operation_unavailable_message("decode_payload_text"));
}

Expected<std::optional<std::string>, std::string> UnavailableCaptureServices::parse_action_object(
    std::string_view) const {
    return std::unexpected(operation_unavailable_message("parse_action_object"));
}

Expected<std::optional<std::string>, std::string>
UnavailableCaptureServices::evaluate_text_expression(std::string_view, std::string_view) const {
    return std::unexpected(operation_unavailable_message("evaluate_text_expression"));
}

Expected<std::optional<ImportedImRich>, std::string>
UnavailableCaptureServices::import_messenger_html(std::string_view, std::string_view,
                                                  std::string_view,
                                                  const std::filesystem::path&) const {
    return std::unexpected(operation_unavailable_message("import_messenger_html"));
}

Expected<std::string, std::string> UnavailableCaptureServices::html_plain_text(
    std::string_view) const {
    return std::unexpected(operation_unavailable_message("html_plain_text"));
}

Expected<std::optional<std::string>, std::string> UnavailableCaptureServices::perceptual_image_hash(
    std::string_view) const {
    return std::unexpected(operation_unavailable_message("perceptual_image_hash"));
}

}  // namespace qm

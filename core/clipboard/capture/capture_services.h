#pragma once
// What reading and building a capture need of services that live elsewhere: the launcher's
// payload decoders and its text expressions, the import of HTML copied from a messenger, the
// plain text of HTML, and the perceptual hash of an image. A process without one of them has
// UnavailableCaptureServices, whose every answer is "… is not available in this process."; the
// capture then treats the answer as "nothing" (the format stays absent, the record unchanged).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// Messenger rich-edit XML recognised in copied HTML, with its plain text.
struct ImportedImRich {
    std::string rich_text;
    std::string plain_text;

    bool operator==(const ImportedImRich&) const = default;
};

class CaptureServices {
public:
    virtual ~CaptureServices();

    // The text of a launcher or sync payload (UTF-8, UTF-16 or a serialized string); none when
    // the bytes hold no text.
    virtual Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const = 0;
    // The launcher action object (JSON text) held by an action format's bytes; none when they
    // hold no acceptable action.
    virtual Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const = 0;
    // The launcher's value of `expression` with the variable "text" set to `text`; none when it
    // is blank or gives no non-empty text.
    virtual Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view text, std::string_view expression) const = 0;
    // Messenger rich text recognised in an HTML fragment copied from a messenger (its pictures
    // copied into `image_folder`); none for any other HTML.
    virtual Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view fragment, std::string_view text, std::string_view source_process,
        const std::filesystem::path& image_folder) const = 0;
    // The text a reader sees in HTML (a CF_HTML document's fragment, else the whole text), for
    // a copy that offers HTML without text beside it; empty when the markup shows none.
    virtual Expected<std::string, std::string> html_plain_text(std::string_view html) const = 0;
    // A perceptual hash of the image; none when the bytes do not decode.
    virtual Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view image_bytes) const = 0;
};

class UnavailableCaptureServices final : public CaptureServices {
public:
    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override;
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override;
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view text, std::string_view expression) const override;
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view fragment, std::string_view text, std::string_view source_process,
        const std::filesystem::path& image_folder) const override;
    Expected<std::string, std::string> html_plain_text(std::string_view html) const override;
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view image_bytes) const override;
};

}  // namespace qm

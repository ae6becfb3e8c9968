#pragma once
// Values read out of HTML: the colour of a `font` element or a `color`/`background`
// declaration (hex forms, rgb()/rgba() and a small set of names), and the `src` of an image
// (a local file, a relative reference, an inline data: image, or a source that is never
// loaded) with the decoding of data: images. Shared by the HTML preview, the item content
// layer's colour parser and SVG icon checks, and the copy toast. Pure: no state, no files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/util/color_text.h"

namespace qm {

// The colour of an HTML colour text (#rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() with
// spaces, commas or a slash between the pieces, or one of the known names), or nothing.
std::optional<Rgba8> parse_html_color(std::string_view text);
// One rgb() channel: a number, or a percentage of 255; clamped to 0..255 and rounded.
std::optional<std::uint8_t> parse_rgb_channel(std::string_view text);

// Why an image source is never loaded. The numbers are part of the contract.
enum class UnsupportedImageReason : std::uint8_t {
    Empty = 0,              // no source
    Remote = 1,             // a web address, a network path or a file: URL on another host
    UnsupportedScheme = 2,  // another URI scheme, or a data: URI of an unsupported type
    Malformed = 3,          // the text cannot be a usable reference
};

// A file on this computer (the path as written, or decoded from a file: URL).
struct HtmlImageLocal {
    std::string path;
    bool operator==(const HtmlImageLocal&) const = default;
};
// A relative reference: never loaded, there is no base address.
struct HtmlImageRelative {
    std::string source;
    bool operator==(const HtmlImageRelative&) const = default;
};
// An inline data: image of a supported type: its lower-case MIME type and the whole URI.
struct HtmlImageData {
    std::string mime;
    std::string uri;
    bool operator==(const HtmlImageData&) const = default;
};
// A source that is never loaded, with the reason.
struct HtmlImageUnsupported {
    std::string source;
    UnsupportedImageReason reason = UnsupportedImageReason::Empty;
    bool operator==(const HtmlImageUnsupported&) const = default;
};

// The variant index is the source's number: Local 0, Relative 1, Data 2, Unsupported 3.
using HtmlImageSource =
    std::variant<HtmlImageLocal, HtmlImageRelative, HtmlImageData, HtmlImageUnsupported>;

// The decoded payload of a data: image and its lower-case MIME type.
struct DataUriImage {
    std::string bytes;
    std::string mime;
    bool operator==(const DataUriImage&) const = default;
};

// The longest data: URI that is decoded (8 MiB); a longer one is refused before any work.
inline constexpr std::size_t kMaxDataUriBytes = 8 * 1024 * 1024;

// What the `src` of an image refers to.
HtmlImageSource resolve_html_image_source(std::string_view src);
// The bytes of a Data source (at most kMaxDataUriBytes of URI), or nothing.
std::optional<DataUriImage> decode_data_uri_image(const HtmlImageSource& source);
// Whether a lower-case MIME type is one of the image types that are decoded.
bool is_supported_image_mime(std::string_view mime);
// The bytes of standard base64 text (white space skipped, padding optional); nothing when it
// is not valid base64.
std::optional<std::string> decode_base64_payload(std::string_view bytes);
// Whether a path is absolute: it begins with "/", or with a drive letter, ":" and a slash.
bool is_absolute_image_path(std::string_view text);

}  // namespace qm

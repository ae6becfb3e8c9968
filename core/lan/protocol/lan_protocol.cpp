/*
 * Checks values that arrive in LAN requests and builds the short strings that replies, file names
 * and URL paths need. The functions keep no state and can be called in any order; the validators
 * answer success or a fixed refusal text. A peer's error body goes from text to JSON to its
 * "detail" member, which lan_texts then uses to choose a sentence. The detail only selects among
 * this device's own sentences and is not copied into the result.
 */
#include "core/lan/protocol/lan_protocol.h"

#include <array>
#include <cstdint>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/base64.h"
#include "core/util/json_params.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// The bytes of canonical standard base64: whole groups of four, "=" only as padding of the last
// group, and no bits set beyond the last byte. None for anything else.
std::optional<std::size_t> decoded_base64_length(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Only the last two characters are looked at for padding; a "=" further left stays among the
    // digits and has to pass the digit check below.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    const std::size_t digits = text.size() - padding;
    int last = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        last = base64_digit_value(text[i]);
        if (last < 0) {
            return std::nullopt;
        }
    }
    // One padding character leaves 2 bits of the last digit unused, two leave 4.
    if (padding == 1 && (last & 0x3) != 0) {
        return std::nullopt;
    }
    // "QQ==" passes because Q is 16, whose low 4 bits are clear; "QR==" is refused because R is
    // 17. Each byte sequence thus has one accepted spelling.
    if (padding == 2 && (last & 0xF) != 0) {
        return std::nullopt;
    }
    // 44 characters ending in one "=" give 44 / 4 * 3 - 1 = 32 bytes, the shortest token accepted.
    // Empty text gives 0, with no padding to subtract.
    return text.size() / 4 * 3 - padding;
}

// Extensions are compared after lowering, so keys must be lower case. The array size must equal
// the number of rows: a larger one would add a row with an empty extension, which a name ending in
// a dot would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kMimeTypes{{
    {"txt", "text/plain"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"zip", "application/zip"},
    {"json", "application/json"},
    {"webp", "image/webp"},
}};

constexpr std::string_view kOctetStream = "application/octet-stream";

}  // namespace

Expected<void, std::string> validate_pairing_token(std::string_view token) {
    // Only the check uses the trimmed view; the caller's token is left as it was, surrounding
    // space included.
    const std::string_view trimmed = trim_unicode(token);
    if (trimmed.empty()) {
        return std::unexpected(std::string(kPairingTokenEmpty));
    }
    const auto length = decoded_base64_length(trimmed);
    if (!length) {
        return std::unexpected(std::string(kPairingTokenMalformed));
    }
    if (*length < 32) {
        return std::unexpected(std::string(kPairingTokenTooShort));
    }
    return {};
}

Expected<std::string, std::string> validate_lan_identifier(std::string_view text) {
    if (text.empty() || text.size() > kMaxLanIdentifierBytes) {
        return std::unexpected(std::string(kLanIdentifierInvalid));
    }
    for (const char c : text) {
        if (!is_ascii_letter(static_cast<unsigned char>(c)) &&
            !is_ascii_digit(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return std::unexpected(std::string(kLanIdentifierInvalid));
        }
    }
    return std::string(text);
}

std::string_view lan_reason_phrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 426:
            return "Upgrade Required";
        case 507:
            return "Insufficient Storage";
        default:
            return "Internal Server Error";
    }
}

std::string describe_peer_http_status(int status, Json body) {
    // A missing detail becomes an empty view, which equals none of the known refusals, so the
    // status alone decides. The body is held by value, so it outlives the view.
    const std::optional<std::string_view> detail =
        body.is_object() ? string_member_view(body, "detail") : std::nullopt;
    return lan_peer_refusal_text(
        lan_peer_refusal_meaning(status, detail.value_or(std::string_view())), status);
}

std::string describe_peer_http_status_text(int status, std::string_view body) {
    // A body that does not parse is replaced by a default Json, which has no detail to offer; the
    // status still gets its sentence.
    auto parsed = parse_json_strict(body);
    return describe_peer_http_status(status, parsed ? std::move(*parsed) : Json());
}

std::string strip_io_prefix(std::string_view text) {
    // Removed once only: "io:io:x" becomes "io:x".
    if (text.starts_with("io:")) {
        text.remove_prefix(3);
    }
    return std::string(text);
}

std::string cut_lan_file_name(std::string name, std::size_t max_bytes) {
    // The longest extension a cut keeps, dot included; a longer "extension" is more likely the
    // tail of a sentence than a file type, and keeping it could leave no stem.
    constexpr std::size_t kMaxKeptExtensionBytes = 32;
    if (name.size() <= max_bytes) {
        return name;
    }
    std::string extension;
    const std::size_t dot = name.rfind('.');
    // The extension must be shorter than the limit, which leaves room for the stem and keeps the
    // subtraction below from wrapping.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes &&
        name.size() - dot < max_bytes) {
        extension = name.substr(dot);
        name.resize(dot);
    }
    // With a limit of 10, "holiday-photo.jpg" keeps ".jpg" and cuts its stem to 10 - 4 = 6 bytes:
    // "holida.jpg". A character that straddles the cut is dropped whole, so the result can be
    // shorter than the limit.
    name.resize(utf8_boundary_at_or_before(name, max_bytes - extension.size()));
    return name + extension;
}

std::string lan_mime_type_for_path(std::string_view path) {
    // The last component of the path.
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "..") {
        return std::string(kOctetStream);
    }
    // Only the last dot counts: "a.tar.gz" is looked up as "gz", which is not in the table.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(kOctetStream);
    }
    const std::string_view extension = name.substr(dot + 1);
    if (!is_valid_utf8(extension)) {
        return std::string(kOctetStream);
    }
    const std::string lowered = ascii_lower(extension);
    for (const auto& [known, mime] : kMimeTypes) {
        if (known == lowered) {
            return std::string(mime);
        }
    }
    return std::string(kOctetStream);
}

std::string percent_encode_path_segment(std::string_view text) {
    return percent_encode_component(text);
}

}  // namespace qm

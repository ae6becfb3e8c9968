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
    if (padding == 2 && (last & 0xF) != 0) {
        return std::nullopt;
    }
    return text.size() / 4 * 3 - padding;
}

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

// What a refusal status means, in this device's words.
LanText refusal_of_status(int status) {
    switch (status) {
        case 400:
            return {"对方设备无法接受该请求", "The device could not accept the request"};
        case 401:
            return {"对方设备未认可本机，请重新配对",
                    "The device did not recognise this device; pair again"};
        case 403:
            return {"对方设备拒绝了该请求", "The device refused the request"};
        case 404:
            return {"对方设备找不到所请求的内容", "The device did not find what was asked for"};
        case 409:
            return {"该请求与对方设备的当前状态冲突，请稍后重试",
                    "The request conflicts with the device's current state; try again later"};
        case 413:
            return {"内容超过对方设备的接收上限", "The content is larger than the device accepts"};
        case 426:
            return {"对方设备使用另一版本的局域网互传，请将两台设备都更新",
                    "The device uses another version of LAN sharing; update both devices"};
        case 429:
            return {"对方设备正忙，请稍后重试", "The device is busy; try again later"};
        case 507:
            return {"对方设备无法保存内容，存储空间可能已满",
                    "The device could not store the content; its storage may be full"};
        default:
            break;
    }
    if (status >= 500 && status <= 599) {
        return {"对方设备处理请求时出错", "The device failed while handling the request"};
    }
    return {"对方设备返回了意外的状态", "The device answered with an unexpected status"};
}

// The refusal texts of the protocol that tell the user more than their status does, each with
// this device's words for it. Any other text a peer sends is not shown.
constexpr std::array<std::pair<std::string_view, LanText>, 7> kKnownRefusals{{
    {"配对码无效或已过期。",
     {"对方设备不接受该配对码：配对码错误或已过期",
      "The device did not accept the pairing code: it is wrong or has expired"}},
    {"设备尚未配对。",
     {"对方设备尚未与本机配对，请重新配对",
      "The device is not paired with this device; pair again"}},
    {"设备令牌无效。",
     {"对方设备不再接受本机的令牌，请重新配对",
      "The device no longer accepts this device's token; pair again"}},
    {"设备身份已更改，请重新发现并配对。",
     {"对方设备记录的本机身份已不同，请重新发现并配对",
      "The device knows this device by another identity; discover and pair again"}},
    {"附件超过本机接收上限。",
     {"附件超过对方设备的接收上限", "An attachment is larger than the device accepts"}},
    {"附件 SHA-256 校验失败。",
     {"对方设备收到的附件与其 SHA-256 不符",
      "The attachment the device received does not match its SHA-256"}},
    {"请求正文过大。",
     {"内容超过对方设备的接收上限", "The content is larger than the device accepts"}},
}};

std::string describe_refusal(int status, std::string_view detail) {
    LanText meaning = refusal_of_status(status);
    for (const auto& [wire, known] : kKnownRefusals) {
        if (wire == detail) {
            meaning = known;
        }
    }
    const std::string number = std::to_string(status);
    if (process_ui_is_chinese()) {
        return std::string(meaning.chinese) + "（" + number + "）。";
    }
    return std::string(meaning.english) + " (" + number + ").";
}

}  // namespace

Expected<void, std::string> validate_pairing_token(std::string_view token) {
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
    const std::optional<std::string_view> detail =
        body.is_object() ? string_member_view(body, "detail") : std::nullopt;
    return describe_refusal(status, detail.value_or(std::string_view()));
}

std::string describe_peer_http_status_text(int status, std::string_view body) {
    auto parsed = parse_json_strict(body);
    return describe_peer_http_status(status, parsed ? std::move(*parsed) : Json());
}

std::string strip_io_prefix(std::string_view text) {
    if (text.starts_with("io:")) {
        text.remove_prefix(3);
    }
    return std::string(text);
}

std::string lan_mime_type_for_path(std::string_view path) {
    // The last component of the path.
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "..") {
        return std::string(kOctetStream);
    }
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

#include "ui/app/restart_environment.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/util/json.h"
#include "core/util/text.h"
#include "core/util/utf.h"

extern char** environ;

namespace qm {
namespace {

constexpr std::array<std::string_view, 4> kCarriedPrefixes = {"STOWLARK_HOST_", "GALVORINE_",
                                                              "STOWLARK_VEYRO_", "WEBVIEW2_"};
constexpr std::string_view kDebugElevationVariable = "STOWLARK_DEBUG_ELEVATION";
constexpr std::string_view kCarriedDataRootVariable = "STOWLARK_HOST_DATA_ROOT";
constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url_encode(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    const auto at = [&bytes](std::size_t n) { return static_cast<unsigned char>(bytes[n]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned value = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kBase64UrlAlphabet[(value >> shift) & 63]);
        }
    }
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const unsigned value = at(i) << 16;
        out.push_back(kBase64UrlAlphabet[(value >> 18) & 63]);
        out.push_back(kBase64UrlAlphabet[(value >> 12) & 63]);
    } else if (left == 2) {
        const unsigned value = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(kBase64UrlAlphabet[(value >> 18) & 63]);
        out.push_back(kBase64UrlAlphabet[(value >> 12) & 63]);
        out.push_back(kBase64UrlAlphabet[(value >> 6) & 63]);
    }
    return out;
}

// Unpadded base64url; none for padding, a character outside the alphabet, a length that leaves
// a lone character, or leftover bits that are not zero.
std::optional<std::string> base64url_decode(std::string_view text) {
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t digit = kBase64UrlAlphabet.find(c);
        if (digit == std::string_view::npos) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if ((buffer & ((1U << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

// A JSON string: quotation mark, backslash and control characters escaped, the rest as UTF-8.
void append_environment_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[(c >> 4) & 0xF]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::vector<EnvironmentEntry> process_environment_block() {
    std::vector<EnvironmentEntry> block;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        block.push_back(
            {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))});
    }
    return block;
}

std::string current_working_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

}  // namespace

bool is_carried_environment_name(std::string_view name) {
    const std::string upper = ascii_upper(name);
    for (const std::string_view prefix : kCarriedPrefixes) {
        if (std::string_view(upper).starts_with(prefix)) {
            return true;
        }
    }
    return upper == kDebugElevationVariable;
}

std::string encode_restart_environment(std::span<const EnvironmentEntry> block,
                                       std::string_view working_folder) {
    std::map<std::string, std::string> carried;
    for (const EnvironmentEntry& entry : block) {
        const std::string name = to_valid_utf8(entry.name);
        if (!is_carried_environment_name(name)) {
            continue;
        }
        std::string value = to_valid_utf8(entry.value);
        const std::string upper = ascii_upper(name);
        if (upper == kCarriedDataRootVariable && !value.empty() && !working_folder.empty() &&
            !std::filesystem::path(value).is_absolute()) {
            value = to_valid_utf8((std::filesystem::path(working_folder) / value).string());
        }
        carried.insert_or_assign(upper, std::move(value));
    }
    std::string json = "{";
    bool first = true;
    for (const auto& [name, value] : carried) {
        if (!first) {
            json.push_back(',');
        }
        first = false;
        append_environment_json_string(json, name);
        json.push_back(':');
        append_environment_json_string(json, value);
    }
    json.push_back('}');
    return base64url_encode(json);
}

void append_restart_environment_argument(std::vector<std::string>& arguments) {
    std::erase_if(arguments, [](const std::string& argument) {
        return argument.starts_with(kRestartEnvironmentPrefix);
    });
    arguments.push_back(
        std::string(kRestartEnvironmentPrefix) +
        encode_restart_environment(process_environment_block(), current_working_folder()));
}

Expected<std::optional<std::map<std::string, std::string>>, std::string> decode_restart_environment(
    std::span<const std::string_view> arguments) {
    const std::string_view* found = nullptr;
    for (const std::string_view& argument : arguments) {
        if (!argument.starts_with(kRestartEnvironmentPrefix)) {
            continue;
        }
        if (found != nullptr) {
            return std::unexpected(std::string(kInvalidRestartEnvironmentMarker));
        }
        found = &argument;
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    const std::string_view encoded = found->substr(kRestartEnvironmentPrefix.size());
    if (encoded.size() > kMaxRestartEnvironmentLength) {
        return std::unexpected(std::string(kInvalidRestartEnvironmentMarker));
    }
    const std::optional<std::string> bytes = base64url_decode(encoded);
    if (!bytes) {
        return std::unexpected(std::string(kInvalidRestartEnvironmentMarker));
    }
    const Result<Json> parsed = parse_json(*bytes, DuplicateKeys::KeepLast);
    if (!parsed || !parsed->is_object()) {
        return std::unexpected(std::string(kInvalidRestartEnvironmentMarker));
    }
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : parsed->items()) {
        if (!value.is_string()) {
            return std::unexpected(std::string(kInvalidRestartEnvironmentMarker));
        }
        variables.insert_or_assign(name, value.get<std::string>());
    }
    for (const auto& [name, value] : variables) {
        if (!is_carried_environment_name(name) || name.find('=') != std::string::npos ||
            name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
            return std::unexpected(std::string(kInvalidRestartEnvironmentOverride));
        }
    }
    return variables;
}

Expected<void, std::string> apply_restart_environment(std::span<const std::string_view> arguments) {
    auto decoded = decode_restart_environment(arguments);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    if (!*decoded) {
        return {};
    }
    for (const EnvironmentEntry& entry : process_environment_block()) {
        if (is_carried_environment_name(to_valid_utf8(entry.name))) {
            ::unsetenv(entry.name.c_str());
        }
    }
    for (const auto& [name, value] : **decoded) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    return {};
}

}  // namespace qm

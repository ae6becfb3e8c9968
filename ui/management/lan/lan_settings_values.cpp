#include "ui/management/lan/lan_settings_values.h"

#include <charconv>
#include <limits>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

const Json* settings_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool is_port_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_trimmed_space_char(char32_t c) {
    // White space as text trimming knows it: ASCII spaces and controls, the Unicode spaces.
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case U'\u0085':
        case U'\u00A0':
        case U'\u1680':
        case U'\u2028':
        case U'\u2029':
        case U'\u202F':
        case U'\u205F':
        case U'\u3000':
            return true;
        default:
            return c >= U'\u2000' && c <= U'\u200A';
    }
}

std::string_view trim_port_spaces(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto ch = decode_utf8_at(text, start);
        if (!is_trimmed_space_char(ch.code_point)) {
            break;
        }
        start += ch.length;
    }
    // The end: walk forward, remembering where the last non-space character ended.
    std::size_t end = start;
    for (std::size_t at = start; at < text.size();) {
        const auto ch = decode_utf8_at(text, at);
        at += ch.length;
        if (!is_trimmed_space_char(ch.code_point)) {
            end = at;
        }
    }
    return text.substr(start, end - start);
}

std::optional<std::uint64_t> status_port_value(const Json& status) {
    const Json* port = settings_member(status, "port");
    if (port == nullptr) {
        return std::nullopt;
    }
    return integer_in_range<std::uint64_t>(*port);
}

Json copied_settings_member(const Json& status, std::string_view key) {
    const Json* value = settings_member(status, key);
    return value == nullptr ? Json(nullptr) : *value;
}

}  // namespace

bool lan_sharing_enabled(const Json& status) {
    return lan_json_flag(status, "enabled");
}

std::string lan_pairing_code_text(const Json& status) {
    const Json* code = settings_member(status, "pairingCode");
    return code == nullptr ? std::string() : lan_json_text(*code, "code");
}

std::size_t lan_paired_count(const Json& peers) {
    if (!peers.is_array()) {
        return 0;
    }
    std::size_t count = 0;
    for (const Json& peer : peers) {
        count += lan_json_flag(peer, "paired") ? 1 : 0;
    }
    return count;
}

std::string pairing_code_digits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (digits.size() == 6) {
            break;
        }
        // Bytes of multi-byte characters are never ASCII, so non-ASCII digits are skipped.
        if (is_port_digit(c)) {
            digits.push_back(c);
        }
    }
    return digits;
}

bool pairing_code_complete(std::string_view text) {
    return pairing_code_digits(text).size() == 6;
}

std::string lan_peer_row_key(const Json& peer) {
    std::string key = lan_json_text(peer, "deviceId");
    if (lan_json_flag(peer, "sameDeviceId")) {
        key += "|" + ascii_lower(lan_json_text(peer, "certificateFingerprint"));
    }
    return key;
}

std::set<std::string> lan_code_input_ids(const Json& peers) {
    std::set<std::string> ids;
    if (peers.is_array()) {
        for (const Json& peer : peers) {
            ids.insert(lan_peer_row_key(peer));
        }
    }
    return ids;
}

std::string cut_device_alias_input(std::string_view text) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto ch = decode_utf8_at(text, at);
        const std::size_t width = ch.code_point > 0xFFFF ? 2 : 1;
        if (units + width > kLanDeviceAliasLimit) {
            break;
        }
        units += width;
        at += ch.length;
    }
    return std::string(text.substr(0, at));
}

std::uint64_t lan_port_for_request(std::string_view text, const Json& status) {
    std::string_view rest = trim_port_spaces(text);
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    std::size_t run = 0;
    while (run < rest.size() && is_port_digit(rest[run])) {
        ++run;
    }
    if (run > 0) {
        std::uint64_t value = 0;
        const auto parsed = std::from_chars(rest.data(), rest.data() + run, value);
        if (parsed.ec == std::errc() && parsed.ptr == rest.data() + run) {
            return value;
        }
    }
    return status_port_value(status).value_or(kLanDefaultPort);
}

Json lan_config_update_params(bool enabled, std::string_view alias_text, std::string_view port_text,
                              const Json& status) {
    Json params = Json::object();
    params["enabled"] = enabled;
    params["deviceAlias"] = to_valid_utf8(first_scalars(alias_text, kLanDeviceAliasLimit));
    params["port"] = lan_port_for_request(port_text, status);
    params["inboxFolder"] = copied_settings_member(status, "inboxFolder");
    params["maxIncomingFileSizeBytes"] = copied_settings_member(status, "maxIncomingFileSizeBytes");
    params["maxParallelDeliveries"] = copied_settings_member(status, "maxParallelDeliveries");
    return params;
}

LanFormTexts lan_form_texts_from_status(const Json& status) {
    LanFormTexts texts;
    texts.alias = lan_json_text(status, "deviceAlias");
    const auto port = status_port_value(status);
    texts.port = std::to_string(port.value_or(kLanDefaultPort));
    return texts;
}

std::string lan_paired_devices_subtitle(std::size_t paired_count) {
    if (paired_count == 0)
        return process_ui_string("还没有配对设备", "No paired devices yet");
    if (process_ui_is_chinese())
        return "已配对 " + std::to_string(paired_count) + " 台设备";
    return process_ui_count_text(paired_count, "台设备", "paired device", "paired devices");
}

std::string lan_peer_state_label(const Json& peer) {
    if (lan_json_flag(peer, "paired"))
        return process_ui_string("已配对", "Paired");
    if (lan_json_flag(peer, "online"))
        return process_ui_string("可配对", "Available to pair");
    return process_ui_string("离线", "Offline");
}

std::string lan_pairing_code_placeholder() {
    return process_ui_string("6 位配对码", "6-digit code");
}

bool capture_lan_form_texts(LanFormMemory& memory, std::string_view alias_text,
                            std::string_view port_text) {
    if (alias_text == memory.alias_text && port_text == memory.port_text) {
        return false;
    }
    memory.alias_text = std::string(alias_text);
    memory.port_text = std::string(port_text);
    memory.edited = true;
    ++memory.generation;
    return true;
}

bool lan_status_load_may_fill(const LanFormMemory& memory, std::uint64_t generation_at_start,
                              bool composing) {
    return !memory.edited && memory.generation == generation_at_start && !composing;
}

bool lan_config_reply_may_fill(const LanFormMemory& memory, std::uint64_t generation_at_start,
                               bool composing) {
    return memory.generation == generation_at_start && !composing;
}

void remember_lan_form_fill(LanFormMemory& memory, const LanFormTexts& texts) {
    memory.alias_text = texts.alias;
    memory.port_text = texts.port;
}

}  // namespace qm

/*
 * Carries the program's own variables across a restart by reading them from one command-line
 * argument. A starting process calls apply_restart_environment, which has
 * decode_restart_environment find, size-check, decode and validate the argument in full before it
 * touches the environment. Both rely on is_carried_environment_name, so one rule limits which
 * names may arrive and which existing ones are dropped. The environment is shared by the whole
 * process without a lock, so the change has to come before other threads start.
 */
#include "ui/app/restart_environment.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "core/util/json.h"
#include "core/util/text.h"
#include "core/util/utf.h"

extern char** environ;

namespace qm {
namespace {

constexpr std::array<std::string_view, 4> kCarriedPrefixes = {"STOWLARK_HOST_", "GALVORINE_",
                                                              "STOWLARK_VEYRO_", "WEBVIEW2_"};
constexpr std::string_view kDebugElevationVariable = "STOWLARK_DEBUG_ELEVATION";
constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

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
        // Old bits shifted out at the top do no harm, as just the low `bits` bits are still
        // pending. "QUI" gives digits 16, 20 and 8: after two, 1044 >> 4 is 65 ('A') with 4 bits
        // left; the third completes 66 ('B').
        buffer = (buffer << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // "QR" also yields 'A' but leaves the bits 0001, so it is refused; each byte string thus has a
    // single accepted spelling.
    if ((buffer & ((1U << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

// The names of this process's variables.
std::vector<std::string> process_variable_names() {
    // The names are copied out because the caller removes variables, which changes the very array
    // that is walked here.
    std::vector<std::string> names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && equals != 0) {
            names.emplace_back(text.substr(0, equals));
        }
    }
    return names;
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
    // Checked before decoding, so at most 24576 bytes (32768 * 6 / 8) ever reach the JSON parser.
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
        // JSON strings may hold a NUL, at which c_str() would end the text early, and setenv
        // rejects a name with '='. One bad entry refuses the whole set.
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
    // No argument keeps the inherited variables. An empty object ("e30" encoded) is different: it
    // yields an empty map, and every carried variable is then removed.
    if (!*decoded) {
        return {};
    }
    for (const std::string& name : process_variable_names()) {
        // The converted copy serves the name test alone; the removal needs the variable's original
        // bytes.
        if (is_carried_environment_name(to_valid_utf8(name))) {
            ::unsetenv(name.c_str());
        }
    }
    for (const auto& [name, value] : **decoded) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    return {};
}

}  // namespace qm

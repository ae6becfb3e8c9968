/*
 * Writes each byte as two hex digits, high half first, from the digit table the caller passes.
 */
#include "core/util/hex.h"

namespace qm {
namespace {

std::string to_hex(std::string_view bytes, const char* digits) {
    std::string out;
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, since a negative char would index before the table; 0xAF gives digits 10 and
        // 15.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = digits[b >> 4];
        out[2 * i + 1] = digits[b & 0x0F];
    }
    return out;
}

}  // namespace

std::string hex_lower(std::string_view bytes) {
    return to_hex(bytes, "0123456789abcdef");
}
std::string hex_upper(std::string_view bytes) {
    return to_hex(bytes, "0123456789ABCDEF");
}

}  // namespace qm

/*
 * Draws bytes from getrandom, shapes 16 of them into a version-4 id and writes ids as hex, with or
 * without hyphens. The functions that make a new id as text draw fresh bytes on each call and pass
 * them to the matching formatter.
 */
#include "core/util/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/hex.h"

namespace qm {

void fill_system_random(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // getrandom may deliver fewer bytes than asked for, so each round continues where the last
        // one stopped.
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Nothing can be made safely without random ids: the process ends.
            std::fprintf(stderr, "could not retrieve random bytes for uuid: %s\n",
                         std::strerror(errno));
            std::abort();
        }
        done += static_cast<std::size_t>(got);
    }
}

std::array<std::uint8_t, 16> new_uuid_v4_bytes() {
    std::array<std::uint8_t, 16> bytes{};
    fill_system_random(bytes.data(), bytes.size());
    // The high nibble becomes 4 and the low one stays random: 0xB7 turns into 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, which puts this byte between 0x80 and 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

std::string uuid_to_hex(const std::array<std::uint8_t, 16>& bytes) {
    return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string uuid_to_hyphenated(const std::array<std::uint8_t, 16>& bytes) {
    const std::string hex = uuid_to_hex(bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string new_uuid_hex() {
    return uuid_to_hex(new_uuid_v4_bytes());
}

std::string new_uuid_hyphenated() {
    return uuid_to_hyphenated(new_uuid_v4_bytes());
}

}  // namespace qm

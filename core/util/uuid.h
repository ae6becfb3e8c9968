#pragma once
// Random version-4 UUIDs from the system random source.

#include <array>
#include <cstdint>
#include <string>

namespace qm {

// 16 bytes from the system random source with the version nibble 4 and the variant bits 10.
std::array<std::uint8_t, 16> new_uuid_v4_bytes();
// A new id as 32 lower-case hex digits without hyphens (the form of record ids).
std::string new_uuid_hex();
// A new id in the hyphenated 8-4-4-4-12 form (36 characters, lower case).
std::string new_uuid_hyphenated();

std::string uuid_to_hex(const std::array<std::uint8_t, 16>& bytes);
std::string uuid_to_hyphenated(const std::array<std::uint8_t, 16>& bytes);

// Fills the buffer from the system random source; the process stops when the source fails,
// since ids must never repeat.
void fill_system_random(void* buffer, std::size_t size);

}  // namespace qm

#pragma once
// Content hashes: BLAKE3 (reference implementation) and SHA-256 (OpenSSL).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

// Incremental BLAKE3 hasher with the default 32-byte output.
class Blake3Hasher {
public:
    Blake3Hasher();
    ~Blake3Hasher();
    Blake3Hasher(const Blake3Hasher&) = delete;
    Blake3Hasher& operator=(const Blake3Hasher&) = delete;

    void update(std::string_view bytes);
    // 64 lower-case hex digits of the hash of everything updated so far.
    std::string finalize_hex() const;
    // The same hash as its 32 bytes.
    std::array<std::uint8_t, 32> finalize_bytes() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// BLAKE3 of the bytes as 64 lower-case hex digits.
std::string blake3_hex(std::string_view bytes);
// BLAKE3 of the bytes as its 32 bytes.
std::array<std::uint8_t, 32> blake3_bytes(std::string_view bytes);

// SHA-256 of the bytes as 64 lower-case / upper-case hex digits.
std::string sha256_hex(std::string_view bytes);
std::string sha256_hex_upper(std::string_view bytes);

}  // namespace qm

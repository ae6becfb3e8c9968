/*
 * Feeds bytes to the BLAKE3 library and OpenSSL and returns the digests raw or as hex. The
 * one-shot BLAKE3 functions run a temporary Blake3Hasher through update and finalize, while both
 * SHA-256 functions share sha256_raw and differ just in letter case.
 */
#include "core/util/hash.h"

#include <blake3.h>
#include <openssl/sha.h>

#include "core/util/hex.h"

namespace qm {

struct Blake3Hasher::State {
    blake3_hasher hasher;
};

Blake3Hasher::Blake3Hasher() : state_(std::make_unique<State>()) {
    blake3_hasher_init(&state_->hasher);
}

// Defaulted here, where State is complete, because unique_ptr cannot delete an incomplete type.
Blake3Hasher::~Blake3Hasher() = default;

void Blake3Hasher::update(std::string_view bytes) {
    blake3_hasher_update(&state_->hasher, bytes.data(), bytes.size());
}

// Finalizing leaves the BLAKE3 state unchanged, so more updates may follow and extend the same
// input.
std::string Blake3Hasher::finalize_hex() const {
    unsigned char out[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&state_->hasher, out, sizeof out);
    return hex_lower(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

std::array<std::uint8_t, 32> Blake3Hasher::finalize_bytes() const {
    static_assert(BLAKE3_OUT_LEN == 32);
    std::array<std::uint8_t, 32> out{};
    blake3_hasher_finalize(&state_->hasher, out.data(), out.size());
    return out;
}

std::array<std::uint8_t, 32> blake3_bytes(std::string_view bytes) {
    Blake3Hasher hasher;
    hasher.update(bytes);
    return hasher.finalize_bytes();
}

std::string blake3_hex(std::string_view bytes) {
    Blake3Hasher hasher;
    hasher.update(bytes);
    return hasher.finalize_hex();
}

namespace {

std::string sha256_raw(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // The explicit size keeps zero bytes inside the digest from ending the string.
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    return hex_lower(sha256_raw(bytes));
}
std::string sha256_hex_upper(std::string_view bytes) {
    return hex_upper(sha256_raw(bytes));
}

}  // namespace qm

/*
 * BLAKE3 and SHA-256 digests are compared with known hex strings. One table of lengths and digests
 * drives both the one-shot BLAKE3 functions and the incremental hasher, with vector_input
 * rebuilding each input from its length. Further tests finalize a hasher midway and hash text that
 * contains a zero byte.
 */
#include "core/util/hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/hex.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The input of the published BLAKE3 test vectors: byte i is i % 251.
std::string vector_input(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // The pattern's period doesn't divide the block or chunk size, so neighbouring chunks
        // differ: the second chunk starts with 1024 % 251 = 20, the first with 0. Chunks hashed in
        // the wrong order would therefore change the digest.
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

struct Blake3Case {
    std::size_t length;
    std::string_view hex;
};

// Lengths around the block (64) and chunk (1024) sizes and several tree shapes.
const Blake3Case kBlake3Vectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(Blake3, MatchesThePublishedTestVectors) {
    for (const Blake3Case& c : kBlake3Vectors) {
        EXPECT_EQ(blake3_hex(vector_input(c.length)), c.hex) << "length " << c.length;
    }
    EXPECT_EQ(blake3_hex("abc"),
              "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
    // The digest's bytes are the ones the hex digits spell.
    for (const Blake3Case& c : kBlake3Vectors) {
        // The digest needs a name here, because the string_view below points into its bytes.
        const auto bytes = blake3_bytes(vector_input(c.length));
        EXPECT_EQ(
            hex_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
            c.hex)
            << "length " << c.length;
    }
}

TEST(Blake3, IncrementalUpdatesGiveTheOneShotHash) {
    for (const Blake3Case& c : kBlake3Vectors) {
        const std::string input = vector_input(c.length);
        // Pieces of uneven sizes so that updates end inside blocks and chunks.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            Blake3Hasher hasher;
            // substr cuts the last piece to what is left: 1025 bytes in pieces of 1000 become 1000
            // and 25, and the second piece crosses the chunk boundary at 1024. For length 0 the
            // loop never runs, so a hasher without updates must give the digest of empty input.
            for (std::size_t at = 0; at < input.size(); at += piece) {
                hasher.update(std::string_view(input).substr(at, piece));
            }
            EXPECT_EQ(hasher.finalize_hex(), c.hex) << c.length << " in pieces of " << piece;
        }
    }
}

// Finalizing twice must give the same digest, and adding "bc" afterwards must continue from "a"
// and end at the digest of "abc". A finalize that changed the hasher's state would break one or
// the other.
TEST(Blake3, FinalizingLeavesTheHasherUsable) {
    Blake3Hasher hasher;
    hasher.update("a");
    const std::string after_a = hasher.finalize_hex();
    EXPECT_EQ(after_a, hasher.finalize_hex());
    hasher.update("bc");
    EXPECT_EQ(hasher.finalize_hex(),
              "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(Sha256, MatchesTheFips180Examples) {
    struct Case {
        std::string_view input;
        std::string_view hex;
    };
    // The third message has 56 bytes; with the padding's marker byte and 8-byte length it needs
    // 65, one more than a block holds, so the padding spills into a second block.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input;
        // Uppercasing the expected text changes just the letters a to f, so one stored digest
        // serves both spellings.
        EXPECT_EQ(sha256_hex_upper(c.input), ascii_upper(c.hex)) << c.input;
    }
    // A million bytes are exactly 15625 blocks of 64, which leaves the padding a block of its own.
    EXPECT_EQ(sha256_hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, HashesEmbeddedZeroBytes) {
    // The explicit length keeps the bytes after the zero; without it the view would end there and
    // hold just "a".
    EXPECT_EQ(sha256_hex(std::string_view("a\0b", 3)),
              "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

}  // namespace
}  // namespace qm

/*
 * Checks the id functions from three sides: the version and variant bits of random ids, the exact
 * text of both layouts, and whether random output varies. The fixed-byte test pins the formatting
 * without the generator, so a failure there points at the formatting alone.
 */
#include "core/util/uuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace qm {
namespace {

bool is_lower_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(Uuid, NewBytesCarryVersionFourAndVariantTen) {
    for (int i = 0; i < 64; ++i) {
        const auto bytes = new_uuid_v4_bytes();
        // Random bits would pass this with a chance of 1 in 16 and the variant check with 1 in 4,
        // so a single draw would show little.
        EXPECT_EQ(bytes[6] >> 4, 4);
        EXPECT_EQ(bytes[8] & 0xC0, 0x80);
    }
}

TEST(Uuid, HexFormIs32LowerCaseDigits) {
    const std::string id = new_uuid_hex();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), is_lower_hex)) << id;
    // Each byte takes two digits, so the high half of byte 6 lands at index 12 and that of byte 8
    // at 16, where top bits 10 leave only 8, 9, a or b.
    EXPECT_EQ(id[12], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
}

TEST(Uuid, HyphenatedFormIs8_4_4_4_12) {
    const std::string id = new_uuid_hyphenated();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-') << id;
        } else {
            EXPECT_TRUE(is_lower_hex(id[i])) << id;
        }
    }
    // Two hyphens stand before the version digit and three before the variant digit, moving them
    // from 12 and 16 to 14 and 19.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

TEST(Uuid, WritesGivenBytesInOrder) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 17);  // 00 11 22 ... ff
    }
    EXPECT_EQ(uuid_to_hex(bytes), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(uuid_to_hyphenated(bytes), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(Uuid, NewIdsDiffer) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        ids.insert(new_uuid_hex());
    }
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_NE(new_uuid_hyphenated(), new_uuid_hyphenated());
}

TEST(Uuid, SystemRandomFillsTheWholeBuffer) {
    // Every byte position takes more than one value across a few fills; a buffer filled only
    // partly would keep its zeros.
    constexpr std::size_t kSize = 4096;
    std::array<std::set<std::uint8_t>, kSize> seen;
    for (int round = 0; round < 8; ++round) {
        std::array<std::uint8_t, kSize> buffer{};
        fill_system_random(buffer.data(), buffer.size());
        for (std::size_t i = 0; i < kSize; ++i) {
            seen[i].insert(buffer[i]);
        }
    }
    for (std::size_t i = 0; i < kSize; ++i) {
        // A random position holds one value through all eight rounds with a chance of 256^-7, so a
        // false failure is negligible even over 4096 positions.
        EXPECT_GT(seen[i].size(), 1u) << "byte " << i;
    }
}

}  // namespace
}  // namespace qm

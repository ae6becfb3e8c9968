/*
 * Checks which image format sniff_image_format reports from the leading bytes of short strings.
 * Each row goes through the function twice, under the default rules and under rules that refuse
 * TIFF and take a BMP by its letters, so two different expected columns show what the rules alone
 * change. A row with no expected format means the bytes must be left unrecognised, as when a
 * signature is cut short. Nothing is decoded, so the bytes after a signature are filler.
 */
#include "core/util/image/image_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {
namespace {

using Format = ImageFileFormat;
using namespace std::string_literals;

// The span borrows the characters, so the string must outlive it. Its length comes from the view,
// so NUL bytes inside a signature count.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The drawing layer takes TIFF and asks a BMP for its DIB header; the copied messenger images
// take "BM" alone and no TIFF. Each row is read under both rules.
TEST(SniffImageFormat, SignaturesUnderEachCallersRules) {
    constexpr ImageSniffRules kDrawing{};
    constexpr ImageSniffRules kMessengerFiles{.bmp = BmpSign::Letters, .tiff = false};
    // The header size starts at offset 14, low byte first: 0x28 is 40, the common info header. The
    // next string differs in that byte alone (41), which the drawing rules refuse.
    const std::string bmp_info = "BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0"s;
    const std::string bmp_odd = "BM\0\0\0\0\0\0\0\0\0\0\0\0\x29\0\0\0"s;
    struct Case {
        std::string_view name;
        std::string bytes;
        std::optional<Format> drawing;
        std::optional<Format> messenger;
    };
    const Case cases[] = {
        {"png", "\x89PNG\r\n\x1A\n....", Format::Png, Format::Png},
        {"png cut short", "\x89PNG\r\n", std::nullopt, std::nullopt},
        {"jpeg", "\xFF\xD8\xFF\xE0", Format::Jpeg, Format::Jpeg},
        {"two jpeg bytes", "\xFF\xD8", std::nullopt, std::nullopt},
        {"gif87a", "GIF87a..", Format::Gif, Format::Gif},
        {"gif89a", "GIF89a..", Format::Gif, Format::Gif},
        {"gif90a", "GIF90a..", std::nullopt, std::nullopt},
        {"webp", "RIFF\x10\0\0\0WEBP"s, Format::Webp, Format::Webp},
        {"riff of another kind", "RIFF\x10\0\0\0WAVE"s, std::nullopt, std::nullopt},
        {"webp cut short", "RIFF\x10\0\0\0WEB"s, std::nullopt, std::nullopt},
        {"tiff little endian", "II*\0...."s, Format::Tiff, std::nullopt},
        {"tiff big endian", "MM\0*...."s, Format::Tiff, std::nullopt},
        {"bmp with an info header", bmp_info, Format::Bmp, Format::Bmp},
        {"bmp with an unknown header size", bmp_odd, std::nullopt, Format::Bmp},
        {"two bmp letters", "BM", std::nullopt, Format::Bmp},
        {"svg text", "<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt, std::nullopt},
        {"plain text", "hello, world", std::nullopt, std::nullopt},
        {"nothing", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniff_image_format(as_bytes(c.bytes), kDrawing), c.drawing) << c.name;
        EXPECT_EQ(sniff_image_format(as_bytes(c.bytes), kMessengerFiles), c.messenger) << c.name;
    }
}

}  // namespace
}  // namespace qm

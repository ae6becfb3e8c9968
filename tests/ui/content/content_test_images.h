#pragma once
// Picture bytes made by hand for the content tests: headers no encoder would write.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::test {

// A PNG signature and an IHDR chunk declaring `width` x `height` RGBA pixels (8 bits, no
// interlace), one IDAT chunk holding `image_data` (the decoder reads the header up to it) and
// the end chunk: a header to read and no decodable pixels.
inline std::string png_declaring(std::uint32_t width, std::uint32_t height,
                                 std::string_view image_data) {
    const auto append_u32_be = [](std::string& out, std::uint32_t value) {
        for (const int shift : {24, 16, 8, 0})
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char c : bytes) {
            crc ^= static_cast<std::uint8_t>(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto append_chunk = [&](std::string& out, std::string_view type, std::string_view data) {
        append_u32_be(out, static_cast<std::uint32_t>(data.size()));
        std::string body(type);
        body += data;
        out += body;
        append_u32_be(out, crc32(body));
    };
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    append_u32_be(header, width);
    append_u32_be(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", image_data);
    append_chunk(png, "IEND", "");
    return png;
}

}  // namespace qm::test

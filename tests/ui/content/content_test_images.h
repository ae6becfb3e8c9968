#pragma once
// Picture bytes made by hand for the content tests: headers no encoder would write, and the
// huge or endless pictures a hostile clip may carry (too large to commit).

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

// A GIF of `frames` frames of `side` x `side` pixels (two colours; each frame's data is the
// one-pixel stream, which is all the block structure needs) with the trailer.
inline std::string gif_of(int frames, std::uint16_t side) {
    const auto append_u16_le = [](std::string& out, std::uint16_t value) {
        out.push_back(static_cast<char>(value & 0xFF));
        out.push_back(static_cast<char>(value >> 8));
    };
    std::string gif = "GIF89a";
    append_u16_le(gif, side);
    append_u16_le(gif, side);
    gif += std::string("\x80\x00\x00", 3);
    gif += std::string("\xFF\xFF\xFF\x00\x00\x00", 6);
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        gif.push_back('\x2C');
        append_u16_le(gif, 0);
        append_u16_le(gif, 0);
        append_u16_le(gif, side);
        append_u16_le(gif, side);
        gif.push_back('\x00');
        gif += std::string("\x02\x02\x44\x01\x00", 5);
    }
    gif.push_back('\x3B');
    return gif;
}

}  // namespace qm::test

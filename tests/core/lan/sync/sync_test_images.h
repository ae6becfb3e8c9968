#pragma once
// Image bytes for the phone-sync tests: real PNG and JPEG files, and PNG files shaped by hand
// (a header alone declaring any size, extra chunks, cut short) to reach each check.

#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

#include "core/util/image/thumbnail_jpeg.h"
#include "tests/support/large_png.h"

namespace qm::test {

inline void append_u32_be(std::string& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// One PNG chunk with its length and CRC.
inline std::string png_chunk(std::string_view type, std::string_view data) {
    std::string body(type);
    body += data;
    std::string out;
    append_u32_be(out, static_cast<std::uint32_t>(data.size()));
    out += body;
    append_u32_be(out,
                  static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
    return out;
}

// A PNG signature, an IHDR declaring width x height (8-bit RGBA), an IDAT holding no pixels and
// IEND: readable as a header, not decodable.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string header;
    append_u32_be(header, width);
    append_u32_be(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) +
           png_chunk("IDAT", std::string("\x78\x9c", 2)) + png_chunk("IEND", "");
}

// A real width x height PNG.
inline std::string real_png(std::uint32_t width, std::uint32_t height) {
    return two_colour_png(width, height);
}

// A real width x height JPEG (grey pixels).
inline std::string real_jpeg(std::uint32_t width, std::uint32_t height) {
    const std::string bgra(std::size_t{width} * height * 4, '\x80');
    return encode_thumbnail_jpeg(bgra, width, height).value_or(std::string());
}

}  // namespace qm::test

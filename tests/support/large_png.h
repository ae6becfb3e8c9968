#pragma once
// A large picture for the tests of the decoders, made as a real PNG file: too large to commit,
// small on disk.

#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

namespace qm::test {

// A real, decodable `width` x `height` PNG of 8-bit RGBA, as a screenshot is stored: the left
// half opaque red, the right half opaque blue. Its rows compress to almost nothing, so that a
// picture of 8192 x 8192 pixels (256 MiB once decoded) is a file of well under a megabyte; the
// rows are compressed one by one, so that making it takes no more memory than the file.
inline std::string two_colour_png(std::uint32_t width, std::uint32_t height) {
    const auto append_u32_be = [](std::string& out, std::uint32_t value) {
        for (const int shift : {24, 16, 8, 0})
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    const auto append_chunk = [&](std::string& out, std::string_view type, std::string_view data) {
        append_u32_be(out, static_cast<std::uint32_t>(data.size()));
        std::string body(type);
        body += data;
        out += body;
        append_u32_be(
            out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
    };
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    append_u32_be(header, width);
    append_u32_be(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
    append_chunk(png, "IHDR", header);
    // Each row: filter 0, then red pixels up to the middle and blue ones from it.
    std::string row(1 + std::size_t{width} * 4, '\0');
    for (std::uint32_t x = 0; x < width; ++x) {
        const bool blue = x >= width / 2;
        row[1 + x * 4] = static_cast<char>(blue ? 0x00 : 0xFF);
        row[1 + x * 4 + 2] = static_cast<char>(blue ? 0xFF : 0x00);
        row[1 + x * 4 + 3] = static_cast<char>(0xFF);
    }
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string data;
    char buffer[1 << 16];
    const auto pump = [&](int flush) {
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            data.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = static_cast<uInt>(row.size());
        pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateEnd(&stream);
    append_chunk(png, "IDAT", data);
    append_chunk(png, "IEND", "");
    return png;
}

}  // namespace qm::test

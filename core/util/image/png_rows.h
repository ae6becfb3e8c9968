#pragma once
// PNG decoded row by row into 8-bit RGBA without holding the picture: the compressed stream is
// inflated in one piece (libdeflate, about twice as fast as zlib), then each row is unfiltered
// against the one above and handed to the caller, so a caller that scales while it reads keeps
// only its own smaller picture. The rows are the pixels Qt's PNG reader gives once converted to
// RGBA8888 (16-bit samples rounded as Qt rounds them). Only a well-formed file is read here:
// anything this reader does not cover or finds amiss (an interlaced picture, a bad checksum, a
// truncated stream, an unknown critical chunk, a palette index past the palette) is reported as
// not taken, and the caller reads the file with Qt's reader as before, so broken files keep the
// errors and partial pictures they always had.

#include <cstdint>
#include <functional>
#include <string_view>

namespace qm {

// The header of a PNG this reader takes: its size and the bytes one row of its pixels takes as
// Qt's reader holds them before the RGBA conversion (4 a pixel for 8-bit samples, 8 for 16-bit).
struct PngRowsHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t qt_bytes_per_pixel = 4;
    bool palette = false;  // indexed colours, which Qt holds as an 8-bit indexed picture
};

// What the caller is told: the header, once, before any row; then each row top first, `width`
// x 4 bytes R, G, B, A (alpha not premultiplied), lent for the length of the call. The header
// callback answers false to stop before any pixel is inflated (a size over the caller's limits).
struct PngRowSink {
    std::function<bool(const PngRowsHeader&)> header;
    std::function<void(const std::uint8_t* rgba)> row;
};

enum class PngRowsResult : std::uint8_t {
    Decoded,   // every row was handed over
    Stopped,   // the header callback said no; no row was handed over
    NotTaken,  // not a file this reader takes (rows may have been handed over already)
};

// Reads `bytes` as a PNG's first (default) image.
PngRowsResult read_png_rows(std::string_view bytes, const PngRowSink& sink);

}  // namespace qm

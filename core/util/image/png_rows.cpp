#include "core/util/image/png_rows.h"

#include <libdeflate.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

namespace qm {
namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
// Pictures whose inflated rows take less than this are unfiltered and converted on one thread:
// a second one would cost more to start than it saves.
constexpr std::size_t kSplitBytes = std::size_t{4} << 20;

std::uint32_t read_be32(const unsigned char* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

std::uint16_t read_be16(const unsigned char* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// Qt's rounding of a 16-bit sample to 8 bits (QRgba64's div_257).
std::uint8_t eight_of(std::uint32_t sample) {
    return static_cast<std::uint8_t>((sample - (sample >> 8) + 0x80) >> 8);
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t color_type = 0;
    std::uint32_t channels = 0;
    std::size_t row_bytes = 0;    // without the filter byte
    std::size_t pixel_bytes = 0;  // the filters' step, at least 1
};

// The chunks that shape the pixels, gathered before the rows are read.
struct Parsed {
    Header header;
    std::array<std::array<std::uint8_t, 4>, 256> palette{};
    std::size_t palette_size = 0;
    // tRNS of a grey or colour picture: the sample values that read as transparent.
    std::optional<std::array<std::uint16_t, 3>> transparent;
    // The compressed stream: one IDAT's data in place, or several joined.
    std::string_view single;
    std::string joined;

    std::string_view stream() const { return joined.empty() ? single : joined; }
};

bool valid_depth(std::uint8_t color_type, std::uint8_t depth) {
    switch (color_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

std::uint32_t channels_of(std::uint8_t color_type) {
    switch (color_type) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

bool is_critical(const unsigned char* type) {
    return (type[0] & 0x20) == 0;
}

bool type_is(const unsigned char* type, std::string_view name) {
    return std::memcmp(type, name.data(), 4) == 0;
}

// Walks the chunks up to IEND, checking what libpng would refuse or warn about; none when the
// file is not one this reader takes.
std::optional<Parsed> parse(std::string_view bytes) {
    if (bytes.size() < kSignature.size() || bytes.substr(0, kSignature.size()) != kSignature)
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = kSignature.size();
    Parsed parsed;
    bool seen_header = false;
    bool seen_palette = false;
    bool seen_transparency = false;
    bool in_data = false;
    bool data_done = false;
    std::vector<std::string_view> pieces;
    std::array<std::uint8_t, 256> palette_alpha;
    palette_alpha.fill(255);
    std::size_t alpha_count = 0;
    while (true) {
        if (size - at < 12)
            return std::nullopt;
        const std::uint32_t length = read_be32(data + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12)
            return std::nullopt;
        const unsigned char* type = data + at + 4;
        const unsigned char* body = data + at + 8;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = type[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return std::nullopt;
        }
        const std::uint32_t crc = read_be32(body + length);
        if (libdeflate_crc32(0, type, std::size_t{length} + 4) != crc)
            return std::nullopt;
        at += std::size_t{length} + 12;
        if (!seen_header && !type_is(type, "IHDR"))
            return std::nullopt;
        if (in_data && !type_is(type, "IDAT")) {
            in_data = false;
            data_done = true;
        }
        if (type_is(type, "IHDR")) {
            if (seen_header || length != 13)
                return std::nullopt;
            seen_header = true;
            Header& h = parsed.header;
            h.width = read_be32(body);
            h.height = read_be32(body + 4);
            h.depth = body[8];
            h.color_type = body[9];
            // Compression and filter method 0; an interlaced picture is left to Qt's reader.
            if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu ||
                !valid_depth(h.color_type, h.depth) || body[10] != 0 || body[11] != 0 ||
                body[12] != 0)
                return std::nullopt;
            h.channels = channels_of(h.color_type);
            const std::uint64_t bits = std::uint64_t{h.width} * h.channels * h.depth;
            h.row_bytes = static_cast<std::size_t>((bits + 7) / 8);
            h.pixel_bytes = std::max<std::size_t>(1, h.channels * h.depth / 8);
        } else if (type_is(type, "PLTE")) {
            const std::uint8_t color_type = parsed.header.color_type;
            if (seen_palette || in_data || data_done || seen_transparency || length == 0 ||
                length % 3 != 0 || length / 3 > 256 || color_type == 0 || color_type == 4)
                return std::nullopt;
            seen_palette = true;
            if (color_type == 3 && length / 3 > (std::size_t{1} << parsed.header.depth))
                return std::nullopt;
            parsed.palette_size = length / 3;
            for (std::size_t i = 0; i < parsed.palette_size; ++i) {
                parsed.palette[i] = {body[i * 3], body[i * 3 + 1], body[i * 3 + 2], 255};
            }
        } else if (type_is(type, "tRNS")) {
            const Header& h = parsed.header;
            if (seen_transparency || in_data || data_done || h.color_type == 4 ||
                h.color_type == 6)
                return std::nullopt;
            seen_transparency = true;
            // Qt's reader lays out 16-bit grey and colour pictures with a transparent colour
            // in a form of its own: they stay with it.
            if (h.depth == 16)
                return std::nullopt;
            const std::uint32_t most = (std::uint32_t{1} << h.depth) - 1;
            if (h.color_type == 3) {
                if (!seen_palette || length == 0 || length > parsed.palette_size)
                    return std::nullopt;
                alpha_count = length;
                for (std::size_t i = 0; i < length; ++i)
                    palette_alpha[i] = body[i];
            } else if (h.color_type == 0) {
                if (length != 2 || read_be16(body) > most)
                    return std::nullopt;
                parsed.transparent = std::array<std::uint16_t, 3>{read_be16(body), 0, 0};
            } else {
                if (length != 6)
                    return std::nullopt;
                std::array<std::uint16_t, 3> key{read_be16(body), read_be16(body + 2),
                                                 read_be16(body + 4)};
                for (const std::uint16_t sample : key) {
                    if (sample > most)
                        return std::nullopt;
                }
                parsed.transparent = key;
            }
        } else if (type_is(type, "IDAT")) {
            if (data_done || (parsed.header.color_type == 3 && !seen_palette))
                return std::nullopt;
            in_data = true;
            if (length > 0)
                pieces.emplace_back(reinterpret_cast<const char*>(body), length);
        } else if (type_is(type, "IEND")) {
            if (length != 0 || pieces.empty())
                return std::nullopt;
            break;
        } else if (is_critical(type) || type_is(type, "eXIf")) {
            // An unknown critical chunk is an error to libpng; an orientation tag is one Qt's
            // reader may act on.
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < alpha_count; ++i)
        parsed.palette[i][3] = palette_alpha[i];
    if (pieces.size() == 1) {
        parsed.single = pieces.front();
    } else {
        std::size_t total = 0;
        for (const std::string_view piece : pieces)
            total += piece.size();
        parsed.joined.reserve(total);
        for (const std::string_view piece : pieces)
            parsed.joined.append(piece);
    }
    return parsed;
}

// The Up filter undone; the rows never overlap, so the loop runs on whole vectors.
void add_above(std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
               std::size_t length) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= length; i += 16) {
        const __m128i sum =
            _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
    }
#endif
    for (; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
}

#if defined(__SSE2__)
// The Paeth filter undone one pixel of `Step` bytes at a time in 16-bit lanes; ties go to the
// left, then to the one above, as the filter defines.
template <std::size_t Step>
void paeth_sse2(std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi16(-1);
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i left = zero;
    __m128i corner = zero;
    for (std::size_t i = 0; i < length; i += Step) {
        std::uint32_t raw_above = 0;
        std::uint32_t raw_row = 0;
        std::memcpy(&raw_above, above + i, Step);
        std::memcpy(&raw_row, row + i, Step);
        const __m128i up = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw_above)), zero);
        const __m128i delta = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw_row)), zero);
        __m128i pa = _mm_sub_epi16(up, corner);
        __m128i pb = _mm_sub_epi16(left, corner);
        __m128i pc = _mm_add_epi16(pa, pb);
        pa = _mm_max_epi16(pa, _mm_sub_epi16(zero, pa));
        pb = _mm_max_epi16(pb, _mm_sub_epi16(zero, pb));
        pc = _mm_max_epi16(pc, _mm_sub_epi16(zero, pc));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i take_left = _mm_cmpeq_epi16(pa, smallest);
        const __m128i take_up = _mm_andnot_si128(take_left, _mm_cmpeq_epi16(pb, smallest));
        const __m128i take_corner = _mm_andnot_si128(_mm_or_si128(take_left, take_up), all);
        const __m128i predicted = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(take_left, left), _mm_and_si128(take_up, up)),
            _mm_and_si128(take_corner, corner));
        const __m128i value = _mm_and_si128(_mm_add_epi16(predicted, delta), low);
        const auto packed =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
        std::memcpy(row + i, &packed, Step);
        left = value;
        corner = up;
    }
}

// The same with the SSSE3 and SSE4.1 instructions where the processor has them: absolute values
// and blends of one instruction each and the sum taken in bytes (the high byte of each lane
// stays zero), so the chain from one pixel to the next is about half as long.
template <std::size_t Step>
__attribute__((target("sse4.1"))) void paeth_sse41(std::uint8_t* row, const std::uint8_t* above,
                                                   std::size_t length) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;
    __m128i corner = zero;
    for (std::size_t i = 0; i < length; i += Step) {
        std::uint32_t raw_above = 0;
        std::uint32_t raw_row = 0;
        std::memcpy(&raw_above, above + i, Step);
        std::memcpy(&raw_row, row + i, Step);
        const __m128i up = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(raw_above)));
        const __m128i delta = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(raw_row)));
        const __m128i up_less_corner = _mm_sub_epi16(up, corner);
        const __m128i pa = _mm_abs_epi16(up_less_corner);
        const __m128i left_less_corner = _mm_sub_epi16(left, corner);
        const __m128i pb = _mm_abs_epi16(left_less_corner);
        const __m128i pc = _mm_abs_epi16(_mm_add_epi16(up_less_corner, left_less_corner));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i not_left = _mm_blendv_epi8(corner, up, _mm_cmpeq_epi16(pb, smallest));
        const __m128i predicted = _mm_blendv_epi8(not_left, left, _mm_cmpeq_epi16(pa, smallest));
        const __m128i value = _mm_add_epi8(predicted, delta);
        const auto packed =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
        std::memcpy(row + i, &packed, Step);
        left = value;
        corner = up;
    }
}

bool has_sse41() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}

// The Paeth filter undone on two rows at once, the second one pixel behind the first: the
// second row's pixel above is the first row's pixel just finished, so the two dependency
// chains run side by side in the low and high lanes of one register.
template <std::size_t Step>
void paeth_pair_sse2(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* above,
                     std::size_t length) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi16(-1);
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i low_half = _mm_set_epi32(0, 0, -1, -1);
    __m128i left = zero;
    __m128i corner = zero;
    const std::size_t pixels = length / Step;
    for (std::size_t k = 0; k <= pixels; ++k) {
        std::uint32_t raw_above = 0;
        std::uint32_t raw_first = 0;
        std::uint32_t raw_second = 0;
        if (k < pixels) {
            std::memcpy(&raw_above, above + k * Step, Step);
            std::memcpy(&raw_first, first + k * Step, Step);
        }
        if (k > 0)
            std::memcpy(&raw_second, second + (k - 1) * Step, Step);
        const __m128i up = _mm_unpacklo_epi64(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw_above)), zero), left);
        const __m128i delta = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(raw_first)),
                               _mm_cvtsi32_si128(static_cast<int>(raw_second))),
            zero);
        __m128i pa = _mm_sub_epi16(up, corner);
        __m128i pb = _mm_sub_epi16(left, corner);
        __m128i pc = _mm_add_epi16(pa, pb);
        pa = _mm_max_epi16(pa, _mm_sub_epi16(zero, pa));
        pb = _mm_max_epi16(pb, _mm_sub_epi16(zero, pb));
        pc = _mm_max_epi16(pc, _mm_sub_epi16(zero, pc));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i take_left = _mm_cmpeq_epi16(pa, smallest);
        const __m128i take_up = _mm_andnot_si128(take_left, _mm_cmpeq_epi16(pb, smallest));
        const __m128i take_corner = _mm_andnot_si128(_mm_or_si128(take_left, take_up), all);
        const __m128i predicted = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(take_left, left), _mm_and_si128(take_up, up)),
            _mm_and_si128(take_corner, corner));
        const __m128i value = _mm_and_si128(_mm_add_epi16(predicted, delta), low);
        const __m128i packed = _mm_packus_epi16(value, zero);
        if (k < pixels) {
            const auto out = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
            std::memcpy(first + k * Step, &out, Step);
        }
        if (k > 0) {
            const auto out =
                static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
            std::memcpy(second + (k - 1) * Step, &out, Step);
        }
        left = value;
        corner = up;
        if (k == 0) {
            // The second row starts at its first pixel: nothing to its left or above-left.
            left = _mm_and_si128(left, low_half);
            corner = _mm_and_si128(corner, low_half);
        }
    }
}

// Two Paeth rows with up to kMostUpsBetween Up rows between them undone in one pass, the second
// Paeth row one pixel behind the first: each Up row's pixel is the first row's pixel just
// finished plus its own byte, so the second Paeth row's pixel above is ready one step later and
// the two Paeth dependency chains run side by side in the low and high lanes of one register.
// Adaptive encoders often put an Up row between two Paeth rows, which the pairing of adjacent
// Paeth rows alone leaves one chain at a time.
constexpr std::size_t kMostUpsBetween = 4;

template <std::size_t Step>
__attribute__((target("sse4.1"))) void paeth_pair_sse41(std::uint8_t* first,
                                                        std::span<std::uint8_t* const> ups,
                                                        std::uint8_t* second,
                                                        const std::uint8_t* above,
                                                        std::size_t length) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low_half = _mm_set_epi32(0, 0, -1, -1);
    __m128i left = zero;
    __m128i corner = zero;
    // The pixel above the second row's next one: the last Up row's pixel, or the first row's.
    __m128i second_above = zero;
    const std::size_t pixels = length / Step;
    for (std::size_t k = 0; k <= pixels; ++k) {
        std::uint32_t raw_above = 0;
        std::uint32_t raw_first = 0;
        std::uint32_t raw_second = 0;
        if (k < pixels) {
            std::memcpy(&raw_above, above + k * Step, Step);
            std::memcpy(&raw_first, first + k * Step, Step);
        }
        if (k > 0)
            std::memcpy(&raw_second, second + (k - 1) * Step, Step);
        const __m128i up = _mm_unpacklo_epi64(
            _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(raw_above))), second_above);
        const __m128i delta =
            _mm_cvtepu8_epi16(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(raw_first)),
                                                 _mm_cvtsi32_si128(static_cast<int>(raw_second))));
        const __m128i up_less_corner = _mm_sub_epi16(up, corner);
        const __m128i pa = _mm_abs_epi16(up_less_corner);
        const __m128i left_less_corner = _mm_sub_epi16(left, corner);
        const __m128i pb = _mm_abs_epi16(left_less_corner);
        const __m128i pc = _mm_abs_epi16(_mm_add_epi16(up_less_corner, left_less_corner));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i not_left = _mm_blendv_epi8(corner, up, _mm_cmpeq_epi16(pb, smallest));
        const __m128i predicted = _mm_blendv_epi8(not_left, left, _mm_cmpeq_epi16(pa, smallest));
        const __m128i value = _mm_add_epi8(predicted, delta);
        const __m128i packed = _mm_packus_epi16(value, zero);
        if (k < pixels) {
            const auto out = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
            std::memcpy(first + k * Step, &out, Step);
            __m128i chained = value;
            for (std::uint8_t* row : ups) {
                std::uint32_t raw_up = 0;
                std::memcpy(&raw_up, row + k * Step, Step);
                chained = _mm_add_epi8(
                    chained, _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(raw_up))));
                const auto up_out =
                    static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(chained, zero)));
                std::memcpy(row + k * Step, &up_out, Step);
            }
            second_above = chained;
        }
        if (k > 0) {
            const auto out =
                static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
            std::memcpy(second + (k - 1) * Step, &out, Step);
        }
        left = value;
        corner = up;
        if (k == 0) {
            // The second row starts at its first pixel: nothing to its left or above-left.
            left = _mm_and_si128(left, low_half);
            corner = _mm_and_si128(corner, low_half);
        }
    }
}
#endif

// Undoes one row's filter in place; `above` is the previous row already unfiltered (all zero
// for the first row). False for an unknown filter type.
bool unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above,
              std::size_t length, std::size_t step) {
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (std::size_t i = step; i < length; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
            return true;
        case 2:
            add_above(row, above, length);
            return true;
        case 3:
            for (std::size_t i = 0; i < std::min(step, length); ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
            for (std::size_t i = step; i < length; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - step] + above[i]) >> 1));
            return true;
        case 4:
            break;
        default:
            return false;
    }
#if defined(__SSE2__)
    if (step == 4 && length % 4 == 0) {
        if (has_sse41())
            paeth_sse41<4>(row, above, length);
        else
            paeth_sse2<4>(row, above, length);
        return true;
    }
    if (step == 3 && length % 3 == 0) {
        if (has_sse41())
            paeth_sse41<3>(row, above, length);
        else
            paeth_sse2<3>(row, above, length);
        return true;
    }
#endif
    for (std::size_t i = 0; i < length; ++i) {
        const int a = i >= step ? row[i - step] : 0;
        const int b = above[i];
        const int c = i >= step ? above[i - step] : 0;
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[i] = static_cast<std::uint8_t>(row[i] + predicted);
    }
    return true;
}

// One unfiltered row as RGBA8 as Qt's reader and its conversion give it; false when a palette
// index is past the palette.
bool to_rgba(const Parsed& parsed, const std::uint8_t* in, std::uint8_t* out) {
    const Header& h = parsed.header;
    const std::uint32_t width = h.width;
    const auto& key = parsed.transparent;
    switch (h.color_type) {
        case 6:
            for (std::uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = eight_of(read_be16(in + x * 8 + c * 2));
            }
            return true;
        case 2:
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint16_t s[3];
                if (h.depth == 8) {
                    s[0] = in[x * 3];
                    s[1] = in[x * 3 + 1];
                    s[2] = in[x * 3 + 2];
                    out[x * 4] = in[x * 3];
                    out[x * 4 + 1] = in[x * 3 + 1];
                    out[x * 4 + 2] = in[x * 3 + 2];
                } else {
                    for (int c = 0; c < 3; ++c) {
                        s[c] = read_be16(in + x * 6 + c * 2);
                        out[x * 4 + c] = eight_of(s[c]);
                    }
                }
                out[x * 4 + 3] =
                    key && s[0] == (*key)[0] && s[1] == (*key)[1] && s[2] == (*key)[2] ? 0 : 255;
            }
            return true;
        case 4:
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t grey;
                std::uint8_t alpha;
                if (h.depth == 8) {
                    grey = in[x * 2];
                    alpha = in[x * 2 + 1];
                } else {
                    grey = eight_of(read_be16(in + x * 4));
                    alpha = eight_of(read_be16(in + x * 4 + 2));
                }
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = grey;
                out[x * 4 + 3] = alpha;
            }
            return true;
        case 0: {
            const std::uint32_t most = (std::uint32_t{1} << h.depth) - 1;
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint32_t sample;
                std::uint8_t grey;
                if (h.depth == 16) {
                    sample = read_be16(in + x * 2);
                    grey = eight_of(sample);
                } else if (h.depth == 8) {
                    sample = in[x];
                    grey = static_cast<std::uint8_t>(sample);
                } else {
                    const std::uint32_t bit = x * h.depth;
                    sample = (in[bit / 8] >> (8 - h.depth - bit % 8)) & most;
                    grey = static_cast<std::uint8_t>(sample * 255 / most);
                }
                if (key && sample == (*key)[0]) {
                    // Qt's colour table of a 2- or 4-bit grey picture has transparent black for
                    // the transparent grey; at 1 bit and from 8 bits on the grey keeps its value.
                    if (h.depth == 2 || h.depth == 4)
                        grey = 0;
                    out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = grey;
                    out[x * 4 + 3] = 0;
                    continue;
                }
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = grey;
                out[x * 4 + 3] = 255;
            }
            return true;
        }
        case 3: {
            const std::uint32_t most = (std::uint32_t{1} << h.depth) - 1;
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint32_t index;
                if (h.depth == 8) {
                    index = in[x];
                } else {
                    const std::uint32_t bit = x * h.depth;
                    index = (in[bit / 8] >> (8 - h.depth - bit % 8)) & most;
                }
                if (index >= parsed.palette_size)
                    return false;
                std::memcpy(out + x * 4, parsed.palette[index].data(), 4);
            }
            return true;
        }
        default:
            return false;
    }
}

// The inflated rows, mapped for the one decode and unmapped after it, so a large picture leaves
// no memory behind. Large mappings ask for huge pages: a 48 MB stream then takes two dozen page
// faults instead of twelve thousand, which otherwise cost as much as the inflate itself.
class InflatedRows {
public:
    explicit InflatedRows(std::size_t bytes) {
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        if (bytes < kHuge) {
            small_.reset(new (std::nothrow) std::uint8_t[bytes]);
            data_ = small_.get();
            return;
        }
        if (bytes > SIZE_MAX - 2 * kHuge)
            return;
        size_ = (bytes + kHuge - 1) / kHuge * kHuge + kHuge;
        void* mapped =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        mapping_ = mapped;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        data_ = reinterpret_cast<std::uint8_t*>((start + kHuge - 1) / kHuge * kHuge);
        ::madvise(data_, size_ - (reinterpret_cast<std::uintptr_t>(data_) - start),
                  MADV_HUGEPAGE);
    }
    ~InflatedRows() {
        if (mapping_ != nullptr)
            ::munmap(mapping_, size_);
    }
    InflatedRows(const InflatedRows&) = delete;
    InflatedRows& operator=(const InflatedRows&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    std::uint8_t* get() const { return data_; }

    // Faults the mapping in, 2 MiB at a time, until `published` holds `stop`: run on a second
    // thread while the inflate writes, the kernel's zeroing of the pages happens beside the
    // inflate instead of inside its page faults. Pages already written are left as they are.
    void prefault(const std::atomic<std::uint32_t>& published, std::uint32_t stop) const {
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        if (mapping_ == nullptr)
            return;
        const std::size_t usable = size_ - (reinterpret_cast<std::uintptr_t>(data_) -
                                            reinterpret_cast<std::uintptr_t>(mapping_));
        for (std::size_t at = 0; at < usable; at += kHuge) {
            if (published.load(std::memory_order_relaxed) == stop)
                return;
            if (::madvise(data_ + at, std::min(kHuge, usable - at), MADV_POPULATE_WRITE) != 0)
                return;
        }
    }

private:
    std::unique_ptr<std::uint8_t[]> small_;
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
    std::uint8_t* data_ = nullptr;
};

}  // namespace

PngRowsResult read_png_rows(std::string_view bytes, const PngRowSink& sink) {
    std::optional<Parsed> parsed = parse(bytes);
    if (!parsed)
        return PngRowsResult::NotTaken;
    const Header& h = parsed->header;
    const PngRowsHeader announced{h.width, h.height, h.depth == 16 ? 8u : 4u, h.color_type == 3};
    if (!sink.header(announced))
        return PngRowsResult::Stopped;
    const std::size_t stride = h.row_bytes + 1;
    if (stride > SIZE_MAX / h.height)
        return PngRowsResult::NotTaken;
    const std::size_t total = stride * h.height;
    InflatedRows rows(total);
    if (!rows)
        return PngRowsResult::NotTaken;
    const std::vector<std::uint8_t> zero_row(h.row_bytes, 0);
    std::vector<std::uint8_t> rgba(std::size_t{h.width} * 4);
    // Unfilters row y, or, when row y is a Paeth row of whole 3- or 4-byte pixels, it and the
    // next Paeth row together with the Up rows between (paeth_pair_sse41; without SSE4.1 only
    // an adjacent pair); the number of rows done.
    const auto unfilter_rows = [&](std::uint32_t y) -> std::uint32_t {
        std::uint8_t* row = rows.get() + std::size_t{y} * stride;
        const std::uint8_t* above = y == 0 ? zero_row.data() : row - stride + 1;
#if defined(__SSE2__)
        if (row[0] == 4 && has_sse41() && (h.pixel_bytes == 3 || h.pixel_bytes == 4) &&
            h.row_bytes % h.pixel_bytes == 0) {
            std::array<std::uint8_t*, kMostUpsBetween> ups{};
            std::size_t count = 0;
            std::uint32_t next = y + 1;
            while (count < ups.size() && next < h.height && row[(next - y) * stride] == 2) {
                ups[count++] = row + (next - y) * stride + 1;
                ++next;
            }
            if (next < h.height && row[(next - y) * stride] == 4) {
                std::uint8_t* second = row + (next - y) * stride + 1;
                const std::span<std::uint8_t* const> between(ups.data(), count);
                if (h.pixel_bytes == 4)
                    paeth_pair_sse41<4>(row + 1, between, second, above, h.row_bytes);
                else
                    paeth_pair_sse41<3>(row + 1, between, second, above, h.row_bytes);
                return next - y + 1;
            }
        }
        if (row[0] == 4 && y + 1 < h.height && row[stride] == 4 &&
            h.row_bytes % h.pixel_bytes == 0) {
            if (h.pixel_bytes == 4) {
                paeth_pair_sse2<4>(row + 1, row + stride + 1, above, h.row_bytes);
                return 2;
            }
            if (h.pixel_bytes == 3) {
                paeth_pair_sse2<3>(row + 1, row + stride + 1, above, h.row_bytes);
                return 2;
            }
        }
#endif
        unfilter(row[0], row + 1, above, h.row_bytes, h.pixel_bytes);
        return 1;
    };
    // Row y as RGBA8: 8-bit RGBA rows are lent as they lie; none for a bad palette index.
    const bool already_rgba = h.color_type == 6 && h.depth == 8;
    const auto convert_row = [&](std::uint32_t y) -> const std::uint8_t* {
        const std::uint8_t* row = rows.get() + std::size_t{y} * stride + 1;
        if (already_rgba)
            return row;
        return to_rgba(*parsed, row, rgba.data()) ? rgba.data() : nullptr;
    };
    // Inflates the stream into the rows and checks every filter type before any row is handed
    // over.
    const auto inflate = [&] {
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        if (inflater == nullptr)
            return false;
        std::size_t written = 0;
        const libdeflate_result inflated =
            libdeflate_zlib_decompress(inflater, parsed->stream().data(), parsed->stream().size(),
                                       rows.get(), total, &written);
        libdeflate_free_decompressor(inflater);
        if (inflated != LIBDEFLATE_SUCCESS || written != total)
            return false;
        for (std::uint32_t y = 0; y < h.height; ++y) {
            if (rows.get()[std::size_t{y} * stride] > 4)
                return false;
        }
        return true;
    };

    if (total < kSplitBytes) {
        if (!inflate())
            return PngRowsResult::NotTaken;
        for (std::uint32_t y = 0; y < h.height; y += unfilter_rows(y)) {
        }
        for (std::uint32_t y = 0; y < h.height; ++y) {
            const std::uint8_t* converted = convert_row(y);
            if (converted == nullptr)
                return PngRowsResult::NotTaken;
            sink.row(converted);
        }
        return PngRowsResult::Decoded;
    }
    // Two threads: this one inflates, then unfilters row after row in place (each row needs the
    // one above finished); the helper first faults the rows' pages in while the inflate runs,
    // then converts each finished row and hands it to the sink, behind the unfiltering. The
    // count of unfiltered rows is what it waits on; kAbandoned tells it to stop.
    constexpr std::uint32_t kAbandoned = UINT32_MAX;
    std::atomic<std::uint32_t> unfiltered{0};
    std::atomic<bool> bad_index{false};
    std::thread converter([&] {
        rows.prefault(unfiltered, kAbandoned);
        std::uint32_t ready = 0;
        for (std::uint32_t y = 0; y < h.height; ++y) {
            while (ready <= y) {
                ready = unfiltered.load(std::memory_order_acquire);
                if (ready == kAbandoned)
                    return;
                if (ready <= y)
                    unfiltered.wait(ready, std::memory_order_acquire);
            }
            const std::uint8_t* converted = convert_row(y);
            if (converted == nullptr) {
                bad_index.store(true, std::memory_order_relaxed);
                return;
            }
            sink.row(converted);
        }
    });
    if (!inflate()) {
        unfiltered.store(kAbandoned, std::memory_order_release);
        unfiltered.notify_one();
        converter.join();
        return PngRowsResult::NotTaken;
    }
    // The count is published about every 64 KiB of rows, so the helper is woken a few hundred
    // times, not once a row.
    const std::size_t batch = std::size_t{64} << 10;
    std::size_t since = 0;
    for (std::uint32_t y = 0; y < h.height;) {
        const std::uint32_t done = unfilter_rows(y);
        y += done;
        since += done * stride;
        if (since >= batch || y == h.height) {
            since = 0;
            unfiltered.store(y, std::memory_order_release);
            unfiltered.notify_one();
        }
        if (bad_index.load(std::memory_order_relaxed))
            break;
    }
    converter.join();
    return bad_index.load() ? PngRowsResult::NotTaken : PngRowsResult::Decoded;
}

}  // namespace qm

#include "core/util/image/box_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace qm {

BoxRowSums::BoxRowSums(std::uint32_t source_width, std::uint32_t source_height,
                       std::uint32_t width, std::uint32_t height)
    : source_height_(source_height),
      width_(width),
      height_(height),
      column_start_(std::size_t{width} + 1, source_width) {
    // Source column x goes to target column x * width / source_width, which never falls as x
    // grows: each target column takes one run of source columns.
    for (std::uint32_t x = source_width; x-- > 0;)
        column_start_[static_cast<std::size_t>(std::uint64_t{x} * width / source_width)] = x;
    for (std::uint32_t x = 0; x < width; ++x)
        longest_run_ = std::max(longest_run_, column_run(x));
    // The most source pixels one target pixel takes: the longest column run times the most rows
    // that share a target row. 32-bit sums hold up to 66,051 pixels of 255 x 255.
    narrow_ = std::uint64_t{longest_run_} * (source_height / height + 1) <= 66'051;
    if (narrow_)
        narrow_sums_.assign(std::size_t{width} * 4, 0);
    else
        sums_.assign(std::size_t{width} * 4, 0);
}

bool BoxRowSums::next_row_moves_on() const {
    return rows_in_target_ > 0 &&
           static_cast<std::uint32_t>(std::uint64_t{next_row_} * height_ / source_height_) !=
               target_row_;
}

void BoxRowSums::add_row(const std::uint8_t* in) {
    target_row_ = static_cast<std::uint32_t>(std::uint64_t{next_row_++} * height_ / source_height_);
    ++rows_in_target_;
    if (narrow_) {
        std::uint32_t* sums = narrow_sums_.data();
#if defined(__SSE2__)
        // One multiply and one add of four lanes a source pixel.
        const __m128i zero = _mm_setzero_si128();
        const __m128i colour_lanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
        const __m128i alpha_one = _mm_set_epi16(0, 0, 0, 0, 1, 0, 0, 0);
        for (std::uint32_t x = 0; x < width_; ++x) {
            __m128i total = zero;
            for (std::uint32_t from = column_start_[x]; from < column_start_[x + 1]; ++from) {
                std::uint32_t raw;
                std::memcpy(&raw, in + std::size_t{from} * 4, 4);
                const __m128i pixel =
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw)), zero);
                const __m128i alpha = _mm_shufflelo_epi16(pixel, _MM_SHUFFLE(3, 3, 3, 3));
                const __m128i factor = _mm_or_si128(_mm_and_si128(alpha, colour_lanes), alpha_one);
                // Each product is at most 255 x 255, so the low 16 bits hold all of it.
                total =
                    _mm_add_epi32(total, _mm_unpacklo_epi16(_mm_mullo_epi16(pixel, factor), zero));
            }
            __m128i* slot = reinterpret_cast<__m128i*>(sums + std::size_t{x} * 4);
            _mm_storeu_si128(slot, _mm_add_epi32(_mm_loadu_si128(slot), total));
        }
#else
        for (std::uint32_t x = 0; x < width_; ++x) {
            std::uint32_t* s = sums + std::size_t{x} * 4;
            for (std::uint32_t from = column_start_[x]; from < column_start_[x + 1]; ++from) {
                const std::uint8_t* pixel = in + std::size_t{from} * 4;
                const std::uint32_t alpha = pixel[3];
                s[0] += pixel[0] * alpha;
                s[1] += pixel[1] * alpha;
                s[2] += pixel[2] * alpha;
                s[3] += alpha;
            }
        }
#endif
        return;
    }
    for (std::uint32_t x = 0; x < width_; ++x) {
        std::uint64_t red = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
        std::uint64_t alpha_sum = 0;
        for (std::uint32_t from = column_start_[x]; from < column_start_[x + 1]; ++from) {
            const std::uint8_t* pixel = in + std::size_t{from} * 4;
            const std::uint32_t alpha = pixel[3];
            red += pixel[0] * alpha;
            green += pixel[1] * alpha;
            blue += pixel[2] * alpha;
            alpha_sum += alpha;
        }
        std::uint64_t* s = sums_.data() + std::size_t{x} * 4;
        s[0] += red;
        s[1] += green;
        s[2] += blue;
        s[3] += alpha_sum;
    }
}

void BoxRowSums::clear() {
    std::fill(narrow_sums_.begin(), narrow_sums_.end(), 0);
    std::fill(sums_.begin(), sums_.end(), 0);
    rows_in_target_ = 0;
}

}  // namespace qm

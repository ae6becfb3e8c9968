#pragma once
// Box averaging of a picture whose rows come in one by one, top first: each source pixel adds
// to the one target pixel it falls in, its colour weighted by its alpha (so a transparent
// pixel's colour does not bleed), and a finished target row is taken as sums, so the source is
// never held whole. What the sums become (straight or flattened onto a background, rounded how)
// is the caller's.

#include <cstdint>
#include <vector>

namespace qm {

class BoxRowSums {
public:
    // A source of `source_width` x `source_height` averaged into `width` x `height`, neither
    // larger than the source's side nor 0.
    BoxRowSums(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width,
               std::uint32_t height);

    // Whether the next source row falls in a later target row than the rows added since the
    // last take: the caller takes that row first.
    bool next_row_moves_on() const;
    // One source row: source_width x 4 bytes R, G, B, A.
    void add_row(const std::uint8_t* rgba);

    // The target row the rows added since the last take fall in.
    std::uint32_t target_row() const { return target_row_; }
    // The source columns of target column x, and the source rows added since the last take.
    std::uint32_t column_run(std::uint32_t x) const {
        return column_start_[x + 1] - column_start_[x];
    }
    std::uint64_t rows_in_target() const { return rows_in_target_; }
    // The longest column run.
    std::uint32_t longest_run() const { return longest_run_; }

    // Hands each target pixel of the row being filled to `pixel(x, sums, n)`, with its sums red,
    // green and blue times alpha, then alpha, and the n source pixels it took; then empties them.
    template <typename Pixel>
    void take_row(Pixel pixel) {
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint64_t n = std::uint64_t{column_run(x)} * rows_in_target_;
            std::uint64_t sums[4];
            if (narrow_) {
                const std::uint32_t* s = narrow_sums_.data() + std::size_t{x} * 4;
                for (int c = 0; c < 4; ++c)
                    sums[c] = s[c];
            } else {
                const std::uint64_t* s = sums_.data() + std::size_t{x} * 4;
                for (int c = 0; c < 4; ++c)
                    sums[c] = s[c];
            }
            pixel(x, sums, n);
        }
        clear();
    }

private:
    void clear();

    std::uint32_t source_height_;
    std::uint32_t width_;
    std::uint32_t height_;
    // The source columns of each target column: [column_start_[x], column_start_[x + 1]).
    std::vector<std::uint32_t> column_start_;
    std::uint32_t longest_run_ = 0;
    // Per target pixel of the row being filled: red, green, blue times alpha, then alpha; in 32
    // bits while no target pixel takes enough source pixels to overflow them.
    bool narrow_ = false;
    std::vector<std::uint32_t> narrow_sums_;
    std::vector<std::uint64_t> sums_;
    std::uint32_t next_row_ = 0;
    std::uint32_t target_row_ = 0;
    std::uint64_t rows_in_target_ = 0;
};

}  // namespace qm

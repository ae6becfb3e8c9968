#pragma once
// A data root for the benchmarks of the history UI: the synthetic history of mixed_history.h
// stored in a folder under the test root, its image clips' files links to a few PNGs of
// screenshot sizes in the image folder (so their rows get real thumbnails).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/config/data_layout.h"
#include "core/store/store_connection.h"

namespace qm::bench {

// A PNG of `width` x `height` with a gradient (a picture of a screenshot's size on disk).
std::string gradient_png(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// The folder `<name>-<pid>` under `test_root`, made afresh and filled with `clips` mixed clips;
// removed when destroyed. With `unpin`, no clip is pinned (a new clip is then the first row).
class BenchDataRoot {
public:
    BenchDataRoot(const std::filesystem::path& test_root, std::string_view name, int clips,
                  bool unpin);
    ~BenchDataRoot();
    BenchDataRoot(const BenchDataRoot&) = delete;
    BenchDataRoot& operator=(const BenchDataRoot&) = delete;

    // Why the store could not be built, if it could not.
    const std::optional<std::string>& error() const { return error_; }
    const DataLayout& layout() const { return layout_; }
    std::size_t image_clips() const { return image_clips_; }
    // The connection the store was filled through (once; nothing after or on error).
    std::optional<StoreConnection> take_connection() { return std::exchange(connection_, {}); }

private:
    std::filesystem::path root_;
    DataLayout layout_;
    std::optional<std::string> error_;
    std::optional<StoreConnection> connection_;
    std::size_t image_clips_ = 0;
};

}  // namespace qm::bench

/*
 * Builds an on-disk store that benchmarks can open: a folder tree, a database of generated clips,
 * and image files behind the image clips. The constructor does all the work in order and stops at
 * the first reported failure, leaving its text in error_. Only a complete run hands over a
 * connection, and the destructor deletes the folder.
 */
#include "bench/support/bench_store.h"

#include <unistd.h>

#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/util/image/rgba_image.h"

namespace qm::bench {

namespace fs = std::filesystem;

std::string gradient_png(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    RgbaImage image{width, height, std::string(std::size_t{width} * height * 4, '\0')};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            char* pixel = image.pixels.data() + (std::size_t{y} * width + x) * 4;
            // The mask wraps the seeded sum into a byte: x = 1919 of 1920 with seed 3 gives 254 +
            // 120 = 374, stored as 118.
            pixel[0] = static_cast<char>((x * 255 / width + seed * 40) & 0xFF);
            pixel[1] = static_cast<char>(y * 255 / height);
            pixel[2] = static_cast<char>(((x / 16) ^ (y / 16) ^ seed) & 0xFF);
            pixel[3] = static_cast<char>(0xFF);
        }
    }
    return png_from_rgba(image).value_or(std::string());
}

BenchDataRoot::BenchDataRoot(const fs::path& test_root, std::string_view name, int clips,
                             bool unpin)
    : root_(test_root / (std::string(name) + "-" + std::to_string(::getpid()))),
      layout_(make_data_layout(root_)) {
    fs::remove_all(root_);
    if (!create_data_folders(layout_)) {
        error_ = "the data folders could not be made";
        return;
    }
    auto opened = open_store_connection(layout_.database);
    if (!opened) {
        error_ = display_core_error(opened.error());
        return;
    }
    constexpr std::pair<std::uint32_t, std::uint32_t> kSizes[] = {
        {1920, 1080}, {1280, 720}, {800, 600}, {640, 960}};
    std::vector<fs::path> originals;
    for (std::uint32_t i = 0; i < std::size(kSizes); ++i) {
        originals.push_back(layout_.images / ("original-" + std::to_string(i) + ".png"));
        std::ofstream(originals.back(), std::ios::binary)
            << gradient_png(kSizes[i].first, kSizes[i].second, i);
    }
    std::vector<ClipRecord> records = mixed_history(clips);
    std::size_t images = 0;
    for (ClipRecord& clip : records) {
        if (unpin)
            clip.is_top = false;
        if (clip.kind != ClipKind::ImageClipItem)
            continue;
        const fs::path file = layout_.images / ("shot-" + std::to_string(images) + ".png");
        std::error_code linked;
        // Links cycle through the four originals, so shot-4.png shares its data with
        // original-0.png and thousands of image clips cost four encodings.
        fs::create_hard_link(originals[images % originals.size()], file, linked);
        if (linked) {
            error_ = "linking an image file failed: " + linked.message();
            return;
        }
        // Replaces the made-up path from mixed_history, which names no file in this folder.
        clip.image_path = file.string();
        ++images;
    }
    image_clips_ = images;
    if (!insert_clip_item_rows(*opened, records)) {
        error_ = "filling the history failed";
        return;
    }
    connection_ = std::move(*opened);
}

BenchDataRoot::~BenchDataRoot() {
    // Closes a connection nobody took before its database file is deleted.
    connection_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

}  // namespace qm::bench

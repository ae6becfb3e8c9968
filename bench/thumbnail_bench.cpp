// The thumbnail of a history image clip whose file is a 4000 x 3000 PNG: cold (the cache does
// not hold the file, so the store is asked, the file's size and time are read and its header
// parsed) and cached (the same, but the header is not read again); and the picture the row
// draws for it, the file read and shrunk into the row's 2048 x 640 box (853 x 640), beside the
// same made with Qt's reader and smooth scaling as it was made before.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"
#include "core/util/image/rgba_image.h"
#include "tests/support/blank_host.h"
#include "ui/app/history_pages.h"
#include "ui/app/native_host_service.h"
#include "ui/history/row_bodies.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 4000;
constexpr std::uint32_t kHeight = 3000;
// More clips than the cache holds, visited in turn: every visit misses.
constexpr int kColdClips = static_cast<int>(kThumbnailCacheLimit) + 44;

// A 4000 x 3000 RGBA PNG with a gradient, so the file has the size of a real picture.
std::string large_png() {
    RgbaImage image{kWidth, kHeight, std::string(std::size_t{kWidth} * kHeight * 4, '\0')};
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            char* pixel = image.pixels.data() + (std::size_t{y} * kWidth + x) * 4;
            pixel[0] = static_cast<char>(x * 255 / kWidth);
            pixel[1] = static_cast<char>(y * 255 / kHeight);
            pixel[2] = static_cast<char>((x ^ y) & 0xFF);
            pixel[3] = static_cast<char>(0xFF);
        }
    }
    return png_from_rgba(image).value_or(std::string());
}

// A data root with image clips "clip-0" .. whose files are links to one 4000 x 3000 PNG in the
// Image folder, and a native host service over it; removed at the end.
class ThumbnailFixture {
public:
    explicit ThumbnailFixture(int clips)
        : root_(fs::path(qm::test::test_root()) / ("thumbnail-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        HostCore host = test::blank_host_core(0);
        host.layout = std::make_shared<const DataLayout>(make_data_layout(root_));
        if (!create_data_folders(*host.layout)) {
            return;
        }
        auto opened = open_store_connection(host.layout->database);
        if (!opened) {
            return;
        }
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        const fs::path original = host.layout->images / "original.png";
        std::ofstream(original, std::ios::binary) << large_png();
        file_bytes_ = fs::file_size(original);
        for (int i = 0; i < clips; ++i) {
            const fs::path file = host.layout->images / ("clip-" + std::to_string(i) + ".png");
            fs::create_hard_link(original, file);
            ClipRecord record;
            record.id = "clip-" + std::to_string(i);
            record.kind = ClipKind::ImageClipItem;
            record.create_time = Instant{1'700'000'000 + i, 0};
            record.update_time = record.create_time;
            record.content_hash = "hash-" + record.id;
            record.image_path = file.string();
            if (!insert_clip_item_row(*host.store->lock(), record, true)) {
                return;
            }
        }
        service_ = std::make_unique<NativeHostService>(std::move(host), "bench-session",
                                                       runtime::create_ui_event_channel(), true);
    }
    ~ThumbnailFixture() {
        service_.reset();
        fs::remove_all(root_);
    }

    NativeHostService* service() { return service_.get(); }
    std::uintmax_t file_bytes() const { return file_bytes_; }

private:
    fs::path root_;
    std::uintmax_t file_bytes_ = 0;
    std::unique_ptr<NativeHostService> service_;
};

void run_thumbnails(benchmark::State& state, int clips) {
    ThumbnailFixture fixture(clips);
    if (fixture.service() == nullptr) {
        state.SkipWithError("the data root could not be prepared");
        return;
    }
    std::vector<std::string> ids;
    for (int i = 0; i < clips; ++i) {
        ids.push_back("clip-" + std::to_string(i));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        auto thumbnail = build_item_thumbnail(*fixture.service(), ids[next]);
        if (!thumbnail || thumbnail->width != kWidth || thumbnail->height != kHeight) {
            state.SkipWithError("no thumbnail of the expected size");
            return;
        }
        benchmark::DoNotOptimize(thumbnail);
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
    state.counters["file_bytes"] = static_cast<double>(fixture.file_bytes());
}

void BM_ThumbnailOf4000x3000PngCold(benchmark::State& state) {
    run_thumbnails(state, kColdClips);
}
BENCHMARK(BM_ThumbnailOf4000x3000PngCold)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailOf4000x3000PngCached(benchmark::State& state) {
    run_thumbnails(state, 1);
}
BENCHMARK(BM_ThumbnailOf4000x3000PngCached)->Unit(benchmark::kMicrosecond);

// The file of one 4000 x 3000 PNG under the test root, removed at the end.
class PngFile {
public:
    PngFile()
        : path_(fs::path(qm::test::test_root()) /
                ("thumbnail-picture-" + std::to_string(::getpid()) + ".png")) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << large_png();
    }
    ~PngFile() { fs::remove(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_ThumbnailPictureOf4000x3000Png(benchmark::State& state) {
    PngFile file;
    for (auto _ : state) {
        ContentImage picture = load_thumbnail_image(file.path().string());
        if (!picture.image) {
            state.SkipWithError("the picture was not loaded");
            return;
        }
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_ThumbnailPictureOf4000x3000Png)->Unit(benchmark::kMillisecond);

void BM_ThumbnailPictureWithQtsReader(benchmark::State& state) {
    PngFile file;
    for (auto _ : state) {
        QImage image(QString::fromStdString(file.path().string()));
        const QImage fitted = image.scaled(853, 640, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
        QByteArray png;
        QBuffer target(&png);
        target.open(QIODevice::WriteOnly);
        if (fitted.isNull() || !QImageWriter(&target, "png").write(fitted)) {
            state.SkipWithError("the picture was not loaded");
            return;
        }
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_ThumbnailPictureWithQtsReader)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

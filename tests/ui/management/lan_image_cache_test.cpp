// The LAN page's picture cache: one load per key in flight and at most four at once, outcomes
// applied only for the page epoch and load generation they started with, the 5-second re-check
// by file stamp, signatures, dropping a path, eviction by count and decoded bytes, and the
// background load itself on real files (sizes per kind, refusals, unchanged files).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "ui/management/lan_composer/lan_image_cache.h"

namespace qm::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = LanImageCache::Clock;

// Encodes a one-colour picture in memory, so the tests need no picture files of their own. RGB32
// carries no transparency, which lets the same image go out as PNG or JPEG. A failed write is
// reported with EXPECT because an ASSERT cannot be used in a function that returns a value.
Bytes encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray out;
    // The buffer writes straight into `out`, so `out` is declared first and outlives it.
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return Bytes(out.begin(), out.end());
}

// Creates the file or replaces its whole content, and returns its path. The stream is a temporary
// that closes at the end of its statement, so the bytes are flushed before the caller loads the
// file or reads its stamp.
std::string write_file(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

// A decoded picture for outcomes made by hand.
LanImage tiny_image() {
    // Four bytes per pixel for 2 x 2 pixels gives 16 bytes, the same number `loaded` reports by
    // default. The round brackets matter: they make 16 copies of 0xFF, while braces would make a
    // list of two values.
    const std::vector<std::uint8_t> rgba(4 * 2 * 2, 0xFF);
    auto rendered = uikit::render_image_from_rgba(2, 2, rgba);
    EXPECT_TRUE(rendered.has_value());
    return LanImage{.image = *rendered, .width = 2, .height = 2};
}

// Builds a successful outcome without touching the disk. `bytes` and the stamp size are whatever
// the test claims, not measured from the tiny picture, so a test can fill the cache's byte budget
// without allocating that much.
LanImageLoaded loaded(std::uint64_t bytes = 16, std::uint64_t size = 100) {
    return LanImageLoaded{.image = tiny_image(), .bytes = bytes, .stamp = FileStamp{.size = size}};
}

// The cache takes the current time as an argument, so the tests move it by adding seconds to this
// fixed point instead of sleeping.
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

TEST(LanImageCache, AMissingKeyStartsOneLoadAndNoMoreThanFourRunAtOnce) {
    LanImageCache cache;
    const LanImageLookup first = cache.lookup(LanImageKind::Chip, "/a.png", "", 7, kStart);
    EXPECT_FALSE(first.image.has_value());
    ASSERT_TRUE(first.load.has_value());
    EXPECT_EQ(first.load->key, "chip:/a.png");
    EXPECT_EQ(first.load->path, "/a.png");
    EXPECT_EQ(first.load->epoch, 7u);
    EXPECT_FALSE(first.load->previous.has_value());
    // Asked again while it loads: nothing new starts.
    EXPECT_FALSE(cache.lookup(LanImageKind::Chip, "/a.png", "", 7, kStart).load.has_value());
    // The same path under another kind is another key.
    EXPECT_TRUE(cache.lookup(LanImageKind::Preview, "/a.png", "", 7, kStart).load.has_value());
    EXPECT_TRUE(cache.lookup(LanImageKind::Chip, "/b.png", "", 7, kStart).load.has_value());
    EXPECT_TRUE(cache.lookup(LanImageKind::Chip, "/c.png", "", 7, kStart).load.has_value());
    // The four are chip /a, preview /a, chip /b and chip /c: the limit is shared by the kinds, and
    // the repeated request for chip /a took no second place.
    EXPECT_EQ(cache.pending_count(), 4u);
    // A lookup refused for lack of a place must leave no pending mark, or the key would count as
    // loading although nobody was told to load it.
    EXPECT_FALSE(cache.lookup(LanImageKind::Chip, "/d.png", "", 7, kStart).load.has_value());
    EXPECT_FALSE(cache.is_pending("chip:/d.png"));
}

TEST(LanImageCache, OutcomesAreAppliedOnlyForTheirEpochGenerationAndAnActivePage) {
    // Each case starts its load in epoch 3. `epoch_now` and `active` describe the page at the
    // moment the outcome arrives.
    struct Case {
        const char* name;
        std::uint64_t epoch_now;
        bool active;
        bool rearm;  // the key was dropped and asked again: a newer load owns it
        bool accepted;
    };
    const Case cases[] = {
        {"same epoch, active", 3, true, false, true},
        {"another epoch", 4, true, false, false},
        {"page not active", 3, false, false, false},
        {"superseded by a newer load", 3, true, true, false},
    };
    for (const Case& c : cases) {
        LanImageCache cache;
        const auto load = cache.lookup(LanImageKind::Attachment, "/p.png", "sig", 3, kStart).load;
        ASSERT_TRUE(load.has_value()) << c.name;
        // The second load has the same key, signature and epoch as the first, so the load
        // generation is what is left to tell them apart. The first load's outcome is then applied
        // and must be refused.
        if (c.rearm) {
            cache.forget_path("/p.png");
            ASSERT_TRUE(cache.lookup(LanImageKind::Attachment, "/p.png", "sig", 3, kStart).load)
                << c.name;
        }
        EXPECT_EQ(cache.apply(*load, loaded(), c.epoch_now, c.active, kStart), c.accepted)
            << c.name;
        EXPECT_EQ(cache.has_image("attachment:/p.png"), c.accepted) << c.name;
    }
    // After a page switch empties pending, a late outcome is refused as well.
    LanImageCache cache;
    // The epoch is still 1 and the page is active here, so the refusal comes from the missing
    // pending mark alone. The refused outcome must not leave an entry without a picture either.
    const auto load = cache.lookup(LanImageKind::Chip, "/p.png", "", 1, kStart).load;
    cache.clear_pending();
    EXPECT_FALSE(cache.apply(*load, loaded(), 1, true, kStart));
    EXPECT_FALSE(cache.contains("chip:/p.png"));
}

TEST(LanImageCache, EntriesAreAnsweredFromMemoryForFiveSecondsThenCheckedByStamp) {
    LanImageCache cache;
    const auto load = cache.lookup(LanImageKind::Chip, "/a.png", "", 1, kStart).load;
    // The stamp size 123 is a marker: it must come back as `previous` when the re-check is due.
    ASSERT_TRUE(cache.apply(*load, loaded(16, 123), 1, true, kStart));

    const auto fresh =
        cache.lookup(LanImageKind::Chip, "/a.png", "", 1, kStart + std::chrono::seconds(4));
    EXPECT_TRUE(fresh.image.has_value());
    EXPECT_FALSE(fresh.load.has_value());

    // Due: the old picture is still shown while the file is looked at again.
    const Clock::time_point due = kStart + std::chrono::seconds(5);
    const auto recheck = cache.lookup(LanImageKind::Chip, "/a.png", "", 1, due);
    EXPECT_TRUE(recheck.image.has_value());
    ASSERT_TRUE(recheck.load.has_value());
    ASSERT_TRUE(recheck.load->previous.has_value());
    EXPECT_EQ(recheck.load->previous->size, 123u);

    // Unchanged: the picture stays and is fresh again.
    ASSERT_TRUE(cache.apply(*recheck.load, LanImageUnchanged{}, 1, true, due));
    const auto after = cache.lookup(LanImageKind::Chip, "/a.png", "", 1, due);
    EXPECT_TRUE(after.image.has_value());
    EXPECT_FALSE(after.load.has_value());
}

TEST(LanImageCache, AFailedLoadShowsNoPictureAndIsRetriedWithoutAStamp) {
    LanImageCache cache;
    const auto load = cache.lookup(LanImageKind::Attachment, "/gone.png", "s", 1, kStart).load;
    // A failure is an accepted outcome and is stored as an entry without a picture. That entry
    // holds back new attempts until the re-check is due; without it, each lookup of a missing file
    // would start another load.
    ASSERT_TRUE(cache.apply(*load, LanImageFailed{}, 1, true, kStart));
    EXPECT_TRUE(cache.contains("attachment:/gone.png"));
    EXPECT_FALSE(cache.has_image("attachment:/gone.png"));
    EXPECT_FALSE(cache.lookup(LanImageKind::Attachment, "/gone.png", "s", 1, kStart).load);

    const auto retry = cache.lookup(LanImageKind::Attachment, "/gone.png", "s", 1,
                                    kStart + std::chrono::seconds(6));
    EXPECT_FALSE(retry.image.has_value());
    ASSERT_TRUE(retry.load.has_value());
    // There is no stamp from the failed attempt to compare with, so the retry has to read the file
    // in full.
    EXPECT_FALSE(retry.load->previous.has_value());
    ASSERT_TRUE(cache.apply(*retry.load, loaded(), 1, true, kStart + std::chrono::seconds(6)));
    EXPECT_TRUE(cache.has_image("attachment:/gone.png"));
}

TEST(LanImageCache, AnotherSignatureDropsTheEntryAndTheLoadInFlight) {
    LanImageCache cache;
    const auto first = cache.lookup(LanImageKind::Attachment, "/m.png", "old", 1, kStart).load;
    ASSERT_TRUE(cache.apply(*first, loaded(), 1, true, kStart));

    // The old picture goes at the lookup itself, before the new load has delivered. This differs
    // from a re-check by time, where the old picture stays on show, because another signature
    // means other content.
    const auto changed = cache.lookup(LanImageKind::Attachment, "/m.png", "new", 1, kStart);
    EXPECT_FALSE(changed.image.has_value());
    ASSERT_TRUE(changed.load.has_value());
    EXPECT_FALSE(cache.contains("attachment:/m.png"));

    // A load for the old signature that lands while the key is pending is discarded by the
    // next lookup with the new signature, which starts a load of its own.
    const auto stale = cache.lookup(LanImageKind::Preview, "/m.png", "old", 1, kStart).load;
    const auto newer = cache.lookup(LanImageKind::Preview, "/m.png", "new", 1, kStart).load;
    // The signature is not part of the key, so the lookup with "new" finds the key busy and gets
    // no load.
    ASSERT_TRUE(stale && !newer);  // the key is still pending under the old load
    // Accepted although the page already wants "new": key, epoch and generation still match, and
    // the signature is compared at the next lookup.
    ASSERT_TRUE(cache.apply(*stale, loaded(), 1, true, kStart));
    const auto replaced = cache.lookup(LanImageKind::Preview, "/m.png", "new", 1, kStart);
    EXPECT_FALSE(replaced.image.has_value());
    EXPECT_TRUE(replaced.load.has_value());
}

TEST(LanImageCache, ForgettingAPathDropsAllThreeKindsAndTheirLoads) {
    LanImageCache cache;
    for (const LanImageKind kind :
         {LanImageKind::Chip, LanImageKind::Attachment, LanImageKind::Preview}) {
        const auto load = cache.lookup(kind, "/f.png", "", 1, kStart).load;
        ASSERT_TRUE(cache.apply(*load, loaded(), 1, true, kStart));
    }
    ASSERT_TRUE(cache.lookup(LanImageKind::Chip, "/other.png", "", 1, kStart).load);
    // Nine seconds later the chip entry is due, so /f.png now has both a stored entry and a load
    // in flight, and `forget_path` must clear the two. The load for /other.png has to survive it.
    ASSERT_TRUE(
        cache.lookup(LanImageKind::Chip, "/f.png", "", 1, kStart + std::chrono::seconds(9)).load);
    cache.forget_path("/f.png");
    EXPECT_TRUE(cache.entries().empty());
    EXPECT_FALSE(cache.is_pending("chip:/f.png"));
    EXPECT_TRUE(cache.is_pending("chip:/other.png"));
}

TEST(LanImageCache, TheLeastRecentlyUsedEntriesGoOverTheCountOrByteLimit) {
    // Bytes: three pictures of 12 MiB fit two; the one asked for least recently goes.
    {
        LanImageCache cache;
        constexpr std::uint64_t kTwelveMiB = std::uint64_t{12} << 20;
        for (const char* path : {"/1.png", "/2.png"}) {
            const auto load = cache.lookup(LanImageKind::Preview, path, "", 1, kStart).load;
            ASSERT_TRUE(cache.apply(*load, loaded(kTwelveMiB), 1, true, kStart));
        }
        // Every call here passes the same `kStart`, so the order of use must come from the order
        // of the calls and not from the time. Being looked up counts as use.
        cache.lookup(LanImageKind::Preview, "/1.png", "", 1, kStart);  // /2.png is now oldest
        const auto load = cache.lookup(LanImageKind::Preview, "/3.png", "", 1, kStart).load;
        // The third picture would bring the total to 36 MiB. Dropping /2.png leaves 24 MiB, and
        // the picture just added stays.
        ASSERT_TRUE(cache.apply(*load, loaded(kTwelveMiB), 1, true, kStart));
        EXPECT_TRUE(cache.contains("preview:/1.png"));
        EXPECT_FALSE(cache.contains("preview:/2.png"));
        EXPECT_TRUE(cache.contains("preview:/3.png"));
        EXPECT_LE(cache.cached_bytes(), kLanImageMaxCachedBytes);
    }
    // Count: failed entries hold no bytes but still count; the 257th drops the oldest.
    {
        LanImageCache cache;
        // The bound is inclusive, so the loop adds one entry more than the limit. With names
        // starting at 1000 and a limit of 256, the last is /1256.png, and /1000.png is the one
        // dropped; the fixed names below depend on that limit. Applying each outcome at once keeps
        // the loop clear of the limit on parallel loads.
        for (std::size_t i = 0; i <= kLanImageMaxEntries; ++i) {
            const std::string path = "/" + std::to_string(1000 + i) + ".png";
            const auto load = cache.lookup(LanImageKind::Chip, path, "", 1, kStart).load;
            ASSERT_TRUE(load.has_value());
            ASSERT_TRUE(cache.apply(*load, LanImageFailed{}, 1, true, kStart));
        }
        EXPECT_EQ(cache.entries().size(), kLanImageMaxEntries);
        EXPECT_FALSE(cache.contains("chip:/1000.png"));
        EXPECT_TRUE(cache.contains("chip:/1001.png"));
        EXPECT_TRUE(cache.contains("chip:/1256.png"));
    }
}

TEST(LanImageLoad, PicturesAreDecodedWithinTheKindsBoxNeverEnlarged) {
    TempFolder folder;
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        LanImageKind kind;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Shrinking keeps the proportions: 800 x 600 is halved to 400 x 300, 640 x 160 becomes a
    // tenth, 64 x 16, and 4000 x 3000 is scaled by 0.4 to 1600 x 1200. The upper-case .JPG checks
    // that the case of the extension does not matter.
    const Case cases[] = {
        {"small picture keeps its size", "small.png", encoded(30, 20, "png"),
         LanImageKind::Attachment, 30, 20},
        {"photo fitted into the attachment box", "photo.JPG", encoded(800, 600, "jpeg"),
         LanImageKind::Attachment, 400, 300},
        {"wide picture into the chip box", "wide.png", encoded(640, 160, "png"), LanImageKind::Chip,
         64, 16},
        {"large picture into the preview box", "big.png", encoded(4000, 3000, "png"),
         LanImageKind::Preview, 1600, 1200},
        {"JPEG content under a .png name", "masked.png", encoded(100, 50, "jpeg"),
         LanImageKind::Preview, 100, 50},
    };
    for (const Case& c : cases) {
        const std::string path = write_file(folder.path() / c.file, c.bytes);
        LanImageOutcome outcome = load_lan_image(path, c.kind, std::nullopt);
        const auto* image = std::get_if<LanImageLoaded>(&outcome);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->image.width, c.width) << c.name;
        EXPECT_EQ(image->image.height, c.height) << c.name;
        // Counts decoded memory at four bytes per pixel after shrinking, for example 400 x 300 x 4
        // = 480,000 for the photo. The stamp below holds the size of the encoded file instead.
        EXPECT_EQ(image->bytes, std::uint64_t{c.width} * c.height * 4) << c.name;
        ASSERT_TRUE(image->image.image) << c.name;
        EXPECT_EQ(image->image.image->size().width, static_cast<float>(c.width)) << c.name;
        EXPECT_EQ(image->stamp.size, c.bytes.size()) << c.name;
    }
}

TEST(LanImageLoad, EverythingThatIsNoReadablePictureFails) {
    TempFolder folder;
    const Bytes png = encoded(10, 10, "png");
    std::filesystem::create_directory(folder.path() / "pictures.png");
    const std::string over_limit = write_file(folder.path() / "huge.png", png);
    // The file keeps its valid PNG bytes at the front and is padded to one byte over the limit, so
    // its size is the reason to refuse it, not its content.
    std::filesystem::resize_file(over_limit, kLanImageMaxFileBytes + 1);
    struct Case {
        const char* name;
        std::string path;
    };
    // The name and the content are separate hurdles: valid PNG bytes in notes.txt are refused for
    // the name, while broken.png has a fitting name and no picture inside. Each case must come
    // back as a failed outcome, not as an exception.
    const Case cases[] = {
        {"missing file", (folder.path() / "absent.png").string()},
        {"directory with a picture name", (folder.path() / "pictures.png").string()},
        {"picture bytes under a text name", write_file(folder.path() / "notes.txt", png)},
        {"no picture inside", write_file(folder.path() / "broken.png", Bytes(64, 0x41))},
        {"empty file", write_file(folder.path() / "empty.png", Bytes{})},
        {"over 32 MiB", over_limit},
        {"a URL", "https://example.invalid/a.png"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(std::holds_alternative<LanImageFailed>(
            load_lan_image(c.path, LanImageKind::Attachment, std::nullopt)))
            << c.name;
    }
}

TEST(LanImageLoad, AnUnchangedFileIsNotReadAgainAndAReplacedOneIs) {
    TempFolder folder;
    const std::string path = write_file(folder.path() / "a.png", encoded(20, 20, "png"));
    const std::optional<FileStamp> stamp = read_file_stamp(path);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_TRUE(
        std::holds_alternative<LanImageUnchanged>(load_lan_image(path, LanImageKind::Chip, stamp)));

    write_file(path, encoded(40, 10, "png"));
    // The time is pushed ahead by hand because two writes in quick succession can get the same
    // last-write time on a file system with coarse timestamps.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    // The stamp passed in is still that of the first version, so the load has to notice the
    // difference and decode again. The new width of 40 proves that the new content was read.
    LanImageOutcome outcome = load_lan_image(path, LanImageKind::Chip, stamp);
    const auto* image = std::get_if<LanImageLoaded>(&outcome);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image.width, 40u);
    EXPECT_NE(image->stamp, *stamp);

    // Rewritten with the same size: the last-write time alone tells the versions apart.
    const std::optional<FileStamp> second = read_file_stamp(path);
    ASSERT_TRUE(second.has_value());
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_TRUE(
        std::holds_alternative<LanImageLoaded>(load_lan_image(path, LanImageKind::Chip, second)));

    // A directory exists and has a last-write time, yet it gets no stamp.
    EXPECT_FALSE(read_file_stamp((folder.path()).string()).has_value());
    EXPECT_FALSE(read_file_stamp("").has_value());
}

}  // namespace
}  // namespace qm::test

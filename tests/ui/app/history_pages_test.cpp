/*
 * Checks the path from a history search to the rows a window shows: the list reply is decoded,
 * each row gets its preview text, and image rows get a thumbnail whose pixel size is read from the
 * file's header. PageService holds the shared setup, a test host and a service whose image lookup
 * is replaced by a map, so tests can decide per item whether a file is found. The later tests take
 * the parts on their own: the thumbnail cache, the header reader and the reply decoder. Image
 * files are written as bare headers, since no pixels are needed.
 */
#include "ui/app/history_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/process_mode.h"
#include "core/model/tables/clip_table.h"
#include "core/runtime/service/host_event_bridge.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/temp_folder.h"
#include "ui/app/native_host_service.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// The first bytes of a PNG of the given size: signature and the IHDR chunk's size fields.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    // The length is passed explicitly because the literal contains zero bytes, which would
    // otherwise end the string early: 8 bytes of signature, 4 of chunk length and 4 of chunk type
    // make 16.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t value : {width, height}) {
        // PNG stores these fields with the highest byte first, so 640 is written as 00 00 02 80.
        // Width and height then end at byte 24.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    // Bit depth, color type and the three remaining IHDR bytes bring the header to 29 bytes,
    // whatever the size given. The cache test relies on that constant length.
    bytes.append("\x08\x06\0\0\0", 5);
    return bytes;
}

// A service around a test host whose image lookup maps item ids to files the test writes.
class PageService {
public:
    PageService() {
        host.fakes.paste->on_foreground_process_name = [](const HostCore&) {
            return std::string();
        };
        // The session has to exist before the service, which is constructed with its id. Searches
        // are refused when that id is blank.
        const Json session = create_web_session(host.core);
        service = std::make_unique<NativeHostService>(host.core,
                                                      session.at("sessionId").get<std::string>(),
                                                      runtime::create_ui_event_channel(), true);
        // Replaces the service's own lookup, so an item's image is whatever the map says. The
        // lambda captures this and reads the members below.
        service->load_image = [this](
                                  const HostCore&, std::string_view id,
                                  bool favorite) -> Expected<std::filesystem::path, std::string> {
            // Counted before the map is searched, so refused lookups are included.
            ++image_lookups;
            // The pages here are loaded with a default HistoryQuery, so a lookup for a favorite
            // would mean the wrong list was asked.
            EXPECT_FALSE(favorite);
            const auto found = images.find(std::string(id));
            if (found == images.end()) {
                return std::unexpected(std::string("Not an image."));
            }
            return found->second;
        };
    }

    void add_text(const std::string& id, const std::string& text, std::int64_t second) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.body_text = text;
        // A larger second means a newer item, and newer items come first in the page.
        record.create_time = Instant{1'700'000'000 + second, 0};
        host.insert(record);
    }
    // An image clip whose file (when `bytes` is given) is written under the test folder.
    std::filesystem::path add_image(const std::string& id, std::int64_t second,
                                    std::optional<std::string> bytes) {
        ClipRecord record = test::test_clip(id, ClipKind::ImageClipItem);
        const std::filesystem::path file = host.folder / "images" / (id + ".png");
        record.image_path = file.string();
        record.create_time = Instant{1'700'000'000 + second, 0};
        host.insert(record);
        if (bytes) {
            test::write_test_file(file, *bytes);
        }
        // Registered even when no file was written. The lookup then succeeds and reading the file
        // is what fails, a different case from an id the map does not know.
        images[id] = file;
        return file;
    }

    // The defaults of zero leave the page size to the loader, which then uses 100.
    Expected<HistoryPage, std::string> page(std::string_view query = "", std::uint64_t skip = 0,
                                            std::uint64_t take = 0) {
        return load_history_page(*service, HistoryQuery{}, query, skip, take);
    }
    // The thumbnail of the row with the id (none when the row has none or is missing).
    std::optional<PreviewThumbnail> thumbnail_of(const std::string& id) {
        auto loaded = page();
        // EXPECT and the check below stand in for an ASSERT, which cannot be used in a function
        // that returns a value. Each call loads a whole page again, so image lookups are repeated
        // on every call.
        EXPECT_TRUE(loaded.has_value()) << loaded.error();
        if (loaded) {
            for (const HistoryRow& row : loaded->rows) {
                if (row.item.id == id) {
                    return row.thumbnail;
                }
            }
        }
        return std::nullopt;
    }

    test::ClipItemTestHost host;
    std::map<std::string, std::filesystem::path> images;
    std::atomic<int> image_lookups{0};
    // Declared last and so destroyed first, while the map and the counter used by its lookup still
    // exist.
    std::unique_ptr<NativeHostService> service;
};

// A take of 0 becomes 100 and one of 1000 is cut to 500, while 7 is kept. A skip of 5000000000 is
// held to 2147483647, the largest signed 32-bit value, and still gives a page though there is one
// item.
TEST(HistoryPages, SkipAndTakeAreHeldToTheirLimitsWhenTheSearchIsAsked) {
    struct Case {
        std::uint64_t skip, take, used_skip, used_take;
    };
    PageService pages;
    pages.add_text("a", "alpha", 1);
    for (const Case c : {Case{0, 0, 0, 100}, Case{0, 1000, 0, 500}, Case{0, 7, 0, 7},
                         Case{5000000000, 10, 2147483647, 10}}) {
        auto page = pages.page("", c.skip, c.take);
        ASSERT_TRUE(page.has_value()) << page.error();
        EXPECT_EQ(page->skip, c.used_skip);
        EXPECT_EQ(page->take, c.used_take);
    }
}

TEST(HistoryPages, RowsFollowTheReplyWithTheirPreviewText) {
    PageService pages;
    pages.add_text("old", "first note", 1);
    pages.add_text("new", "second note about cats", 2);

    // The query is made of spaces, including the wide U+3000, and has to count as no query: both
    // items come back.
    auto all = pages.page("  \u3000 ");
    ASSERT_TRUE(all.has_value()) << all.error();
    ASSERT_EQ(all->rows.size(), 2u);
    EXPECT_EQ(all->rows[0].item.id, "new");
    EXPECT_EQ(all->rows[0].preview_text, all->rows[0].item.display_text);
    EXPECT_EQ(all->total, 2u);
    EXPECT_FALSE(all->has_more);
    // Where the next page would start: skip 0 plus the two rows returned.
    EXPECT_EQ(all->next_skip, 2u);

    auto cats = pages.page("cats");
    ASSERT_TRUE(cats.has_value()) << cats.error();
    ASSERT_EQ(cats->rows.size(), 1u);
    // Checked first, as two empty strings would make the next comparison pass. A search hit shows
    // its highlighted text, whereas a row of an unfiltered page shows the display text.
    ASSERT_FALSE(cats->rows[0].item.highlighted_text.empty());
    EXPECT_EQ(cats->rows[0].preview_text, cats->rows[0].item.highlighted_text);
    EXPECT_FALSE(cats->rows[0].thumbnail.has_value());
}

TEST(HistoryPages, ImageRowsCarryTheFilesPixelSizeAndName) {
    PageService pages;
    const std::filesystem::path file = pages.add_image("img", 1, png_header(640, 480));
    pages.add_text("txt", "text", 2);

    const auto thumbnail = pages.thumbnail_of("img");

    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->width, 640u);
    EXPECT_EQ(thumbnail->height, 480u);
    EXPECT_EQ(thumbnail->label, "img.png");
    // The asset is the full path of the file, while the label above is its last component.
    EXPECT_EQ(thumbnail->asset, file.string());
    EXPECT_EQ(pages.image_lookups.load(), 1);  // text rows ask for no image
}

// An entry is valid for a path together with the file's size and write time. The steps change one
// of the two at a time, to show that either is enough to force a new read.
TEST(HistoryPages, TheCacheServesAnUnchangedFileAndRereadsAChangedOne) {
    PageService pages;
    const std::filesystem::path file = pages.add_image("img", 1, png_header(10, 20));
    ASSERT_EQ(pages.thumbnail_of("img")->width, 10u);
    // Kept so that the rewritten file can be given its old time back. Its size needs no such care,
    // because png_header always yields 29 bytes.
    const auto written = std::filesystem::last_write_time(file);

    // Same size and time: the cached size stays although the header says otherwise.
    test::write_test_file(file, png_header(30, 40));
    std::filesystem::last_write_time(file, written);
    EXPECT_EQ(pages.thumbnail_of("img")->width, 10u);

    // A new time: read again.
    std::filesystem::last_write_time(file, written + 5s);
    EXPECT_EQ(pages.thumbnail_of("img")->width, 30u);

    // A new size: read again.
    test::write_test_file(file, png_header(50, 60) + "tail");
    // The time equals the one of the previous read, so the four bytes of "tail" are the one
    // difference the cache can notice.
    std::filesystem::last_write_time(file, written + 5s);
    EXPECT_EQ(pages.thumbnail_of("img")->width, 50u);
}

// Three ways to fail: the file does not exist, its bytes are no known format, or the lookup
// refuses the id. Each costs the row its thumbnail, but neither the row nor the page is lost.
TEST(HistoryPages, ImagesThatCannotBeReadGiveRowsWithoutThumbnail) {
    PageService pages;
    pages.add_image("missing", 1, std::nullopt);
    pages.add_image("garbage", 2, std::string("not an image at all"));
    ClipRecord unknown = test::test_clip("unknown", ClipKind::ImageClipItem);
    pages.host.insert(unknown);  // the lookup refuses it

    auto page = pages.page();

    ASSERT_TRUE(page.has_value()) << page.error();
    ASSERT_EQ(page->rows.size(), 3u);
    for (const HistoryRow& row : page->rows) {
        EXPECT_FALSE(row.thumbnail.has_value()) << row.item.id;
    }
}

TEST(HistoryPages, WithoutAnImageLookupRowsComeWithoutThumbnail) {
    PageService pages;
    pages.add_image("img", 1, png_header(10, 20));
    // The file is present and readable, so the absent lookup alone accounts for the missing
    // thumbnail.
    pages.service->load_image = nullptr;
    EXPECT_FALSE(pages.thumbnail_of("img").has_value());
}

TEST(HistoryPages, TheServicesOwnLookupGivesThumbnailsOnlyForImagesInTheImageFolders) {
    test::ClipItemTestHost host;
    host.fakes.paste->on_foreground_process_name = [](const HostCore&) { return std::string(); };
    const std::filesystem::path images = host.core.layout->images;
    // Each item gets a real file with the same valid header, so a refusal can come only from the
    // item's kind or the file's location, not from unreadable contents.
    const auto add = [&](const std::string& id, ClipKind kind, const std::filesystem::path& file) {
        ClipRecord record = test::test_clip(id, kind);
        // The stored path is padded with spaces and a newline. The asset expected below has none,
        // so the lookup must trim the path before using it.
        record.image_path = "  " + file.string() + "\n";
        host.insert(record);
        test::write_test_file(file, png_header(4000, 3000));
    };
    add("inside", ClipKind::ImageClipItem, images / "Temp" / "in.png");
    add("outside", ClipKind::ImageClipItem, host.folder / "elsewhere.png");
    // This path begins with the image folder but resolves to the folder above it. A plain
    // comparison of the leading text would let it through.
    add("climbing", ClipKind::ImageClipItem, images / ".." / "up.png");
    // The file lies in the image folder, so here it is the item's kind that denies the thumbnail.
    add("text", ClipKind::TextClipItem, images / "text.png");
    const Json session = create_web_session(host.core);
    NativeHostService service(host.core, session.at("sessionId").get<std::string>(),
                              runtime::create_ui_event_channel(), true);

    auto page = load_history_page(service, HistoryQuery{}, "", 0, 0);

    ASSERT_TRUE(page.has_value()) << page.error();
    // The refused items still have their rows; the loop below tells them apart by id because their
    // order is not what is tested.
    ASSERT_EQ(page->rows.size(), 4u);
    for (const HistoryRow& row : page->rows) {
        if (row.item.id != "inside") {
            EXPECT_FALSE(row.thumbnail.has_value()) << row.item.id;
            continue;
        }
        ASSERT_TRUE(row.thumbnail.has_value());
        EXPECT_EQ(row.thumbnail->asset, (images / "Temp" / "in.png").string());
        EXPECT_EQ(row.thumbnail->label, "in.png");
        EXPECT_EQ(row.thumbnail->width, 4000u);
        EXPECT_EQ(row.thumbnail->height, 3000u);
    }
}

TEST(HistoryPages, AStoppedServiceRefusesWithoutSearching) {
    PageService pages;
    pages.add_image("img", 1, png_header(10, 20));
    // Stopped before the first page is asked for. The zero lookups at the end, with an image item
    // in the history, show that the refusal comes before any row is worked on.
    shutdown_native_host(*pages.service);

    auto page = pages.page();

    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), "Native host is shutting down.");
    EXPECT_EQ(pages.image_lookups.load(), 0);
}

TEST(HistoryPages, SearchErrorsArePassedOn) {
    PageService pages;
    // A blank session id makes the search itself fail, and its text has to reach the caller
    // unchanged.
    pages.service->web_session_id = "  ";
    auto page = pages.page();
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), "webSessionId is required.");
}

TEST(ThumbnailCache, The257thPathEmptiesTheCacheFirst) {
    ThumbnailCache cache;
    // One fixed time for all entries leaves path and size as the parts that vary.
    const std::filesystem::file_time_type time{};
    for (int i = 0; i < 256; ++i) {
        cache.insert("/images/" + std::to_string(i), PreviewThumbnail{}, 1, time);
    }
    EXPECT_EQ(cache.size(), 256u);
    // The cache is full at 256, and an insert into a full cache clears it first even if the path
    // is already there. Replacing "/images/0" therefore leaves 1 entry, and the new path after it
    // makes 2.
    cache.insert("/images/0", PreviewThumbnail{1, 1, "a", "b"}, 1, time);  // a replacement
    EXPECT_EQ(cache.size(), 1u);
    cache.insert("/images/new", PreviewThumbnail{}, 1, time);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.find("/images/0", 1, time).has_value());
    // The entry was stored with size 1, so asking with size 2 misses although path and time agree.
    EXPECT_FALSE(cache.find("/images/0", 2, time).has_value());
}

TEST(ImageDimensions, HeadersOfTheCommonFormatsGiveTheirPixelSize) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    };
    // The file header is "BM" and 12 zero bytes; with the three fields after it that makes 26
    // bytes. A negative height marks rows stored from the top down, and the reader has to report
    // its absolute value, 376.
    const std::string bmp_info(
        "BM\0\0\0\0\0\0\0\0\0\0\0\0"
        "\x28\0\0\0"         // BITMAPINFOHEADER
        "\x20\x03\0\0"       // width 800
        "\x88\xFE\xFF\xFF",  // height -376 (top-down)
        26);
    // The size is in the frame segment, so the reader must use the APP0 length to step over that
    // segment first. Height comes before width here: 0x01E0 is 480 and 0x0280 is 640.
    const std::string jpeg(
        "\xFF\xD8"
        "\xFF\xE0\x00\x04\x00\x00"              // APP0, 2 bytes of data
        "\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80"  // SOF0: 8 bits, height 480, width 640
        "\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
        25);
    std::string webp_lossless("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F", 21);
    // 14-bit width-1 = 99, height-1 = 49: bits = 99 | 49 << 14.
    const std::uint32_t bits = 99 | (49u << 14);
    // Written lowest byte first: the value is 0xC4063, so the bytes are 63 40 0C 00. Reading them
    // back gives 99 and 49, and adding one to each gives 100 x 50.
    for (int i = 0; i < 4; ++i) {
        webp_lossless.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    webp_lossless.append(8, '\0');
    std::string webp_extended("RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0", 24);
    // Each side is stored as 24 bits, lowest byte first and less one: 0x00031F is 799, so the
    // width is 800, and 0x00020F is 527, so the height is 528.
    webp_extended.append("\x1F\x03\0\x0F\x02\0", 6);  // 800 x 528
    // Literals with zero bytes carry an explicit length so that they are not cut at the first one.
    // In the GIF row, 40 01 is 0x0140, or 320, with the low byte first. The 18 bytes of the short
    // PNG end inside the width field. A JPEG segment length includes its own two bytes, so a
    // length of 1 is invalid.
    const std::vector<Case> cases = {
        {"png", png_header(1920, 1080), std::pair{1920u, 1080u}},
        {"gif", std::string("GIF89a\x40\x01\xF0\x00\0\0", 12), std::pair{320u, 240u}},
        {"bmp", bmp_info, std::pair{800u, 376u}},
        {"jpeg", jpeg, std::pair{640u, 480u}},
        {"webp lossless", webp_lossless, std::pair{100u, 50u}},
        {"webp extended", webp_extended, std::pair{800u, 528u}},
        {"text", "hello world, no image here", std::nullopt},
        {"png cut short", png_header(5, 5).substr(0, 18), std::nullopt},
        {"jpeg without frame", std::string("\xFF\xD8\xFF\xD9", 4), std::nullopt},
        // Hostile headers: the size is only read, never allocated for, so a huge declared size
        // in a file cut off right after it is reported as declared.
        {"png huge and truncated", png_header(0x7FFFFFFF, 0x7FFFFFFF).substr(0, 24),
         std::pair{0x7FFFFFFFu, 0x7FFFFFFFu}},
        {"png zero width", png_header(0, 10), std::nullopt},
        {"png other first chunk",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT\0\0\0\x01\0\0\0\x01", 24), std::nullopt},
        {"jpeg segment past the end", std::string("\xFF\xD8\xFF\xE0\xFF\xF0\x00", 7), std::nullopt},
        {"jpeg segment length below two", std::string("\xFF\xD8\xFF\xE0\x00\x01\xFF\xC0", 8),
         std::nullopt},
        {"jpeg frame cut short", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x01", 8), std::nullopt},
        {"gif cut short", std::string("GIF89a\x40", 7), std::nullopt},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        // The case name is also the file name and has no extension, so the format must be
        // recognized from the bytes.
        const std::filesystem::path file = folder / c.name;
        test::write_test_file(file, c.bytes);
        EXPECT_EQ(read_image_dimensions(file), c.size) << c.name;
    }
    // A file that cannot be opened gives the same empty result as one that is not an image.
    EXPECT_FALSE(read_image_dimensions(folder / "absent").has_value());
}

TEST(ListResponse, ReadsTheObjectOrTheSixValueArray) {
    const Json object = {
        {"items", Json::array()}, {"hits", Json::array()}, {"total", 3}, {"skip", 1}, {"take", 2},
        {"hasMore", true},        {"nextSkip", 3}};
    auto from_object = decode_list_response(object);
    ASSERT_TRUE(from_object.has_value()) << from_object.error();
    EXPECT_EQ(from_object->total, 3u);
    EXPECT_TRUE(from_object->has_more);

    // The array form goes by position: items, total, skip, take, hasMore, nextSkip. It has no
    // place for hits, which the object form may carry.
    auto from_array = decode_list_response(Json::array({Json::array(), 5, 0, 100, false, 0}));
    ASSERT_TRUE(from_array.has_value()) << from_array.error();
    EXPECT_EQ(from_array->total, 5u);
    EXPECT_EQ(from_array->take, 100u);
}

TEST(ListResponse, RefusesMissingMembersWrongLengthsAndNegativeNumbers) {
    // Both hits and nextSkip are left out, yet the error names nextSkip, so absent hits are not
    // what stops the decoding.
    Json missing = {
        {"items", Json::array()}, {"total", 0}, {"skip", 0}, {"take", 0}, {"hasMore", false}};
    EXPECT_EQ(decode_list_response(missing).error(), "missing field `nextSkip`");
    EXPECT_EQ(decode_list_response(Json::array({Json::array(), 1, 0, 0, false})).error(),
              "invalid length 5, expected 6 values");
    EXPECT_EQ(decode_list_response(Json::array({Json::array(), -1, 0, 0, false, 0})).error(),
              "invalid value for `total`: expected a non-negative integer");
    // A fraction is refused with the same text as a negative number, and is not rounded.
    EXPECT_EQ(decode_list_response(Json::array({Json::array(), 1, 0, 0.5, false, 0})).error(),
              "invalid value for `take`: expected a non-negative integer");
    // The item is the number 1 where an item's data is expected, so one bad entry refuses the
    // whole reply.
    EXPECT_FALSE(
        decode_list_response(Json::array({Json::array({1}), 1, 0, 0, false, 0})).has_value());
    // A value that is neither an object nor an array is refused as well.
    EXPECT_FALSE(decode_list_response(Json("text")).has_value());
}

}  // namespace
}  // namespace qm

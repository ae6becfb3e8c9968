/*
 * Pins the verdicts and refusal messages of two checks: validate_sync_event on an event record and
 * validate_sync_image on raw image bytes. Each row of the event table changes a fresh valid text
 * event, or replaces it with an image event, and then compares the message. The image table passes
 * whole byte strings, some wrong in a way that more than one rule could refuse, so the expected
 * message also fixes which rule runs first. The other tests cover the fields a new text event
 * receives, the facts reported for an accepted image, and images that cannot be decoded.
 */
#include "core/lan/sync/checks/sync_event_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lan/sync/checks/sync_image_check.h"
#include "core/util/hash.h"
#include "tests/core/lan/sync/sync_test_images.h"

namespace qm {
namespace {

// The digest is computed from the text passed in, so a case that needs other text builds a new
// event here. Assigning e.text alone would leave the old digest behind and bring in a hash
// mismatch.
SyncEvent text_event(std::string text = "hello") {
    return new_text_sync_event("event-1", "phone_1", 1, std::move(text));
}

// Turns a text event into a valid image event. The text has to go, since an image event with text
// is refused, and size_bytes 5 is the length of the string whose digest is stored. The default
// area is 8000 x 5000 = 40,000,000 pixels, which passes; one more row gives 40,008,000 and is
// refused.
SyncEvent image_event(std::uint32_t width = 8000, std::uint32_t height = 5000) {
    SyncEvent event = text_event();
    event.kind = SyncEventKind::kImage;
    event.text.reset();
    event.sha256 = sha256_hex("bytes");
    event.image =
        SyncImage{.mime_type = "image/png", .size_bytes = 5, .width = width, .height = height};
    return event;
}

TEST(SyncEventChecks, EventsAreCheckedInOrder) {
    struct Case {
        std::string name;
        std::function<void(SyncEvent&)> change;
        std::string error;  // empty: valid
    };
    // Two cases capture this string by reference, so it must live until the loop has run them.
    const std::string limit_text(kMaxSyncTextBytes, 'a');
    // The largest image measures 4294967295 on both sides. In 32-bit arithmetic that product wraps
    // to 1, so a check on the wrapped value would accept it. The text with a NUL is built with an
    // explicit length, because a plain literal would end at the NUL and leave the valid text "a".
    // A text event that also carries an image gets the hash mismatch message even though its
    // digest fits.
    const std::vector<Case> cases = {
        {"a text event", [](SyncEvent&) {}, ""},
        {"an empty text", [](SyncEvent& e) { e = text_event(""); }, ""},
        {"text of exactly the limit", [&](SyncEvent& e) { e = text_event(limit_text); }, ""},
        {"one byte over the limit", [&](SyncEvent& e) { e = text_event(limit_text + "a"); },
         "Invalid or oversized text payload."},
        {"a NUL in the text", [](SyncEvent& e) { e = text_event(std::string("a\0b", 3)); },
         "Invalid or oversized text payload."},
        {"another protocol", [](SyncEvent& e) { e.type = "Clipboard"; },
         "Unsupported clipboard sync protocol."},
        {"another version", [](SyncEvent& e) { e.version = 2; },
         "Unsupported clipboard sync protocol."},
        {"identifier of 128", [](SyncEvent& e) { e.event_id = std::string(128, 'x'); }, ""},
        {"identifier of 129", [](SyncEvent& e) { e.event_id = std::string(129, 'x'); },
         "Invalid sync identifier."},
        {"a dot in the identifier", [](SyncEvent& e) { e.event_id = "a.b"; },
         "Invalid sync identifier."},
        {"an empty origin", [](SyncEvent& e) { e.origin_device_id.clear(); },
         "Invalid sync identifier."},
        {"a slash in the origin", [](SyncEvent& e) { e.origin_device_id = "../x"; },
         "Invalid sync identifier."},
        {"originSeq 0", [](SyncEvent& e) { e.origin_seq = 0; }, "originSeq must be positive."},
        {"any other first originSeq", [](SyncEvent& e) { e.origin_seq = 987654321; }, ""},
        {"upper-case digest of the right bytes",
         [](SyncEvent& e) { e.sha256 = sha256_hex_upper("hello"); }, "Invalid SHA-256."},
        {"short digest", [](SyncEvent& e) { e.sha256.pop_back(); }, "Invalid SHA-256."},
        {"no text", [](SyncEvent& e) { e.text.reset(); }, "Text payload missing."},
        {"digest of other text", [](SyncEvent& e) { e.sha256 = sha256_hex("other"); },
         "Text payload hash mismatch."},
        {"a text event with an image", [](SyncEvent& e) { e.image = image_event().image; },
         "Text payload hash mismatch."},
        {"an image event", [](SyncEvent& e) { e = image_event(); }, ""},
        {"an image over the pixel limit", [](SyncEvent& e) { e = image_event(8000, 5001); },
         "Unsupported or oversized image payload."},
        {"an image of zero width", [](SyncEvent& e) { e = image_event(0, 5); },
         "Unsupported or oversized image payload."},
        {"an image whose area overflows 32 bits",
         [](SyncEvent& e) { e = image_event(4294967295u, 4294967295u); },
         "Unsupported or oversized image payload."},
        {"an image without metadata",
         [](SyncEvent& e) {
             e = image_event();
             // Kind stays image while the metadata goes, which has its own message, apart from the
             // one for a bad type, size or area.
             e.image.reset();
         },
         "Image metadata missing."},
        {"an image with text",
         [](SyncEvent& e) {
             e = image_event();
             e.text = "x";
         },
         "Unsupported or oversized image payload."},
        {"an image of another type",
         [](SyncEvent& e) {
             e = image_event();
             e.image->mime_type = "image/gif";
         },
         "Unsupported or oversized image payload."},
        {"an image of 32 MiB",
         [](SyncEvent& e) {
             e = image_event();
             // The check goes by the declared size, so no payload of 32 MiB is needed. The limit
             // itself passes and one byte more is refused.
             e.image->size_bytes = kMaxSyncImageBytes;
         },
         ""},
        {"an image over 32 MiB",
         [](SyncEvent& e) {
             e = image_event();
             e.image->size_bytes = kMaxSyncImageBytes + 1;
         },
         "Unsupported or oversized image payload."},
        {"an image of no bytes",
         [](SyncEvent& e) {
             e = image_event();
             e.image->size_bytes = 0;
         },
         "Unsupported or oversized image payload."},
    };
    for (const Case& c : cases) {
        // A new event for each case keeps one case's change from reaching the next.
        SyncEvent event = text_event();
        c.change(event);
        const auto checked = validate_sync_event(event);
        if (c.error.empty()) {
            // The streamed error() is evaluated only when the expectation fails, so a valid result
            // is not asked for an error it does not hold.
            EXPECT_TRUE(checked) << c.name << ": " << checked.error();
        } else {
            // Stops the test at an event wrongly accepted, because the next line reads error(). A
            // wrong message is only an EXPECT, so later cases still run.
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), c.error) << c.name;
        }
    }
}

TEST(SyncEventChecks, LocalTextEventCarriesItsDigest) {
    const SyncEvent event = new_text_sync_event("e", "desk", 7, "copied");
    EXPECT_EQ(event.type, "clipboard");
    EXPECT_EQ(event.version, 1u);
    EXPECT_EQ(event.kind, SyncEventKind::kText);
    EXPECT_EQ(event.origin_seq, 7u);
    EXPECT_EQ(event.sha256, sha256_hex("copied"));
    // The text is optional, and an empty optional compares unequal to a string, so this covers
    // presence and content together.
    EXPECT_EQ(event.text, "copied");
    EXPECT_FALSE(event.image);
}

TEST(SyncImageCheck, ImagesAreCheckedInOrder) {
    const std::string png = test::real_png(40, 30);
    const std::string jpeg = test::real_jpeg(20, 10);
    ASSERT_FALSE(jpeg.empty());
    // An empty chunk takes 12 bytes: length, type and CRC at 4 each. Cutting that many off the PNG
    // removes its end chunk, and the replacement declares 0x100 = 256 data bytes but is followed
    // by only 8.
    const std::string iend = test::png_chunk("IEND", "");
    // A chunk cut short: its length word promises more than the data holds.
    const std::string truncated = png.substr(0, png.size() - iend.size()) +
                                  std::string("\x00\x00\x01\x00tEXt", 8) + std::string(8, 'x');
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;  // empty: valid
    };
    // Offset 33 is the end of the PNG header: 8 signature bytes plus a 25-byte IHDR chunk. The
    // acTL chunk placed after IEND shows that the scan goes on past the end chunk, while 11
    // trailing bytes are too few for a chunk and are accepted. The header-only image of 8000 x
    // 5001 has no pixels, yet gets the pixel limit message, so that limit is applied before
    // decoding.
    const std::vector<Case> cases = {
        {"empty", "", "Image exceeds sync size limit."},
        {"over 32 MiB", std::string(kMaxSyncImageBytes + 1, '\xFF'),
         "Image exceeds sync size limit."},
        {"unknown bytes", "not an image at all", "The image format could not be determined"},
        {"a GIF", "GIF89a\x01\x00\x01\x00", "Only static PNG and JPEG images are supported."},
        {"a WebP", std::string("RIFF\0\0\0\0WEBPVP8 ", 16),
         "Only static PNG and JPEG images are supported."},
        {"a BMP", "BM" + std::string(40, '\0'), "Only static PNG and JPEG images are supported."},
        {"a QOI", "qoif" + std::string(10, '\0'), "Only static PNG and JPEG images are supported."},
        {"a PNM", "P6\n1 1\n255\n\0\0\0", "Only static PNG and JPEG images are supported."},
        {"acTL before the image data",
         png.substr(0, 33) + test::png_chunk("acTL", std::string(8, '\0')) + png.substr(33),
         "Animated images are not supported."},
        {"acTL after IEND", png + test::png_chunk("acTL", std::string(8, '\0')),
         "Animated images are not supported."},
        {"a chunk running past the end", truncated, "Truncated PNG payload."},
        {"fewer than 12 trailing bytes", png + "12345678901", ""},
        {"over the pixel limit", test::png_header_only(8000, 5001),
         "Image exceeds sync pixel limit."},
    };
    for (const Case& c : cases) {
        const auto checked = validate_sync_image(c.bytes);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), c.error) << c.name;
        }
    }
}

TEST(SyncImageCheck, ReportsWhatPassed) {
    const std::string png = test::real_png(40, 30);
    // The extra parentheses around the expected value keep the preprocessor from splitting the
    // macro argument at the commas in the template list and the braces.
    EXPECT_EQ(
        validate_sync_image(png),
        (Expected<SyncImageInfo, std::string>(SyncImageInfo{"image/png", png.size(), 40, 30})));
    const std::string jpeg = test::real_jpeg(20, 10);
    EXPECT_EQ(
        validate_sync_image(jpeg),
        (Expected<SyncImageInfo, std::string>(SyncImageInfo{"image/jpeg", jpeg.size(), 20, 10})));
}

TEST(SyncImageCheck, UndecodableImagesAreRefusedWithTheDecodersText) {
    // The header is readable and within limits, the pixels are missing.
    const auto header_only = validate_sync_image(test::png_header_only(8000, 5000));
    ASSERT_FALSE(header_only);
    // Only the prefix is fixed; what follows comes from the decoder and may change with it.
    EXPECT_TRUE(header_only.error().starts_with("Invalid image payload: ")) << header_only.error();
    // A JPEG start with nothing after it.
    const auto jpeg = validate_sync_image(std::string("\xFF\xD8\xFF\xE0", 4));
    ASSERT_FALSE(jpeg);
    EXPECT_FALSE(jpeg.error().empty());
}

}  // namespace
}  // namespace qm

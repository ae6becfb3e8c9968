/*
 * Drives a single attempt at reading a clipboard image through a scripted reader, so no real
 * clipboard is needed. A table fills the fake with answers, read_clipboard_image_once calls it,
 * and the fake logs each call and moves its sequence number on. The tests then compare the log,
 * the number and the decoded pixels. The order they pin is PNG, CF_DIBV5, CF_DIB and then a probe
 * of the offered formats, ending early at the first usable image or the first abort.
 */
#include "core/clipboard/images/clipboard_image_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/support/byte_text.h"

namespace qm {
namespace {

using test::bytes;

// The snapshot reader's failure as the fake reports it.
struct FakeAbort {
    std::uint32_t code = 0;

    bool operator==(const FakeAbort&) const = default;
};

// What one format read of the fake answers.
struct FormatAnswer {
    // Empty means the format is not there, which is a successful read and lets the attempt go on
    // to the next format.
    std::optional<std::string> bytes;
    // Wins over bytes when both are set, since read_format looks at it first.
    std::optional<FakeAbort> abort;
};

// Plays the snapshot reader: every format read moves the expected sequence number on by one, as
// a chain of reads does when each one records the number it found.
class FakeSteps {
public:
    using Abort = FakeAbort;

    // The transparent comparison lets read_format look up a string_view without building a string
    // for it.
    std::map<std::string, FormatAnswer, std::less<>> formats;
    // Read by the probe alone and not derived from formats, so a test has to fill both if they are
    // to agree.
    std::vector<std::string> offered;
    std::optional<FakeAbort> probe_abort;
    std::uint32_t sequence = 40;
    // Written before the outcome is known, so a call that aborts is in the list too.
    std::vector<std::string> calls;

    std::expected<std::optional<std::string>, FakeAbort> read_format(std::string_view format) {
        calls.emplace_back(format);
        const auto found = formats.find(format);
        if (found != formats.end() && found->second.abort) {
            return std::unexpected(*found->second.abort);
        }
        // A missing format still counts as a read, while an abort has returned above and leaves
        // the number as it was.
        ++sequence;
        return found == formats.end() ? std::nullopt : found->second.bytes;
    }

    std::expected<bool, FakeAbort> any_format_offered(std::span<const std::string_view> wanted) {
        calls.emplace_back("probe");
        if (probe_abort) {
            return std::unexpected(*probe_abort);
        }
        ++sequence;
        for (const std::string_view format : wanted) {
            if (std::find(offered.begin(), offered.end(), format) != offered.end()) {
                return true;
            }
        }
        return false;
    }

    std::uint32_t expected_sequence() const { return sequence; }
};

// Checks the fake against the concept here, so a change to the required steps fails at this line
// and not somewhere inside the reader.
static_assert(ClipboardImageSteps<FakeSteps>);

// Builds the little-endian header of a 1 x 1 bitmap. The size is both the value of the first field
// and the least length of the result.
std::string header(std::uint32_t size, std::uint16_t bits, std::uint32_t compression,
                   std::vector<std::uint32_t> masks) {
    std::string out;
    const auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    put(size, 4);
    put(1, 4);
    put(1, 4);
    put(1, 2);
    put(bits, 2);
    put(compression, 4);
    // The fields so far take 20 bytes; zeroing the rest up to 40 puts the masks at offset 40
    // whatever the size.
    out.resize(40, '\0');
    for (const std::uint32_t mask : masks) {
        put(mask, 4);
    }
    // Grows and never cuts: four masks end at 56 and are padded to 124, while a 40-byte header
    // without masks stays as it is.
    out.resize(std::max<std::size_t>(out.size(), size), '\0');
    return out;
}

// A 1 x 1 pixel B 0x30, G 0x20, R 0x10, A 0x80 in each bitmap layout.
const std::string kDibV5 =
    header(124, 32, kDibCompressionBitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}) +
    bytes({0x30, 0x20, 0x10, 0x80});
// The pixel bytes are those of the V5 block, but here the fourth byte is ignored, so the result
// has alpha 0xFF where V5 gives 0x80. That difference shows which of the two was taken.
const std::string kDib = header(40, 32, kDibCompressionRgb, {}) + bytes({0x30, 0x20, 0x10, 0x80});

// A missing or undecodable PNG comes back as an empty image, which then fails the comparison with
// the 1 x 1 image expected.
RgbaImage pixels_of(const std::optional<std::string>& png) {
    EXPECT_TRUE(png.has_value());
    auto image = rgba_from_image(png.value_or(""), kMaxDecodedImageSide);
    return image ? *image : RgbaImage{};
}

TEST(ReadClipboardImageOnce, TakesTheFirstFormatThatGivesAnImage) {
    struct Case {
        std::string name;
        std::map<std::string, FormatAnswer, std::less<>> formats;
        std::vector<std::string> offered;
        std::vector<std::string> calls;
        std::optional<RgbaImage> image;        // decoded from the PNG the attempt gives
        std::optional<std::string> exact_png;  // the PNG bytes, when taken as offered
        bool present = false;
    };
    const RgbaImage translucent{1, 1, bytes({0x10, 0x20, 0x30, 0x80})};
    const RgbaImage opaque{1, 1, bytes({0x10, 0x20, 0x30, 0xFF})};
    const Case cases[] = {
        {"PNG bytes that are no whole PNG are passed over for the bitmap",
         {{"PNG", {"not really a png", {}}}, {"CF_DIB", {kDib, {}}}},
         {"PNG", "CF_DIB"},
         {"PNG", "CF_DIBV5", "CF_DIB"},
         opaque,
         std::nullopt,
         true},
        {"DIBV5 before DIB",
         {{"CF_DIBV5", {kDibV5, {}}}, {"CF_DIB", {kDib, {}}}},
         {"CF_DIBV5", "CF_DIB"},
         {"PNG", "CF_DIBV5"},
         translucent,
         std::nullopt,
         true},
        {"a DIBV5 the decoder refuses leaves it to the DIB",
         {{"CF_DIBV5", {kDibV5.substr(0, 100), {}}}, {"CF_DIB", {kDib, {}}}},
         {"CF_DIBV5", "CF_DIB"},
         {"PNG", "CF_DIBV5", "CF_DIB"},
         opaque,
         std::nullopt,
         true},
        {"an image format that cannot be decoded is reported present",
         {{"CF_DIB", {"garbage", {}}}},
         {"CF_DIB"},
         {"PNG", "CF_DIBV5", "CF_DIB", "probe"},
         std::nullopt,
         std::nullopt,
         true},
        {"no image format at all",
         {},
         {"CF_UNICODETEXT"},
         {"PNG", "CF_DIBV5", "CF_DIB", "probe"},
         std::nullopt,
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps;
        steps.formats = c.formats;
        steps.offered = c.offered;
        const auto attempt = read_clipboard_image_once(steps);
        ASSERT_TRUE(attempt.has_value());
        EXPECT_EQ(steps.calls, c.calls);
        EXPECT_EQ(attempt->image_format_present, c.present);
        // The start value 40 plus one for each call: three reads give 43, and a probe after them
        // gives 44.
        EXPECT_EQ(attempt->sequence, 40 + c.calls.size()) << "the reader's number after it";
        if (c.exact_png) {
            EXPECT_EQ(attempt->png, c.exact_png);
        } else if (c.image) {
            EXPECT_EQ(pixels_of(attempt->png), *c.image);
        } else {
            EXPECT_FALSE(attempt->png.has_value());
        }
    }
}

TEST(ReadClipboardImageOnce, AnAbortEndsTheAttemptAtOnce) {
    struct Case {
        std::string name;
        std::string failing;  // a format, or "probe"
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"busy on PNG", "PNG", {"PNG"}},
        {"changed between the DIBV5 and the DIB read", "CF_DIB", {"PNG", "CF_DIBV5", "CF_DIB"}},
        {"changed before the probe", "probe", {"PNG", "CF_DIBV5", "CF_DIB", "probe"}},
    };
    // Several codes, because the abort has to come out exactly as it went in, whatever its code
    // is.
    for (const FakeAbort abort : {FakeAbort{0}, FakeAbort{1}, FakeAbort{2}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FakeSteps steps;
            steps.offered = {"CF_DIB"};
            if (c.failing == "probe") {
                steps.probe_abort = abort;
            } else {
                steps.formats[c.failing] = {std::nullopt, abort};
            }
            // An image further down the order is never reached.
            if (c.failing != "CF_DIB") {
                // In the probe case these bytes have to be undecodable: a good bitmap would end
                // the attempt at CF_DIB and the probe would not be called.
                steps.formats.emplace("CF_DIB", FormatAnswer{"garbage", {}});
            }
            const auto attempt = read_clipboard_image_once(steps);
            ASSERT_FALSE(attempt.has_value());
            EXPECT_EQ(attempt.error(), abort);
            // The aborting call is the last in each list, so a retry or a further read would show
            // up here.
            EXPECT_EQ(steps.calls, c.calls);
        }
    }
}

}  // namespace
}  // namespace qm

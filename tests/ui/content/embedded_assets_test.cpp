// The files built into the program: lookup by exact name, listing by prefix, the icons' drawing
// rule read back from their sources, the design tokens' icon map covered, and the icons drawn
// at 16 and 32 px into a picture kept under the test root.
#include "assets/embedded_assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "tests/support/test_root.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/preview/design_tokens.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/svg.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the embedded file table from four sides: names, contents, drawing style and rendered
// result. The lookups are compared with the fixed list below, and the SVG sources are then read by
// a small tag and path reader made of attribute(), child_tags() and off_grid_segments(). That
// reader covers just the forms the icons use and reports anything else as a failure, so a new
// element or path command needs the reader extended first. The last test draws the icons through
// the real SVG element and counts the inked pixels in each one's box.
constexpr std::string_view kAllNames[] = {
    "README.md",
    "all.svg",
    "broom.svg",
    "check.svg",
    "chevron-left.svg",
    "chevron-right.svg",
    "click-through.svg",
    "clip-main-thumbnail.png",
    "clipboard.svg",
    "close.svg",
    "cloud.svg",
    "code.svg",
    "collapse.svg",
    "copy.svg",
    "delete.svg",
    "edit.svg",
    "end-process.svg",
    "eyedropper.svg",
    "file.svg",
    "filter.svg",
    "folder-closed.svg",
    "folder-open.svg",
    "gear.svg",
    "help-about.en.mdx",
    "help-about.mdx",
    "help-clip-usage.en.mdx",
    "help-clip-usage.mdx",
    "help-commands.en.mdx",
    "help-commands.mdx",
    "help-constants.en.ts",
    "help-constants.ts",
    "help-software-info.en.mdx",
    "help-software-info.mdx",
    "image.svg",
    "keyboard.svg",
    "layout-sidebar.svg",
    "level-up.svg",
    "link.svg",
    "list.svg",
    "more.svg",
    "opacity.svg",
    "open-panel.svg",
    "panel-right.svg",
    "paste.svg",
    "pause.svg",
    "pin-top.svg",
    "pin.svg",
    "play.svg",
    "plus.svg",
    "quick-paste-folder.svg",
    "quick-paste-keyboard.svg",
    "quick-paste-link.svg",
    "quick-paste-pin.svg",
    "refresh.svg",
    "search.svg",
    "settings.svg",
    "sort.svg",
    "star.svg",
    "text.svg",
    "tree.svg",
    "unpin-top.svg",
    "window-maximize.svg",
    "window-minimize.svg",
};

// Views the bytes as characters without copying, so the result is valid only as long as the bytes
// are.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A missing name is recorded as a failure and gives an empty view, so the caller goes on and its
// own checks meet empty text instead of an empty result being dereferenced.
std::string_view asset_text(std::string_view name) {
    auto bytes = assets::load_embedded_asset(name);
    EXPECT_TRUE(bytes.has_value()) << name;
    return bytes ? as_text(*bytes) : std::string_view();
}

// These glyphs are filled shapes with their own view boxes, so they have a separate test and are
// kept out of the stroke rule.
bool is_quick_paste_glyph(std::string_view name) {
    return name.starts_with("quick-paste-");
}

// The 42 icons under the drawing rule: every ".svg" but the quick-paste glyphs.
std::vector<std::string_view> ruled_icons() {
    std::vector<std::string_view> names;
    for (std::string_view name : assets::list_embedded_assets("")) {
        if (name.ends_with(".svg") && !is_quick_paste_glyph(name))
            names.push_back(name);
    }
    return names;
}

TEST(EmbeddedAssets, ListsTheSixtyThreeFilesInByteWiseNameOrder) {
    std::vector<std::string_view> names = assets::list_embedded_assets("");
    // Compares order as well as content, so a new file must be put into kAllNames at its byte-wise
    // place. Upper case sorts before lower case, which puts README.md first, and
    // "help-about.en.mdx" comes before "help-about.mdx" because 'e' is less than 'm'.
    EXPECT_THAT(names, ::testing::ElementsAreArray(kAllNames));
    // Of the 63 names 51 end in ".svg", and 4 of those are quick-paste glyphs, which leaves 47.
    // Adding a stroke icon changes this number as well as the list.
    EXPECT_EQ(ruled_icons().size(), 47u);
    // value_or turns a failed lookup into an empty span, so a listed name that cannot be loaded
    // fails the same check as an empty file.
    for (std::string_view name : names)
        EXPECT_FALSE(
            assets::load_embedded_asset(name).value_or(std::span<const std::uint8_t>()).empty())
            << name;
}

TEST(EmbeddedAssets, LoadsOnlyTheExactName) {
    EXPECT_TRUE(assets::load_embedded_asset("list.svg").has_value());
    // The misses cover changed case, added folders, a trailing slash or space, cut names and the
    // empty name, so a lookup that normalises, trims or matches by prefix fails here.
    for (std::string_view miss :
         {"List.svg", "list.SVG", "icons/list.svg", "/list.svg", "assets/list.svg", "list.svg/",
          "list.sv", "list.svg ", "", "list", "lis", "README.MD", "readme.md"}) {
        EXPECT_FALSE(assets::load_embedded_asset(miss).has_value()) << '"' << miss << '"';
    }
    // A name with an embedded NUL byte is a different name, not a prefix match.
    EXPECT_FALSE(assets::load_embedded_asset(std::string_view("list.svg\0", 9)).has_value());
}

TEST(EmbeddedAssets, HandsOutTheSameBytesEveryTimeWithoutCopying) {
    auto first = assets::load_embedded_asset("gear.svg");
    auto second = assets::load_embedded_asset("gear.svg");
    ASSERT_TRUE(first && second);
    // Equal addresses, not just equal bytes, are what prove that neither call made a copy.
    EXPECT_EQ(first->data(), second->data());
    EXPECT_EQ(first->size(), second->size());
}

TEST(EmbeddedAssets, ListsByBytePrefixInTableOrder) {
    EXPECT_THAT(assets::list_embedded_assets("quick-paste-"),
                ElementsAre("quick-paste-folder.svg", "quick-paste-keyboard.svg",
                            "quick-paste-link.svg", "quick-paste-pin.svg"));
    EXPECT_THAT(assets::list_embedded_assets("chevron"),
                ElementsAre("chevron-left.svg", "chevron-right.svg"));
    // '-' is 0x2D and '.' is 0x2E, so "pin-top.svg" comes before "pin.svg". "unpin-top.svg" holds
    // the same letters but does not begin with them.
    EXPECT_THAT(assets::list_embedded_assets("pin"), ElementsAre("pin-top.svg", "pin.svg"));
    // The upper-case prefix finds README.md and leaves out "refresh.svg".
    EXPECT_THAT(assets::list_embedded_assets("R"), ElementsAre("README.md"));
    EXPECT_THAT(assets::list_embedded_assets("quick-paste-keyboard.svg"),
                ElementsAre("quick-paste-keyboard.svg"));
    // Case counts, and a prefix longer than every name matches nothing.
    EXPECT_THAT(assets::list_embedded_assets("Chevron"), IsEmpty());
    EXPECT_THAT(assets::list_embedded_assets("quick-paste-keyboard.svg-and-more"), IsEmpty());
    EXPECT_THAT(assets::list_embedded_assets(std::string(64, 'a')), IsEmpty());
}

// The thumbnail file is kept as it stands (the design preview's fixture names it); it is an 8-bit
// 320 x 180 PNG.
TEST(EmbeddedAssets, KeepsTheThumbnailAsA320By180Png) {
    std::string_view png = asset_text("clip-main-thumbnail.png");
    // The last byte read below is at offset 24, so this has to stop the test before a short file
    // is indexed.
    ASSERT_GE(png.size(), 26u);
    EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    // After the 8-byte signature come the first chunk's 4-byte length and then its type at offset
    // 12, so its data starts at 16 with the width, followed by the height at 20 and the bit depth
    // at 24.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Reads a big-endian number. Each char goes through uint8_t first, since a negative char would
    // otherwise spread its sign bits over the higher bytes. For a width of 320 the bytes are 0, 1,
    // 64 and 1 * 256 + 64 = 320.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(png[at])) << 24 |
               std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 320u);
    EXPECT_EQ(be32(20), 180u);
    EXPECT_EQ(std::uint8_t(png[24]), 8);  // bit depth
}

TEST(EmbeddedAssets, HoldsEveryFileTheDesignTokensIconMapNames) {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value()) << tokens.error();
    ASSERT_FALSE(tokens->icons.empty());
    // Makes sure the map was read with its real keys before the loop relies on it.
    ASSERT_TRUE(tokens->icons.contains("list"));
    for (const auto& [icon, file] : tokens->icons) {
        auto bytes = assets::load_embedded_asset(file);
        ASSERT_TRUE(bytes.has_value()) << icon << " -> " << file;
        // Being present is not enough: each file the map names must also parse as an SVG, so
        // mapping an icon to the PNG or a help text fails here.
        EXPECT_TRUE(uikit::SvgSource::from_text(as_text(*bytes)).has_value()) << file;
    }
    // The aliases share the files of their names.
    EXPECT_EQ(tokens->icons.at("chevron-down"), "collapse.svg");
    EXPECT_EQ(tokens->icons.at("folder"), "folder-open.svg");
    EXPECT_EQ(tokens->icons.at("grid"), "all.svg");
    EXPECT_EQ(tokens->icons.at("sliders"), "settings.svg");
}

// The value of attribute `name` in the first tag of `tag_text`; nothing when it has none.
std::optional<std::string_view> attribute(std::string_view tag_text, std::string_view name) {
    // The leading space and the =" that follows keep one name from matching inside another: "
    // width=\"" is not found in stroke-width="1", nor " stroke=\"" in the same text. It also means
    // an attribute must follow a space, not a line break.
    const std::string key = " " + std::string(name) + "=\"";
    auto at = tag_text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    at += key.size();
    // The value runs to the next double quote, and the returned view points into the caller's
    // text.
    auto end = tag_text.find('"', at);
    return tag_text.substr(at, end - at);
}

// Every element tag of the document after the root, as its text from '<' to '>'.
std::vector<std::string_view> child_tags(std::string_view svg) {
    std::vector<std::string_view> tags;
    // Starts at the first '>', which ends the root tag, so the root must be the first tag in the
    // text. The drawing rule test checks that the text begins with "<svg ".
    std::size_t at = svg.find('>');
    while ((at = svg.find('<', at)) != std::string_view::npos) {
        std::size_t end = svg.find('>', at);
        std::string_view tag = svg.substr(at, end - at + 1);
        // Closing tags are left out, so an element written with a separate end tag is still
        // counted once. A comment would be returned as a tag and be turned down by the caller.
        if (!tag.starts_with("</"))
            tags.push_back(tag);
        at = end;
    }
    return tags;
}

// A stroke 1 px wide centred on 2.5 covers exactly the pixel from 2 to 3; centred on 2 it would
// cover two half pixels and look blurred. Taking floor first makes this hold for negative values
// too.
bool on_half_pixel(double value) {
    return std::abs(value - std::floor(value) - 0.5) < 1e-9;
}
// Uses round and not floor, so that a value a hair below a whole number, such as 10.9999999999,
// still counts.
bool whole(double value) {
    return std::abs(value - std::round(value)) < 1e-9;
}

// The horizontal and vertical segments of a path's data that miss the half-pixel grid (as
// "H x at y" texts), or an error text for data this reader does not follow. The icons use
// absolute M, L, H, V, A and Z commands only, which keeps the check exact.
Expected<std::vector<std::string>, std::string> off_grid_segments(std::string_view d) {
    std::vector<std::string> faults;
    std::size_t at = 0;
    auto skip = [&] {
        while (at < d.size() && (d[at] == ' ' || d[at] == ','))
            ++at;
    };
    auto number = [&]() -> std::optional<double> {
        skip();
        double value = 0;
        // from_chars does not skip leading blanks, so skip() has to run first. On success `at`
        // moves to the first character not used, which lets "2.5-1" be read as two numbers.
        auto [end, error] = std::from_chars(d.data() + at, d.data() + d.size(), value);
        if (error != std::errc())
            return std::nullopt;
        at = std::size_t(end - d.data());
        return value;
    };
    // The pen position and the start of the current subpath; the start is kept because Z draws
    // back to it.
    double x = 0, y = 0, start_x = 0, start_y = 0;
    char command = 0;
    // Checks one straight segment and then moves the pen. For "M2.5 4H13.5" the y stays at 4 while
    // x changes, and 4 is not on a half pixel, so a fault is noted. Diagonals change both
    // coordinates and zero-length segments change neither, so both pass unchecked.
    auto segment_to = [&](double to_x, double to_y) {
        if (to_y == y && to_x != x && !on_half_pixel(y))
            faults.push_back("horizontal stroke at y " + std::to_string(y));
        if (to_x == x && to_y != y && !on_half_pixel(x))
            faults.push_back("vertical stroke at x " + std::to_string(x));
        x = to_x;
        y = to_y;
    };
    while (true) {
        skip();
        if (at >= d.size())
            break;
        // Without a letter the previous command stays in force, as path data allows: "L1 2 3 4" is
        // two line segments.
        if (std::isalpha(static_cast<unsigned char>(d[at])))
            command = d[at++];
        // Takes all the numbers of one command or gives nothing, so a command cut short becomes an
        // error and is never half applied.
        auto read = [&](int count) -> std::optional<std::vector<double>> {
            std::vector<double> values;
            for (int i = 0; i < count; ++i) {
                auto value = number();
                if (!value)
                    return std::nullopt;
                values.push_back(*value);
            }
            return values;
        };
        std::optional<std::vector<double>> values;
        switch (command) {
            case 'M':
                if (!(values = read(2)))
                    return std::unexpected("bad M");
                x = start_x = (*values)[0];
                y = start_y = (*values)[1];
                // In "M1 2 3 4" the second pair is therefore drawn as a line to 3, 4 and checked
                // like any other.
                command = 'L';  // further pairs are line-tos
                break;
            case 'L':
                if (!(values = read(2)))
                    return std::unexpected("bad L");
                segment_to((*values)[0], (*values)[1]);
                break;
            case 'H':
                if (!(values = read(1)))
                    return std::unexpected("bad H");
                segment_to((*values)[0], y);
                break;
            case 'V':
                if (!(values = read(1)))
                    return std::unexpected("bad V");
                segment_to(x, (*values)[0]);
                break;
            case 'A':
                if (!(values = read(7)))
                    return std::unexpected("bad A");
                // The first five values describe the ellipse and its flags, and the last two are
                // the end point. The curve itself is not checked, but the pen must move, or the
                // next segment would be measured from the wrong place.
                x = (*values)[5];
                y = (*values)[6];
                break;
            case 'Z':
                // The closing edge is a real stroke, so it is checked like the written ones, and
                // the pen ends at the subpath's start.
                segment_to(start_x, start_y);
                // Z takes no numbers, so it must not repeat. With the command cleared, stray
                // numbers after it reach the default case and are reported instead of looping
                // forever.
                command = 0;
                break;
            default:
                // Relative commands and Bezier curves end up here, so an icon that uses them fails
                // with a message and is not passed unread.
                return std::unexpected(std::string("path command '") + command +
                                       "' is not read by this check");
        }
    }
    return faults;
}

TEST(EmbeddedAssets, IconsKeepTheDrawingRule) {
    for (std::string_view name : ruled_icons()) {
        SCOPED_TRACE(std::string(name));
        std::string_view svg = asset_text(name);
        auto source = uikit::SvgSource::from_text(svg);
        ASSERT_TRUE(source.has_value()) << source.error();
        EXPECT_EQ(source->intrinsic_size().width, 16);
        EXPECT_EQ(source->intrinsic_size().height, 16);

        // Only the root tag's text is handed to attribute(), since a search through the whole file
        // could find a child's attribute when the root has none.
        std::string_view root = svg.substr(0, svg.find('>') + 1);
        ASSERT_TRUE(root.starts_with("<svg "));
        EXPECT_EQ(attribute(root, "viewBox"), "0 0 16 16");
        EXPECT_EQ(attribute(root, "fill"), "none");
        EXPECT_EQ(attribute(root, "stroke"), "currentColor");
        // The check mark is the one icon with a heavier stroke.
        EXPECT_EQ(attribute(root, "stroke-width"), name == "check.svg" ? "1.5" : "1");
        EXPECT_EQ(attribute(root, "stroke-linecap"), "round");
        EXPECT_EQ(attribute(root, "stroke-linejoin"), "round");

        for (std::string_view tag : child_tags(svg)) {
            SCOPED_TRACE(std::string(tag));
            // No colour of its own and no width of its own: the element that shows the icon
            // colours it, and every stroke has the one weight.
            EXPECT_FALSE(attribute(tag, "stroke-width").has_value());
            EXPECT_FALSE(attribute(tag, "style").has_value());
            EXPECT_FALSE(attribute(tag, "color").has_value());
            // A tag with a fill has to be a dot and may not carry a stroke; one without it
            // inherits both from the root, so it may not set a stroke either.
            if (auto fill = attribute(tag, "fill")) {
                // Only the dots of "more" and "list" are filled, and then they have no stroke.
                EXPECT_TRUE(name == "more.svg" || name == "list.svg");
                EXPECT_EQ(*fill, "currentColor");
                EXPECT_EQ(attribute(tag, "stroke"), "none");
                EXPECT_TRUE(tag.starts_with("<circle "));
            } else {
                EXPECT_FALSE(attribute(tag, "stroke").has_value());
            }
            if (tag.starts_with("<path ")) {
                auto faults = off_grid_segments(attribute(tag, "d").value_or(""));
                ASSERT_TRUE(faults.has_value()) << faults.error();
                EXPECT_THAT(*faults, IsEmpty());
            } else if (tag.starts_with("<rect ")) {
                double x = 0, y = 0, width = 0, height = 0;
                // Pairs each attribute name with the variable that receives its value, so one loop
                // reads all four.
                for (auto [key, out] : {std::pair{"x", &x}, std::pair{"y", &y},
                                        std::pair{"width", &width}, std::pair{"height", &height}}) {
                    // A missing attribute leaves its variable at 0. For x and y that is a whole
                    // number, so the half-pixel check below fails.
                    std::string_view text = attribute(tag, key).value_or("");
                    std::from_chars(text.data(), text.data() + text.size(), *out);
                }
                EXPECT_TRUE(on_half_pixel(x) && on_half_pixel(y)) << x << ", " << y;
                // A corner on a half pixel and whole sides put the opposite edges on half pixels
                // too: x 2.5 and width 11 give a right edge at 13.5.
                EXPECT_TRUE(whole(width) && whole(height)) << width << " x " << height;
            } else {
                EXPECT_TRUE(tag.starts_with("<circle ")) << "an element this check does not read";
            }
        }
    }
    // The dots are there: three filled circles each.
    for (std::string_view name : {"more.svg", "list.svg"}) {
        // Counts the circles as well, because the loop above would also pass if the dots were gone
        // altogether.
        int dots = 0;
        for (std::string_view tag : child_tags(asset_text(name)))
            dots += tag.starts_with("<circle ") && attribute(tag, "fill") == "currentColor";
        EXPECT_EQ(dots, 3) << name;
    }
}

TEST(EmbeddedAssets, QuickPasteGlyphsAreFilledMasksWithTheirOwnViewBoxes) {
    for (std::string_view name : assets::list_embedded_assets("quick-paste-")) {
        SCOPED_TRACE(std::string(name));
        std::string_view svg = asset_text(name);
        auto source = uikit::SvgSource::from_text(svg);
        ASSERT_TRUE(source.has_value()) << source.error();
        std::string_view root = svg.substr(0, svg.find('>') + 1);
        EXPECT_EQ(attribute(root, "fill"), "currentColor");
        EXPECT_FALSE(attribute(root, "stroke").has_value());
        // Guards against a glyph redrawn on the 16 px grid, which would then belong under the
        // stroke rule. The height is fixed at 512 and the width must differ, so these glyphs are
        // not square.
        EXPECT_NE(attribute(root, "viewBox"), "0 0 16 16");
        EXPECT_EQ(source->intrinsic_size().height, 512);
        EXPECT_NE(source->intrinsic_size().width, 512);
    }
}

// Every icon drawn in black on white at 16 and 32 px: each one leaves ink in its own box.
// The picture stays under the test root for a look by eye.
class EmbeddedIconSheet : public uikit::test_support::ViewWindowTest {};

TEST_F(EmbeddedIconSheet, EveryIconLeavesInkInItsBoxAtBothSizes) {
    using namespace uikit;
    std::vector<std::string_view> names;
    // Filled together with `names`, so one index gives both the icon and its name.
    std::vector<SvgSource> sources;
    for (std::string_view name : assets::list_embedded_assets("")) {
        if (!name.ends_with(".svg"))
            continue;
        auto source = SvgSource::from_text(asset_text(name));
        ASSERT_TRUE(source.has_value()) << name;
        names.push_back(name);
        sources.push_back(*source);
    }
    constexpr int kColumns = 12;
    constexpr float kMargin = 8;
    struct Box {
        float x, y, size;
    };
    std::vector<Box> boxes;
    // Rounds up so that a partly filled last row counts: 51 icons in 12 columns give (51 + 11) /
    // 12 = 5 rows.
    const int rows = int((sources.size() + kColumns - 1) / kColumns);
    // The 32 px block starts below the 16 px one: with 5 rows that is 8 + 5 * 24 + 8 = 136.
    const float large_top = kMargin + float(rows) * 24 + kMargin;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const float column = float(i % kColumns), row = float(i / kColumns);
        // A step of 24 leaves 8 px between icons 16 px wide, so ink from one does not fall into
        // the next box.
        boxes.push_back({kMargin + column * 24, kMargin + row * 24, 16});
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const float column = float(i % kColumns), row = float(i / kColumns);
        // The large boxes follow all the small ones in the same order, which is why an index
        // modulo the number of icons finds the source and name for either size.
        boxes.push_back({kMargin + column * 44, large_top + row * 44, 32});
    }
    // The width follows the larger block, 12 columns of 44 and two margins, or 544; the smaller
    // block needs less.
    const Size window_size{kMargin * 2 + kColumns * 44, large_top + float(rows) * 44 + kMargin};
    // The closure refers to `boxes` and `sources` by reference, so both must be complete here and
    // stay unchanged until the drawing is done.
    open_view(
        [&](Window&, App&) -> AnyElement {
            auto root = div().size_full().relative().bg(rgb(0xFFFFFF));
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                root.child(svg()
                               .path(sources[i % sources.size()])
                               .absolute()
                               .left(px(boxes[i].x))
                               .top(px(boxes[i].y))
                               .size(px(boxes[i].size))
                               .text_color(rgb(0x000000)));
            }
            return root;
        },
        window_size);
    draw_window();
    uikit::RgbaImage image = with_window([](Window& window) { return window.render_to_image(); });
    // The image may have more pixels than the window has units, so the boxes are scaled before
    // they are looked up in it.
    const float scale = float(image.width) / window_size.width;

    const auto sheet = std::filesystem::path(test::test_root()) / "embedded-icons.png";
    // The test root itself may not be there yet when this test runs alone.
    std::filesystem::create_directories(sheet.parent_path());
    auto saved = image.save_png(sheet.string());
    EXPECT_TRUE(saved.has_value()) << saved.error();

    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(std::string(names[i % names.size()]) + " at " +
                     std::to_string(int(boxes[i].size)));
        const Box& box = boxes[i];
        // Counts the pixels that are not pure white in their low 24 bits, so pale edge pixels
        // count as ink too. At scale 1 a 16 px box needs 8 of them and a 32 px box 16; at scale 2
        // both the box and the demand double.
        int ink = 0;
        for (int y = int(box.y * scale); y < int((box.y + box.size) * scale); ++y) {
            for (int x = int(box.x * scale); x < int((box.x + box.size) * scale); ++x)
                ink += (image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
        }
        // Even a lone diagonal stroke (a chevron) inks half as many pixels as the box is wide.
        EXPECT_GE(ink, int(box.size * scale / 2));
    }
}

}  // namespace
}  // namespace qm

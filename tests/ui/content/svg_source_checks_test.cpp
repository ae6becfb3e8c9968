// The text checks run on an SVG icon source before any parser: where the root starts, what the
// root's width and height say, and which dimensions are usable.

#include "ui/content/svg_source_checks.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Feeds fixed inputs to locate_svg_root, parse_svg_dimension and check_intrinsic_dimension and
// compares the whole outcome, message text included. Each of them gives a value or an error
// message, and parse_svg_dimension can also succeed with no length inside. The constants hold the
// wordings that several checks share, so a reworded message fails here. Both dimension functions
// refuse with the same positive-and-finite message and accept up to 1e9.
constexpr std::string_view kSizeLimit = "SVG icon source exceeds the 8 MiB limit";
constexpr std::string_view kNoRoot = "Image source has no SVG root";
constexpr std::string_view kPercent = "SVG percentage dimensions require the generic fallback";
constexpr std::string_view kUnit = "SVG CSS/unit dimensions require the generic fallback";
constexpr std::string_view kPositive = "SVG intrinsic dimensions must be positive and finite";

// What locate_svg_root gives: the root text (ok) or the message.
struct RootCase {
    std::string name;
    std::string source;
    bool ok;
    std::string expected;  // the root text, or the message
};

TEST(SvgSourceChecks, LocateSvgRootTable) {
    // The UTF-8 form of the byte-order mark. One row puts two in front of the root, so skipping
    // just one would leave the other as text before the root and give kNoRoot.
    const std::string bom = "\xEF\xBB\xBF";
    // In "<!-->" the dashes that open the comment also close it, so the root starts at byte 5.
    // "<svg" is refused because a byte must follow the name to tell it from a longer one such as
    // "<svgx".
    const RootCase cases[] = {
        {"empty", "", false, std::string(kSizeLimit)},
        {"plain root", "<svg/>", true, "<svg/>"},
        {"open root", "<svg>", true, "<svg>"},
        {"two byte-order marks", bom + bom + "<svg>", true, "<svg>"},
        {"declaration comment and blanks",
         "<?xml version=\"1.0\"?>\n<!-- made by hand -->\r\n\t <svg width=\"16\"></svg>", true,
         "<svg width=\"16\"></svg>"},
        {"several comments", "<!--a--> <!--b--><svg>x</svg>", true, "<svg>x</svg>"},
        {"comment closing itself", "<!--><svg/>", true, "<svg/>"},
        {"stylesheet instruction", "<?xml-stylesheet href=x?><svg/>", false, std::string(kNoRoot)},
        {"bare <?xml", "<?xml", false, std::string(kNoRoot)},
        {"declaration not closed", "<?xml version=\"1.0\"", false,
         "Incomplete SVG XML declaration"},
        {"comment not closed", "<!-- note", false, "Incomplete SVG leading comment"},
        {"doctype", "<!DOCTYPE svg><svg/>", false, std::string(kNoRoot)},
        {"upper-case root", "<SVG/>", false, std::string(kNoRoot)},
        {"prefixed root", "<svg:svg/>", false, std::string(kNoRoot)},
        {"longer name", "<svgx/>", false, std::string(kNoRoot)},
        {"root name at the end", "<svg", false, std::string(kNoRoot)},
        {"text before the root", "hi<svg/>", false, std::string(kNoRoot)},
        {"form feed is no white space", "\f<svg/>", false, std::string(kNoRoot)},
        {"no-break space is no white space", "\xC2\xA0<svg/>", false, std::string(kNoRoot)},
        {"three bytes left", "   abc", false, std::string(kNoRoot)},
        {"declaration comes only first", "<!--c--><?xml version=\"1.0\"?><svg/>", false,
         std::string(kNoRoot)},
        {"not UTF-8", "<svg>\xFF</svg>", false, "SVG icon must be UTF-8"},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is a view, so the source must stay alive and in place until the pointer check
        // below.
        const auto result = locate_svg_root(c.source);
        // The streamed text reads the side that exists: error() may not be called on a success,
        // nor * on a failure.
        ASSERT_EQ(result.has_value(), c.ok) << (result ? std::string(*result) : result.error());
        if (c.ok) {
            EXPECT_EQ(*result, c.expected);
            // A view into the source, up to its end.
            EXPECT_EQ(result->data() + result->size(), c.source.data() + c.source.size());
        } else {
            EXPECT_EQ(result.error(), c.expected);
        }
    }
}

TEST(SvgSourceChecks, SourceLimitIsExactlyEightMebibytes) {
    // "<svg>" is 5 bytes, the blanks fill up to 8388602, and the 6 bytes of "</svg>" land exactly
    // on 8388608.
    std::string source = "<svg>";
    source.resize(kSvgSourceLimit - 6, ' ');
    source += "</svg>";
    ASSERT_EQ(source.size(), 8'388'608u);
    EXPECT_TRUE(locate_svg_root(source).has_value());
    // One blank more makes 8388609 bytes, the smallest size over the limit.
    source.push_back(' ');
    const auto refused = locate_svg_root(source);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kSizeLimit);
    // The size is checked before the encoding: an oversized source that is not UTF-8 gets the
    // size message.
    source.back() = '\xFF';
    EXPECT_EQ(locate_svg_root(source).error(), kSizeLimit);
}

// parse_svg_dimension: a length, no length (nullopt inside), or the message.
struct DimensionCase {
    std::string value;
    std::optional<double> length;  // set when a length is expected
    // True for a full 100 percent, which is accepted but gives no number. It is tested before
    // length, so a row sets one or the other.
    bool no_length;
    std::string_view message;
};

TEST(SvgSourceChecks, ParseSvgDimensionTable) {
    // 1e400 is too large for a double, yet it counts as a number, as do "inf" and "nan", and gets
    // the range message. The unit message goes to text that is not one number to its end, such as
    // "1 2".
    const DimensionCase cases[] = {
        {" 24 ", 24.0, false, {}},
        {"\t24\r\n", 24.0, false, {}},
        {"24PX", 24.0, false, {}},
        {"24px", 24.0, false, {}},
        {"1.5", 1.5, false, {}},
        {"1e9", 1e9, false, {}},
        {"100%", std::nullopt, true, {}},
        {"100.0%", std::nullopt, true, {}},
        {"50%", std::nullopt, false, kPercent},
        {"100 %", std::nullopt, false, kPercent},
        {"%", std::nullopt, false, kPercent},
        {"abc%", std::nullopt, false, kPercent},
        {"1.5em", std::nullopt, false, kUnit},
        {"12pt", std::nullopt, false, kUnit},
        {"px", std::nullopt, false, kUnit},
        {"", std::nullopt, false, kUnit},
        {"1 2", std::nullopt, false, kUnit},
        {"calc(2px)", std::nullopt, false, kUnit},
        {"\f24", std::nullopt, false, kUnit},
        {"0", std::nullopt, false, kPositive},
        {"-0", std::nullopt, false, kPositive},
        {"-4", std::nullopt, false, kPositive},
        {"1e10", std::nullopt, false, kPositive},
        {"1e400", std::nullopt, false, kPositive},
        {"inf", std::nullopt, false, kPositive},
        {"nan", std::nullopt, false, kPositive},
    };
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE("value '" + c.value + "'");
        const auto result = parse_svg_dimension(c.value);
        if (!c.message.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.message);
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        if (c.no_length) {
            EXPECT_FALSE(result->has_value());
        } else {
            ASSERT_TRUE(result->has_value());
            // The outer * opens the result, the inner one the optional. The expected numbers are
            // exact doubles, so no tolerance is needed.
            EXPECT_EQ(**result, *c.length);
        }
    }
}

TEST(SvgSourceChecks, CheckIntrinsicDimension) {
    // The smallest double above zero: the lower bound is zero itself, not some small margin above
    // it.
    const double smallest = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(check_intrinsic_dimension(smallest).value(), smallest);
    EXPECT_EQ(check_intrinsic_dimension(1e9).value(), 1e9);
    EXPECT_EQ(check_intrinsic_dimension(56).value(), 56);
    // nextafter gives the first double above 1e9, so 1e9 is the last accepted value. NaN makes
    // every ordered comparison false, so a check that only refuses x <= 0 or x > 1e9 would let it
    // pass.
    for (const double refused :
         {0.0, -0.0, -1.0, std::nextafter(1e9, 2e9), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(refused);
        const auto result = check_intrinsic_dimension(refused);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), kPositive);
    }
}

}  // namespace
}  // namespace qm

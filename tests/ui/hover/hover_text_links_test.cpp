// The links of a hover preview's text: which are found (UTF-16 ranges, truncated texts), the
// layout that draws them, and hit tests of points on that layout, laid out on a worker thread.
#include "ui/native_popup/hover_text_links.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/utf.h"

namespace qm::hover_text_links_test {
namespace {

template <class F>
void on_worker(F work) {
    std::thread thread(work);
    thread.join();
}

std::vector<HoverLink> links_of(std::u16string_view text, bool truncated) {
    return find_hover_links(text, truncated);
}

TEST(HoverTextLinks, FindsWebLinksWithTheirUtf16Ranges) {
    struct Case {
        const char16_t* text;
        bool truncated;
        std::vector<HoverLink> links;
    };
    const std::vector<Case> cases = {
        {u"see https://a.example/x and https://b.example/y ok",
         false,
         {{"https://a.example/x", 4, 19}, {"https://b.example/y", 28, 19}}},
        // Paths are no links here.
        {u"open C:\\Users\\me\\report.txt now", false, {}},
        // A truncated text ends in a word that may be cut: a link reaching into it is dropped,
        // the same text whole keeps it.
        {u"read https://a.example/x then https://b.example/lo",
         true,
         {{"https://a.example/x", 5, 19}}},
        {u"read https://a.example/x then https://b.example/lo",
         false,
         {{"https://a.example/x", 5, 19}, {"https://b.example/lo", 30, 20}}},
        // A truncated text without white space is one cut word.
        {u"https://a.example/x", true, {}},
        {u"https://a.example/x ", true, {{"https://a.example/x", 0, 19}}},
        // A surrogate pair counts two units; a lone surrogate one.
        {u"\U0001F600 https://a.example/x", false, {{"https://a.example/x", 3, 19}}},
        {u"\xD800 https://a.example/x", false, {{"https://a.example/x", 2, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        EXPECT_EQ(links_of(c.text, c.truncated), c.links);
    }
}

TEST(HoverTextLinks, TheLinkTestIsKeptPerTextAndFlag) {
    HoverLinkTextState state;
    const std::u16string text = u"go https://a.example/x";
    EXPECT_TRUE(hover_text_has_links(state, text, false));
    ASSERT_TRUE(state.link_test);
    EXPECT_TRUE(state.link_test->has_links);
    // Truncated, the link is the cut last word.
    EXPECT_FALSE(hover_text_has_links(state, text, true));
    EXPECT_FALSE(hover_text_has_links(state, u"no links here", false));
    EXPECT_EQ(state.link_test->text, u"no links here");
    EXPECT_TRUE(hover_text_has_links(state, text, false));
}

// A text with two links: a point on each link hits it, a point on the word between them hits
// none, and a link wrapped over two lines is hit on both.
TEST(HoverTextLinks, HitTestsPointsOnTheLayoutItDraws) {
    const std::u16string text = u"first https://a.example/one or https://b.example/two end";
    std::vector<std::string> hits;  // the target hit, "" for none
    std::vector<HoverLink> links;
    on_worker([&] {
        HoverLinkTextState state;
        const HoverLinkLayout& layout =
            build_hover_link_layout(state, text, 2000, 14, false, false);
        links = layout.links;
        ASSERT_EQ(state.link_bytes.size(), 2u);
        const auto centre_of = [&](std::size_t begin, std::size_t end) {
            const auto boxes = layout.layout.range_bounds(begin, end);
            return boxes.empty() ? uikit::Point{-1, -1} : boxes.front().center();
        };
        const auto [a_begin, a_end] = state.link_bytes[0];
        const auto [b_begin, b_end] = state.link_bytes[1];
        const auto hit = [&](uikit::Point point) {
            const HoverLink* link = hover_link_at(state, point);
            hits.push_back(link ? link->target : "");
        };
        hit(centre_of(a_begin, a_end));
        hit(centre_of(b_begin, b_end));
        hit(centre_of(a_end + 1, b_begin - 1));  // "or"
        hit(centre_of(0, 5));                    // "first"
        hit({layout.layout.size().width + 5, 5});
    });
    ASSERT_EQ(links.size(), 2u);
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits, (std::vector<std::string>{"https://a.example/one", "https://b.example/two", "",
                                              "", ""}));
}

TEST(HoverTextLinks, ALinkWrappedOverTwoLinesIsHitOnBoth) {
    const std::u16string text = u"https://a.example/a-rather-long-path-that-wraps";
    std::vector<std::string> hits;
    std::size_t lines = 0;
    on_worker([&] {
        HoverLinkTextState state;
        const HoverLinkLayout& layout = build_hover_link_layout(state, text, 120, 14, false, true);
        lines = layout.layout.lines().size();
        const auto boxes = layout.layout.range_bounds(0, layout.layout.text().size());
        for (const uikit::Bounds& box : boxes) {
            const HoverLink* link = hover_link_at(state, box.center());
            hits.push_back(link ? link->target : "");
        }
    });
    EXPECT_GE(lines, 2u);
    ASSERT_GE(hits.size(), 2u);
    for (const std::string& hit : hits)
        EXPECT_EQ(hit, to_utf8(text));
}

TEST(HoverTextLinks, LayoutIsRebuiltOnlyWhenItsInputsChange) {
    HoverLinkTextState state;
    const std::u16string text = u"x https://a.example/x y";
    const std::string* first =
        &build_hover_link_layout(state, text, 300, 14, false, false).layout.text();
    const HoverLinkLayout* same = &build_hover_link_layout(state, text, 300, 14, false, false);
    EXPECT_EQ(&same->layout.text(), first);
    for (auto [width, size, dark] :
         {std::tuple{200, 14, false}, {300, 20, false}, {300, 14, true}}) {
        const HoverLinkLayout& rebuilt =
            build_hover_link_layout(state, text, width, size, false, dark);
        EXPECT_EQ(rebuilt.width, width);
        EXPECT_EQ(rebuilt.font_size, size);
        EXPECT_EQ(rebuilt.dark, dark);
        EXPECT_EQ(rebuilt.links.size(), 1u);
    }
    // Widths and sizes below 1 are taken as 1.
    const HoverLinkLayout& tiny = build_hover_link_layout(state, text, 0, -3, false, false);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.font_size, 1);
}

TEST(HoverTextLinks, MeasuresLinkTextsOnlyAndNeverBelowTheFontSize) {
    HoverLinkTextState state;
    EXPECT_EQ(measure_hover_link_text(state, u"plain words only", 300, 14, false, false),
              std::nullopt);
    EXPECT_EQ(measure_hover_link_text(state, u"see C:\\a\\b.txt", 300, 14, false, false),
              std::nullopt);

    // One short link: at least the font size in both directions.
    const auto short_link = measure_hover_link_text(state, u"https://a.io", 300, 60, false, false);
    ASSERT_TRUE(short_link);
    EXPECT_GE(short_link->first, 60);
    EXPECT_GE(short_link->second, 60);

    // A long text with a link wraps at the width: as wide as its widest line, at most the
    // width, and as high as several lines.
    const std::u16string text =
        u"a long preview text that holds https://a.example/path and goes on for a while";
    const auto one_line = measure_hover_link_text(state, text, 100000, 14, false, false);
    const auto wrapped = measure_hover_link_text(state, text, 200, 14, false, false);
    ASSERT_TRUE(one_line && wrapped);
    EXPECT_GT(one_line->first, 200);
    EXPECT_LE(wrapped->first, 200);
    EXPECT_GT(wrapped->first, 100);
    EXPECT_GE(wrapped->second, 2 * one_line->second);
    // The layout left in the state is the one drawn at the measured width.
    ASSERT_TRUE(state.layout);
    EXPECT_EQ(state.layout->width, wrapped->first);
    EXPECT_EQ(state.layout->measured_height, wrapped->second);
}

}  // namespace
}  // namespace qm::hover_text_links_test

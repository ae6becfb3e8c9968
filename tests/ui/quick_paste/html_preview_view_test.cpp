// The HTML preview view: the pure pieces (paragraph padding, list markers, the paragraph's text
// style, the runs' highlights) and the block stack drawn in an offscreen window, read back
// through element ids, inspected texts and pixels. One drawn preview is kept as a picture under
// the test root's artefacts.
#include "ui/quick_paste/html_preview_view.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_root.h"
#include "tests/ui/content/body_test_support.h"
#include "tests/ui/quick_paste/html_block_builders.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

using content_test::distance;
using content_test::solid_png;
using html_blocks::block;
using html_blocks::cell;
using html_blocks::local;
using html_blocks::paragraph;
using html_blocks::table;
using uikit::Bounds;
using uikit::px;
using uikit::Rgba;

// Opaque pure-channel colours. The tests look for them again as 0xff0000 and 0xffff00, in
// highlights and in drawn pixels, so the two spellings have to stay in step.
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kYellow{255, 255, 0, 255};

// A default style sets nothing of its own, so such a run takes size, family and colours from its
// surroundings. Several cases below depend on that unset state, which differs from a style that
// repeats the inherited values.
HtmlInline text_run(std::string text, HtmlRunStyle style = {}) {
    return HtmlPreviewRun{std::move(text), std::move(style)};
}
// Without a family the style's family stays unset, which lets a test tell a run that has only a
// size from one that names a font as well.
HtmlRunStyle sized(float size, std::optional<std::string> family = std::nullopt) {
    HtmlRunStyle style;
    style.font_size = size;
    style.font_family = std::move(family);
    return style;
}
// The source comes first here because each caller has one, while the alt text is often left out.
// The aggregate takes them in the opposite order.
HtmlInline image_inline(HtmlImageSource source, std::string alt = {}) {
    return HtmlImageInline{std::move(alt), std::move(source)};
}

// An indent level is worth 14 px and a quote level 8 px, and each count is capped by itself before
// the two are added. Ten indents and three quotes give 8 * 14 + 3 * 8 = 136. A shared cap would
// give less.
TEST(HtmlParagraphPadding, IndentAndQuotesEachStopAtEightLevels) {
    struct Case {
        std::uint32_t indent, quotes;
        float padding;
    };
    // The largest 32-bit counts must give the same 8 * 14 + 8 * 8 = 176 as eight of each, so the
    // cap has to hold over the whole range of the type.
    const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 14}, Case{0, 1, 8}, Case{2, 1, 36},
                          Case{10, 3, 136}, Case{8, 8, 176}, Case{huge, huge, 176}}) {
        EXPECT_FLOAT_EQ(html_paragraph_padding(paragraph({}, {}, c.indent, c.quotes)), c.padding)
            << c.indent << " " << c.quotes;
    }
}

// The kind decides before the number does: None and Bullet carry a 4 here that must not show up in
// the text. Zero and negative numbers are printed as they are, with a dot after them.
TEST(HtmlListMarkerText, BulletsAndSignedNumbers) {
    EXPECT_EQ(html_list_marker_text({PreviewListMarkerKind::None, 4}), "");
    EXPECT_EQ(html_list_marker_text({PreviewListMarkerKind::Bullet, 4}), "\u2022");
    EXPECT_EQ(html_list_marker_text({PreviewListMarkerKind::Ordered, 7}), "7.");
    EXPECT_EQ(html_list_marker_text({PreviewListMarkerKind::Ordered, 0}), "0.");
    EXPECT_EQ(html_list_marker_text({PreviewListMarkerKind::Ordered, -3}), "-3.");
    // The smallest 64-bit number has no positive counterpart, so formatting that prints a minus
    // sign and then the negated value would overflow here.
    EXPECT_EQ(
        html_list_marker_text({PreviewListMarkerKind::Ordered, std::numeric_limits<std::int64_t>::min()}),
        "-9223372036854775808.");
}

// Size and family are both read from the first text run, even if a later run sets what the first
// leaves open. Pictures and line breaks before it are passed over. The size is held to 8 to 48 px,
// and the monospace family of pre is only a fallback for a first run without a family.
TEST(HtmlParagraphTextStyle, OnlyTheFirstTextRunDecidesFamilyAndSize) {
    struct Case {
        const char* name;
        HtmlParagraph paragraph;
        std::optional<std::string> family;
        std::optional<float> size;
    };
    HtmlParagraph pre_named = paragraph({text_run("code", sized(12, "DejaVu Serif"))});
    pre_named.pre = true;
    HtmlParagraph pre_plain = paragraph({text_run("code")});
    pre_plain.pre = true;
    // With no run to ask, pre alone must still lead to the monospace family.
    HtmlParagraph pre_empty = paragraph({});
    pre_empty.pre = true;
    // An empty optional in the expected columns means the refinement leaves that property unset,
    // so the text inherits it. In the "later family ignored" case the first run has a size but no
    // family, and the second run's family must not fill the gap.
    const std::vector<Case> cases = {
        {"nothing set", paragraph({text_run("a")}), std::nullopt, std::nullopt},
        {"later size ignored", paragraph({text_run("a"), text_run("b", sized(30))}), std::nullopt,
         std::nullopt},
        {"later family ignored",
         paragraph({text_run("a", sized(20)), text_run("b", sized(30, "DejaVu Serif"))}),
         std::nullopt, 20.0f},
        {"100 px held to 48", paragraph({text_run("a", sized(100))}), std::nullopt, 48.0f},
        {"4 px held to 8", paragraph({text_run("a", sized(4))}), std::nullopt, 8.0f},
        {"an image before the first run",
         paragraph({image_inline(local("/a.png")), text_run("a", sized(16, "DejaVu Serif"))}),
         "DejaVu Serif", 16.0f},
        {"pre with a family", pre_named, "DejaVu Serif", 12.0f},
        {"pre without one", pre_plain, "DejaVu Sans Mono", std::nullopt},
        {"pre without runs", pre_empty, "DejaVu Sans Mono", std::nullopt},
        {"no runs", paragraph({HtmlLineBreak{}}), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const uikit::TextStyleRefinement style = html_paragraph_text_style(c.paragraph);
        EXPECT_EQ(style.font_family, c.family) << c.name;
        EXPECT_EQ(style.font_size, c.size) << c.name;
    }
}

// The drawn style has no justified result here: Justify comes out as Left, and the other three
// alignments map to their namesakes.
TEST(HtmlParagraphTextStyle, JustifiedTextIsDrawnLeftAligned) {
    const std::vector<std::pair<TextAlign, uikit::TextAlign>> cases = {
        {TextAlign::Left, uikit::TextAlign::Left},
        {TextAlign::Center, uikit::TextAlign::Center},
        {TextAlign::Right, uikit::TextAlign::Right},
        {TextAlign::Justify, uikit::TextAlign::Left},
    };
    for (const auto& [align, drawn] : cases) {
        HtmlParagraph p = paragraph({text_run("a")});
        p.align = align;
        EXPECT_EQ(html_paragraph_text_style(p).align, drawn) << int(align);
    }
}

// The inlines are joined into one string, and each text run gets a highlight with byte offsets
// into it. A line break adds a line feed but no highlight, and a picture adds neither text nor its
// alt text, so five inlines leave two highlights.
TEST(HtmlParagraphText, RunsBecomeHighlightsOverTheirOwnBytes) {
    HtmlRunStyle bold;
    bold.weight = 700;
    HtmlRunStyle fancy;
    fancy.weight = 300;
    fancy.italic = true;
    fancy.underline = true;
    fancy.strikethrough = true;
    const std::vector<HtmlInline> inlines = {text_run("ab", bold), HtmlLineBreak{},
                                             image_inline(local("/skip.png"), "skipped"),
                                             text_run("\u00e9t\u00e9", fancy), HtmlLineBreak{}};
    // A colour that no run sets, so a decoration that carries it can only have got it from this
    // argument.
    const Rgba inherited = uikit::rgb(0x336699);
    const HtmlParagraphText out = html_paragraph_text(inlines, false, inherited);
    EXPECT_EQ(out.text, "ab\n\u00e9t\u00e9\n");
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(out.highlights.size(), 2u);
    EXPECT_EQ(out.highlights[0].begin, 0u);
    EXPECT_EQ(out.highlights[0].end, 2u);
    EXPECT_EQ(out.highlights[0].style.font_weight, uikit::FontWeight::Bold);
    // Properties the run doesn't set stay unset in its highlight instead of being filled with
    // defaults, so the paragraph's own style shows through.
    EXPECT_FALSE(out.highlights[0].style.font_style.has_value());
    EXPECT_FALSE(out.highlights[0].style.underline.has_value());
    EXPECT_FALSE(out.highlights[0].style.strikethrough.has_value());
    EXPECT_FALSE(out.highlights[0].style.color.has_value());
    // "ab" takes bytes 0 to 2 and the line feed byte 2, so the next run begins at 3. The end is
    // exclusive, and the last line feed, at byte 8, lies outside the highlight.
    EXPECT_EQ(out.highlights[1].begin, 3u);
    EXPECT_EQ(out.highlights[1].end, 8u);  // two 2-byte letters and one ASCII
    const uikit::HighlightStyle& look = out.highlights[1].style;
    EXPECT_EQ(look.font_weight, uikit::FontWeight::Light);
    EXPECT_EQ(look.font_style, uikit::FontStyle::Italic);
    // Without a colour of its own, a decoration takes the inherited text colour.
    EXPECT_EQ(look.underline, (uikit::UnderlineStyle{inherited, 1, false}));
    EXPECT_EQ(look.strikethrough, (uikit::StrikethroughStyle{inherited, 1}));
}

// The second argument of html_paragraph_text selects the dark palette. With it set, the run's own
// text colour and background are dropped, while the underline stays and changes its colour.
TEST(HtmlParagraphText, ColoursAreDrawnUnderTheLightPaletteOnly) {
    HtmlRunStyle style;
    style.color = kRed;
    style.background = Rgba8{255, 255, 0, 128};
    style.underline = true;
    const std::vector<HtmlInline> inlines = {text_run("warn", style)};
    const Rgba inherited = uikit::rgb(0xeeeeee);

    const HtmlParagraphText light = html_paragraph_text(inlines, false, inherited);
    ASSERT_EQ(light.highlights.size(), 1u);
    const uikit::HighlightStyle& lit = light.highlights[0].style;
    // Both optionals are dereferenced in the checks that follow, so the test stops here if either
    // is missing.
    ASSERT_TRUE(lit.color && lit.background_color);
    EXPECT_LT(distance(*lit.color, uikit::rgb(0xff0000)), 1);
    EXPECT_NEAR(lit.color->a, 1, 1e-5);
    EXPECT_LT(distance(*lit.background_color, uikit::rgb(0xffff00)), 1);
    // The 8-bit alpha becomes a fraction: 128 / 255 is about 0.502. A translucent background must
    // not turn opaque on the way.
    EXPECT_NEAR(lit.background_color->a, 128 / 255.0f, 1e-5);
    ASSERT_TRUE(lit.underline.has_value());
    // A run with a colour of its own passes it on to its underline. Once the dark palette drops
    // that colour, the underline falls back to the inherited one, as the last check shows.
    EXPECT_EQ(lit.underline->color, *lit.color);

    const HtmlParagraphText dark = html_paragraph_text(inlines, true, inherited);
    ASSERT_EQ(dark.highlights.size(), 1u);
    EXPECT_FALSE(dark.highlights[0].style.color.has_value());
    EXPECT_FALSE(dark.highlights[0].style.background_color.has_value());
    ASSERT_TRUE(dark.highlights[0].style.underline.has_value());
    EXPECT_EQ(dark.highlights[0].style.underline->color, inherited);
}

// Each test builds a preview with make(), adds the pictures it needs, calls show() and then reads
// the result through ids, bounds and texts or through a picture of the window. Lookups describe
// the last drawn state, so bounds have to be fetched again after another show().
class HtmlPreviewWindow : public content_test::BodyWindowTest {
protected:
    // The logical width of the window, which is also what scale() divides a picture's pixel width
    // by. A window opened with another width would shift each pixel lookup.
    static constexpr float kWindowWidth = 540;

    // Draws `preview` in a body `width` wide, with `height` as the height the blocks get.
    void show(std::shared_ptr<const OverlayHtmlPreview> preview, bool dark = false,
              float width = 500, float height = 300, float window_height = 420) {
        // The view's builder dereferences this member when it runs, so it has to be set before the
        // view is opened. The blocks and images are handed to the renderer from here too.
        preview_ = std::move(preview);
        open_view(
            [this, dark, width, height](uikit::Window&, uikit::App&) -> uikit::AnyElement {
                // Surface and text colour come from the same palette that `dark` selects for the
                // blocks, so dark blocks never sit on a light ground. The 14 px set here is the
                // size that paragraphs without one inherit.
                return surface_column()
                    .bg(theme_color_hsla(dark ? tokens_.themes.dark.surface : palette_.surface))
                    .text_color(theme_color_hsla(dark ? tokens_.themes.dark.text : palette_.text))
                    .text_size(14.0f)
                    .child(uikit::div().id("body").w(px(width)).child(render_html_preview_blocks(
                        *preview_, preview_->blocks, tokens_, dark, width, height)));
            },
            {kWindowWidth, window_height});
        // Drawing here means that callers can read element bounds and texts as soon as show()
        // returns.
        draw_window();
    }
    // The result is not const, so a test can still fill the image map; show() then takes it as a
    // pointer to const.
    static std::shared_ptr<OverlayHtmlPreview> make(std::vector<HtmlPreviewBlock> blocks) {
        auto preview = std::make_shared<OverlayHtmlPreview>();
        preview->blocks = std::move(blocks);
        return preview;
    }
    Bounds bounds_of(const std::string& id) {
        const auto found = element(id);
        // A missing element is reported with its id and stands in as zero bounds, so the remaining
        // checks of the test still run and the empty optional is not dereferenced.
        EXPECT_TRUE(found.has_value()) << id;
        return found ? found->bounds : Bounds{};
    }
    // The bounds of the elements whose own id (the last part of the global id) is `own`.
    std::vector<Bounds> all_bounds(const std::string& own) {
        std::vector<Bounds> out;
        // For an id without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole id is
        // compared. The match is exact: "qp-html-image" does not pick up "qp-html-image-text" or
        // "qp-html-image-failed".
        for (const auto& e : elements())
            if (e.id.substr(e.id.rfind('/') + 1) == own)
                out.push_back(e.bounds);
        return out;
    }
    // Picture pixels per layout px. Bounds are in layout px, so they are multiplied by this before
    // a pixel is read: a picture 1080 wide gives 2, and x = 100 becomes pixel 200.
    float scale(const uikit::RgbaImage& image) const { return float(image.width) / kWindowWidth; }
    // Whether some pixel of `box` is within `tolerance` of `color`.
    bool has_pixel(const uikit::RgbaImage& image, Bounds box, Rgba color, int tolerance = 6) {
        // The box is scaled to pixels and its edges are cut to whole numbers, with the right and
        // bottom ones left out. The coordinates go to color_at unclamped, so the box must lie
        // inside the picture.
        const float s = scale(image);
        for (int y = int(box.top() * s); y < int(box.bottom() * s); ++y)
            for (int x = int(box.left() * s); x < int(box.right() * s); ++x)
                if (distance(image.color_at(x, y), color) <= tolerance)
                    return true;
        return false;
    }

    // Holds the preview for as long as the view's builder may read it; a test's own pointer can be
    // a temporary that ends with the call to show().
    std::shared_ptr<const OverlayHtmlPreview> preview_;
};

// The longest row sets the number of columns, so five cells in 500 px give 100 px each. The two
// cells of the first row keep that width too and are not stretched over the row.
TEST_F(HtmlPreviewWindow, ATableHasEqualColumnsAndItsCellsLayOutAgainstTheColumnLessEight) {
    // A wide picture in a cell is fitted to the width its cell's content is laid out against.
    auto preview = make({table({
        {cell({block(paragraph({text_run("a")}))}), cell({block(paragraph({text_run("b")}))})},
        {cell({}), cell({}), cell({}), cell({}),
         cell({block(paragraph({image_inline(local("/pictures/wide.png"))}))})},
    })});
    // The second and third values are the size used for layout, not the 40 x 10 pixels of the PNG.
    // Fitting goes by them: 400 x 100 shrinks to 92 x 23, whereas 40 x 10 would have fitted as it
    // is.
    preview->images["/pictures/wide.png"] = ContentImage{solid_png(40, 10, 0x2080e0ff), 400, 100};
    show(preview);

    const Bounds body = bounds_of("body");
    const Bounds box = bounds_of("qp-html-table.0");
    EXPECT_NEAR(box.left(), body.left(), 0.01);
    for (int c = 0; c < 5; ++c) {
        const Bounds second_row = bounds_of("qp-html-row.1/qp-html-cell." + std::to_string(c));
        EXPECT_FLOAT_EQ(second_row.size.width, 100) << c;
        EXPECT_NEAR(second_row.left(), box.left() + 1 + 100 * c, 0.01) << c;  // inside the border
    }
    EXPECT_EQ(all_bounds("qp-html-row.0").size(), 1u);
    for (int c = 0; c < 2; ++c) {
        const Bounds first_row = bounds_of("qp-html-row.0/qp-html-cell." + std::to_string(c));
        EXPECT_FLOAT_EQ(first_row.size.width, 100) << c;
        EXPECT_NEAR(first_row.left(), box.left() + 1 + 100 * c, 0.01) << c;
    }
    // A short row is not padded out with empty cells; the rest of its width simply has no element.
    EXPECT_FALSE(element("qp-html-row.0/qp-html-cell.2").has_value());
    // The column's 100 px less 8 leave 92, a factor of 0.23, which also takes the height from 100
    // to 23.
    const Bounds picture_box = bounds_of("qp-html-image");
    EXPECT_FLOAT_EQ(picture_box.size.width, 92);
    EXPECT_FLOAT_EQ(picture_box.size.height, 23);
    // 0.25 rem of padding inside the cell.
    const Bounds last = bounds_of("qp-html-row.1/qp-html-cell.4");
    EXPECT_NEAR(picture_box.left(), last.left() + 4, 0.01);
    EXPECT_NEAR(picture_box.top(), last.top() + 4, 0.01);
}

// A table inside a cell takes the cell's content width as its own full width, so the deduction of
// 8 px is made once per level.
TEST_F(HtmlPreviewWindow, ANestedTableIsLaidOutAgainstItsCell) {
    auto inner = table({{cell({block(paragraph({image_inline(local("/w.png"))}))}), cell({})}});
    auto preview = make({table({{cell({std::move(inner)}), cell({}), cell({})}})});
    preview->images["/w.png"] = ContentImage{solid_png(40, 10, 0x2080e0ff), 400, 100};
    show(preview, false, 300);

    // The inner table repeats the ids table.0, row.0 and cell.0, so the outer cells are named by
    // their path from the body to keep the two levels apart.
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(bounds_of("body/qp-html-blocks/qp-html-table.0/qp-html-row.0/"
                                  "qp-html-cell." +
                                  std::to_string(c))
                            .size.width,
                        100);
    // 300 / 3 - 8 = 92 for the inner table: columns of 46, pictures fitted to 46 - 8.
    std::vector<Bounds> inner_cells;
    // Picks the cells of the inner table: the path must pass from an outer cell.0 into a table of
    // its own, and the last part must be a cell, which leaves out the blocks and pictures inside
    // those cells.
    for (const auto& e : elements())
        if (e.id.find("/qp-html-table.0/") != std::string::npos &&
            e.id.find("qp-html-cell.0/qp-html-blocks/qp-html-table.0/") != std::string::npos &&
            e.id.substr(e.id.rfind('/') + 1).starts_with("qp-html-cell"))
            inner_cells.push_back(e.bounds);
    ASSERT_EQ(inner_cells.size(), 2u);
    EXPECT_FLOAT_EQ(inner_cells[0].size.width, 46);
    EXPECT_FLOAT_EQ(inner_cells[1].size.width, 46);
    // The picture fits 38 px, so 400 x 100 is scaled by 0.095 to 38 x 9.5. The height stays a
    // fraction and is not rounded.
    const Bounds picture_box = bounds_of("qp-html-image");
    EXPECT_FLOAT_EQ(picture_box.size.width, 38);
    EXPECT_FLOAT_EQ(picture_box.size.height, 9.5f);
}

TEST_F(HtmlPreviewWindow, ATableOfNoCellsAndANarrowWidthStillHaveAColumnOfOnePixel) {
    // 2 / 3 px columns: the cells are only their padding and borders wide, and a picture in one
    // is fitted to the 1 px its content is held to at least.
    auto preview = make({table(
        {{}, {cell({block(paragraph({image_inline(local("/w.png"))}))}), cell({}), cell({})}})});
    preview->images["/w.png"] = ContentImage{solid_png(40, 10, 0x2080e0ff), 400, 100};
    // Three columns share 2 px, and 2 / 3 - 8 is negative. Without the lower limit of 1 px the
    // picture would be fitted to a width below zero.
    show(preview, false, 2);
    // The first row has no cells but still counts, so the cells are found under row 1.
    const Bounds first = bounds_of("qp-html-row.1/qp-html-cell.0");
    for (int c = 1; c < 3; ++c) {
        const Bounds other = bounds_of("qp-html-row.1/qp-html-cell." + std::to_string(c));
        EXPECT_FLOAT_EQ(other.size.width, first.size.width) << c;
        EXPECT_NEAR(other.left(), first.left() + c * first.size.width, 0.01) << c;
    }
    // At 1 px wide, 400 x 100 becomes 1 x 0.25: the limit applies to the space offered, and the
    // picture keeps its proportions below it.
    EXPECT_NEAR(bounds_of("qp-html-image").size.width, 1, 0.01);
    EXPECT_NEAR(bounds_of("qp-html-image").size.height, 0.25f, 0.01);

    // With no cell at all the longest row has length 0. The table's own box must still be drawn,
    // with nothing inside it.
    show(make({table({{}})}));
    EXPECT_TRUE(element("qp-html-table.0").has_value());
    EXPECT_FALSE(element("qp-html-cell.0").has_value());
}

// The number in an id is the block's place in the whole list, not among blocks of its kind, so the
// rule is number 1 and the paragraph after it number 2.
TEST_F(HtmlPreviewWindow, BlocksStackWithAGapAndRulesTakeThePaletteBorder) {
    auto preview = make({block(paragraph({text_run("one")})), HtmlPreviewBlock{HtmlRule{}},
                         block(paragraph({})), block(paragraph({text_run("two")}))});
    for (const bool dark : {false, true}) {
        show(preview, dark);
        const Bounds first = bounds_of("qp-html-paragraph.0");
        const Bounds rule = bounds_of("qp-html-rule.1");
        const Bounds empty = bounds_of("qp-html-paragraph.2");
        const Bounds last = bounds_of("qp-html-paragraph.3");
        // Neighbouring blocks are 7 px apart, and the empty paragraph counts as one of them. With
        // its height of 0, "two" starts 14 px below the rule.
        EXPECT_NEAR(rule.top(), first.bottom() + 7, 0.01);
        EXPECT_NEAR(empty.top(), rule.bottom() + 7, 0.01);
        EXPECT_NEAR(last.top(), empty.bottom() + 7, 0.01);
        EXPECT_FLOAT_EQ(rule.size.height, 1);
        EXPECT_FLOAT_EQ(rule.size.width, 500);
        EXPECT_FLOAT_EQ(empty.size.height, 0);  // an empty paragraph keeps its place
        const auto background = element("qp-html-rule.1")->background;
        ASSERT_TRUE(background.has_value());
        const Rgba expected =
            theme_color_hsla(dark ? tokens_.themes.dark.border : tokens_.themes.light.border);
        EXPECT_LT(distance(*background, expected), 1) << dark;
        EXPECT_EQ(element("qp-html-paragraph.3/qp-html-content")->text, "two");
    }
    // Makes the colour check in the loop mean something: if both themes had the same border
    // colour, a rule that ignored the palette would pass as well.
    ASSERT_NE(tokens_.themes.dark.border, tokens_.themes.light.border);
}

// The first paragraph has ten indent levels and three quotes, so its marker starts at 8 * 14 + 3 *
// 8 = 136. The second has one indent level and starts at 14. Content follows 6 px after the
// marker's right edge, whatever the marker's width.
TEST_F(HtmlPreviewWindow, AParagraphPlacesItsMarkerAfterThePaddingAndItsContentAfterTheGap) {
    auto preview = make({block(paragraph({text_run("deep")}, {PreviewListMarkerKind::Ordered, -3}, 10, 3)),
                         block(paragraph({text_run("dot")}, {PreviewListMarkerKind::Bullet, 0}, 1)),
                         block(paragraph({text_run("plain")}))});
    show(preview);
    const Bounds body = bounds_of("body");
    EXPECT_EQ(element("qp-html-paragraph.0/qp-html-marker")->text, "-3.");
    EXPECT_EQ(element("qp-html-paragraph.1/qp-html-marker")->text, "\u2022");
    EXPECT_FALSE(element("qp-html-paragraph.2/qp-html-marker").has_value());
    const Bounds deep = bounds_of("qp-html-paragraph.0/qp-html-marker");
    EXPECT_NEAR(deep.left(), body.left() + 136, 0.01);
    EXPECT_NEAR(bounds_of("qp-html-paragraph.0/qp-html-content").left(), deep.right() + 6, 0.01);
    EXPECT_NEAR(bounds_of("qp-html-paragraph.1/qp-html-marker").left(), body.left() + 14, 0.01);
    // Without a marker there is no gap to keep either, so the content starts right at the body's
    // edge.
    EXPECT_NEAR(bounds_of("qp-html-paragraph.2/qp-html-content").left(), body.left(), 0.01);
    // The content takes the rest of the row.
    EXPECT_NEAR(bounds_of("qp-html-paragraph.2/qp-html-content").right(), body.right(), 0.01);
}

// Line height makes the font size measurable without looking at glyphs: 100 px held to 48 gives a
// line of 62.4, and 4 px held to 8 gives 10.4.
TEST_F(HtmlPreviewWindow, TheFirstRunsSizeIsHeldTo8To48AndALaterRunsSizeIsNotDrawn) {
    // One line of text is 1.3 x the font size high; the window's text is 14 px.
    auto preview = make(
        {block(paragraph({text_run("Big", sized(100))})),
         block(paragraph({text_run("Tiny", sized(4))})),
         block(paragraph({text_run("First "), text_run("later", sized(30))})),
         block(paragraph({text_run("Mid", sized(20)), HtmlLineBreak{}, text_run("second line")}))});
    show(preview);
    EXPECT_NEAR(bounds_of("qp-html-paragraph.0/qp-html-content").size.height, 48 * 1.3f, 0.01);
    EXPECT_NEAR(bounds_of("qp-html-paragraph.1/qp-html-content").size.height, 8 * 1.3f, 0.01);
    // The first run has no size, so the window's 14 px apply and the line is 18.2 high. Had the
    // later run's 30 px counted, it would be 39.
    EXPECT_NEAR(bounds_of("qp-html-paragraph.2/qp-html-content").size.height, 14 * 1.3f, 0.01);
    // A line break is a line feed within the one text.
    EXPECT_NEAR(bounds_of("qp-html-paragraph.3/qp-html-content").size.height, 2 * 20 * 1.3f, 0.01);
    EXPECT_EQ(element("qp-html-paragraph.3/qp-html-content")->text, "Mid\nsecond line");
}

// Both paragraphs are pre and have the same letters and size, so only the family can make a
// difference. If pre forced its monospace font on the second one, the two would come out equally
// wide.
TEST_F(HtmlPreviewWindow, TheFirstRunsFamilyWinsOverTheMonospaceFamilyOfPre) {
    // Narrow letters in a proportional family take far less room than in a monospace one.
    HtmlParagraph mono = paragraph({text_run("iiiiiiiiii", sized(20, "DejaVu Sans Mono"))});
    mono.pre = true;
    HtmlParagraph serif = paragraph({text_run("iiiiiiiiii", sized(20, "DejaVu Serif"))});
    serif.pre = true;
    auto preview = make({block(mono), block(serif)});
    show(preview);
    const uikit::RgbaImage image = picture();
    const Rgba surface = theme_color_hsla(palette_.surface);
    // Measures the distance from the leftmost to the rightmost pixel that clearly differs from the
    // surface, in layout px. The content box itself can't be used, since it spans the row whatever
    // the text needs.
    auto ink_width = [&](const Bounds& box) {
        const float s = scale(image);
        int left = image.width;
        int right = -1;
        for (int y = int(box.top() * s); y < int(box.bottom() * s); ++y)
            for (int x = int(box.left() * s); x < int(box.right() * s); ++x)
                if (distance(image.color_at(x, y), surface) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return (right - left) / s;
    };
    const float mono_width = ink_width(bounds_of("qp-html-paragraph.0/qp-html-content"));
    const float serif_width = ink_width(bounds_of("qp-html-paragraph.1/qp-html-content"));
    // The factor leaves room for differences in glyph edges, while two texts in the same font
    // would still fail.
    EXPECT_GT(mono_width, serif_width * 1.5f);
}

// Checks in pixels what the highlight test checks in values: the run's colours reach the screen in
// the light palette and leave no trace in the dark one.
TEST_F(HtmlPreviewWindow, RedOnYellowUnderTheLightPaletteOnly) {
    HtmlRunStyle warning;
    warning.color = kRed;
    warning.background = kYellow;
    warning.font_size = 24;
    auto preview = make({block(paragraph({text_run("WARNING", warning)}))});

    show(preview, false);
    uikit::RgbaImage image = picture();
    Bounds box = bounds_of("qp-html-paragraph.0/qp-html-content");
    EXPECT_TRUE(has_pixel(image, box, uikit::rgb(0xffff00)));
    // Letter strokes are blended with the yellow behind them at their edges, so the red gets a
    // wider tolerance than the flat background.
    EXPECT_TRUE(has_pixel(image, box, uikit::rgb(0xff0000), 24));

    show(preview, true);
    image = picture();
    box = bounds_of("qp-html-paragraph.0/qp-html-content");
    // For a colour that must be absent, a wider tolerance makes the check stricter: even a
    // toned-down yellow or red would be caught.
    EXPECT_FALSE(has_pixel(image, box, uikit::rgb(0xffff00), 40));
    EXPECT_FALSE(has_pixel(image, box, uikit::rgb(0xff0000), 60));
    // Dropping the run's colours must leave readable text, so the ink that stands out most from
    // the dark surface has to be the theme's own text colour.
    const Rgba own_text = theme_color_hsla(tokens_.themes.dark.text);
    EXPECT_LT(distance(content_test::strongest_ink(
                           image, box, theme_color_hsla(tokens_.themes.dark.surface), scale(image)),
                       own_text),
              12);
}

// Covers each outcome for a picture: decoded and fitted, no usable source with and without alt
// text, data that can't be decoded, and a picture without a size. Only the first and the
// undecodable one get a "qp-html-image" box.
TEST_F(HtmlPreviewWindow, ImagesAreFittedToTheAreaAndMissingOnesShowTheirAltText) {
    const std::string broken_uri = "data:image/png;base64,bm90IGEgcGljdHVyZQ==";
    auto preview = make({block(
        paragraph({text_run("before"), image_inline(local("/pictures/big.png"), "big"),
                   text_run("after"), image_inline(HtmlImageRelative{"pictures/cat.png"}, "cat"),
                   image_inline(HtmlImageData{"image/png", broken_uri}),
                   image_inline(local("/pictures/broken.png"), "broken"),
                   image_inline(local("/pictures/sizeless.png"), "sizeless")}))});
    preview->images["/pictures/big.png"] = ContentImage{solid_png(40, 20, 0x2080e0ff), 800, 400};
    // These bytes are no PNG, yet the entry exists and has a size of 100 x 100, so layout reserves
    // a box before decoding fails.
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    preview->images["/pictures/broken.png"] =
        ContentImage{make_image_holder(uikit::Image(junk, uikit::ImageFormat::Png)), 100, 100};
    // The PNG itself is good, but a size of 0 x 0 gives nothing to scale, so the failure text is
    // shown without a picture box.
    preview->images["/pictures/sizeless.png"] = ContentImage{solid_png(4, 4, 0x2080e0ff), 0, 0};
    show(preview, false, 500, 120);

    // The text either side of the picture is kept as separate pieces, and neither alt texts nor
    // placeholders are mixed into it.
    EXPECT_EQ(element("qp-html-content")->text, "before\nafter");
    const std::vector<Bounds> pictures = all_bounds("qp-html-image");
    std::vector<std::string> texts;
    // The relative picture shows its alt text in brackets. The data picture has none and gets the
    // general text instead.
    for (const auto& e : elements_with("qp-html-image-text"))
        texts.push_back(e.text.value_or(""));
    EXPECT_EQ(texts, (std::vector<std::string>{"[cat]", "[Image unavailable]"}));
    std::vector<std::string> failed;
    for (const auto& e : elements_with("qp-html-image-failed"))
        failed.push_back(e.text.value_or(""));
    // The undecodable picture shows the placeholder in its box; the one of no size instead of it.
    EXPECT_EQ(failed,
              (std::vector<std::string>{"[Image failed to load]", "[Image failed to load]"}));
    // The decoded picture, 800 x 400 fitted into 500 x 120, and the undecodable one's box.
    ASSERT_EQ(pictures.size(), 2u);
    const Bounds* drawn = &pictures[0];
    // The tighter limit wins: 500 / 800 is 0.625 and 120 / 400 is 0.3, so the picture becomes 240
    // x 120. The 100 x 100 box below already fits and is not enlarged.
    EXPECT_NEAR(drawn->size.width, 240, 0.01);
    EXPECT_NEAR(drawn->size.height, 120, 0.01);
    EXPECT_NEAR(pictures[1].size.width, 100, 0.01);
    EXPECT_NEAR(pictures[1].size.height, 100, 0.01);
    const uikit::RgbaImage image = picture();
    const float s = scale(image);
    // Sampling the centre stays clear of blended edges and shows that the picture itself was
    // drawn, not just its box laid out.
    EXPECT_LT(distance(image.color_at(int(drawn->center().x * s), int(drawn->center().y * s)),
                       uikit::rgb(0x2080e0)),
              3);
    // Between the texts: before, the picture, after.
    EXPECT_GT(drawn->top(), bounds_of("qp-html-content").top());

    // No height at all: pictures are 1 px high.
    show(preview, false, 500, 0);
    // A height of 0 is held to 1 px, and the width follows the proportions: 800 x 400 becomes 2 x
    // 1 and 100 x 100 becomes 1 x 1.
    const std::vector<Bounds> flat = all_bounds("qp-html-image");
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_NEAR(flat[0].size.width, 2, 0.01);
    EXPECT_NEAR(flat[0].size.height, 1, 0.01);
    EXPECT_NEAR(flat[1].size.width, 1, 0.01);
    EXPECT_NEAR(flat[1].size.height, 1, 0.01);
}

TEST_F(HtmlPreviewWindow, TheImageTextsFollowTheUiLanguage) {
    // The language is set for the whole process and has to be in place before show() draws the
    // texts.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    // Neither picture has an alt text: with one, the first would show that in brackets and not the
    // translated wording.
    auto preview = make({block(paragraph(
        {image_inline(HtmlImageRelative{"x.png"}), image_inline(local("/broken.png"))}))});
    preview->images["/broken.png"] =
        ContentImage{make_image_holder(uikit::Image(junk, uikit::ImageFormat::Png)), 10, 10};
    show(preview);
    EXPECT_EQ(element("qp-html-image-text")->text, "[图片不可用]");
    EXPECT_EQ(element("qp-html-image-failed")->text, "[图片加载失败]");
}

// Mixes run styles, markers, a quote, a rule, a table and a picture in one stack, once per
// palette. The checks are light, as the saved pictures are there to be looked at.
TEST_F(HtmlPreviewWindow, AWholePreviewIsKeptAsAPicture) {
    HtmlRunStyle heading;
    heading.font_size = 28;
    heading.weight = 700;
    HtmlRunStyle bold;
    bold.weight = 700;
    HtmlRunStyle red;
    red.color = kRed;
    HtmlRunStyle marked;
    marked.background = kYellow;
    HtmlRunStyle link;
    link.color = Rgba8{0, 102, 204, 255};
    link.underline = true;
    HtmlRunStyle gone;
    gone.strikethrough = true;
    gone.italic = true;
    auto preview = make({
        block(paragraph({text_run("Release notes", heading)})),
        block(paragraph({text_run("This build "), text_run("fixes", bold), text_run(" two "),
                         text_run("crashes", red), text_run(" and "),
                         text_run("highlights", marked), text_run(" a "), text_run("link", link),
                         text_run(". "), text_run("Old text", gone)})),
        block(paragraph({text_run("First point")}, {PreviewListMarkerKind::Bullet, 0}, 1)),
        block(paragraph({text_run("Nested point")}, {PreviewListMarkerKind::Bullet, 0}, 2)),
        block(paragraph({text_run("Step one")}, {PreviewListMarkerKind::Ordered, 1}, 1)),
        block(paragraph({text_run("Step two")}, {PreviewListMarkerKind::Ordered, 2}, 1)),
        block(paragraph({text_run("A quoted line")}, {}, 0, 1)),
        HtmlPreviewBlock{HtmlRule{}},
        table({{cell({block(paragraph({text_run("Name", bold)}))}, true),
                cell({block(paragraph({text_run("Size", bold)}))}, true)},
               {cell({block(paragraph({text_run("photo.png")}))}),
                cell({block(paragraph({text_run("2.5 MB")}))})}}),
        block(paragraph({image_inline(local("/pictures/sky.png"), "sky")})),
    });
    // With 80 px of height on offer, 300 x 100 is drawn at 240 x 80.
    preview->images["/pictures/sky.png"] = ContentImage{solid_png(60, 20, 0x2080e0ff), 300, 100};
    for (const bool dark : {false, true}) {
        // The window is made 520 high here, more than the default 420, to give the longer stack
        // room.
        show(preview, dark, 500, 80, 520);
        EXPECT_EQ(all_bounds("qp-html-image").size(), 1u);
        const auto folder =
            std::filesystem::path(test::test_root()) / "artefacts" / "quick-paste-html-preview";
        // Succeeds as well when the folder is already there, as it is on the second pass. The file
        // name depends on the palette, so the dark picture doesn't replace the light one.
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(picture().save_png(
            (folder / (dark ? "preview-dark.png" : "preview-light.png")).string()));
    }
}

}  // namespace
}  // namespace qm

// The inline-flow element in an offscreen window: where its fragments are drawn (read back
// from the element tree and the pixels), the ellipsis line, the hovered link's "Open" button
// and its clicks, the atomic children and the hover-target reports.
#include "ui/content/inline_flow_element.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {

// A link value is an index into the targets of link_actions, so 0 is the first target. Left empty,
// the fragment is plain text that hovering never turns into a button.
InlineFragment text_fragment(std::string value, std::optional<std::size_t> link = std::nullopt,
                             bool highlighted = false) {
    return InlineTextFragment{link, highlighted, std::move(value)};
}
// An empty colour is a swatch whose literal could not be turned into one. It still takes its place
// in the flow, but its square is drawn unfilled.
InlineFragment swatch_fragment(std::string literal, std::optional<Rgba8> color) {
    return InlineAtomicFragment{std::nullopt, false,
                                InlineSwatchAtom{std::move(literal), 0, 0, color}};
}
// The placeholder flag changes only how the chip looks: its label is drawn in the error colour
// instead of the ordinary one.
InlineFragment chip_fragment(std::string label, bool placeholder) {
    return InlineAtomicFragment{std::nullopt, false,
                                InlineChipAtom{std::move(label), std::nullopt, placeholder}};
}

// A 16x16 picture in one colour.
ImageHolder solid_picture(Rgba8 color) {
    // Encoded as BMP by hand: a 54-byte header and BGRA rows.
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    // BMP stores integers low byte first. The file size 54 + 16 * 16 * 4 = 1078 is 0x436, so the
    // bytes pushed are 0x36, 0x04, 0, 0.
    auto u32 = [&bmp](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&bmp](std::uint16_t v) {
        bmp.push_back(static_cast<std::uint8_t>(v));
        bmp.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    u32(54 + 16 * 16 * 4);
    u32(0);
    // Pixels start right after the 14-byte file header and the 40-byte info header, 14 + 40 = 54.
    // The order of the writes below is the file format, so none can be moved or left out.
    u32(54);
    u32(40);
    u32(16);
    u32(16);
    u16(1);
    u16(32);
    u32(0);
    u32(16 * 16 * 4);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // A row is 16 * 4 = 64 bytes, already a multiple of four, so BMP needs no padding between
    // rows. The bottom-up row order does not matter with a single colour.
    for (int i = 0; i < 16 * 16; ++i)
        bmp.insert(bmp.end(), {color.b, color.g, color.r, color.a});
    return make_image_holder(Image(std::move(bmp), ImageFormat::Bmp));
}

// The row gets kLeft as its one padding value, while the expected positions use kLeft across and
// kTop down. The two have to stay equal, or each vertical expectation is off by the difference.
constexpr float kLeft = 10;
constexpr float kTop = 10;

class InlineFlowElementTest : public content_test::BodyWindowTest {
protected:
    // The base arguments for the element tests: 13 px text at a line factor of 1.35, so a line is
    // 17.55 px high. The 1000 px maximum is far above the boxes used here, which leaves the
    // clipping to the box. White space is preserved, so "hello " keeps its trailing space in the
    // text read back. Tests change single fields of the returned value.
    InlineFlowArgs args(std::vector<InlineFragment> fragments) {
        InlineFlowArgs a;
        a.id = element_id("flow");
        a.fragments = std::move(fragments);
        a.style = InlineFlowStyle{3, 0, 13, 1.35f};
        a.colors = {rgb(0x000000), rgb(0x0000ff), rgb(0xffff00), rgb(0xffffff), rgb(0x808080)};
        a.max_height = 1000;
        a.preserve_whitespace = true;
        a.themes = tokens_.themes;
        a.font = Font{"DejaVu Sans"};
        return a;
    }

    // Shows the element in a box of `box` at (10, 10) inside a row that counts its presses.
    void show(std::function<InlineFlowArgs()> make, Size box, Size window = {400, 200}) {
        // The view owns make and calls it each time it is built, so a test can change what is
        // shown by changing state that make captured and drawing again. Anything captured by
        // reference has to live as long as the window may still draw.
        open_view(
            [this, make = std::move(make), box](Window&, App&) -> AnyElement {
                return pressable_row(kLeft).child(div()
                                                      .id("body")
                                                      .w(px(box.width))
                                                      .h(px(box.height))
                                                      .child(inline_flow_element(make())));
            },
            window);
        // The tests look up elements straight after show, which needs a drawn frame behind them.
        draw_window();
    }

    float scale() {
        return with_window([](Window& window) { return window.scale_factor(); });
    }
    // Takes a point in logical pixels and reads the device pixel under it, cutting off fractions:
    // at scale 2 the point 16.5 becomes column 33. Each call takes a new picture, so loops over
    // many pixels should hold on to one, as has_ink does.
    Rgba pixel(Point p) {
        const float s = scale();
        return picture().color_at(int(p.x * s), int(p.y * s));
    }

    // The layout the element makes at `width`.
    InlineLayout expected_layout(const InlineFlowArgs& a, float width) {
        // Measuring with the application's text system and the element's own font gives the same
        // numbers the element works with, so the tests can compare bounds exactly. The font has to
        // be set, as args does. No height limit is passed, so lines below the box are laid out
        // too.
        InlineMeasure measure{app_.text_system(), *a.font};
        return layout_inline_flow(a.fragments, a.style, a.preserve_whitespace, measure, width);
    }
    // The default size is the font size of args. Chip labels are 12 px, so their width has to be
    // asked for with 12.
    float width_of(std::string_view value, float size = 13) {
        InlineMeasure measure{app_.text_system(), Font{"DejaVu Sans"}};
        return measure_line_width(value, measure, size);
    }
};

TEST_F(InlineFlowElementTest, DrawsTheFragmentsWhereTheLayoutPutsThem) {
    const auto make = [this] {
        return args({text_fragment("hello "), swatch_fragment("#ff0000", Rgba8{255, 0, 0, 255}),
                     text_fragment(" world")});
    };
    show(make, {300, 60});
    const InlineLayout layout = expected_layout(make(), 300);
    ASSERT_EQ(layout.lines.size(), 1u);
    // The items are text, swatch, text, so the box is item 1. std::get throws if the layout put a
    // text piece there.
    const auto& box = std::get<InlineAtomicPiece>(layout.lines[0].items[1]);

    const auto flow = element("row/body/flow");
    ASSERT_TRUE(flow.has_value());
    EXPECT_EQ(flow->bounds, (Bounds{{kLeft, kTop}, {300, 60}}));
    ASSERT_TRUE(flow->text.has_value());
    EXPECT_NE(flow->text->find("hello "), std::string::npos);
    EXPECT_NE(flow->text->find(" world"), std::string::npos);

    // The number at the end of a child's id is the index of its fragment: the swatch is fragment
    // 1, after "hello ".
    const auto chip_box = element("flow/inline-swatch.1");
    ASSERT_TRUE(chip_box.has_value());
    EXPECT_EQ(chip_box->bounds, (Bounds{{kLeft + box.x, kTop + box.y}, {box.width, box.height}}));
    EXPECT_EQ(chip_box->text, std::optional<std::string>("#ff0000"));
    // The colour square: 12 px at the swatch's left, centred vertically.
    const Point square{kLeft + box.x + 6, kTop + box.y + box.height / 2};
    // Six pixels in is the middle of the 12 px square. The packed colour has red in the highest
    // byte and alpha in the lowest, so opaque red is 0xff0000ff.
    EXPECT_EQ(to_rgba8(pixel(square)), 0xff0000ffu);
}

TEST_F(InlineFlowElementTest, ASwatchWithoutColourIsAnEmptyBorderedSquare) {
    show([this] { return args({swatch_fragment("#zzz", std::nullopt)}); }, {300, 60});
    const auto box = element("flow/inline-swatch.0");
    ASSERT_TRUE(box.has_value());
    const Point centre{box->bounds.left() + 6, box->bounds.center().y};
    EXPECT_EQ(to_rgba8(pixel(centre)), 0xffffffffu);  // the row's white shows through
    // Half a pixel from the left edge falls on the border, which has to differ from the white seen
    // at the centre.
    const Rgba edge = pixel({box->bounds.left() + 0.5f, box->bounds.center().y});
    EXPECT_NE(to_rgba8(edge), 0xffffffffu);
}

TEST_F(InlineFlowElementTest, APlaceholderChipDrawsItsLabelInTheErrorColour) {
    show(
        [this] {
            return args({chip_fragment("[Image unavailable]", true), chip_fragment("ok", false)});
        },
        {380, 60});
    const auto placeholder = element("flow/inline-chip.0");
    ASSERT_TRUE(placeholder.has_value());
    EXPECT_EQ(placeholder->text, std::optional<std::string>("[Image unavailable]"));
    // The expected colours come from the palette and not from fixed numbers, so this test follows
    // a change of theme.
    const std::uint32_t error = to_rgba8(Rgba(theme_color_hsla(palette_.error)));
    const std::uint32_t secondary = to_rgba8(Rgba(theme_color_hsla(palette_.text_secondary)));
    // Looks for one pixel of exactly the given colour. The smoothed edges of glyphs blend with the
    // background and do not match, so a label counts as drawn in a colour once a single pixel is
    // fully covered. The bounds are logical and are scaled to device pixels first.
    auto has_ink = [&](const Bounds& b, std::uint32_t colour) {
        const uikit::RgbaImage image = picture();
        const float s = scale();
        for (int y = int(b.top() * s); y < int(b.bottom() * s); ++y)
            for (int x = int(b.left() * s); x < int(b.right() * s); ++x)
                if (to_rgba8(image.color_at(x, y)) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(has_ink(placeholder->bounds, error));
    // Checked both ways: the placeholder has no ordinary label colour and the chip beside it has
    // no error colour, so a chip that draws both would be caught.
    EXPECT_FALSE(has_ink(placeholder->bounds, secondary));
    const auto ok = element("flow/inline-chip.1");
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(has_ink(ok->bounds, error));
}

TEST_F(InlineFlowElementTest, ATallLayoutEndsItsLastVisibleLineWithAnEllipsis) {
    // One line is 13 * 1.35 = 17.55 px, so the box of 2 * L is 35.1 px high and holds exactly two
    // lines of the wrapped words.
    const float L = 13 * 1.35f;
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
    for (const bool ellipsis : {true, false}) {
        show(
            [this, &words, ellipsis] {
                InlineFlowArgs a = args({text_fragment(words)});
                // Without preserved white space the spaces at the wraps are dropped, so the lines
                // read back hold only words and the spaces between them.
                a.preserve_whitespace = false;
                a.ellipsis = ellipsis;
                return a;
            },
            {120, 2 * L});
        const auto flow = element("row/body/flow");
        ASSERT_TRUE(flow.has_value() && flow->text.has_value());
        const std::string shown = *flow->text;
        // The ellipsis is drawn as a text of its own, and the element's text joins its parts with
        // line breaks. That is why it follows a "\n" even though it sits on the last visible line.
        EXPECT_EQ(shown.ends_with("\n…"), ellipsis) << shown;
        // Two lines of text show (and the ellipsis when asked for).
        const auto lines = std::count(shown.begin(), shown.end(), '\n') + 1;
        // Two text lines hold one "\n", which counts as 2. The ellipsis brings a second one, which
        // counts as 3.
        EXPECT_EQ(lines, ellipsis ? 3 : 2) << shown;
        // "lambda" is the last word, far below the second line. Hidden lines must not appear in
        // the element's text either.
        EXPECT_EQ(shown.find("lambda"), std::string::npos);
    }
}

TEST_F(InlineFlowElementTest, TheEllipsisNeverPassesTheRightEdgeLessItsWidth) {
    const float L = 13 * 1.35f;
    // A box on the ellipsis line that would pass the limit is left out.
    show(
        [this] {
            // The line break and "more" put content below a box one line high. Without hidden
            // content there would be nothing for an ellipsis to stand for.
            InlineFlowArgs a =
                args({text_fragment("aaaa "), chip_fragment("x", false), text_fragment(" b"),
                      InlineLineBreak{}, text_fragment("more")});
            a.ellipsis = true;
            return a;
        },
        {width_of("aaaa ") + width_of("x", 12) + 16 + 2, L});
    EXPECT_FALSE(element("flow/inline-chip.1").has_value());
    const auto flow = element("row/body/flow");
    ASSERT_TRUE(flow.has_value() && flow->text.has_value());
    EXPECT_TRUE(flow->text->ends_with("…"));
}

TEST_F(InlineFlowElementTest, AMultiLineSwatchOnTheEllipsisLineTakesTheEllipsisItself) {
    const float L = 13 * 1.35f;
    // The swatch needs 16 px beside its text, which leaves room for about "rgb(25" on a line. The
    // literal therefore wraps over more lines than the two that show.
    const float width = width_of("rgb(25") + 16;
    show(
        [this] {
            InlineFlowArgs a =
                args({swatch_fragment("rgb(255, 0, 0) and more", Rgba8{255, 0, 0, 255}),
                      InlineLineBreak{}, text_fragment("next")});
            a.ellipsis = true;
            return a;
        },
        {width, 2 * L});
    const auto flow = element("row/body/flow");
    ASSERT_TRUE(flow.has_value());
    // The flow may have no text of its own here, since its visible part is the swatch alone. If it
    // has some, the ellipsis must not be in it, or it would show twice.
    EXPECT_FALSE(flow->text.has_value() && flow->text->find("…") != std::string::npos);
    const auto box = element("flow/inline-swatch.0");
    ASSERT_TRUE(box.has_value() && box->text.has_value());
    // The swatch's text is cut to its visible lines and carries the ellipsis at the end of the
    // last one.
    EXPECT_TRUE(box->text->ends_with("…")) << *box->text;
}

class InlineFlowLinkTest : public InlineFlowElementTest {
protected:
    // Fragment 1 is the link and refers to target 0, the only one. The body text is not what is
    // drawn: it is handed on in the open request, so a test can pass any text without changing the
    // layout.
    InlineFlowArgs linked(std::string body_text = "see example.com now") {
        InlineFlowArgs a =
            args({text_fragment("see "), text_fragment("example.com", 0), text_fragment(" now")});
        InlineLinkActions actions;
        actions.text = std::move(body_text);
        actions.targets = {{ContentLinkKind::Web, "https://example.com"}};
        // Requests are collected and never opened. They add up over a whole test, so later
        // expectations count the earlier clicks as well.
        actions.open = [this](const LinkOpenRequest& request, Window&, App&) {
            requests_.push_back(request);
        };
        a.link_actions = std::move(actions);
        return a;
    }
    // The middle of the link as laid out at `width`.
    Point link_point(float width) {
        // Uses the fragments of linked(), so the point is right only for a view that shows the
        // same ones. Only the first line is searched, and each of its items has to be a text
        // piece, since std::get throws for a box.
        const InlineLayout layout = expected_layout(linked(), width);
        for (const InlinePlacedItem& item : layout.lines[0].items) {
            const auto& piece = std::get<InlineTextPiece>(item);
            if (piece.fragment == 1)
                return {kLeft + piece.x + piece.width / 2, kTop + piece.y + piece.height / 2};
        }
        // This marks the test as failed but does not stop it, so a point still has to be returned.
        ADD_FAILURE() << "no link piece";
        return {};
    }

    std::vector<LinkOpenRequest> requests_;
};

TEST_F(InlineFlowLinkTest, HoveringALinkShowsTheOpenButtonAtItsStart) {
    show([this] { return linked(); }, {300, 60});
    EXPECT_FALSE(element("inline-color-open.0").has_value());
    move_to(link_point(300));
    const auto button = element("flow/inline-color-open.0");
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(button->text, std::optional<std::string>("Open"));
    // The button has its own width of 40 px, whatever the width of the link.
    EXPECT_FLOAT_EQ(button->bounds.size.width, 40);
    EXPECT_FLOAT_EQ(button->bounds.size.height, 18);  // the 17.55 px link region, at least 18
    // The link begins right after "see ", and the button starts at the same place, covering the
    // first part of the link.
    EXPECT_FLOAT_EQ(button->bounds.left(), kLeft + width_of("see "));
    // Blue is the second of the colours set in args.
    EXPECT_EQ(button->background, std::optional<Rgba>(rgb(0x0000ff)));

    // Leaving the link hides it; the Chinese UI labels it "打开".
    move_to({kLeft + 290, kTop + 50});
    EXPECT_FALSE(element("inline-color-open.0").has_value());
    // The language is shared by the whole process. It is put back to English at the end, or tests
    // that run later and expect "Open" would find the Chinese label.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    move_to(link_point(300));
    EXPECT_EQ(element("inline-color-open.0")->text, std::optional<std::string>("打开"));
    set_process_resolved_ui_language(UiLanguageCode::English);
}

TEST_F(InlineFlowLinkTest, TheButtonStaysInsideTheElement) {
    // Near the right edge the button is pulled left; 30 px wide elements get a 30 px button;
    // 12 px high elements a 12 px high one.
    const float width = width_of("see the long ex") + 0.5f;
    show(
        [this] {
            InlineFlowArgs a = linked();
            a.fragments = {text_fragment("see the long "), text_fragment("ex", 0)};
            return a;
        },
        {width, 12});
    // Two pixels from the edge is still on the link, whose text ends at width - 0.5.
    move_to({kLeft + width - 2, kTop + 6});
    const auto button = element("inline-color-open.0");
    ASSERT_TRUE(button.has_value());
    EXPECT_FLOAT_EQ(button->bounds.right(), kLeft + width);
    // The height of the element wins over the button's usual minimum of 18 px.
    EXPECT_FLOAT_EQ(button->bounds.size.height, 12);
    EXPECT_FLOAT_EQ(button->bounds.top(), kTop);

    show(
        [this] {
            InlineFlowArgs a = linked();
            // With the link as the only fragment, the point 5 px from the left is on its first
            // line, however the word is cut at 30 px.
            a.fragments = {text_fragment("example.com", 0)};
            return a;
        },
        {30, 60});
    move_to({kLeft + 5, kTop + 8});
    ASSERT_TRUE(element("inline-color-open.0").has_value());
    EXPECT_FLOAT_EQ(element("inline-color-open.0")->bounds.size.width, 30);
}

TEST_F(InlineFlowLinkTest, ClickingTheButtonOpensTheLinkOnceAndNotTheRowBeneath) {
    show([this] { return linked(); }, {300, 60});
    move_to(link_point(300));
    const auto button = element("inline-color-open.0");
    ASSERT_TRUE(button.has_value());
    // Onto the button: it stays.
    const Point on = button->bounds.center();
    // The pointer now rests on the button and no longer directly on the link text. If that counted
    // as leaving the link, the button would vanish before it could be pressed.
    move_to(on);
    ASSERT_TRUE(element("inline-color-open.0").has_value());
    click(on);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0], (LinkOpenRequest{ContentLinkKind::Web, "https://example.com",
                                             "see example.com now"}));
    EXPECT_EQ(row_presses_, 0);
    // A double click is one click and a repeated one: opened once more, not twice.
    click(on, 1);
    click(on, 2);
    EXPECT_EQ(requests_.size(), 2u);
    EXPECT_EQ(row_presses_, 0);
    // A press beside it reaches the row.
    click({kLeft + 290, kTop + 50});
    EXPECT_EQ(row_presses_, 1);
}

TEST_F(InlineFlowLinkTest, ChangingTheContentForgetsTheHoveredLink) {
    // The string is shared with the view, so assigning to it changes the next frame without
    // opening the view again.
    auto body = std::make_shared<std::string>("example.com");
    show(
        [this, body] {
            InlineFlowArgs a = linked();
            a.fragments = {text_fragment("see "), text_fragment(*body, 0), text_fragment(" now")};
            return a;
        },
        {300, 60});
    // link_point lays out the fragments of linked(), which match the view as long as the body is
    // still "example.com".
    move_to(link_point(300));
    ASSERT_TRUE(element("inline-color-open.0").has_value());
    // A redraw of the same content keeps it.
    draw_window();
    ASSERT_TRUE(element("inline-color-open.0").has_value());
    *body = "example.org";
    // The pointer does not move between the two frames, so the button can only go because the
    // content is no longer the one that was hovered.
    draw_window();
    EXPECT_FALSE(element("inline-color-open.0").has_value());
}

TEST_F(InlineFlowElementTest, ReportsItsFragmentsToTheHoverTargetSink) {
    auto sink = std::make_shared<content_test::RecordingSink>();
    const ImageHolder picture = solid_picture(Rgba8{0, 128, 0, 255});
    show(
        [this, sink, picture] {
            InlineImageAtom icon;
            icon.image = picture;
            icon.width = 16;
            icon.height = 16;
            InlineFlowArgs a =
                args({text_fragment("ab"), swatch_fragment("#ff0000", Rgba8{255, 0, 0, 255}),
                      InlineAtomicFragment{std::nullopt, false, icon}});
            a.sink = sink;
            return a;
        },
        {300, 60});
    // The frame drawn after the picture decoded reports it as ready.
    sink->reports.clear();
    draw_window();
    const auto texts = sink->named("step-text");
    ASSERT_FALSE(texts.empty());
    // A report's index is the fragment's position in the list: text 0, swatch 1, picture 2.
    EXPECT_EQ(texts[0].index, 0u);
    EXPECT_FLOAT_EQ(texts[0].bounds.left(), kLeft);
    EXPECT_NEAR(texts[0].bounds.size.width, width_of("ab"), 0.01);
    const auto colours = sink->named("step-colour");
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].index, 1u);
    // Only the 12 px colour square is reported as the target, not the whole swatch with its
    // literal.
    EXPECT_FLOAT_EQ(colours[0].bounds.size.width, 12);
    const auto icons = sink->named("step-icon");
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].index, 2u);
    // The flag says whether the picture is ready, which is why it is read from a later frame and
    // not from the first.
    EXPECT_TRUE(icons[0].flag);
    // The picture itself is drawn (green at its centre).
    EXPECT_EQ(to_rgba8(pixel(icons[0].bounds.center())), 0x008000ffu);
}

TEST_F(InlineFlowElementTest, WithoutASinkAChildIsItsOwnHoverTarget) {
    AnyElement child = div().id("plain");
    // The address is taken before the child is moved. Ownership moves but the element stays where
    // it is, so equal pointers mean that no wrapper was put around it.
    Element* inner = child.get();
    AnyElement wrapped = wrap_hover_target(std::move(child), nullptr, "step-icon", 0, true);
    EXPECT_EQ(wrapped.get(), inner);
}

TEST_F(InlineFlowElementTest, MeasuresAtThePreferredWidthAndClipsToTheMaximumHeight) {
    // Ten lines and a trailing break make far more than the 40 px allowed, so the height has to be
    // clipped.
    std::vector<InlineFragment> fragments;
    for (int i = 0; i < 10; ++i) {
        fragments.push_back(text_fragment("line"));
        fragments.push_back(InlineLineBreak{});
    }
    InlineFlowMeasure state;
    state.fragments = std::make_shared<const std::vector<InlineFragment>>(fragments);
    state.style = InlineFlowStyle{3, 150, 13, 1.35f};
    state.max_height = 40;
    // The measure state only points to the application's text system, which has to outlive it.
    state.text_system = &app_.text_system();
    state.font = Font{"DejaVu Sans"};
    // An empty slot that measuring fills with its layout. It is shared, so the caller can read the
    // result after the call.
    state.layout = std::make_shared<std::optional<InlineLayout>>();

    MeasureInput content;
    // With no width to go by, measuring falls back to the preferred width of the style, the 150
    // above.
    content.available_width = AvailableSpace::max_content();
    const Size size = measure_inline_flow(state, content);
    EXPECT_FLOAT_EQ(size.width, 150);
    EXPECT_FLOAT_EQ(size.height, 40);
    ASSERT_TRUE(state.layout->has_value());
    EXPECT_EQ((*state.layout)->width, 150);
    // Only the returned size is clipped. The layout keeps a height above 40, which tells that
    // there is more than can be shown.
    EXPECT_GT((*state.layout)->height, 40);

    MeasureInput known;
    // A known width wins over the available 300, and zero is raised to 1 px.
    known.known_width = 0;
    known.available_width = AvailableSpace::definite(300);
    EXPECT_FLOAT_EQ(measure_inline_flow(state, known).width, 1);
    MeasureInput definite;
    definite.available_width = AvailableSpace::definite(300);
    // A definite available width is taken whole, even though the preferred width is 150.
    EXPECT_FLOAT_EQ(measure_inline_flow(state, definite).width, 300);
}

TEST_F(InlineFlowElementTest, AKeptLayoutIsReusedOnlyForTheSameInputsAndWidth) {
    const std::vector<InlineFragment> fragments{text_fragment("one two three four five six")};
    InlineFlowMeasure state;
    state.fragments = std::make_shared<const std::vector<InlineFragment>>(fragments);
    state.style = InlineFlowStyle{3, 150, 13, 1.35f};
    state.max_height = 1000;
    state.text_system = &app_.text_system();
    state.font = Font{"DejaVu Sans"};
    state.layout = std::make_shared<std::optional<InlineLayout>>();
    // The key under which a layout is kept. It has to describe the same fragments, style, font,
    // flag and maximum height as the state, or the reuse below would be tested against the wrong
    // content.
    const InlineLayoutInputs inputs{inline_fragments_digest(fragments), state.style, state.font,
                                    false, 1000};
    state.inputs = std::make_shared<const InlineLayoutInputs>(inputs);
    // A shared slot that starts with a null pointer. Measuring puts the inputs here beside the
    // layout it made, so the two slots always have to be written together.
    state.layout_inputs = std::make_shared<std::shared_ptr<const InlineLayoutInputs>>();

    MeasureInput at150;
    at150.known_width = 150;
    const float fresh = measure_inline_flow(state, at150).height;
    ASSERT_GT(fresh, 0);
    ASSERT_TRUE(*state.layout_inputs);
    EXPECT_EQ(**state.layout_inputs, inputs);

    // A kept layout (marked by a height no layout of this text has) answers the same measure.
    auto plant = [&](InlineLayoutInputs kept) {
        *state.layout = InlineLayout{{}, 150, 7};
        *state.layout_inputs = std::make_shared<const InlineLayoutInputs>(std::move(kept));
    };
    plant(inputs);
    // Getting 7 back proves that the planted layout was used: a new layout would be a multiple of
    // the 17.55 px line.
    EXPECT_FLOAT_EQ(measure_inline_flow(state, at150).height, 7);

    // Another width, other fragments, style, font, white-space flag or maximum height: laid out
    // anew.
    MeasureInput at90;
    at90.known_width = 90;
    plant(inputs);
    // The inputs match but the width does not. At 90 px the words need more lines than at 150, so
    // the new layout is higher than the first one.
    EXPECT_GT(measure_inline_flow(state, at90).height, fresh);
    EXPECT_FLOAT_EQ((*state.layout)->width, 90);
    // Five copies of the matching inputs, each then changed in one field only, so a comparison
    // that forgets a field fails on exactly that copy.
    std::vector<InlineLayoutInputs> others(5, inputs);
    others[0].fragments_digest =
        inline_fragments_digest(std::vector<InlineFragment>{text_fragment("one")});
    others[1].style.font_size = 14;
    others[2].font = Font{"Noto Sans"};
    others[3].preserve_whitespace = true;
    // Neither 999 nor 1000 clips this text, yet a different limit still counts as different
    // inputs.
    others[4].max_height = 999;
    for (const InlineLayoutInputs& other : others) {
        plant(other);
        EXPECT_FLOAT_EQ(measure_inline_flow(state, at150).height, fresh);
        // The new layout also replaces the kept inputs, so the next measure with the same state
        // can reuse it.
        EXPECT_EQ(**state.layout_inputs, inputs);
    }

    // Without inputs nothing is reused.
    plant(inputs);
    // Null inputs switch the reuse off even though the kept layout would match, so 7 must not come
    // back.
    state.inputs = nullptr;
    EXPECT_FLOAT_EQ(measure_inline_flow(state, at150).height, fresh);
}

TEST_F(InlineFlowElementTest, TheDigestCoversWhatTheHoverHashLeavesOut) {
    // Chips and pictures change the layout by their labels and sizes.
    const auto digest = [](InlineFragment fragment) {
        return inline_fragments_digest(std::vector<InlineFragment>{std::move(fragment)});
    };
    EXPECT_NE(digest(chip_fragment("a", false)), digest(chip_fragment("ab", false)));
    InlineImageAtom small;
    small.width = 16;
    small.height = 16;
    // A copy that differs only in its width, 32 instead of 16, so nothing else can account for a
    // different digest.
    InlineImageAtom large = small;
    large.width = 32;
    EXPECT_NE(digest(InlineAtomicFragment{std::nullopt, false, small}),
              digest(InlineAtomicFragment{std::nullopt, false, large}));
    EXPECT_NE(digest(text_fragment("ab")), digest(text_fragment("ab", 0)));
    // The borders between fragments count. Hashing only the joined text would give "a", "b" and
    // "ab" the same digest, although they lay out as different pieces.
    EXPECT_NE(inline_fragments_digest(
                  std::vector<InlineFragment>{text_fragment("a"), text_fragment("b")}),
              inline_fragments_digest(std::vector<InlineFragment>{text_fragment("ab")}));
    // Equal content built twice has to give equal digests, or no layout would ever be reused
    // across frames.
    EXPECT_EQ(digest(text_fragment("ab")), digest(text_fragment("ab")));
}

TEST_F(InlineFlowElementTest, ARedrawKeepsTheLayoutAndAWidthOrContentChangeMakesANewOne) {
    auto width = std::make_shared<float>(300);
    auto label = std::make_shared<std::string>("chip");
    const auto make = [this, label] {
        return args(
            {text_fragment("hello there "), chip_fragment(*label, false), text_fragment(" world")});
    };
    // The view is opened directly because show fixes the size of the box, while this test changes
    // the width between frames.
    open_view(
        [make, width](Window&, App&) -> AnyElement {
            return div().id("row").size_full().p(px(kLeft)).child(
                div().id("body").w(px(*width)).h(px(60)).child(inline_flow_element(make())));
        },
        {400, 200});
    draw_window();
    // Finds the first box in a layout made from the current label and gives its bounds in window
    // coordinates. The expected place is computed anew for each step and does not come from the
    // element's kept layout.
    const auto chip_at = [&](float w) {
        const InlineLayout layout = expected_layout(make(), w);
        for (const InlineLine& line : layout.lines)
            for (const InlinePlacedItem& item : line.items)
                if (const auto* piece = std::get_if<InlineAtomicPiece>(&item))
                    return Bounds{{kLeft + piece->x, kTop + piece->y},
                                  {piece->width, piece->height}};
        ADD_FAILURE() << "no chip";
        return Bounds{};
    };
    const Bounds wide = chip_at(300);
    EXPECT_EQ(element("flow/inline-chip.1")->bounds, wide);
    draw_window();
    EXPECT_EQ(element("flow/inline-chip.1")->bounds, wide);

    // Narrower: the chip wraps onto the next line.
    *width = width_of("hello there ") + 5;
    draw_window();
    const Bounds narrow = chip_at(*width);
    // Makes sure that the chip really moved down, as otherwise a stale layout could pass the next
    // check.
    ASSERT_GT(narrow.top(), wide.top());
    EXPECT_EQ(element("flow/inline-chip.1")->bounds, narrow);

    // A longer label (content the hovered-link hash does not see) gives a wider chip.
    *width = 300;
    *label = "a much longer chip";
    draw_window();
    const Bounds longer = chip_at(300);
    ASSERT_GT(longer.size.width, wide.size.width);
    EXPECT_EQ(element("flow/inline-chip.1")->bounds, longer);
}

TEST_F(InlineFlowElementTest, AnUnavailablePictureShowsThePlaceholderText) {
    show(
        [this] {
            InlineImageAtom broken;
            // Four bytes that are no PNG, so decoding fails. The second atom has no picture at
            // all, which is the other way a picture can be unavailable.
            broken.image = make_image_holder(Image({1, 2, 3, 4}, ImageFormat::Png));
            broken.width = 200;
            broken.height = 20;
            InlineImageAtom missing;
            missing.width = 200;
            missing.height = 20;
            InlineFlowArgs a = args({InlineAtomicFragment{std::nullopt, false, broken},
                                     InlineAtomicFragment{std::nullopt, false, missing}});
            return a;
        },
        {380, 100});
    // The placeholder is drawn as text of the flow itself, so it is looked up there and not in a
    // child element.
    const auto flow = element("row/body/flow");
    ASSERT_TRUE(flow.has_value() && flow->text.has_value());
    EXPECT_NE(flow->text->find("[Image unavailable]"), std::string::npos) << *flow->text;
}

}  // namespace
}  // namespace qm::uikit

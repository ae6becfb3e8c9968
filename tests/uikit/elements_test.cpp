// The leaf and overlay elements: text (wrapping, highlights, ellipsis, layout queries), images
// (fit, fallback, animation, tint), SVG icons, canvases, deferred and anchored overlays, and
// keyed animations. Each test opens an offscreen window whose view builds the tree under test.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uikit/test_colors.h"
#include "tests/uikit/test_data.h"
#include "tests/uikit/view_window_fixture.h"
#include "uikit/animation.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/deferred.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

using namespace std::chrono_literals;
using test_support::BuildFn;

using test_support::kBluePixel;
using test_support::kGreenPixel;
using test_support::kRedPixel;
using test_support::kWhitePixel;
using test_support::rgb_at;

std::uint32_t rgb_at(const RgbaImage& image, float x, float y) {
    return image.pixel(static_cast<int>(x), static_cast<int>(y)) & 0xffffff;
}

// Pixels of `image` inside `area` whose colour is close to `color`.
int count_near(const RgbaImage& image, Bounds area, std::uint32_t color) {
    int count = 0;
    auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xff); };
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
        for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
            std::uint32_t p = rgb_at(image, static_cast<float>(x), static_cast<float>(y));
            bool near = true;
            for (int shift : {0, 8, 16}) {
                near = near && std::abs(channel(p, shift) - channel(color, shift)) < 60;
            }
            count += near ? 1 : 0;
        }
    }
    return count;
}

using test_support::read_data_file;

// A PNG of `width` x `height` in one colour.
Image png_image(int width, int height, std::uint32_t color) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(QColor::fromRgb(static_cast<QRgb>(0xff000000u | color)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    return Image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), ImageFormat::Png);
}

// 16 x 16, the left half filled.
constexpr const char* kHalfSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<rect x="0" y="0" width="8" height="16" fill="black"/></svg>)";

class ElementsTest : public test_support::ViewWindowTest {
protected:
    // Opens a window of `size` whose root view renders `build` on a white background, in
    // DejaVu Sans 16 px black text.
    void open(BuildFn build, Size size = {200, 200}, bool show = false) {
        open_view(
            [build](Window& window, App& app) -> AnyElement {
                return div()
                    .size_full()
                    .bg(rgb(kWhitePixel))
                    .font_family("DejaVu Sans")
                    .text_size(16.0f)
                    .text_color(rgb(0x000000))
                    .child(build(window, app));
            },
            size, show);
        draw();
    }

    void draw() { draw_window(); }

    RgbaImage image() {
        return with_window([](Window& window) { return window.render_to_image(); });
    }

    std::optional<Bounds> bounds_of(const std::string& id) {
        auto elements = with_window([](Window& window) { return window.inspect(); });
        for (const auto& element : elements) {
            if (element.id == id)
                return element.bounds;
        }
        return std::nullopt;
    }

    // Moves the start of the element state S under `id` back by `ago` (time passing).
    template <class S>
    void age_state(const GlobalElementId& id, std::chrono::nanoseconds ago) {
        with_window([&](Window& window) {
            auto state = window.element_state<S>(id);
            ASSERT_TRUE(state->started.has_value());
            *state->started -= ago;
        });
    }

    // Makes the element state S under `id` look started `age` ago, counted from now, so that the
    // time a slow machine spends between two steps of a test does not move the frame it shows.
    template <class S>
    void set_state_age(const GlobalElementId& id, std::chrono::nanoseconds age) {
        with_window([&](Window& window) {
            auto state = window.element_state<S>(id);
            ASSERT_TRUE(state->started.has_value());
            *state->started = std::chrono::steady_clock::now() - age;
        });
    }

    std::uint64_t frame_count() {
        return with_window([](Window& window) { return window.frame_count(); });
    }

    // Waits for the window's next frame tick (a shown window only) and tells whether it drew a
    // frame in it, which it does only when something asked for one since the last frame.
    bool next_tick_draws() {
        const std::uint64_t before = frame_count();
        auto ran = std::make_shared<bool>(false);
        with_window(
            [&](Window& window) { window.on_next_frame([ran](Window&, App&) { *ran = true; }); });
        process_until([&] { return *ran; }, 5000ms);
        EXPECT_TRUE(*ran) << "no frame tick came";
        return frame_count() > before;
    }

    // True when the window stops drawing within a few ticks (a stray expose or activation may
    // still draw one), i.e. nothing keeps asking for frames.
    bool settles() {
        for (int tick = 0; tick < 5; ++tick) {
            if (!next_tick_draws())
                return true;
        }
        return false;
    }

    // True when each of the next ticks draws a frame: something keeps asking for them.
    bool keeps_drawing() {
        for (int tick = 0; tick < 3; ++tick) {
            if (!next_tick_draws())
                return false;
        }
        return true;
    }

    void close() {
        with_window([](Window& window) { window.remove_window(); });
    }

    // Processes events until `done` or until `limit` passed on the wall clock; the timer only
    // bounds the wait, no test depends on how long anything takes.
    void process_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        bool expired = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&expired] { expired = true; });
        timer.start(limit);
        while (!done() && !expired) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

// ---- Text

TEST(HighlightRuns, MergeHighlightsOntoTheBaseStyle) {
    TextStyle base;
    base.color = rgb(0x111111);
    HighlightStyle red{.color = rgb(kRedPixel)};
    HighlightStyle bold{.font_weight = FontWeight::Bold};
    HighlightStyle blue_bg{.background_color = rgb(kBluePixel)};
    const std::string text = "abcdefghij";
    struct Case {
        std::vector<TextHighlight> highlights;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {
        {{}, {10}},
        {{{2, 5, red}}, {2, 3, 5}},
        {{{0, 10, red}}, {10}},
        {{{2, 6, red}, {4, 8, bold}}, {2, 2, 2, 2, 2}},  // overlap: both apply in the middle
        {{{5, 3, red}, {20, 30, red}}, {10}},            // empty and out of range
        {{{2, 4, red}, {4, 6, red}}, {2, 4, 4}},         // equal neighbours join
    };
    for (const Case& c : cases) {
        auto runs = highlight_runs(text, base, c.highlights);
        std::vector<std::size_t> lengths;
        for (const auto& run : runs)
            lengths.push_back(run.len);
        EXPECT_EQ(lengths, c.lengths);
    }
    auto runs = highlight_runs(text, base, std::vector<TextHighlight>{{2, 6, red}, {4, 8, bold}});
    EXPECT_EQ(runs[1].color, rgb(kRedPixel));
    EXPECT_EQ(runs[1].font.weight, FontWeight::Normal);
    EXPECT_EQ(runs[2].color, rgb(kRedPixel));
    EXPECT_EQ(runs[2].font.weight, FontWeight::Bold);
    EXPECT_EQ(runs[3].color, base.color);
    EXPECT_EQ(runs[3].font.weight, FontWeight::Bold);
    // A later highlight's fields win over an earlier one's.
    runs = highlight_runs(text, base,
                          std::vector<TextHighlight>{
                              {0, 4, red}, {0, 4, {.color = rgb(kBluePixel)}}, {0, 4, blue_bg}});
    EXPECT_EQ(runs[0].color, rgb(kBluePixel));
    EXPECT_EQ(runs[0].background, rgb(kBluePixel));
    // Boundaries inside a code point move to its start: "é" is two bytes at 1..3.
    runs = highlight_runs("aéb", base, std::vector<TextHighlight>{{2, 3, red}});
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].len, 1u);
    EXPECT_EQ(runs[1].len, 2u);
    // Each stray or cut-short byte sequence is one code point of its own (as the text system
    // counts them): a highlight of one stray byte covers that byte alone.
    struct InvalidCase {
        std::string text;
        TextHighlight highlight;
        std::vector<std::size_t> lengths;
    };
    const InvalidCase invalid_cases[] = {
        {"a\x80\x80q", {2, 3, red}, {2, 1, 1}},
        {"\xC3\xA9\x80\x80", {3, 4, red}, {3, 1}},
        {"x\xE4\xB8y", {2, 4, red}, {1, 3}},  // cut short: bytes 1..3 are one code point
        {"\xF0\x9F\x98\x80\xBFz", {4, 5, red}, {4, 1, 1}},
    };
    for (const InvalidCase& c : invalid_cases) {
        SCOPED_TRACE(c.text);
        runs = highlight_runs(c.text, base, std::span(&c.highlight, 1));
        std::vector<std::size_t> lengths;
        for (const auto& run : runs)
            lengths.push_back(run.len);
        EXPECT_EQ(lengths, c.lengths);
    }
}

// Positions are UTF-8 byte offsets and window coordinates: the text stands 30 px right of and
// 40 px below the window's corner, and every Greek letter takes two bytes.
TEST_F(ElementsTest, TextWrapsToItsBoxAndReportsPositionsInTheWindow) {
    TextLayout layout;
    const std::string greek = "ααα βββ γγγ δδδ";
    open([&](Window&, App&) -> AnyElement {
        StyledText t = text(greek);
        layout = t.layout();
        return div().pl(px(30)).pt(px(40)).child(div().w(px(50)).child(std::move(t)));
    });
    ASSERT_TRUE(layout.is_laid_out());
    const WrappedText* wrapped = layout.wrapped();
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(wrapped->rows().size(), 4u);
    EXPECT_LE(layout.size().width, 50);
    EXPECT_FLOAT_EQ(layout.line_height(), 16 * 1.3f);
    EXPECT_FLOAT_EQ(layout.size().height, layout.line_height() * 4);
    EXPECT_EQ(layout.bounds()->origin, (Point{30, 40}));
    EXPECT_EQ(layout.position_for_index(0), (Point{30, 40}));
    // The second row starts at byte 7 ("ααα " is 7 bytes), one line lower, at the box's left.
    EXPECT_EQ(wrapped->rows()[1].start, 7u);
    auto second = layout.position_for_index(7);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, (Point{30, 40 + layout.line_height()}));
    EXPECT_EQ(layout.index_for_position(*second + Point{0.5f, 1}), 7u);
    // After the second letter of the row: byte 11, to the right of the row's start.
    auto inner = layout.position_for_index(11);
    ASSERT_TRUE(inner.has_value());
    EXPECT_GT(inner->x, 35);
    EXPECT_EQ(layout.closest_index_for_position(*inner + Point{0.5f, 1}), 11u);
    // A point left of the box or below the rows hits nothing.
    EXPECT_FALSE(layout.index_for_position({10, 45}).has_value());
    EXPECT_FALSE(layout.index_for_position({35, 40 + 5 * layout.line_height()}).has_value());
    // "βββ γγγ" spans two rows.
    auto ranges = layout.bounds_for_range(7, 18);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_FLOAT_EQ(ranges[0].left(), 30);
    EXPECT_FLOAT_EQ(ranges[0].top(), 40 + layout.line_height());
    EXPECT_FLOAT_EQ(ranges[1].top(), 40 + 2 * layout.line_height());
}

TEST_F(ElementsTest, TextInheritsTheStyleOfItsAncestors) {
    TextLayout layout;
    open([&](Window&, App&) -> AnyElement {
        StyledText t = text("Hello");
        layout = t.layout();
        return div().id("label").text_size(30.0f).line_height(px(40)).child(std::move(t));
    });
    EXPECT_FLOAT_EQ(layout.line_height(), 40);
    EXPECT_FLOAT_EQ(layout.size().height, 40);
    auto elements = with_window([](Window& window) { return window.inspect(); });
    bool found = false;
    for (const auto& e : elements) {
        if (e.id == "label") {
            found = true;
            EXPECT_EQ(e.text, "Hello");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ElementsTest, NowrapTextEndsWithAnEllipsisAndClampsLines) {
    TextLayout single;
    TextLayout clamped;
    open([&](Window&, App&) -> AnyElement {
        StyledText a = text("a line far too long for its box");
        StyledText b = text("one two three four five six seven eight nine ten");
        single = a.layout();
        clamped = b.layout();
        return div()
            .flex_col()
            .child(div().w(px(80)).whitespace_nowrap().text_ellipsis().child(std::move(a)))
            .child(div().w(px(80)).line_clamp(2).text_ellipsis().child(std::move(b)));
    });
    ASSERT_TRUE(single.is_laid_out());
    ASSERT_EQ(single.wrapped()->rows().size(), 1u);
    EXPECT_TRUE(single.wrapped()->rows()[0].truncated);
    EXPECT_LE(single.size().width, 80.5f);
    const std::string& shown = single.wrapped()->rows()[0].line.text();
    EXPECT_EQ(shown.substr(shown.size() - 3), "…");
    ASSERT_EQ(clamped.wrapped()->rows().size(), 2u);
    EXPECT_TRUE(clamped.wrapped()->rows()[1].truncated);
}

// The measure function answers the layout's three questions: min-content (the widest word),
// max-content (every paragraph on one row) and a definite width (wrapped or cut to it).
TEST_F(ElementsTest, TextMeasuresItsMinAndMaxContentWidths) {
    TextLayout word;
    TextLayout narrow;
    TextLayout overlay;
    TextLayout cut;
    open(
        [&](Window&, App&) -> AnyElement {
            StyledText a = text("supercalifragilistic");
            StyledText b = text("supercalifragilistic word");
            StyledText c = text("one two three four");
            StyledText d = text("one two three four five six seven");
            word = a.layout();
            narrow = b.layout();
            overlay = c.layout();
            cut = d.layout();
            return div()
                .flex_col()
                .items_start()
                .child(div().flex().child(std::move(a)))
                // A flex item does not shrink below its min-content width: the widest word.
                .child(div().flex().w(px(30)).child(std::move(b)))
                // An overlay is laid out at its max-content size.
                .child(deferred(div().child(std::move(c))))
                .child(div().flex().w(px(60)).child(
                    div().min_w(px(0)).whitespace_nowrap().text_ellipsis().child(std::move(d))));
        },
        {400, 200});
    ASSERT_TRUE(word.is_laid_out() && narrow.is_laid_out() && overlay.is_laid_out() &&
                cut.is_laid_out());
    ASSERT_EQ(word.wrapped()->rows().size(), 1u);
    ASSERT_EQ(narrow.wrapped()->rows().size(), 2u);
    EXPECT_NEAR(narrow.size().width, word.size().width, 0.01);
    EXPECT_NEAR(narrow.bounds()->size.width, word.size().width, 0.6);
    ASSERT_EQ(overlay.wrapped()->rows().size(), 1u);
    EXPECT_GT(overlay.size().width, word.size().width);
    ASSERT_EQ(cut.wrapped()->rows().size(), 1u);
    EXPECT_TRUE(cut.wrapped()->rows()[0].truncated);
    EXPECT_LE(cut.bounds()->size.width, 60);
    EXPECT_LE(cut.size().width, 60);
}

TEST_F(ElementsTest, TextInAShrinkToFitColumnKeepsItsUnwrappedRows) {
    // The column measures the text at its max-content width and then at the width that gives:
    // the rows stay those of the unwrapped text, hard breaks kept, none wrapped; centred rows
    // are centred in that width.
    TextLayout left;
    TextLayout centred;
    open(
        [&](Window&, App&) -> AnyElement {
            StyledText a = text("first line\nthe second, longer line");
            StyledText b = text("first line\nthe second, longer line");
            left = a.layout();
            centred = b.layout();
            return div()
                .flex_col()
                .items_start()
                .child(div().flex().child(div().flex_col().child(std::move(a))))
                .child(div().flex().child(div().flex_col().text_center().child(std::move(b))));
        },
        {400, 200});
    ASSERT_TRUE(left.is_laid_out() && centred.is_laid_out());
    for (const TextLayout* layout : {&left, &centred}) {
        const auto rows = layout->wrapped()->rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].len, 10u);
        EXPECT_EQ(rows[1].start, 11u);
        EXPECT_NEAR(layout->size().width, rows[1].width, 0.01);
        EXPECT_NEAR(layout->bounds()->size.width, rows[1].width, 0.6);
    }
    EXPECT_FLOAT_EQ(left.wrapped()->rows()[0].origin.x, 0);
    const auto rows = centred.wrapped()->rows();
    EXPECT_NEAR(rows[0].origin.x, (rows[1].width - rows[0].width) / 2, 0.6);
}

TEST_F(ElementsTest, HighlightsColourTheirRange) {
    TextLayout layout;
    open(
        [&](Window&, App&) -> AnyElement {
            StyledText t = text("HHHHHHHH")
                               .with_highlights({{4, 8, {.color = rgb(kRedPixel)}},
                                                 {0, 2, {.background_color = rgb(kGreenPixel)}}});
            layout = t.layout();
            return div().text_size(40.0f).child(std::move(t));
        },
        {400, 100});
    RgbaImage pixels = image();
    auto plain = layout.bounds_for_range(2, 4);
    auto red = layout.bounds_for_range(4, 8);
    auto green = layout.bounds_for_range(0, 2);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_GT(count_near(pixels, red[0], kRedPixel), 50);
    EXPECT_EQ(count_near(pixels, red[0], 0x000000), 0);
    EXPECT_GT(count_near(pixels, plain[0], 0x000000), 50);
    EXPECT_EQ(count_near(pixels, plain[0], kRedPixel), 0);
    // The background fills the range's line box behind the glyphs.
    EXPECT_GT(count_near(pixels, green[0], kGreenPixel), 100);
    EXPECT_EQ(count_near(pixels, plain[0], kGreenPixel), 0);
}

// ---- Images

TEST_F(ElementsTest, ImageIsFittedIntoItsBox) {
    Image wide = png_image(4, 2, kRedPixel);
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .items_start()
            .gap(px(10))
            .child(img(wide).id(element_id("contain")).size(px(40)))
            .child(img(wide).id(element_id("cover")).size(px(40)).object_fit(ObjectFit::Cover))
            .child(img(wide).id(element_id("natural")));
    });
    RgbaImage pixels = image();
    // Contain: 40 x 20 centred in the 40 x 40 box.
    EXPECT_EQ(rgb_at(pixels, 20, 20), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 20, 5), kWhitePixel);
    EXPECT_EQ(rgb_at(pixels, 20, 35), kWhitePixel);
    // Cover: the whole box.
    EXPECT_EQ(rgb_at(pixels, 70, 5), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 70, 35), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 95, 20), kWhitePixel);
    // No size: the image's own.
    auto natural = bounds_of("natural");
    ASSERT_TRUE(natural.has_value());
    EXPECT_EQ(natural->size, (Size{4, 2}));
    EXPECT_TRUE(app_.image_cache().contains(wide.id()));
}

TEST_F(ElementsTest, ImageThatDoesNotDecodeShowsItsFallbackInItsBox) {
    Image garbage(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'}, ImageFormat::Png);
    int fallbacks = 0;
    auto fallback = [&] {
        ++fallbacks;
        return AnyElement(div().id("fallback").size(px(30)).bg(rgb(kGreenPixel)));
    };
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .items_start()
            .child(img(garbage).id(element_id("sized")).size(px(40)).with_fallback(fallback))
            .child(img(garbage).id(element_id("natural")).with_fallback(fallback))
            .child(div().id("after").size(px(10)));
    });
    // Built once per frame and image, by the frame's element.
    fallbacks = 0;
    draw();
    EXPECT_EQ(fallbacks, 2);
    // The sized image keeps its 40 px box with the fallback inside; without a size the box
    // takes the fallback's.
    EXPECT_EQ(bounds_of("sized"), (Bounds{{0, 0}, {40, 40}}));
    EXPECT_EQ(bounds_of("sized/fallback"), (Bounds{{0, 0}, {30, 30}}));
    EXPECT_EQ(bounds_of("natural"), (Bounds{{40, 0}, {30, 30}}));
    EXPECT_EQ(bounds_of("after"), (Bounds{{70, 0}, {10, 10}}));
    RgbaImage pixels = image();
    EXPECT_EQ(rgb_at(pixels, 15, 15), kGreenPixel);
    EXPECT_EQ(rgb_at(pixels, 35, 35), kWhitePixel);
    EXPECT_FALSE(app_.image_cache().contains(garbage.id()));
}

TEST_F(ElementsTest, DecodedImagesAreTintedAndGrayscaled) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 4; ++i)
        rgba.insert(rgba.end(), {255, 0, 0, 255});
    auto decoded = render_image_from_rgba(2, 2, rgba);
    ASSERT_TRUE(decoded.has_value());
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .child(img(*decoded).size(px(20)).object_fit(ObjectFit::Fill))
            .child(img(*decoded).size(px(20)).object_fit(ObjectFit::Fill).tint(rgb(kBluePixel)))
            .child(img(*decoded).size(px(20)).object_fit(ObjectFit::Fill).grayscale());
    });
    RgbaImage pixels = image();
    EXPECT_EQ(rgb_at(pixels, 10, 10), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 30, 10), kBluePixel);
    std::uint32_t gray = rgb_at(pixels, 50, 10);
    EXPECT_EQ(gray & 0xff, (gray >> 8) & 0xff);
    EXPECT_EQ(gray & 0xff, (gray >> 16) & 0xff);
}

TEST_F(ElementsTest, AnimatedImageShowsTheFrameOfTheTimeSinceItWasFirstDrawn) {
    // three_frames.gif: red 50 ms, green 100 ms, blue 200 ms, looping.
    auto gif = Image::from_bytes(read_data_file("three_frames.gif"));
    ASSERT_TRUE(gif.has_value()) << gif.error();
    open([&](Window&, App&) -> AnyElement {
        return div().child(img(*gif).id(element_id("anim")).size(px(40)));
    });
    EXPECT_EQ(rgb_at(image(), 20, 20), kRedPixel);
    const GlobalElementId id{{element_id("anim")}};
    // Each age lies early in its frame, so the moments until the draw only move it further in.
    set_state_age<ImageAnimationState>(id, 55ms);
    draw();
    EXPECT_EQ(rgb_at(image(), 20, 20), kGreenPixel);
    set_state_age<ImageAnimationState>(id, 155ms);
    draw();
    EXPECT_EQ(rgb_at(image(), 20, 20), kBluePixel);
    set_state_age<ImageAnimationState>(id, 352ms);  // the second loop's first frame
    draw();
    EXPECT_EQ(rgb_at(image(), 20, 20), kRedPixel);
}

// An animated image asks for frames while some of it can be seen, and not otherwise.
TEST_F(ElementsTest, AnimatedImageAsksForFramesOnlyWhileVisible) {
    auto gif = Image::from_bytes(read_data_file("three_frames.gif"));
    ASSERT_TRUE(gif.has_value());
    using Place = std::function<AnyElement(Img)>;
    struct Case {
        const char* name;
        Place place;
        bool animates;
    };
    const Case cases[] = {
        {"in view", [](Img i) -> AnyElement { return div().child(std::move(i)); }, true},
        {"partly clipped",
         [](Img i) -> AnyElement { return div().h(px(10)).overflow_hidden().child(std::move(i)); },
         true},
        {"below the window",
         [](Img i) -> AnyElement { return div().pt(px(300)).child(std::move(i)); }, false},
        {"clipped away by its container",
         [](Img i) -> AnyElement {
             return div().h(px(20)).overflow_hidden().child(div().pt(px(30)).child(std::move(i)));
         },
         false},
        {"hidden", [](Img i) -> AnyElement { return std::move(i).invisible(); }, false},
        {"transparent", [](Img i) -> AnyElement { return std::move(i).opacity(0); }, false},
        {"still image",
         [&](Img) -> AnyElement { return img(png_image(4, 4, kRedPixel)).size(px(40)); }, false},
    };
    for (const Case& c : cases) {
        open([&](Window&, App&) -> AnyElement { return c.place(img(*gif).size(px(40))); },
             {200, 200}, true);
        if (c.animates) {
            EXPECT_TRUE(keeps_drawing()) << c.name;
        } else {
            EXPECT_TRUE(settles()) << c.name;
        }
        close();
    }
}

TEST_F(ElementsTest, SvgIsPaintedInTheTextColour) {
    auto icon = SvgSource::from_text(kHalfSvg);
    ASSERT_TRUE(icon.has_value()) << icon.error();
    open([&](Window&, App&) -> AnyElement {
        return div()
            .flex()
            .text_color(rgb(kBluePixel))
            .child(svg().path(*icon).size(px(32)))
            .child(svg().path(*icon).size(px(32)).text_color(rgb(kGreenPixel)))
            .child(svg().path(*icon).size(px(32)).invisible());
    });
    RgbaImage pixels = image();
    EXPECT_EQ(rgb_at(pixels, 8, 16), kBluePixel);
    EXPECT_EQ(rgb_at(pixels, 24, 16), kWhitePixel);
    EXPECT_EQ(rgb_at(pixels, 40, 16), kGreenPixel);
    EXPECT_EQ(rgb_at(pixels, 56, 16), kWhitePixel);
    EXPECT_EQ(rgb_at(pixels, 72, 16), kWhitePixel);  // invisible: takes its place, draws nothing
}

// ---- Canvas

TEST_F(ElementsTest, CanvasPaintsWithTheStateOfItsPrepaint) {
    std::optional<Bounds> prepainted;
    open([&](Window&, App&) -> AnyElement {
        return div().p(px(10)).child(canvas(
                                         [&](Bounds bounds, Window&, App&) {
                                             prepainted = bounds;
                                             return Bounds{bounds.origin + Point{10, 10}, {20, 20}};
                                         },
                                         [](Bounds, Bounds& square, Window& window, App&) {
                                             window.paint_quad(fill(square, rgb(kRedPixel)));
                                         })
                                         .size(px(50)));
    });
    ASSERT_TRUE(prepainted.has_value());
    EXPECT_EQ(*prepainted, (Bounds{{10, 10}, {50, 50}}));
    RgbaImage pixels = image();
    EXPECT_EQ(rgb_at(pixels, 25, 25), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 15, 15), kWhitePixel);
    EXPECT_EQ(rgb_at(pixels, 45, 45), kWhitePixel);
}

// ---- Overlays

TEST_F(ElementsTest, DeferredChildIsPaintedAboveTheMainTreeByPriority) {
    open([&](Window&, App&) -> AnyElement {
        return div()
            .relative()
            .size_full()
            // Left square: deferred red above a later blue sibling.
            .child(
                deferred(div().absolute().top(px(0)).left(px(0)).size(px(50)).bg(rgb(kRedPixel))))
            .child(div().absolute().top(px(0)).left(px(0)).size(px(50)).bg(rgb(kBluePixel)))
            // Right square: priority 2 green above priority 1 red, registered first.
            .child(deferred(
                       div().absolute().top(px(0)).left(px(100)).size(px(50)).bg(rgb(kGreenPixel)))
                       .with_priority(2))
            .child(
                deferred(div().absolute().top(px(0)).left(px(100)).size(px(50)).bg(rgb(kRedPixel)))
                    .with_priority(1));
    });
    RgbaImage pixels = image();
    EXPECT_EQ(rgb_at(pixels, 25, 25), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 125, 25), kGreenPixel);
}

TEST(AnchoredBounds, PlacesByCornerAndKeepsInsideTheWindow) {
    const Size window{200, 200};
    const Size size{50, 40};
    struct Case {
        Point position;
        Corner anchor;
        AnchoredFitMode mode;
        float margin;
        Point expected;
    };
    const Case cases[] = {
        {{20, 30}, Corner::TopLeft, AnchoredFitMode::SnapToWindow, 8, {20, 30}},
        {{100, 100}, Corner::BottomRight, AnchoredFitMode::SnapToWindow, 8, {50, 60}},
        {{190, 190}, Corner::TopLeft, AnchoredFitMode::SnapToWindow, 8, {142, 152}},
        {{2, 3}, Corner::TopLeft, AnchoredFitMode::SnapToWindow, 8, {8, 8}},
        {{195, 20}, Corner::TopLeft, AnchoredFitMode::SnapToWindow, 0, {150, 20}},
        // Switch: flips to the other corner on the axis that overflows.
        {{190, 20}, Corner::TopLeft, AnchoredFitMode::SwitchAnchor, 0, {140, 20}},
        {{20, 190}, Corner::TopLeft, AnchoredFitMode::SwitchAnchor, 0, {20, 150}},
        {{20, 20}, Corner::BottomLeft, AnchoredFitMode::SwitchAnchor, 0, {20, 20}},
    };
    for (const Case& c : cases) {
        Bounds b = anchored_bounds(c.position, c.anchor, size, window, c.mode, c.margin);
        EXPECT_EQ(b.origin, c.expected) << c.position.x << "," << c.position.y;
        EXPECT_EQ(b.size, size);
    }
    // Content wider than the window keeps its left edge at the margin.
    Bounds wide = anchored_bounds({50, 50}, Corner::TopLeft, {300, 20}, window,
                                  AnchoredFitMode::SnapToWindow, 8);
    EXPECT_FLOAT_EQ(wide.left(), 8);
}

TEST_F(ElementsTest, AnchoredPopupStaysEightPixelsInsideTheWindow) {
    open([&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .child(div().id("content").size(px(100)).bg(rgb(kBluePixel)))
            .child(deferred(anchored()
                                .position({190, 185})
                                .anchor(Corner::TopLeft)
                                .snap_to_window_with_margin(8)
                                .child(div().id("popup").size(px(60)).bg(rgb(kRedPixel))))
                       .with_priority(2));
    });
    auto popup = bounds_of("popup");
    ASSERT_TRUE(popup.has_value());
    EXPECT_EQ(*popup, (Bounds{{132, 132}, {60, 60}}));
    RgbaImage pixels = image();
    EXPECT_EQ(rgb_at(pixels, 140, 140), kRedPixel);
    EXPECT_EQ(rgb_at(pixels, 195, 195), kWhitePixel);
}

TEST_F(ElementsTest, AnchoredLocalPositionIsRelativeToWhereItStands) {
    open([&](Window&, App&) -> AnyElement {
        return div().p(px(20)).child(div().relative().size(px(40)).child(
            deferred(anchored()
                         .position_mode(AnchoredPositionMode::Local)
                         .position({0, 40})
                         .child(div().id("menu").size(px(30)).bg(rgb(kRedPixel))))));
    });
    auto menu = bounds_of("menu");
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->origin, (Point{20, 60}));
}

// ---- Animations

TEST(Easing, CurvesRunFromZeroToOne) {
    auto css_ease = bezier(0.25f, 0.1f, 0.25f, 1.0f);
    auto ease_out = bezier(0, 0, 0.58f, 1);
    for (const Easing& e :
         std::vector<Easing>{linear, ease_in_out, ease_out_quint, css_ease, ease_out}) {
        EXPECT_NEAR(e(0), 0, 1e-5);
        EXPECT_NEAR(e(1), 1, 1e-5);
        float last = 0;
        for (int i = 1; i <= 20; ++i) {
            float v = e(static_cast<float>(i) / 20);
            EXPECT_GE(v + 1e-5f, last);
            last = v;
        }
    }
    EXPECT_NEAR(ease_out_quint(0.5f), 1 - std::pow(0.5f, 5.0f), 1e-6);
    EXPECT_NEAR(ease_in_out(0.5f), 0.5f, 1e-6);
    // CSS "ease" at half time is about 0.8024.
    EXPECT_NEAR(css_ease(0.5f), 0.8024f, 2e-3);
    // A symmetric curve through the middle.
    EXPECT_NEAR(bezier(0.42f, 0, 0.58f, 1)(0.5f), 0.5f, 1e-4);
}

TEST(Easing, AnimationDeltaFollowsTheClock) {
    Animation once{100ms, linear, false};
    EXPECT_FLOAT_EQ(animation_delta(once, 0ms), 0);
    EXPECT_FLOAT_EQ(animation_delta(once, 25ms), 0.25f);
    EXPECT_FLOAT_EQ(animation_delta(once, 500ms), 1);
    Animation looping{100ms, linear, true};
    EXPECT_FLOAT_EQ(animation_delta(looping, 125ms), 0.25f);
    EXPECT_FLOAT_EQ(animation_delta(Animation{0ms}, 0ms), 1);
}

TEST_F(ElementsTest, KeyedAnimationRunsOnceAndStopsAtItsEnd) {
    std::vector<float> deltas;
    open(
        [&](Window&, App&) -> AnyElement {
            return div().child(with_animation(element_id("fade", 7), Animation{10s, ease_out_quint},
                                              div().id("box").size(px(40)).bg(rgb(kRedPixel)),
                                              [&](Div box, float delta) {
                                                  deltas.push_back(delta);
                                                  return std::move(box).opacity(delta);
                                              }));
        },
        {200, 200}, true);
    ASSERT_FALSE(deltas.empty());
    EXPECT_FLOAT_EQ(deltas.front(), 0);
    // Frames keep coming while it runs.
    EXPECT_TRUE(keeps_drawing());
    // Past its duration it draws its end and asks for no more frames.
    age_state<AnimationState>(GlobalElementId{{element_id("fade", 7)}}, 11s);
    draw();
    EXPECT_FLOAT_EQ(deltas.back(), 1);
    EXPECT_EQ(rgb_at(image(), 20, 20), kRedPixel);
    EXPECT_TRUE(settles());
    // The state is kept by id: drawing again stays at the end.
    draw();
    EXPECT_FLOAT_EQ(deltas.back(), 1);
}

TEST_F(ElementsTest, RepeatingAnimationKeepsAskingForFrames) {
    open(
        [&](Window&, App&) -> AnyElement {
            return with_animation(element_id("spin"), Animation{50ms, linear, true},
                                  div().size(px(10)), [](Div box, float) { return box; });
        },
        {200, 200}, true);
    age_state<AnimationState>(GlobalElementId{{element_id("spin")}}, 1000ms);
    EXPECT_TRUE(keeps_drawing());
}

TEST_F(ElementsTest, KeyedAnimationProgressIsKeptByIdAcrossFrames) {
    std::vector<float> deltas;
    open([&](Window&, App&) -> AnyElement {
        return div().child(with_animation(element_id("grow"), Animation{1000ms, linear},
                                          div().size(px(10)), [&](Div box, float delta) {
                                              deltas.push_back(delta);
                                              return box;
                                          }));
    });
    ASSERT_FALSE(deltas.empty());
    EXPECT_FLOAT_EQ(deltas[0], 0);
    age_state<AnimationState>(GlobalElementId{{element_id("grow")}}, 500ms);
    draw();
    EXPECT_GE(deltas.back(), 0.5f);
    EXPECT_LT(deltas.back(), 0.9f);
}

}  // namespace
}  // namespace qm::uikit

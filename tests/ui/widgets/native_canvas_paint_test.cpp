#include "ui/widgets/native_canvas_paint.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/native_canvas_layout.h"
#include "uikit/app.h"
#include "uikit/detail/qt_text.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

constexpr float kPaintWidth = 400;
constexpr float kPaintHeight = 200;
constexpr float kPaintBase = 14;

// Distinct colours, so that a pixel tells what was painted there.
const uikit::Hsla kPaintBackground = rgb_to_hsla(0, 0, 0, 1);
const uikit::Hsla kPaintText = rgb_to_hsla(1, 1, 1, 1);
const uikit::Hsla kPaintSelected = rgb_to_hsla(0, 0, 1, 1);
const uikit::Hsla kPaintAccent = rgb_to_hsla(1, 0, 0, 1);
const uikit::Hsla kPaintBorder = rgb_to_hsla(0, 1, 0, 1);
const uikit::Hsla kPaintSecondary = rgb_to_hsla(1, 1, 0, 1);
const uikit::Hsla kPaintMuted = rgb_to_hsla(0, 1, 1, 1);

struct PaintHost {
    Entity<NativeCanvas> canvas;
    uikit::AnyElement render(Window&, Context<PaintHost>& cx) {
        const NativeCanvas& c = cx.app().read(canvas);
        return uikit::div()
            .size_full()
            .font_family("DejaVu Sans")
            .bg(kPaintBackground)
            .child(uikit::div()
                       .w(uikit::px(kPaintWidth))
                       .h(uikit::px(kPaintHeight))
                       .track_focus(c.focus_handle)
                       .child(native_canvas_element(canvas)));
    }
};

class CanvasPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.centered_size = {kPaintWidth, 240};
        options.show = on_screen_;
        options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        auto opened = app_.open_window<PaintHost>(options, [&](Window&, App& app) {
            return app.make<PaintHost>([&](Context<PaintHost>& cx) {
                return PaintHost{cx.app().make<NativeCanvas>([&](Context<NativeCanvas>& ccx) {
                    NativeCanvas canvas = create_plain_text_canvas(tokens, false, false, ccx);
                    canvas.theme.typography.font_size = kPaintBase;
                    canvas.theme.typography.font_family = "DejaVu Sans";
                    canvas.colors =
                        CanvasColors{kPaintBackground, kPaintText,   kPaintMuted,    kPaintBorder,
                                     kPaintSelected,   kPaintAccent, kPaintSecondary};
                    return canvas;
                })};
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        canvas_ = *window_.update(
            app_, [](PaintHost& h, Window&, Context<PaintHost>&) { return h.canvas; });
    }

    const NativeCanvas& canvas() { return app_.read(canvas_); }
    void edit(const std::function<void(NativeCanvas&, Context<NativeCanvas>&)>& fn) {
        (void)window_.any().update(app_, [&](Window&, App& app) {
            canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                fn(c, cx);
                c.layout.reset();
                ++c.revision;
                cx.notify();
            });
        });
    }
    void set_text(std::string_view text) {
        edit([&](NativeCanvas& c, Context<NativeCanvas>& cx) { replace_canvas_text(c, text, cx); });
    }
    void select(std::size_t start, std::size_t end) {
        (void)window_.any().update(app_, [&](Window&, App& app) {
            canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                set_canvas_selection(c, start, end, false, cx);
            });
        });
    }
    void focus() {
        const uikit::FocusHandle handle = canvas().focus_handle;
        (void)window_.any().update(app_, [&](Window& window, App&) { window.focus(handle); });
    }
    void draw() {
        (void)window_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
    }
    // Scrolls to `y` with the whole text laid out and draws the frame, then runs what the frame
    // posted, as the application runs it: the frame cache turns over.
    void scroll_whole_text_to(float y) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                complete_canvas_layout(c, window.text_system());
                c.reveal_caret = false;
                c.scroll_y = y;
                cx.notify();
            });
        });
        draw();
        (void)app_.foreground().run_until_idle();
    }
    uikit::RgbaImage image() {
        return *window_.any().update(app_,
                                     [](Window& window, App&) { return window.render_to_image(); });
    }
    // The colour at a point in window logical pixels.
    uikit::Rgba at(const uikit::RgbaImage& img, float x, float y) {
        const float scale = float(img.width) / kPaintWidth;
        return img.color_at(int(x * scale), int(y * scale));
    }
    static bool is(uikit::Rgba got, const uikit::Hsla& want) {
        const uikit::Rgba w = want.to_rgba();
        return std::abs(got.r - w.r) < 0.1 && std::abs(got.g - w.g) < 0.1 &&
               std::abs(got.b - w.b) < 0.1;
    }
    const CanvasLayout& layout() {
        EXPECT_TRUE(canvas().layout.has_value());
        return *canvas().layout;
    }
    float caret_x(std::size_t offset) {
        return canvas_caret_point_at(layout(), canvas().edit.text, offset).x;
    }

    // The window is shown, so that it draws the frames it asks for by itself.
    bool on_screen_ = false;
    App app_;
    uikit::WindowHandle<PaintHost> window_;
    Entity<NativeCanvas> canvas_{nullptr};
};

class CanvasPaintOnScreenTest : public CanvasPaintTest {
protected:
    CanvasPaintOnScreenTest() { on_screen_ = true; }
};

TEST_F(CanvasPaintTest, ASelectionOverThreeLinesRunsFromTheStartToTheEndCaret) {
    focus();
    set_text("first line\n\nthird line");
    select(2, 17);  // "rst line", the empty line, "third "
    draw();
    const CanvasLayout& l = layout();
    ASSERT_EQ(l.lines.size(), 3u);
    const auto img = image();
    auto row = [&](std::size_t line) { return l.lines[line].top + 1.5f; };
    const float start = caret_x(2);
    const float end = caret_x(17);
    // first line: from the caret x of the start to the right edge
    EXPECT_FALSE(is(at(img, start - 2, row(0)), kPaintSelected));
    EXPECT_TRUE(is(at(img, start + 1, row(0)), kPaintSelected));
    EXPECT_TRUE(is(at(img, kPaintWidth - 2, row(0)), kPaintSelected));
    // the empty middle line: from its x to the right edge (it continues past its end)
    EXPECT_TRUE(is(at(img, 0.5f, row(1)), kPaintSelected));
    EXPECT_TRUE(is(at(img, kPaintWidth - 2, row(1)), kPaintSelected));
    // last line: from its x to the caret x of the end
    EXPECT_TRUE(is(at(img, 0.5f, row(2)), kPaintSelected));
    EXPECT_TRUE(is(at(img, end - 1, row(2)), kPaintSelected));
    EXPECT_FALSE(is(at(img, end + 2, row(2)), kPaintSelected));

    // a selection that ends where a line starts leaves that line unmarked
    select(0, 12);
    draw();
    const auto two = image();
    EXPECT_TRUE(is(at(two, 1, row(1)), kPaintSelected));
    EXPECT_FALSE(is(at(two, 1, row(2)), kPaintSelected));
    const float mid = row(1);

    // unfocused: no highlight
    (void)window_.any().update(app_, [](Window& window, App&) { window.blur(); });
    draw();
    EXPECT_FALSE(is(at(image(), 1, mid), kPaintSelected));
}

TEST_F(CanvasPaintTest, TheCaretIsAOnePixelAccentColumnOnlyWhileFocused) {
    set_text("abcdef");
    draw();
    const float y = layout().lines[0].top + layout().lines[0].height * 0.5f;
    const auto unfocused = image();
    for (float px = 0; px < 3; px += 0.5f)
        EXPECT_FALSE(is(at(unfocused, px, y), kPaintAccent)) << "unfocused";
    focus();
    select(3, 3);
    draw();
    const auto img = image();
    const float x = caret_x(3);
    EXPECT_GT(x, 0);
    auto accent_near = [&](float from, float to) {
        // antialiased at a fractional x: any clearly red pixel
        for (float px = from; px <= to; px += 0.5f) {
            const uikit::Rgba c = at(img, px, y);
            if (c.r > 0.3f && c.g < 0.1f && c.b < 0.1f)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(accent_near(x - 0.5f, x + 1.5f));
    EXPECT_FALSE(accent_near(x + 3, x + 6));
    // the focused, painted canvas takes the input method
    const bool handled = *window_.any().update(
        app_, [](Window& window, App&) { return window.focused_input_handler() != nullptr; });
    EXPECT_TRUE(handled);
}

TEST_F(CanvasPaintTest, BlockDecorationsQuoteBarMarkerRuleAndCodeBackground) {
    HtmlBlock bullet;
    bullet.kind = kHtmlBlockListItem;
    bullet.list = kHtmlListBullet;
    bullet.in_blockquote = true;
    bullet.indent = 1;
    HtmlBlock rule;
    rule.kind = kHtmlBlockRule;
    HtmlBlock code;
    code.preformatted = true;
    code.kind = kHtmlBlockPreformatted;
    edit([&](NativeCanvas& c, Context<NativeCanvas>&) {
        c.history.reset();
        c.edit.text = "item\n\ncode\n";
        c.terminal_newline = true;
        c.blocks = {CanvasBlock{bullet, 0, 5}, CanvasBlock{rule, 5, 6}, CanvasBlock{code, 6, 11}};
    });
    draw();
    const CanvasLayout& l = layout();
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_FLOAT_EQ(l.lines[0].x, 50);
    const auto img = image();
    const LayoutLine& item = l.lines[0];
    // the quote bar: 2 px at content x - 8
    EXPECT_TRUE(is(at(img, 42.5f, item.top + 2), kPaintBorder));
    EXPECT_FALSE(is(at(img, 45, item.top + 2), kPaintBorder));
    // the marker "• " 24 px left of the content: some text-coloured pixel there
    bool marker = false;
    for (float x = 26; x < 40 && !marker; x += 0.5f)
        for (float y = item.top; y < item.top + item.height && !marker; y += 0.5f)
            marker = is(at(img, x, y), kPaintText);
    EXPECT_TRUE(marker);
    // the rule: 1 px across the width at the middle of its line box
    const LayoutLine& r = l.lines[1];
    EXPECT_TRUE(is(at(img, 5, r.top + r.height * 0.5f + 0.25f), kPaintBorder));
    EXPECT_TRUE(is(at(img, kPaintWidth - 5, r.top + r.height * 0.5f + 0.25f), kPaintBorder));
    EXPECT_FALSE(is(at(img, 5, r.top + 2), kPaintBorder));
    // the code block's background over its whole line
    const LayoutLine& c = l.lines[2];
    EXPECT_TRUE(is(at(img, kPaintWidth - 5, c.top + 2), kPaintSecondary));
}

TEST_F(CanvasPaintTest, AComposedTextIsUnderlinedUntilItIsCommitted) {
    focus();
    set_text("iiiiii");
    select(6, 6);
    draw();
    auto qt = [this](QInputMethodEvent& event) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            QCoreApplication::sendEvent(&window.qt_window(), &event);
            window.draw(app);
        });
    };
    QInputMethodEvent preedit(
        QStringLiteral("iiiiii"),
        {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 6, 1, QVariant())});
    qt(preedit);
    ASSERT_EQ(canvas().edit.marked_range, (std::optional<ByteRange>(ByteRange{6, 12})));
    const CanvasLayout& l = layout();
    ASSERT_EQ(l.items.size(), 2u) << "the marked text is an item of its own";
    // A row under the glyphs that is text-coloured all along: the underline.
    auto continuous_row = [&](const uikit::RgbaImage& img, const LayoutTextItem& item) {
        for (float y = item.y; y < item.y + item.box_height; y += 0.5f) {
            bool all = true;
            for (float x = item.x + 1; x < item.x + item.width - 1 && all; x += 0.5f)
                all = at(img, x, y).r > 0.5f;
            if (all)
                return true;
        }
        return false;
    };
    const LayoutTextItem plain = std::get<LayoutTextItem>(l.items[0]);
    const LayoutTextItem marked = std::get<LayoutTextItem>(l.items[1]);
    const auto composing = image();
    EXPECT_TRUE(continuous_row(composing, marked));
    EXPECT_FALSE(continuous_row(composing, plain));
    Json probe = write_canvas_probe(canvas());
    EXPECT_EQ(probe["composing"], true);
    EXPECT_EQ(probe["markedRangeUtf16"], Json::array({6, 12}));

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("iiiiii"));
    qt(commit);
    EXPECT_FALSE(canvas().edit.marked_range.has_value());
    EXPECT_EQ(canvas().edit.text, "iiiiiiiiiiii");
    EXPECT_FALSE(continuous_row(image(), marked)) << "committed text is not underlined";
}

TEST_F(CanvasPaintTest, TheProbeBeforeTheFirstPaintAndAfterAChange) {
    const Entity<NativeCanvas> unpainted = app_.make<NativeCanvas>([](Context<NativeCanvas>& cx) {
        return create_plain_text_canvas(widgets_test::document_tokens(), false, false, cx);
    });
    Json before = write_canvas_probe(app_.read(unpainted));
    EXPECT_EQ(before["frameId"], 0);
    EXPECT_EQ(before["paintCompleted"], false);
    EXPECT_EQ(before["layoutReady"], false);
    EXPECT_TRUE(before["bounds"].is_null());
    EXPECT_TRUE(before["caretBounds"].is_null());
    EXPECT_TRUE(before["scaleFactor"].is_null());
    EXPECT_TRUE(before["caretStops"].empty());
    EXPECT_EQ(before["inputMode"], "multiline");
    EXPECT_EQ(before["caretStopCoordinates"], "caret-column-or-object-interior");
    EXPECT_EQ(before["history"]["canUndo"], false);

    focus();
    set_text("ab\u00e9");
    select(4, 4);
    draw();
    Json painted = write_canvas_probe(canvas());
    EXPECT_GT(painted["frameId"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(painted["paintCompleted"], true);
    EXPECT_EQ(painted["focusObserved"], true);
    EXPECT_EQ(painted["textLengthBytes"], 4);
    EXPECT_EQ(painted["textLengthUtf16"], 3);
    EXPECT_EQ(painted["selectionUtf16"], Json::array({3, 3}));
    EXPECT_EQ(painted["bounds"]["width"], kPaintWidth);
    EXPECT_EQ(painted["caretBounds"]["width"], 1);
    EXPECT_FLOAT_EQ(painted["caretBounds"]["x"].get<float>(), caret_x(4));
    // one caret stop per character boundary, found again by a hit test at its point
    ASSERT_EQ(painted["caretStops"].size(), 4u);
    EXPECT_EQ(painted["caretStops"][3]["byte"], 4);
    EXPECT_EQ(painted["caretStops"][3]["utf16"], 3);
    EXPECT_EQ(painted["caretStops"][3]["hitTarget"], "caret");

    // a change: the paint no longer matches until the next frame
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) { replace_canvas_text(c, "xyz", cx); });
    Json changed = write_canvas_probe(canvas());
    EXPECT_EQ(changed["paintCompleted"], false);
    EXPECT_TRUE(changed["caretStops"].empty());
    draw();
    Json again = write_canvas_probe(canvas());
    EXPECT_EQ(again["paintCompleted"], true);
    EXPECT_GT(again["frameId"].get<std::uint64_t>(), painted["frameId"].get<std::uint64_t>());
    EXPECT_EQ(again["textLengthBytes"], 3);
}

TEST_F(CanvasPaintTest, TheCaretIsScrolledIntoViewOnceAndShortContentIsNotScrolled) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    set_text(text);
    select(text.size(), text.size());
    draw();
    const CanvasLayout& l = layout();
    const CanvasCaretPoint caret = canvas_caret_point_at(l, canvas().edit.text, text.size());
    EXPECT_FLOAT_EQ(canvas().scroll_y, caret.top + caret.height - kPaintHeight);
    EXPECT_FALSE(canvas().reveal_caret);

    set_text("short");
    edit([](NativeCanvas& c, Context<NativeCanvas>&) { c.scroll_y = 50; });
    draw();
    EXPECT_FLOAT_EQ(canvas().scroll_y, 0);
}

// A loaded picture is drawn inside its object box, and an object without a picture shows its
// label there.
TEST_F(CanvasPaintTest, ObjectsShowTheirPictureOrTheirLabel) {
    const std::filesystem::path root = std::getenv("STOWLARK_TEST_ROOT")
                                           ? std::getenv("STOWLARK_TEST_ROOT")
                                           : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    const std::string path = (root / "canvas-paint-shown-picture.png").string();
    // One opaque colour that the canvas's own colours do not use.
    uikit::RgbaImage picture{40, 20, std::vector<std::uint32_t>(40 * 20, 0xFF8040C0u)};
    const uikit::Rgba want = picture.color_at(0, 0);
    ASSERT_TRUE(picture.save_png(path).has_value());

    edit([&](NativeCanvas& c, Context<NativeCanvas>&) {
        c.history.reset();
        c.edit.text = "\uFFFC \uFFFC";
        CanvasObject image;
        image.label = "picture";
        image.image_path = path;
        image.role = "image";
        image.start = 0;
        image.end = 3;
        CanvasObject file;
        file.label = "report.zip";
        file.role = "file";
        file.start = 4;
        file.end = 7;
        c.objects = {image, file};
    });
    draw();
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return canvas_image_state(app_, path) == CanvasImageState::Loaded; }));
    draw();
    draw();
    const auto picture_item = std::get<LayoutObjectItem>(layout().items[0]);
    ASSERT_FLOAT_EQ(picture_item.width, 42);
    const auto img = image();
    const uikit::Rgba centre = at(img, picture_item.x + 21, picture_item.y + 11);
    EXPECT_TRUE(std::abs(centre.r - want.r) < 0.02 && std::abs(centre.g - want.g) < 0.02 &&
                std::abs(centre.b - want.b) < 0.02)
        << centre.r << " " << centre.g << " " << centre.b << " want " << want.r << " " << want.g
        << " " << want.b;

    // The label chip: its text is drawn in the text colour (white on the black background).
    const LayoutObjectItem* chip = nullptr;
    for (const LayoutItem& any : layout().items)
        if (const auto* item = std::get_if<LayoutObjectItem>(&any); item && item->object_index == 1)
            chip = item;
    ASSERT_NE(chip, nullptr);
    int lit = 0;
    for (float x = chip->x + 2; x < chip->x + chip->width - 2; x += 1)
        for (float y = chip->y + 2; y < chip->y + chip->height - 2; y += 1) {
            const uikit::Rgba p = at(img, x, y);
            if (p.r > 0.8 && p.g > 0.8 && p.b > 0.8)
                ++lit;
        }
    EXPECT_GT(lit, 10) << "the label is drawn in the chip";
}

TEST_F(CanvasPaintTest, AnImageIsLoadedByPathAndThenSized) {
    const std::filesystem::path root = std::getenv("STOWLARK_TEST_ROOT")
                                           ? std::getenv("STOWLARK_TEST_ROOT")
                                           : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    const std::string path = (root / "canvas-paint-picture.png").string();
    uikit::RgbaImage picture{40, 20, std::vector<std::uint32_t>(40 * 20, 0xFF00FFFFu)};
    ASSERT_TRUE(picture.save_png(path).has_value());
    const std::string missing = (root / "canvas-paint-missing.png").string();
    std::filesystem::remove(missing);

    edit([&](NativeCanvas& c, Context<NativeCanvas>&) {
        c.history.reset();
        c.edit.text = "\uFFFC\uFFFC";
        CanvasObject image;
        image.label = "picture";
        image.image_path = path;
        image.start = 0;
        image.end = 3;
        CanvasObject broken = image;
        broken.image_path = missing;
        broken.start = 3;
        broken.end = 6;
        c.objects = {image, broken};
    });
    draw();
    // not loaded yet: the placeholder box
    auto first = std::get<LayoutObjectItem>(layout().items[0]);
    EXPECT_FLOAT_EQ(first.width, 100);
    EXPECT_FLOAT_EQ(first.height, 76);
    ASSERT_TRUE(app_.foreground().run_until([&] {
        return canvas_image_state(app_, path) == CanvasImageState::Loaded &&
               canvas_image_state(app_, missing) == CanvasImageState::Failed;
    }));
    draw();
    auto loaded = std::get<LayoutObjectItem>(layout().items[0]);
    EXPECT_FLOAT_EQ(loaded.width, 42);
    EXPECT_FLOAT_EQ(loaded.height, 22);
    ASSERT_TRUE(canvas().image_sizes.contains(path));
    auto failed = std::get<LayoutObjectItem>(layout().items[1]);
    EXPECT_FLOAT_EQ(failed.width, 100) << "a picture that failed keeps its placeholder";
    EXPECT_FALSE(canvas().image_sizes.contains(missing));
    Json probe = write_canvas_probe(canvas());
    ASSERT_EQ(probe["objects"].size(), 2u);
    EXPECT_EQ(probe["objects"][0]["kind"], "image");
    EXPECT_EQ(probe["objects"][0]["visible"], true);

    // objects gone: the pictures are released
    edit([](NativeCanvas& c, Context<NativeCanvas>&) {
        c.objects.clear();
        c.edit.text = "";
    });
    draw();
    EXPECT_FALSE(canvas_image_state(app_, path).has_value());
    EXPECT_TRUE(canvas().image_sizes.empty());

    // a canvas that is dropped lets go of its pictures too
    {
        const Entity<NativeCanvas> other = app_.make<NativeCanvas>([](Context<NativeCanvas>& cx) {
            return create_native_canvas(widgets_test::document_tokens(), false, cx);
        });
        (void)request_canvas_image(app_, path, other.downgrade());
        EXPECT_TRUE(canvas_image_state(app_, path).has_value());
    }
    release_dropped_canvas_images(app_);
    EXPECT_FALSE(canvas_image_state(app_, path).has_value());
}

TEST_F(CanvasPaintTest, RangeBoundsForTheCandidateWindow) {
    set_text("abcdef\nsecond line");
    draw();
    auto range_bounds = [&](std::size_t a, std::size_t b, Bounds element) {
        return *window_.any().update(app_, [&](Window& window, App& app) {
            std::optional<Bounds> out;
            canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>&) {
                out = canvas_range_bounds(c, {a, b}, element, window);
            });
            return out;
        });
    };
    const Bounds element{{10, 20}, {kPaintWidth, kPaintHeight}};
    const CanvasLayout& l = layout();
    const float line = l.lines[0].height;
    // one line: from the start's caret to the end's, a line high
    const auto same = range_bounds(1, 3, element);
    ASSERT_TRUE(same.has_value());
    EXPECT_FLOAT_EQ(same->origin.x, 10 + caret_x(1));
    EXPECT_FLOAT_EQ(same->origin.y, 20);
    EXPECT_FLOAT_EQ(same->size.width, caret_x(3) - caret_x(1));
    EXPECT_FLOAT_EQ(same->size.height, line);
    // over two lines: 1 px wide at the start
    const auto two = range_bounds(2, 9, element);
    EXPECT_FLOAT_EQ(two->size.width, 1);
    EXPECT_FLOAT_EQ(two->origin.x, 10 + caret_x(2));
    // an empty range is a caret, at least 1 px wide; a tiny element keeps it inside
    EXPECT_FLOAT_EQ(range_bounds(4, 4, element)->size.width, 1);
    const auto tiny = range_bounds(5, 5, Bounds{{10, 20}, {4, 4}});
    EXPECT_LE(tiny->origin.x, 13);
    EXPECT_GE(tiny->origin.y, 20);
    EXPECT_LE(tiny->size.height, 4);
}

TEST_F(CanvasPaintTest, ThePlaceholderAndTheBarOverASelectedObjectFollowTheFocus) {
    edit([](NativeCanvas& c, Context<NativeCanvas>&) { c.placeholder = "Type here"; });
    draw();
    auto any_pixel = [&](const uikit::RgbaImage& img, Bounds area, auto&& test) {
        for (float y = area.top(); y < area.bottom(); y += 0.5f)
            for (float x = area.left(); x < area.right(); x += 0.5f)
                if (test(at(img, x, y)))
                    return true;
        return false;
    };
    auto muted = [](uikit::Rgba c) { return c.g > 0.5f && c.b > 0.5f && c.r < 0.3f; };
    auto red = [](uikit::Rgba c) { return c.r > 0.3f && c.g < 0.1f && c.b < 0.1f; };
    const auto unfocused = image();
    EXPECT_TRUE(any_pixel(unfocused, {{0, 0}, {80, kPaintBase + 6}}, muted));
    EXPECT_FALSE(any_pixel(unfocused, {{0, 0}, {2, kPaintBase + 6}}, red));
    focus();
    draw();
    // with focus the caret stands at x 0 of the first line, over the placeholder
    EXPECT_TRUE(any_pixel(image(), {{0, 0}, {1.5f, kPaintBase + 6}}, red));

    // a selected object gets a 2 px accent bar along its top while focused
    edit([](NativeCanvas& c, Context<NativeCanvas>&) {
        c.history.reset();
        c.edit.text = "\uFFFC";
        CanvasObject chip;
        chip.label = "notes.txt";
        chip.role = "file";
        chip.start = 0;
        chip.end = 3;
        c.objects = {chip};
        c.edit.selected_range = {0, 3};
    });
    draw();
    const auto item = std::get<LayoutObjectItem>(layout().items.at(0));
    const Bounds bar{{item.x + 2, item.y}, {item.width - 4, 1.5f}};
    EXPECT_TRUE(any_pixel(image(), bar, red));
    (void)window_.any().update(app_, [](Window& window, App&) { window.blur(); });
    draw();
    EXPECT_FALSE(any_pixel(image(), bar, red));
    const bool handler = *window_.any().update(
        app_, [](Window& window, App&) { return window.focused_input_handler() != nullptr; });
    EXPECT_FALSE(handler) << "an unfocused canvas registers no input handler";
}

// ----- A long text laid out over frames

// About 190 KiB in paragraphs that wrap once or twice at the canvas's width.
std::string paint_long_text() {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text +=
            "paragraph " + std::to_string(i) + " of a long plain text that wraps at the width\n";
    return text;
}

// The lines and items of `a` are the first ones of `b`, at the same places.
void paint_expect_first_lines(const CanvasLayout& a, const CanvasLayout& b) {
    ASSERT_LE(a.lines.size(), b.lines.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const LayoutLine& x = a.lines[i];
        const LayoutLine& y = b.lines[i];
        ASSERT_TRUE(x.start == y.start && x.end == y.end && x.top == y.top &&
                    x.height == y.height && x.items_start == y.items_start &&
                    x.items_end == y.items_end && x.width == y.width)
            << "line " << i;
    }
    ASSERT_LE(a.items.size(), b.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        const auto& x = std::get<LayoutTextItem>(a.items[i]);
        const auto& y = std::get<LayoutTextItem>(b.items[i]);
        ASSERT_TRUE(x.start == y.start && x.end == y.end && *x.run == *y.run &&
                    x.font_size == y.font_size && x.x == y.x && x.y == y.y && x.width == y.width)
            << "item " << i;
    }
}

TEST_F(CanvasPaintOnScreenTest,
       TheFirstFrameOfALongTextShowsItsLinesAndTheNextFramesLayOutTheRest) {
    const std::string text = paint_long_text();
    set_text(text);
    focus();
    draw();
    ASSERT_TRUE(canvas().layout.has_value());
    const CanvasLayout first = *canvas().layout;
    ASSERT_FALSE(first.complete());
    const CanvasLayout whole = layout_canvas(canvas(), app_.text_system(), kPaintWidth);
    paint_expect_first_lines(first, whole);
    // what the frame shows and a bounded amount more
    EXPECT_GT(first.height, kPaintHeight);
    EXPECT_LT(*first.rest, text.size() / 2);
    // not ready for the probe while lines are missing
    Json probe = write_canvas_probe(canvas());
    EXPECT_EQ(probe["layoutReady"], false);
    EXPECT_EQ(probe["paintCompleted"], false);
    EXPECT_TRUE(probe["caretStops"].empty());
    // the frame asked for the next ones, which lay out the rest
    ASSERT_TRUE(app_.foreground().run_until([&] {
        return canvas().layout.has_value() && canvas().layout->complete() &&
               canvas_paint_is_current(canvas(), canvas().paint_count);
    }));
    paint_expect_first_lines(*canvas().layout, whole);
    EXPECT_EQ(canvas().layout->lines.size(), whole.lines.size());
    EXPECT_EQ(canvas().layout->height, whole.height);
    probe = write_canvas_probe(canvas());
    EXPECT_EQ(probe["layoutReady"], true);
    EXPECT_EQ(probe["paintCompleted"], true);
    EXPECT_FALSE(probe["caretStops"].empty());
}

// Range bounds asked between a text change and its frame lay out what the range needs (through
// the canvas's memo, in parts) and give what the whole layout gives.
TEST_F(CanvasPaintTest, RangeBoundsBeforeTheNextFrameAreThoseOfTheWholeLayout) {
    const std::string text = paint_long_text();
    set_text(text);
    draw();
    const std::size_t ends[] = {5, text.size() / 3, text.size() - 7};
    for (std::size_t end : ends) {
        SCOPED_TRACE("range ending at " + std::to_string(end));
        // a change (the layout dropped), then the input method asks before any frame
        (void)window_.any().update(app_, [&](Window&, App& app) {
            canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                set_canvas_selection(c, end, end, false, cx);
                replace_canvas_text_in_range(c, std::nullopt, "y", cx);
                // the range alone decides what is laid out, not the caret
                c.reveal_caret = false;
            });
        });
        std::optional<Bounds> early;
        std::optional<Bounds> whole;
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>&) {
                ASSERT_FALSE(c.layout.has_value());
                const std::size_t at16 = utf8_range_to_utf16(c.edit.text, 0, end).end;
                early = canvas_range_bounds(c, {at16 - 4, at16}, *c.bounds, window);
                // the first change comes while the first frame's layout is partial; later
                // ones keep the lines of the whole layout the frames completed
                if (end == ends[0]) {
                    EXPECT_FALSE(c.layout->complete());
                }
                complete_canvas_layout(c, window.text_system());
                whole = canvas_range_bounds(c, {at16 - 4, at16}, *c.bounds, window);
            });
        });
        EXPECT_EQ(early, whole);
        draw();
    }
}

// A long text lays out far more lines than keep their shaped layout: the lines at the top, let
// go while the rest was laid out and scrolled through, show, hit-test and place the caret as
// they did when they were fresh.
TEST_F(CanvasPaintTest, LinesShapedAgainAfterScrollingAwayLookAndAnswerAsBefore) {
    const std::string text = paint_long_text();
    set_text(text);
    focus();
    select(11, 40);
    draw();
    struct Answers {
        std::vector<std::uint32_t> pixels;
        std::size_t hit = 0;
        float caret = 0;
        bool operator==(const Answers&) const = default;
    };
    auto answers = [&] {
        return Answers{image().pixels, canvas_offset_for_point(layout(), canvas().edit.text, 60, 3),
                       caret_x(25)};
    };
    const Answers fresh = answers();
    // The top line as the frame shaped it: held by the frame cache alone.
    const std::weak_ptr<const uikit::detail::ShapedLineData> top_line =
        canvas_item_line(layout(), canvas().edit.text,
                         std::get<LayoutTextItem>(layout().items.front()))
            .data()
            .weak_from_this();
    ASSERT_FALSE(top_line.expired());
    scroll_whole_text_to(layout().height / 2);
    scroll_whole_text_to(layout().height - kPaintHeight);
    ASSERT_TRUE(layout().complete());
    ASSERT_TRUE(top_line.expired()) << "the top line was kept shaped";
    scroll_whole_text_to(0);
    EXPECT_TRUE(answers() == fresh);
}

// A table far longer than the frame cache keeps: its cells' lines keep only their measures, and
// the top row's lines, let go while the table was scrolled through, are shaped again from the
// text and their runs (the header's bold, a cell's italic) and show, hit-test and place the
// caret as they did when they were fresh.
TEST_F(CanvasPaintTest, TableCellsShapedAgainAfterScrollingAwayLookAndAnswerAsBefore) {
    constexpr std::size_t kRows = 3000;
    std::string text;
    std::vector<CanvasBlock> blocks;
    std::vector<CanvasSpan> spans;
    HtmlInlineStyle italic;
    italic.italic = true;
    for (std::size_t row = 0; row < kRows; ++row) {
        for (std::size_t column = 0; column < 2; ++column) {
            const std::size_t start = text.size();
            text += "row " + std::to_string(row) + (column == 0 ? " name" : " value, longer");
            if ((row + column) % 3 == 1)
                spans.push_back(CanvasSpan{italic, start, text.size()});
            text += "\n";
            HtmlBlock block;
            block.table_cell = column;
            blocks.push_back(
                CanvasBlock{block, start, text.size(),
                            CanvasTableCell{1, row, row * 2 + column, column, 2, row == 0}});
        }
    }
    edit([&](NativeCanvas& c, Context<NativeCanvas>&) {
        c.history.reset();
        c.edit.text = text;
        c.terminal_newline = true;
        c.blocks = blocks;
        c.spans = spans;
    });
    // The selection (whose line the input method's caret rectangle measures every frame) in
    // the second row's first cell: "row 1 name".
    focus();
    select(33, 38);
    draw();
    ASSERT_TRUE(layout().complete());
    ASSERT_GT(layout().items.size(), 4000u);
    struct Answers {
        std::vector<std::uint32_t> pixels;
        std::size_t hit_first = 0;
        std::size_t hit_second = 0;
        float caret = 0;
        bool operator==(const Answers&) const = default;
    };
    const LayoutTableCellBox second_cell = layout().cells.at(1);
    auto answers = [&] {
        const std::string_view t = canvas().edit.text;
        return Answers{image().pixels, canvas_offset_for_point(layout(), t, 30, 3),
                       canvas_offset_for_point(layout(), t, second_cell.x + 40, 3), caret_x(14)};
    };
    const Answers fresh = answers();
    ASSERT_GT(fresh.hit_first, 0u);
    ASSERT_GT(fresh.hit_second, second_cell.start);
    const auto top_item = std::get<LayoutTextItem>(layout().items.front());
    ASSERT_EQ(top_item.run->font.weight, uikit::FontWeight::Bold) << "the header row is bold";
    const std::weak_ptr<const uikit::detail::ShapedLineData> top_line =
        canvas_item_line(layout(), canvas().edit.text, top_item).data().weak_from_this();
    ASSERT_FALSE(top_line.expired());
    scroll_whole_text_to(layout().height / 2);
    scroll_whole_text_to(layout().height - kPaintHeight);
    ASSERT_TRUE(top_line.expired()) << "the top row's line was kept shaped";
    scroll_whole_text_to(0);
    EXPECT_TRUE(answers() == fresh);
    // The lines made again measure what the layout measured when it placed them.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& item = std::get<LayoutTextItem>(layout().items[i]);
        const uikit::ShapedLine line = canvas_item_line(layout(), canvas().edit.text, item);
        EXPECT_EQ(line.width(), item.width) << "item " << i;
        EXPECT_EQ(line.ascent(), item.ascent) << "item " << i;
        EXPECT_EQ(line.descent(), item.descent) << "item " << i;
    }
}

// What needs a line below the first frame's lines lays it out first and gets the answer the
// whole layout gives: each case runs once after the first frame and once on the whole layout.
TEST_F(CanvasPaintTest, WhatNeedsALineNotLaidOutYetGetsTheAnswerOfTheWholeLayout) {
    const std::string text = paint_long_text();
    struct Outcome {
        ByteRange selection;
        bool reversed = false;
        float scroll_y = 0;
        std::optional<Bounds> range;
        bool operator==(const Outcome&) const = default;
    };
    using Step = std::function<void(NativeCanvas&, Window&, Context<NativeCanvas>&)>;
    auto update = [&](const Step& step) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            canvas_.update(
                app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) { step(c, window, cx); });
        });
    };
    auto act = [&](std::string_view name) {
        return Step([this, name](NativeCanvas& c, Window&, Context<NativeCanvas>& cx) {
            auto action = app_.actions().build(name);
            ASSERT_TRUE(action.has_value());
            move_canvas_caret(c, **action, cx);
        });
    };
    auto wheel = [](float dy) {
        return Step([dy](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
            canvas_scroll_wheel(
                c, uikit::ScrollWheelEvent{{5, 5}, {uikit::ScrollDelta::Kind::Pixels, {0, dy}}, {}},
                w, cx);
        });
    };
    // The rest of the first frame's layout: the cases reach below it.
    set_text(text);
    focus();
    draw();
    ASSERT_FALSE(canvas().layout->complete());
    const std::size_t rest = *canvas().layout->rest;
    const float laid_out_height = canvas().layout->height;
    const std::size_t far = text.size() - 40;

    struct Case {
        std::string name;
        std::size_t caret;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"down from the last line laid out", rest - 1, {act("clip_native_canvas::Down")}},
        {"shift-down from the last line laid out",
         rest - 1,
         {act("clip_native_canvas::SelectDown")}},
        {"end far below", far, {act("clip_native_canvas::End")}},
        {"home far below", far, {act("clip_native_canvas::Home")}},
        {"up far below", far, {act("clip_native_canvas::Up")}},
        {"document end and a frame", 0, {act("clip_native_canvas::DocumentEnd")}},
        {"the wheel to the end", 0, {wheel(-1e7f)}},
        {"the wheel just past the lines laid out",
         0,
         {[&](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
              c.scroll_y = laid_out_height - kPaintHeight - 10;
          },
          wheel(-40)}},
        {"a click in a view scrolled below the lines laid out",
         0,
         {[&](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
              c.scroll_y = laid_out_height + 500;
          },
          [](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
              uikit::MouseDownEvent e;
              e.position = {c.bounds->origin.x + 60, c.bounds->origin.y + 70};
              canvas_mouse_down(c, e, w, cx);
          }}},
        {"a double click there",
         0,
         {[&](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
              c.scroll_y = laid_out_height + 500;
          },
          [](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
              uikit::MouseDownEvent e;
              e.position = {c.bounds->origin.x + 60, c.bounds->origin.y + 70};
              e.click_count = 2;
              canvas_mouse_down(c, e, w, cx);
          }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](bool whole) {
            // From another text, so that nothing of the last case's layout is kept.
            set_text("x");
            draw();
            set_text(text);
            draw();
            if (whole) {
                update([](NativeCanvas& nc, Window& w, Context<NativeCanvas>&) {
                    complete_canvas_layout(nc, w.text_system());
                });
            }
            EXPECT_EQ(canvas().layout->complete(), whole);
            update([&](NativeCanvas& nc, Window&, Context<NativeCanvas>& cx) {
                set_canvas_selection(nc, c.caret, c.caret, false, cx);
                nc.reveal_caret = false;
            });
            for (const Step& step : c.steps)
                update(step);
            draw();
            Outcome out;
            out.selection = canvas().edit.selected_range;
            out.reversed = canvas().edit.selection_reversed;
            out.scroll_y = canvas().scroll_y;
            update([&](NativeCanvas& nc, Window& w, Context<NativeCanvas>&) {
                const std::size_t end16 = utf8_range_to_utf16(nc.edit.text, 0, far).end;
                out.range = canvas_range_bounds(nc, {end16 - 3, end16}, *nc.bounds, w);
            });
            return out;
        };
        const Outcome partial = run(false);
        const Outcome whole = run(true);
        EXPECT_EQ(partial.selection, whole.selection);
        EXPECT_EQ(partial.reversed, whole.reversed);
        EXPECT_EQ(partial.scroll_y, whole.scroll_y);
        EXPECT_EQ(partial.range, whole.range);
    }
}

}  // namespace
}  // namespace qm::widgets

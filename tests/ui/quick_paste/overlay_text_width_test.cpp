// Text widths of the overlay's preview, shaped by a real window's text system: the widest line
// of a text split at LF (a CR before it dropped, no line after a final LF), the preview's 12 px
// size and the room of each colour swatch.
#include "ui/quick_paste/overlay_text_width.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

namespace qm {
namespace {

constexpr std::string_view kFamily = "DejaVu Sans";

struct WidthTestView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<WidthTestView>&) {
        return uikit::AnyElement(uikit::div());
    }
};

class OverlayTextWidth : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{10, 10}, {300, 200}};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<WidthTestView>(options, [](uikit::Window&, uikit::App& app) {
            return app.make<WidthTestView>(
                [](uikit::Context<WidthTestView>&) { return WidthTestView{}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = app_.window_registry().find(opened->window_id());
        ASSERT_NE(window_, nullptr);
    }

    // The width of one line shaped alone.
    float line(std::string_view text, float size) {
        const std::array<uikit::TextRun, 1> runs{
            uikit::TextRun{.len = text.size(), .font = uikit::Font{std::string(kFamily)}}};
        return window_->text_system().shape_line(text, size, runs).width();
    }

    uikit::App app_;
    uikit::Window* window_ = nullptr;
};

TEST_F(OverlayTextWidth, BlockWidthIsTheWidestLine) {
    uikit::Window& window = *window_;
    ASSERT_GT(line("cd", 13), line("a", 13));
    // "ab" CR LF "cd" LF: the lines ab and cd only.
    EXPECT_FLOAT_EQ(measure_text_block_width(window, "ab\r\ncd\n", kFamily, 13),
                    std::max(line("ab", 13), line("cd", 13)));
    EXPECT_FLOAT_EQ(measure_text_block_width(window, "short\nmuch longer line\nmid", kFamily, 13),
                    line("much longer line", 13));
    EXPECT_FLOAT_EQ(measure_text_block_width(window, "", kFamily, 13), 0);
    EXPECT_FLOAT_EQ(measure_text_block_width(window, "\n", kFamily, 13), 0);
    EXPECT_FLOAT_EQ(measure_text_block_width(window, "\n\nx", kFamily, 13), line("x", 13));
    // The size is the one asked for.
    EXPECT_GT(measure_text_block_width(window, "wide text", kFamily, 26),
              1.8F * measure_text_block_width(window, "wide text", kFamily, 13));
}

TEST_F(OverlayTextWidth, PreviewWidthAtTwelvePixelsWithRoomForSwatches) {
    uikit::Window& window = *window_;
    EXPECT_FLOAT_EQ(measure_preview_text_width("a\r\nbb\n", kFamily, window),
                    std::max(line("a", 12), line("bb", 12)));
    EXPECT_FLOAT_EQ(measure_preview_text_width("plain words", kFamily, window),
                    line("plain words", 12));
    EXPECT_FLOAT_EQ(measure_preview_text_width("", kFamily, window), 0);
    // One colour literal: its text plus one swatch; two on a line: two swatches.
    EXPECT_FLOAT_EQ(measure_preview_text_width("#ff0000", kFamily, window),
                    line("#ff0000", 12) + 16);
    EXPECT_FLOAT_EQ(measure_preview_text_width("x #fff and #000", kFamily, window),
                    line("x #fff and #000", 12) + 32);
    // Swatches count per line: the widest line with its own swatches wins.
    const std::string text = "#fff\nno colours in this longer line";
    EXPECT_FLOAT_EQ(measure_preview_text_width(text, kFamily, window),
                    std::max(line("#fff", 12) + 16, line("no colours in this longer line", 12)));
}

}  // namespace
}  // namespace qm

/*
 * Finds the widest line of a text by shaping each line by itself in the window's text system. Both
 * measuring functions walk the text with the same splitter and keep a maximum that starts at 0.
 * The preview's version adds the swatches' room before comparing, so a shorter line with colours
 * can turn out the widest.
 */
#include "ui/quick_paste/overlay_text_width.h"

#include <algorithm>
#include <array>
#include <string>

#include "ui/content/content_colors.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The preview's text size, and the room a colour swatch takes beside its literal.
constexpr float kPreviewTextSize = 12;
constexpr float kPreviewSwatchWidth = 16;

// Calls `line` for each line of the text: split at LF, a CR before it dropped with it, no empty
// line after a final LF.
template <typename Fn>
void for_each_text_line(std::string_view text, Fn&& line) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        // A CR is dropped only before an LF; one that ends the text without an LF stays in its
        // line. "a\r\nb\n" gives "a" and "b", then `start` is 5, the text's size, and the loop
        // ends.
        if (end != std::string_view::npos && piece.ends_with('\r')) {
            piece.remove_suffix(1);
        }
        line(piece);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
}

float shaped_line_width(uikit::Window& window, std::string_view line, std::string_view family,
                        float size) {
    if (line.empty()) {
        return 0;
    }
    // One run covers the whole line, its length counted in bytes.
    const std::array<uikit::TextRun, 1> runs{uikit::TextRun{
        .len = line.size(),
        .font = uikit::Font{.family = std::string(family), .weight = uikit::FontWeight::Normal}}};
    return window.text_system().shape_line(line, size, runs).width();
}

}  // namespace

float measure_preview_text_width(std::string_view text, std::string_view font_family,
                                 uikit::Window& window) {
    float widest = 0;
    for_each_text_line(text, [&](std::string_view line) {
        // Swatches are counted per line: two literals add 2 * 16 = 32 to that line alone.
        const float swatches =
            kPreviewSwatchWidth * static_cast<float>(find_color_literals(line).size());
        widest = std::max(
            widest, shaped_line_width(window, line, font_family, kPreviewTextSize) + swatches);
    });
    return widest;
}

float measure_text_block_width(uikit::Window& window, std::string_view text,
                               std::string_view font_family, float size) {
    float widest = 0;
    for_each_text_line(text, [&](std::string_view line) {
        widest = std::max(widest, shaped_line_width(window, line, font_family, size));
    });
    return widest;
}

}  // namespace qm

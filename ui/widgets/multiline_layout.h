#pragma once
// The multi-line input's text laid out: cut into logical lines at LF (a CR right before the LF
// is not part of the line's shown text; a lone CR stays in its line), each line shaped and
// wrapped into rows of one line height by uikit's text system, the lines stacked without gaps.
// Positions are UTF-8 byte offsets into the whole text.
//
// Two things keep a keystroke cheap in a long text:
// - The layout is updated, not rebuilt: `update` compares the new text with the one the layout
//   was made for (common prefix and suffix) and reshapes only the lines the change touched;
//   the lines after it keep their shaped rows and move by the change's length and height.
// - A logical line longer than kMaxPieceBytes is shaped in pieces of at most that many bytes
//   (cut after a space or tab where one is near the limit), so that an edit in a huge line
//   reshapes one piece. Each piece starts a new row: rows break at piece ends as well as at
//   the wrap points.
// Shaping is budgeted: `shape` shapes the pieces a frame shows (and the caret's) and at most a
// byte budget more; the rest keep an estimated row count until later frames shape them, so a
// 1 MiB paste never blocks the UI thread on shaping the whole text at once.
//
// UI thread only (shaped rows belong to the text system).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/text_edit.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/text_system.h"

namespace qm::uikit {
class Window;
}

namespace qm::widgets {

// Pieces of a logical line are at most this long (bytes).
inline constexpr std::size_t kMaxPieceBytes = 4096;
// Bytes of pieces outside the visible rows shaped per frame, beyond those that must be.
inline constexpr std::size_t kShapeBudgetBytes = 64 * 1024;

// What the text is drawn with; a change relays out everything.
struct MultilineTextStyle {
    uikit::Font font;
    float font_size = 13;
    float line_height = 19;
    uikit::Rgba color;
    // Rows wrap at this width (px, at least 1).
    float wrap_width = 1;

    bool operator==(const MultilineTextStyle&) const = default;
};

// One logical line as the input sees it.
struct LineEntry {
    // First byte of the line in the text.
    std::size_t start = 0;
    // Where its shown text ends: its LF, the CR right before that LF, or the text's end.
    std::size_t end = 0;
    // Top of its first row from the top of the content, and its row count.
    float top = 0;
    std::size_t rows = 1;

    float bottom(float line_height) const { return top + float(rows) * line_height; }
    std::size_t length() const { return end - start; }
};

class MultilineLayout {
public:
    // One shaped (or not yet shaped) stretch of a logical line.
    struct Piece {
        std::size_t start = 0;
        std::size_t end = 0;   // end of the shown bytes
        std::size_t next = 0;  // start of the next piece (past the LF or CR LF that ends a line)
        bool line_start = true;
        float top = 0;  // from the top of the content
        std::size_t rows = 1;
        std::optional<uikit::WrappedText> wrapped;  // none until shaped (rows estimated)
    };

    MultilineLayout() = default;

    // Brings the layout to `text` with its composition, reusing the shaped pieces the change
    // did not touch (everything is laid out anew when the style differs). Nothing is shaped.
    void update(std::string_view text, std::optional<ByteRange> marked,
                const MultilineTextStyle& style);
    // Shapes the pieces whose rows meet content rows [visible_top, visible_bottom) and the
    // piece holding `caret`, then up to `budget` bytes of other unshaped pieces, top first.
    // True when something was shaped (tops then move).
    bool shape(uikit::TextSystem& text_system, float visible_top, float visible_bottom,
               std::size_t caret, std::size_t budget);
    // True when every piece is shaped (the heights are exact).
    bool complete() const { return unshaped_ == 0; }

    const MultilineTextStyle& style() const { return style_; }
    float line_height() const { return style_.line_height; }
    const std::string& text() const { return text_; }
    std::span<const LineEntry> lines() const { return lines_; }
    std::span<const Piece> pieces() const { return pieces_; }
    // Sum of the lines' rows x the line height.
    float content_height() const { return content_height_; }

    // The line holding offset `o`: the first whose end >= o, else the last.
    std::size_t line_containing(std::size_t o) const;
    // The first line whose bottom lies below `y` (content coordinates), else the last.
    std::size_t line_at_y(float y) const;
    // The caret position of byte `index` of line `line` (capped at its length): x from the
    // text area's left edge, y the top of its row from the top of the content. A position the
    // text system cannot give is the line's top-left.
    uikit::Point line_position(std::size_t line, std::size_t index) const;
    // The byte index within line `line` closest to `point` (x from the left edge, y from the
    // line's top); 0 for a point below the line's last row.
    std::size_t line_index_at(std::size_t line, uikit::Point point) const;

    // Paints the rows of lines that meet `clip` (window coordinates) with the content's top-left
    // at `origin`. `each_line` runs before a line's rows are drawn (for its selection).
    template <class F>
    void for_visible_lines(uikit::Point origin, const uikit::Bounds& clip, F&& each_line) const {
        const float lh = style_.line_height;
        for (std::size_t i = line_at_y(clip.top() - origin.y); i < lines_.size(); ++i) {
            const float screen_top = origin.y + lines_[i].top;
            if (screen_top > clip.bottom())
                break;
            if (screen_top + float(lines_[i].rows) * lh < clip.top())
                continue;
            each_line(i, screen_top);
        }
    }
    void paint_line(std::size_t line, uikit::Point origin, const uikit::Bounds& clip,
                    uikit::Window& window) const;

private:
    void rebuild_all();
    // Replaces pieces [first, last] with new pieces for bytes [from, to) of the text.
    void resplit(std::size_t first, std::size_t last, std::size_t from, std::size_t to,
                 bool line_start, std::size_t next);
    std::vector<Piece> split(std::size_t from, std::size_t to, bool line_start,
                             std::size_t next) const;
    void estimate(Piece& piece) const;
    void shape_piece(uikit::TextSystem& text_system, Piece& piece);
    void restack();
    std::size_t piece_containing(std::size_t o) const;

    MultilineTextStyle style_;
    bool has_style_ = false;
    std::string text_;
    std::optional<ByteRange> marked_;
    std::vector<Piece> pieces_;
    std::vector<LineEntry> lines_;
    // Per line: its first piece.
    std::vector<std::size_t> line_pieces_;
    float content_height_ = 0;
    std::size_t unshaped_ = 0;
};

}  // namespace qm::widgets

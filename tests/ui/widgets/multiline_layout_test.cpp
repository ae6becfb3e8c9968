#include "ui/widgets/multiline_layout.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "uikit/app.h"

namespace qm::widgets {
namespace {

constexpr float kLineHeight = 19;

MultilineTextStyle style_at(float width) {
    return {uikit::Font{"DejaVu Sans"}, 13, kLineHeight, uikit::rgb(0xE5E7EB), width};
}

// Every piece shaped, as a frame does over enough frames.
void shape_all(MultilineLayout& layout, uikit::TextSystem& text_system) {
    while (!layout.complete())
        layout.shape(text_system, 0, 0, 0, kShapeBudgetBytes);
}

MultilineLayout laid_out(std::string_view text, float width, uikit::TextSystem& text_system,
                         std::optional<ByteRange> marked = std::nullopt) {
    MultilineLayout layout;
    layout.update(text, marked, style_at(width));
    shape_all(layout, text_system);
    return layout;
}

// The lines as the split rule defines them: at each LF, a CR right before it left out.
std::vector<std::pair<std::size_t, std::size_t>> expected_lines(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t s = 0;
    for (std::size_t g = 0; g < text.size(); ++g) {
        if (text[g] != '\n')
            continue;
        const std::size_t l = g > s && text[g - 1] == '\r' ? g - 1 : g;
        out.emplace_back(s, l);
        s = g + 1;
    }
    out.emplace_back(s, text.size());
    return out;
}

// The lines follow the split rule and stack without gaps; the pieces cover the text.
void expect_consistent(const MultilineLayout& layout, std::string_view text) {
    ASSERT_EQ(layout.text(), text);
    const auto want = expected_lines(text);
    ASSERT_EQ(layout.lines().size(), want.size());
    float top = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const LineEntry& line = layout.lines()[i];
        EXPECT_EQ(line.start, want[i].first) << "line " << i;
        EXPECT_EQ(line.end, want[i].second) << "line " << i;
        EXPECT_FLOAT_EQ(line.top, top) << "line " << i;
        top += float(line.rows) * kLineHeight;
    }
    EXPECT_FLOAT_EQ(layout.content_height(), top);
    std::size_t at = 0;
    for (const MultilineLayout::Piece& piece : layout.pieces()) {
        EXPECT_EQ(piece.start, at);
        EXPECT_LE(piece.end - piece.start, kMaxPieceBytes);
        at = piece.next;
    }
    EXPECT_EQ(at, text.size());
}

class MultilineLayoutTest : public ::testing::Test {
protected:
    uikit::App app_;
    uikit::TextSystem& ts_ = app_.text_system();
};

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> lines;
};

TEST_F(MultilineLayoutTest, SplitsIntoLogicalLinesAtLineFeeds) {
    const std::vector<SplitCase> cases = {
        {"empty text: one empty line", "", {{0, 0}}},
        {"three lines", "ab\ncd\nef", {{0, 2}, {3, 5}, {6, 8}}},
        {"CR LF: the CR is not shown", "a\r\nb", {{0, 1}, {3, 4}}},
        {"a lone CR stays in its line", "a\rb", {{0, 3}}},
        {"trailing LF: an empty last line", "abc\n", {{0, 3}, {4, 4}}},
        {"LF after LF: an empty line", "a\n\nb", {{0, 1}, {2, 2}, {3, 4}}},
        {"CR at the end of the text stays", "a\r", {{0, 2}}},
        {"CJK lines", "你好\n世界", {{0, 6}, {7, 13}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MultilineLayout layout = laid_out(c.text, 400, ts_);
        ASSERT_EQ(layout.lines().size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(layout.lines()[i].start, c.lines[i].first);
            EXPECT_EQ(layout.lines()[i].end, c.lines[i].second);
            EXPECT_EQ(layout.lines()[i].rows, 1u);
        }
        EXPECT_FLOAT_EQ(layout.content_height(), float(c.lines.size()) * kLineHeight);
    }
}

TEST_F(MultilineLayoutTest, LongLinesWrapIntoRowsAndSoftWrapCaretsStartTheNextRow) {
    // "word " x 40 at 120 px: several rows; the row break sits after a space.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    text += "\nnext";
    const MultilineLayout layout = laid_out(text, 120, ts_);
    ASSERT_EQ(layout.lines().size(), 2u);
    const LineEntry& first = layout.lines()[0];
    ASSERT_GT(first.rows, 2u);
    EXPECT_FLOAT_EQ(layout.lines()[1].top, float(first.rows) * kLineHeight);
    EXPECT_FLOAT_EQ(layout.content_height(), float(first.rows + 1) * kLineHeight);

    // Walk the first line: the y of a caret grows by one row at each wrap point, and a caret
    // at a wrap point is at the start (x 0) of the next row.
    float previous_y = 0;
    std::size_t wraps = 0;
    for (std::size_t i = 0; i <= first.length(); ++i) {
        const uikit::Point p = layout.line_position(0, i);
        if (p.y > previous_y) {
            EXPECT_FLOAT_EQ(p.y, previous_y + kLineHeight);
            EXPECT_FLOAT_EQ(p.x, 0) << "caret " << i;
            EXPECT_EQ(text[i - 1], ' ') << "wrap after a space, at " << i;
            previous_y = p.y;
            ++wraps;
        }
    }
    EXPECT_EQ(wraps + 1, first.rows);
    // Points: a row's left edge gives its first offset; below the line's last row gives 0.
    const std::size_t second_row = [&] {
        for (std::size_t i = 1; i <= first.length(); ++i) {
            if (layout.line_position(0, i).y > 0)
                return i;
        }
        return std::size_t{0};
    }();
    EXPECT_EQ(layout.line_index_at(0, {0, kLineHeight + 2}), second_row);
    EXPECT_EQ(layout.line_index_at(0, {50, float(first.rows) * kLineHeight + 1}), 0u);
    EXPECT_EQ(layout.line_at_y(kLineHeight * float(first.rows) + 1), 1u);
    EXPECT_EQ(layout.line_at_y(1e6f), 1u);
}

TEST_F(MultilineLayoutTest, CjkWithoutSpacesWrapsBetweenIdeographs) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "汉";
    const MultilineLayout layout = laid_out(text, 100, ts_);
    ASSERT_EQ(layout.lines().size(), 1u);
    const LineEntry& line = layout.lines()[0];
    ASSERT_GT(line.rows, 2u);
    // Every row but the last is full and every caret stays on a code-point boundary.
    for (std::size_t i = 0; i <= line.length(); i += 3) {
        const uikit::Point p = layout.line_position(0, i);
        EXPECT_LE(p.x, 100.5f);
        const std::size_t back = layout.line_index_at(0, {p.x, p.y - line.top + 1});
        EXPECT_EQ(back % 3, 0u);
    }
}

TEST_F(MultilineLayoutTest, IncrementalUpdatesMatchAFreshLayout) {
    // Random edits (insertions and deletions of letters, spaces, LF, CR LF, CJK) in a text of
    // short lines: after each, the updated layout equals one built from scratch.
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"a", "bc ", "\n", "\r\n", "漢字", " ", "\r", "word "};
    std::string text = "first line\nsecond line is a bit longer than the width\n\nlast";
    MultilineLayout layout = laid_out(text, 90, ts_);
    for (int step = 0; step < 300; ++step) {
        const std::size_t at = code_point_floor(text, random() % (text.size() + 1));
        if (random() % 3 == 0 && !text.empty()) {
            std::size_t end = code_point_floor(text, std::min(text.size(), at + random() % 6));
            if (end < at)
                end = at;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
            text.erase(at, end - at);
        } else {
            text.insert(at, pieces[random() % pieces.size()]);
        }
        layout.update(text, std::nullopt, style_at(90));
        shape_all(layout, ts_);
        expect_consistent(layout, text);
        const MultilineLayout fresh = laid_out(text, 90, ts_);
        ASSERT_EQ(layout.lines().size(), fresh.lines().size()) << "step " << step;
        for (std::size_t i = 0; i < fresh.lines().size(); ++i)
            ASSERT_EQ(layout.lines()[i].rows, fresh.lines()[i].rows) << "step " << step;
        if (HasFailure())
            return;
    }
}

TEST_F(MultilineLayoutTest, AnEditReshapesOnlyTheLinesItTouches) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line number " + std::to_string(i) + "\n";
    MultilineLayout layout = laid_out(text, 300, ts_);
    const uikit::WrappedText before_far = *layout.pieces()[150].wrapped;
    text.insert(text.find("line number 100") + 4, "X");
    layout.update(text, std::nullopt, style_at(300));
    // Only the edited line waits for shaping; the others kept their rows (moved down by one
    // byte).
    std::size_t unshaped = 0;
    for (const MultilineLayout::Piece& piece : layout.pieces())
        unshaped += piece.wrapped ? 0 : 1;
    EXPECT_LE(unshaped, 2u);
    ASSERT_TRUE(layout.pieces()[150].wrapped);
    EXPECT_EQ(layout.pieces()[150].wrapped->text(), before_far.text());
    EXPECT_EQ(layout.pieces()[150].start, text.find("line number 149\n") + 16);
    shape_all(layout, ts_);
    expect_consistent(layout, text);
}

TEST_F(MultilineLayoutTest, AHugeLineIsShapedInPiecesAndEditsStayConsistent) {
    // 200 KiB without a line break: pieces of at most kMaxPieceBytes, cut after spaces.
    std::string text;
    while (text.size() < 200 * 1024)
        text += "lorem ipsum dolor sit amet ";
    MultilineLayout layout;
    layout.update(text, std::nullopt, style_at(300));
    EXPECT_GT(layout.pieces().size(), text.size() / kMaxPieceBytes);
    for (const MultilineLayout::Piece& piece : layout.pieces()) {
        if (piece.next < text.size()) {
            EXPECT_EQ(text[piece.end - 1], ' ');
        }
    }
    // A frame shapes what it shows and its budget, not the whole line.
    layout.shape(ts_, 0, 200, 0, kShapeBudgetBytes);
    EXPECT_FALSE(layout.complete());
    EXPECT_TRUE(layout.pieces().front().wrapped);
    shape_all(layout, ts_);
    expect_consistent(layout, text);

    // Edits across piece boundaries, and a line break in the middle, keep the lines right.
    text.insert(5000, "\n");
    layout.update(text, std::nullopt, style_at(300));
    shape_all(layout, ts_);
    expect_consistent(layout, text);
    text.erase(4000, 9000);
    layout.update(text, std::nullopt, style_at(300));
    shape_all(layout, ts_);
    expect_consistent(layout, text);
    text.insert(layout.pieces()[3].start, "\r\n");
    layout.update(text, std::nullopt, style_at(300));
    shape_all(layout, ts_);
    expect_consistent(layout, text);
}

TEST_F(MultilineLayoutTest, TheCompositionIsUnderlinedAndItsEndReshapesTheLine) {
    const std::string text = "hello ni world\nnext";
    MultilineLayout layout = laid_out(text, 400, ts_, ByteRange{6, 8});
    const auto runs = layout.pieces()[0].wrapped->rows()[0].line.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].len, 6u);
    EXPECT_EQ(runs[1].len, 2u);
    ASSERT_TRUE(runs[1].underline);
    EXPECT_EQ(runs[1].underline->thickness, 1);
    EXPECT_FALSE(runs[1].underline->wavy);
    EXPECT_EQ(runs[1].underline->color, uikit::rgb(0xE5E7EB));
    EXPECT_FALSE(runs[0].underline);

    // The composition ends: its line is shaped again without the underline, the next line kept.
    layout.update(text, std::nullopt, style_at(400));
    EXPECT_FALSE(layout.pieces()[0].wrapped);
    EXPECT_TRUE(layout.pieces()[1].wrapped);
    shape_all(layout, ts_);
    EXPECT_EQ(layout.pieces()[0].wrapped->rows()[0].line.runs().size(), 1u);
}

}  // namespace
}  // namespace qm::widgets

/*
 * Keeps a text cut into pieces with byte ranges, shaped rows and vertical positions, so that an
 * edit reshapes only the pieces it touches. An update finds the changed byte region, splits the
 * pieces around it again and shifts the ones after it; a new style starts over. Fresh pieces carry
 * an estimated row count until a shaping pass measures them, starting with the caret's piece and
 * the visible ones. After either step the pieces are restacked, which rebuilds the logical lines,
 * their tops and the content height. The lookups and painting read that stacked state, so update
 * and shape come before them in a frame.
 */
#include "ui/widgets/multiline_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/util/utf.h"
#include "uikit/window.h"

namespace qm::widgets {

namespace {

// Rough advance of a character relative to the font size, for the row estimate of a piece not
// shaped yet.
constexpr float kEstimatedAdvance = 0.6f;

// Length of the common prefix of two texts.
std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Word-sized steps first: a keystroke in a long text compares it all.
    while (i + sizeof(std::uint64_t) <= n &&
           std::memcmp(a.data() + i, b.data() + i, sizeof(std::uint64_t)) == 0)
        i += sizeof(std::uint64_t);
    while (i < n && a[i] == b[i])
        ++i;
    // May fall inside a code point when two characters share leading bytes. That does no harm,
    // since the result only selects pieces and the new split starts at a piece's own start.
    return i;
}

// Length of the common suffix of two texts, at most `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
    std::size_t i = 0;
    const char* ea = a.data() + a.size();
    const char* eb = b.data() + b.size();
    while (i + sizeof(std::uint64_t) <= limit &&
           std::memcmp(ea - i - sizeof(std::uint64_t), eb - i - sizeof(std::uint64_t),
                       sizeof(std::uint64_t)) == 0)
        i += sizeof(std::uint64_t);
    while (i < limit && ea[-1 - std::ptrdiff_t(i)] == eb[-1 - std::ptrdiff_t(i)])
        ++i;
    return i;
}

}  // namespace

// Leaves at least one piece even for an empty text, because split emits a final piece for whatever
// follows the last LF. A changed style rebuilds everything, as each shaped piece depends on font,
// size, colour and width.
void MultilineLayout::update(std::string_view text, std::optional<ByteRange> marked,
                             const MultilineTextStyle& style) {
    if (!has_style_ || style != style_ || pieces_.empty()) {
        style_ = style;
        has_style_ = true;
        text_ = std::string(text);
        marked_ = marked;
        rebuild_all();
        return;
    }
    if (text == text_ && marked == marked_)
        return;

    // The changed region: old bytes [os, oe) became new bytes [os, ne); outside it both texts
    // agree. It is widened over the old and the new composition, whose underline changes.
    bool has_region = false;
    std::size_t os = 0;
    std::size_t oe = 0;
    std::size_t ne = 0;
    if (text != text_) {
        // Inserting X into "ab\ncd\nef" before the d gives prefix 4 and suffix 4, so old [4, 4)
        // became new [4, 5).
        const std::size_t prefix = common_prefix(text_, text);
        // The limit keeps the suffix from overlapping the prefix: for "aa" growing to "aaa" the
        // prefix takes 2, the limit is 0, and the region is old [2, 2), new [2, 3). Without it the
        // old end would land before the start.
        const std::size_t suffix =
            common_suffix(text_, text, std::min(text_.size(), text.size()) - prefix);
        os = prefix;
        oe = text_.size() - suffix;
        ne = text.size() - suffix;
        has_region = true;
    }
    // Widens the changed region to cover `m`, a range of one side (`end` is that side's end
    // of the region, `other_end` the other side's, which moves by as much).
    auto widen = [&](ByteRange m, std::size_t& end, std::size_t& other_end) {
        // Reached only when the texts are equal and just the composition differs, so one range
        // serves both sides.
        if (!has_region) {
            os = m.start;
            oe = ne = m.end;
            has_region = true;
            return;
        }
        // The start needs no counterpart: before the region, offsets are the same in both texts.
        os = std::min(os, m.start);
        if (m.end > end) {
            // Beyond the region the texts agree, so both ends move by the same number of bytes.
            // With old end 6, new end 8 and an old composition ending at 7, the ends become 7 and
            // 9.
            other_end += m.end - end;
            end = m.end;
        }
    };
    auto widen_old = [&](ByteRange m) { widen(m, oe, ne); };
    auto widen_new = [&](ByteRange m) { widen(m, ne, oe); };
    if (marked_)
        widen_old(*marked_);
    if (marked)
        widen_new(*marked);
    // Holds both ends inside their texts should a composition range reach past them.
    oe = std::min(oe, text_.size());
    ne = std::min(ne, text.size());

    auto last_starting_at_or_before = [this](std::size_t o) {
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), o,
                                   [](std::size_t v, const Piece& p) { return v < p.start; });
        return it == pieces_.begin() ? std::size_t{0} : std::size_t(it - pieces_.begin()) - 1;
    };
    std::size_t first = last_starting_at_or_before(os);
    // A piece that starts exactly at the old end is included, so the first piece left alone starts
    // strictly after it. That keeps the offset subtractions below from going under zero.
    std::size_t last = last_starting_at_or_before(oe);
    // A change at the start of a piece inside a line can end the piece before it (a CR that
    // now precedes an LF); small neighbours in the same line are merged back.
    if (first > 0 && !pieces_[first].line_start &&
        (os == pieces_[first].start ||
         pieces_[first - 1].next - pieces_[first - 1].start < kMaxPieceBytes / 4))
        --first;
    if (last + 1 < pieces_.size() && !pieces_[last + 1].line_start &&
        pieces_[last + 1].next - pieces_[last + 1].start < kMaxPieceBytes / 4)
        ++last;

    const std::size_t from = pieces_[first].start;
    const bool line_start = pieces_[first].line_start;
    std::size_t to = text.size();
    std::size_t next = text.size();
    if (last + 1 < pieces_.size()) {
        const Piece& after = pieces_[last + 1];
        // A piece that starts a line has the LF just before it, and that LF bounds the new split
        // without being part of it. In the X example the next line started at 6, so the boundary
        // is 5, `to` becomes 5 - 4 + 5 = 6 and `next` 7.
        const std::size_t boundary = after.line_start ? after.start - 1 : after.start;
        to = boundary - oe + ne;
        next = after.line_start ? to + 1 : to;
    }
    // The boundaries above are old offsets; from here on they are new ones. The text and
    // composition must be replaced before resplit, because split and estimate read `text_`.
    text_ = std::string(text);
    marked_ = marked;
    // Only offsets move here. The shaped rows stay valid because they are indexed from the piece's
    // own start, which is what spares the rest of a long text from reshaping.
    for (std::size_t i = last + 1; i < pieces_.size(); ++i) {
        Piece& p = pieces_[i];
        p.start = p.start - oe + ne;
        p.end = p.end - oe + ne;
        p.next = p.next - oe + ne;
    }
    resplit(first, last, from, to, line_start, next);
    restack();
}

void MultilineLayout::rebuild_all() {
    pieces_ = split(0, text_.size(), true, text_.size());
    restack();
}

// Replaces pieces [first, last] with a new split of [from, to). The count may change, so the piece
// indices held for the lines are stale until restack runs.
void MultilineLayout::resplit(std::size_t first, std::size_t last, std::size_t from, std::size_t to,
                              bool line_start, std::size_t next) {
    std::vector<Piece> fresh = split(from, to, line_start, next);
    const auto begin = pieces_.begin() + std::ptrdiff_t(first);
    pieces_.erase(begin, pieces_.begin() + std::ptrdiff_t(last) + 1);
    pieces_.insert(pieces_.begin() + std::ptrdiff_t(first), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
}

// Cuts bytes [from, to) into pieces: at every LF, and a logical line longer than
// kMaxPieceBytes after a space or tab in the second half of each window of that size (else at
// a code-point boundary). `next` is where the piece after the last one starts: past the LF at
// `to`, or `to` itself when the line goes on (or the text ends) there.
std::vector<MultilineLayout::Piece> MultilineLayout::split(std::size_t from, std::size_t to,
                                                           bool line_start,
                                                           std::size_t next) const {
    std::vector<Piece> out;
    const std::string_view text = text_;
    std::size_t a = from;
    bool starts_line = line_start;
    while (true) {
        // The search stops before `to`, so an LF sitting at `to` is not found; `next == to + 1` is
        // what reveals it.
        const std::size_t lf = text.substr(0, to).find('\n', a);
        const bool at_lf = lf != std::string_view::npos;
        const std::size_t b = at_lf ? lf : to;
        const std::size_t piece_next = at_lf ? lf + 1 : next;
        const bool ends_at_lf = at_lf || next == to + 1;
        while (b - a > kMaxPieceBytes) {
            std::size_t cut = 0;
            // Looks backwards, so the cut falls after the last blank in the window and the blank
            // stays with the earlier piece. Searching only the second half keeps such pieces
            // longer than half the maximum.
            for (std::size_t q = a + kMaxPieceBytes; q > a + kMaxPieceBytes / 2; --q) {
                if (text[q - 1] == ' ' || text[q - 1] == '\t') {
                    cut = q;
                    break;
                }
            }
            if (cut == 0) {
                cut = code_point_floor(text, a + kMaxPieceBytes);
                // Guarantees progress: a cut that did not advance would loop forever.
                if (cut <= a)
                    cut = a + kMaxPieceBytes;
            }
            Piece piece{a, cut, cut, starts_line};
            estimate(piece);
            out.push_back(std::move(piece));
            a = cut;
            starts_line = false;
        }
        // The CR of a CR LF is left out of the shown range, while `next` still steps over both
        // bytes. A CR at the very end of the text, with no LF after it, stays in the range.
        std::size_t shown_end = b;
        if (ends_at_lf && b > a && text[b - 1] == '\r')
            shown_end = b - 1;
        Piece piece{a, shown_end, piece_next, starts_line};
        estimate(piece);
        out.push_back(std::move(piece));
        if (!at_lf)
            break;
        // When the text ends in an LF, this start equals the end and the next round emits an empty
        // piece, which gives the caret a last empty line.
        a = lf + 1;
        starts_line = true;
    }
    return out;
}

// Drops any shaped rows and guesses the height from the character count. At font size 13 and width
// 300, 100 characters give 780 px, hence 3 rows. An empty piece still takes one row.
void MultilineLayout::estimate(Piece& piece) const {
    piece.wrapped.reset();
    const float chars =
        float(scalar_count(std::string_view(text_).substr(piece.start, piece.end - piece.start)));
    const float width = chars * kEstimatedAdvance * style_.font_size;
    piece.rows =
        std::max<std::size_t>(1, std::size_t(std::ceil(width / std::max(style_.wrap_width, 1.0f))));
}

void MultilineLayout::shape_piece(uikit::TextSystem& text_system, Piece& piece) {
    const std::string_view shown =
        std::string_view(text_).substr(piece.start, piece.end - piece.start);
    uikit::TextRun plain;
    plain.font = style_.font;
    plain.color = style_.color;
    std::vector<uikit::TextRun> runs;
    // The three run lengths add up to the shown length, and the outer ones may be 0. For a piece
    // [10, 20) and a composition [15, 25) they are 5, 5 and 0.
    if (marked_ && marked_->start < piece.end && piece.start < marked_->end) {
        // The composed part is underlined (straight, 1 px, in the text colour).
        const std::size_t lo = std::max(marked_->start, piece.start) - piece.start;
        const std::size_t hi = std::min(marked_->end, piece.end) - piece.start;
        uikit::TextRun composed = plain;
        composed.underline = uikit::UnderlineStyle{style_.color, 1.0f, false};
        runs = {plain, composed, plain};
        runs[0].len = lo;
        runs[1].len = hi - lo;
        runs[2].len = shown.size() - hi;
    } else {
        plain.len = shown.size();
        runs = {plain};
    }
    piece.wrapped = text_system.shape_text(shown, style_.font_size, runs,
                                           std::max(style_.wrap_width, 1.0f), style_.line_height);
    piece.rows = std::max<std::size_t>(1, piece.wrapped->rows().size());
}

// Shapes the caret's piece and the visible pieces whatever the budget, then spends the budget from
// the top of the text, so repeated calls finish the rest. Returns true when anything was shaped;
// tops, rows and content height may then have moved, and positions read earlier are out of date.
bool MultilineLayout::shape(uikit::TextSystem& text_system, float visible_top, float visible_bottom,
                            std::size_t caret, std::size_t budget) {
    if (unshaped_ == 0)
        return false;
    bool changed = false;
    auto shape_one = [&](Piece& piece) {
        if (piece.wrapped)
            return std::size_t{0};
        shape_piece(text_system, piece);
        changed = true;
        // The extra 1 makes empty pieces cost something, so a text of many blank lines still uses
        // up the budget.
        return piece.end - piece.start + 1;
    };
    if (!pieces_.empty())
        shape_one(pieces_[piece_containing(caret)]);
    const float lh = style_.line_height;
    auto it =
        std::upper_bound(pieces_.begin(), pieces_.end(), visible_top,
                         [lh](float y, const Piece& p) { return y < p.top + float(p.rows) * lh; });
    for (; it != pieces_.end() && it->top < visible_bottom; ++it)
        shape_one(*it);
    std::size_t spent = 0;
    for (Piece& piece : pieces_) {
        // Checked before each piece, so the total can overshoot by one piece. Pieces already
        // shaped cost 0.
        if (spent >= budget)
            break;
        spent += shape_one(piece);
    }
    if (changed)
        restack();
    return changed;
}

// Recomputes every top from the row counts, measured or estimated, and must follow any change to
// the pieces or their rows. `line_pieces_` runs parallel to `lines_` and holds the index of each
// line's first piece; later pieces of the same line only extend its end and rows.
void MultilineLayout::restack() {
    lines_.clear();
    line_pieces_.clear();
    unshaped_ = 0;
    const float lh = style_.line_height;
    float y = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece& p = pieces_[i];
        p.top = y;
        y += float(p.rows) * lh;
        if (!p.wrapped)
            ++unshaped_;
        if (p.line_start || lines_.empty()) {
            lines_.push_back(LineEntry{p.start, p.end, p.top, p.rows});
            line_pieces_.push_back(i);
        } else {
            LineEntry& line = lines_.back();
            line.end = p.end;
            line.rows += p.rows;
        }
    }
    content_height_ = y;
}

// Needs at least one piece. An offset at a cut inside a line belongs to the later piece. In
// "ab\r\ncd" offset 2 is the end of the first piece, while 3, between CR and LF, goes to the
// second.
std::size_t MultilineLayout::piece_containing(std::size_t o) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), o,
                               [](std::size_t v, const Piece& p) { return v < p.start; });
    std::size_t i = it == pieces_.begin() ? 0 : std::size_t(it - pieces_.begin()) - 1;
    // An offset inside a line's CR LF belongs to the next line.
    if (o > pieces_[i].end && i + 1 < pieces_.size())
        ++i;
    return i;
}

std::size_t MultilineLayout::line_containing(std::size_t o) const {
    if (lines_.empty())
        return 0;
    // Finds the first line whose shown end is not before the offset, which agrees with
    // piece_containing on CR LF. An offset past the text gives the last line.
    auto it = std::lower_bound(lines_.begin(), lines_.end(), o,
                               [](const LineEntry& line, std::size_t v) { return line.end < v; });
    if (it == lines_.end())
        return lines_.size() - 1;
    return std::size_t(it - lines_.begin());
}

std::size_t MultilineLayout::line_at_y(float y) const {
    if (lines_.empty())
        return 0;
    const float lh = style_.line_height;
    // A y exactly on a line's bottom edge belongs to the line below. Values above the content give
    // the first line, values beneath it the last.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), y,
                               [lh](float v, const LineEntry& l) { return v < l.bottom(lh); });
    if (it == lines_.end())
        return lines_.size() - 1;
    return std::size_t(it - lines_.begin());
}

// `index` counts from the line's start and is capped at its length, but the returned y is measured
// from the top of the content, not of the line. In a piece not shaped yet the result is the
// piece's top left corner.
uikit::Point MultilineLayout::line_position(std::size_t line, std::size_t index) const {
    if (line >= lines_.size())
        return {};
    const LineEntry& entry = lines_[line];
    const std::size_t at = entry.start + std::min(index, entry.length());
    const std::size_t first = line_pieces_[line];
    const std::size_t end = line + 1 < lines_.size() ? line_pieces_[line + 1] : pieces_.size();
    std::size_t k = first;
    while (k + 1 < end && pieces_[k + 1].start <= at)
        ++k;
    const Piece& piece = pieces_[k];
    if (!piece.wrapped)
        return {0, piece.top};
    const uikit::Point p = piece.wrapped->position_for_index(at - piece.start);
    return {p.x, piece.top + p.y};
}

std::size_t MultilineLayout::line_index_at(std::size_t line, uikit::Point point) const {
    if (line >= lines_.size())
        return 0;
    const LineEntry& entry = lines_[line];
    const float lh = style_.line_height;
    if (point.y >= float(entry.rows) * lh)
        return 0;
    // `point.y` is relative to the line's top, whereas piece tops are relative to the content, so
    // the line's top is added before comparing.
    const float y = entry.top + std::max(point.y, 0.0f);
    const std::size_t first = line_pieces_[line];
    const std::size_t end = line + 1 < lines_.size() ? line_pieces_[line + 1] : pieces_.size();
    std::size_t k = first;
    while (k + 1 < end && pieces_[k].top + float(pieces_[k].rows) * lh <= y)
        ++k;
    const Piece& piece = pieces_[k];
    std::size_t local = 0;
    if (piece.wrapped)
        local = piece.wrapped->closest_index_for_position({point.x, y - piece.top});
    // The piece's result is turned into an index from the line's start. An unshaped piece yields
    // its own start.
    return std::min(piece.start - entry.start + local, entry.length());
}

// `origin` is where the top of the whole content lies, not this line's top, since each piece adds
// its own top. Pieces not shaped yet draw nothing but keep their estimated space.
void MultilineLayout::paint_line(std::size_t line, uikit::Point origin, const uikit::Bounds& clip,
                                 uikit::Window& window) const {
    if (line >= lines_.size())
        return;
    const float lh = style_.line_height;
    const std::size_t end = line + 1 < lines_.size() ? line_pieces_[line + 1] : pieces_.size();
    for (std::size_t k = line_pieces_[line]; k < end; ++k) {
        const Piece& piece = pieces_[k];
        const float piece_top = origin.y + piece.top;
        if (!piece.wrapped || piece_top > clip.bottom() ||
            piece_top + float(piece.rows) * lh < clip.top())
            continue;
        const auto rows = piece.wrapped->rows();
        // Rows are one line height apart: start at the first one the clip shows.
        std::size_t r = 0;
        // With a line height of 19 and the clip starting 50 px into the piece, this starts at row
        // 2, which spans 38 to 57 and is partly visible.
        if (clip.top() > piece_top)
            r = std::min(rows.size(), std::size_t((clip.top() - piece_top) / lh));
        for (; r < rows.size(); ++r) {
            const uikit::WrappedRow& row = rows[r];
            const float row_top = piece_top + row.origin.y;
            if (row_top > clip.bottom())
                break;
            if (row.line.len() == 0)
                continue;
            window.paint_text_line(row.line, {origin.x + row.origin.x, row_top}, lh);
        }
    }
}

}  // namespace qm::widgets

#include "ui/content/inline_layout.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/util/utf.h"

namespace qm {
namespace {

// A measurement that is negative or not finite counts as nothing.
float clamp0(float value) {
    return std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
}

// The white space the layout collapses, trims and breaks at.
bool is_layout_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_all_layout_space(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_layout_space);
}

// The code point that ends at byte `end` of `text` (end > 0).
char32_t code_point_before(std::string_view text, std::size_t end) {
    std::size_t lead = end - 1;
    while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    const Utf8Char decoded = decode_utf8_at(text, lead);
    if (lead + decoded.length == end)
        return decoded.code_point;
    return decode_utf8_at(text, end - 1).code_point;
}

constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr char32_t kNarrowNoBreakSpace = 0x202F;

// Marks that keep a word after them on their line.
bool is_opening_mark(char32_t c) {
    constexpr std::array<char32_t, 11> kMarks{U'(',   U'[',   U'{',   0x2018, 0x201C, 0x3008,
                                              0x300A, 0x300C, 0x300E, 0x3010, 0xFF08};
    return std::find(kMarks.begin(), kMarks.end(), c) != kMarks.end();
}

// Marks that stay with the word before them.
bool is_closing_mark(char32_t c) {
    constexpr std::array<char32_t, 23> kMarks{U'!',   U')',   U',',   U'.',   U':',   U';',
                                              U'?',   U']',   U'}',   0x2019, 0x201D, 0x3002,
                                              0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0xFF01,
                                              0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F};
    return std::find(kMarks.begin(), kMarks.end(), c) != kMarks.end();
}

// Break iterators are costly to open (ICU builds the rules each time) and cheap to point at a
// new text, so each thread keeps the ones it opened, by type, for the next texts.
class BreakIteratorPool {
public:
    BreakIteratorPool() = default;
    BreakIteratorPool(const BreakIteratorPool&) = delete;
    BreakIteratorPool& operator=(const BreakIteratorPool&) = delete;
    ~BreakIteratorPool() {
        for (auto& list : free_)
            for (UBreakIterator* breaks : list)
                ubrk_close(breaks);
    }

    UBreakIterator* take(UBreakIteratorType type) {
        std::vector<UBreakIterator*>& list = free_[slot(type)];
        if (!list.empty()) {
            UBreakIterator* breaks = list.back();
            list.pop_back();
            return breaks;
        }
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* breaks = ubrk_open(type, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            if (breaks != nullptr)
                ubrk_close(breaks);
            return nullptr;
        }
        return breaks;
    }
    void give_back(UBreakIteratorType type, UBreakIterator* breaks) {
        free_[slot(type)].push_back(breaks);
    }

private:
    static std::size_t slot(UBreakIteratorType type) {
        return type == UBRK_CHARACTER ? 0 : type == UBRK_WORD ? 1 : 2;
    }
    std::array<std::vector<UBreakIterator*>, 3> free_;
};

BreakIteratorPool& break_iterator_pool() {
    thread_local BreakIteratorPool pool;
    return pool;
}

// Boundaries of UTF-8 text (word or grapheme) read in place: UText reads the bytes where they
// are, so ICU's indexes are our byte offsets and a step costs a few characters, not the whole
// text. Without ICU (or past its 32-bit offsets) it steps by code points.
class TextBreaks {
public:
    TextBreaks(UBreakIteratorType type, std::string_view text) : text_(text), type_(type) {
        if (text.size() > static_cast<std::size_t>(INT32_MAX))
            return;
        UErrorCode status = U_ZERO_ERROR;
        if (utext_openUTF8(&utext_, text.data(), static_cast<int64_t>(text.size()), &status) ==
                nullptr ||
            U_FAILURE(status))
            return;
        utext_open_ = true;
        breaks_ = break_iterator_pool().take(type);
        if (breaks_ == nullptr)
            return;
        ubrk_setUText(breaks_, &utext_, &status);
        ok_ = U_SUCCESS(status);
    }
    ~TextBreaks() {
        if (breaks_ != nullptr) {
            if (ok_) {
                break_iterator_pool().give_back(type_, breaks_);
            } else {
                ubrk_close(breaks_);
            }
        }
        if (utext_open_)
            utext_close(&utext_);
    }
    TextBreaks(const TextBreaks&) = delete;
    TextBreaks& operator=(const TextBreaks&) = delete;

    // The first boundary after `offset` (offset < size), never past the end.
    std::size_t following(std::size_t offset) {
        if (ok_) {
            const int32_t at = ubrk_following(breaks_, static_cast<int32_t>(offset));
            if (at != UBRK_DONE && static_cast<std::size_t>(at) > offset)
                return std::min(static_cast<std::size_t>(at), text_.size());
            return text_.size();
        }
        return std::min(offset + decode_utf8_at(text_, offset).length, text_.size());
    }

private:
    std::string_view text_;
    UBreakIteratorType type_;
    UText utext_ = UTEXT_INITIALIZER;
    bool utext_open_ = false;
    UBreakIterator* breaks_ = nullptr;
    bool ok_ = false;
};

float width_of(std::string_view text, const InlineMeasure& measure, float font_size) {
    return clamp0(measure_line_width(text, measure, font_size));
}

// The hard lines of a text: (start, end of the line's text, start of the next line).
struct HardLine {
    std::size_t start;
    std::size_t end;
};

// Cut at CR LF (one break), CR, LF, U+2028 and U+2029; `crlf_is_one` false counts CR LF as two
// breaks (the chip label measure).
std::vector<HardLine> hard_lines(std::string_view text, bool crlf_is_one) {
    std::vector<HardLine> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = line_break_length(text, i);
        if (!crlf_is_one && text[i] == '\r')
            length = 1;
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back({start, i});
        i += length;
        start = i;
    }
    lines.push_back({start, text.size()});
    return lines;
}

// ----- the layout

// One byte run of the flush buffer and the text fragment it came from.
struct BufferRun {
    std::size_t start;
    std::size_t end;
    std::size_t fragment;
};

// The working state of one flush: the lines finished so far (y relative to the flush), the
// current line and its text, which is measured whole every time a piece is appended so that
// shaping across the joins counts.
struct LineBuilder {
    const InlineMeasure& measure;
    float font_size;
    float max_width;
    float line_height;
    bool preserve_whitespace;
    // The layout's height before this flush and the height below which lines can be seen.
    float base_y;
    float limit;

    std::vector<InlineLine> lines;
    std::vector<InlinePlacedItem> items;
    float x = 0;
    std::string line_text;
    float line_text_width = 0;
    // Set when a line would have started at or below the limit: nothing more is built.
    bool stopped = false;
    float stop_height = 0;

    float available() const { return std::max(max_width - x, 0.0f); }
    float next_line_y() const { return lines.empty() ? 0 : lines.back().y + lines.back().height; }
    float measure_width(std::string_view text) const { return width_of(text, measure, font_size); }

    // Whether something may be put on the current line: always on a line that has items; a new
    // line only when it starts above the limit (the layout's height then covers that line, so
    // it still exceeds the limit).
    bool may_place() {
        if (!items.empty())
            return true;
        if (stopped)
            return false;
        const float y = base_y + next_line_y();
        if (y >= limit) {
            stopped = true;
            stop_height = y + line_height;
            return false;
        }
        return true;
    }
};

// How much the line's text grows when `text` is appended.
float append_advance(const LineBuilder& builder, std::string_view text) {
    std::string joined = builder.line_text;
    joined.append(text);
    return std::max(builder.measure_width(joined) - builder.line_text_width, 0.0f);
}

// Bytes of a token measured before the whole of it: a token whose prefix already passes a
// line does not fit either, and a 1-MiB word is then never shaped whole.
std::size_t probe_bytes(float max_width) {
    const float bytes = 256.0f + 16.0f * std::ceil(std::min(max_width, 1.0e6f));
    return static_cast<std::size_t>(bytes);
}

// The first `bytes` of `text` (or fewer), ending on a character boundary.
std::string_view char_prefix(std::string_view text, std::size_t bytes) {
    return text.substr(0, utf8_boundary_at_or_before(text, bytes));
}

// append_advance(ws + token) <= limit, without shaping the whole of an over-long token.
bool advance_fits(const LineBuilder& builder, std::string_view ws, std::string_view token,
                  float limit) {
    const std::size_t probe = probe_bytes(builder.max_width);
    if (token.size() > probe) {
        std::string head(ws);
        head.append(char_prefix(token, probe));
        if (append_advance(builder, head) > limit)
            return false;
    }
    std::string joined(ws);
    joined.append(token);
    return append_advance(builder, joined) <= limit;
}

// The token's own single-line width is at most `limit`, the same way.
bool token_fits(const LineBuilder& builder, std::string_view token, float limit) {
    const std::size_t probe = probe_bytes(builder.max_width);
    if (token.size() > probe && builder.measure_width(char_prefix(token, probe)) > limit)
        return false;
    return builder.measure_width(token) <= limit;
}

// Appends bytes start..end of the buffer to the current line, one text piece per fragment run
// (merged into the line's last piece when that continues the same fragment). False when the
// line could not begin (the layout stopped).
bool place_text_range(LineBuilder& b, std::string_view buffer, std::span<const BufferRun> runs,
                      std::size_t start, std::size_t end) {
    auto run = std::upper_bound(runs.begin(), runs.end(), start,
                                [](std::size_t at, const BufferRun& r) { return at < r.end; });
    for (; run != runs.end() && run->start < end; ++run) {
        const std::size_t s = std::max(run->start, start);
        const std::size_t e = std::min(run->end, end);
        if (s >= e)
            continue;
        if (!b.may_place())
            return false;
        const std::string_view bytes = buffer.substr(s, e - s);
        b.line_text.append(bytes);
        const float width = b.measure_width(b.line_text);
        const float delta = std::max(width - b.line_text_width, 0.0f);
        b.line_text_width = width;
        auto* last = b.items.empty() ? nullptr : std::get_if<InlineTextPiece>(&b.items.back());
        if (last != nullptr && last->fragment == run->fragment && last->end == s - run->start) {
            last->text.append(bytes);
            last->end = e - run->start;
            last->width += delta;
        } else {
            b.items.emplace_back(InlineTextPiece{std::string(bytes), run->fragment, s - run->start,
                                                 e - run->start, b.x, 0, delta, b.line_height});
        }
        b.x += delta;
    }
    return true;
}

// Ends the current line: trailing white space trimmed (unless preserved), items centred on the
// tallest, the line emitted and an empty one begun. A line without items is not finished.
void finish_line(LineBuilder& b) {
    if (b.items.empty())
        return;
    if (!b.preserve_whitespace) {
        while (!b.items.empty()) {
            auto* piece = std::get_if<InlineTextPiece>(&b.items.back());
            if (piece == nullptr)
                break;
            std::size_t cut = 0;
            while (cut < piece->text.size() &&
                   is_layout_space(piece->text[piece->text.size() - 1 - cut]))
                ++cut;
            if (cut == 0)
                break;
            b.line_text.resize(b.line_text.size() - std::min(cut, b.line_text.size()));
            const float width = b.measure_width(b.line_text);
            const float removed = std::max(b.line_text_width - width, 0.0f);
            b.line_text_width = width;
            b.x = std::max(b.x - removed, 0.0f);
            piece->text.resize(piece->text.size() - cut);
            piece->end -= cut;
            piece->width = std::max(piece->width - removed, 0.0f);
            if (!piece->text.empty())
                break;
            b.items.pop_back();
        }
        if (b.items.empty())
            return;
    }
    const float y = b.next_line_y();
    float height = b.line_height;
    for (const InlinePlacedItem& item : b.items)
        height = std::max(height, std::visit([](const auto& p) { return p.height; }, item));
    for (InlinePlacedItem& item : b.items)
        std::visit([&](auto& p) { p.y = y + (height - p.height) / 2; }, item);
    b.lines.push_back(InlineLine{std::move(b.items), y, b.x, height});
    b.items.clear();
    b.x = 0;
    b.line_text.clear();
    b.line_text_width = 0;
}

// Places a token wider than a whole line: cut at grapheme boundaries, each line filled with
// the longest run that fits (at least one grapheme on an empty line). Stops as soon as a line
// can no longer be seen, so a 1-MiB word costs the lines that show.
bool place_overlong_token(LineBuilder& b, std::string_view buffer, std::span<const BufferRun> runs,
                          TextBreaks& graphemes, std::size_t start, std::size_t end) {
    std::size_t p = start;
    while (p < end) {
        const float limit = b.available() + kInlineFitTolerance;
        std::size_t q = p;
        std::string candidate;
        while (q < end) {
            const std::size_t next = std::min(graphemes.following(q), end);
            candidate.assign(buffer.substr(p, next - p));
            if (append_advance(b, candidate) > limit)
                break;
            q = next;
        }
        if (q == p) {
            if (!b.items.empty()) {
                finish_line(b);
                continue;
            }
            q = std::min(graphemes.following(p), end);
        }
        if (!place_text_range(b, buffer, runs, p, q))
            return false;
        p = q;
        if (p < end)
            finish_line(b);
    }
    return true;
}

// Places the buffered text of a flush: tokenised at word boundaries, with white space between
// tokens kept only where the line goes on, and tokens that do not fit moved to the next line.
void place_text(LineBuilder& b, std::string_view buffer, std::span<const BufferRun> runs) {
    if (buffer.empty() || b.stopped)
        return;
    TextBreaks words(UBRK_WORD, buffer);
    TextBreaks graphemes(UBRK_CHARACTER, buffer);
    std::optional<InlineTextRange> pending_space;

    // One token; false once the layout stopped.
    auto place_token = [&](std::size_t start, std::size_t end) {
        const std::string_view token = buffer.substr(start, end - start);
        if (!b.preserve_whitespace && is_all_layout_space(token)) {
            // Of several white space tokens only the last survives; none begins a line.
            if (!b.items.empty())
                pending_space = InlineTextRange{start, end};
            return true;
        }
        const std::string_view space =
            pending_space
                ? buffer.substr(pending_space->start, pending_space->end - pending_space->start)
                : std::string_view{};
        const float available = b.available();
        bool placed = true;
        if (advance_fits(b, space, token, available + kInlineFitTolerance)) {
            if (pending_space)
                placed =
                    place_text_range(b, buffer, runs, pending_space->start, pending_space->end);
            placed = placed && place_text_range(b, buffer, runs, start, end);
        } else if (token_fits(b, token, b.max_width + kInlineFitTolerance)) {
            finish_line(b);
            placed = place_text_range(b, buffer, runs, start, end);
        } else {
            if (pending_space && append_advance(b, space) < available)
                placed =
                    place_text_range(b, buffer, runs, pending_space->start, pending_space->end);
            placed = placed && place_overlong_token(b, buffer, runs, graphemes, start, end);
        }
        pending_space.reset();
        return placed;
    };

    std::optional<InlineTextRange> token;
    std::size_t at = 0;
    while (at < buffer.size()) {
        const std::size_t next = words.following(at);
        const std::string_view segment = buffer.substr(at, next - at);
        bool extend = false;
        if (token) {
            const std::string_view previous =
                buffer.substr(token->start, token->end - token->start);
            if (is_all_layout_space(previous) || is_all_layout_space(segment)) {
                extend = false;
            } else {
                const char32_t last = code_point_before(buffer, token->end);
                const char32_t first = decode_utf8_at(buffer, at).code_point;
                extend = last == kNoBreakSpace || first == kNoBreakSpace ||
                         last == kNarrowNoBreakSpace || first == kNarrowNoBreakSpace ||
                         is_opening_mark(last) || is_closing_mark(first);
            }
        }
        if (extend) {
            token->end = next;
        } else {
            if (token && !place_token(token->start, token->end))
                return;
            token = InlineTextRange{at, next};
        }
        at = next;
    }
    if (token && !place_token(token->start, token->end))
        return;
    if (pending_space) {
        const std::string_view space =
            buffer.substr(pending_space->start, pending_space->end - pending_space->start);
        if (append_advance(b, space) <= b.available() + kInlineFitTolerance)
            (void)place_text_range(b, buffer, runs, pending_space->start, pending_space->end);
    }
}

// The box of an atomic fragment at the layout width `width`.
uikit::Size atomic_box_size(const InlineAtomicFragment& atomic, float width,
                            const InlineFlowStyle& style, const InlineMeasure& measure) {
    if (const auto* image = std::get_if<InlineImageAtom>(&atomic.kind)) {
        // Pictures shrink to fit, never grow, with 8 px of room beside them.
        const float available = std::max(width - 8, 1.0f);
        const float scale = std::min(available / std::max(image->width, 1.0f), 1.0f);
        return {image->width * scale + 8, image->height * scale};
    }
    if (const auto* chip = std::get_if<InlineChipAtom>(&atomic.kind)) {
        const uikit::Size label = measure_text_block(chip->label, measure, 12, 16.2f);
        return {label.width + 16, label.height + 4};
    }
    const auto& swatch = std::get<InlineSwatchAtom>(atomic.kind);
    const std::string shown =
        atomic.link ? collapse_ascii_whitespace(swatch.text) : std::string(swatch.text);
    const float text_width = measure_text_block(shown, measure, style.font_size, 1).width;
    const float box_width = std::min(text_width + 16, width);
    const float inner = std::max(box_width - 16, 1.0f);
    const float limit =
        std::isfinite(inner) ? inner + kInlineFitTolerance : 1 + kInlineFitTolerance;
    const std::size_t lines = split_visual_lines(shown, measure, style.font_size, limit).size();
    const float height =
        std::max(style.font_size * style.line_height * static_cast<float>(lines), 12.0f);
    return {box_width, height};
}

// The fragments waiting for the next flush: a text (fragment index) or an atomic box.
struct PendingItem {
    std::size_t fragment;
    bool atomic;
};

struct LayoutState {
    std::span<const InlineFragment> fragments;
    const InlineFlowStyle& style;
    bool preserve_whitespace;
    const InlineMeasure& measure;
    float width;
    float line_height;
    float limit;

    std::vector<PendingItem> pending;
    std::vector<InlineLine> lines;
    float height = 0;
    bool stopped = false;
};

void flush(LayoutState& st, bool hard_break) {
    std::vector<PendingItem> pending = std::exchange(st.pending, {});
    if (st.stopped)
        return;
    auto clamp_finite = [](float v) { return std::isfinite(v) ? v : 1.0f; };
    LineBuilder b{st.measure,
                  st.style.font_size,
                  clamp_finite(std::max(st.width, 1.0f)),
                  clamp_finite(std::max(st.line_height, 1.0f)),
                  st.preserve_whitespace,
                  st.height,
                  st.limit};
    std::string buffer;
    std::vector<BufferRun> runs;
    for (const PendingItem& item : pending) {
        if (b.stopped)
            break;
        const InlineFragment& fragment = st.fragments[item.fragment];
        if (!item.atomic) {
            const std::string& text = std::get<InlineTextFragment>(fragment).text;
            if (!text.empty()) {
                runs.push_back({buffer.size(), buffer.size() + text.size(), item.fragment});
                buffer.append(text);
            }
            continue;
        }
        place_text(b, buffer, runs);
        buffer.clear();
        runs.clear();
        if (b.stopped)
            break;
        // Sized only when reached: boxes past the last visible line are never measured.
        const uikit::Size box = atomic_box_size(std::get<InlineAtomicFragment>(fragment), st.width,
                                                st.style, st.measure);
        const float w = clamp0(box.width);
        const float h = clamp0(box.height);
        if (!b.items.empty() && w > b.available() + kInlineFitTolerance)
            finish_line(b);
        if (!b.may_place())
            break;
        b.items.emplace_back(InlineAtomicPiece{item.fragment, b.x, 0, w, h});
        b.x += w;
        // Text after a box is measured afresh.
        b.line_text.clear();
        b.line_text_width = 0;
    }
    if (!b.stopped) {
        place_text(b, buffer, runs);
        finish_line(b);
    }
    if (b.lines.empty() && hard_break && !b.stopped) {
        if (st.height >= st.limit) {
            st.stopped = true;
            st.height += st.line_height;
            return;
        }
        st.lines.push_back(InlineLine{{}, st.height, 0, st.line_height});
        st.height += st.line_height;
        return;
    }
    const float total = b.next_line_y();
    for (InlineLine& line : b.lines) {
        line.y += st.height;
        for (InlinePlacedItem& item : line.items)
            std::visit([&](auto& p) { p.y += st.height; }, item);
        st.lines.push_back(std::move(line));
    }
    st.height += total;
    if (b.stopped) {
        st.stopped = true;
        st.height = std::max(st.height, b.stop_height);
    }
}

}  // namespace

std::size_t line_break_length(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n')
        return 1;
    if (c == '\xE2' && at + 2 < text.size() && text[at + 1] == '\x80' &&
        (text[at + 2] == '\xA8' || text[at + 2] == '\xA9'))
        return 3;
    return 0;
}

std::string collapse_ascii_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_space = false;
    for (const char c : text) {
        if (is_layout_space(c)) {
            if (!in_space)
                out.push_back(' ');
            in_space = true;
        } else {
            out.push_back(c);
            in_space = false;
        }
    }
    return out;
}

float measure_line_width(std::string_view text, const InlineMeasure& measure, float font_size) {
    if (text.empty())
        return 0;
    uikit::TextRun run;
    run.len = text.size();
    run.font = measure.font;
    return measure.text_system.shape_line(text, font_size, std::span(&run, 1)).width();
}

uikit::Size measure_text_block(std::string_view text, const InlineMeasure& measure, float font_size,
                               float line_height_px) {
    const std::vector<HardLine> lines = hard_lines(text, false);
    float width = 0;
    for (const HardLine& line : lines)
        width = std::max(
            width, width_of(text.substr(line.start, line.end - line.start), measure, font_size));
    return {width, line_height_px * static_cast<float>(lines.size())};
}

std::vector<InlineTextRange> split_visual_lines(std::string_view text, const InlineMeasure& measure,
                                                float font_size, float limit) {
    std::vector<InlineTextRange> out;
    TextBreaks graphemes(UBRK_CHARACTER, text);
    for (const HardLine& line : hard_lines(text, true)) {
        std::size_t visual_start = line.start;
        std::size_t at = line.start;
        while (at < line.end) {
            const std::size_t next = std::min(graphemes.following(at), line.end);
            if (at != visual_start && width_of(text.substr(visual_start, next - visual_start),
                                               measure, font_size) > limit) {
                out.push_back({visual_start, at});
                visual_start = at;
            }
            at = next;
        }
        out.push_back({visual_start, line.end});
    }
    return out;
}

std::size_t fit_grapheme_prefix(std::string_view text, const InlineMeasure& measure,
                                float font_size, float limit) {
    TextBreaks graphemes(UBRK_CHARACTER, text);
    std::size_t fitted = 0;
    while (fitted < text.size()) {
        const std::size_t next = graphemes.following(fitted);
        if (width_of(text.substr(0, next), measure, font_size) > limit)
            break;
        fitted = next;
    }
    return fitted;
}

InlineLayout layout_inline_flow(std::span<const InlineFragment> fragments,
                                const InlineFlowStyle& style, bool preserve_whitespace,
                                const InlineMeasure& measure, float available_width,
                                float max_height) {
    // NaN fails every comparison, so it lands on 1 here.
    const float width = available_width >= 1 ? available_width : 1.0f;
    LayoutState st{fragments,
                   style,
                   preserve_whitespace,
                   measure,
                   width,
                   style.font_size * style.line_height,
                   std::isnan(max_height) ? std::numeric_limits<float>::infinity() : max_height};
    bool last_was_break = false;
    for (std::size_t i = 0; i < fragments.size() && !st.stopped; ++i) {
        const InlineFragment& fragment = fragments[i];
        if (std::holds_alternative<InlineTextFragment>(fragment)) {
            st.pending.push_back({i, false});
        } else if (std::holds_alternative<InlineAtomicFragment>(fragment)) {
            st.pending.push_back({i, true});
        } else {
            flush(st, true);
        }
        last_was_break = std::holds_alternative<InlineLineBreak>(fragment);
    }
    flush(st, last_was_break);
    return InlineLayout{std::move(st.lines), width, st.height};
}

}  // namespace qm

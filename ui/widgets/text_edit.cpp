/*
 * Edits a text field's state, a UTF-8 string with a selection and an optional marked range, and
 * converts between its byte offsets and the UTF-16 offsets that callers pass in. A UTF-16 edit is
 * refused when read-only; otherwise its text is normalised, its target resolved to bytes and the
 * string spliced, and the replaced range is returned with the inserted length. Caret and selection
 * calls change only the selection, flooring offsets to code point starts. Stepping and deletion
 * move by grapheme cluster through ICU, or by code point when ICU cannot be used.
 */
#include "ui/widgets/text_edit.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "core/util/utf.h"

namespace qm::widgets {
namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 sequence, so a code point never starts on one.
constexpr bool is_continuation_byte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Code points from U+10000 up take a surrogate pair in UTF-16, the rest a single unit.
std::size_t utf16_units_of(char32_t code_point) {
    return code_point >= 0x10000 ? 2 : 1;
}

// The byte offset where the UTF-16 offset `lo16` falls, rounded down to its code point's start.
std::size_t lower_byte_for_utf16(std::string_view text, std::size_t lo16) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (units >= lo16) {
            return offset;
        }
        const Utf8Char c = decode_utf8_at(text, offset);
        units += utf16_units_of(c.code_point);
        // The offset fell between the two halves of a surrogate pair. In "a😀b", lo16 = 2 takes
        // units from 1 to 3 at the emoji, so its start, byte 1, is returned.
        if (units > lo16) {
            return offset;
        }
        offset += c.length;
    }
    return text.size();
}

// The byte offset where the UTF-16 offset `hi16` falls, rounded up to its code point's end.
std::size_t upper_byte_for_utf16(std::string_view text, std::size_t hi16) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (units >= hi16) {
            return offset;
        }
        const Utf8Char c = decode_utf8_at(text, offset);
        units += utf16_units_of(c.code_point);
        // For the same split pair the end is returned instead: "a😀b" with hi16 = 2 gives 1 + 4 =
        // byte 5. Used with the lower bound, this makes a range cover the whole character.
        if (units > hi16) {
            return offset + c.length;
        }
        offset += c.length;
    }
    return text.size();
}

// A grapheme-cluster iterator over UTF-8 text in place: UText reads the bytes where they are,
// so its indexes are our byte offsets and a step costs a few clusters, not the whole text.
class GraphemeBreaks {
public:
    // The text is not copied, so the viewed bytes must outlive this object and stay unchanged. If
    // any ICU call fails, ok_ stays false and both queries return nullopt, which sends the callers
    // to code point steps.
    explicit GraphemeBreaks(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) {
            return;
        }
        breaks_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            return;
        }
        ubrk_setUText(breaks_, utext_, &status);
        ok_ = U_SUCCESS(status);
    }
    ~GraphemeBreaks() {
        // The iterator reads through the UText, so it is closed first. Either pointer may be null
        // if the constructor stopped early.
        if (breaks_ != nullptr) {
            ubrk_close(breaks_);
        }
        if (utext_ != nullptr) {
            utext_close(utext_);
        }
    }
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    // The last boundary before `offset`, if ICU could be asked.
    std::optional<std::size_t> preceding(std::size_t offset) const {
        if (!ok_) {
            return std::nullopt;
        }
        const int32_t at = ubrk_preceding(breaks_, static_cast<int32_t>(offset));
        // UBRK_DONE is negative and must not be cast to an offset; it means nothing lies before,
        // so the start of the text is used.
        return at == UBRK_DONE ? std::optional<std::size_t>(0) : std::size_t(at);
    }
    // The first boundary after `offset`, if ICU could be asked.
    std::optional<std::size_t> following(std::size_t offset, std::size_t length) const {
        if (!ok_) {
            return std::nullopt;
        }
        const int32_t at = ubrk_following(breaks_, static_cast<int32_t>(offset));
        return at == UBRK_DONE ? length : std::size_t(at);
    }

private:
    UText* utext_ = nullptr;
    UBreakIterator* breaks_ = nullptr;
    bool ok_ = false;
};

// ICU's break iterators take 32-bit offsets; a text longer than that (far beyond any field)
// steps by code points instead.
constexpr std::size_t kMaxIcuText = 0x7fffffff;

std::size_t previous_code_point(std::string_view text, std::size_t offset) {
    return offset == 0 ? 0 : code_point_floor(text, offset - 1);
}

// Expects `offset` at the start of a code point, since the decoded length is added to it directly.
std::size_t next_code_point(std::string_view text, std::size_t offset) {
    return offset >= text.size() ? text.size() : offset + decode_utf8_at(text, offset).length;
}

ByteRange ordered_on_boundaries(std::string_view text, ByteRange range) {
    const std::size_t a = code_point_floor(text, range.start);
    const std::size_t b = code_point_floor(text, range.end);
    return {std::min(a, b), std::max(a, b)};
}

}  // namespace

// Clamps to the text and then backs up over continuation bytes. For "é" (two bytes) offset 1 gives
// 0, while 2 and anything larger give 2, because the end of the text is itself a boundary.
std::size_t code_point_floor(std::string_view text, std::size_t offset) {
    std::size_t at = std::min(offset, text.size());
    while (at > 0 && at < text.size() &&
           is_continuation_byte(static_cast<unsigned char>(text[at]))) {
        --at;
    }
    return at;
}

ByteRange utf16_range_to_utf8(std::string_view text, std::size_t a, std::size_t b) {
    const std::size_t lo16 = std::min(a, b);
    const std::size_t hi16 = std::max(a, b);
    const std::size_t lower = lower_byte_for_utf16(text, lo16);
    // A caret must stay empty. Without this case, offset 1 inside "😀" would round outwards to
    // bytes 0 to 4 and an insertion would replace the emoji.
    if (a == b) {
        return {lower, lower};
    }
    return {lower, upper_byte_for_utf16(text, hi16)};
}

// Keeps the direction of the range: a start after the end stays that way. In "é😀", bytes 6 to 2
// become units 3 to 1. Only the prefix and the span are measured, so no part of the text is
// counted twice.
Utf16Range utf8_range_to_utf16(std::string_view text, std::size_t start, std::size_t end) {
    const std::size_t s = code_point_floor(text, start);
    const std::size_t e = code_point_floor(text, end);
    if (s <= e) {
        const std::size_t s16 = utf16_length(text.substr(0, s));
        return {s16, s16 + utf16_length(text.substr(s, e - s))};
    }
    const std::size_t e16 = utf16_length(text.substr(0, e));
    return {e16 + utf16_length(text.substr(e, s - e)), e16};
}

Utf16Range utf8_range_to_utf16(std::string_view text, ByteRange range) {
    return utf8_range_to_utf16(text, range.start, range.end);
}

// Swaps byte for byte, so the length and all offsets stay the same; a CR LF pair becomes two
// spaces.
std::string flatten_line_breaks(bool single_line, std::string_view text) {
    std::string out(text);
    if (single_line) {
        // CR and LF bytes never occur inside a multi-byte UTF-8 sequence.
        std::replace(out.begin(), out.end(), '\r', ' ');
        std::replace(out.begin(), out.end(), '\n', ' ');
    }
    return out;
}

std::string normalize_inserted_text(bool single_line, std::string_view text) {
    if (is_valid_utf8(text)) {
        return flatten_line_breaks(single_line, text);
    }
    return flatten_line_breaks(single_line, to_valid_utf8(text));
}

std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset) {
    const std::size_t at = std::min(offset, text.size());
    if (at == 0) {
        return 0;
    }
    if (text.size() <= kMaxIcuText) {
        if (const auto boundary = GraphemeBreaks(text).preceding(at)) {
            // The cap keeps the result strictly before `at`, so a backward step always makes
            // progress; `at` is at least 1 here.
            return std::min(*boundary, at - 1);
        }
    }
    // From inside a code point, its own start is already the previous boundary; only from a start
    // does the step go one code point further back.
    const std::size_t floor = code_point_floor(text, at);
    return floor < at ? floor : previous_code_point(text, at);
}

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
    const std::size_t at = std::min(offset, text.size());
    if (at >= text.size()) {
        return text.size();
    }
    if (text.size() <= kMaxIcuText) {
        if (const auto boundary = GraphemeBreaks(text).following(at, text.size())) {
            // The lower limit guarantees progress, and the early return above ensures at + 1 does
            // not exceed the text size, as std::clamp requires.
            return std::clamp(*boundary, at + 1, text.size());
        }
    }
    return next_code_point(text, code_point_floor(text, at));
}

// The view points into state.text, so an edit of that text invalidates it; copy it first if it
// must survive.
std::string_view selected_text(const TextEditState& state) {
    const ByteRange r = state.selected_range;
    return std::string_view(state.text).substr(r.start, r.size());
}

void move_caret_to(TextEditState& state, std::size_t offset) {
    const std::size_t at = code_point_floor(state.text, offset);
    state.selected_range = {at, at};
    state.selection_reversed = false;
}

void select_caret_to(TextEditState& state, std::size_t offset) {
    const std::size_t at = code_point_floor(state.text, offset);
    const std::size_t anchor = state.anchor();
    // The anchor stays put while the other end moves, and the range is stored in ascending order.
    // With the anchor at 5, moving to 2 stores 2 to 5 and sets the reversed flag.
    state.selected_range = {std::min(at, anchor), std::max(at, anchor)};
    state.selection_reversed = at < anchor;
}

void select_range(TextEditState& state, ByteRange range) {
    state.selected_range = ordered_on_boundaries(state.text, range);
    state.selection_reversed = false;
}

void step_caret(TextEditState& state, EditDirection direction) {
    const bool backward = direction == EditDirection::Backward;
    // With a selection, a step only collapses it to the edge in that direction and moves no
    // further.
    if (!state.selected_range.empty()) {
        move_caret_to(state, backward ? state.selected_range.start : state.selected_range.end);
        return;
    }
    const std::size_t caret = state.caret();
    move_caret_to(state, backward ? previous_grapheme_boundary(state.text, caret)
                                  : next_grapheme_boundary(state.text, caret));
}

// Only selects what a deletion would remove; the text is left alone. An existing selection is kept
// as it is, and at the edge of the text the range stays empty.
void select_deletion_range(TextEditState& state, EditDirection direction) {
    if (!state.selected_range.empty()) {
        return;
    }
    const std::size_t caret = state.caret();
    const std::size_t to = direction == EditDirection::Backward
                               ? previous_grapheme_boundary(state.text, caret)
                               : next_grapheme_boundary(state.text, caret);
    select_range(state, {std::min(to, caret), std::max(to, caret)});
}

// An explicit range wins, then the marked text, then the selection, so new composition input
// replaces the previous composition.
ByteRange edit_target_range(const TextEditState& state, std::optional<Utf16Range> range) {
    if (range) {
        return utf16_range_to_utf8(state.text, range->start, range->end);
    }
    if (state.marked_range) {
        return ordered_on_boundaries(state.text, *state.marked_range);
    }
    return ordered_on_boundaries(state.text, state.selected_range);
}

TextReplacement replace_text_range(TextEditState& state, ByteRange range,
                                   std::string_view inserted) {
    const ByteRange r = ordered_on_boundaries(state.text, range);
    state.text.replace(r.start, r.size(), inserted);
    const std::size_t caret = code_point_floor(state.text, r.start + inserted.size());
    state.selected_range = {caret, caret};
    state.selection_reversed = false;
    state.marked_range.reset();
    // Start and end refer to the text before the edit. Replacing bytes 1 to 3 of "hello" with "X"
    // gives "hXlo", the caret at 2 and the result 1, 3, 1.
    return {r.start, r.end, inserted.size()};
}

TextReplacement replace_and_mark_text_range(TextEditState& state, ByteRange range,
                                            std::string_view inserted,
                                            std::optional<Utf16Range> selected) {
    const ByteRange r = ordered_on_boundaries(state.text, range);
    // `selected` counts UTF-16 units within the inserted text, not the whole field, hence the
    // shift by r.start below. Inserting "né" at byte 3 with units 1 to 2 selected gives bytes 1 to
    // 3, stored as 4 to 6. Without it the caret goes to the end.
    const ByteRange s = selected ? utf16_range_to_utf8(inserted, selected->start, selected->end)
                                 : ByteRange{inserted.size(), inserted.size()};
    state.text.replace(r.start, r.size(), inserted);
    state.selected_range = {r.start + s.start, r.start + s.end};
    state.selection_reversed = false;
    // An empty insertion ends the composition, so an empty marked range is never stored here.
    if (inserted.empty()) {
        state.marked_range.reset();
    } else {
        state.marked_range = ByteRange{r.start, r.start + inserted.size()};
    }
    return {r.start, r.end, inserted.size()};
}

std::optional<TextReplacement> replace_utf16_range(TextEditState& state,
                                                   std::optional<Utf16Range> range,
                                                   std::string_view new_text, bool single_line) {
    if (state.read_only) {
        return std::nullopt;
    }
    const std::string inserted = normalize_inserted_text(single_line, new_text);
    return replace_text_range(state, edit_target_range(state, range), inserted);
}

std::optional<TextReplacement> replace_and_mark_utf16_range(TextEditState& state,
                                                            std::optional<Utf16Range> range,
                                                            std::string_view new_text,
                                                            std::optional<Utf16Range> selected,
                                                            bool single_line) {
    if (state.read_only) {
        return std::nullopt;
    }
    // Normalising comes first because `selected` is resolved against the text that is really
    // inserted.
    const std::string inserted = normalize_inserted_text(single_line, new_text);
    return replace_and_mark_text_range(state, edit_target_range(state, range), inserted, selected);
}

bool commit_marked_text(TextEditState& state) {
    if (state.read_only) {
        return false;
    }
    // The marked text is already part of state.text, so committing only drops the mark. The result
    // is true even if nothing was marked.
    state.marked_range.reset();
    return true;
}

std::string text_for_utf16_range(const TextEditState& state, Utf16Range range,
                                 Utf16Range& adjusted) {
    const ByteRange r = utf16_range_to_utf8(state.text, range.start, range.end);
    // Reports the range really returned, which can be wider than the request: units 1 to 2 of "😀"
    // yield the whole emoji and an adjusted range of 0 to 2.
    adjusted = utf8_range_to_utf16(state.text, r);
    return state.text.substr(r.start, r.size());
}

Utf16Selection selected_utf16_range(const TextEditState& state) {
    return {utf8_range_to_utf16(state.text, state.selected_range), state.selection_reversed};
}

std::optional<Utf16Range> marked_utf16_range(const TextEditState& state) {
    if (!state.marked_range) {
        return std::nullopt;
    }
    return utf8_range_to_utf16(state.text, *state.marked_range);
}

}  // namespace qm::widgets

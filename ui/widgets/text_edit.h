#pragma once
// The text-editing core that every text field shares (the single-line search input, the
// multi-line input, the text prompt's field and the rich editor's text canvas): the edit state, the
// conversion of ranges between the UTF-16 offsets input methods speak and our UTF-8 byte offsets,
// the normalisation of inserted text, the two edits an input method drives (replace, and
// replace-and-mark for a composition), the caret primitives, the key steps and the common half of
// the input-method contract.
//
// Text is UTF-8; every stored position is a byte offset on a code-point boundary and at most the
// text's length. UTF-16 offsets exist only at the input-method boundary (uikit::Utf16Range).
// Nothing here fails: offsets past the text are capped, offsets inside a code point are moved to
// its boundary, reversed ranges are ordered, and a read-only state ignores edits.
//
// The edits are primitives: an owner wraps them with its own steps (counting, announcing the
// change, dropping its cached layout, redrawing). Every operation is linear in the text at most,
// so a keystroke in a 1 MiB field stays cheap.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/input_handler.h"

namespace qm::widgets {

using uikit::Utf16Range;
using uikit::Utf16Selection;

// A half-open range of UTF-8 byte offsets, start <= end.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const ByteRange&) const = default;
    bool empty() const { return start == end; }
    std::size_t size() const { return end - start; }
};

// The edit state an input embeds in its own record.
struct TextEditState {
    // The text being composed by the input method; absent when no composition is open.
    std::optional<ByteRange> marked_range;
    // The whole content, composition included; always valid UTF-8.
    std::string text;
    // The selection; an empty range is a caret.
    ByteRange selected_range;
    // The active end (the caret) is the selection's start; otherwise its end.
    bool selection_reversed = false;
    // Edits and compositions are refused.
    bool read_only = false;

    bool operator==(const TextEditState&) const = default;
    bool composing() const { return marked_range.has_value(); }
    // The active end of the selection.
    std::size_t caret() const {
        return selection_reversed ? selected_range.start : selected_range.end;
    }
    // The other end of the selection.
    std::size_t anchor() const {
        return selection_reversed ? selected_range.end : selected_range.start;
    }
};

// What an applied edit did, for the owner's after-step and for edit recording: the bytes
// `start`..`old_end` of the text before the edit became `inserted_length` bytes.
struct TextReplacement {
    std::size_t start = 0;
    std::size_t old_end = 0;
    std::size_t inserted_length = 0;

    bool operator==(const TextReplacement&) const = default;
};

// ----- Ranges and positions (pure functions over a text)

// `offset` capped at the text length and moved back to the start of its code point.
std::size_t code_point_floor(std::string_view text, std::size_t offset);
// A UTF-16 range (ends in either order) as an ordered byte range: the lower end rounds down to
// its code point's start, the upper end up to its code point's end; past the text: its length.
ByteRange utf16_range_to_utf8(std::string_view text, std::size_t a, std::size_t b);
// Byte offsets as UTF-16 offsets, in the order given; each end is capped and moved back to a
// code-point boundary first.
Utf16Range utf8_range_to_utf16(std::string_view text, std::size_t start, std::size_t end);
Utf16Range utf8_range_to_utf16(std::string_view text, ByteRange range);

// With `single_line`, every CR and every LF becomes one space (CR LF gives two); otherwise the
// text unchanged. No other character is touched.
std::string flatten_line_breaks(bool single_line, std::string_view text);
// Inserted text as an input stores it: malformed UTF-8 sequences become U+FFFD (the core's
// offsets rely on valid UTF-8), then line breaks flattened when `single_line`.
std::string normalize_inserted_text(bool single_line, std::string_view text);

// The start of the last extended grapheme cluster that begins strictly before `offset` (0 when
// none): one caret step left over an emoji sequence, a flag or a letter with its marks.
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset);
// The start of the first extended grapheme cluster that begins strictly after `offset` (the
// text length when none).
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);

// The selected bytes of the text (empty for a caret): what Copy and Cut put on the clipboard.
std::string_view selected_text(const TextEditState& state);

// ----- Caret primitives

// Collapses the selection to a caret at `offset` (capped, on a code-point boundary).
void move_caret_to(TextEditState& state, std::size_t offset);
// Moves the active end to `offset`, keeping the anchor; reversed when it lands before it.
void select_caret_to(TextEditState& state, std::size_t offset);
// Selects `range` (capped, on code-point boundaries, ordered), not reversed.
void select_range(TextEditState& state, ByteRange range);

// ----- Key steps every field shares

// Which way a caret step or a deletion goes.
enum class EditDirection : std::uint8_t { Backward, Forward };

// Left or Right without Shift: a selection collapses to its start (backward) or its end
// (forward); a caret moves one grapheme cluster.
void step_caret(TextEditState& state, EditDirection direction);
// What Backspace (backward) or Delete (forward) removes, made the selection: the selection when
// there is one, else the grapheme cluster before or after the caret (empty at that end of the
// text). The owner then replaces the selection with nothing through its own edit steps.
void select_deletion_range(TextEditState& state, EditDirection direction);

// ----- Edits

// The range an edit replaces: `range` converted against the text when given, else the marked
// range while composing, else the selection.
ByteRange edit_target_range(const TextEditState& state, std::optional<Utf16Range> range);

// Replaces bytes `range` (capped, on code-point boundaries) with `inserted` (already
// normalised by the owner): the caret goes after it, not reversed, and any composition ends.
// Ignores `read_only`: owners check it before their own before-step.
TextReplacement replace_text_range(TextEditState& state, ByteRange range,
                                   std::string_view inserted);

// Replaces bytes `range` with `inserted` and marks it as the open composition (none when
// `inserted` is empty: an empty composition ends it); selects `selected` (UTF-16, relative to
// `inserted`), or puts the caret at its end. Ignores `read_only`.
TextReplacement replace_and_mark_text_range(TextEditState& state, ByteRange range,
                                            std::string_view inserted,
                                            std::optional<Utf16Range> selected);

// The input method's commit (or a typed character): nothing when read-only; otherwise the
// target range of `range` becomes the normalised `new_text` (see replace_text_range). The
// owner's steps go around it: it may look at `state.composing()` before the call.
std::optional<TextReplacement> replace_utf16_range(TextEditState& state,
                                                   std::optional<Utf16Range> range,
                                                   std::string_view new_text, bool single_line);
// The input method's composition update: nothing when read-only; otherwise the target range
// becomes the normalised `new_text`, marked, with `selected` relative to it.
std::optional<TextReplacement> replace_and_mark_utf16_range(TextEditState& state,
                                                            std::optional<Utf16Range> range,
                                                            std::string_view new_text,
                                                            std::optional<Utf16Range> selected,
                                                            bool single_line);
// Ends the composition keeping its text; false (and nothing changes) when read-only.
bool commit_marked_text(TextEditState& state);

// ----- The common half of the input-method contract

// The text of a UTF-16 range; `adjusted` receives the range actually returned.
std::string text_for_utf16_range(const TextEditState& state, Utf16Range range,
                                 Utf16Range& adjusted);
// The selection in UTF-16 offsets with its direction (also while composing).
Utf16Selection selected_utf16_range(const TextEditState& state);
// The composition in UTF-16 offsets; none when not composing.
std::optional<Utf16Range> marked_utf16_range(const TextEditState& state);

}  // namespace qm::widgets

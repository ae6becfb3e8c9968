#pragma once
// The prompt's one-line edit field as text: its content, the caret and the composition an input
// method has open. Positions are UTF-16 code units (the unit input methods speak); the caret
// never stops inside a surrogate pair.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/input_handler.h"

namespace qm {

class PromptFieldText {
public:
    // The text with the caret at its end.
    explicit PromptFieldText(std::string_view utf8 = {});

    std::string utf8() const;
    const std::u16string& utf16() const { return text_; }
    std::size_t caret() const { return caret_; }
    const std::optional<uikit::Utf16Range>& marked() const { return marked_; }

    // Replaces `range` (else the composition, else the caret's empty range) with `text`; the
    // caret goes after it and the composition ends.
    void replace(std::optional<uikit::Utf16Range> range, std::string_view text);
    // The same, but the inserted text becomes the open composition (none when it is empty).
    void replace_and_mark(std::optional<uikit::Utf16Range> range, std::string_view text);
    void unmark() { marked_.reset(); }

    // The editing keys: one character back or forward from the caret.
    void erase_before_caret();
    void erase_after_caret();
    void move_left();
    void move_right();
    void move_home() { caret_ = 0; }
    void move_end() { caret_ = text_.size(); }

    // `range` cut to the text and moved off the inside of surrogate pairs.
    uikit::Utf16Range clamp(uikit::Utf16Range range) const;

private:
    std::size_t boundary_at_or_before(std::size_t index) const;
    uikit::Utf16Range target_range(std::optional<uikit::Utf16Range> range) const;

    std::u16string text_;
    std::size_t caret_ = 0;
    std::optional<uikit::Utf16Range> marked_;
};

}  // namespace qm

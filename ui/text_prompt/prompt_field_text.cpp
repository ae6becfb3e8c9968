/*
 * Edits UTF-16 text around one caret and one optional composition range. Both replacing methods
 * find their target through target_range, splice the text and put the caret behind it; moves and
 * erasures step over a surrogate pair as a whole. Each edit drops or renews the composition,
 * because its offsets refer to the text before the edit.
 */
#include "ui/text_prompt/prompt_field_text.h"

#include <algorithm>

#include "core/util/utf.h"

namespace qm {

PromptFieldText::PromptFieldText(std::string_view utf8)
    : text_(to_utf16(utf8)), caret_(text_.size()) {}

std::string PromptFieldText::utf8() const {
    return to_utf8(text_);
}

// In the three units of "a😀", index 2 lies inside the pair and becomes 1, and index 9 is cut to 3.
std::size_t PromptFieldText::boundary_at_or_before(std::size_t index) const {
    index = std::min(index, text_.size());
    if (index > 0 && index < text_.size() && is_low_surrogate(text_[index]) &&
        is_high_surrogate(text_[index - 1])) {
        --index;
    }
    return index;
}

uikit::Utf16Range PromptFieldText::clamp(uikit::Utf16Range range) const {
    const std::size_t start = boundary_at_or_before(range.start);
    // A reversed range such as {5, 2} becomes the empty {5, 5}, so the length end - start cannot
    // wrap around.
    const std::size_t end = std::max(start, boundary_at_or_before(range.end));
    return {start, end};
}

uikit::Utf16Range PromptFieldText::target_range(std::optional<uikit::Utf16Range> range) const {
    if (range) {
        return clamp(*range);
    }
    if (marked_) {
        return clamp(*marked_);
    }
    return {caret_, caret_};
}

void PromptFieldText::replace(std::optional<uikit::Utf16Range> range, std::string_view text) {
    const uikit::Utf16Range target = target_range(range);
    const std::u16string inserted = to_utf16(text);
    text_.replace(target.start, target.end - target.start, inserted);
    caret_ = target.start + inserted.size();
    marked_.reset();
}

void PromptFieldText::replace_and_mark(std::optional<uikit::Utf16Range> range,
                                       std::string_view text) {
    // Without a range the target is the previous composition, so "n" followed by "ni" gives "ni"
    // and not "nni".
    const uikit::Utf16Range target = target_range(range);
    const std::u16string inserted = to_utf16(text);
    text_.replace(target.start, target.end - target.start, inserted);
    caret_ = target.start + inserted.size();
    marked_ = inserted.empty()
                  ? std::nullopt
                  : std::optional(uikit::Utf16Range{target.start, target.start + inserted.size()});
}

void PromptFieldText::move_left() {
    if (caret_ > 0) {
        caret_ = boundary_at_or_before(caret_ - 1);
    }
}

void PromptFieldText::move_right() {
    if (caret_ < text_.size()) {
        const bool pair = is_high_surrogate(text_[caret_]) && caret_ + 1 < text_.size() &&
                          is_low_surrogate(text_[caret_ + 1]);
        caret_ += pair ? 2 : 1;
    }
}

void PromptFieldText::erase_before_caret() {
    // move_left changes the caret, so the old position is kept as the end of the erased span; at 0
    // the span is empty.
    const std::size_t end = caret_;
    move_left();
    text_.erase(caret_, end - caret_);
    marked_.reset();
}

void PromptFieldText::erase_after_caret() {
    const std::size_t start = caret_;
    move_right();
    text_.erase(start, caret_ - start);
    caret_ = start;
    marked_.reset();
}

}  // namespace qm

/*
 * Combines text styles field by field: one function applies a partial style to a complete one, the
 * other folds two partial styles into one. Merging first and refining once gives the same result
 * as refining twice in that order. Both list the fields by hand, so a new text field needs a line
 * in each.
 */
#include "uikit/style.h"

namespace qm::uikit {
namespace {

// Sets `target` from `source` when the refinement names that field.
template <class T, class U>
void refine(T& target, const std::optional<U>& source) {
    // Only the outer optional is tested. For background, underline, strikethrough and line_clamp
    // the value is itself an optional, so a set but empty one clears what the base had.
    if (source)
        target = *source;
}

template <class T>
void merge(std::optional<T>& target, const std::optional<T>& later) {
    // Copies the whole optional, so a later "set to none" survives the merge and still clears the
    // field when refined.
    if (later)
        target = later;
}

}  // namespace

TextStyle refine_text_style(const TextStyle& base, const TextStyleRefinement& refinement) {
    TextStyle style = base;
    refine(style.font.family, refinement.font_family);
    refine(style.font.weight, refinement.font_weight);
    refine(style.font.style, refinement.font_style);
    refine(style.font_size, refinement.font_size);
    // Stays a factor or length rather than pixels: an inherited factor of 1.3 gives 20.8 px at
    // size 16 and 26 px once the size is refined to 20.
    refine(style.line_height, refinement.line_height);
    refine(style.color, refinement.color);
    refine(style.background, refinement.background);
    refine(style.underline, refinement.underline);
    refine(style.strikethrough, refinement.strikethrough);
    refine(style.align, refinement.align);
    refine(style.white_space, refinement.white_space);
    refine(style.overflow, refinement.overflow);
    refine(style.line_clamp, refinement.line_clamp);
    return style;
}

TextStyleRefinement merge_text_refinements(TextStyleRefinement refinement,
                                           const TextStyleRefinement& later) {
    merge(refinement.font_family, later.font_family);
    merge(refinement.font_weight, later.font_weight);
    merge(refinement.font_style, later.font_style);
    merge(refinement.font_size, later.font_size);
    merge(refinement.line_height, later.line_height);
    merge(refinement.color, later.color);
    merge(refinement.background, later.background);
    merge(refinement.underline, later.underline);
    merge(refinement.strikethrough, later.strikethrough);
    merge(refinement.align, later.align);
    merge(refinement.white_space, later.white_space);
    merge(refinement.overflow, later.overflow);
    merge(refinement.line_clamp, later.line_clamp);
    return refinement;
}

}  // namespace qm::uikit

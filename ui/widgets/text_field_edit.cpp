#include "ui/widgets/text_field_edit.h"

#include <utility>

namespace qm::widgets {

namespace {

// The bytes new_start..new_end of the current text, when they are a valid range of it.
std::optional<std::string> region_text(const TextEditState& state, const PendingRegion& region) {
    const std::string& text = state.text;
    if (region.new_start > region.new_end || region.new_end > text.size() ||
        code_point_floor(text, region.new_start) != region.new_start ||
        code_point_floor(text, region.new_end) != region.new_end)
        return std::nullopt;
    return text.substr(region.new_start, region.new_end - region.new_start);
}

std::optional<TextFieldEdit> close_region(TextEditReporting& reporting,
                                          const TextEditState& state) {
    if (!reporting.composition)
        return std::nullopt;
    const PendingRegion region = *std::exchange(reporting.composition, std::nullopt);
    reporting.pending_kind = EditKind::Typing;
    if (!reporting.enabled)
        return std::nullopt;
    std::optional<std::string> inserted = region_text(state, region);
    if (!inserted)
        return std::nullopt;
    if (region.old_start == region.old_end && inserted->empty())
        return std::nullopt;
    return TextFieldEdit{region.old_start,
                         region.old_end,
                         std::move(*inserted),
                         EditKind::Composition,
                         reporting.selection_before_composition,
                         reporting.reversed_before_composition,
                         state.selected_range,
                         state.selection_reversed};
}

}  // namespace

std::optional<TextFieldEdit> report_replacement(TextEditReporting& reporting,
                                                const TextEditState& state,
                                                const TextReplacement& applied,
                                                SelectionBefore before, bool was_composing) {
    if (was_composing && reporting.composition) {
        reporting.composition = extend_pending_region(
            *reporting.composition, {applied.start, applied.old_end}, applied.inserted_length);
        return close_region(reporting, state);
    }
    reporting.composition.reset();
    EditKind kind = std::exchange(reporting.pending_kind, EditKind::Typing);
    if (!reporting.enabled)
        return std::nullopt;
    if (applied.start == applied.old_end && applied.inserted_length == 0)
        return std::nullopt;
    if (kind == EditKind::Typing && applied.inserted_length == 0)
        kind = EditKind::Deletion;
    return TextFieldEdit{applied.start,
                         applied.old_end,
                         state.text.substr(applied.start, applied.inserted_length),
                         kind,
                         before.range,
                         before.reversed,
                         state.selected_range,
                         state.selection_reversed};
}

std::optional<TextFieldEdit> report_composition_update(TextEditReporting& reporting,
                                                       const TextEditState& state,
                                                       const TextReplacement& applied,
                                                       SelectionBefore before) {
    if (reporting.composition) {
        reporting.composition = extend_pending_region(
            *reporting.composition, {applied.start, applied.old_end}, applied.inserted_length);
    } else {
        reporting.composition = PendingRegion{applied.start, applied.old_end, applied.start,
                                              applied.start + applied.inserted_length};
        reporting.selection_before_composition = before.range;
        reporting.reversed_before_composition = before.reversed;
    }
    if (state.composing())
        return std::nullopt;
    return close_region(reporting, state);
}

std::optional<TextFieldEdit> report_composition_end(TextEditReporting& reporting,
                                                    const TextEditState& state) {
    return close_region(reporting, state);
}

}  // namespace qm::widgets

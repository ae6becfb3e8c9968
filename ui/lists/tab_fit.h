#pragma once
// Which tabs of a bar fit its width: the rule the history window's category bar and the
// category editor's preview of it share.

#include <vector>

namespace qm {

// One visibility flag per tab (widths in display order) for a bar `available` px wide with
// `gap` between tabs. Pinned tabs always show and take (width + gap) each first (a missing flag
// counts as not pinned); then the other tabs in order, each while the used width plus its own
// width stays within `available` (it then takes width + gap), until the first that does not
// fit: no later tab shows, even one that would fit.
std::vector<bool> fit_category_tabs(const std::vector<float>& widths,
                                    const std::vector<bool>& pinned, float available, float gap);

}  // namespace qm

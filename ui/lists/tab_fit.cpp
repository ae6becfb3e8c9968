/*
 * Pinned tabs take their width first, then the others are shown in order until one does not fit.
 */
#include "ui/lists/tab_fit.h"

#include <cstddef>

namespace qm {

std::vector<bool> fit_category_tabs(const std::vector<float>& widths,
                                    const std::vector<bool>& pinned, float available, float gap) {
    std::vector<bool> visible(widths.size(), false);
    float used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i < pinned.size() && pinned[i]) {
            visible[i] = true;
            used += widths[i] + gap;
        }
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (visible[i])
            continue;
        // With 45 used and 100 available, a tab 50 wide fits at 95 and leaves 100 used, its gap
        // included.
        if (used + widths[i] > available)
            break;
        visible[i] = true;
        used += widths[i] + gap;
    }
    return visible;
}

}  // namespace qm

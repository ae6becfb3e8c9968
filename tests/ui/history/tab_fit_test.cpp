#include "ui/lists/tab_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

struct TabFitCase {
    std::string name;
    std::vector<float> widths;
    std::vector<bool> pinned;
    float available;
    float gap;
    std::vector<bool> visible;
};

TEST(FitCategoryTabs, PinnedFirstThenStrictlyInOrderUntilTheFirstMisfit) {
    const std::vector<TabFitCase> cases = {
        {"nothing", {}, {}, 100, 2, {}},
        // The second does not fit, so the third stays hidden although it would.
        {"first misfit ends the visit", {60, 200, 40}, {}, 250, 2, {true, false, false}},
        // A pinned tab late in the list takes its width first.
        {"late pinned tab reserves first",
         {60, 60, 300},
         {false, false, true},
         250,
         2,
         {false, false, true}},
        {"all fit around a pinned tab",
         {60, 60, 100},
         {false, false, true},
         250,
         2,
         {true, true, true}},
        // used + width == available still fits; the gap after the last tab is not needed.
        {"exact fit", {50, 48}, {}, 100, 2, {true, true}},
        {"one px short", {50, 49}, {}, 100, 2, {true, false}},
        // Pinned tabs show even when they alone overflow; then nothing else fits.
        {"pinned beyond the width", {10, 300}, {false, true}, 100, 2, {false, true}},
        // Missing flags count as not pinned; extra flags are ignored.
        {"short flag list", {30, 30, 30}, {true}, 64, 2, {true, true, false}},
        {"long flag list", {30}, {false, false, true}, 100, 2, {true}},
        {"zero width bar", {10}, {}, 0, 2, {false}},
        {"zero width tab fits a zero bar", {0, 10}, {}, 0, 0, {true, false}},
    };
    for (const TabFitCase& c : cases)
        EXPECT_EQ(fit_category_tabs(c.widths, c.pinned, c.available, c.gap), c.visible) << c.name;
}

}  // namespace
}  // namespace qm

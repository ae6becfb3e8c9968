// The category bar preview's fitting: which chips show for the editor's width and selection,
// and how wide a chip may be.

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ui/filters/category_bar_preview.h"

namespace qm {
namespace {

TEST(PreviewVisibility, FitsAgainstTheWidthLessTheOverflowButton) {
    struct Case {
        std::string_view name;
        std::vector<float> widths;
        std::optional<std::size_t> selected;
        float editor_width;
        std::vector<bool> visible;
    };
    const std::vector<Case> cases{
        {"no rows", {}, std::nullopt, 400, {}},
        // available 376: 100 + 3 + 100 + 3 + 170 = 376.
        {"exact fit shows all", {100, 100, 170}, std::nullopt, 400, {true, true, true}},
        // one more pixel: fit against 376 - 33 = 343; 100 + 3 + 100 = 203, then 170 > 140.
        {"one pixel over", {100, 100, 171}, std::nullopt, 400, {true, true, false}},
        {"a long first name stops the visit",
         {400, 40, 40},
         std::nullopt,
         400,
         {false, false, false}},
        // The selected last row is pinned (173 used), then rows from the start while they fit:
        // 173 + 100 = 273 <= 343, then 273 + 3 + 100 = 376 > 343.
        {"the selection is kept visible",
         {100, 100, 100, 170},
         std::size_t{3},
         400,
         {true, false, false, true}},
        // Narrow: available is at least 48, then 15 for the fit.
        {"narrow editor", {30, 40}, std::nullopt, 60, {false, false}},
        {"narrow editor, small first chip", {15, 40}, std::nullopt, 60, {true, false}},
        {"narrow editor fits 48", {30, 15}, std::nullopt, 50, {true, true}},
        {"a selection that names no row", {300, 300}, std::size_t{9}, 400, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview_visibility_for_widths(c.widths, c.selected, c.editor_width), c.visible);
    }
}

TEST(PreviewChipMaxWidth, ReservesTheOverflowButtonOnlyWhenARowIsHidden) {
    struct Case {
        float width;
        bool hidden;
        float max;
    };
    for (const Case& c : {Case{400, false, 376}, Case{400, true, 343}, Case{50, false, 32},
                          Case{80, true, 32}, Case{89, true, 32}, Case{90, true, 33}}) {
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(preview_chip_max_width(c.width, c.hidden), c.max);
    }
}

}  // namespace
}  // namespace qm

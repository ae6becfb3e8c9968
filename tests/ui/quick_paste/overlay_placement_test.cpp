// Where the overlay's panels ended up in a frame: the regions recorded while painting, the
// cluster they form inside the viewport, the preview's offset beside the active row, the
// rounded measurement and its comparison, the visibility key and the "placementReady" request.
#include "ui/quick_paste/overlay_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qm {
namespace {

using uikit::Bounds;

// Both are used as coordinates and sizes. A check such as "width <= 0" lets NaN and positive
// infinity through, so these values need a test of finiteness.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Bounds rect(float x, float y, float w, float h) {
    return Bounds{{x, y}, {w, h}};
}

// A frame of a visible state with the list panel only, in an 800 × 600 viewport at 1.5.
OverlayLayoutBounds list_frame(Bounds list = rect(20, 30, 300, 400)) {
    // The two flags for a shown preview and a shown action bar keep their defaults. The measuring
    // tests rely on this: with this frame the list panel alone makes up the cluster.
    OverlayLayoutBounds bounds;
    bounds.list_panel = list;
    bounds.session_revision = 4;
    bounds.state_revision = 9;
    // In decimal this is 71303169, the number that appears as "sourceHwnd" in the request text
    // further down.
    bounds.source_window = 0x4400001;
    bounds.viewport_width = 800;
    bounds.viewport_height = 600;
    bounds.device_pixel_ratio = 1.5;
    return bounds;
}

TEST(OverlayRegionBounds, AcceptsOnlyFiniteRectanglesWithASize) {
    // The region is passed as a number: 0 is the list panel, 1 the active row, 2 the action bar,
    // and other values fall to the preview panel.
    OverlayLayoutBounds bounds;
    record_overlay_region_bounds(bounds, 0, rect(1, 2, 3, 4));
    record_overlay_region_bounds(bounds, 0, rect(5, 6, 7, 8));  // the second report wins
    record_overlay_region_bounds(bounds, 1, rect(0, 0, 10, 10));
    record_overlay_region_bounds(bounds, 2, rect(0, 0, 20, 20));
    record_overlay_region_bounds(bounds, 7, rect(0, 0, 30, 30));  // any other number: preview
    EXPECT_EQ(bounds.list_panel, rect(5, 6, 7, 8));
    EXPECT_EQ(bounds.active_row, rect(0, 0, 10, 10));
    EXPECT_EQ(bounds.action_bar, rect(0, 0, 20, 20));
    EXPECT_EQ(bounds.preview_panel, rect(0, 0, 30, 30));

    // A zero width, a negative height, and NaN or infinity in the origin or the size: each must be
    // refused for all four regions.
    for (const Bounds& rejected : {rect(0, 0, 0, 5), rect(0, 0, 5, -1), rect(kNaN, 0, 5, 5),
                                   rect(0, kInf, 5, 5), rect(0, 0, kInf, 5), rect(0, 0, 5, kNaN)}) {
        // A refused rectangle keeps the region's earlier value instead of clearing it, which is
        // why the whole struct is compared with a copy taken before.
        OverlayLayoutBounds before = bounds;
        for (std::uint8_t region = 0; region < 4; ++region) {
            record_overlay_region_bounds(bounds, region, rejected);
        }
        EXPECT_EQ(bounds, before);
    }
    // With nothing recorded before, a refused rectangle leaves the region without a value, so
    // later steps can tell "not reported" from a rectangle.
    OverlayLayoutBounds empty;
    record_overlay_region_bounds(empty, 1, rect(0, 0, 0, 0));
    EXPECT_FALSE(empty.active_row.has_value());
}

TEST(OverlayCluster, UnionOfTheUsableRegionsClippedToTheViewport) {
    const uikit::Size viewport{800, 600};
    OverlayLayoutBounds bounds = list_frame();
    bounds.preview_panel = rect(330, 60, 250, 200);
    bounds.action_bar = rect(330, 270, 250, 40);

    // Without the preview only the list panel counts.
    EXPECT_EQ(compute_cluster_bounds(bounds, false, true, viewport), rect(20, 30, 300, 400));
    // The first flag stands for the preview, the second for the action bar. The list spans x 20 to
    // 320 and the preview 330 to 580, so the union is 560 wide; the list's y 30 to 430 already
    // covers the preview. The bar lies inside that union, hence the same result below.
    EXPECT_EQ(compute_cluster_bounds(bounds, true, false, viewport), rect(20, 30, 560, 400));
    EXPECT_EQ(compute_cluster_bounds(bounds, true, true, viewport), rect(20, 30, 560, 400));

    // The panels themselves, for shaping the window to them: the bar and the card stay apart.
    EXPECT_EQ(cluster_part_bounds(bounds, true, true, viewport),
              (std::vector<uikit::Bounds>{rect(20, 30, 300, 400), bounds.preview_panel.value(),
                                          rect(330, 270, 250, 40)}));
    EXPECT_EQ(cluster_part_bounds(bounds, false, true, viewport),
              (std::vector<uikit::Bounds>{rect(20, 30, 300, 400)}));

    // The list panel partly outside is clipped before the union.
    OverlayLayoutBounds partly = list_frame(rect(-50, 500, 300, 400));
    // The list spans x -50 to 250 and y 500 to 900. Cut to 800 × 600, x 0 to 250 and y 500 to 600
    // remain, which is 250 × 100.
    EXPECT_EQ(compute_cluster_bounds(partly, false, false, viewport), rect(0, 500, 250, 100));
    // A panel entirely outside does not count.
    partly.preview_panel = rect(900, 0, 100, 100);
    // The preview starts at x 900, right of the 800 px viewport. It is left out of the union, and
    // the remaining list still gives a result.
    EXPECT_EQ(compute_cluster_bounds(partly, true, false, viewport), rect(0, 500, 250, 100));
    EXPECT_EQ(cluster_part_bounds(partly, true, false, viewport),
              (std::vector<uikit::Bounds>{rect(0, 500, 250, 100)}));
    // The list now ends at x -100 and the preview is still outside, so no visible part remains.
    // The cluster is then absent, not an empty rectangle, and the part list is empty.
    partly.list_panel = rect(-400, 0, 300, 100);
    EXPECT_EQ(compute_cluster_bounds(partly, true, false, viewport), std::nullopt);
    EXPECT_EQ(cluster_part_bounds(partly, true, false, viewport), std::vector<uikit::Bounds>{});

    // Missing rects the flags call for give nothing.
    OverlayLayoutBounds no_bar = bounds;
    // A region that was never reported differs from one outside the viewport: the outside one is
    // skipped, while a missing one that the flags ask for voids the whole cluster.
    no_bar.action_bar.reset();
    EXPECT_EQ(compute_cluster_bounds(no_bar, true, true, viewport), std::nullopt);
    // The same missing bar does no harm once the preview flag is off, because the bar is then not
    // consulted.
    EXPECT_EQ(compute_cluster_bounds(no_bar, false, true, viewport), rect(20, 30, 300, 400));
    OverlayLayoutBounds no_preview = bounds;
    no_preview.preview_panel.reset();
    EXPECT_EQ(compute_cluster_bounds(no_preview, true, false, viewport), std::nullopt);
    OverlayLayoutBounds no_list = bounds;
    no_list.list_panel.reset();
    EXPECT_EQ(compute_cluster_bounds(no_list, true, true, viewport), std::nullopt);

    // A viewport that is zero, negative or not finite in either direction gives no cluster, even
    // with a good list panel.
    for (const uikit::Size bad : {uikit::Size{0, 600}, uikit::Size{800, -1}, uikit::Size{kNaN, 600},
                                  uikit::Size{800, kInf}}) {
        EXPECT_EQ(compute_cluster_bounds(bounds, false, false, bad), std::nullopt);
    }
}

TEST(OverlayPreviewOffset, CentresTheStackOnTheActiveRowWithinTheList) {
    // An 8-row list of 44 px rows starting at y 30.
    OverlayLayoutBounds bounds = list_frame(rect(20, 30, 300, 352));
    bounds.preview_panel = rect(330, 0, 250, 100);
    // Moves the active row in the shared bounds and measures again. The bounds are captured by
    // reference, so the row of the last call stays set afterwards.
    const auto at_row = [&bounds](int index) {
        bounds.active_row = rect(20, 30 + 44.0F * static_cast<float>(index), 300, 44);
        return compute_preview_offset(bounds, false);
    };
    // Row 0 has its centre 22 px below the list's top. Half of the 100 px preview taken off gives
    // -28, which is held at 0 so the preview does not rise above the list.
    EXPECT_EQ(at_row(0), 0.0F);
    // Row 7 is centred at 330, which would put the preview at 280. The limit is the list height
    // less the preview height, 252, so their bottom edges line up.
    EXPECT_EQ(at_row(7), 352.0F - 100.0F);
    // Row 4 needs no limit: 176 + 22 - 50 = 148. Offsets count from the list's top, so the list's
    // own y of 30 does not appear.
    EXPECT_EQ(at_row(4), 4 * 44.0F + 22 - 50);

    // With the action bar the stack spans preview and bar.
    bounds.action_bar = rect(330, 110, 250, 40);  // stack 0..150
    bounds.active_row = rect(20, 30 + 44.0F * 4, 300, 44);
    // The bar ends at y 150, so half the stack is 75 and the offset is 176 + 22 - 75 = 123.
    // Without the flag the bar's rectangle is ignored, although it is present.
    EXPECT_EQ(compute_preview_offset(bounds, true), 4 * 44.0F + 22 - 75);
    EXPECT_EQ(compute_preview_offset(bounds, false), 4 * 44.0F + 22 - 50);

    // A stack taller than the list sits at 0.
    bounds.preview_panel = rect(330, 0, 250, 500);
    // The lower limit would be 352 - 500 = -148 here. Zero has to win over it, or the stack would
    // start above the list.
    EXPECT_EQ(compute_preview_offset(bounds, false), 0.0F);

    // The bar is required when its flag is set; the active row and the preview are required either
    // way. A missing one gives no offset rather than 0, which would be a valid position.
    OverlayLayoutBounds missing = bounds;
    missing.action_bar.reset();
    EXPECT_EQ(compute_preview_offset(missing, true), std::nullopt);
    missing = bounds;
    missing.active_row.reset();
    EXPECT_EQ(compute_preview_offset(missing, false), std::nullopt);
    missing = bounds;
    missing.preview_panel.reset();
    EXPECT_EQ(compute_preview_offset(missing, false), std::nullopt);
}

TEST(OverlayMeasurement, RoundsHalvesAwayFromZeroAndCopiesTheFrame) {
    // The halves tell the rounding rules apart: 10.5 becomes 11 and 300.5 becomes 301, where
    // rounding to even would give 10 and 300. Position and size are rounded separately; a width
    // taken from rounded edges would be 311 - 11 = 300.
    const auto measured = measure_overlay_placement(list_frame(rect(10.5F, 20.25F, 300.5F, 99.5F)));
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(*measured, (PlacementMeasurement{.cluster_left = 11,
                                               .cluster_top = 20,
                                               .cluster_width = 301,
                                               .cluster_height = 100,
                                               .session_revision = 4,
                                               .state_revision = 9,
                                               .source_window = 0x4400001,
                                               .viewport_width = 800,
                                               .viewport_height = 600,
                                               .device_pixel_ratio = 1.5}));

    // Cluster x 10.4 and 10.6 differ once rounded.
    const auto a = measure_overlay_placement(list_frame(rect(10.4F, 0, 100, 100)));
    const auto b = measure_overlay_placement(list_frame(rect(10.6F, 0, 100, 100)));
    // Although 10.3 and 10.4 are different floats, both round to 10, so these placements count as
    // equal and a shift below a pixel is no change.
    const auto c = measure_overlay_placement(list_frame(rect(10.3F, 0, 100, 100)));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->cluster_left, 10);
    EXPECT_EQ(b->cluster_left, 11);
    EXPECT_FALSE(overlay_placement_equals(*a, *b));
    EXPECT_TRUE(overlay_placement_equals(*a, *c));

    OverlayLayoutBounds fractional = list_frame();
    // The viewport is rounded by the same rule as the cluster, so 799.5 becomes 800.
    fractional.viewport_width = 799.5F;
    EXPECT_EQ(measure_overlay_placement(fractional)->viewport_width, 800);

    // A ratio must be finite and above zero. The measurement and the request are checked side by
    // side, because both have to refuse the same frames.
    for (const double ratio : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        OverlayLayoutBounds bad = list_frame();
        bad.device_pixel_ratio = ratio;
        EXPECT_EQ(measure_overlay_placement(bad), std::nullopt) << ratio;
        EXPECT_EQ(build_placement_ready_request(bad), std::nullopt) << ratio;
    }
    OverlayLayoutBounds no_viewport = list_frame();
    no_viewport.viewport_height = 0;
    EXPECT_EQ(measure_overlay_placement(no_viewport), std::nullopt);
    // The frame's own flags choose the regions: a preview without its rect measures nothing.
    OverlayLayoutBounds preview_missing = list_frame();
    preview_missing.preview_shown = true;
    EXPECT_EQ(measure_overlay_placement(preview_missing), std::nullopt);
    EXPECT_EQ(build_placement_ready_request(preview_missing), std::nullopt);
}

TEST(OverlayMeasurement, EqualityComparesEveryField) {
    // The optional is read without a check, which relies on the default frame being measurable.
    const PlacementMeasurement base = *measure_overlay_placement(list_frame());
    EXPECT_TRUE(overlay_placement_equals(base, base));
    PlacementMeasurement zero = base;
    // Zero and negative zero differ in their bits but compare equal as numbers, so the ratio must
    // not be compared byte by byte.
    zero.device_pixel_ratio = 0.0;
    PlacementMeasurement negative_zero = base;
    negative_zero.device_pixel_ratio = -0.0;
    EXPECT_TRUE(overlay_placement_equals(zero, negative_zero));

    // Every call starts from a fresh copy of the base, so a change made for one field cannot carry
    // over and make the next check pass.
    const auto differs = [&base](auto change) {
        PlacementMeasurement other = base;
        change(other);
        return !overlay_placement_equals(base, other);
    };
    EXPECT_TRUE(differs([](PlacementMeasurement& m) { m.cluster_top += 1; }));
    EXPECT_TRUE(differs([](PlacementMeasurement& m) { m.cluster_height += 1; }));
    EXPECT_TRUE(differs([](PlacementMeasurement& m) { m.state_revision += 1; }));
    EXPECT_TRUE(differs([](PlacementMeasurement& m) { m.source_window += 1; }));
    EXPECT_TRUE(differs([](PlacementMeasurement& m) { m.viewport_height += 1; }));
    EXPECT_TRUE(differs([](PlacementMeasurement& m) { m.device_pixel_ratio = 1.25; }));
}

TEST(OverlayVisibilityKey, VisibleWithRevisionsAboveZeroInAWindow) {
    const Json visible{{"visible", true}, {"sessionRevision", 4}, {"stateRevision", 9}};
    // The key holds the session revision, the state revision and the window, in that order. A
    // window of 0 means there is none and gives no key.
    EXPECT_EQ(overlay_visibility_key(visible, 77), (OverlayVisibilityKey{4, 9, 77}));
    EXPECT_EQ(overlay_visibility_key(visible, 0), std::nullopt);

    const struct {
        const char* name;
        Json state;
    } refused[] = {
        {"hidden", Json{{"visible", false}, {"sessionRevision", 4}, {"stateRevision", 9}}},
        {"visible as a string",
         Json{{"visible", "true"}, {"sessionRevision", 4}, {"stateRevision", 9}}},
        {"session revision 0",
         Json{{"visible", true}, {"sessionRevision", 0}, {"stateRevision", 9}}},
        {"negative state revision",
         Json{{"visible", true}, {"sessionRevision", 4}, {"stateRevision", -9}}},
        {"fractional revision",
         Json{{"visible", true}, {"sessionRevision", 4.5}, {"stateRevision", 9}}},
        {"revision missing", Json{{"visible", true}, {"sessionRevision", 4}}},
        {"not an object", Json::array()},
    };
    // Types are taken strictly: the string "true" is not a boolean, and 4.5 is refused rather than
    // cut to 4. A state that is not an object is refused as well, not read as if it had no fields.
    for (const auto& c : refused) {
        EXPECT_EQ(overlay_visibility_key(c.state, 77), std::nullopt) << c.name;
    }
}

TEST(OverlayPlacementRequest, CarriesTheUnroundedClusterInOrder) {
    // The list spans y -20 to 380 and is cut at 0, giving a top of 0 and a height of 380. It
    // starts at x 10.25 and the preview ends at 520, so the width is 509.75. All fractions here
    // are exact in binary, so the printed numbers have no rounding tail.
    OverlayLayoutBounds bounds = list_frame(rect(10.25F, -20, 300.5F, 400));
    bounds.preview_shown = true;
    bounds.action_bar_shown = true;
    bounds.preview_panel = rect(320, 10, 200, 100);
    bounds.action_bar = rect(320, 120, 200, 30.75F);
    bounds.viewport_width = 799.5F;
    const auto request = build_placement_ready_request(bounds);
    ASSERT_TRUE(request.has_value());
    // The text is compared, not the parsed object, so the order of the keys and the form of the
    // numbers count too: whole lengths keep their ".0", while revisions and the window are printed
    // as integers.
    EXPECT_EQ(request->dump(),
              R"({"action":"placementReady","stateRevision":9,"sessionRevision":4,)"
              R"("sourceHwnd":71303169,"clusterLeft":10.25,"clusterTop":0.0,)"
              R"("clusterWidth":509.75,"clusterHeight":380.0,"viewportWidth":799.5,)"
              R"("viewportHeight":600.0,"devicePixelRatio":1.5})");

    OverlayLayoutBounds nothing = list_frame();
    nothing.list_panel.reset();
    EXPECT_EQ(build_placement_ready_request(nothing), std::nullopt);
}

}  // namespace
}  // namespace qm

// The overlay's state application: which state starts a presentation, what a new active row
// resets, the top row the list scrolls to, when the placement acknowledgement goes, the host's
// hide request, the theme swap and which cached row contents survive a new state.
#include "ui/quick_paste/quick_paste_overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "core/host/host_handle.h"
#include "tests/ui/quick_paste/overlay_test_host.h"
#include "ui/content/row_content_cache.h"
#include "ui/quick_paste/overlay_rows.h"
#include "uikit/native_window.h"

namespace qm::test {
namespace {

// Drives an overlay through successive JSON states and checks which of its fields are kept, reset
// or replaced. A test applies a base state, plants values by hand through on_overlay, applies the
// next state or calls a handler, then reads the fields back with overlay(). The planting has to
// follow the base state, because the start of a presentation clears values such as the animations
// and the placement. The arguments of overlay_state are the row count, the active index, the
// session, the state revision and the visibility, and its rows are keyed r0, r1 and so on.
class QuickPasteOverlayState : public ::testing::Test, protected OverlayTestHost {
protected:
    // A cached entry for the row, stored under the cache's current owner.
    void cache_row(const std::string& key) {
        // An ASSERT that fails in here leaves only the lambda, so the calling test still runs on,
        // just without the cached row.
        on_overlay([&](QuickPasteOverlay& o, uikit::Window&, auto&) {
            auto& cache = o.content_cache;
            // The row passes through both steps of the cache: the request hands out a job, and the
            // store below takes that job back with the result. The owner is read at the time of
            // the call, so a row cached after a generation change belongs to the new generation.
            auto job = request_row_content_build(cache, cache.owner(), key, ItemContentModel{}, 0,
                                                 overlay_palette(o).text);
            ASSERT_TRUE(job.has_value());
            ASSERT_TRUE(store_built_row_content(cache, *job, {}, true));
        });
    }
    // Keys come in the order of the cache's entries, and the tests compare whole vectors, so both
    // the order and the set of keys must match.
    std::vector<std::string> cached_keys() {
        std::vector<std::string> keys;
        for (const RowContentEntry& entry : overlay().content_cache.entries()) {
            keys.push_back(entry.key);
        }
        return keys;
    }
    // Plants both placement fields directly, without a measurement having run. The tests look only
    // at whether the fields hold a value, so the width of 10 has no meaning of its own.
    void acknowledge() {
        on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
            o.acknowledged_placement = PlacementMeasurement{.cluster_width = 10};
            o.pending_measurement = OverlayLayoutBounds{};
        });
    }
    std::size_t top_row() { return overlay().list_state.logical_scroll_top().item_ix; }
};

TEST_F(QuickPasteOverlayState, TheListScrollsSoThatTheActiveRowHasTwoRowsAboveIt) {
    struct Case {
        std::size_t rows;
        std::uint64_t active;
        std::size_t top;
    };
    // The expected top is the active index minus 2, held between 0 and the row count minus 8. With
    // 20 rows, active 5 gives 3, while active 19 would give 17 and is held at 12; with 9 rows,
    // active 8 would give 6 and is held at 1. Lists of 5 rows stay at 0.
    const Case cases[] = {{20, 19, 12}, {20, 5, 3}, {20, 1, 0}, {20, 0, 0},
                          {5, 4, 0},    {5, 2, 0},  {5, 0, 0},  {9, 8, 1}};
    // The cases share one overlay, session and revision, so each starts from the scroll position
    // the previous one left. Going from top 12 to top 3 also shows that the list moves back up.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, active " + std::to_string(c.active));
        apply(overlay_state(c.rows, c.active, 3, 4));
        EXPECT_EQ(overlay().list_state.item_count(), c.rows);
        EXPECT_EQ(top_row(), c.top);
    }
}

TEST_F(QuickPasteOverlayState, TheSameStateTwiceResetsNothingAndUndoesAManualScroll) {
    apply(overlay_state(20, 10, 3, 4));
    // This copy shares the flag with the overlay, so the test can still read it after the overlay
    // has moved on to another token.
    const PresentationToken token = overlay().presentation_token;
    ASSERT_TRUE(token->load());
    acknowledge();
    on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
        // Row 17 with an offset of 5 differs from the expected place in both parts. The second
        // apply has to restore row 10 - 2 = 8 and also clear the offset within the row.
        o.list_state.scroll_to(uikit::ListOffset{17, 5});
        o.hovered_actions.insert(1);
        o.animations[OverlayAnimationKey{"r10", 0}] = BezierTween{};
    });

    apply(overlay_state(20, 10, 3, 4));
    EXPECT_EQ(overlay().presentation_token, token);
    EXPECT_TRUE(token->load());
    EXPECT_EQ(top_row(), 8u);
    EXPECT_EQ(overlay().list_state.logical_scroll_top().offset_in_item, 0);
    EXPECT_TRUE(overlay().acknowledged_placement.has_value());
    EXPECT_EQ(overlay().hovered_actions.size(), 1u);
    EXPECT_EQ(overlay().animations.size(), 1u);
    EXPECT_FALSE(overlay().animate_preview_offset);
}

TEST_F(QuickPasteOverlayState, ANewActiveRowAnimatesTheOffsetAndForgetsHoveredButtons) {
    apply(overlay_state(20, 10, 3, 4));
    const PresentationToken token = overlay().presentation_token;
    on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
        o.hovered_actions.insert(2);
        // The highlight belongs to the row that is about to lose its active place.
        o.animations[OverlayAnimationKey{"r10", 0}] = BezierTween{};
        // An action in flight for the row shown now.
        o.pending_row_action = PendingRowAction{"r10", 3, 4};
        o.last_action_error = "an earlier failure";
    });

    apply(overlay_state(20, 11, 3, 5));
    EXPECT_EQ(overlay().presentation_token, token);
    EXPECT_TRUE(overlay().animate_preview_offset);
    EXPECT_TRUE(overlay().hovered_actions.empty());
    EXPECT_EQ(overlay().animations.size(), 1u);  // the row highlights keep easing
    // The action was clicked on another row: its marker goes.
    EXPECT_FALSE(overlay().pending_row_action.has_value());
    EXPECT_FALSE(overlay().last_action_error.has_value());
}

TEST_F(QuickPasteOverlayState, AnActionInFlightStaysWhileTheStateNamesItsRow) {
    apply(overlay_state(6, 2, 3, 4));
    on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
        o.pending_row_action = PendingRowAction{"r2", 3, 4};
    });
    apply(overlay_state(6, 2, 3, 4));
    EXPECT_EQ(overlay().pending_row_action, (PendingRowAction{"r2", 3, 4}));
    // The same row under a new state revision is another state: the marker goes.
    apply(overlay_state(6, 2, 3, 5));
    EXPECT_FALSE(overlay().pending_row_action.has_value());
}

TEST_F(QuickPasteOverlayState, ANewSessionStartsANewPresentation) {
    apply(overlay_state(6, 2, 3, 4));
    // Kept because ending a presentation clears the flag in the old token itself, which is how
    // other holders of that token learn of it.
    const PresentationToken old = overlay().presentation_token;
    acknowledge();
    on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
        o.animations[OverlayAnimationKey{"r2", 0}] = BezierTween{};
        // Row and revision match the next state exactly, so only the session, 3 against 9, can
        // make this marker stale.
        o.pending_row_action = PendingRowAction{"r2", 3, 4};
        o.action_bar_shown = true;
        o.preview_offset = 12;
        o.animate_preview_offset = true;
    });

    apply(overlay_state(6, 2, 9, 4));
    const QuickPasteOverlay& o = overlay();
    EXPECT_FALSE(old->load());
    ASSERT_NE(o.presentation_token, old);
    EXPECT_TRUE(o.presentation_token->load());
    EXPECT_FALSE(o.acknowledged_placement.has_value());
    EXPECT_FALSE(o.pending_measurement.has_value());
    EXPECT_TRUE(o.animations.empty());
    EXPECT_FALSE(o.pending_row_action.has_value());
    EXPECT_FALSE(o.action_bar_shown);
    EXPECT_EQ(o.preview_offset, 0);
    EXPECT_FALSE(o.animate_preview_offset);
}

TEST_F(QuickPasteOverlayState, AHiddenStateLeavesADeadTokenAndTheNextShowALiveOne) {
    apply(overlay_state(6, 2, 3, 4));
    const PresentationToken shown = overlay().presentation_token;
    acknowledge();
    apply(overlay_state(6, 2, 3, 4, false));
    EXPECT_FALSE(shown->load());
    EXPECT_NE(overlay().presentation_token, shown);
    // The replacement token is already dead when it is created, so a hidden overlay has a token
    // but no live presentation.
    EXPECT_FALSE(overlay().presentation_token->load());
    EXPECT_FALSE(overlay().acknowledged_placement.has_value());

    // The same session shown again: its token is dead, so a new presentation starts.
    const PresentationToken hidden = overlay().presentation_token;
    apply(overlay_state(6, 2, 3, 4));
    EXPECT_NE(overlay().presentation_token, hidden);
    EXPECT_TRUE(overlay().presentation_token->load());
}

TEST_F(QuickPasteOverlayState, ThePlacementAcknowledgementGoesWithTheVisibilityKey) {
    struct Case {
        const char* what;
        Json next;
        bool kept;
    };
    // The key consists of the session and a positive state revision of a visible state. Moving the
    // active row from 2 to 3 leaves the key alone, so the acknowledgement stays.
    const Case cases[] = {
        {"same revisions, other row", overlay_state(6, 3, 3, 4), true},
        {"new state revision", overlay_state(6, 2, 3, 5), false},
        {"hidden", overlay_state(6, 2, 3, 4, false), false},
        {"a revision of 0 is no key", overlay_state(6, 2, 3, 0), false},
        {"a negative revision is no key", overlay_state(6, 2, 3, -4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apply(overlay_state(6, 2, 3, 4));
        acknowledge();
        apply(c.next);
        EXPECT_EQ(overlay().acknowledged_placement.has_value(), c.kept);
        EXPECT_EQ(overlay().pending_measurement.has_value(), c.kept);
        // Without this hidden state under another session, a case could inherit the presentation
        // of the one before it.
        apply(overlay_state(6, 2, 77, 4, false));  // back to no presentation
    }
}

TEST_F(QuickPasteOverlayState, MistypedKeysCountAsAbsent) {
    apply(overlay_state(20, 10, 3, 4));
    Json state = overlay_state(20, 10, 3, 4);
    // The base state above has 20 rows, so a count of 0 shows that the old rows are dropped rather
    // than kept when the new value is not an array.
    state["items"] = "not rows";
    state["activeIndex"] = "7";
    apply(state);
    EXPECT_EQ(overlay().list_state.item_count(), 0u);
    Json odd = overlay_state(20, 10, 3, 4);
    // The number 1 does not count as true: the state is treated as hidden, although its rows are
    // well formed.
    odd["visible"] = 1;
    apply(odd);
    EXPECT_FALSE(overlay().presentation_token->load());
}

TEST_F(QuickPasteOverlayState, RowContentsSurviveAStateWhileTheirContentRevisionStays) {
    apply(overlay_state(3, 0, 3, 4));
    const std::uint64_t generation = overlay().resource_generation;
    EXPECT_EQ(overlay().content_cache.owner(), generation);
    cache_row("r0");
    cache_row("r1");
    cache_row("r2");
    // A build in flight when the rows change.
    on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
        auto& cache = o.content_cache;
        // This job is never stored, so the build is still in flight when the rows change further
        // down.
        auto model = ItemContentModel{SinglePathModel{.path = "/tmp/x.png", .is_image = true}};
        ASSERT_TRUE(request_row_content_build(cache, cache.owner(), "r9", model, 0,
                                              overlay_palette(o).text));
    });

    // Only the active row moves: same descriptor, nothing changes.
    apply(overlay_state(3, 1, 3, 5));
    EXPECT_EQ(overlay().resource_generation, generation);
    EXPECT_EQ(cached_keys(), (std::vector<std::string>{"r0", "r1", "r2"}));

    // r1's content revision changes and r2 leaves the rows.
    Json state = overlay_state(2, 1, 3, 6);
    // Only r1 gets another revision. r0 keeps the one it was cached under, which is why it alone
    // survives.
    state["items"][1]["contentRevision"] = Json::array({1, 2});
    apply(state);
    // Two rows changed, yet the generation rises by one: it counts changes of the row set, not
    // rows. The surviving entry moves to the new owner.
    EXPECT_EQ(overlay().resource_generation, generation + 1);
    EXPECT_EQ(overlay().content_cache.owner(), generation + 1);
    EXPECT_EQ(cached_keys(), (std::vector<std::string>{"r0"}));
    // A build may have left the map or still be listed as cancelled; either satisfies the loop.
    for (const auto& [id, build] : overlay().content_cache.in_flight()) {
        EXPECT_TRUE(build.cancelled) << build.key;
    }

    // A hidden state syncs nothing.
    apply(overlay_state(2, 1, 3, 6, false));
    // The hidden state lacks the [1, 2] revision set on r1 above, so its rows do differ from the
    // last ones. The generation stays because hidden states are not compared.
    EXPECT_EQ(overlay().resource_generation, generation + 1);
}

TEST_F(QuickPasteOverlayState, TheHideRequestWaitsWhileTheHostShowsTheOverlayAgain) {
    host_session(4, 1, 3, 4);
    apply(snapshot());
    const PresentationToken token = overlay().presentation_token;
    acknowledge();
    // The host still says visible here, so the request is ignored and the presentation goes on
    // untouched.
    on_overlay([](QuickPasteOverlay& o, uikit::Window& w, auto&) {
        handle_quick_paste_hide_request(o, w);
    });
    EXPECT_TRUE(token->load());
    EXPECT_EQ(overlay().applied_state["visible"], true);
    EXPECT_TRUE(overlay().acknowledged_placement.has_value());

    // The lock is a temporary released at the end of this statement, before the handler below
    // consults the host.
    t.core.quick_paste->lock()->visible = false;
    on_overlay([](QuickPasteOverlay& o, uikit::Window& w, auto&) {
        o.pending_row_action = PendingRowAction{"c1", 3, 4};
        o.animations[OverlayAnimationKey{"c1", 0}] = BezierTween{};
        o.action_bar_shown = true;
        handle_quick_paste_hide_request(o, w);
    });
    const QuickPasteOverlay& o = overlay();
    EXPECT_FALSE(token->load());
    EXPECT_EQ(o.presentation_token, token);  // replaced by the next state only
    EXPECT_EQ(o.applied_state["visible"], false);
    EXPECT_EQ(o.applied_state["activeIndex"], 1);  // every other key stays
    EXPECT_FALSE(o.acknowledged_placement.has_value());
    EXPECT_FALSE(o.pending_measurement.has_value());
    EXPECT_FALSE(o.pending_row_action.has_value());
    EXPECT_TRUE(o.animations.empty());
    EXPECT_FALSE(o.action_bar_shown);
}

TEST_F(QuickPasteOverlayState, TheThemeSwapReplacesOnlyAChangedPalette) {
    apply(overlay_state(2, 0, 3, 4));
    cache_row("r0");
    const auto with_animation = [this] {
        on_overlay([](QuickPasteOverlay& o, uikit::Window&, auto&) {
            o.animations[OverlayAnimationKey{"r0", 0}] = BezierTween{};
        });
    };
    const auto swap = [this](DesignTokens tokens, bool dark) {
        on_overlay([&](QuickPasteOverlay& o, uikit::Window& w, auto&) {
            apply_quick_paste_theme(o, std::move(tokens), dark, w);
        });
    };
    DesignTokens tokens = overlay().theme;
    tokens.themes.light.text = "#101010";
    // With equal light and dark palettes, the later switch to dark changes the mode and no colour,
    // which separates the two effects.
    tokens.themes.dark = tokens.themes.light;
    swap(tokens, false);
    const std::uint64_t generation = overlay().resource_generation;
    // Cached again because the first swap may have dropped the row along with the old text colour.
    cache_row("r0");
    with_animation();

    // The same tokens and mode again: nothing at all.
    DesignTokens same = tokens;
    same.layout.pin_width += 1;  // outside the palette: not compared
    swap(same, false);
    EXPECT_EQ(overlay().animations.size(), 1u);
    EXPECT_FALSE(overlay().dark_mode);
    // The stored theme still has the old pin width: a swap judged unchanged is skipped whole,
    // including the parts that were not compared.
    EXPECT_NE(overlay().theme, same);

    // Light to dark with identical palettes: replaced, animations gone, cached rows kept.
    swap(tokens, true);
    EXPECT_TRUE(overlay().dark_mode);
    EXPECT_TRUE(overlay().animations.empty());
    EXPECT_EQ(overlay().resource_generation, generation);
    EXPECT_EQ(cached_keys(), (std::vector<std::string>{"r0"}));

    // Only the foreground colour changes: every cached row goes.
    DesignTokens recoloured = tokens;
    // The overlay is in dark mode by now, so the dark palette is the one in use. Cached rows are
    // built with its text colour, so they cannot outlive a change to it.
    recoloured.themes.dark.text = "#fafafa";
    swap(recoloured, true);
    EXPECT_EQ(overlay_palette(overlay()).text, "#fafafa");
    EXPECT_EQ(overlay().resource_generation, generation + 1);
    EXPECT_TRUE(cached_keys().empty());
}

}  // namespace
}  // namespace qm::test

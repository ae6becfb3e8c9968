/*
 * Checks how the overlay's state is read in two forms: as a JSON object that is parsed into its
 * active row, and as the live session behind the host. The parsing cases need no host and feed
 * malformed fields to see which fall back and which give no row. The session cases change
 * host.quick_paste under its lock, release it, and then call the reader, which looks at the
 * session afresh on each call.
 */
#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "tests/core/surface/actions/actions_test_host.h"

namespace qm::test {
namespace {

// The fields are Json rather than bool and int so that a case can pass a wrong type. Revisions 4
// and 9 differ so that a swap would show.
Json state_with(Json visible, Json index, Json items) {
    return Json{{"visible", std::move(visible)},
                {"activeIndex", std::move(index)},
                {"items", std::move(items)},
                {"sessionRevision", 4},
                {"stateRevision", 9}};
}

TEST(ReadOverlayState, ActiveRowOrNone) {
    const Json two_rows = Json::array({Json{{"id", "a"}}, Json{{"id", " b "}}});
    struct Case {
        const char* name;
        Json state;
        std::optional<std::string> id;
    };
    // An index that is negative or not an integer falls back to row 0, but one past the end gives
    // no row: with two rows, 2 is refused while -1 reads "a". "visible" has no such leniency and
    // must be the boolean true. An id of blanks counts as none, yet " b " comes back with its
    // spaces.
    const std::vector<Case> cases{
        {"visible, index 1", state_with(true, 1, two_rows), " b "},
        {"visible missing", Json{{"items", two_rows}}, std::nullopt},
        {"visible false", state_with(false, 0, two_rows), std::nullopt},
        {"visible as a string", state_with("true", 0, two_rows), std::nullopt},
        {"negative index reads row 0", state_with(true, -1, two_rows), "a"},
        {"fractional index reads row 0", state_with(true, 1.5, two_rows), "a"},
        {"string index reads row 0", state_with(true, "1", two_rows), "a"},
        {"index past the end", state_with(true, 2, two_rows), std::nullopt},
        {"blank id", state_with(true, 0, Json::array({Json{{"id", "  "}}})), std::nullopt},
        {"row not an object", state_with(true, 0, Json::array({"a"})), std::nullopt},
        {"not an object", Json::array(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto row = read_overlay_state(c.state);
        EXPECT_EQ(row ? std::optional<std::string>(row->item_id) : std::nullopt, c.id) << c.name;
    }
    Json revisions = state_with(true, 0, two_rows);
    revisions["sessionRevision"] = -3;
    revisions.erase("stateRevision");
    // Both unusable revisions read as 0: the negative -3 and the erased one. The row itself is
    // still returned.
    EXPECT_EQ(read_overlay_state(revisions), (OverlayActiveRow{"a", 0, 0}));
    EXPECT_EQ(read_overlay_state(state_with(true, 0, two_rows)), (OverlayActiveRow{"a", 4, 9}));
}

class SessionUnchanged : public ActionsHost {
protected:
    // The copy still sees later changes to the session: the capture below is built before
    // show_session runs and its answer follows each change.
    std::shared_ptr<HostCore> shared_host() { return std::make_shared<HostCore>(host); }
    void show_session(std::int32_t revision) {
        auto session = host.quick_paste->lock();
        session->visible = true;
        session->session_revision = revision;
    }
};

TEST_F(SessionUnchanged, ComparesTheLiveSessionRevision) {
    auto live = std::make_shared<std::atomic<bool>>(true);
    const QuickPasteSessionCapture five{Json(5), shared_host(), live};
    // Nothing has shown the session yet, so it is refused before any revision could count.
    EXPECT_FALSE(quick_paste_session_unchanged(five)) << "hidden";
    show_session(5);
    EXPECT_TRUE(quick_paste_session_unchanged(five));
    show_session(6);
    EXPECT_FALSE(quick_paste_session_unchanged(five));
    // Restores the matching revision, so that the cleared flag is the one thing left to cause the
    // refusal.
    show_session(5);
    live->store(false);
    EXPECT_FALSE(quick_paste_session_unchanged(five)) << "retired presentation";
    EXPECT_FALSE(quick_paste_session_unchanged({Json("5"), shared_host(), nullptr}));
}

TEST_F(SessionUnchanged, SnapshotEqualsTheStateObjectBuiltUnderTheLock) {
    const ClipRecord first = text_clip("a", "one");
    const ClipRecord second = text_clip("b", "two");
    {
        // The inner block releases the session lock before the snapshot is taken.
        auto session = host.quick_paste->lock();
        session->visible = true;
        session->active_index = 1;
        session->items = {first, second};
    }
    const Json snapshot = snapshot_quick_paste_state(host);
    const Json built = [this] {
        // State is locked first and the session second. Both locks last until the JSON is built,
        // so it describes a single moment.
        const auto state = host.state->lock();
        return quick_paste_state_json(*state, *host.services->sequential_paste,
                                      *host.quick_paste->lock());
    }();
    EXPECT_EQ(snapshot, built);
    std::vector<std::string> keys;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        keys.push_back(it.key());
    }
    // Guards the index on the next line; a shorter object would otherwise be read out of bounds.
    ASSERT_GE(keys.size(), 4U);
    EXPECT_EQ(keys[3], "items");
    ASSERT_EQ(snapshot["items"].size(), 2U);
    EXPECT_EQ(snapshot["items"][1]["id"], "b");
    EXPECT_TRUE(snapshot["items"][1]["contentRevision"].is_array());
}

}  // namespace
}  // namespace qm::test

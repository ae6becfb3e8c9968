// The in-window drop's decisions over a small tree: which locations refuse the top level, which
// drops are allowed (live gesture, idle page, existing folder, the tree the drag was drawn from,
// no folder into itself) and the refusal text in both languages.

#include "ui/favorites/favorites_drop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// The top level holds the folders "work" (with the folder "deep", which holds the note "n2")
// and "home", and the note "n1".
class FavoritesDropDecisions : public ::testing::Test {
protected:
    FavoritesDropDecisions() {
        add("work", true);
        add("deep", true);
        add("home", true);
        add("n1", false);
        add("n2", false);
        tree_.drag_revision = "rev-1";
        children_ = {{"work", {"deep"}}, {"deep", {"n2"}}, {"home", {}}};
        facts_ = FavoritesDropFacts{&tree_, &children_, true, false, false, false};
    }

    void add(const std::string& id, bool folder) {
        FavorItemDto item;
        item.id = id;
        item.is_folder = folder;
        tree_.items.emplace(id, item);
    }

    ContentDrag favorites(std::vector<std::string> ids, std::string revision = "rev-1") {
        return start_drag_gesture(DragSource{DragSource::Kind::Favorite, std::move(revision), {}},
                                  std::move(ids), {}, 1, 1, "label");
    }
    ContentDrag history() {
        return start_drag_gesture(DragSource{DragSource::Kind::History, {}, {}}, {"clip-1"}, {}, 1,
                                  1, "clip");
    }

    static FavoriteDropTarget into(std::optional<std::string> folder) {
        return {std::move(folder), std::nullopt, DropPlacement::Into};
    }
    static FavoriteDropTarget beside(std::optional<std::string> folder, std::string anchor,
                                     DropPlacement placement = DropPlacement::Before) {
        return {std::move(folder), std::move(anchor), placement};
    }

    FavoriteTree tree_;
    FavoriteChildrenById children_;
    FavoritesDropFacts facts_;
};

TEST_F(FavoritesDropDecisions, TheTopLevelTakesFoldersOnly) {
    struct Case {
        const char* name;
        ContentDrag drag;
        FavoriteDropTarget target;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a note into the root", favorites({"n2"}), into(std::nullopt), true},
        {"folders into the root", favorites({"deep", "home"}), into(std::nullopt), false},
        {"history items into the root", history(), into(std::nullopt), true},
        {"a folder next to a top-level note", favorites({"deep"}), beside(std::nullopt, "n1"),
         true},
        {"a folder next to a top-level folder", favorites({"deep"}), beside(std::nullopt, "home"),
         false},
        {"ids the tree does not hold are skipped", favorites({"gone", "deep"}), into(std::nullopt),
         false},
        {"anything into a folder", favorites({"n1"}), into("home"), false},
        {"history items into a folder", history(), into("home"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root_drop_refused(facts_, c.drag, c.target), c.refused) << c.name;
        if (c.refused) {
            EXPECT_FALSE(drop_allowed_here(facts_, c.drag, c.target, false)) << c.name;
        }
    }
}

TEST_F(FavoritesDropDecisions, DropsAreAllowedOnlyWhereTheItemsCanGo) {
    struct Case {
        const char* name;
        ContentDrag drag;
        FavoriteDropTarget target;
        bool copy;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"a note into another folder", favorites({"n1"}), into("home"), false, true},
        {"a note before another note", favorites({"n1"}), beside("deep", "n2"), false, true},
        {"a folder into itself", favorites({"work"}), into("work"), false, false},
        {"a folder into its own subfolder", favorites({"work"}), into("deep"), false, false},
        {"a copy of a folder into its own subfolder", favorites({"work"}), into("deep"), true,
         false},
        {"a folder into a sibling", favorites({"deep"}), into("home"), false, true},
        {"a move next to itself", favorites({"n2"}), beside("deep", "n2"), false, false},
        {"a copy next to itself", favorites({"n2"}), beside("deep", "n2"), true, true},
        {"into a note", favorites({"n1"}), into("n2"), false, false},
        {"into a folder the tree does not hold", favorites({"n1"}), into("gone"), false, false},
        {"a drag drawn from an older tree", favorites({"n1"}, "rev-0"), into("home"), false, false},
        {"history items into a folder", history(), into("deep"), false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drop_allowed_here(facts_, c.drag, c.target, c.copy), c.allowed) << c.name;
}

TEST_F(FavoritesDropDecisions, NoDropWhileThePageIsBusyOrTheGestureIsOver) {
    const ContentDrag drag = favorites({"n1"});
    const FavoriteDropTarget target = into("home");
    ASSERT_TRUE(drop_allowed_here(facts_, drag, target, false));
    for (bool FavoritesDropFacts::*flag :
         {&FavoritesDropFacts::busy, &FavoritesDropFacts::load_in_flight,
          &FavoritesDropFacts::dialog_open}) {
        FavoritesDropFacts facts = facts_;
        facts.*flag = true;
        EXPECT_FALSE(drop_allowed_here(facts, drag, target, false));
    }
    FavoritesDropFacts inactive = facts_;
    inactive.page_active = false;
    EXPECT_FALSE(drop_allowed_here(inactive, drag, target, false));

    ASSERT_TRUE(finish_drag_gesture(drag.gesture.get(), DragFinish::Ended));
    EXPECT_FALSE(drop_allowed_here(facts_, drag, target, false));
}

TEST_F(FavoritesDropDecisions, AFolderInsideTheDraggedOnesIsFoundThroughEveryLevel) {
    EXPECT_TRUE(target_inside_dragged(facts_, favorites({"n1", "work"}), "deep"));
    EXPECT_TRUE(target_inside_dragged(facts_, favorites({"work"}), "work"));
    EXPECT_FALSE(target_inside_dragged(facts_, favorites({"deep"}), "work"));
    EXPECT_FALSE(target_inside_dragged(facts_, favorites({"home"}), "deep"));
}

TEST(FavoritesDropTexts, TheRootRefusalFollowsTheLanguage) {
    {
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(root_drop_refusal_text(),
                  "The root accepts folders only; drop items into a folder");
    }
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(root_drop_refusal_text(), "顶层只接收收藏夹；普通条目请放入具体收藏夹");
}

}  // namespace
}  // namespace qm

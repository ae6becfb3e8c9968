// One favorites row: its key, metrics, indent, count badge and folder count as values; and rows
// drawn in an offscreen window from their plain record, in light and dark, Chinese and English:
// folder rows in the list and the tree, a text row in detailed display, an image row waiting for
// its picture, missing references with and without a parent, and the row's click and right press.

#include "ui/favorites/favorite_row_render.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/favorites/favorites_looks.h"
#include "tests/uikit/view_window_fixture.h"
#include "uikit/app.h"

namespace qm::favorite_row_render_test {
namespace {

using favorites_test::Look;
using test::ScopedProcessLanguage;

// The drawing tests below find elements by a prefix plus this key, so the key has to come out the
// same for equal paths and different for unequal ones.
TEST(FavoriteRowValues, KeysAreLowerCaseHexDigestsThatTellPathsApart) {
    const std::string key = favorite_row_path_key(std::vector<std::string>{"a", "b"});
    // Sixty-four hex digits carry 256 bits.
    ASSERT_EQ(key.size(), 64U);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    // A second vector with equal contents: the key depends on the ids alone, not on the object
    // that holds them.
    EXPECT_EQ(favorite_row_path_key(std::vector<std::string>{"a", "b"}), key);
    // The same favorite under two folders, a path that only joins differently, and the root.
    const std::set<std::string> keys{
        key,
        favorite_row_path_key(std::vector<std::string>{"c", "b"}),
        favorite_row_path_key(std::vector<std::string>{"ab"}),
        favorite_row_path_key(std::vector<std::string>{"a\",\"b"}),
        favorite_row_path_key(std::vector<std::string>{}),
    };
    // The set drops duplicates, so five entries mean that no two of these paths share a key. The
    // id a","b is there because gluing quoted ids together without escaping would make it look
    // like the two ids a and b.
    EXPECT_EQ(keys.size(), 5U);
}

// Relaxed and detailed switch together in this table. Between the plain and the relaxed case the
// third figure goes from 1.45 to 1.52 in both slots, while the last goes from 1 to 2 in Standard
// but from 1 to 3 in Simple, so the slots need their own rows.
TEST(FavoriteRowValues, MetricsFollowTheAppearanceAndDisplayStyle) {
    struct Case {
        ListAppearanceSlot slot;
        bool relaxed;
        bool detailed;
        FavoriteRowMetrics metrics;
    };
    const Case cases[] = {
        {ListAppearanceSlot::Standard, false, false, {9, 8, 1.45f, 4, 1}},
        {ListAppearanceSlot::Standard, true, true, {10, 8, 1.52f, 7, 2}},
        {ListAppearanceSlot::Simple, false, false, {12, 6, 1.45f, 0, 1}},
        {ListAppearanceSlot::Simple, true, true, {12, 6, 1.52f, 0, 3}},
    };
    for (const Case& c : cases) {
        // Only the slot and the relaxed flag are set, so the expected figures also rest on the
        // defaults of the remaining appearance fields.
        ListAppearance appearance;
        appearance.slot = c.slot;
        appearance.relaxed = c.relaxed;
        EXPECT_EQ(favorite_row_metrics(appearance, c.detailed), c.metrics)
            << int(c.slot) << " relaxed " << c.relaxed << " detailed " << c.detailed;
    }
}

TEST(FavoriteRowValues, IndentsStopShortOfTheListEdge) {
    // At 16 px a level, depth 40 would ask for 640 px. The expected 220 is the list width less 80,
    // which leaves room for the row's content.
    EXPECT_FLOAT_EQ(favorite_row_indent(40, 300), 220);
    // Two levels of 16 px, well under the limit of 220.
    EXPECT_FLOAT_EQ(favorite_row_indent(2, 300), 32);
    // Three levels ask for 48 px, but 70 less 80 is below zero, so the indent falls to 0 and does
    // not turn negative.
    EXPECT_FLOAT_EQ(favorite_row_indent(3, 70), 0);
    // The 18 is the third argument, 9, taken off on both sides; with the fixed 24 and 48 and the
    // indent of 32 the content keeps 178 px.
    EXPECT_FLOAT_EQ(favorite_content_width(300, 32, 9), 300 - 32 - 18 - 24 - 48);
    // With 12 on both sides: 100 - 24 - 24 - 48 = 4, small but still the plain result.
    EXPECT_FLOAT_EQ(favorite_content_width(100, 0, 12), 4);
    // Here the sum gives 80 - 24 - 24 - 48 = -16, and the width is held at 1 instead of going to
    // zero or below.
    EXPECT_FLOAT_EQ(favorite_content_width(80, 0, 12), 1);
}

// The badge text follows the process language, so English is fixed first; the Chinese override
// further down lives only in its own block.
TEST(FavoriteRowValues, CountBadgesCountCharactersOrFiles) {
    ScopedProcessLanguage english(UiLanguageCode::English);
    auto row_of = [](const char* kind) {
        FavorItemDto row;
        row.kind = kind;
        return row;
    };
    FavorItemDto negative = row_of("text");
    // A stored length below zero is shown as 0, not as "-5 chars".
    negative.text_length = -5;
    EXPECT_EQ(favorite_count_badge_text(negative), "0 chars");
    FavorItemDto counted = row_of("html");
    // No length is stored here, so the title is counted after trimming: two characters, the inner
    // space and one more character make 4. Counting UTF-8 bytes would give 10.
    counted.title = "  两个 词 ";
    EXPECT_EQ(favorite_count_badge_text(counted), "4 chars");
    FavorItemDto parsed = row_of("file");
    // Without a stored file count the paths listed in the summary are counted, three in this case.
    parsed.summary = "/tmp/a.txt, /tmp/b.txt, /tmp/c.txt";
    EXPECT_EQ(favorite_count_badge_text(parsed), "3 files");
    // With neither a count nor a summary a file row still stands for one file, in the singular.
    // The capital letter shows that the kind is matched in any case.
    FavorItemDto none = row_of("Directory");
    EXPECT_EQ(favorite_count_badge_text(none), "1 file");
    FavorItemDto stored = row_of("file");
    // A count stored on the row is shown as it is.
    stored.file_count = 7;
    EXPECT_EQ(favorite_count_badge_text(stored), "7 files");
    // A link has nothing to count, which is reported as no badge at all and not as an empty text.
    EXPECT_EQ(favorite_count_badge_text(row_of("link")), std::nullopt);
    {
        ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(favorite_count_badge_text(stored), "7 个文件");
        EXPECT_EQ(favorite_count_badge_text(negative), "0 字符");
    }
    FavorItemDto folder;
    folder.is_folder = true;
    folder.children_count = 2;
    // The folder shows the larger of its stored count, 2, and the number passed in: 5 wins here,
    // and 2 wins over 1 in the next check.
    EXPECT_EQ(favorite_folder_child_count(folder, 5), 5U);
    EXPECT_EQ(favorite_folder_child_count(folder, 1), 2U);
    // The result is unsigned, so a negative stored count has to be raised to 0 before it is
    // converted; otherwise -3 would become a huge number.
    folder.children_count = -3;
    EXPECT_EQ(favorite_folder_child_count(folder, 0), 0U);
}

// ----- drawn in a window

class FavoriteRowLook : public uikit::test_support::ViewWindowTest,
                        public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        // The override is kept in a member, because a local would end with SetUp, before any row
        // is drawn.
        language_.emplace(GetParam().chinese ? UiLanguageCode::Chinese : UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        // A failed load stops here, and GoogleTest then skips the test body, so no row is drawn
        // from empty tokens.
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
    }
    void TearDown() override { language_.reset(); }
    // Reads the same parameter that SetUp used for the process language, so the expected text and
    // the drawn text cannot drift apart.
    std::string ui(const char* chinese, const char* english) const {
        return GetParam().chinese ? chinese : english;
    }

    // The record points at the fixture's tokens and must not outlive it. Its width of 380 equals
    // the column that show draws. The index keeps its default, so a test that shows two rows gives
    // the second one index 1; ids such as favorite-tree-expand.1 come from it.
    FavoriteRowRender record(FavorItemDto row, FavoriteIdPath path) {
        FavoriteRowRender in;
        in.row = std::move(row);
        in.context_path = std::move(path);
        in.tokens = &tokens_;
        in.dark = GetParam().dark;
        in.list_width = 380;
        return in;
    }
    // Draws the rows in a column.
    void show(std::vector<FavoriteRowRender> rows) {
        // The view callback reads the rows when the window builds its content, so they are moved
        // into a member that outlives this call's parameter.
        rows_ = std::move(rows);
        open_view(
            [this](uikit::Window&, uikit::App&) {
                uikit::Div column = uikit::div();
                column.id("rows").w(uikit::px(380)).flex().flex_col();
                for (const FavoriteRowRender& in : rows_)
                    column.child(render_favorite_row(in, handlers_));
                return uikit::AnyElement(std::move(column));
            },
            {380, 400});
        // The element list and the bounds used by the tests come from a drawn frame, hence the
        // draw before returning.
        draw_window();
    }
    std::vector<uikit::InspectedElement> elements() {
        return with_window([](uikit::Window& w) { return w.inspect(); });
    }
    // Finds the first element whose whole id, or whose part after a slash, equals the given id:
    // "favorite-x" finds "rows/favorite-x" but not "rows/favorite-x-remove". The element is
    // returned by value, since the list it was found in is gone after the call.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (const uikit::InspectedElement& e : elements())
            if (e.id == id || e.id.ends_with("/" + std::string(id)))
                return e;
        return std::nullopt;
    }
    // The texts drawn in the element and inside it.
    std::string texts_within(std::string_view id) {
        const auto found = element(id);
        // A missing element yields a marker text holding its id, so a failed comparison says what
        // was not drawn. A check that some text is absent would still pass on it, so such checks
        // need a presence check beside them.
        if (!found)
            return "<missing " + std::string(id) + ">";
        std::string texts;
        // The slash in the prefix keeps out neighbours whose id merely starts the same way. Texts
        // are joined in inspection order with nothing between them.
        for (const uikit::InspectedElement& e : elements())
            if ((e.id == found->id || e.id.starts_with(found->id + "/")) && e.text)
                texts += *e.text;
        return texts;
    }
    // The click count is handed over as given and not worked out from timing: with clicks set to
    // 2, one down and one up event both carry the number 2.
    void press(std::string_view id, uikit::MouseButton button, std::size_t clicks = 1) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        with_window([&](uikit::Window& w) {
            // The pointer is moved onto the element first, so that the press finds it hovered, as
            // with a real mouse.
            w.dispatch_input(uikit::MouseMoveEvent{p, std::nullopt, {}}, app_);
            w.dispatch_input(uikit::MouseDownEvent{button, p, {}, clicks, false}, app_);
            w.dispatch_input(uikit::MouseUpEvent{button, p, {}, clicks}, app_);
        });
        // Draws again, so that a following lookup sees what the handlers changed.
        draw_window();
    }

    std::optional<ScopedProcessLanguage> language_;
    DesignTokens tokens_;
    std::vector<FavoriteRowRender> rows_;
    // Shared by the rows of a test and passed on when the column is built, so a test fills it
    // before it calls show.
    FavoriteRowHandlers handlers_;
};

// The children number is the count stored on the row. What the tree itself knows is set
// separately, on the record.
FavorItemDto folder(std::string id, std::string title, std::int32_t children) {
    FavorItemDto row;
    row.id = std::move(id);
    row.title = std::move(title);
    row.kind = "Favorites";
    row.is_folder = true;
    row.children_count = children;
    return row;
}

FavorItemDto item(std::string id, std::string kind, std::string title) {
    FavorItemDto row;
    row.id = std::move(id);
    row.kind = std::move(kind);
    row.title = std::move(title);
    return row;
}

TEST_P(FavoriteRowLook, FolderRowsShowTheirTitleAndChildCountWhileAsked) {
    // The title carries an add marker, which has to be gone from the drawn text.
    FavoriteRowRender list_row = record(folder("f1", "[favorites-add:12] Recipes", 2), {"f1"});
    list_row.tree_child_ids = 5;
    FavoriteRowRender untitled = record(folder("f2", "", 0), {"f2"});
    untitled.index = 1;
    untitled.display.show_count = false;
    show({list_row, untitled});

    const std::string first = favorite_row_path_key(std::vector<std::string>{"f1"});
    const std::string second = favorite_row_path_key(std::vector<std::string>{"f2"});
    // Checked first, because the check that the marker is absent would also hold for a row that
    // was never drawn.
    ASSERT_TRUE(element("favorite-" + first).has_value());
    EXPECT_NE(texts_within("favorite-" + first).find("Recipes"), std::string::npos);
    EXPECT_EQ(texts_within("favorite-" + first).find("favorites-add"), std::string::npos);
    // The larger of the tree's child ids and the stored count.
    EXPECT_EQ(texts_within("favorite-count-" + first), "5");
    // An untitled folder is named as such; its count is off.
    EXPECT_NE(texts_within("favorite-" + second).find(ui("收藏夹", "Folder")), std::string::npos);
    EXPECT_FALSE(element("favorite-count-" + second).has_value());
    // List rows have no expand toggle.
    EXPECT_FALSE(element("favorite-tree-expand.0").has_value());
}

TEST_P(FavoriteRowLook, TreeRowsIndentAndToggleOnlyWithChildren) {
    int toggles = 0;
    // Both rows share this counter, so it cannot tell which of them was toggled; the order of the
    // presses below settles that.
    handlers_.toggle_expanded = [&](uikit::Window&, uikit::App&) { ++toggles; };
    FavoriteRowRender parent = record(folder("f1", "Top", 1), {"f1"});
    parent.tree_layout = true;
    parent.tree_row = TreeRow{"f1", {"f1"}, std::nullopt, 0, true, false};
    FavoriteRowRender empty = record(folder("f2", "Leaf", 0), {"f1", "f2"});
    empty.index = 1;
    empty.tree_layout = true;
    empty.tree_row = TreeRow{"f2", {"f1", "f2"}, std::vector<std::string>{"f1"}, 1, false, false};
    show({parent, empty});

    const auto top = element("favorite-tree-expand.0");
    const auto leaf = element("favorite-tree-expand.1");
    ASSERT_TRUE(top.has_value());
    // The childless row still has the element in the toggle's place; what it lacks is the action.
    ASSERT_TRUE(leaf.has_value());
    EXPECT_FLOAT_EQ(top->bounds.size.width, 18);
    // Depth 1 is 16 px further in.
    EXPECT_NEAR(leaf->bounds.left() - top->bounds.left(), 16, 0.5);
    // The childless row is pressed first, while the counter is still 0, so a wrong toggle cannot
    // be mistaken for the parent's.
    press("favorite-tree-expand.1", uikit::MouseButton::Left);
    EXPECT_EQ(toggles, 0);  // a folder without children shows its icon only
    press("favorite-tree-expand.0", uikit::MouseButton::Left);
    EXPECT_EQ(toggles, 1);
    // Tree rows carry no count chevron: only the count.
    EXPECT_EQ(
        texts_within("favorite-count-" + favorite_row_path_key(std::vector<std::string>{"f1"})),
        "1");
}

TEST_P(FavoriteRowLook, DetailedTextRowsShowTheirSummaryAndCharacterCount) {
    // The drawn title is expected as "hello world": the outer blanks go, and the two line breaks
    // become one space.
    FavorItemDto text = item("t1", "text", "  hello\n\nworld ");
    text.summary = "a longer summary";
    // The stored 42 must show, not the 11 characters that the tidied title would give.
    text.text_length = 42;
    FavoriteRowRender detailed = record(text, {"t1"});
    detailed.display.detailed = true;
    FavorItemDto plain = item("t2", "text", "same");
    plain.summary = "same";
    FavoriteRowRender simple = record(plain, {"t2"});
    simple.index = 1;
    simple.display.detailed = true;
    show({detailed, simple});

    const std::string key = favorite_row_path_key(std::vector<std::string>{"t1"});
    const std::string shown = texts_within("favorite-" + key);
    EXPECT_NE(shown.find("hello world"), std::string::npos) << shown;
    EXPECT_NE(shown.find(ui("42 字符", "42 chars")), std::string::npos) << shown;
    EXPECT_TRUE(element("favorite-summary-" + key).has_value());
    // A summary equal to the title is not repeated.
    EXPECT_FALSE(
        element("favorite-summary-" + favorite_row_path_key(std::vector<std::string>{"t2"}))
            .has_value());
}

TEST_P(FavoriteRowLook, ImageRowsWaitForTheirPicture) {
    // The record is given no picture, so the row stays in its waiting state for the whole test.
    show({record(item("i1", "image", "photo"), {"i1"})});
    const std::string key = favorite_row_path_key(std::vector<std::string>{"i1"});
    EXPECT_EQ(texts_within("favorite-image-placeholder-" + key),
              ui("图片加载中…", "Loading image…"));
    // The placeholder keeps a height of at least 48 px, so the row does not shrink to a line of
    // text while it waits.
    EXPECT_GE(element("favorite-image-placeholder-" + key)->bounds.size.height, 48);
}

TEST_P(FavoriteRowLook, MissingReferencesOfferRemovalOnlyInsideAFolder) {
    std::vector<std::pair<std::string, std::string>> removed;
    // Logs the pair as parent then child, so the final comparison catches swapped arguments as
    // well as a second call.
    handlers_.remove_missing = [&](const std::string& parent, const std::string& child,
                                   uikit::Window&,
                                   uikit::App&) { removed.emplace_back(parent, child); };
    // A path of one id has no parent folder from which the reference could be removed, so this row
    // gets the notice but no button.
    FavoriteRowRender top = record(item("gone", "text", ""), {"gone"});
    top.tree_layout = true;
    top.tree_row = TreeRow{"gone", {"gone"}};
    top.tree_row->is_missing = true;
    // The folder f1 appears in this record only as the first id of its paths, and the handler is
    // expected to receive it as the parent.
    FavoriteRowRender inner = record(item("lost", "text", ""), {"f1", "lost"});
    inner.index = 1;
    inner.tree_layout = true;
    inner.tree_row = TreeRow{"lost", {"f1", "lost"}};
    inner.tree_row->is_missing = true;
    inner.tree_row->depth = 1;
    show({top, inner});

    const std::string top_id =
        "favorite-missing-" + favorite_row_path_key(std::vector<std::string>{"gone"});
    const std::string inner_id =
        "favorite-missing-" + favorite_row_path_key(std::vector<std::string>{"f1", "lost"});
    EXPECT_NE(texts_within(top_id).find(ui("失效的收藏引用", "Missing favorite reference")),
              std::string::npos);
    EXPECT_FALSE(element(top_id + "-remove").has_value());
    ASSERT_TRUE(element(inner_id + "-remove").has_value());
    EXPECT_EQ(texts_within(inner_id + "-remove"), ui("移除", "Remove"));
    press(inner_id + "-remove", uikit::MouseButton::Left);
    EXPECT_EQ(removed, (std::vector<std::pair<std::string, std::string>>{{"f1", "lost"}}));
}

TEST_P(FavoriteRowLook, ClicksAndRightPressesReachTheirHandlers) {
    std::vector<std::size_t> clicks;
    int menus = 0;
    handlers_.click = [&](std::size_t count, uikit::Modifiers, uikit::Window&, uikit::App&) {
        clicks.push_back(count);
    };
    handlers_.right_press = [&](uikit::Point, uikit::Window&, uikit::App&) { ++menus; };
    FavoriteRowRender row = record(item("t1", "link", "https://example.com"), {"t1"});
    row.selected = true;
    // This row is here for comparison only: it is drawn unselected beside the selected one.
    FavoriteRowRender other = record(item("t2", "link", "https://example.org"), {"t2"});
    other.index = 1;
    show({row, other});
    const std::string id = "favorite-" + favorite_row_path_key(std::vector<std::string>{"t1"});
    const std::string other_id =
        "favorite-" + favorite_row_path_key(std::vector<std::string>{"t2"});
    // The selected row is drawn in the selection look.
    EXPECT_NE(element(id)->background, element(other_id)->background);
    press(id, uikit::MouseButton::Left);
    // The double press arrives as one click with count 2, so the log reads 1, 2. The right press
    // that follows must add nothing to it.
    press(id, uikit::MouseButton::Left, 2);
    press(id, uikit::MouseButton::Right);
    EXPECT_EQ(clicks, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(menus, 1);
}

TEST_P(FavoriteRowLook, TheHoverButtonsTakeTheRightEndOfAFolderRowFromItsCount) {
    FavoriteRowRender counted = record(folder("f1", "Recipes", 7), {"f1"});
    // A copy that differs in one flag, so any difference between the two pictures can only come
    // from the count.
    FavoriteRowRender uncounted = counted;
    uncounted.display.show_count = false;
    const std::string key = favorite_row_path_key(std::vector<std::string>{"f1"});
    // The row drawn with the pointer over it; the picture of the count's place.
    std::optional<uikit::Bounds> count_box;
    const auto hovered = [&](const FavoriteRowRender& row) {
        show({row});
        // Only the first call can measure the count's place, since the second row is drawn without
        // a count.
        if (!count_box)
            count_box = element("favorite-count-" + key)->bounds;
        const uikit::Point inside = element("favorite-" + key)->bounds.center();
        with_window([&](uikit::Window& w) {
            // Only the pointer moves, with no button down; the redraw after it brings in the hover
            // look.
            w.dispatch_input(uikit::MouseMoveEvent{inside, std::nullopt, {}}, app_);
        });
        draw_window();
        return with_window([](uikit::Window& w) { return w.render_to_image(); });
    };
    const uikit::RgbaImage with_count = hovered(counted);
    ASSERT_TRUE(element("hover-actions-f1").has_value());
    // The second picture is the reference: the same row, hovered in the same way, with its count
    // switched off.
    const uikit::RgbaImage without_count = hovered(uncounted);
    // Where the count sits, the hovered row looks as if it had none: the buttons show alone.
    ASSERT_TRUE(count_box.has_value());
    int differing = 0;
    // The float bounds are cut to whole pixels: a box from 340.6 to 352.2 covers columns 340 to
    // 351. The figures are used directly as picture coordinates, one pixel to one layout px.
    for (int y = static_cast<int>(count_box->top()); y < static_cast<int>(count_box->bottom()); ++y)
        for (int x = static_cast<int>(count_box->left()); x < static_cast<int>(count_box->right());
             ++x)
            differing += with_count.color_at(x, y) == without_count.color_at(x, y) ? 0 : 1;
    // A single differing pixel would mean that part of the count still shows beneath or beside the
    // buttons.
    EXPECT_EQ(differing, 0);
    // At rest the count shows.
    show({counted});
    EXPECT_EQ(texts_within("favorite-count-" + key), "7");
}

// The parameterised tests above run only through this line, once for each look in the list.
INSTANTIATE_TEST_SUITE_P(FavoriteRowLooks, FavoriteRowLook, favorites_test::all_looks(),
                         favorites_test::look_name);

}  // namespace
}  // namespace qm::favorite_row_render_test

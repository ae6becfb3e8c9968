// What the pointer does with the overlay's nodes and columns, through the real view in an
// offscreen window and a host whose menu service answers pages: hovering opens and closes
// columns, a right click opens the context-menu column, a click invokes or opens, the wheel
// loads the next page once, column 15 opens nothing, handlers of an older session or frame do
// nothing, and the custom-directories document is loaded for the open editor only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/super_menu/overlay_test_support.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/node_rows.h"
#include "ui/theme/theme_colors.h"

namespace qm::super_menu_test {
namespace {

Json folder(std::string id, std::string title, Json extra = Json::object()) {
    Json node = menu_node(std::move(id), std::move(title), Json{{"kind", "Folder"}});
    for (auto& [key, value] : extra.items()) {
        node[key] = value;
    }
    return node;
}

std::vector<Json> numbered(std::string_view prefix, int count) {
    std::vector<Json> items;
    for (int i = 0; i < count; ++i) {
        const std::string id = std::string(prefix) + std::to_string(i);
        items.push_back(menu_node(id, "Item " + id));
    }
    return items;
}

class OverlayGestures : public OverlayFixture {
protected:
    void SetUp() override { open_overlay(); }

    // The favor menu at a place where five columns fit to the right of each other as well.
    void show_root(std::vector<Json> root) {
        show(menu_session_object("favor", std::move(root)), MenuPlace{60, 380});
        settle();
    }

    std::size_t requests_of(std::string_view node, MenuNodeRequest request) {
        std::size_t count = 0;
        for (const PageRequest& asked : host_.sessions->requests()) {
            count += asked.node_id == node && asked.request == request ? 1 : 0;
        }
        return count;
    }

    bool pointer_reported() {
        return host_.host.services->super_menu->lock()->super_menu.transition == "contentPointer";
    }
    void clear_pointer_report() {
        host_.host.services->super_menu->lock()->super_menu.transition = "show";
    }
};

TEST_F(OverlayGestures, HoveringAFolderOpensItsColumnOnceAndALeafClosesIt) {
    host_.sessions->set_page("docs", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("d", 3)));
    show_root({folder("docs", "Documents"), menu_node("leaf", "Leaf")});

    hover("super-node.0");
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_TRUE(view().columns[1].loading);
    // It is placed from the top edge of the row that opened it.
    EXPECT_FLOAT_EQ(view().columns[1].anchor_y, element("super-node.0").bounds.origin.y);
    EXPECT_EQ(view().columns[1].node_id, "docs");
    EXPECT_EQ(view().columns[1].mode, kMenuChildrenMode);
    EXPECT_EQ(element("super-column.1").text.value_or(""), "Loading…");
    finish_loads();
    settle();
    EXPECT_FALSE(view().columns[1].loading);
    ASSERT_EQ(view().columns[1].items.size(), 3U);
    EXPECT_TRUE(find("super-node.100002").has_value());

    // Off the row and back onto it: the column stays and is not loaded again.
    const std::uint64_t identity = view().columns[1].identity;
    hover("super-node.100000");
    hover("super-node.0");
    hover("super-node.100001");
    finish_loads();
    EXPECT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].identity, identity);
    EXPECT_EQ(requests_of("docs", MenuNodeRequest::Children), 1U);
    // While the pointer is in the child column, the opening row shows the selected colour.
    EXPECT_EQ(element("super-node.0").background,
              std::optional(theme_color_rgba(tokens_.themes.light.selected)));

    // A leaf of column 0 closes every column after it.
    hover("super-node.1");
    EXPECT_EQ(view().columns.size(), 1U);
    EXPECT_FALSE(find("super-column.1").has_value());
}

TEST_F(OverlayGestures, AnotherFolderOfTheSameColumnReplacesTheColumnAndItsLoad) {
    host_.sessions->set_page("a", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("a", 2)));
    host_.sessions->set_page("b", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("b", 4)));
    show_root({folder("a", "A"), folder("b", "B")});
    hover("super-node.0");
    hover("super-node.1");  // before the first load came back
    finish_loads();
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].node_id, "b");
    EXPECT_EQ(view().columns[1].items.size(), 4U);
    EXPECT_EQ(view().column_tasks.size(), 0U);
}

TEST_F(OverlayGestures, AFailedLoadShowsItsErrorInTheColumnAndTheStatusLine) {
    show_root({folder("missing", "Missing")});
    hover("super-node.0");
    finish_loads();
    settle();
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].status, "Error");
    EXPECT_EQ(element("super-column.1").text.value_or(""), "Node not found");
    EXPECT_EQ(element("super-menu-status").text.value_or(""), "Node not found");
}

TEST_F(OverlayGestures, RightClickOpensTheContextMenuColumnAndHoverBringsTheChildrenBack) {
    host_.sessions->set_page("docs", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("d", 2)));
    host_.sessions->set_page(
        "docs", MenuNodeRequest::ContextMenu, std::nullopt,
        menu_page({menu_node("open", "Open"), menu_node("copy", "Copy path")}));
    show_root({folder("docs", "Documents", Json{{"hasContextMenu", true}}),
               menu_node("plain", "Plain"),
               menu_node("off", "Off", Json{{"hasContextMenu", true}, {"isEnabled", false}})});

    hover("super-node.0");
    finish_loads();
    clear_pointer_report();
    right_click("super-node.0");
    EXPECT_TRUE(pointer_reported());
    EXPECT_TRUE(host_.open());  // the press never reached the backdrop
    finish_loads();
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].mode, kMenuContextMenuMode);
    EXPECT_EQ(view().columns[1].items.size(), 2U);
    EXPECT_EQ(requests_of("docs", MenuNodeRequest::ContextMenu), 1U);

    // Off the row and back: the children again, as a new load.
    hover("super-node.1");
    hover("super-node.0");
    finish_loads();
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].mode, kMenuChildrenMode);
    EXPECT_EQ(requests_of("docs", MenuNodeRequest::Children), 2U);

    // Without "hasContextMenu" a right click only reports the pointer (and, as a leaf's hover
    // did, the child column is gone).
    clear_pointer_report();
    right_click("super-node.1");
    EXPECT_TRUE(pointer_reported());
    EXPECT_EQ(view().columns.size(), 1U);
    // A disabled node's context menu opens all the same.
    right_click("super-node.2");
    finish_loads();
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].node_id, "off");
    EXPECT_EQ(view().columns[1].mode, kMenuContextMenuMode);
}

TEST_F(OverlayGestures, WheelDownLoadsTheNextPageOnceAndAppendsOnlyNewItems) {
    show(menu_session_object("favor", numbered("r", 3), Json::object(), std::string("p2")),
         MenuPlace{60, 380});
    std::vector<Json> second = numbered("r", 5);  // repeats r0..r2, adds r3 and r4
    host_.sessions->set_page("", MenuNodeRequest::Children, std::string("p2"),
                             menu_page(std::move(second), std::string("p3")));
    settle();
    EXPECT_EQ(element("super-more.0").text.value_or(""), "Scroll down to load more");

    wheel("super-column.0", 1);  // up: nothing
    EXPECT_FALSE(view().columns[0].loading);
    wheel("super-column.0", -1);
    EXPECT_TRUE(view().columns[0].loading);
    EXPECT_EQ(element("super-more.0").text.value_or(""), "Loading…");
    wheel("super-column.0", -1);  // while loading: nothing more
    wheel("super-column.0", -3);
    finish_loads();
    ASSERT_EQ(host_.sessions->requests().size(), 1U);
    EXPECT_EQ(host_.sessions->requests()[0].cursor, std::optional<std::string>("p2"));
    ASSERT_EQ(view().columns[0].items.size(), 5U);
    EXPECT_EQ(view().columns[0].next_cursor, std::optional<std::string>("p3"));

    // The last page ends paging; a wheel then asks for nothing.
    host_.sessions->set_page("", MenuNodeRequest::Children, std::string("p3"), menu_page({}));
    wheel("super-column.0", -1);
    finish_loads();
    EXPECT_FALSE(view().columns[0].next_cursor.has_value());
    EXPECT_FALSE(find("super-more.0").has_value());
    wheel("super-column.0", -1);
    EXPECT_FALSE(view().columns[0].loading);
    EXPECT_EQ(host_.sessions->requests().size(), 2U);
}

TEST_F(OverlayGestures, ColumnFifteenOpensNothing) {
    show_root({folder("f0", "F0")});
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        for (std::size_t index = 1; index < kMaxMenuColumns; ++index) {
            // Column 15 lists another node's children than column 14's folder.
            MenuColumn column = build_menu_column(
                index == 15 ? "other" : "f" + std::to_string(index - 1), kMenuChildrenMode,
                menu_page({folder("f" + std::to_string(index), "Deeper")}), 380);
            view.columns.push_back(std::move(column));
        }
        cx.notify();
    });
    settle();
    ASSERT_EQ(view().columns.size(), kMaxMenuColumns);
    hover("super-node." + std::to_string(node_row_number(15, 0)));
    click("super-node." + std::to_string(node_row_number(15, 0)));
    right_click("super-node." + std::to_string(node_row_number(15, 0)));
    EXPECT_EQ(view().columns.size(), kMaxMenuColumns);
    EXPECT_TRUE(host_.sessions->requests().empty());
    // Column 14's folder still opens its column at 15, replacing the other one.
    hover("super-node." + std::to_string(node_row_number(14, 0)));
    EXPECT_EQ(view().columns.size(), kMaxMenuColumns);
    EXPECT_TRUE(view().columns[15].loading);
}

TEST_F(OverlayGestures, AClickInvokesByPathOrModeAndOtherwiseOpens) {
    host_.sessions->set_page("bare", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("x", 1)));
    show_root({folder("bare", "Bare", Json{{"payload", {{"path", "Music"}}}}),
               folder("drive", "Drive", Json{{"payload", {{"path", "D:\\Music"}}}}),
               menu_node("value", "Opacity", Json{{"kind", "Value"}})});
    // A value node is changed on its track, never by a click.
    click("super-node.2");
    EXPECT_FALSE(view().core.busy);
    // A bare folder name opens the column.
    click("super-node.0");
    EXPECT_EQ(view().columns.size(), 2U);
    EXPECT_FALSE(view().core.busy);
    finish_loads();
    // An absolute path invokes the node: the action slot runs, no column is opened by the click.
    hover("super-node.2");  // a leaf: closes column 1
    ASSERT_EQ(view().columns.size(), 1U);
    // The press's hover opens the drive folder's column; the click invokes the node.
    click("super-node.1");
    EXPECT_TRUE(view().core.busy) << view().core.message.value_or("");
    EXPECT_TRUE(view().core.action_task != nullptr);
}

TEST_F(OverlayGestures, TheExpandArrowOpensTheColumnWithoutInvoking) {
    host_.sessions->set_page("drive", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("x", 2)));
    show_root({menu_node("leaf", "Leaf"),
               folder("drive", "Drive", Json{{"payload", {{"path", "D:\\Music"}}}})});
    hover("super-node.0");
    click("super-expand.1");
    EXPECT_FALSE(view().core.busy);
    ASSERT_EQ(view().columns.size(), 2U);
    EXPECT_EQ(view().columns[1].node_id, "drive");
}

TEST_F(OverlayGestures, HandlersOfAnOlderSessionOrFrameDoNothing) {
    host_.sessions->set_page("docs", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("d", 1)));
    show_root({folder("docs", "Documents", Json{{"hasContextMenu", true}}), menu_node("a", "A")});
    // The host moved on (a new generation); the view has not adopted it yet.
    host_.show(std::string(kSessionId), kGeneration + 1, menu_session_object("favor", {}), {});
    hover("super-node.0");
    right_click("super-node.0");
    click("super-node.1");
    EXPECT_EQ(view().columns.size(), 1U);
    EXPECT_FALSE(view().core.busy);
    EXPECT_TRUE(host_.sessions->requests().empty());

    // Back to the view's generation, but the view was reset since the frame was built.
    host_.show(std::string(kSessionId), kGeneration, menu_session_object("favor", {}), {});
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
        const auto session = view.core.session;
        reset_super_menu_state(view);
        view.core.session = session;
        view.columns.push_back(
            build_menu_column("", kMenuChildrenMode, menu_page({folder("docs", "Documents")}), 0));
    });
    hover("super-node.0");  // the frame drawn before the reset: nothing
    EXPECT_EQ(view().columns.size(), 1U);
    hover(uikit::Point{5, 5});
    hover("super-node.0");  // a frame drawn after it: this one acts
    EXPECT_EQ(view().columns.size(), 2U);
}

TEST_F(OverlayGestures, AColumnOpensBesideTheRowWhereTheScrolledColumnShowsIt) {
    std::vector<Json> items = numbered("n", 30);
    items.push_back(folder("deep", "Deep"));
    host_.sessions->set_page("deep", MenuNodeRequest::Children, std::nullopt,
                             menu_page(numbered("c", 2)));
    show(menu_session_object("favor", std::move(items)), MenuPlace{60, 380});
    settle();
    // 31 rows do not fit: the column scrolls to its end.
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.columns[0].scroll.set_offset({0, -view.columns[0].scroll.max_offset().height});
        cx.notify();
    });
    draw();
    draw();
    const auto row = element("super-node.30");
    const auto column = element("super-column.0");
    ASSERT_LE(row.bounds.origin.y + row.bounds.size.height,
              column.bounds.origin.y + column.bounds.size.height + 0.5f);
    hover("super-node.30");
    ASSERT_EQ(view().columns.size(), 2U);
    // The row as drawn, where the scrolled column shows it.
    ASSERT_LT(view().columns[0].scroll.offset().y, -100);
    EXPECT_NEAR(view().columns[1].anchor_y, row.bounds.origin.y, 0.01);
    finish_loads();
    settle();
    const auto opened = element("super-column.1");
    EXPECT_GE(opened.bounds.origin.y, 12);
    EXPECT_LE(opened.bounds.origin.y + opened.bounds.size.height, 600 - 12 + 0.5f);
}

TEST_F(OverlayGestures, TheCustomDirsDocumentIsKeptOnlyForTheOpenEditor) {
    show(menu_session_object("file", {menu_node("a", "A")}), MenuPlace{60, 380});
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.custom_dirs.custom_dirs_open = true;
        start_custom_dirs_document_load(view, cx);
    });
    EXPECT_TRUE(view().custom_dirs.custom_dirs_load_task.has_value());
    finish_loads();
    ASSERT_TRUE(view().custom_dirs.custom_dirs.is_object());
    EXPECT_TRUE(view().custom_dirs.custom_dirs.contains("lines"));

    // Closed before the document came back: dropped (the task stays where it was put).
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.custom_dirs.custom_dirs = Json();
        start_custom_dirs_document_load(view, cx);
        view.custom_dirs.custom_dirs_open = false;
    });
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_TRUE(view().custom_dirs.custom_dirs.is_null());

    // Without a session nothing starts.
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        reset_super_menu_state(view);
        view.custom_dirs.custom_dirs_load_task.reset();
        view.custom_dirs.custom_dirs_open = true;
        start_custom_dirs_document_load(view, cx);
    });
    EXPECT_FALSE(view().custom_dirs.custom_dirs_load_task.has_value());
}

}  // namespace
}  // namespace qm::super_menu_test

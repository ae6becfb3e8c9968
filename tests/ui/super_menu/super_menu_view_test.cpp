// The super-menu view over a host on the simulated desktop: applying and resetting sessions,
// the category switch, column refreshes and loads, node invocation and its replies, node
// patches, the pointer report, the activation target and the menu's queued keys. Results that
// arrive for a session the host no longer shows, or after a reset, must change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/api/thread_messages.h"
#include "tests/ui/super_menu/super_menu_view_test_host.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/super_menu/super_menu_view.h"

namespace qm::test {
namespace {

using Ctx = uikit::Context<SuperMenuView>;

Json root_of(std::initializer_list<const char*> ids) {
    std::vector<Json> items;
    for (const char* id : ids) {
        items.push_back(menu_node(id));
    }
    return menu_page(items);
}

std::vector<std::string> ids_of(const MenuColumn& column) {
    std::vector<std::string> ids;
    for (const Json& item : column.items) {
        ids.push_back(menu_node_id(item));
    }
    return ids;
}

class SuperMenuViewTest : public ::testing::Test {
protected:
    void SetUp() override { set_process_resolved_ui_language(UiLanguageCode::English); }

    // Opens column `index` for `node` (mode children) and starts its first load, as the row
    // gestures do; append loads continue after the column's cursor.
    void load_column(std::size_t index, const std::string& node, bool append = false) {
        t.on_view([&](SuperMenuView& view, uikit::Window&, Ctx& cx) {
            if (!append) {
                view.columns.resize(index);
                MenuColumn column = build_menu_column(node, kMenuChildrenMode, Json(), 40.0F);
                view.columns.push_back(std::move(column));
            }
            MenuColumn& column = view.columns[index];
            column.loading = true;
            column.load_seq = ++view.column_load_seq;
            ColumnLoad load{.host = view.host,
                            .session = *view.core.session,
                            .column_index = index,
                            .node_id = column.node_id,
                            .mode = column.mode,
                            .cursor = append ? column.next_cursor : std::nullopt,
                            .load_seq = column.load_seq,
                            .append = append,
                            .reset_generation = view.reset_generation};
            view.column_tasks.insert_or_assign(
                index,
                cx.spawn([load](uikit::WeakEntity<SuperMenuView> weak, uikit::AsyncApp& acx) {
                    return column_load_task(std::move(weak), load, acx);
                }));
        });
    }

    bool column_loaded(std::size_t index) {
        return t.wait_until([&] {
            const SuperMenuView& view = t.view();
            return index < view.columns.size() && !view.columns[index].loading;
        });
    }

    void invoke(const Json& node) {
        t.on_view([&](SuperMenuView& view, uikit::Window&, Ctx&) {
            view.host->invoke_item(view, node);
        });
    }

    SuperMenuViewTestHost t;
};

// ----- Applying and resetting

TEST_F(SuperMenuViewTest, ApplyingAShownSessionBuildsItsFirstColumn) {
    t.show("s1", 7, root_of({"a", "b"}), Json("text"), "Hello");
    const SuperMenuView& view = t.view();
    ASSERT_TRUE(view.core.session);
    EXPECT_EQ(view.core.session->session_id, "s1");
    EXPECT_EQ(view.core.session->generation, 7U);
    EXPECT_EQ(view.category, MenuCategory::Text);
    ASSERT_EQ(view.columns.size(), 1U);
    EXPECT_EQ(ids_of(view.columns[0]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(view.columns[0].node_id, "");
    EXPECT_EQ(view.columns[0].mode, "children");
    EXPECT_EQ(super_menu_status(view), "Hello");
    EXPECT_EQ(view.last_state, t.host_document());
    EXPECT_TRUE(view.menu_lease.has_value());
    // The lease armed the menu keyboard for the session.
    EXPECT_TRUE(t.host.services->super_menu->lock()->menu_keyboard.keyboard.has_value());
}

TEST_F(SuperMenuViewTest, TheSameDocumentTwiceResetsNothing) {
    t.show("s1", 7, root_of({"a"}), Json("favor"), "first");
    const std::uint64_t generation = t.view().reset_generation;
    const std::uint64_t identity = t.view().columns[0].identity;
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { view.core.message = "kept"; });
    t.apply_host_document();
    EXPECT_EQ(t.view().reset_generation, generation);
    EXPECT_EQ(t.view().columns[0].identity, identity);
    EXPECT_EQ(super_menu_status(t.view()), "kept");
}

TEST_F(SuperMenuViewTest, DocumentsThatShowNoOtherSessionOrAnotherOne) {
    struct Case {
        const char* name;
        std::function<Json(Json)> change;  // the shown document, changed
        bool shows_session;
        bool resets;
    };
    const Case cases[] = {
        {"visible without a string session id",
         [](Json d) {
             d["sessionId"] = 5;
             return d;
         },
         false, true},
        {"not visible",
         [](Json d) {
             d["visible"] = false;
             return d;
         },
         false, true},
        {"same id, new generation",
         [](Json d) {
             d["generation"] = 8;
             d["root"] = root_of({"z"});
             return d;
         },
         true, true},
        {"generation out of range reads as 0",
         [](Json d) {
             d["generation"] = 2147483648LL;
             return d;
         },
         true, true},
        {"generation as a fraction",
         [](Json d) {
             d["generation"] = 7.0;
             return d;
         },
         true, true},
        {"the same document", [](Json d) { return d; }, true, false},
    };
    for (const auto& c : cases) {
        t.show("s1", 7, root_of({"a"}));
        t.apply_host_document();
        const std::uint64_t generation = t.view().reset_generation;
        const Json changed = c.change(t.host_document());
        t.on_view([&](SuperMenuView& view, uikit::Window&, Ctx& cx) {
            apply_super_menu_state(view, changed, cx);
        });
        EXPECT_EQ(t.view().core.session.has_value(), c.shows_session) << c.name;
        EXPECT_EQ(t.view().reset_generation != generation, c.resets) << c.name;
        // Return to a clean, closed view for the next case.
        t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
            apply_super_menu_state(view, Json{{"visible", false}}, cx);
        });
    }
}

TEST_F(SuperMenuViewTest, ANewGenerationLoadsTheNewRoot) {
    t.show("s1", 7, root_of({"a"}));
    t.show("s1", 8, root_of({"b", "c"}));
    EXPECT_EQ(t.view().core.session->generation, 8U);
    EXPECT_EQ(ids_of(t.view().columns[0]), (std::vector<std::string>{"b", "c"}));
}

TEST_F(SuperMenuViewTest, AResetKeepsWhatSurvivesSessions) {
    t.show("s1", 7, root_of({"a"}), Json("window"), "status");
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
        view.core.hub_selection = 3;
        view.core.busy = true;
        view.column_tasks.emplace(
            1, cx.spawn([](auto, uikit::AsyncApp&) -> uikit::Task<void> { co_return; }));
        const std::uint64_t before[] = {view.root_load_seq, view.column_load_seq,
                                        view.reset_generation};
        reset_super_menu_state(view);
        EXPECT_EQ(view.root_load_seq, before[0] + 1);
        EXPECT_EQ(view.column_load_seq, before[1] + 1);
        EXPECT_EQ(view.reset_generation, before[2] + 1);
    });
    const SuperMenuView& view = t.view();
    EXPECT_FALSE(view.core.session);
    EXPECT_FALSE(view.core.busy);
    EXPECT_TRUE(view.columns.empty());
    EXPECT_TRUE(view.column_tasks.empty());
    EXPECT_FALSE(view.menu_lease);
    // Kept: the category, status line, document, hub selection and native handle.
    EXPECT_EQ(view.category, MenuCategory::Window);
    EXPECT_EQ(super_menu_status(view), "status");
    EXPECT_TRUE(view.last_state.is_object());
    EXPECT_EQ(view.core.hub_selection, 3U);
    EXPECT_EQ(view.core.window_handle, kViewMenuWindow);
}

TEST_F(SuperMenuViewTest, ApplyingSetsTheHubSelectionBack) {
    t.show("s1", 7, root_of({"a"}), Json("clipboard"));
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { view.core.hub_selection = 4; });
    t.show("s2", 8, root_of({"a"}), Json("clipboard"));
    EXPECT_EQ(t.view().core.hub_selection, 0U);
    EXPECT_EQ(t.view().core.category, SuperMenuCategory::ClipboardHub);
}

// (Any other new session closes it: the editor's own reset.)
TEST_F(SuperMenuViewTest, TheEditorStaysOpenForANewFileSession) {
    struct Case {
        const char* action;
        bool open_after;
    };
    const Case cases[] = {{"file", true}, {"reopen", true}, {" File ", true}};
    std::int32_t generation = 10;
    for (const auto& c : cases) {
        t.show("f", ++generation, root_of({"a"}), Json("file"));
        t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
            view.custom_dirs.custom_dirs_open = true;
        });
        t.show("f", ++generation, root_of({"a"}), Json(c.action));
        EXPECT_EQ(t.view().custom_dirs.custom_dirs_open, c.open_after) << c.action;
    }
}

// ----- Category switch

TEST_F(SuperMenuViewTest, ACategorySwitchShowsLoadingThenTheNewSession) {
    t.sessions->set_root("bookmarks", root_of({"bm1"}));
    t.show("s1", 7, root_of({"a"}));
    t.sessions->switch_gate.close();
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
        select_super_menu_category(view, MenuCategory::Bookmarks, cx);
        EXPECT_TRUE(view.core.busy);
        EXPECT_EQ(super_menu_status(view), "Loading…");
        // A second tab while the switch runs does nothing.
        select_super_menu_category(view, MenuCategory::Text, cx);
    });
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->switch_gate.arrived() == 1; }));
    t.sessions->switch_gate.open();
    ASSERT_TRUE(t.wait_until(
        [&] { return t.view().core.session && t.view().core.session->session_id != "s1"; }));
    const SuperMenuView& view = t.view();
    EXPECT_EQ(t.sessions->switches(), (std::vector<std::string>{"bookmarks"}));
    EXPECT_FALSE(view.core.busy);
    EXPECT_EQ(view.category, MenuCategory::Bookmarks);
    EXPECT_EQ(ids_of(view.columns[0]), (std::vector<std::string>{"bm1"}));
    EXPECT_FALSE(t.sessions->session_open("s1"));
}

TEST_F(SuperMenuViewTest, ASwitchThatEndsAfterAResetChangesNothing) {
    t.show("s1", 7, root_of({"a"}));
    t.sessions->switch_gate.close();
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
        select_super_menu_category(view, MenuCategory::Text, cx);
    });
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->switch_gate.arrived() == 1; }));
    t.host_closes();
    t.apply_host_document();  // the view resets
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { view.core.message = "after"; });
    t.sessions->switch_gate.open();
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->switch_gate.passed() == 1; }));
    EXPECT_FALSE(t.view().category_task);  // the reset dropped the switch with its result
    EXPECT_FALSE(t.view().core.session);
    EXPECT_EQ(super_menu_status(t.view()), "after");
}

TEST_F(SuperMenuViewTest, NoSwitchWithoutACurrentSession) {
    t.show("s1", 7, root_of({"a"}));
    t.host_closes();  // the view has not heard of it yet
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
        select_super_menu_category(view, MenuCategory::Text, cx);
        EXPECT_FALSE(view.core.busy);
        EXPECT_FALSE(view.category_task);
    });
}

// ----- Column refresh and loads

TEST_F(SuperMenuViewTest, RefreshingColumns) {
    t.sessions->set_page("n1", root_of({"x", "y"}));
    t.show("s1", 7, root_of({"n1"}));
    load_column(1, "n1");
    ASSERT_TRUE(column_loaded(1));
    t.sessions->set_page("n1", root_of({"x", "y", "w"}));
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
        refresh_menu_column(view, 5, cx);  // past the last column: nothing
        EXPECT_FALSE(view.core.busy);
    });
    EXPECT_EQ(t.sessions->loads().size(), 1U);
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx& cx) {
        refresh_menu_column(view, 0, cx);  // the first column: the category again
        EXPECT_TRUE(view.core.busy);
        EXPECT_TRUE(view.category_task);
    });
}

TEST_F(SuperMenuViewTest, AFirstPageFillsItsColumn) {
    t.sessions->set_page("n1", menu_page({menu_node("x"), menu_node("y")}, true, Json("0002")));
    t.show("s1", 7, root_of({"n1"}));
    load_column(1, "n1");
    const std::uint64_t identity = t.view().columns[1].identity;
    ASSERT_TRUE(column_loaded(1));
    const MenuColumn& column = t.view().columns[1];
    EXPECT_EQ(ids_of(column), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(column.next_cursor, std::optional<std::string>("0002"));
    EXPECT_EQ(column.identity, identity);
    EXPECT_EQ(column.anchor_y, 40.0F);
    EXPECT_FALSE(t.view().column_tasks.contains(1));
    EXPECT_EQ(t.sessions->loads(), (std::vector<std::string>{"n1|children|"}));
}

TEST_F(SuperMenuViewTest, FurtherPagesMergeByNodeId) {
    struct Case {
        const char* name;
        std::vector<Json> second;
        std::vector<std::string> merged;
    };
    const Json no_id = Json{{"title", "no id"}};
    const Case cases[] = {
        {"two repeated, three new",
         {menu_node("b"), menu_node("c"), menu_node("d"), menu_node("e"), menu_node("f")},
         {"a", "b", "c", "d", "e", "f"}},
        {"all repeated", {menu_node("a"), menu_node("c")}, {"a", "b", "c"}},
        {"repeats within the page", {menu_node("d"), menu_node("d")}, {"a", "b", "c", "d"}},
        {"a second node without id", {no_id, menu_node("d")}, {"a", "b", "c", "", "d"}},
    };
    for (const auto& c : cases) {
        std::vector<Json> first = {menu_node("a"), menu_node("b"), menu_node("c")};
        if (std::string(c.name) == "a second node without id") {
            first.push_back(no_id);
            // The first node without id stays; the page's is dropped.
        }
        t.sessions->set_page("n1", menu_page(first, true, Json("0003")));
        t.sessions->set_page("n1", menu_page(c.second, false), "0003");
        t.show("s1", 7, root_of({"n1"}));
        load_column(1, "n1");
        ASSERT_TRUE(column_loaded(1)) << c.name;
        load_column(1, "n1", true);
        ASSERT_TRUE(column_loaded(1)) << c.name;
        const MenuColumn& column = t.view().columns[1];
        std::vector<std::string> expected = c.merged;
        if (std::string(c.name) == "a second node without id") {
            expected = {"a", "b", "c", "", "d"};
        }
        EXPECT_EQ(ids_of(column), expected) << c.name;
        EXPECT_FALSE(column.next_cursor) << c.name;  // the last page ends paging
        EXPECT_EQ(column.status, "Ready") << c.name;
        t.host_closes();
        t.apply_host_document();
    }
}

TEST_F(SuperMenuViewTest, AFailedFurtherPageKeepsItemsAndCursor) {
    t.sessions->set_page("n1", menu_page({menu_node("a")}, true, Json("0001")));
    t.sessions->set_page_error("n1", "Node not found", "0001");
    t.show("s1", 7, root_of({"n1"}));
    load_column(1, "n1");
    ASSERT_TRUE(column_loaded(1));
    load_column(1, "n1", true);
    ASSERT_TRUE(column_loaded(1));
    const MenuColumn& column = t.view().columns[1];
    EXPECT_EQ(ids_of(column), (std::vector<std::string>{"a"}));
    EXPECT_EQ(column.next_cursor, std::optional<std::string>("0001"));
    EXPECT_EQ(column.status, "Error");
    EXPECT_EQ(column.message, "Node not found");
    EXPECT_EQ(super_menu_status(t.view()), "Node not found");
    // The wheel asks for the same page again.
    t.sessions->set_page("n1", menu_page({menu_node("b")}), "0001");
    load_column(1, "n1", true);
    ASSERT_TRUE(column_loaded(1));
    EXPECT_EQ(ids_of(t.view().columns[1]), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SuperMenuViewTest, AnEmptyFirstPageTakesThePagesStatus) {
    t.sessions->set_page("n1", menu_page({}));
    t.show("s1", 7, root_of({"n1"}));
    load_column(1, "n1");
    ASSERT_TRUE(column_loaded(1));
    EXPECT_TRUE(t.view().columns[1].items.empty());
    EXPECT_EQ(t.view().columns[1].status, "Empty");
}

TEST_F(SuperMenuViewTest, StaleLoadsAreDropped) {
    struct Case {
        const char* name;
        std::function<void(SuperMenuView&)> meanwhile;
    };
    const Case cases[] = {
        {"a newer load of the column", [](SuperMenuView& view) { ++view.columns[1].load_seq; }},
        {"another node's column at the index",
         [](SuperMenuView& view) {
             MenuColumn other = build_menu_column("n2", kMenuChildrenMode, Json(), 0);
             other.load_seq = view.columns[1].load_seq;
             other.loading = true;
             view.columns[1] = std::move(other);
         }},
        {"the column closed", [](SuperMenuView& view) { view.columns.resize(1); }},
    };
    for (const auto& c : cases) {
        t.sessions->set_page("n1", root_of({"x"}));
        t.show("s1", 7, root_of({"n1"}));
        t.sessions->load_gate.close();
        load_column(1, "n1");
        ASSERT_TRUE(t.wait_until([&] { return t.sessions->load_gate.arrived() > 0; })) << c.name;
        t.on_view([&](SuperMenuView& view, uikit::Window&, Ctx&) { c.meanwhile(view); });
        t.sessions->load_gate.open();
        ASSERT_TRUE(t.wait_until([&] { return t.view().column_tasks.at(1).is_done(); })) << c.name;
        const SuperMenuView& view = t.view();
        if (view.columns.size() > 1) {
            EXPECT_TRUE(view.columns[1].items.empty()) << c.name;
            EXPECT_TRUE(view.columns[1].loading) << c.name;
        }
        t.host_closes();
        t.apply_host_document();
    }
}

TEST_F(SuperMenuViewTest, ALoadForASessionTheHostNoLongerShowsIsDropped) {
    t.sessions->set_page("n1", root_of({"x"}));
    t.show("s1", 7, root_of({"n1"}));
    t.sessions->load_gate.close();
    load_column(1, "n1");
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->load_gate.arrived() == 1; }));
    t.host_closes();  // the view still shows s1
    t.sessions->load_gate.open();
    ASSERT_TRUE(t.wait_until([&] { return t.view().column_tasks.at(1).is_done(); }));
    EXPECT_TRUE(t.view().columns[1].items.empty());
    EXPECT_TRUE(t.view().columns[1].loading);
    EXPECT_EQ(super_menu_status(t.view()), "");
}

TEST_F(SuperMenuViewTest, ALoadAfterTheSessionEndedNeverAsksTheCore) {
    t.show("s1", 7, root_of({"n1"}));
    t.host_closes();
    const Expected<Json, std::string> answer = column_load_job(
        ColumnLoad{.host = core_super_menu_window_host(t.host),
                   .session = {"s1", 7},
                   .node_id = "n1",
                   .mode = "children"});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Session not found");
    EXPECT_TRUE(t.sessions->loads().empty());
}

TEST_F(SuperMenuViewTest, ContextMenuColumnsAskForTheContextMenu) {
    t.sessions->set_page("n1", root_of({"copy"}), "", true);
    t.show("s1", 7, root_of({"n1"}));
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.columns.push_back(build_menu_column("n1", kMenuContextMenuMode, Json(), 0));
    });
    const Expected<Json, std::string> answer = column_load_job(
        ColumnLoad{.host = core_super_menu_window_host(t.host),
                   .session = {"s1", 7},
                   .node_id = "n1",
                   .mode = "context-menu"});
    ASSERT_TRUE(answer);
    EXPECT_EQ(t.sessions->loads(), (std::vector<std::string>{"n1|context-menu|"}));
}

// ----- Node invocation

TEST_F(SuperMenuViewTest, RepliesToAnInvokedNode) {
    struct Case {
        const char* name;
        Json reply;
        bool stays_open;
        std::string status;
    };
    const Case cases[] = {
        {"kept open with a message",
         Json{{"closeMenu", false}, {"message", "Done"}, {"refresh", "None"}}, true, "Done"},
        {"no closeMenu closes", Json{{"message", "x"}}, false, ""},
        {"closeMenu as a text closes", Json{{"closeMenu", "false"}}, false, ""},
        {"closeMenu null closes", Json{{"closeMenu", nullptr}}, false, ""},
        {"message not a text", Json{{"closeMenu", false}, {"message", 3}}, true, ""},
        {"unknown refresh", Json{{"closeMenu", false}, {"refresh", "Everything"}}, true, ""},
    };
    std::int32_t generation = 20;
    for (const auto& c : cases) {
        const std::string session = std::string("s") + std::to_string(generation);
        t.sessions->set_reply("a", c.reply);
        t.show(session, ++generation, root_of({"a", "b"}), Json("favor"), "before");
        invoke(t.view().columns[0].items[0]);
        EXPECT_TRUE(t.view().core.busy) << c.name;
        ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; })) << c.name;
        EXPECT_EQ(t.view().core.session.has_value(), c.stays_open) << c.name;
        EXPECT_EQ(t.sessions->session_open(session), c.stays_open) << c.name;
        EXPECT_EQ(read_super_menu_state(*t.host.services->super_menu)["visible"],
                  Json(c.stays_open))
            << c.name;
        if (c.stays_open) {
            EXPECT_EQ(super_menu_status(t.view()), c.status) << c.name;
            EXPECT_FALSE(t.view().core.action_task) << c.name;
        }
    }
}

TEST_F(SuperMenuViewTest, AnErrorOfTheActionIsTheStatusLine) {
    t.sessions->set_reply("a", std::unexpected(std::string("Cannot open it")));
    t.show("s1", 7, root_of({"a"}));
    invoke(t.view().columns[0].items[0]);
    ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; }));
    EXPECT_TRUE(t.view().core.session);
    EXPECT_EQ(super_menu_status(t.view()), "Cannot open it");
}

TEST_F(SuperMenuViewTest, TheOutcomeOfARequestThatEndedMeanwhileIsNotShown) {
    // The session is still the host's visible one, but its request no longer holds (the history
    // window stopped being the active surface): neither the error nor a closing reply applies.
    for (const Expected<Json, std::string>& outcome :
         {Expected<Json, std::string>(std::unexpected(std::string("Boom"))),
          Expected<Json, std::string>(Json{{"closeMenu", true}})}) {
        t.sessions->set_reply("a", outcome);
        t.show("s1", 7, root_of({"a"}));
        t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { view.core.message = ""; });
        t.sessions->invoke_gate.close();
        invoke(t.view().columns[0].items[0]);
        ASSERT_TRUE(t.wait_until([&] { return t.sessions->invoke_gate.arrived() > 0; }));
        t.host.state->lock()->history_window_active = false;
        t.sessions->invoke_gate.open();
        ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; }));
        EXPECT_TRUE(t.view().core.session);
        EXPECT_EQ(super_menu_status(t.view()), "");
        t.host.state->lock()->history_window_active = true;
        t.host_closes();
        t.apply_host_document();
    }
}

TEST_F(SuperMenuViewTest, ASecondNodeWhileTheFirstRunsIsIgnored) {
    t.sessions->set_reply("a", Json{{"closeMenu", false}});
    t.show("s1", 7, root_of({"a", "b"}));
    t.sessions->invoke_gate.close();
    invoke(t.view().columns[0].items[0]);
    invoke(t.view().columns[0].items[1]);
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->invoke_gate.arrived() == 1; }));
    t.sessions->invoke_gate.open();
    ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; }));
    EXPECT_EQ(t.sessions->invoked(), (std::vector<std::string>{"a"}));
}

TEST_F(SuperMenuViewTest, AClosedMenuTakesNothingFromALateReply) {
    t.sessions->set_reply("a", Json{{"closeMenu", false}, {"message", "late"}});
    t.show("s1", 7, root_of({"a"}));
    t.sessions->invoke_gate.close();
    invoke(t.view().columns[0].items[0]);
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->invoke_gate.arrived() == 1; }));
    t.host_closes();
    t.apply_host_document();  // the reset drops the action with its result
    EXPECT_FALSE(t.view().core.action_task);
    t.sessions->invoke_gate.open();
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->invoke_gate.passed() == 1; }));
    EXPECT_FALSE(t.view().core.session);
    EXPECT_EQ(super_menu_status(t.view()), "");
}

TEST_F(SuperMenuViewTest, AnActionForASessionThatEndedIsNeverRun) {
    t.show("s1", 7, root_of({"a"}));
    t.sessions->invoke_gate.close();
    // The session ends between the click and the background step: the host no longer shows it.
    t.on_view([&](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.host->invoke_item(view, view.columns[0].items[0]);
        t.host_closes();
    });
    const auto running = std::dynamic_pointer_cast<SuperMenuUiTask>(t.view().core.action_task);
    ASSERT_TRUE(running && running->task);
    ASSERT_TRUE(t.wait_until([&] { return running->task->is_done(); }));
    EXPECT_EQ(t.sessions->invoke_gate.arrived(), 0U);
    EXPECT_TRUE(t.sessions->invoked().empty());
    // Its "Session not found" is dropped as well: the view still waits for the host's close.
    EXPECT_EQ(super_menu_status(t.view()), "");
}

TEST_F(SuperMenuViewTest, ReloadsAReplyAsksFor) {
    // "ParentChildren" for a node of column 1 reloads column 1; for a node of column 0 the
    // category again; "Root" and "Session" the category, with the loading text meanwhile.
    t.sessions->set_page("n1", root_of({"c1"}));
    t.sessions->set_reply("c1", Json{{"closeMenu", false}, {"refresh", "ParentChildren"}});
    t.show("s1", 7, root_of({"n1"}));
    load_column(1, "n1");
    ASSERT_TRUE(column_loaded(1));
    const std::uint64_t seq = t.view().columns[1].load_seq;
    invoke(t.view().columns[1].items[0]);
    ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; }));
    // Column 1 loads its first page again (the row gestures' load start takes it from here).
    EXPECT_GT(t.view().columns[1].load_seq, seq);
    EXPECT_TRUE(t.view().columns[1].loading);
    EXPECT_TRUE(t.sessions->switches().empty());

    for (const char* refresh : {"ParentChildren", "Root", "Session"}) {
        const std::size_t switches = t.sessions->switches().size();
        t.sessions->set_reply(
            "n1", Json{{"closeMenu", false}, {"refresh", refresh}, {"message", "replaced"}});
        t.sessions->switch_gate.close();
        t.show("s1", 30 + static_cast<std::int32_t>(switches), root_of({"n1"}));
        invoke(t.view().columns[0].items[0]);
        ASSERT_TRUE(t.wait_until([&] { return t.sessions->switch_gate.arrived() > switches; }))
            << refresh;
        EXPECT_EQ(super_menu_status(t.view()), "Loading…") << refresh;
        t.sessions->switch_gate.open();
        ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; })) << refresh;
        EXPECT_EQ(t.sessions->switches().size(), switches + 1) << refresh;
    }
}

TEST_F(SuperMenuViewTest, APatchedNodeReplacesEveryCopy) {
    t.sessions->set_page("n1", menu_page({menu_node("a"), menu_node("b")}));
    const Json patched = menu_node("a", Json{{"title", "Renamed"}, {"extra", 1}});
    t.sessions->set_reply("a", Json{{"closeMenu", false}, {"patchedItem", patched}});
    t.show("s1", 7, root_of({"a", "n1"}));
    load_column(1, "n1");
    ASSERT_TRUE(column_loaded(1));
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.hub.hub_actions.push_back(menu_node("a"));
    });
    invoke(t.view().columns[0].items[0]);
    ASSERT_TRUE(t.wait_until([&] { return !t.view().core.busy; }));
    const SuperMenuView& view = t.view();
    EXPECT_EQ(view.columns[0].items[0], patched);
    EXPECT_EQ(view.columns[1].items[0], patched);
    EXPECT_EQ(view.columns[1].items[1], menu_node("b"));
    EXPECT_EQ(view.hub.hub_actions[0], patched);
}

TEST_F(SuperMenuViewTest, NodesThatAreNotInvoked) {
    t.show("s1", 7, root_of({"a"}));
    for (const Json& node :
         {menu_node("v", Json{{"kind", "Value"}}), menu_node("s", Json{{"kind", "Separator"}}),
          menu_node("d", Json{{"isEnabled", false}})}) {
        invoke(node);
        EXPECT_FALSE(t.view().core.busy) << node.dump();
        EXPECT_FALSE(t.view().core.action_task) << node.dump();
    }
}

// ----- Host protocol, activation target, keys

TEST_F(SuperMenuViewTest, ThePointerReportRenewsTheHostsGraceOnlyForTheCurrentSession) {
    t.show("s1", 7, root_of({"a"}));
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { report_menu_content_pointer(view); });
    {
        const SuperMenuAccess menu_state = t.host.services->super_menu->lock();
        EXPECT_EQ(menu_state->super_menu.transition, "contentPointer");
        EXPECT_TRUE(menu_state->super_menu.transition_deadline);
        menu_state->super_menu.transition = "show";
    }
    t.host_closes();
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { report_menu_content_pointer(view); });
    EXPECT_EQ(t.host.services->super_menu->lock()->super_menu.transition, "show");
}

TEST_F(SuperMenuViewTest, ActivationTargetsAndTheirKeyModes) {
    t.show("s1", 7, root_of({"a"}), Json("clipboard"));
    EXPECT_EQ(menu_activation_target(t.view()).kind, ActivationTarget::Kind::None);
    // While the clipboard hub's list loads, its keys are the menu's already: an arrow pressed at
    // once waits for the list instead of reaching the application. An empty list gives them back.
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.clipboard.clipboard_load_task.emplace();
    });
    EXPECT_TRUE(clipboard_hub_loading(t.view()));
    EXPECT_EQ(t.view().current_menu_key_mode(), MenuKeyMode::vertical());
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.clipboard.clipboard_load_task.reset();
    });
    EXPECT_EQ(t.view().current_menu_key_mode(), MenuKeyMode::plain());
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.core.clipboard_hub_rows.push_back(Json{{"id", "c1"}});
    });
    EXPECT_EQ(menu_activation_target(t.view()).kind, ActivationTarget::Kind::ClipboardHub);
    EXPECT_EQ(t.view().current_menu_key_mode(), MenuKeyMode::vertical());

    EXPECT_EQ(menu_key_mode_for({ActivationTarget::Kind::Node, "v1"}), MenuKeyMode::value("v1"));
    EXPECT_EQ(menu_key_mode_for({ActivationTarget::Kind::WindowHub, {}}),
              MenuKeyMode::horizontal());
    EXPECT_EQ(menu_key_mode_for({}), MenuKeyMode::plain());
}

TEST_F(SuperMenuViewTest, ArmingAModeAsksTheHooksForItsKeysAtOnce) {
    // A backend that can only observe input grabs the keys of the requested scope: the arrows
    // of the clipboard hub must be in it as soon as the mode is armed, not after the next key.
    t.host.low_level_hooks = std::make_shared<LowLevelHooks>();
    t.on_view([&](SuperMenuView& view, uikit::Window&, Ctx&) {
        // The view's host is made again over the host that has the hooks now.
        view.host = core_super_menu_window_host(t.host);
    });
    const std::unique_ptr<platform::MessageQueue> hook_queue =
        t.host.platform->thread_messages->create_message_queue();
    t.host.low_level_hooks->hooks_thread_id().store(hook_queue->thread_id());
    const auto scoped = [&](std::uint32_t key) {
        const auto& chords = t.host.state->lock()->input_routing.requested_swallow_scope.key_chords;
        return std::ranges::find(chords, platform::HotkeyChord{0, key}) != chords.end();
    };
    t.show("s1", 7, root_of({"a"}), Json("clipboard"));
    EXPECT_FALSE(scoped(kMenuVkDown));
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) {
        view.core.clipboard_hub_rows.push_back(Json{{"id", "c1"}});
        claim_menu_input_routing(view);  // the next frame's prologue
    });
    EXPECT_TRUE(scoped(kMenuVkDown));
    EXPECT_TRUE(scoped(kMenuVkUp));
    EXPECT_TRUE(scoped(kMenuVkReturn));
}

TEST_F(SuperMenuViewTest, AQueuedEscapeWakesTheUiAndClosesTheMenu) {
    t.show("s1", 7, root_of({"a"}));
    const std::uint64_t wakes = t.host.state->lock()->surface_bookkeeping.ui_waker->signals();
    {
        auto state = t.host.state->lock();
        const LowLevelKeyEvent escape{.virtual_key = kMenuVkEscape, .down = true};
        EXPECT_EQ(capture_menu_key_down(menu_keyboard_handles(t.host), *state, escape,
                                        kViewMenuEditor, false),
                  MenuKeyCapture::Swallow);
    }
    EXPECT_GT(t.host.state->lock()->surface_bookkeeping.ui_waker->signals(), wakes);
    t.on_view([](SuperMenuView& view, uikit::Window&, Ctx&) { drain_queued_menu_keys(view); });
    EXPECT_FALSE(t.view().core.session);
    EXPECT_FALSE(read_super_menu_state(*t.host.services->super_menu)["visible"].get<bool>());
    EXPECT_FALSE(t.sessions->session_open("s1"));
}

}  // namespace
}  // namespace qm::test

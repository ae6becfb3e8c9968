// The panel's item menu and add menu: their entries per context (one item or a selection,
// file paths, the clipboard's offers, the undo record, the UI language), whom a right click acts
// on, and, in an offscreen window over the simulated desktop, the opening step: the guards, the
// input route taken for "panel" under a fresh token and given back by a newer menu, the hover
// previews silenced, the popup opened after the update (or dropped when the menu changed
// first, or failing into the notice), and the add menu shown only for a press that is still
// current when the clipboard's offers arrive.
#include "ui/panel/panel_menus.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/host/host_core.h"
#include "core/input/service/route_ownership.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/panel/panel_menu_fixture.h"
#include "ui/panel/panel_presentation.h"

namespace qm::panel_menu_test {
namespace {

using Entry = PanelMenuEntry;
using uikit::Context;
using uikit::Window;

// "id" per entry, "-" per separator, "#text" per heading; "*" after a grouped entry and "!"
// after a danger one.
std::vector<std::string> shape(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) {
        // A kind outside these three would add nothing to the result, so a comparison of shapes
        // would then show one element fewer than the menu has.
        switch (e.kind) {
            case Entry::Kind::Entry:
                // The group mark is added before the danger mark, so an entry with both flags
                // reads "delete*!" and never "delete!*".
                out.push_back(e.id + (e.grouped ? "*" : "") + (e.danger ? "!" : ""));
                break;
            case Entry::Kind::Separator:
                out.emplace_back("-");
                break;
            case Entry::Kind::Heading:
                out.push_back("#" + e.label);
                break;
        }
    }
    return out;
}

// Returns the labels of the clickable entries alone. Headings and separators are skipped, so an
// index into the result counts entries and not menu rows.
std::vector<std::string> labels(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries)
        if (e.kind == Entry::Kind::Entry)
            out.push_back(e.label);
    return out;
}

// The stretch shared by the expected add menus below, in shape() notation with the English
// heading. A case puts its clipboard entries before it and the undo entry after it, so a new add
// entry is entered here once for all of them.
const std::vector<std::string> kAddPart{
    "#Add",      "add-text*",  "new-folder*",      "add-action-hint*",
    "add-link*", "add-files*", "add-directories*", "add-batch-text*",
    "-",         "refresh"};

// ----- Entries

TEST(PanelAddMenuEntries, TheOffersComeFirstThenTheAddGroupRefreshAndTheUndo) {
    // A well-formed reply with all three known keys. The menu must keep this order, so
    // "clipboard-files" is the second entry and its label is found at index 1.
    const Json three{{"options", Json::array({
                                     {{"key", "action"}, {"label", "粘贴动作: Deploy"}},
                                     {{"key", "files"}, {"label", "粘贴 2 个文件"}},
                                     {{"key", "text"}, {"label", "粘贴文本: note"}},
                                 })}};
    // Five options of which one becomes an entry: an unknown key, a missing key, a key that is a
    // number and an element that is no object are dropped. The last has a known key and a number
    // as its label, so it stays, with an empty label.
    const Json odd{{"options", Json::array({
                                   {{"key", "image"}, {"label", "unknown way"}},
                                   {{"label", "no key"}},
                                   {{"key", 3}, {"label", "key not a text"}},
                                   "not an object",
                                   {{"key", "text"}, {"label", 5}},
                               })}};
    struct Case {
        const char* name;
        Json offers;
        bool undo;
        std::vector<std::string> head;  // before the add part
        std::vector<std::string> tail;  // after it
    };
    // The first three cases differ in how the offers are malformed or empty, yet expect the same
    // menu: no clipboard entry and also no leading separator. The separator appears only together
    // with at least one offer.
    const std::vector<Case> cases{
        {"no offers", Json{{"options", Json::array()}}, false, {}, {}},
        {"no options array", Json{{"options", "text"}}, false, {}, {}},
        {"not an object", Json(nullptr), false, {}, {}},
        {"three offers in the reply's order",
         three,
         false,
         {"clipboard-action", "clipboard-files", "clipboard-text", "-"},
         {}},
        {"unknown and keyless offers are left out", odd, false, {"clipboard-text", "-"}, {}},
        {"an undo record", Json::object(), true, {}, {"undo-drag"}},
    };
    // The expected shape is put together as head, add part, tail. With one offer and no undo
    // record that gives "clipboard-text", "-", the ten elements of the add part, and nothing more.
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.head;
        expected.insert(expected.end(), kAddPart.begin(), kAddPart.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // The last argument selects the Chinese labels. It is false here because shape() includes
        // the heading's text, and kAddPart expects "#Add".
        const std::vector<Entry> entries = panel_add_menu_entries(c.offers, c.undo, false);
        EXPECT_EQ(shape(entries), expected) << c.name;
        for (const Entry& e : entries)
            EXPECT_FALSE(e.danger) << c.name << " " << e.id;
    }
    // The core's labels are shown unchanged; a label that is not a text is empty.
    EXPECT_EQ(labels(panel_add_menu_entries(three, false, false)).at(1), "粘贴 2 个文件");
    // Index 0 is the surviving text offer of the odd reply. Its label 5 is not converted to "5".
    EXPECT_EQ(labels(panel_add_menu_entries(odd, false, false)).at(0), "");
}

TEST(PanelAddMenuEntries, LabelsFollowTheUiLanguage) {
    // The undo flag is set so that the last label is covered too. The offers are an empty object,
    // so the list starts directly with the add group.
    EXPECT_EQ(labels(panel_add_menu_entries(Json::object(), true, false)),
              (std::vector<std::string>{"Text", "Favorite folder", "Action",
                                        "Add current browser URL", "Files", "Directories",
                                        "Text line by line", "Refresh", "Undo last organization"}));
    const std::vector<Entry> zh = panel_add_menu_entries(Json::object(), true, true);
    // Compares the whole entry, not just its text, so a heading turned into a clickable entry
    // would fail here. labels() leaves headings out and could not show it.
    EXPECT_EQ(zh.front(), Entry::heading("添加"));
    EXPECT_EQ(labels(zh),
              (std::vector<std::string>{"文本", "收藏夹", "动作", "添加当前打开网址", "文件",
                                        "文件夹", "批量文本", "刷新", "撤销上次整理"}));
}

// The number of targets decides first: with three of them the files flag is true and still adds
// nothing. With one target the flag adds the three file entries between "rename" and "move".
TEST(PanelItemMenuEntries, OneItemGetsEditAndItsFileEntriesASelectionOnlyTheCommonOnes) {
    struct Case {
        const char* name;
        std::size_t targets;
        bool files;
        std::vector<std::string> expected;
    };
    // The separator belongs to the single-item menu. In the selection's menu "move" follows the
    // grouped entries directly.
    const std::vector<Case> cases{
        {"one favorite without file paths",
         1,
         false,
         {"paste*", "copy-only*", "delete*!", "-", "rename", "move"}},
        {"one favorite with file paths",
         1,
         true,
         {"paste*", "copy-only*", "delete*!", "-", "rename", "open-file", "reveal-file",
          "reveal-folder", "move"}},
        {"three items", 3, true, {"paste*", "copy-only*", "delete*!", "move"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(panel_item_menu_entries(c.targets, c.files, false)), c.expected) << c.name;
    // The labels stand in the same order as the ids in the table above, so "Edit" belongs to
    // "rename" and "Remove" to "delete".
    EXPECT_EQ(labels(panel_item_menu_entries(1, true, false)),
              (std::vector<std::string>{"Paste", "Copy", "Remove", "Edit", "Open", "Reveal file",
                                        "Reveal folder", "Move to…"}));
    EXPECT_EQ(labels(panel_item_menu_entries(1, true, true)),
              (std::vector<std::string>{"粘贴", "复制", "移除", "编辑", "打开", "定位文件",
                                        "定位文件夹", "移动到…"}));
}

TEST(PanelMenuLines, EntriesBecomeThePopupsLinesWithGroupedAsQuick) {
    // Entry::entry takes the grouped flag before the danger flag, while ContextMenuLine::action
    // below takes danger before quick. "Paste" has just one of the two set, so a swap of the flags
    // in the conversion shows there; "Remove" has both and would hide it.
    const std::vector<Entry> entries{
        Entry::entry("Paste", "paste", true), Entry::entry("Remove", "delete", true, true),
        Entry::separator(), Entry::heading("Add"), Entry::entry("Refresh", "refresh", false)};
    EXPECT_EQ(panel_menu_lines(entries),
              (std::vector<ContextMenuLine>{
                  ContextMenuLine::action("Paste", "paste", false, true),
                  ContextMenuLine::action("Remove", "delete", true, true),
                  ContextMenuLine::separator(), ContextMenuLine::section("Add"),
                  ContextMenuLine::action("Refresh", "refresh", false, false)}));
}

// Builds minimal page items, in the order of the ids. That order is the display order the menu
// code works from.
std::vector<Json> items(const std::vector<std::string>& ids) {
    std::vector<Json> out;
    for (const std::string& id : ids)
        out.push_back(Json{{"id", id}, {"title", "t-" + id}});
    return out;
}

// The expected value has two parts: the ids the menu acts on, and the visible index to select
// first. The index is empty when the selection is left as it is or when the clicked item has no
// visible row.
TEST(PanelItemMenuTargets, TheVisibleSelectionInDisplayOrderOrTheClickedItemAlone) {
    const std::vector<Json> visible = items({"a", "b", "c", "d", "e"});
    struct Case {
        const char* name;
        std::set<std::string> selected;
        std::string clicked;
        PanelItemMenuTargets expected;
    };
    // In the first case "e" is not in the selection, so it becomes the only target and index 4 is
    // to be selected. In the second "b" is selected, so the set {d, a, b} is returned as a, b, d,
    // the order of the visible items.
    const std::vector<Case> cases{
        {"an unselected item while three others are selected", {"a", "b", "c"}, "e", {{"e"}, 4}},
        {"one of three selected items", {"d", "a", "b"}, "b", {{"a", "b", "d"}, std::nullopt}},
        // "x" is selected but hidden by the search filter.
        {"a selected item hidden by the filter", {"x", "c", "e"}, "e", {{"c", "e"}, std::nullopt}},
        {"nothing selected", {}, "c", {{"c"}, 2}},
        {"an item that is not visible", {"a"}, "zz", {{"zz"}, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel_item_menu_targets(visible, c.selected, c.clicked), c.expected) << c.name;
}

// ----- Opening, in the window

class PanelMenus : public PanelMenuFixture {
public:
    // Fills the panel with a hand-made page once the base fixture is up, so the base SetUp has to
    // run first: the panel edited here comes from it.
    void SetUp() override {
        PanelMenuFixture::SetUp();
        actions_ = recording_actions();
        with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) {
            // "f" comes first, which puts "a" at index 1, the number the selection test expects.
            // The list is written directly, not derived from the page below.
            p.page.visible_items = items({"f", "a", "b", "c", "d"});
            p.page.page = Json{{"currentFavorId", "folder-1"}};
            // The tree holds what the menus need to know about each item by id. Only "a" has file
            // paths, so a right click on "a" gives the menu with the three file entries and one on
            // "b" the menu without them.
            p.page.tree = Json{{"items",
                                {{"f", {{"isFolder", true}}},
                                 {"a", {{"filePaths", Json::array({"/data/docs/a.txt"})}}},
                                 {"b", Json::object()},
                                 {"c", Json::object()},
                                 {"d", Json::object()}}}};
        });
    }

    // Runs the click inside one panel update, as a real click would. The popup is deferred past
    // that update, so a test checks for it after this returns.
    void right_click(const std::string& id) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            show_panel_item_menu(p, id, actions_, w, cx);
        });
    }
    void open_menu(std::vector<std::string> ids, std::vector<Entry> entries) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            open_panel_menu(p, std::move(ids), std::move(entries), ScreenPoint{300, 200}, actions_,
                            w, cx);
        });
    }
    // Only starts the add menu. The clipboard's offers arrive later, so a caller has to run tasks
    // or wait before it can judge what was shown.
    void press_add() {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            open_panel_add_menu(p, actions_, w, cx);
        });
    }
    // Replaces the selected ids alone; cursor and anchor stay as they were. Ids that are not on
    // the page are accepted, which the hidden-item test uses.
    void select(std::set<std::string> ids) {
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
            p.selection.selected = std::move(ids);
        });
    }
    // Puts text on the simulated clipboard in the Unicode text format, so that the next add press
    // finds a text to offer.
    void copy_text(const std::string& text) {
        host_.desktop.clipboard().copy_from(
            4242, {{std::string(platform::kUnicodeTextFormat), test::wide_nul(text)}});
    }

    // Passed to each menu call of the tests. What the menus ask for through it is recorded in
    // calls instead of being carried out by the application.
    PanelMenuActions actions_;
};

TEST_F(PanelMenus, ARightClickOnAnUnselectedItemSelectsItAloneAndOwnsTheRouteForPanel) {
    // Three other items are selected and "a" is not, so the click must not act on the selection.
    select({"b", "c", "d"});
    right_click("a");
    // Index 1 is the row of "a", after the folder "f". An exact list also rules out a second
    // selection or a command started by the mere opening.
    EXPECT_EQ(calls, (std::vector<std::string>{"select:1"}));
    ASSERT_TRUE(panel().menu.target.has_value());
    EXPECT_EQ(panel().menu.target->item_ids, (std::vector<std::string>{"a"}));
    EXPECT_NE(token(), 0u);
    // Owner and token are compared together: a route held for "panel" under the token of some
    // older menu would fail here.
    EXPECT_EQ(route_owner(), std::pair(std::optional<std::string>("panel"), token()));
    // The popup opened after the click's update, with the single-item entries.
    EXPECT_TRUE(popup_shown());
    // The popup writes the grouped entries between "[" and "]" in place of the "*" marks. The
    // three file entries are there because "a" has a file path in the tree.
    EXPECT_EQ(popup_lines(),
              (std::vector<std::string>{"[", "paste", "copy-only", "delete", "]", "-", "rename",
                                        "open-file", "reveal-file", "reveal-folder", "move"}));
}

TEST_F(PanelMenus, ARightClickOnOneOfTheSelectedItemsActsOnTheVisibleSelection) {
    // "hidden" is selected but has no row on the page, and the other ids are given out of order.
    // The target must come out as b, c, d.
    select({"d", "b", "c", "hidden"});
    right_click("c");
    // The click landed inside the selection, so no selection call may be made; one would reduce
    // the three items to one.
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(panel().menu.target.has_value());
    EXPECT_EQ(panel().menu.target->item_ids, (std::vector<std::string>{"b", "c", "d"}));
    // Three targets, so there is neither an edit entry nor a separator, and no file entries.
    EXPECT_EQ(popup_lines(),
              (std::vector<std::string>{"[", "paste", "copy-only", "delete", "]", "move"}));
}

// Attached interactions without a hover owner that count the previews taken down.
struct CountingInteractions final : NativeInteractions {
    // Counts calls instead of noting that one happened, so that a double cancel by one opening is
    // noticed as well.
    int cancels = 0;
    // The fake reports itself as attached, in the state in which a menu has a preview to take
    // down.
    bool attached() const override { return true; }
    void cancel_owner_hover() override { ++cancels; }
    std::optional<std::string> update_native_interaction_page(std::uint64_t, bool,
                                                              const NativePageKey&) override {
        return std::nullopt;
    }
    std::optional<HoverOwner> hover_owner() const override { return std::nullopt; }
};

TEST_F(PanelMenus, AnOpeningMenuTakesTheHoverPreviewDownAndClearsTheBindings) {
    // Shared between the test and the panel, so the count can still be read here after the panel
    // has used it.
    auto interactions = std::make_shared<CountingInteractions>();
    with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
        p.interactions = interactions;
        // One binding under a default key. Without it the check for an empty map below would hold
        // even if the menu cleared nothing.
        p.hover_bindings[HoverBindingKey{}] = std::make_shared<HoverBinding>();
    });
    right_click("b");
    ASSERT_TRUE(popup_shown());
    EXPECT_EQ(interactions->cancels, 1);
    EXPECT_TRUE(panel().hover_bindings.empty());
    // A menu that may not open leaves the preview alone.
    with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) { p.page.page_loading = true; });
    right_click("c");
    // Still 1, from the first menu. The guard has to come before the cancel, or a refused click
    // would remove a preview and give nothing in its place.
    EXPECT_EQ(interactions->cancels, 1);
}

TEST_F(PanelMenus, ASecondMenuDismissesTheFirstWhoseRouteGoesBackBeforeTheNewOneTakesIt) {
    right_click("b");
    // Kept for the late choice at the end of the test; after the second click the panel holds the
    // new token only.
    const std::uint64_t first = token();
    const std::uint64_t generation = panel().presentation.menu_generation;
    ASSERT_NE(first, 0u);
    right_click("c");
    const std::uint64_t second = token();
    EXPECT_GT(second, first);
    // One step for the second opening, in which the first menu's dismissal is included. Two steps
    // would mean that the first menu was dismissed twice.
    EXPECT_EQ(panel().presentation.menu_generation, generation + 1);
    EXPECT_EQ(panel().menu.target->item_ids, (std::vector<std::string>{"c"}));
    EXPECT_EQ(route_owner(), std::pair(std::optional<std::string>("panel"), second));
    EXPECT_TRUE(popup_shown());
    // The first menu's late choice does nothing.
    calls.clear();
    // A command carries the token of the menu it was chosen from. The panel now holds the second
    // token, so this one must be ignored: no action runs, and the second menu keeps its token and
    // its popup.
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        dispatch_panel_menu_command(p, first, "copy-only", actions_, w, cx);
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(token(), second);
    EXPECT_TRUE(popup_shown());
}

// ----- What keeps a menu from opening, or its popup or add menu from showing

// A case of the tables below: a name and what happens to the panel (or the host).
struct PanelCase {
    std::string name;
    // Called from outside the fixture class, so what a case touches must be public in PanelMenus
    // and its base.
    std::function<void(PanelMenus&)> arrange;
};
// The same, inside an update of the panel view.
struct PanelUpdateCase {
    std::string name;
    // Receives the panel, window and context of the update it runs in. A case must use these and
    // not start another update of the same panel.
    std::function<void(PanelMenus&, PanelWindow&, Window&, Context<PanelWindow>&)> arrange;
};
// GoogleTest finds this by the argument's type and prints the name for a failed case, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const PanelUpdateCase& c, std::ostream* os) {
    *os << c.name;
}
// Supplies the last part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once per suite, which is why the case names are written as
// joined words.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// Each table has a fixture class of its own, since GoogleTest ties the parameter values to the
// class. The suites share all their helpers through PanelMenus.
class PanelMenuGuard : public PanelMenus, public ::testing::WithParamInterface<PanelUpdateCase> {};

TEST_P(PanelMenuGuard, NeitherMenuOpensAndTheAddButtonDismissesNothing) {
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        GetParam().arrange(*this, p, w, cx);
    });
    // Read after the arrangement, so that a generation moved by the case itself does not count.
    // What follows measures the two attempts alone.
    const std::uint64_t generation = panel().presentation.menu_generation;
    right_click("b");
    press_add();
    // Gives a deferred popup or a pending read of the offers its turn. Without it the checks below
    // could pass merely because nothing had run yet.
    run_tasks();
    EXPECT_FALSE(panel().menu.target.has_value());
    EXPECT_EQ(route_owner().first, std::nullopt);
    EXPECT_FALSE(popup_shown());
    // A refused opening is silent, unlike a popup that fails, which leaves its text in the notice.
    EXPECT_FALSE(panel().notice.has_value());
    // The add button normally advances this at once, before the offers are read. An unchanged
    // value shows that the guard is tested before that step.
    EXPECT_EQ(panel().presentation.menu_generation, generation);
}

// The prefix and the case names read together, as in "While/PanelMenuGuard.../APageLoads". Each
// case breaks one condition and leaves the others fulfilled, so a guard that is dropped fails
// exactly its own case.
INSTANTIATE_TEST_SUITE_P(
    While, PanelMenuGuard,
    ::testing::Values(
        PanelUpdateCase{"APageLoads", [](PanelMenus&, PanelWindow& p, Window&,
                                         Context<PanelWindow>&) { p.page.page_loading = true; }},
        PanelUpdateCase{"ACommandRuns", [](PanelMenus&, PanelWindow& p, Window&,
                                           Context<PanelWindow>&) { p.command.in_flight = true; }},
        PanelUpdateCase{"ADialogIsOpen", [](PanelMenus& m, PanelWindow&, Window&,
                                            Context<PanelWindow>&) { m.dialog_open_ = true; }},
        PanelUpdateCase{"TheSettingsPageIsShown",
                        [](PanelMenus& m, PanelWindow&, Window&, Context<PanelWindow>&) {
                            // This flag and the dialog's belong to the fixture, not to the panel:
                            // the two states lie outside PanelWindow.
                            m.settings_shown_ = true;
                        }},
        PanelUpdateCase{"ThePanelWasShownAgain", [](PanelMenus& m, PanelWindow&, Window&,
                                                    Context<PanelWindow>&) { m.show_again(); }},
        PanelUpdateCase{"ThePanelNoLongerPresents",
                        [](PanelMenus&, PanelWindow& p, Window&, Context<PanelWindow>&) {
                            // The panel object still exists and keeps its page here; merely no
                            // longer presenting is enough to refuse a menu.
                            p.presentation.presenting = false;
                        }},
        PanelUpdateCase{
            "TheSearchInputComposes",
            [](PanelMenus&, PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
                // The search input is an entity of its own, so it is changed through a nested
                // update with its own context, on the window of the outer update.
                p.search_input->update(
                    cx.app(), [&](widgets::SearchInput& input, Context<widgets::SearchInput>& scx) {
                        // Leaves "ni" as marked text, the state of an input method whose
                        // composition has not been committed.
                        input.ime_replace_and_mark(std::nullopt, "ni", std::nullopt, w, scx);
                        // Confirms the arrangement first. If the input were not composing, a menu
                        // kept shut for some other reason would make the case pass.
                        ASSERT_TRUE(input.composing());
                    });
            }}),
    case_name<PanelUpdateCase>);

// The cases run after the menu has taken its target and route but before its popup exists, a gap
// that can only be reached inside the opening update.
class PanelMenuPopupOvertaken : public PanelMenus,
                                public ::testing::WithParamInterface<PanelUpdateCase> {};

// The menu changes inside the update that opened it, before the deferred popup's turn.
TEST_P(PanelMenuPopupOvertaken, ThePopupIsDroppedWithoutANotice) {
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        // Opened directly and not with right_click(), which would finish its update and let the
        // popup open before the case could interfere.
        open_panel_menu(p, {"b"}, panel_item_menu_entries(1, false, false), ScreenPoint{300, 200},
                        actions_, w, cx);
        // The target is set at once, ahead of the popup. This proves that the menu did open, so a
        // missing popup later is due to the case.
        ASSERT_TRUE(p.menu.target.has_value());
        GetParam().arrange(*this, p, w, cx);
    });
    run_tasks();
    EXPECT_FALSE(popup_shown());
    // Being overtaken is no error: the user has moved on, so no text is shown. Compare the popup
    // without a monitor below, which does leave one.
    EXPECT_FALSE(panel().notice.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    When, PanelMenuPopupOvertaken,
    ::testing::Values(
        PanelUpdateCase{"TheMenuWasDismissed",
                        [](PanelMenus& m, PanelWindow& p, Window&, Context<PanelWindow>& cx) {
                            // Dismissing clears the menu in the same update and gives the route
                            // back immediately, as the next line checks; the deferred step then
                            // finds nothing to open.
                            dismiss_panel_menu(p, cx.app());
                            EXPECT_EQ(m.route_owner().first, std::nullopt);
                        }},
        PanelUpdateCase{"AnotherSurfaceTookTheRoute",
                        [](PanelMenus& m, PanelWindow&, Window&, Context<PanelWindow>&) {
                            // The lock is a temporary that is released at the end of this
                            // statement, so it is no longer held when the route is requested on
                            // the next line.
                            m.host_.host.state->lock()->input_routing.management_window_visible = true;
                            // Takes the route away from the panel while the panel still has its
                            // target. The popup step must therefore look at the actual route owner
                            // and not just at the panel's own state.
                            ASSERT_TRUE(set_input_route_owner(m.host_.host, 9999, kMainSurface));
                        }},
        PanelUpdateCase{"ThePageReloaded",
                        [](PanelMenus&, PanelWindow& p, Window&, Context<PanelWindow>&) {
                            // Stands for a reload: the rows the menu was opened for may be gone,
                            // so a changed load generation is enough to drop the popup.
                            ++p.presentation.load_generation;
                        }},
        PanelUpdateCase{"ThePanelWasShownAgain", [](PanelMenus& m, PanelWindow&, Window&,
                                                    Context<PanelWindow>&) { m.show_again(); }}),
    case_name<PanelUpdateCase>);

// Uses the plain case type, because these changes happen between two updates: the press has ended
// and the offers have not been delivered.
class PanelAddMenuOutOfDate : public PanelMenus, public ::testing::WithParamInterface<PanelCase> {};

// Between the press and the arrival of the offers.
TEST_P(PanelAddMenuOutOfDate, ThePressNeverShowsAMenu) {
    // The press remembers the state it was made in. The case then changes one part of that state,
    // and the tasks deliver the offers to a panel that no longer matches.
    press_add();
    GetParam().arrange(*this);
    run_tasks();
    EXPECT_FALSE(popup_shown());
    EXPECT_FALSE(panel().menu.target.has_value());
    // The route is taken when the menu opens and not at the press, so an outdated press has
    // nothing to give back.
    EXPECT_EQ(route_owner().first, std::nullopt);
}

// Lets a table entry change the panel without spelling out the window and the context. The app is
// passed on because dismissing a menu needs it.
void in_panel(PanelMenus& m, const std::function<void(PanelWindow&, uikit::App&)>& fn) {
    m.with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>& cx) { fn(p, cx.app()); });
}

INSTANTIATE_TEST_SUITE_P(
    When, PanelAddMenuOutOfDate,
    ::testing::Values(
        PanelCase{"ThePageReloaded",
                  [](PanelMenus& m) {
                      // The same change drops a popup in the table above; here it has to stop the
                      // menu one step earlier, before it has a target.
                      in_panel(
                          m, [](PanelWindow& p, uikit::App&) { ++p.presentation.load_generation; });
                  }},
        PanelCase{"ThePanelWasReset",
                  [](PanelMenus& m) {
                      // A reset is counted apart from a reload, so a press that compared the load
                      // generation alone would miss it.
                      in_panel(m, [](PanelWindow& p, uikit::App&) {
                          ++p.presentation.reset_generation;
                      });
                  }},
        PanelCase{"TheMenuWasDismissed",
                  [](PanelMenus& m) {
                      // No menu is open at this moment, but the dismissal still has to cancel the
                      // pending press, or the add menu would appear after it.
                      in_panel(m,
                               [](PanelWindow& p, uikit::App& app) { dismiss_panel_menu(p, app); });
                  }},
        PanelCase{"ThePanelWasShownAgain", [](PanelMenus& m) { m.show_again(); }},
        PanelCase{
            "TheWindowInputGenerationMoved",
            [](PanelMenus& m) {
                // This one and the next change the host's state and leave the panel untouched, so
                // they are noticed only if the press compares the host's generations too. The lock
                // lasts until the end of the statement and covers the increment.
                ++m.host_.host.state->lock()->surface_bookkeeping.panel_generation.surface_gen;
            }},
        PanelCase{"TheInputGenerationMoved",
                  [](PanelMenus& m) {
                      ++m.host_.host.state->lock()->surface_bookkeeping.panel_generation.routed_gen;
                  }}),
    case_name<PanelCase>);

TEST_F(PanelMenus, WithoutAPointerPositionNoMenuOpens) {
    // Both menus are placed at the pointer. With no position they must give up before taking a
    // target or the route, and without a notice.
    host_.desktop.set_cursor_position(std::nullopt);
    right_click("b");
    press_add();
    run_tasks();
    EXPECT_FALSE(panel().menu.target.has_value());
    EXPECT_EQ(route_owner().first, std::nullopt);
    EXPECT_FALSE(panel().notice.has_value());
}

TEST_F(PanelMenus, APopupThatCannotOpenEndsTheMenuWithItsText) {
    // The desktop reports no monitor for the pointer.
    host_.desktop.display().set_monitors({});
    // From a value g the opening moves it to g + 1, and the dismissal after the failed popup to g
    // + 2.
    const std::uint64_t generation = panel().presentation.menu_generation;
    right_click("b");
    EXPECT_FALSE(popup_shown());
    // The target and the route were taken before the popup was tried, so the failure has to undo
    // both. Otherwise the panel would go on ignoring keys for a menu nobody can see.
    EXPECT_FALSE(panel().menu.target.has_value());
    EXPECT_EQ(route_owner().first, std::nullopt);
    EXPECT_EQ(panel().notice, context_menu_no_monitor_text());
    // The opening dismissed no menu; the failure did.
    EXPECT_EQ(panel().presentation.menu_generation, generation + 2);
}

// ----- The add menu

TEST_F(PanelMenus, TheAddMenuOpensWithTheClipboardsOffersOnceTheyArrive) {
    // The text gives the "clipboard-text" entry and the undo record the final "undo-drag", so both
    // optional ends of the menu are present.
    copy_text("note");
    undo_record_ = true;
    press_add();
    // Nothing is shown until the offers have been read.
    EXPECT_FALSE(panel().menu.target.has_value());
    // The offers are read outside the press's update, so the popup appears after an unknown number
    // of turns and has to be waited for.
    ASSERT_TRUE(wait_for([&] { return popup_shown(); }));
    ASSERT_TRUE(panel().menu.target.has_value());
    // The add menu has a target for its token but acts on no item, so an empty id list is its
    // normal state.
    EXPECT_TRUE(panel().menu.target->item_ids.empty());
    EXPECT_EQ(route_owner(), std::pair(std::optional<std::string>("panel"), token()));
    EXPECT_EQ(popup_lines(), (std::vector<std::string>{
                                 "clipboard-text", "-", "#Add", "[", "add-text", "new-folder",
                                 "add-action-hint", "add-link", "add-files", "add-directories",
                                 "add-batch-text", "]", "-", "refresh", "undo-drag"}));
}

TEST_F(PanelMenus, WithAnEmptyClipboardTheAddMenuStartsWithItsHeading) {
    // Nothing was copied, so there are no clipboard entries and no separator for them.
    press_add();
    ASSERT_TRUE(wait_for([&] { return popup_shown(); }));
    const std::vector<std::string> lines = popup_lines();
    // Stops the test here, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "#Add");
    EXPECT_EQ(lines.back(), "refresh");
}

TEST_F(PanelMenus, ASecondAddPressWinsAndTheFirstNeverShowsAMenu) {
    press_add();
    // Read after the first press, so the step taken by that press is already included.
    const std::uint64_t first_generation = panel().presentation.menu_generation;
    press_add();
    // The second press advances the generation at once, and that is what makes the first one
    // outdated when its offers arrive.
    EXPECT_EQ(panel().presentation.menu_generation, first_generation + 1);
    ASSERT_TRUE(wait_for([&] { return popup_shown(); }));
    // Gives the first press's offers another chance to arrive. From g after the first press, the
    // second press makes g + 1 and its menu g + 2; a menu from the first press would add a further
    // step.
    run_tasks();
    // One menu, opened once: its opening dismissed nothing further after the second press's.
    EXPECT_EQ(panel().presentation.menu_generation, first_generation + 2);
    EXPECT_EQ(route_owner(), std::pair(std::optional<std::string>("panel"), token()));
}

TEST_F(PanelMenus, InTheDetachedFavoritesTheAddButtonDoesNothing) {
    with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) {
        // Replaces the folder id set in SetUp with that of the detached favorites, a place the add
        // menu is not offered for.
        p.page.page = Json{{"currentFavorId", std::string(kDetachedOrphansFolderId)}};
    });
    const std::uint64_t generation = panel().presentation.menu_generation;
    press_add();
    run_tasks();
    EXPECT_FALSE(popup_shown());
    // Unchanged, so the button returned before the step that dismisses an open menu.
    EXPECT_EQ(panel().presentation.menu_generation, generation);
    // The item menu still opens there.
    right_click("b");
    EXPECT_TRUE(popup_shown());
}

TEST_F(PanelMenus, TheInputGenerationsOfThePanelStateReadMissingOrOddValuesAsZero) {
    using Generations = std::pair<std::uint64_t, std::uint64_t>;
    // The window's generation is the first of the pair and the input's the second. Two different
    // numbers are used so that an exchange would show.
    EXPECT_EQ(panel_input_generations(Json{{"windowInputGeneration", 4}, {"inputGeneration", 9}}),
              Generations(4, 9));
    // A negative number must not wrap around to a huge unsigned value, and the text "9" is not
    // parsed; both become 0.
    EXPECT_EQ(
        panel_input_generations(Json{{"windowInputGeneration", -4}, {"inputGeneration", "9"}}),
        Generations(0, 0));
    // A state that is no object gives zeros for both, without an exception.
    EXPECT_EQ(panel_input_generations(Json(nullptr)), Generations(0, 0));
}

}  // namespace
}  // namespace qm::panel_menu_test

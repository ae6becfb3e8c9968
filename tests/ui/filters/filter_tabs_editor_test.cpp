// The category-tab editor: its draft operations (reordering, removal and undo, defaults, types,
// the popup menus), the save and signature forms and the status, saving through the save worker
// (a real write to a test data root, and a failing writer whose draft is kept and recovered),
// and what its panel draws in either language and theme, wide and narrow.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_category_tabs_host.h"
#include "ui/filters/category_save_worker.h"
#include "ui/filters/failed_category_saves.h"
#include "ui/filters/filter_tabs_editor.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::InspectedElement;
using uikit::Window;

// The windows here are drawn offscreen unless the run names a platform (this binary has no Qt
// entry of its own; the App makes the application on first use).
bool tabs_test_offscreen() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The result carries no information. Returning a value lets the fixture call this from a
    // member initializer, so the variable is set before app_ exists. The final 0 given to setenv
    // leaves a platform that is already named in the environment as it is.
    return true;
}

// Builds one stored category. The mask lands in the item type, the star defaults to 0 as for an
// unpinned category, and the last field stays empty. The masks have to match the type they are
// passed with, such as 2 for text or 4 for image, because loading replaces a mask that does not.
ClipFilterItemDto tabs_test_item(std::string id, std::string name, std::string type,
                                 std::int32_t mask, std::int32_t star = 0) {
    return ClipFilterItemDto{std::move(id), std::move(name), std::move(type), mask, star, ""};
}

// The stored list most tests start from: four categories.
std::vector<ClipFilterItemDto> tabs_test_stored() {
    // Rows 0 and 2 have no name of their own and so show the built-in one ("Default" and
    // "Images"); rows 1 and 3 carry typed names. The ids a, t, i and u are what the order checks
    // compare.
    return {tabs_test_item("a", "", "all", 1), tabs_test_item("t", "Notes", "text", 2),
            tabs_test_item("i", "", "image", 4), tabs_test_item("u", "Links", "url", 128)};
}

// The window's root: the editor in a card of the given width, as a host window shows it.
struct TabsTestHost {
    // The same entity the fixture holds in editor_, so what a test changes through one handle is
    // what gets drawn and read through the other.
    uikit::Entity<FilterTabsEditor> editor;
    // Outer width of the card. Its padding of 14 on either side leaves the editor 28 less, so the
    // default 460 gives an editor 432 wide, just above the 430 breakpoint.
    float card_width = 460;
    bool dark = false;
    DesignTokens tokens;

    // The root adds 12 of padding on either side, and open() makes the window 60 wider than the
    // card, so the card is not squeezed: a card of 460 needs 484 and gets 520. Widths measured in
    // the tests depend on this.
    uikit::AnyElement render(Window&, Context<TabsTestHost>&) {
        using namespace uikit;
        // Chosen at draw time from the host's own flag. The editor gets its flag separately when
        // it is created, and open() passes the same value to both so that card and editor are
        // drawn in one theme.
        const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
        return AnyElement(div()
                              .id("tabs-host")
                              .size_full()
                              .bg(theme_color_hsla(palette.background))
                              .p(px(12))
                              .child(div()
                                         .id("tabs-card")
                                         .w(px(card_width))
                                         .p(px(14))
                                         .rounded(10)
                                         .bg(theme_color_hsla(palette.surface))
                                         .child(AnyView(editor))));
    }
};

// Fixture for tests that need a drawn editor. open() builds a host core, a save state and a window
// around it; with() and the input helpers change the editor and redraw; element() reads back what
// was drawn. A test may call open() again to start over with another list, width or theme: host,
// save state, event list and window are then replaced, while folder_ and app_ stay.
class FilterTabsEditorTest : public ::testing::Test {
protected:
    // If open() fails fatally here, GoogleTest skips the test body, so tests can rely on a drawn
    // editor with the four stored categories.
    void SetUp() override { open(tabs_test_stored()); }

    // Builds everything from the data root up to the drawn window, in the order the parts need one
    // another. The stored list has to be in the host state before the editor is made, as the
    // editor takes its first draft from there.
    void open(std::vector<ClipFilterItemDto> stored, float card_width = 460, bool dark = false) {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        // A new core for each call, so a list saved in memory by an earlier case is not seen by
        // the next one. The data root on disk is the same each time, since it lies in folder_.
        host_ = assemble_host_core(HostState{}, 0);
        host_.layout =
            std::make_shared<const DataLayout>(make_data_layout(folder_.path() / "root"));
        // A save writes ClipFilterConfig.json into the configs folder of this layout, so the
        // folders have to exist before the first save.
        ASSERT_TRUE(create_data_folders(*host_.layout).has_value());
        // The lock is held by a temporary and ends with this statement, so the state is free again
        // when the editor reads the list below.
        host_.state->lock()->clip_filter_items = std::move(stored);
        // Failed saves are kept in this state, so a fresh one stops a failure of one case from
        // showing up in the next. The fixture holds on to it so that tests can inspect the kept
        // failures and open a second editor on the same state.
        state_ = CategorySaveState::create();
        editor_ =
            new_filter_tabs_editor(app_, core_category_tabs_host(host_), tokens_, dark, state_);
        // The subscription's callback shares ownership of this list. A later open() makes a new
        // one, so events of an earlier editor cannot end up among those of the current one.
        events_ = std::make_shared<std::vector<FilterTabsEditorEvent>>();

        uikit::WindowOptions options;
        options.centered_size = uikit::Size{card_width + 60, 720};
        // The window is neither shown nor focused, but it can still be laid out and drawn on
        // request, which is all that draw(), inspect() and the pictures need.
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<TabsTestHost>(options, [&](Window&, App& app) {
            return app.make<TabsTestHost>([&](Context<TabsTestHost>& cx) {
                // Kept in a fixture member because it has to outlive this builder function;
                // otherwise the events would stop being collected as soon as the window is open.
                subscription_ = cx.template subscribe<FilterTabsEditorEvent>(
                    *editor_,
                    [events = events_](TabsTestHost&, const uikit::Entity<FilterTabsEditor>&,
                                       const FilterTabsEditorEvent& event,
                                       Context<TabsTestHost>&) { events->push_back(event); });
                return TabsTestHost{*editor_, card_width, dark, tokens_};
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // The first draw gives the elements their bounds, so a test can look them up before it has
        // changed anything.
        draw();
    }

    using EditorFn = std::function<void(FilterTabsEditor&, Window&, Context<FilterTabsEditor>&)>;
    // Runs `fn` on the editor inside an update of the window, then draws.
    void with(const EditorFn& fn) {
        // The window's update supplies the Window and the nested update of the editor supplies its
        // Context; the functions under test need one or both. `fn` has finished when this returns,
        // so callers may capture locals by reference and read the results right after. An update
        // that fails is reported here instead of passing as an edit without effect.
        auto done =
            window_.update(app_, [&](TabsTestHost& root, Window& w, Context<TabsTestHost>&) {
                root.editor.update(app_, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
                    fn(e, w, cx);
                });
            });
        ASSERT_TRUE(done.has_value()) << done.error();
        draw();
    }
    const FilterTabsEditor& editor() { return editor_->read(app_); }
    void draw() {
        // Two passes, so that what the first one records while drawing, such as the editor's width
        // or the bounds of a type button, is there for the second one to use.
        for (int i = 0; i < 2; ++i)
            (void)window_.any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    std::vector<InspectedElement> elements() {
        // Describes the frame drawn last. A change made without with() or one of the helpers that
        // redraw needs a draw() before it can be seen here. value() throws if the update of the
        // window failed.
        return window_.any().update(app_, [](Window& w, App&) { return w.inspect(); }).value();
    }
    // Finds the first element whose id is the given one, or whose longer id path ends with it
    // right after a slash. For "card/tab-add", 12 characters, and "tab-add", 7, the character
    // checked is at 12 - 7 - 1 = 4, the slash. Without that check "x-tab-add" would match too; the
    // length comparison before it keeps the index from going below zero.
    std::optional<InspectedElement> element(std::string_view id) {
        for (InspectedElement& e : elements())
            if (e.id == id || (e.id.size() > id.size() && e.id.ends_with(id) &&
                               e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        // Not finding an element is a normal answer: tests use it to show that a notice, a chip or
        // a button is not drawn.
        return std::nullopt;
    }
    // A missing element is recorded as a failure that names the id, and the empty string lets the
    // test go on. An element that is there but has no text also gives an empty string, without a
    // failure.
    std::string text_of(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        return found ? found->text.value_or("") : std::string();
    }
    // Writes the current frame as a PNG below the test root, to be looked at by a person. It is
    // not compared with a stored picture; the test fails only if writing it fails.
    void picture(const std::string& name) {
        const std::filesystem::path dir = std::filesystem::path(test::test_root()) / "tab-editor";
        std::filesystem::create_directories(dir);
        uikit::RgbaImage image;
        (void)window_.any().update(app_, [&](Window& w, App&) { image = w.render_to_image(); });
        EXPECT_TRUE(image.save_png((dir / (name + ".png")).string()).has_value());
    }

    // A key follows its row through moves, removal and undo, while an index is just the row's
    // present place. Tests therefore read the key before a change and pass that on. at() throws
    // for an index past the end.
    std::uint64_t key(std::size_t index) { return editor().rows.at(index).key; }
    // The ids of a row's elements end in its key as decimal text, and so do the values of the
    // entries in the overflow menu.
    std::string row_id(std::size_t index) { return std::to_string(key(index)); }
    // The rows' category ids in draft order.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const CategoryRow& row : editor().rows)
            out.push_back(row.id);
        return out;
    }
    // Replaces the whole name and then reports it with a Changed event, as the input would after
    // real typing. The editor's reaction to an edit, such as dropping the undo offer, is part of
    // what the tests check, so setting the text alone would not be enough.
    void type_name(std::size_t index, std::string_view text) {
        const auto input = editor().rows.at(index).name_input;
        input.update(app_, [&](widgets::SearchInput& in, Context<widgets::SearchInput>& cx) {
            widgets::set_input_text(in, text, cx);
            cx.emit(widgets::SearchInputEvent{widgets::SearchInputEvent::Kind::Changed,
                                              std::string(text)});
        });
        draw();
    }
    // Imitates an input method at work by giving the field a marked range. The empty range 0 to 0
    // will do, since having a range at all is what counts. Unlike type_name() this does not draw.
    void composing(std::size_t index, bool on) {
        const auto input = editor().rows.at(index).name_input;
        input.update(app_, [&](widgets::SearchInput& in, Context<widgets::SearchInput>& cx) {
            in.edit.marked_range =
                on ? std::optional<widgets::ByteRange>(widgets::ByteRange{0, 0}) : std::nullopt;
            cx.notify();
        });
    }
    // A window update that fails counts as not focused, so a check for focus cannot pass by
    // accident.
    bool focused(const uikit::FocusHandle& handle) {
        return window_.any()
            .update(app_, [&](Window& w, App&) { return handle.is_focused(w); })
            .value_or(false);
    }
    // Waits (without sleeping) until the editor's save has come back.
    void finish_save() {
        // The result of a save comes back through the foreground queue, so it has to be run before
        // checking what the save changed. After ten seconds the wait gives up and the assertion
        // below fails instead of the test hanging. If no save is under way, the condition holds at
        // once.
        app_.foreground().run_until([&] { return !editor().saving; }, std::chrono::seconds(10));
        ASSERT_FALSE(editor().saving);
        draw();
    }

    // Members are initialised in the order of their declaration, so this has to stay above app_:
    // the platform must be in the environment before the App can make the Qt application.
    bool offscreen_ = tabs_test_offscreen();
    // The interface language belongs to the whole process. It is set to English before a test
    // starts, because most expected texts here are English; the render suite then picks its own
    // language in SetUp().
    test::ScopedProcessLanguage language_{UiLanguageCode::English};
    // Declared before app_ and host_ and so destroyed after them, which keeps the data root on
    // disk for as long as something that writes to it is alive.
    test::TempFolder folder_;
    App app_;
    DesignTokens tokens_;
    HostCore host_;
    std::shared_ptr<CategorySaveState> state_;
    // Optional because an editor can only be made once open() has the App, the host core and the
    // tokens ready.
    std::optional<uikit::Entity<FilterTabsEditor>> editor_;
    std::shared_ptr<std::vector<FilterTabsEditorEvent>> events_;
    uikit::Subscription subscription_;
    uikit::WindowHandle<TabsTestHost> window_;
};

// ----- The draft from the stored list

TEST(FilterTabsRows, PinnedItemsAreSkippedAndTypesResolveToBuiltinKeys) {
    // This test does without the fixture, so it has to set the platform and the language itself,
    // before the App is made.
    tabs_test_offscreen();
    test::ScopedProcessLanguage language(UiLanguageCode::English);
    App app;
    const auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value());
    // No window is opened: the rows and their name inputs exist as soon as the draft is filled,
    // and the checks below read nothing that has to be drawn.
    auto editor =
        new_filter_tabs_editor(app, core_category_tabs_host(assemble_host_core(HostState{}, 0)),
                               *tokens, false, CategorySaveState::create());
    // One case per entry. The pinned one (starType 1) is left out. The second keeps the spaces in
    // its id and name but gets mask 2 for 32, as its type says text. "Image " is recognised
    // despite case and space. "photos" is unknown, so mask 8 makes it a file, and starType 0.5
    // does not count as pinned. In the last, numbers stand where text belongs, so it becomes an
    // unnamed "all" row with an empty id.
    const std::vector<Json> items{
        Json{{"id", "p"}, {"type", "star"}, {"itemType", 1}, {"starType", 1}},
        Json{{"id", " keep "}, {"displayName", "  Mine "}, {"type", "text"}, {"itemType", 32}},
        Json{{"id", "x"}, {"type", "Image "}, {"itemType", 1}},
        Json{{"id", "f"}, {"type", "photos"}, {"itemType", 8}, {"starType", 0.5}},
        Json{{"id", 7}, {"displayName", 3}},
    };
    editor.update(app, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
        replace_draft_rows(e, items, cx);
    });
    const FilterTabsEditor& e = editor.read(app);
    ASSERT_EQ(e.rows.size(), 4u);
    struct Expect {
        std::string id, type;
        std::uint32_t mask;
        std::string text, placeholder;
    };
    // An empty text means that the placeholder supplies the name shown. For the type "all" that
    // name is "Default", although its type button reads "All".
    const std::vector<Expect> expected{{" keep ", "text", 2, "  Mine ", "Text"},
                                       {"x", "image", 4, "", "Images"},
                                       {"f", "file", 8, "", "Files"},
                                       {"", "all", 1, "", "Default"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.rows[i].id, expected[i].id);
        EXPECT_EQ(e.rows[i].type, expected[i].type);
        EXPECT_EQ(e.rows[i].item_type, expected[i].mask);
        EXPECT_EQ(e.rows[i].name_input.read(app).text(), expected[i].text);
        EXPECT_EQ(e.rows[i].name_input.read(app).placeholder, expected[i].placeholder);
        // The key is the entity id of the row's name input. Rows can thus be told apart even when
        // their stored ids are equal or, as in the last row here, empty.
        EXPECT_EQ(e.rows[i].key, e.rows[i].name_input.id());
    }
    EXPECT_EQ(e.preview_selection, e.rows[0].key);
    // Correcting types and masks while loading is not an edit: the draft counts as saved in the
    // form it was loaded, even though mask 32 has become 2.
    EXPECT_EQ(editor_status(e, app), EditorStatus::Saved);
}

// Two editors on one save state get session keys that follow each other. Failed saves are filed in
// that state under the session key, so the editors must not share one or they would overwrite each
// other's kept drafts.
TEST_F(FilterTabsEditorTest, OpensOnTheStoredListWithFreshSessionKeys) {
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
    EXPECT_EQ(editor().preview_selection, key(0));
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Saved);
    auto second =
        new_filter_tabs_editor(app_, core_category_tabs_host(host_), tokens_, false, state_);
    EXPECT_EQ(second.read(app_).session_key, editor().session_key + 1);
}

// ----- Save form, signature form and status

TEST_F(FilterTabsEditorTest, TheSaveFormTrimsNamesAndTheSignatureKeepsThem) {
    // Row 1 gets a padded name and row 2 one of spaces alone. The save form turns them into
    // "Notes" and an empty name. The expected text is compared as a whole, so it also fixes the
    // order of the fields, from id to starType.
    type_name(1, "  Notes  ");
    type_name(2, "   ");
    EXPECT_EQ(category_rows_json(editor(), CategoryJsonForm::Save, app_),
              R"([{"id":"a","displayName":"","type":"all","itemType":1,"starType":0},)"
              R"({"id":"t","displayName":"Notes","type":"text","itemType":2,"starType":0},)"
              R"({"id":"i","displayName":"","type":"image","itemType":4,"starType":0},)"
              R"({"id":"u","displayName":"Links","type":"url","itemType":128,"starType":0}])");
    // The signature keeps the spaces that the save form drops. That is why a draft that differs
    // from the stored one by spaces alone is shown as unsaved below.
    const std::string signature = category_rows_json(editor(), CategoryJsonForm::Signature, app_);
    EXPECT_NE(signature.find(R"("displayName":"  Notes  ")"), std::string::npos);
    EXPECT_NE(signature.find(R"("displayName":"   ")"), std::string::npos);
    // Spaces count as a change until saved, and the row shows its built-in name.
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Unsaved);
    EXPECT_EQ(row_display_name(editor().rows[2], 2, app_), "Images");
    // A name that has other characters besides spaces is shown as typed, padding included; the
    // built-in name steps in only when nothing but spaces is left.
    EXPECT_EQ(row_display_name(editor().rows[1], 2, app_), "  Notes  ");
    // Typing the stored names again makes the draft saved once more. The status comes from
    // comparing contents, not from a flag that an edit sets, so going back by hand is enough.
    type_name(1, "Notes");
    type_name(2, "");
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Saved);
}

// ----- Move, remove, undo

TEST_F(FilterTabsEditorTest, MovesFollowTheirIndexRules) {
    struct Case {
        std::string_view name;
        // `to` is the index the row has after the move. Moving row 0 to 1 takes a out, leaving t,
        // i, u, and puts it in at 1: t, a, i, u. With four rows the highest valid index is 3, so 4
        // is refused and leaves the order alone; it is not cut down to 3.
        std::size_t row, to;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases{
        {"down by one", 0, 1, {"t", "a", "i", "u"}},  {"to the end", 0, 3, {"t", "i", "u", "a"}},
        {"to the front", 3, 0, {"u", "a", "t", "i"}}, {"same place", 2, 2, {"a", "t", "i", "u"}},
        {"past the end", 1, 4, {"a", "t", "i", "u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the stored list again; otherwise the order left by one move would
        // be the starting point of the next.
        open(tabs_test_stored());
        const std::uint64_t k = key(c.row);
        with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            move_category_row(e, k, c.to, cx);
        });
        EXPECT_EQ(ids(), c.order);
    }
}

// The return value tells the caller whether the key was used. Alt+Up on the first row and Alt+Down
// on the last give false, as do an arrow without Alt and a sideways one, so a key without effect
// here can still be handled elsewhere.
TEST_F(FilterTabsEditorTest, AltArrowsMoveRowsExceptPastTheEnds) {
    struct Case {
        std::size_t row;
        bool alt;
        std::string key;
        bool moved;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases{
        {0, true, "up", false, {"a", "t", "i", "u"}},
        {3, true, "down", false, {"a", "t", "i", "u"}},
        {1, true, "up", true, {"t", "a", "i", "u"}},
        {1, true, "down", true, {"a", "i", "t", "u"}},
        {1, false, "down", false, {"a", "t", "i", "u"}},
        {1, true, "left", false, {"a", "t", "i", "u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::to_string(c.row));
        open(tabs_test_stored());
        const std::uint64_t k = key(c.row);
        bool moved = false;
        with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            moved = move_row_by_key(e, k, c.alt, c.key, cx);
        });
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(ids(), c.order);
    }
}

// The target index depends on the direction of the drag. Row 0 dropped after row 2 ends at index
// 2, not 3, because the rows behind it move up when it leaves: t, i, a, u. Row 2 dropped after row
// 0 ends at index 1, with no such shift: a, i, t, u.
TEST_F(FilterTabsEditorTest, DropsLandBeforeOrAfterTheTargetHalf) {
    struct Case {
        std::string_view name;
        std::size_t dragged, target;
        bool upper_half;
        std::vector<std::string> order;
    };
    // A drop on either half of the dragged row itself changes nothing. Neither does the last case:
    // row 0 is already right before row 1.
    const std::vector<Case> cases{
        {"row 0 on the lower half of row 2", 0, 2, false, {"t", "i", "a", "u"}},
        {"row 3 on the upper half of row 0", 3, 0, true, {"u", "a", "t", "i"}},
        {"own upper half", 1, 1, true, {"a", "t", "i", "u"}},
        {"own lower half", 1, 1, false, {"a", "t", "i", "u"}},
        {"row 2 on the lower half of row 0", 2, 0, false, {"a", "i", "t", "u"}},
        {"row 0 on the upper half of row 1", 0, 1, true, {"a", "t", "i", "u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tabs_test_stored());
        const std::uint64_t dragged = key(c.dragged);
        const std::uint64_t target = key(c.target);
        // The target starts at y 100 and is 42 high, so its middle is at 121. A pointer at 110 is
        // in the upper half and means before the row; one at 130 is in the lower half and means
        // after it.
        const uikit::Bounds bounds{{0, 100}, {300, 42}};
        with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            // This has to come before the drop. drop_category_row() is given no pointer position,
            // so it depends on the half that was remembered here, and it clears that again when it
            // is done.
            update_drop_indicator(e, target, {10, c.upper_half ? 110.0F : 130.0F}, bounds, cx);
            EXPECT_EQ(e.drop_position, c.upper_half ? DropPosition::Before : DropPosition::After);
            drop_category_row(e, target, CategoryRowDrag{cx.entity().id(), dragged}, cx);
            EXPECT_EQ(e.drop_position, DropPosition::None);
        });
        EXPECT_EQ(ids(), c.order);
    }
    // A drag from another editor is not this editor's to drop.
    open(tabs_test_stored());
    const std::uint64_t dragged = key(0);
    const std::uint64_t target = key(3);
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // The payload names the editor in which the drag began. The offset turns that into a
        // different editor, while both row keys are real ones of this draft.
        drop_category_row(e, target, CategoryRowDrag{cx.entity().id() + 999, dragged}, cx);
    });
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
}

TEST_F(FilterTabsEditorTest, APointerDragByTheHandleReordersAndEscapeCancelsIt) {
    // Events go through the window's own dispatch instead of straight to the editor's functions,
    // so finding the element under the pointer and starting the drag are tested too. Drawing after
    // each event gives the next one an up-to-date layout to land on.
    auto send = [&](const uikit::InputEvent& event) {
        (void)window_.any().update(
            app_, [&](Window& w, App& app) { return w.dispatch_input(event, app); });
        draw();
    };
    // Both points are taken from the last drawn frame, before the first event can change it. The
    // drop aims at a quarter or three quarters of the row's height, 10.5 or 31.5 into a row of 42,
    // well away from the middle where the halves meet.
    auto drag = [&](std::size_t from, std::size_t onto, bool lower_half, bool escape) {
        const uikit::Point grip = element("tab-drag-" + row_id(from))->bounds.center();
        const uikit::Bounds target = element("tab-row-" + row_id(onto))->bounds;
        const uikit::Point drop{target.center().x,
                                target.top() + target.size.height * (lower_half ? 0.75F : 0.25F)};
        send(uikit::MouseMoveEvent{grip, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, grip, {}, 1, false});
        // This short move with the button held turns the press into a drag; the next one carries
        // it over the target row, where the drop position is worked out.
        send(uikit::MouseMoveEvent{{grip.x, grip.y + 12}, uikit::MouseButton::Left, {}});
        send(uikit::MouseMoveEvent{drop, uikit::MouseButton::Left, {}});
        if (escape) {
            // Shows that there is a drag to cancel. Without this check, a drag that never started
            // would also leave the order unchanged and the test would pass for the wrong reason.
            EXPECT_TRUE(app_.has_active_drag());
            send(uikit::KeyDownEvent{uikit::Keystroke{{}, "escape", std::nullopt}, false});
            EXPECT_FALSE(app_.has_active_drag());
            EXPECT_EQ(editor().drop_position, DropPosition::None);
        } else {
            EXPECT_EQ(editor().drop_target, key(onto));
            EXPECT_EQ(editor().drop_position,
                      lower_half ? DropPosition::After : DropPosition::Before);
        }
        // The button is released after Escape as well: the pointer is still over a valid target
        // then, and letting go must not drop the cancelled row.
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, drop, {}, 1});
    };
    drag(0, 2, true, false);
    EXPECT_EQ(ids(), (std::vector<std::string>{"t", "i", "a", "u"}));
    // The second drag is ended by a key, so a control inside the editor is given the focus first
    // and the key press has a path through the editor.
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>&) {
        e.rows[0].drag_focus.focus(w);
    });
    // Had it not been cancelled, this drop of the last row before the first would have given u, t,
    // i, a.
    drag(3, 0, false, true);
    EXPECT_EQ(ids(), (std::vector<std::string>{"t", "i", "a", "u"}));
}

TEST_F(FilterTabsEditorTest, RemovalKeepsOneRowOffersUndoAndMovesFocus) {
    // Remove row 2 of four, then undo: back at index 2 with its more button focused.
    const std::uint64_t removed = key(2);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        remove_category_row(e, removed, w, cx);
    });
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "u"}));
    // The row after the removed one has moved up to index 2 and takes the focus, so someone
    // working by keyboard goes on at the same place.
    EXPECT_TRUE(focused(editor().rows[2].more_focus));
    // The removed row had no typed name, so the notice uses the built-in one of its type instead
    // of showing an empty name.
    EXPECT_EQ(text_of("tab-notice-text"), "Removed: Images");
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        undo_last_change(e, w, cx);
    });
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
    // Undo brings back the row under its old key, not as a copy with a new one, so whatever refers
    // to the row by key still finds it.
    EXPECT_EQ(key(2), removed);
    EXPECT_TRUE(focused(editor().rows[2].more_focus));
    EXPECT_FALSE(element("tab-notice").has_value());

    // Removing the last row focuses the new last row; the selection moves to the row that
    // takes the removed one's place.
    const std::uint64_t last = key(3);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        // The row about to go is made the selected one, since otherwise the selection would have
        // no reason to move.
        e.preview_selection = last;
        remove_category_row(e, last, w, cx);
    });
    EXPECT_TRUE(focused(editor().rows[2].more_focus));
    EXPECT_EQ(editor().preview_selection, key(2));

    // Down to one row: no more removal by any path.
    for (int i = 0; i < 2; ++i) {
        // The key is read again in each round because the first row of the round before is gone.
        // Two removals take the three rows left down to one.
        const std::uint64_t first = key(0);
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            remove_category_row(e, first, w, cx);
        });
    }
    ASSERT_EQ(editor().rows.size(), 1u);
    const std::uint64_t only = key(0);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        // The request is ignored without an error. The draft keeps at least one category,
        // whichever way the removal is asked for.
        remove_category_row(e, only, w, cx);
    });
    EXPECT_EQ(editor().rows.size(), 1u);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>&) {
        // A single row has nowhere to move and may not be removed, so its menu is present but
        // empty. That differs from having no list at all, which is the answer for a key that
        // belongs to no row.
        const auto items = category_popup_items(e, only, CategoryPopupKind::RowActions, w, app_);
        ASSERT_TRUE(items.has_value());
        EXPECT_TRUE(items->empty());
    });
}

TEST_F(FilterTabsEditorTest, TypingAfterARemovalDropsTheUndoOffer) {
    const std::uint64_t removed = key(1);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        remove_category_row(e, removed, w, cx);
    });
    // Shows that the offer was there before the typing, so its absence afterwards is due to the
    // edit.
    ASSERT_TRUE(element("tab-undo-remove").has_value());
    // Any row will do, not just a neighbour of the removed one: an undo left on offer would reach
    // back across this newer edit.
    type_name(0, "Everything");
    EXPECT_TRUE(editor().notice.is_none());
    EXPECT_FALSE(element("tab-notice").has_value());
}

TEST_F(FilterTabsEditorTest, RestoreDefaultsThenUndoBringsBackTheTypedDraft) {
    type_name(1, "Typed");
    const std::uint64_t selected = key(3);
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // The last row is selected before the restore. Only then can one see both that the restore
        // moves the selection to the first row and that the undo moves it back.
        select_preview_category(e, selected, cx);
        restore_default_categories(e, cx);
    });
    std::vector<std::string> types;
    for (const CategoryRow& row : editor().rows)
        types.push_back(row.type);
    // These are six of the eight types that the type menu offers; "plaintext" and "other" are not
    // among the default categories.
    EXPECT_EQ(types, (std::vector<std::string>{"all", "text", "richtext", "image", "file", "url"}));
    EXPECT_EQ(editor().preview_selection, key(0));
    // The status compares with what was saved before the restore.
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Unsaved);
    EXPECT_EQ(text_of("tab-notice-text"), "Default categories restored");

    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        undo_last_change(e, w, cx);
    });
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
    // "Typed" was never saved, so it can only have come from the draft that was put aside at the
    // restore. The stored list still says "Notes".
    EXPECT_EQ(editor().rows[1].name_input.read(app_).text(), "Typed");
    EXPECT_EQ(editor().preview_selection, selected);
    // With the one typed name set back, the status can only be saved if ids, types, masks and
    // order have all returned as they were.
    type_name(1, "Notes");
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Saved);
}

TEST_F(FilterTabsEditorTest, NothingChangesWhileLockedOrComposing) {
    struct Case {
        std::string_view name;
        bool locked, composing;
    };
    for (const Case& c : {Case{"locked", true, false}, Case{"composing", false, true}}) {
        SCOPED_TRACE(c.name);
        open(tabs_test_stored());
        // The composition is in row 3, while the changes below aim at row 0 and at the list as a
        // whole. One name field being composed holds up the entire draft.
        if (c.composing)
            composing(3, true);
        const std::uint64_t k0 = key(0);
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            // The lock is set in the same update as the calls after it, so they have to be refused
            // at once, before a redraw could disable the controls.
            if (c.locked)
                set_locked(e, true, cx);
            add_category(e, w, cx);
            move_category_row(e, k0, 2, cx);
            remove_category_row(e, k0, w, cx);
            set_row_type(e, 0, 4, cx);
            restore_default_categories(e, cx);
            cancel_editing(e, cx);
        });
        EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
        EXPECT_EQ(editor().rows[0].type, "all");
        // Cancelling is refused too, so no event goes out. These refusals are silent; a save tried
        // while composing does leave an error text.
        EXPECT_TRUE(events_->empty());
        EXPECT_FALSE(editor().save_error.has_value());
        // Read-only inputs while locked; the preview selection has no guard.
        EXPECT_EQ(editor().rows[0].name_input.read(app_).edit.read_only, c.locked);
        const std::uint64_t k2 = key(2);
        with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            select_preview_category(e, k2, cx);
        });
        EXPECT_EQ(editor().preview_selection, k2);
    }
}

TEST_F(FilterTabsEditorTest, AddAppendsAnAllRowWithANewIdAndFocusesItsTypeButton) {
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        add_category(e, w, cx);
    });
    ASSERT_EQ(editor().rows.size(), 5u);
    const CategoryRow& added = editor().rows.back();
    EXPECT_EQ(added.type, "all");
    EXPECT_EQ(added.item_type, 1u);
    // The generated id is 32 lower-case hexadecimal digits without dashes; find_first_not_of()
    // gives npos when no other character occurs.
    EXPECT_EQ(added.id.size(), 32u);
    EXPECT_EQ(added.id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(focused(added.type_focus));
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Unsaved);
}

TEST_F(FilterTabsEditorTest, SetTypeRewritesTheRowAndItsPlaceholder) {
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // The number is an index into the table of eight types, 0 to 7. The last one is "other",
        // with mask 16 and shown as "Steps". Type, mask, placeholder and button text have to
        // change together.
        set_row_type(e, 2, 7, cx);
        set_row_type(e, 1, 8, cx);  // past the table: nothing
    });
    EXPECT_EQ(editor().rows[2].type, "other");
    EXPECT_EQ(editor().rows[2].item_type, 16u);
    EXPECT_EQ(editor().rows[2].name_input.read(app_).placeholder, "Steps");
    EXPECT_EQ(editor().rows[1].type, "text");
    EXPECT_EQ(text_of("tab-type-" + row_id(2)), "Steps");
}

// ----- Popups

TEST_F(FilterTabsEditorTest, RowMenusOfferOnlyWhatTheRowCanDo) {
    struct Case {
        std::size_t row;
        std::vector<std::string> values;
    };
    // The first row has no "up" and the last no "down", while "remove" is there for all of them
    // because more than one row is left.
    for (const Case& c : {Case{0, {"down", "remove"}}, Case{1, {"up", "down", "remove"}},
                          Case{3, {"up", "remove"}}}) {
        SCOPED_TRACE(c.row);
        const std::uint64_t k = key(c.row);
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>&) {
            const auto items = category_popup_items(e, k, CategoryPopupKind::RowActions, w, app_);
            ASSERT_TRUE(items.has_value());
            std::vector<std::string> values;
            for (const CategoryPopupItem& item : *items)
                values.push_back(item.value);
            EXPECT_EQ(values, c.values);
        });
    }
    const std::uint64_t k = key(0);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>&) {
        const auto items = category_popup_items(e, k, CategoryPopupKind::ContentType, w, app_);
        ASSERT_TRUE(items.has_value());
        // The entries follow the type table, so an entry's position is also the index that
        // set_row_type() takes: "other" is 7 in both.
        ASSERT_EQ(items->size(), 8u);
        EXPECT_EQ((*items)[0], (CategoryPopupItem{"all", "All", ""}));
        EXPECT_EQ((*items)[1],
                  (CategoryPopupItem{"text", "All text", "Includes plain and rich text"}));
        EXPECT_EQ((*items)[3].description, "Formatted text (HTML and QQ rich text)");
        EXPECT_EQ((*items)[7], (CategoryPopupItem{"other", "Steps", ""}));
        // A key without a row gives no list rather than an empty one, which lets a caller tell a
        // row that has vanished from a row with nothing to offer.
        EXPECT_FALSE(
            category_popup_items(e, 12345, CategoryPopupKind::ContentType, w, app_).has_value());
    });
}

TEST_F(FilterTabsEditorTest, MenusToggleReplaceEachOtherAndCloseOnALanguageSwitch) {
    const std::uint64_t k = key(1);
    auto toggle = [&](CategoryPopupKind kind) {
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            toggle_category_popup(e, k, kind, w, cx);
        });
    };
    toggle(CategoryPopupKind::ContentType);
    ASSERT_TRUE(editor().popup.has_value());
    EXPECT_EQ(editor().popup->kind, CategoryPopupKind::ContentType);
    // Row 1 has the type "text", the second entry of the table, so the menu opens with index 1
    // marked as the current choice.
    EXPECT_EQ(editor().popup->view.read(app_).current, std::optional<std::size_t>(1));
    // The same menu asked for a second time closes. Asking for another kind while one is open, as
    // done further down, replaces it directly, so there is never more than one popup.
    toggle(CategoryPopupKind::ContentType);
    EXPECT_FALSE(editor().popup.has_value());
    toggle(CategoryPopupKind::ContentType);
    toggle(CategoryPopupKind::RowActions);
    ASSERT_TRUE(editor().popup.has_value());
    EXPECT_EQ(editor().popup->kind, CategoryPopupKind::RowActions);

    // The editor is not told about the switch. The body below merely asks for a redraw, and the
    // editor notices the other language by itself, closes the menu with its old labels and
    // rewrites the placeholders.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    with([](FilterTabsEditor&, Window&, Context<FilterTabsEditor>& cx) { cx.notify(); });
    EXPECT_FALSE(editor().popup.has_value());
    EXPECT_EQ(editor().language, 1);
    EXPECT_EQ(editor().rows[0].name_input.read(app_).placeholder, "默认");
    EXPECT_EQ(editor().rows[2].name_input.read(app_).placeholder, "图片");
}

TEST_F(FilterTabsEditorTest, PopupChoicesAndDismissalsActAndMoveTheFocus) {
    const std::uint64_t k = key(1);
    auto open_menu = [&](CategoryPopupKind kind, std::uint64_t target) {
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            toggle_category_popup(e, target, kind, w, cx);
        });
        ASSERT_TRUE(editor().popup.has_value());
    };
    // Chooses by value, as positions differ between rows: "down" comes first in the menu of the
    // first row but second in that of row 1. If no entry has the value, nothing is chosen and the
    // checks that follow fail.
    auto choose = [&](std::string_view value) {
        // A copy of the handle, because the choice closes the popup and empties the editor's own
        // reference to it while the view is still being updated.
        const auto view = editor().popup->view;
        view.update(app_, [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& cx) {
            for (std::size_t i = 0; i < popup.items.size(); ++i)
                if (popup.items[i].value == value)
                    widgets::choose_popup_item(popup, i, cx);
        });
        draw();
    };
    // A choice of the row menu runs it and gives the focus back to the more button.
    open_menu(CategoryPopupKind::RowActions, k);
    // The row goes from index 1 to 2, so the checks from here on look at rows[2]. `k` still names
    // the same row, which is why the next menus can be opened with it.
    choose("down");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "i", "t", "u"}));
    EXPECT_FALSE(editor().popup.has_value());
    EXPECT_TRUE(focused(editor().rows[2].more_focus));

    // The type menu sets the type.
    open_menu(CategoryPopupKind::ContentType, k);
    choose("plaintext");
    EXPECT_EQ(editor().rows[2].type, "plaintext");
    EXPECT_EQ(editor().rows[2].item_type, 32u);
    EXPECT_TRUE(focused(editor().rows[2].type_focus));

    // Tab out of the type menu: the focus goes to the row's more button, the next in order.
    open_menu(CategoryPopupKind::ContentType, k);
    const auto view = editor().popup->view;
    view.update(app_, [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& cx) {
        // Leaving in this way chooses nothing; it reports the direction in which the focus should
        // go, and the editor maps that to the neighbouring control.
        widgets::dismiss_choice_popup(popup, widgets::ChoiceNavigation::NextControl, cx);
    });
    draw();
    EXPECT_FALSE(editor().popup.has_value());
    EXPECT_TRUE(focused(editor().rows[2].more_focus));

    // A removal through the menu.
    open_menu(CategoryPopupKind::RowActions, k);
    choose("remove");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "i", "u"}));
}

TEST_F(FilterTabsEditorTest, KeysOnTheRowButtonsOpenTheirMenusBeforeTheRowMovesIt) {
    // Focuses a control and then sends it a key. The focus goes through with(), which draws, so
    // the key meets a frame in which the control already has the focus. `held` marks the key press
    // as a repeat.
    auto press = [&](const uikit::FocusHandle& focus, uikit::Modifiers modifiers, std::string key,
                     bool held = false) {
        with([&](FilterTabsEditor&, Window& w, Context<FilterTabsEditor>&) { focus.focus(w); });
        (void)window_.any().update(app_, [&](Window& w, App& app) {
            return w.dispatch_input(
                uikit::KeyDownEvent{uikit::Keystroke{modifiers, std::move(key), std::nullopt},
                                    held},
                app);
        });
        draw();
    };
    // Alt+Down on the type button opens its menu; the row stays.
    press(editor().rows[1].type_focus, uikit::Modifiers{.alt = true}, "down");
    ASSERT_TRUE(editor().popup.has_value());
    EXPECT_EQ(editor().popup->kind, CategoryPopupKind::ContentType);
    // Alt+Down is also the key that moves a row down, so the unchanged order shows that the button
    // used the key and did not pass it on to the row.
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // close_category_popup() takes no context and so cannot ask for a redraw; the notify after
        // it does.
        close_category_popup(e);
        cx.notify();
    });
    // Space on the more button opens the row menu; a held key does not.
    press(editor().rows[2].more_focus, {}, "space", true);
    EXPECT_FALSE(editor().popup.has_value());
    press(editor().rows[2].more_focus, {}, "space");
    ASSERT_TRUE(editor().popup.has_value());
    EXPECT_EQ(editor().popup->kind, CategoryPopupKind::RowActions);
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        close_category_popup(e);
        cx.notify();
    });
    // Alt+Up on the drag handle reaches the row, which moves.
    press(editor().rows[2].drag_focus, uikit::Modifiers{.alt = true}, "up");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "i", "t", "u"}));
}

TEST_F(FilterTabsEditorTest, ALockedPanelSwallowsPresses) {
    // A complete click of move, press and release at one point, drawn after each event so that the
    // next one meets the state the previous one left.
    auto click = [&](uikit::Point at) {
        for (const uikit::InputEvent& event :
             {uikit::InputEvent{uikit::MouseMoveEvent{at, std::nullopt, {}}},
              uikit::InputEvent{uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false}},
              uikit::InputEvent{uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1}}}) {
            (void)window_.any().update(
                app_, [&](Window& w, App& app) { return w.dispatch_input(event, app); });
            draw();
        }
    };
    // The points and the handle are taken before the lock is set. The same ones are used again
    // after unlocking, so the two halves of the test differ in nothing but the lock.
    const uikit::Point name = element("tab-name-" + row_id(1))->bounds.center();
    const uikit::Point add = element("tab-add")->bounds.center();
    const uikit::FocusHandle input = editor().rows[1].name_input.read(app_).focus_handle;
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        set_locked(e, true, cx);
    });
    click(name);
    click(add);
    EXPECT_FALSE(focused(input));
    EXPECT_EQ(editor().rows.size(), 4u);
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        set_locked(e, false, cx);
    });
    // The same clicks now work. That proves the points were right and that it was the lock that
    // held them back before.
    click(name);
    EXPECT_TRUE(focused(input));
    click(add);
    EXPECT_EQ(editor().rows.size(), 5u);
}

TEST_F(FilterTabsEditorTest, TheOverflowMenuSelectsAHiddenCategoryWhichThenShows) {
    // A card of 380 leaves the editor 352 wide. The two long names use up most of that, so the
    // chip of row 3 does not fit and is found behind the overflow button.
    open({tabs_test_item("a", "", "all", 1),
          tabs_test_item("b", "A fairly long first name", "text", 2),
          tabs_test_item("c", "Another long name", "image", 4),
          tabs_test_item("d", "Last one", "file", 8), tabs_test_item("e", "", "all", 1)},
         380);
    const std::string last = row_id(3);
    ASSERT_TRUE(element("tab-preview-more").has_value());
    EXPECT_FALSE(element("tab-preview-" + last).has_value());
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        // The overflow menu belongs to the preview bar and not to a row, so 0 is passed in place
        // of a row key.
        toggle_category_popup(e, 0, CategoryPopupKind::PreviewOverflow, w, cx);
    });
    ASSERT_TRUE(editor().popup.has_value());
    std::vector<std::string> labels;
    for (const widgets::ChoiceItem& item : editor().popup->view.read(app_).items)
        labels.push_back(item.label);
    EXPECT_EQ(labels.back(), "Default");  // the second "all" row is listed by its name
    const auto view = editor().popup->view;
    view.update(app_, [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& cx) {
        for (std::size_t i = 0; i < popup.items.size(); ++i)
            if (popup.items[i].value == last)
                widgets::choose_popup_item(popup, i, cx);
    });
    draw();
    picture("overflow-selected");
    EXPECT_EQ(editor().preview_selection, key(3));
    // The chosen category moves into the bar, while the first chip keeps its place. A selected
    // category thus does not stay hidden behind the overflow button.
    EXPECT_TRUE(element("tab-preview-" + last).has_value());
    EXPECT_TRUE(element("tab-preview-" + row_id(0)).has_value());
}

// ----- Saving

TEST_F(FilterTabsEditorTest, ASuccessfulSaveWritesTheListAndEmitsSavedOnce) {
    // Padded on purpose: the stored list has to receive the trimmed name, as checked at the end.
    type_name(1, "  Snippets ");
    // Enter in a name field saves.
    const auto input = editor().rows[1].name_input;
    // The event carries no text. The save takes the names from the inputs, which is why "Snippets"
    // still arrives in the stored list.
    input.update(app_, [](widgets::SearchInput&, Context<widgets::SearchInput>& cx) {
        cx.emit(widgets::SearchInputEvent{widgets::SearchInputEvent::Kind::Submit, {}});
    });
    draw();
    // The save is under way at this point, since its result is taken in only when finish_save()
    // runs the foreground queue. That leaves room to check what is shown and refused in between.
    EXPECT_TRUE(editor().saving);
    EXPECT_TRUE(editor().rows[0].name_input.read(app_).edit.read_only);
    EXPECT_EQ(text_of("tab-save"), "Saving…");
    EXPECT_EQ(text_of("tab-status"), "Saving…");
    // Nothing changes the draft meanwhile.
    with([](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        // Both calls are refused while saving. The second save is not put in line for later
        // either: just one Saved event has arrived by the end.
        add_category(e, w, cx);
        save_categories(e, cx);
    });
    EXPECT_EQ(editor().rows.size(), 4u);
    finish_save();
    EXPECT_EQ(*events_, std::vector<FilterTabsEditorEvent>{FilterTabsEditorEvent::Saved});
    EXPECT_FALSE(editor().rows[0].name_input.read(app_).edit.read_only);
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Saved);
    // Copied under the lock, so the checks that follow do not hold it.
    const auto stored = host_.state->lock()->clip_filter_items;
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1].display_name, "Snippets");
    EXPECT_EQ(stored[1].id, "t");
    // Checks the file as well as the state in memory, because a save has to reach both.
    const std::string file = test::read_test_file(host_.layout->configs / "ClipFilterConfig.json");
    EXPECT_NE(file.find("Snippets"), std::string::npos);
}

TEST_F(FilterTabsEditorTest, AFailedSaveKeepsTheDraftAndIsRecoveredIntoANewEditor) {
    type_name(1, "Kept name");
    int calls = 0;
    bool fail = true;
    // A writer under the test's control: it counts its calls, checks that it is handed the draft,
    // and fails until `fail` is cleared. It refers to locals of the test, so each save that uses
    // it is waited for before the test ends.
    const CategorySaveWriter writer = [&](std::string_view text) -> CategorySaveResult {
        ++calls;
        EXPECT_NE(text.find("Kept name"), std::string_view::npos);
        if (fail)
            return std::unexpected(std::string("disk is full"));
        return {};
    };
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // Has to be replaced before the save starts. The kept failure remembers this writer: the
        // second editor below is never given it, and yet its save brings `calls` to 2.
        e.writer = writer;
        save_categories(e, cx);
    });
    finish_save();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(events_->empty());
    EXPECT_EQ(editor().rows[1].name_input.read(app_).text(), "Kept name");
    // The writer's text is kept as it came; the words "Save failed" are added when the line is
    // drawn, so they can follow the interface language.
    EXPECT_EQ(editor().save_error, std::optional<std::string>("disk is full"));
    ASSERT_TRUE(editor().failed_save.has_value());
    // Identifies this one failed attempt. Recovery asks for it by this number, not by the session
    // key.
    const std::uint64_t write_id = editor().failed_save->write_id;
    EXPECT_EQ(text_of("tab-error"), "Save failed: disk is full");
    EXPECT_EQ(editor_status(editor(), app_), EditorStatus::Unsaved);
    ASSERT_EQ(list_failed_category_saves(*state_).size(), 1u);

    // Cancel is refused while the entry is newer than what this editor holds.
    const std::uint64_t session = editor().session_key;
    {
        // The state is shared with the save worker, so it is changed under its mutex, in a block
        // that releases it before cancel_editing() looks at the same entry. The higher number
        // makes the entry look like a later failure than the one this editor knows of.
        std::lock_guard lock(state_->mutex);
        state_->failed.at(session).write_id += 100;
    }
    with(
        [](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) { cancel_editing(e, cx); });
    EXPECT_TRUE(events_->empty());
    EXPECT_EQ(editor().save_error,
              std::optional<std::string>(
                  "The failed category save changed. Its newer draft was not discarded."));
    {
        std::lock_guard lock(state_->mutex);
        // Puts the number back, or the recovery below would not find the entry under write_id.
        state_->failed.at(session).write_id -= 100;
    }

    // A second editor (as the window reopens it) recovers the kept draft, key and writer.
    auto second =
        new_filter_tabs_editor(app_, core_category_tabs_host(host_), tokens_, false, state_);
    std::optional<std::string> refused;
    second.update(app_, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
        // Returns the reason for a refusal, or nothing when the draft has been taken over.
        refused = recover_failed_save_into_editor(e, write_id, cx);
    });
    ASSERT_FALSE(refused.has_value()) << *refused;
    const FilterTabsEditor& recovered = second.read(app_);
    // The second editor started with a key of its own and has taken over that of the first. Its
    // next save therefore counts as a retry of the kept one and clears that entry when it
    // succeeds.
    EXPECT_EQ(recovered.session_key, session);
    EXPECT_EQ(recovered.rows.at(1).name_input.read(app_).text(), "Kept name");
    // The recovered draft becomes the one that later edits are compared with, so the status reads
    // saved although the list has not been written yet. The error text that comes along is what
    // tells of the failure.
    EXPECT_EQ(editor_status(recovered, app_), EditorStatus::Saved);
    EXPECT_EQ(recovered.save_error, std::optional<std::string>("disk is full"));

    // Saving again replaces the kept save through its writer; success removes the entry.
    fail = false;
    second.update(
        app_, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) { save_categories(e, cx); });
    // finish_save() watches the fixture's own editor, so the wait for the second one is written
    // out here.
    app_.foreground().run_until([&] { return !second.read(app_).saving; },
                                std::chrono::seconds(10));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(second.read(app_).failed_save.has_value());
    EXPECT_TRUE(list_failed_category_saves(*state_).empty());
}

// The files of a folder by name (the filler of a full tmpfs left out).
std::map<std::string, std::string> tabs_test_files(const std::filesystem::path& folder) {
    // Holds contents as well as names, so comparing two of these maps shows a changed, a missing
    // and a leftover file alike. Subfolders are not entered.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != ".filler")
            files[entry.path().filename().string()] = test::read_test_file(entry.path());
    return files;
}

TEST_F(FilterTabsEditorTest, RealWriteFailuresKeepTheDraftTheFilesAndOfferTheRecovery) {
    // The failures here come from the file system itself, by way of mounted folders, and not from
    // a replaced writer. The test therefore needs a place where mounts can be made.
    QM_REQUIRE_MOUNTS();
    // A copy, since open() replaces host_ and its layout in each round. The path stays right
    // because each open() uses the same root below folder_.
    const std::filesystem::path configs = host_.layout->configs;
    struct Case {
        std::string_view name;
        bool full;
        int error;
    };
    for (const Case& c :
         {Case{"read-only Configs", false, EROFS}, Case{"full Configs", true, ENOSPC}}) {
        SCOPED_TRACE(c.name);
        open(tabs_test_stored());
        std::optional<test::FullFolder> full;
        if (c.full) {
            // Has to be in place before the first save, so that the files of that save lie in the
            // limited folder. The read-only folder is set up after it, as that save must still
            // succeed.
            full.emplace(configs, 64 * 1024);
            ASSERT_EQ(full->error(), "");
        }
        // A first save puts the files in place.
        type_name(1, "Saved first");
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            save_categories(e, cx);
        });
        finish_save();
        ASSERT_EQ(events_->size(), 1u);
        // Taken once the first save is through. The files and the list in memory as they are now
        // are what the failing save has to leave untouched.
        const std::map<std::string, std::string> before = tabs_test_files(configs);
        ASSERT_TRUE(before.contains("ClipFilterConfig.json"));
        const std::vector<ClipFilterItemDto> stored = host_.state->lock()->clip_filter_items;

        // The editor stays open (a host would close it on Saved; this one keeps it).
        std::optional<test::ReadOnlyFolder> read_only;
        if (c.full) {
            // The rest of the room is used up only now; the first save still needed some.
            ASSERT_TRUE(full->fill());
        } else {
            read_only.emplace(configs);
            ASSERT_EQ(read_only->error(), "");
        }
        type_name(1, "Typed while failing");
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            save_categories(e, cx);
        });
        finish_save();
        // Still the one event of the first save: a failure does not report Saved, so a host that
        // closes on it keeps the window open.
        EXPECT_EQ(events_->size(), 1u);
        ASSERT_TRUE(editor().save_error.has_value());
        // Looks for the system's own text for the expected error number, so that a save which
        // fails for some other reason does not pass.
        EXPECT_NE(editor().save_error->find(std::strerror(c.error)), std::string::npos)
            << *editor().save_error;
        EXPECT_EQ(editor().rows[1].name_input.read(app_).text(), "Typed while failing");
        ASSERT_TRUE(editor().failed_save.has_value());
        EXPECT_EQ(tabs_test_files(configs), before);  // nothing half written, no temporary file
        EXPECT_EQ(host_.state->lock()->clip_filter_items, stored);

        // Room again: a new editor recovers the kept draft and saves it.
        if (c.full)
            full->make_room();
        else
            read_only->make_writable();
        const std::uint64_t write_id = editor().failed_save->write_id;
        auto second =
            new_filter_tabs_editor(app_, core_category_tabs_host(host_), tokens_, false, state_);
        std::optional<std::string> refused;
        second.update(app_, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
            refused = recover_failed_save_into_editor(e, write_id, cx);
        });
        ASSERT_FALSE(refused.has_value()) << *refused;
        second.update(app_, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
            save_categories(e, cx);
        });
        app_.foreground().run_until([&] { return !second.read(app_).saving; },
                                    std::chrono::seconds(10));
        EXPECT_FALSE(second.read(app_).save_error.has_value());
        EXPECT_TRUE(list_failed_category_saves(*state_).empty());
        EXPECT_EQ(host_.state->lock()->clip_filter_items.at(1).display_name, "Typed while failing");
        EXPECT_NE(
            test::read_test_file(configs / "ClipFilterConfig.json").find("Typed while failing"),
            std::string::npos);
    }
}

TEST_F(FilterTabsEditorTest, RefusedSavesAndRecoveriesLeaveTheDraftEditable) {
    // Composing: nothing is sent.
    composing(0, true);
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        save_categories(e, cx);
    });
    EXPECT_FALSE(editor().saving);
    EXPECT_EQ(editor().save_error,
              std::optional<std::string>("Finish composing text before saving categories."));
    std::optional<std::string> refused;
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // No failed save has been kept yet, but the refusal speaks of unfinished input. The check
        // for composing thus comes before the search for the entry.
        refused = recover_failed_save_into_editor(e, 1, cx);
    });
    EXPECT_EQ(refused, std::optional<std::string>("Finish the current input or save before "
                                                  "restoring a category draft."));
    composing(0, false);

    // Exit pending: the worker refuses and the draft stays.
    set_category_save_exit_pending(*state_, true);
    type_name(1, "Unsaved");
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        save_categories(e, cx);
    });
    // Refused before anything was handed to the worker, so there is no result to wait for and the
    // draft stays open to edits.
    EXPECT_FALSE(editor().saving);
    EXPECT_EQ(editor().save_error,
              std::optional<std::string>("Exit is pending. The new category save was not "
                                         "accepted; its draft was kept."));
    EXPECT_EQ(text_of("tab-error"),
              "Save failed: Exit is pending. The new category save was not accepted; its draft "
              "was kept.");
    EXPECT_TRUE(editor_editable(editor(), app_));
    EXPECT_EQ(editor().rows[1].name_input.read(app_).text(), "Unsaved");
    set_category_save_exit_pending(*state_, false);

    // A kept save of another data root is not recovered.
    {
        std::lock_guard lock(state_->mutex);
        // Put straight into the state, without a save. The number 42 is what the recovery looks
        // for, and the root "/elsewhere", which differs from this editor's, is what makes it
        // refuse.
        state_->failed[99] = FailedCategorySave{"[]", "[]", "/elsewhere", "e", 42, {}, 99};
    }
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        refused = recover_failed_save_into_editor(e, 42, cx);
    });
    EXPECT_EQ(refused, std::optional<std::string>("The failed category save belongs to another "
                                                  "data root. The current draft was not "
                                                  "replaced."));
    EXPECT_EQ(editor().rows.size(), 4u);
    // A kept draft that is no array is refused with the reader's text.
    {
        std::lock_guard lock(state_->mutex);
        // Takes the place of the entry above, as it is filed under the same key. The root is now
        // this editor's own, so the recovery gets past that check and reaches the draft text,
        // which holds an object where a list is needed.
        state_->failed[99] = FailedCategorySave{
            "{}", "{}", read_data_root_text(*core_category_tabs_host(host_)), "e", 43, {}, 99};
    }
    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        refused = recover_failed_save_into_editor(e, 43, cx);
    });
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("must be array"), std::string::npos) << *refused;
    EXPECT_EQ(editor().rows.size(), 4u);
    // A refused recovery takes nothing over: the rows stay as they were, and the editor does not
    // adopt the failed entry either.
    EXPECT_FALSE(editor().failed_save.has_value());
}

TEST_F(FilterTabsEditorTest, ReloadKeepsADraftThatShowsAFailure) {
    // Changes the host's list behind the open editor, which goes on showing its own draft until a
    // reload is asked for.
    host_.state->lock()->clip_filter_items = {tabs_test_item("z", "Only", "file", 8)};
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        // With a failure on show the reload does nothing, or it would replace the very draft that
        // the failure is about. Clearing the message is enough to let the second reload through.
        e.failure_message = "kept";
        reload_draft_from_host(e, cx);
    });
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "t", "i", "u"}));
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        e.failure_message.reset();
        reload_draft_from_host(e, cx);
    });
    EXPECT_EQ(ids(), (std::vector<std::string>{"z"}));
}

// Nothing is locked, being composed or kept as failed here, so the cancel goes through at the
// first call and is reported by exactly one event.
TEST_F(FilterTabsEditorTest, CancelEmitsCancelled) {
    with(
        [](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) { cancel_editing(e, cx); });
    EXPECT_EQ(*events_, std::vector<FilterTabsEditorEvent>{FilterTabsEditorEvent::Cancelled});
}

// ----- The panel

struct TabsLook {
    bool chinese;
    bool dark;
};

// Runs its tests on the same fixture once for each pairing of language and theme; the helpers
// below give the texts and colours expected for the current one.
class FilterTabsEditorRender : public FilterTabsEditorTest,
                               public ::testing::WithParamInterface<TabsLook> {
protected:
    // Takes the place of the base class's SetUp(), so the window is opened just once, in the
    // wanted look. The language has to be set before open(), because the editor takes its
    // placeholders from it when it is made.
    void SetUp() override {
        set_process_resolved_ui_language(GetParam().chinese ? UiLanguageCode::Chinese
                                                            : UiLanguageCode::English);
        open(tabs_test_stored(), 460, GetParam().dark);
    }
    std::string ui(std::string_view chinese, std::string_view english) const {
        return std::string(GetParam().chinese ? chinese : english);
    }
    // Goes into the picture names, so the four runs of a test write four files instead of
    // replacing one another's.
    std::string look() const {
        return std::string(GetParam().chinese ? "zh" : "en") + (GetParam().dark ? "-dark" : "");
    }
    // Taken from the tokens the editor was opened with, so the colour checks follow a change to
    // the design tokens and hold no fixed values.
    const ThemeTokens& palette() const {
        return GetParam().dark ? tokens_.themes.dark : tokens_.themes.light;
    }
};

TEST_P(FilterTabsEditorRender, TheDefaultListShowsItsRowsTextsAndStatus) {
    picture("default-" + look());
    EXPECT_NEAR(editor().width, 460 - 28, 0.5);  // the card's padding
    EXPECT_EQ(text_of("tab-preview-label"), ui("分类栏预览", "Category bar preview"));
    EXPECT_EQ(text_of("tab-column-name"), ui("自定义名称（可选）", "Custom name (optional)"));
    EXPECT_EQ(text_of("tab-column-type"), ui("内容类型", "Content type"));
    // An editor 432 wide is above the breakpoint of 430, hence the wide column. The heading and
    // the type buttons below share that width, so they line up.
    EXPECT_FLOAT_EQ(element("tab-column-type")->bounds.size.width, 136);
    for (std::size_t i = 0; i < 4; ++i) {
        const InspectedElement row = *element("tab-row-" + row_id(i));
        EXPECT_FLOAT_EQ(row.bounds.size.height, 42);
        EXPECT_FLOAT_EQ(element("tab-type-" + row_id(i))->bounds.size.width, 136);
        EXPECT_FLOAT_EQ(element("tab-drag-" + row_id(i))->bounds.size.width, 26);
        EXPECT_FLOAT_EQ(element("tab-more-" + row_id(i))->bounds.size.width, 28);
    }
    EXPECT_EQ(text_of("tab-type-" + row_id(0)), ui("全部", "All"));
    EXPECT_EQ(text_of("tab-type-" + row_id(1)), ui("所有文本", "All text"));
    EXPECT_EQ(editor().rows[0].name_input.read(app_).placeholder, ui("默认", "Default"));
    // Row 0 has no typed name and is marked as named automatically; row 1 is called "Notes" and
    // has no such mark.
    EXPECT_EQ(text_of("tab-auto-" + row_id(0)), ui("自动", "Auto"));
    EXPECT_FALSE(element("tab-auto-" + row_id(1)).has_value());
    EXPECT_EQ(text_of("tab-add"), ui("＋ 添加分类", "+ Add category"));
    EXPECT_EQ(text_of("tab-defaults"), ui("恢复默认", "Restore defaults"));
    EXPECT_EQ(text_of("tab-hint"), ui("名称留空时，随类型与界面语言自动显示。",
                                      "Leave the name empty to follow the type and interface "
                                      "language."));
    EXPECT_EQ(text_of("tab-status"), ui("已保存", "Saved"));
    EXPECT_EQ(text_of("tab-cancel"), ui("取消", "Cancel"));
    EXPECT_EQ(text_of("tab-save"), ui("保存", "Save"));
    EXPECT_EQ(element("tab-save")->background,
              std::optional<uikit::Rgba>(theme_color_hsla(palette().accent)));
    EXPECT_FALSE(element("tab-notice").has_value());
    EXPECT_FALSE(element("tab-error").has_value());
    // Rows run top to bottom in draft order; the footer is last.
    EXPECT_LT(element("tab-row-" + row_id(0))->bounds.top(),
              element("tab-row-" + row_id(1))->bounds.top());
    EXPECT_GT(element("tab-footer")->bounds.top(), element("tab-hint")->bounds.top());
    // Every chip fits: the preview shows one per row and no overflow button.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(element("tab-preview-" + row_id(i)).has_value());
    EXPECT_FALSE(element("tab-preview-more").has_value());
    // The first row is the selected one right after opening, so its chip carries the selection
    // tint.
    EXPECT_EQ(element("tab-preview-" + row_id(0))->background,
              std::optional<uikit::Rgba>(
                  derive_settings_control_palette(palette()).rgba(kControlSelectionTint)));
}

TEST_P(FilterTabsEditorRender, SavingErrorAndNoticeLines) {
    type_name(1, "Work");
    const std::uint64_t removed = key(2);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        remove_category_row(e, removed, w, cx);
        // Set by hand, as no save takes place. The notice and the error are shown side by side,
        // and neither pushes the other out.
        e.save_error = "disk is full";
    });
    picture("notice-error-" + look());
    EXPECT_EQ(text_of("tab-notice-text"), ui("已移除：图片", "Removed: Images"));
    EXPECT_EQ(text_of("tab-undo-remove"), ui("撤销", "Undo"));
    EXPECT_EQ(text_of("tab-error"), ui("保存失败：", "Save failed: ") + "disk is full");
    EXPECT_EQ(text_of("tab-status"), ui("有未保存的修改", "Unsaved changes"));

    with([&](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        e.writer = [](std::string_view) -> CategorySaveResult { return {}; };
        // No save is running behind this flag, so the state lasts for as long as the picture and
        // the checks need it. No result will arrive to end it either, which is why it is cleared
        // by hand below.
        e.saving = true;  // held for the picture
        cx.notify();
    });
    picture("saving-" + look());
    EXPECT_EQ(text_of("tab-save"), ui("保存中…", "Saving…"));
    EXPECT_EQ(text_of("tab-status"), ui("保存中…", "Saving…"));
    with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
        e.saving = false;
        cx.notify();
    });
}

TEST_P(FilterTabsEditorRender, AnOpenTypeMenuIsDrawnAtItsButton) {
    const std::uint64_t k = key(1);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        toggle_category_popup(e, k, CategoryPopupKind::ContentType, w, cx);
    });
    picture("type-menu-" + look());
    ASSERT_TRUE(editor().popup.has_value());
    const InspectedElement button = *element("tab-type-" + row_id(1));
    // Drawing records the button's bounds in the row's anchor, and the popup is placed by them.
    // Row anchor, popup anchor and the bounds drawn have to agree, or the menu would open away
    // from its button.
    EXPECT_EQ(*editor().rows[1].type_anchor, std::optional<uikit::Bounds>(button.bounds));
    EXPECT_EQ(editor().popup->view.read(app_).anchor, button.bounds);
    EXPECT_TRUE(element("tab-type-menu").has_value());
}

INSTANTIATE_TEST_SUITE_P(Looks, FilterTabsEditorRender,
                         ::testing::Values(TabsLook{false, false}, TabsLook{true, false},
                                           TabsLook{false, true}, TabsLook{true, true}),
                         [](const ::testing::TestParamInfo<TabsLook>& param) {
                             // GoogleTest needs these names to be unique and free of spaces and
                             // dashes. They come out as EnglishLight, ChineseLight, EnglishDark
                             // and ChineseDark.
                             return std::string(param.param.chinese ? "Chinese" : "English") +
                                    (param.param.dark ? "Dark" : "Light");
                         });

TEST_F(FilterTabsEditorTest, TheTypeColumnAndIconsFollowThe430Breakpoint) {
    struct Case {
        float editor_width;
        float type_column;
        float name_offset;  // from the drag handle's right edge to the name box
    };
    // The two widths lie on either side of the limit, and 430 itself already gets the wide layout.
    // There an icon of 14 and a gap of 4 are added to the 3 between handle and name box, 21 in
    // all.
    for (const Case& c : {Case{429, 104, 3}, Case{430, 136, 3 + 14 + 4}}) {
        SCOPED_TRACE(c.editor_width);
        // open() expects the width of the card, so the padding has to be added: an editor of 429
        // needs a card of 457.
        open(tabs_test_stored(), c.editor_width + 28);  // the card's padding
        ASSERT_NEAR(editor().width, c.editor_width, 0.5);
        EXPECT_FLOAT_EQ(element("tab-column-type")->bounds.size.width, c.type_column);
        EXPECT_FLOAT_EQ(element("tab-type-" + row_id(1))->bounds.size.width, c.type_column);
        EXPECT_NEAR(element("tab-name-" + row_id(1))->bounds.left() -
                        element("tab-drag-" + row_id(1))->bounds.right(),
                    c.name_offset, 0.5);
    }
}

TEST_F(FilterTabsEditorTest, ANarrowEditorDropsTheIconsAndNarrowsTheTypeColumn) {
    // Leaves the editor 352 wide, well below the breakpoint of 430.
    open(tabs_test_stored(), 380);
    picture("narrow");
    EXPECT_LT(editor().width, 430);
    EXPECT_FLOAT_EQ(element("tab-column-type")->bounds.size.width, 104);
    EXPECT_FLOAT_EQ(element("tab-type-" + row_id(0))->bounds.size.width, 104);
    // The row fits the card: nothing reaches past the panel's right edge.
    const InspectedElement panel = *element("tab-editor");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_LE(element("tab-more-" + row_id(i))->bounds.right(), panel.bounds.right() + 0.5F);
    // A very narrow window still holds every control of a row and wraps the footer.
    open(tabs_test_stored(), 280);
    picture("very-narrow");
    const InspectedElement slim = *element("tab-editor");
    for (std::string_view prefix : {"tab-more-", "tab-type-", "tab-drag-"})
        EXPECT_LE(element(std::string(prefix) + row_id(0))->bounds.right(),
                  slim.bounds.right() + 0.5F)
            << prefix;
    EXPECT_LE(element("tab-save")->bounds.right(), slim.bounds.right() + 0.5F);
    // Back to the wider of the two narrow cards, with a new draft, so that the long names alone
    // decide whether the chips still fit.
    open(tabs_test_stored(), 380);
    // Long names push later chips into the overflow menu.
    type_name(1, "A category name that is rather long");
    type_name(3, "Another long category name here");
    picture("narrow-overflow");
    EXPECT_TRUE(element("tab-preview-more").has_value());
}

}  // namespace
}  // namespace qm

// The favorites page's dialogs: their texts in both languages, which operation a save starts
// (and which saves are refused with a notice), the subtree of a favorite and the move dialog's
// destinations, and the dialog's element drawn in an offscreen window in light and dark, Chinese
// and English, with its controls clicked.

#include "ui/favorites/favorites_dialogs.h"
#include "tests/ui/favorites/favorites_looks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::favorites_dialogs_test {
namespace {

using uikit::App;
using uikit::Context;
using uikit::InspectedElement;
using uikit::Window;
using Submit = FavoritesDialogSubmit;

// The parameter is taken by value and moved into the dialog's state, so a test can pass either a
// temporary or a named value such as `collect` and still have its own copy afterwards.
FavoritesDialog dialog_of(auto state) {
    return FavoritesDialog{std::move(state)};
}

// The UI language belongs to the whole process, not to a test, so TearDown puts English back.
// Without that, a test ending in Chinese would hand its language to whichever test runs next in
// the same binary.
class FavoritesDialogTexts : public ::testing::Test {
protected:
    void TearDown() override { set_process_resolved_ui_language(UiLanguageCode::English); }
    static void use(bool chinese) {
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
    }
};

TEST_F(FavoritesDialogTexts, EachDialogHasItsTitleAndConfirmLabelInBothLanguages) {
    struct Case {
        FavoritesDialog dialog;
        const char* chinese_title;
        const char* english_title;
        // No value means the dialog has no confirm button at all, which is different from a button
        // with an empty label. The move dialog and the closed dialog are the two cases here.
        std::optional<std::string> chinese_confirm;
        std::optional<std::string> english_confirm;
    };
    const std::vector<Case> cases = {
        {dialog_of(FavoritesDialog::NewFolder{}), "新建收藏夹", "New favorite folder", "保存",
         "Save"},
        {dialog_of(FavoritesDialog::Rename{"i", "r"}), "重命名", "Rename", "保存", "Save"},
        {dialog_of(FavoritesDialog::AddText{}), "添加文本", "Add text", "保存", "Save"},
        {dialog_of(FavoritesDialog::Collect{}), "收藏剪贴板内容", "Collect clipboard content",
         "保存", "Save"},
        {dialog_of(FavoritesDialog::Delete{"f", "Work", 4}), "删除收藏夹「Work」？",
         "Delete folder \"Work\"?", "删除", "Delete"},
        {dialog_of(FavoritesDialog::Move{"i"}), "移动到收藏夹", "Move to favorite folder",
         std::nullopt, std::nullopt},
        {FavoritesDialog{}, "", "", std::nullopt, std::nullopt},
    };
    // The same dialog object is asked in Chinese and then in English. This works only if the texts
    // are looked up on each call; a title stored when the dialog was built would fail the second
    // half.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english_title);
        use(true);
        EXPECT_EQ(favorites_dialog_title(c.dialog), c.chinese_title);
        EXPECT_EQ(favorites_dialog_confirm_label(c.dialog, false), c.chinese_confirm);
        use(false);
        EXPECT_EQ(favorites_dialog_title(c.dialog), c.english_title);
        EXPECT_EQ(favorites_dialog_confirm_label(c.dialog, false), c.english_confirm);
        // While its operation runs every confirm button says so.
        EXPECT_EQ(favorites_dialog_confirm_label(c.dialog, true).has_value(),
                  c.english_confirm.has_value());
        // The dialogs without a confirm button must stay without one while busy, so the label is
        // compared only where there is one. The language is still English from the use(false)
        // above.
        if (c.english_confirm) {
            EXPECT_EQ(favorites_dialog_confirm_label(c.dialog, true), "Working…");
        }
    }
    use(true);
    EXPECT_EQ(favorites_dialog_confirm_label(dialog_of(FavoritesDialog::NewFolder{}), true),
              "处理中…");
    // The folder itself counts: four favorites inside make five items.
    EXPECT_EQ(favorites_delete_warning(4), "将删除共 5 项（含全部内容），且无法撤销。");
    use(false);
    // One favorite inside gives 1 + 1 = 2, so even the smallest nonempty folder takes the plural
    // wording.
    EXPECT_EQ(favorites_delete_warning(1),
              "This deletes 2 items including all contents. This cannot be undone.");
}

TEST_F(FavoritesDialogTexts, ASaveStartsTheDialogsOperationWithTrimmedTexts) {
    struct Case {
        const char* name;
        FavoritesDialog dialog;
        // Cases name only the fields they need and the rest keep their defaults: not busy, not
        // composing, empty texts. A case that leaves out current_folder expects std::nullopt as
        // the parent, meaning the top level.
        FavoritesDialogSubmitInput input;
        Submit expected;
    };
    // Builds the expected result of an accepted save: kind Start, an empty notice and the
    // operation wrapped in a job. Comparing whole Submit values also catches a start that carries
    // a stray notice.
    const auto start = [](auto operation) {
        return Submit{Submit::Kind::Start, "", FavoritesDialogJob{std::move(operation)}};
    };
    const auto notice = [](std::string text) { return Submit{Submit::Kind::Notice, text, {}}; };
    // The draft's own selected folder is "p". Its case below passes current_folder "elsewhere" and
    // still expects "p" in the job, so the folder on display must not override the choice made in
    // the dialog.
    const FavoritesDialog::Collect collect{"d1", "p", {{"p", "P"}}};
    // Trimming touches only the ends: " a\nb " becomes "a\nb" with its inner line break kept, and
    // the one-per-line flag travels with the job instead of the text being split here. Texts of
    // nothing but white space trim to empty and give a notice. Busy and composing give a default
    // Submit, neither start nor notice, even though "x" would be a valid name.
    const std::vector<Case> cases = {
        {"a new folder in the folder shown",
         dialog_of(FavoritesDialog::NewFolder{}),
         {.name_text = " Work\t", .current_folder = "top"},
         start(FavoritesDialogJob::CreateFolder{"top", "Work"})},
        {"a new folder at the top level",
         dialog_of(FavoritesDialog::NewFolder{}),
         {.name_text = "Work"},
         start(FavoritesDialogJob::CreateFolder{std::nullopt, "Work"})},
        {"a new folder named with spaces",
         dialog_of(FavoritesDialog::NewFolder{}),
         {.name_text = "   "},
         notice("Enter a folder name")},
        {"a rename with the revision read",
         dialog_of(FavoritesDialog::Rename{"i", "rev"}),
         {.name_text = " New "},
         start(FavoritesDialogJob::Rename{"i", "New", "rev"})},
        {"one favorite per line",
         dialog_of(FavoritesDialog::AddText{true}),
         {.body_text = " a\nb ", .current_folder = "f"},
         start(FavoritesDialogJob::AddText{"f", "a\nb", true})},
        {"the whole text",
         dialog_of(FavoritesDialog::AddText{false}),
         {.body_text = "t"},
         start(FavoritesDialogJob::AddText{std::nullopt, "t", false})},
        {"no text",
         dialog_of(FavoritesDialog::AddText{}),
         {.body_text = " \n "},
         notice("Enter text to add to favorites")},
        {"a collected draft",
         dialog_of(collect),
         {.name_text = " T ", .body_text = " C ", .current_folder = "elsewhere"},
         start(FavoritesDialogJob::CommitCollect{"d1", "p", "T", "C"})},
        {"a folder deleted",
         dialog_of(FavoritesDialog::Delete{"f", "F", 2}),
         {},
         start(FavoritesDialogJob::DeleteFolder{"f"})},
        {"the move dialog has no save", dialog_of(FavoritesDialog::Move{"i"}), {}, Submit{}},
        {"no dialog", FavoritesDialog{}, {.name_text = "x"}, Submit{}},
        {"busy",
         dialog_of(FavoritesDialog::NewFolder{}),
         {.busy = true, .name_text = "x"},
         Submit{}},
        {"composing",
         dialog_of(FavoritesDialog::NewFolder{}),
         {.composing = true, .name_text = "x"},
         Submit{}},
    };
    // The notices in the table are English and nothing here selects a language first, so the loop
    // relies on the process being in English when the test begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(select_favorites_dialog_submit(c.dialog, c.input), c.expected);
    }
    use(true);
    // A default input has an empty name and so takes the same refusal path as the name of three
    // spaces above, this time with the Chinese text.
    EXPECT_EQ(select_favorites_dialog_submit(dialog_of(FavoritesDialog::NewFolder{}), {}).notice,
              "请输入收藏夹名称");
    EXPECT_EQ(select_favorites_dialog_submit(dialog_of(FavoritesDialog::AddText{}), {}).notice,
              "请输入要收藏的文本");
}

TEST_F(FavoritesDialogTexts, ClicksAndClosingActOnlyOnTheirOwnDialog) {
    FavoritesDialog add = dialog_of(FavoritesDialog::AddText{});
    // The return value says whether the dialog changed, and callers use it to decide on a redraw.
    // Two toggles bring the flag back to false, the state the dialog started in.
    EXPECT_TRUE(toggle_add_text_lines(add));
    EXPECT_TRUE(std::get<FavoritesDialog::AddText>(add.state).one_per_line);
    EXPECT_TRUE(toggle_add_text_lines(add));
    EXPECT_FALSE(std::get<FavoritesDialog::AddText>(add.state).one_per_line);

    FavoritesDialog collect =
        dialog_of(FavoritesDialog::Collect{"d", "a", {{"a", "A"}, {"b", "B"}}});
    // The second argument is the busy flag. While a save runs the choice is refused and "a" stays
    // selected, so the dialog keeps showing the folder the save was started with.
    EXPECT_FALSE(choose_collect_folder(collect, true, "b"));
    EXPECT_EQ(std::get<FavoritesDialog::Collect>(collect.state).selected_folder_id, "a");
    EXPECT_TRUE(choose_collect_folder(collect, false, "b"));
    EXPECT_EQ(std::get<FavoritesDialog::Collect>(collect.state).selected_folder_id, "b");
    // Only the collect dialog holds a draft that must be discarded when it closes, so this returns
    // the draft's id "d"; the add-text dialog further down gives no value.
    EXPECT_EQ(favorites_dialog_draft_to_discard(collect), "d");

    // A click that arrives after the dialog changed does nothing.
    FavoritesDialog closed;
    EXPECT_FALSE(toggle_add_text_lines(closed));
    EXPECT_FALSE(choose_collect_folder(closed, false, "b"));
    EXPECT_EQ(select_favorite_move(closed, false, "f"), std::nullopt);
    EXPECT_EQ(favorites_dialog_draft_to_discard(add), std::nullopt);

    const FavoritesDialog move = dialog_of(FavoritesDialog::Move{"item"});
    EXPECT_EQ(select_favorite_move(move, false, "f"), (FavoriteMoveRequest{"item", "f"}));
    // The same click that produced a request one line earlier gives none while busy, which keeps a
    // second move from starting on top of a running one.
    EXPECT_EQ(select_favorite_move(move, true, "f"), std::nullopt);

    EXPECT_EQ(favorites_dialog_focus_target(dialog_of(FavoritesDialog::NewFolder{})),
              FavoritesDialogFocus::Name);
    // The collect dialog has both a name and a text input, and the name gets the focus. The move
    // dialog has neither, so it has no focus target.
    EXPECT_EQ(favorites_dialog_focus_target(collect), FavoritesDialogFocus::Name);
    EXPECT_EQ(favorites_dialog_focus_target(add), FavoritesDialogFocus::Text);
    EXPECT_EQ(favorites_dialog_focus_target(move), FavoritesDialogFocus::None);
}

TEST(FavoriteSubtrees, ASubtreeHoldsEveryDescendantOnceAndEndsInCycles) {
    const FavoriteChildrenById children = {{"root", {"a", "b"}},
                                           {"a", {"a1", "a2"}},
                                           {"a2", {"a"}},   // a cycle back up
                                           {"b", {"a1"}}};  // a1 listed twice
    // From "root" the walk takes a and b, then a1 and a2 below a. The entry a2 -> a leads to an id
    // already held and stops there, and the second a1 under b adds nothing, which leaves five ids.
    // Without the check for ids already held, the cycle would never end.
    EXPECT_EQ(collect_favorite_subtree(children, "root"),
              (std::set<std::string, std::less<>>{"root", "a", "b", "a1", "a2"}));
    EXPECT_EQ(collect_favorite_subtree(children, "a"),
              (std::set<std::string, std::less<>>{"a", "a1", "a2"}));
    // An id without an entry in the map still gives a set holding itself, so leaving out the
    // subtree of a moved item always leaves out at least that item.
    EXPECT_EQ(collect_favorite_subtree(children, "unknown"),
              (std::set<std::string, std::less<>>{"unknown"}));
}

TEST(FavoriteMoveDestinations, FoldersAreListedDepthFirstByTitleWithoutTheMovedSubtree) {
    // Work (w) holds Beta (wb) and Alpha (wa), Alpha holds Deep (wad); two folders "Home" (h0,
    // h) sort by id; "lost" names a parent that is no folder and counts as top level.
    const std::vector<FavoriteFolderNode> folders = {
        {"w", "", "Work"},  {"wb", "w", "Beta"}, {"wa", "w", "Alpha"},    {"wad", "wa", "Deep"},
        {"h0", "", "Home"}, {"h", "", "Home"},   {"lost", "item", "Lost"}};
    // "item" is a child of w here but has no node among the folders: it is a plain favorite. The
    // map can therefore hold ids that must never turn up as destinations.
    const FavoriteChildrenById children = {
        {"w", {"wb", "wa", "item"}}, {"wa", {"wad"}}, {"h", {}}, {"h0", {}}};
    // Writes each destination as two spaces per level, the title and the id, so one string
    // comparison checks order, depth and identity together. Deep at depth 2 becomes "    Deep
    // wad".
    const auto listed = [&](std::string_view moved) {
        std::vector<std::string> rows;
        for (const FavoriteMoveDestination& d :
             favorite_move_destinations(folders, children, moved))
            rows.push_back(std::string(d.depth * 2, ' ') + d.title + " " + d.id);
        return rows;
    };
    // An item lists every folder, its own included.
    EXPECT_EQ(listed("item"),
              (std::vector<std::string>{"Home h", "Home h0", "Lost lost", "Work w", "  Alpha wa",
                                        "    Deep wad", "  Beta wb"}));
    // A folder never lists itself or anything inside it.
    EXPECT_EQ(listed("wa"),
              (std::vector<std::string>{"Home h", "Home h0", "Lost lost", "Work w", "  Beta wb"}));
    // Moving w leaves out w, wb, wa, wad and item. Lost stays although its parent id is "item",
    // because no entry of the children map leads to it: what is left out follows that map, not the
    // parent ids of the folders.
    EXPECT_EQ(listed("w"), (std::vector<std::string>{"Home h", "Home h0", "Lost lost"}));
    // The only folder of a tree has nowhere to go.
    const std::vector<FavoriteFolderNode> single = {{"only", "", "Only"}};
    EXPECT_TRUE(favorite_move_destinations(single, {}, "only").empty());
}

// ----- The element in an offscreen window

// A window whose root shows the dialog over a list that counts the presses reaching it.
struct DialogRoot {
    // The two inputs are entities made once and kept by the root. Since render builds the element
    // tree anew for each frame, inputs made there would lose their text and focus at every redraw.
    DialogRoot(Context<DialogRoot>& cx, DesignTokens design, bool dark_theme)
        : tokens(std::move(design)),
          dark(dark_theme),
          name(cx.app().make<widgets::SearchInput>([](Context<widgets::SearchInput>& in) {
              return widgets::new_search_input(in.app());
          })),
          text(cx.app().make<widgets::MultilineInput>([](Context<widgets::MultilineInput>& in) {
              return widgets::new_multiline_input(in.app());
          })) {}

    uikit::AnyElement render(Window&, Context<DialogRoot>& cx) {
        // Cancel and save only write to the log and leave the dialog open, so a test can press
        // both in turn and check the order. The other handlers run the same functions the text
        // tests cover.
        FavoritesDialogHandlers handlers{
            .cancel = cx.listener([](DialogRoot& self, const uikit::ClickEvent&, Window&,
                                     Context<DialogRoot>&) { self.log.push_back("cancel"); }),
            .save = cx.listener([](DialogRoot& self, const uikit::ClickEvent&, Window&,
                                   Context<DialogRoot>&) { self.log.push_back("save"); }),
            .toggle_lines = cx.listener(
                [](DialogRoot& self, const uikit::ClickEvent&, Window&, Context<DialogRoot>& c) {
                    // A redraw is asked for only when the state really changed; a refused click
                    // leaves the frame as it is.
                    if (toggle_add_text_lines(self.dialog))
                        c.notify();
                }),
            .choose_folder = cx.listener(
                [](DialogRoot& self, const std::string& id, Window&, Context<DialogRoot>& c) {
                    if (choose_collect_folder(self.dialog, self.busy, id))
                        c.notify();
                }),
            .move_to = cx.listener(
                [](DialogRoot& self, const std::string& id, Window&, Context<DialogRoot>&) {
                    if (auto move = select_favorite_move(self.dialog, self.busy, id))
                        self.log.push_back("move " + move->item_id + " to " + move->folder_id);
                }),
        };
        FavoritesDialogView view{.dialog = dialog,
                                 .busy = busy,
                                 .notice = notice,
                                 .move_destinations = destinations,
                                 .tokens = tokens,
                                 .dark = dark,
                                 .inputs = {name, text},
                                 .handlers = std::move(handlers)};
        // The list fills the page and the dialog is added after it, so the dialog lies on top.
        // list_presses then counts just the left presses that got through to the list.
        uikit::Div page = uikit::div().id("page").relative().size_full().child(
            uikit::div()
                .id("list-behind")
                .size_full()
                .on_mouse_down(
                    uikit::MouseButton::Left,
                    cx.listener([](DialogRoot& self, const uikit::MouseDownEvent&, Window&,
                                   Context<DialogRoot>&) { ++self.list_presses; })));
        // A closed dialog renders to no value, and the page is then the list alone, without an
        // empty layer that could swallow its clicks.
        if (std::optional<uikit::AnyElement> shown = render_favorites_dialog(view))
            page.child(std::move(*shown));
        return page;
    }

    DesignTokens tokens;
    bool dark = false;
    uikit::Entity<widgets::SearchInput> name;
    uikit::Entity<widgets::MultilineInput> text;
    FavoritesDialog dialog;
    bool busy = false;
    std::optional<std::string> notice;
    std::vector<FavoriteMoveDestination> destinations;
    std::vector<std::string> log;
    int list_presses = 0;
};

using favorites_test::Look;
using favorites_test::look_name;

class FavoritesDialogElement : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        // The language has to be set before the first draw, since the dialog's texts are resolved
        // while rendering.
        set_process_resolved_ui_language(GetParam().chinese ? UiLanguageCode::Chinese
                                                            : UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        // A fatal failure here skips the test body, but TearDown still runs and restores the
        // language.
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        uikit::WindowOptions options;
        // The window is never shown or focused, so the tests neither flash on the desktop nor take
        // the keyboard; frames come only from explicit draw() calls.
        options.centered_size = uikit::Size{480, 640};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<DialogRoot>(options, [&](Window&, App& app) {
            return app.make<DialogRoot>(
                [&](Context<DialogRoot>& cx) { return DialogRoot(cx, tokens_, GetParam().dark); });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }
    void TearDown() override { set_process_resolved_ui_language(UiLanguageCode::English); }

    std::string ui(const char* chinese, const char* english) const {
        return GetParam().chinese ? chinese : english;
    }
    const ThemeTokens& palette() const {
        return GetParam().dark ? tokens_.themes.dark : tokens_.themes.light;
    }

    // Changes the root's state and draws the next frame.
    template <class F>
    void show(F&& change) {
        // The change and the notify happen in one update, and the draw follows once it has
        // returned. Without the notify, the root would have no reason to render its new state.
        auto done = window_.update(app_, [&](DialogRoot& root, Window&, Context<DialogRoot>& cx) {
            change(root);
            cx.notify();
        });
        ASSERT_TRUE(done.has_value()) << done.error();
        draw();
    }
    const DialogRoot& root() { return window_.root_view(app_)->read(app_); }
    void draw() {
        (void)window_.any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    // The elements describe the frame drawn last, so every state change needs a draw before it can
    // be seen here.
    std::vector<InspectedElement> elements() {
        return window_.any().update(app_, [](Window& w, App&) { return w.inspect(); }).value();
    }
    // The element whose own id (the last part of its global id) is `id`.
    std::optional<InspectedElement> element(std::string_view id) {
        for (InspectedElement& e : elements()) {
            // The character before the suffix must be a slash, so "dialog" does not match
            // "page/favorite-dialog". Equality is tested first, which means the id is strictly
            // longer when the index is computed and the subtraction cannot wrap below zero.
            if (e.id == id || (e.id.ends_with(id) && e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        }
        return std::nullopt;
    }
    std::string text_of(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        // A missing element is reported but does not end the test; the empty string then makes the
        // caller's comparison fail too, instead of an empty optional being dereferenced.
        EXPECT_TRUE(found.has_value()) << id;
        return found ? found->text.value_or("") : std::string();
    }
    void click(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        // The press goes through the window's input dispatch at the element's center, so whatever
        // lies on top at that point receives it. An element covered by another one would not get
        // its click.
        press_at(found->bounds.center());
    }
    void press_at(uikit::Point p) {
        // The move comes first so the window knows what is under the pointer before the press.
        // Drawing after each event lets the next one meet the frame the previous one produced.
        for (const uikit::InputEvent& event :
             {uikit::InputEvent{uikit::MouseMoveEvent{p, std::nullopt, {}}},
              uikit::InputEvent{uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false}},
              uikit::InputEvent{uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}}}) {
            (void)window_.any().update(
                app_, [&](Window& w, App& app) { return w.dispatch_input(event, app); });
            draw();
        }
    }

    DesignTokens tokens_;
    App app_;
    // Members are destroyed in reverse order, so the window handle goes before the app it refers
    // to. Keep it declared after app_.
    uikit::WindowHandle<DialogRoot> window_;
};

TEST_P(FavoritesDialogElement, NothingIsDrawnWithoutADialog) {
    // The change does nothing; the call is there to draw the first frame, without which there
    // would be nothing to inspect.
    show([](DialogRoot&) {});
    EXPECT_TRUE(element("list-behind").has_value());
    EXPECT_FALSE(element("favorite-dialog-layer").has_value());
}

TEST_P(FavoritesDialogElement, ANewFolderDialogShowsTheNameInputAndItsButtons) {
    show([](DialogRoot& r) { r.dialog = dialog_of(FavoritesDialog::NewFolder{}); });
    // This is a copy, so its bounds can still be used for the press on the shade at the end, after
    // several more frames have been drawn.
    const InspectedElement layer = *element("favorite-dialog-layer");
    EXPECT_EQ(layer.bounds, element("page")->bounds);  // over the whole view
    const InspectedElement card = *element("favorite-dialog");
    EXPECT_FLOAT_EQ(card.bounds.size.width, 360);
    EXPECT_NEAR(card.bounds.center().x, layer.bounds.center().x, 1);
    EXPECT_NEAR(card.bounds.center().y, layer.bounds.center().y, 1);
    EXPECT_EQ(card.background, uikit::Rgba(theme_color_hsla(palette().surface)));
    EXPECT_EQ(text_of("favorite-dialog-title"), ui("新建收藏夹", "New favorite folder"));
    EXPECT_TRUE(element("search-input").has_value());
    EXPECT_FALSE(element("multiline-input").has_value());
    EXPECT_EQ(text_of("favorite-dialog-cancel"), ui("取消", "Cancel"));
    EXPECT_EQ(text_of("favorite-dialog-save"), ui("保存", "Save"));
    EXPECT_EQ(element("favorite-dialog-save")->background,
              uikit::Rgba(theme_color_hsla(palette().tab_active)));
    EXPECT_FALSE(element("favorite-dialog-notice").has_value());

    // The notice shows under the footer; a busy save says it works.
    show([](DialogRoot& r) {
        r.notice = "Enter a folder name";
        r.busy = true;
    });
    // The notice is shown word for word as the root holds it, so the expected text is English in
    // the Chinese looks as well.
    EXPECT_EQ(text_of("favorite-dialog-notice"), "Enter a folder name");
    EXPECT_GT(element("favorite-dialog-notice")->bounds.top(),
              element("favorite-dialog-footer")->bounds.top());
    EXPECT_EQ(text_of("favorite-dialog-save"), ui("处理中…", "Working…"));

    // The root is still busy here and both buttons reach their handlers all the same. The element
    // changes only the label; refusing a save while busy is the work of
    // select_favorites_dialog_submit.
    click("favorite-dialog-save");
    click("favorite-dialog-cancel");
    EXPECT_EQ(root().log, (std::vector<std::string>{"save", "cancel"}));
    // Presses on the card and on the shade stay there: the list behind never gets one.
    click("favorite-dialog-title");
    // Four units in from the layer's top left corner is well outside the centered card, so this
    // press lands on the shade.
    press_at(uikit::Point{layer.bounds.left() + 4, layer.bounds.top() + 4});
    EXPECT_EQ(root().list_presses, 0);
}

TEST_P(FavoritesDialogElement, TheAddTextDialogFlipsItsOnePerLineBox) {
    show([](DialogRoot& r) { r.dialog = dialog_of(FavoritesDialog::AddText{}); });
    EXPECT_EQ(text_of("favorite-dialog-title"), ui("添加文本", "Add text"));
    EXPECT_TRUE(element("multiline-input").has_value());
    EXPECT_FALSE(element("search-input").has_value());
    EXPECT_EQ(text_of("favorite-add-text-lines"),
              ui("每行一条\n每个非空行各存为一条收藏",
                 "One per line\nEach nonempty line becomes its own favorite"));
    // An unticked box has no background at all, not one in the color of the surface; the tick is
    // shown by filling it with the text color.
    EXPECT_EQ(element("favorite-add-text-lines-box")->background, std::nullopt);

    click("favorite-add-text-lines");
    EXPECT_TRUE(std::get<FavoritesDialog::AddText>(root().dialog.state).one_per_line);
    EXPECT_EQ(element("favorite-add-text-lines-box")->background,
              uikit::Rgba(theme_color_hsla(palette().text)));
    click("favorite-add-text-lines");
    EXPECT_FALSE(std::get<FavoritesDialog::AddText>(root().dialog.state).one_per_line);
    EXPECT_EQ(element("favorite-add-text-lines-box")->background, std::nullopt);
}

TEST_P(FavoritesDialogElement, TheCollectDialogHighlightsTheChosenFolder) {
    show([](DialogRoot& r) {
        // The rows are numbered by position, not by folder id: "b" is the second folder, so the
        // highlight is expected on collect-folder.1.
        r.dialog = dialog_of(FavoritesDialog::Collect{"d", "b", {{"a", "Alpha"}, {"b", "Beta"}}});
    });
    EXPECT_EQ(text_of("favorite-dialog-title"), ui("收藏剪贴板内容", "Collect clipboard content"));
    EXPECT_TRUE(element("search-input").has_value());
    EXPECT_TRUE(element("multiline-input").has_value());
    const uikit::Rgba active = theme_color_hsla(palette().tab_active);
    EXPECT_EQ(text_of("collect-folder.0"), "Alpha");
    EXPECT_EQ(text_of("collect-folder.1"), "Beta");
    EXPECT_EQ(element("collect-folder.0")->background, std::nullopt);
    EXPECT_EQ(element("collect-folder.1")->background, active);

    click("collect-folder.0");
    EXPECT_EQ(std::get<FavoritesDialog::Collect>(root().dialog.state).selected_folder_id, "a");
    EXPECT_EQ(element("collect-folder.0")->background, active);
    EXPECT_EQ(element("collect-folder.1")->background, std::nullopt);

    // While the save runs the choice stays.
    show([](DialogRoot& r) { r.busy = true; });
    // The click still reaches the handler, but choose_collect_folder sees the busy flag and
    // refuses, so "a" from the earlier click remains.
    click("collect-folder.1");
    EXPECT_EQ(std::get<FavoritesDialog::Collect>(root().dialog.state).selected_folder_id, "a");
}

TEST_P(FavoritesDialogElement, TheDeleteDialogCountsTheFolderItself) {
    show([](DialogRoot& r) { r.dialog = dialog_of(FavoritesDialog::Delete{"f", "Work", 4}); });
    EXPECT_EQ(text_of("favorite-dialog-title"),
              ui("删除收藏夹「Work」？", "Delete folder \"Work\"?"));
    EXPECT_EQ(text_of("favorite-dialog-message"),
              ui("将删除共 5 项（含全部内容），且无法撤销。",
                 "This deletes 5 items including all contents. This cannot be undone."));
    EXPECT_EQ(text_of("favorite-dialog-save"), ui("删除", "Delete"));
    EXPECT_FALSE(element("search-input").has_value());
}

TEST_P(FavoritesDialogElement, TheMoveDialogsRowsActAtOnceAndItHasNoSave) {
    show([](DialogRoot& r) {
        r.dialog = dialog_of(FavoritesDialog::Move{"item"});
        // The third value is the depth. It does not become part of the row's text: Alpha at depth
        // 1 reads as plain "Alpha" below.
        r.destinations = {{"w", "Work", 0}, {"wa", "Alpha", 1}, {"h", "Home", 0}};
    });
    EXPECT_EQ(text_of("favorite-dialog-title"), ui("移动到收藏夹", "Move to favorite folder"));
    EXPECT_FALSE(element("favorite-dialog-save").has_value());
    EXPECT_TRUE(element("favorite-dialog-cancel").has_value());
    EXPECT_EQ(text_of("move-folder.0"), "Work");
    EXPECT_EQ(text_of("move-folder.1"), "Alpha");
    EXPECT_EQ(text_of("move-folder.2"), "Home");

    // Row 1 stands for the folder "wa", so one click gives the complete request, item and
    // destination, with no confirming step after it.
    click("move-folder.1");
    EXPECT_EQ(root().log, (std::vector<std::string>{"move item to wa"}));
    show([](DialogRoot& r) { r.busy = true; });
    click("move-folder.2");
    // The busy click adds no entry, so the log still holds just the move to "wa".
    EXPECT_EQ(root().log.size(), 1u);

    show([](DialogRoot& r) {
        r.busy = false;
        // With no destinations the dialog shows a message in place of the rows, so the user is not
        // left with an empty card.
        r.destinations.clear();
    });
    EXPECT_EQ(text_of("favorite-move-empty"),
              ui("没有可用的目标收藏夹", "No destination folder is available"));
    EXPECT_FALSE(element("move-folder.0").has_value());
}

// Each test of the fixture runs once per look, and look_name supplies the suffix that tells the
// runs apart in the results. A look added to all_looks() is covered here without further changes.
INSTANTIATE_TEST_SUITE_P(Looks, FavoritesDialogElement, favorites_test::all_looks(), look_name);

}  // namespace
}  // namespace qm::favorites_dialogs_test

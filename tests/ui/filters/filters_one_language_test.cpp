// What the category-tab editor and the process filter editor lay out is in one language: every
// menu, notice, status and failure of the category editor opened through the page the history
// window opens it with, and the process filter editor's presets, catalogue (loading, empty,
// failed), rename, delete confirmation and failed save; in English and in Chinese, and after a
// live switch of the UI language. The refusals that reach the window as texts (the editors of
// the design preview, a recovery into a closed or busy editor) are checked in both languages.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/ui/process_filters/process_filter_test_support.h"
#include "ui/app/window_hosts/core_category_tabs_host.h"
#include "ui/filters/category_editor_page.h"
#include "ui/filters/category_save_worker.h"
#include "ui/filters/filter_tabs_editor.h"
#include "ui/lists/effective_theme.h"
#include "ui/preview/design_tokens.h"
#include "ui/process_filters/process_filter_editor_page.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// Feeds both parameterised suites and the loop of the design-preview test, so a language added
// here reaches all three. The two helpers below must learn it too, as they treat whatever is not
// English as Chinese.
const std::vector<UiLanguageCode> kLanguages = {UiLanguageCode::English, UiLanguageCode::Chinese};

// Works as a toggle between exactly two languages: English gives Chinese, and anything else gives
// English.
UiLanguageCode other_language(UiLanguageCode language) {
    return language == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
}

// Used in failure messages and as the gtest parameter name, so the result must be unique per
// language and consist of letters, digits or underscores. A third language would come out as a
// second "Chinese" and clash.
std::string language_name(UiLanguageCode language) {
    return language == UiLanguageCode::English ? "English" : "Chinese";
}

// Saves the window's picture as <name>-<dpi>dpi.png under the test root's "one-language" folder.
void save_window_picture(const uikit::AnyWindowHandle& window, App& app, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(test::test_root()) / "one-language";
    std::filesystem::create_directories(folder);
    uikit::RgbaImage image;
    // Stays 1, which names the file "96dpi", unless the update below reads the window's real
    // scale.
    float scale = 1;
    (void)window.update(app, [&](Window& w, App&) {
        image = w.render_to_image();
        scale = w.scale_factor();
    });
    // The name carries the effective resolution: a scale of 1.25 gives 1.25 * 96 = 120 and so
    // "-120dpi.png". The cast cuts off fractions.
    const std::string file = name + "-" + std::to_string(static_cast<int>(scale * 96)) + "dpi.png";
    // A picture that cannot be written is recorded as a failure but does not end the test, so the
    // language checks after it still run.
    EXPECT_TRUE(image.save_png((folder / file).string()).has_value()) << file;
}

// The window's root: the category editor in a card, as the history window draws it over its
// list (its page makes the editor with new_filter_tabs_editor, as this test does).
struct CategoryEditorRoot {
    uikit::Entity<FilterTabsEditor> editor;
    // Width of the white card in logical pixels, not of the window. open() overrides the default
    // with the width under test.
    float width = 460;

    uikit::AnyElement render(Window&, Context<CategoryEditorRoot>&) {
        return uikit::AnyElement(uikit::div()
                                     .id("category-host")
                                     .size_full()
                                     .p(uikit::px(12))
                                     .bg(uikit::rgb(0x808080))
                                     .child(uikit::div()
                                                .w(uikit::px(width))
                                                .p(uikit::px(14))
                                                .bg(uikit::rgb(0xffffff))
                                                .child(uikit::AnyView(editor))));
    }
};

// The content the test puts in: category names and a writer's failure text.
const std::vector<std::string> kCategoryContent = {"Notes7", "Links8", "disk9 full"};

// Each test opens its editors through open(), changes them through with() and judges the result
// through check(). Editors opened one after another share host_ and state_, which is how a failed
// save made in one can turn up in the next.
class OneLanguageFilters : public ::testing::TestWithParam<UiLanguageCode> {
protected:
    // A QT_QPA_PLATFORM that is already set stays in force, because setenv is told not to
    // overwrite. A fatal assertion in here keeps the test body from running at all.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        host_ = assemble_host_core(HostState{}, 0);
        // The layout points below the temporary folder, so the folders created next never touch a
        // real data directory.
        host_.layout =
            std::make_shared<const DataLayout>(make_data_layout(folder_.path() / "root"));
        ASSERT_TRUE(create_data_folders(*host_.layout).has_value());
        // Only "Notes7" and "Links8" are given names, and both are listed in kCategoryContent. The
        // other six leave the name empty, so nothing the test supplied accounts for the label of
        // such a row. The temporary that lock() returns lives until the end of this statement,
        // which covers the whole assignment.
        host_.state->lock()->clip_filter_items = {
            ClipFilterItemDto{"a", "", "all", 1, 0, ""},
            ClipFilterItemDto{"t", "Notes7", "text", 2, 0, ""},
            ClipFilterItemDto{"p", "", "plaintext", 32, 0, ""},
            ClipFilterItemDto{"r", "", "richtext", 64, 0, ""},
            ClipFilterItemDto{"i", "", "image", 4, 0, ""},
            ClipFilterItemDto{"f", "", "file", 8, 0, ""},
            ClipFilterItemDto{"u", "Links8", "url", 128, 0, ""},
            ClipFilterItemDto{"o", "", "other", 16, 0, ""},
        };
        state_ = CategorySaveState::create();
    }

    // May be called repeatedly within a test. Each call makes a new editor and a new window but
    // hands over the same state_, so replace state_ first when the next editor must start without
    // what an earlier one left.
    void open(float width) {
        window_.reset();
        editor_ =
            new_filter_tabs_editor(app_, core_category_tabs_host(host_), tokens_, false, state_);
        uikit::WindowOptions options;
        // The extra 60 pixels keep the card from being squeezed: at 460 the window is 520 wide,
        // the root's padding of 12 on each side leaves 496, and the card has 36 to spare. At 360
        // the spare is the same 36.
        options.centered_size = uikit::Size{width + 60, 900};
        // The window is neither shown nor focused, so the tests draw it explicitly instead of
        // waiting for it to be painted.
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<CategoryEditorRoot>(options, [&](Window&, App& app) {
            return app.make<CategoryEditorRoot>([&](Context<CategoryEditorRoot>&) {
                return CategoryEditorRoot{*editor_, width};
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }
    // Two passes in a row, so that whatever the first one changes while drawing is laid out by the
    // second.
    void draw() {
        for (int i = 0; i < 2; ++i)
            (void)window_->any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    using EditorFn = std::function<void(FilterTabsEditor&, Window&, Context<FilterTabsEditor>&)>;
    // Nests two updates, the window's and then the editor's, so that fn gets the editor, the
    // window and the editor's own context together. It runs before with() returns, which lets
    // callers capture locals by reference. The redraw comes after both updates have ended, since
    // draw() starts a window update of its own.
    void with(const EditorFn& fn) {
        auto done = window_->update(
            app_, [&](CategoryEditorRoot& root, Window& w, Context<CategoryEditorRoot>&) {
                root.editor.update(app_, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
                    fn(e, w, cx);
                });
            });
        // An update without a value means that the window could not be reached, and then fn's
        // effects cannot be relied on.
        ASSERT_TRUE(done.has_value());
        draw();
    }
    // Refers to the live entity, not to a snapshot, so read it again after each change.
    const FilterTabsEditor& editor() { return editor_->read(app_); }
    // A save reports back through the foreground queue, so the queue has to be run before its
    // outcome shows. The ten seconds are an upper bound: a save that never ends fails the
    // assertion instead of hanging the test.
    void finish_save() {
        app_.foreground().run_until([&] { return !editor().saving; }, std::chrono::seconds(10));
        ASSERT_FALSE(editor().saving);
        draw();
    }
    // The language belongs to the process, not to a window, so each window of the app is told to
    // refresh after the change. The editor itself is neither rebuilt nor touched, which makes this
    // a test of texts that were already on screen.
    void switch_language(UiLanguageCode language) {
        set_process_resolved_ui_language(language);
        for (const uikit::AnyWindowHandle& handle : app_.windows())
            (void)handle.update(app_, [](Window& w, App&) { w.refresh(); });
        draw();
    }
    // Draws first, so that the texts judged belong to the present state. The texts in
    // kCategoryContent are exempt because they are data, not wording of the UI; `where` only
    // labels a failure.
    void check(const std::string& where) {
        draw();
        drawn_.expect_one_language("category editor: " + where, kCategoryContent);
    }
    // In English, a picture of the window under the test root (named by its width and scale).
    void picture(const std::string& name) {
        // One language is enough for the pictures; the Chinese run returns before it renders
        // anything.
        if (GetParam() != UiLanguageCode::English)
            return;
        save_window_picture(window_->any(), app_, "category-editor-" + name);
        (void)drawn_.take();
    }
    // Rows are addressed by key, so look the key up again after open(), which makes a new editor.
    // An index past the last row throws from at().
    std::uint64_t row_key(std::size_t index) { return editor().rows.at(index).key; }
    // `target` is a row's key for the menus that belong to a row; the preview's overflow menu
    // belongs to none and is passed 0.
    void toggle(std::uint64_t target, CategoryPopupKind kind) {
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            toggle_category_popup(e, target, kind, w, cx);
        });
    }
    // Swaps in a writer that fails without writing anything. Its text "disk9 full" is exempt
    // content, so the check judges the wording the editor puts around it. The writer has to be in
    // place before save_categories starts the save.
    void save_failing() {
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            e.writer = [](std::string_view) -> CategorySaveResult {
                return std::unexpected(std::string("disk9 full"));
            };
            save_categories(e, cx);
        });
        // Has to stay outside with(): the foreground queue is run here, after the update that
        // started the save is over.
        finish_save();
    }

    // Declared first and therefore destroyed last, so the folder outlives the host and the app
    // that work in it.
    test::TempFolder folder_;
    DesignTokens tokens_;
    HostCore host_;
    std::shared_ptr<CategorySaveState> state_;
    // Declared before the editor and window handles, so these are destroyed while the app still
    // exists.
    App app_;
    std::optional<uikit::Entity<FilterTabsEditor>> editor_;
    std::optional<uikit::WindowHandle<CategoryEditorRoot>> window_;
    // Collects the texts that get drawn. Whatever is drawn outside a check, such as by a picture
    // or in an earlier language, has to be discarded with take(), or the next check would judge it
    // as well.
    test::DrawnTexts drawn_;
};

// The steps build on each other: the failed save needs the unsaved category before it, and the
// recovery needs that failed save in state_. Moving one step changes what the later checks see.
TEST_P(OneLanguageFilters, EveryStateOfTheCategoryEditorIsInTheUiLanguage) {
    test::ScopedProcessLanguage language(GetParam());
    // The second pass repeats all the states in a card 100 pixels narrower, where texts and
    // controls have less room.
    for (const float width : {460.0f, 360.0f}) {
        const std::string at = std::to_string(static_cast<int>(width)) + " px: ";
        open(width);
        check(at + "opened");
        picture(std::to_string(static_cast<int>(width)) + "-opened");
        toggle(row_key(2), CategoryPopupKind::ContentType);
        check(at + "content type menu");
        picture(std::to_string(static_cast<int>(width)) + "-content-type-menu");
        toggle(row_key(2), CategoryPopupKind::RowActions);
        check(at + "row menu");
        toggle(0, CategoryPopupKind::PreviewOverflow);
        check(at + "preview overflow menu");
        // The menu is closed first, so its entries are not among the texts of the checks that
        // follow.
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>&) {
            close_category_popup(e);
        });
        // The key is read inside the update, from the same rows that the removal works on.
        with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            remove_category_row(e, e.rows.at(3).key, w, cx);
        });
        check(at + "a category removed");
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            restore_default_categories(e, cx);
        });
        check(at + "defaults restored");
        with([](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
            add_category(e, w, cx);
        });
        check(at + "a category added, unsaved");
        save_failing();
        check(at + "a failed save");
        picture(std::to_string(static_cast<int>(width)) + "-failed-save");
        // A second editor takes the kept failed save over.
        open(width);
        check(at + "a failed save recovered");
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            set_locked(e, true, cx);
        });
        check(at + "locked");
        // The lock set for the previous check is lifted first, and the failing writer gives way to
        // one that succeeds, since an empty result stands for success.
        with([](FilterTabsEditor& e, Window&, Context<FilterTabsEditor>& cx) {
            set_locked(e, false, cx);
            e.writer = [](std::string_view) -> CategorySaveResult { return {}; };
            save_categories(e, cx);
        });
        // Relies on the foreground queue not having run yet: the result is taken in by
        // finish_save(), so until then the editor still shows that it is saving.
        check(at + "saving");
        finish_save();
        // Without a new state, the 360 pass would open with what the 460 pass left in the old one.
        state_ = CategorySaveState::create();
    }
}

// Switches while a removed category and a failure message are on screen. A text stored in its
// finished wording, instead of being made again at each draw, would stay in the first language and
// be reported.
TEST_P(OneLanguageFilters, ALiveSwitchRedrawsTheCategoryEditorInTheOtherLanguage) {
    test::ScopedProcessLanguage language(GetParam());
    open(460);
    with([&](FilterTabsEditor& e, Window& w, Context<FilterTabsEditor>& cx) {
        remove_category_row(e, e.rows.at(3).key, w, cx);
    });
    save_failing();
    (void)drawn_.take();
    // The texts drawn before this point were discarded just above; they are rightly in the first
    // language and would fail the next check.
    switch_language(other_language(GetParam()));
    check("after a live switch");
    // The menu is built only after the switch, so this covers texts made anew, beside those that
    // were already on screen.
    toggle(row_key(2), CategoryPopupKind::ContentType);
    check("content type menu after a live switch");
}

// The category editor of the design preview is refused with a text in the UI language.
TEST(OneLanguageFilterTexts, TheDesignPreviewRefusesTheEditorsInTheUiLanguage) {
    for (const UiLanguageCode language : kLanguages) {
        // Scoped to one round of the loop and declared before the app, so the app is gone before
        // the language scope ends.
        test::ScopedProcessLanguage scoped(language);
        App app;
        uikit::WindowOptions options;
        options.show = false;
        options.focus = false;
        // The refusing pages still need a window and an app for their call, so this smallest
        // possible root stands in for real content.
        struct Empty {
            uikit::AnyElement render(Window&, Context<Empty>&) {
                return uikit::AnyElement(uikit::div().child(uikit::text("x")));
            }
        };
        auto opened = app.open_window<Empty>(options, [](Window&, App& a) {
            return a.make<Empty>([](Context<Empty>&) { return Empty{}; });
        });
        ASSERT_TRUE(opened.has_value());
        (void)opened->any().update(app, [&](Window& w, App& a) {
            auto category = unavailable_category_editor_page()->open_category_tab_editor(
                CategoryEditorRequest{}, w, a);
            // Ends only the lambda, so the loop still goes on to the other language.
            ASSERT_FALSE(category.has_value());
            auto process = unavailable_process_filter_editor_page()->open_process_filter_editor(
                ProcessFilterEditorRequest{}, w, a);
            ASSERT_FALSE(process.has_value());
            // Both refusals are judged together, and each text in the wrong language is reported
            // as a failure of its own.
            const std::vector<std::string> texts = {category.error(), process.error()};
            for (const std::string& found : test::texts_outside_language(texts, language))
                ADD_FAILURE() << language_name(language) << " UI refuses with " << found;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, OneLanguageFilters, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& language) {
                             return language_name(language.param);
                         });

// ----- The process filter editor

using process_filter_test::EditorFixture;

// Covers a preset without a name, one with a name and one with neither name nor members. The
// member "foreground" is left out of the content list below, so a Chinese UI that showed the raw
// word would be reported.
const std::vector<ProcessPreset> kPresets = {
    {"p1", "", {"Code.EXE", "foreground"}},
    {"p2", "Browsers7", {"chrome", "firefox"}},
    {"p3", "", {}},
};
// The content: the presets' names and members, the catalogue's processes, the failure texts.
const std::vector<std::string> kProcessContent = {"Code",    "code", "Browsers7",  "chrome",
                                                  "firefox", "vim",  "disk9 full", "list9 gone"};

// Takes the parameter through WithParamInterface because EditorFixture already brings the gtest
// base class; TestWithParam would add a second one. The base also supplies the window, the
// scripted writer_ and the catalogue_ that the tests steer.
class OneLanguageProcessFilters : public EditorFixture,
                                  public ::testing::WithParamInterface<UiLanguageCode> {
protected:
    void check(const std::string& where) {
        draw();
        drawn_.expect_one_language("process filter editor: " + where, kProcessContent);
    }
    void picture(const std::string& name) {
        if (GetParam() != UiLanguageCode::English)
            return;
        save_window_picture(window_->any(), *app_, "process-filter-editor-" + name);
        (void)drawn_.take();
    }
    void switch_language(UiLanguageCode language) {
        set_process_resolved_ui_language(language);
        for (const uikit::AnyWindowHandle& handle : app_->windows())
            (void)handle.update(*app_, [](uikit::Window& w, uikit::App&) { w.refresh(); });
        draw();
    }

    test::DrawnTexts drawn_;
};

// Runs through three apps: one with presets, one with neither presets nor processes, and one whose
// catalogue fails. The language is set before the first open, so even the first texts are made in
// it.
TEST_P(OneLanguageProcessFilters, EveryStateOfTheProcessFilterEditorIsInTheUiLanguage) {
    set_process_resolved_ui_language(GetParam());
    open(kPresets, "p2");
    // Must come before wait_catalogue(), as the loading notice is only there until the catalogue
    // arrives.
    check("catalogue loading");
    wait_catalogue();
    check("presets and catalogue");
    click("pf-source.0");
    click("pf-foreground");
    check("a process and the foreground ticked");
    picture("ticked");
    click("pf-rename-0");
    check("renaming a preset");
    // Cancels, so the first preset keeps its empty name for the steps that follow.
    update([](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        cancel_process_preset_rename(e, cx);
    });
    // Index 1 is "p2", the preset with a name of its own, so the confirmation is drawn for a named
    // preset. It is cancelled afterwards and no preset is lost.
    click("pf-delete-1");
    check("delete confirmation");
    picture("delete-confirmation");
    click("pf-delete-cancel");

    // The answer is set before the click, because the click is what starts the save.
    writer_.answer(std::string("disk9 full"));
    click("pf-add");
    wait_saved();
    check("a failed save");
    picture("failed-save");
    // A held writer keeps the save pending for as long as the check needs. It must be released
    // before wait_saved(), which would otherwise wait for a save that cannot end.
    writer_.hold();
    click("pf-add");
    check("saving");
    writer_.release();
    wait_saved();

    // No presets, an empty catalogue, then a catalogue that fails to load.
    close_app();
    // Changed between close_app() and open(), so the new editor finds the empty catalogue on its
    // first load.
    catalogue_ = std::vector<process_filters::SourceProcess>{};
    open({});
    wait_catalogue();
    check("no presets, no processes");
    close_app();
    catalogue_ = std::unexpected(std::string("list9 gone"));
    open({});
    wait_catalogue();
    check("the catalogue failed to load");
}

TEST_P(OneLanguageProcessFilters, ALiveSwitchRedrawsTheProcessFilterEditorInTheOtherLanguage) {
    set_process_resolved_ui_language(GetParam());
    open(kPresets, "p2");
    wait_catalogue();
    // The failed save leaves its message on screen, so the switch has to translate a failure too,
    // not only labels.
    writer_.answer(std::string("disk9 full"));
    click("pf-source.0");
    click("pf-add");
    wait_saved();
    (void)drawn_.take();
    switch_language(other_language(GetParam()));
    check("after a live switch");
}

// The refusals of a recovery into the editor reach the history window as texts.
TEST_P(OneLanguageProcessFilters, ARefusedRecoveryIsInTheUiLanguage) {
    set_process_resolved_ui_language(GetParam());
    open(kPresets, "p2");
    wait_catalogue();
    std::vector<std::string> texts;
    // Holding the writer keeps the editor in the middle of a save, which is the state the first
    // refusal needs.
    writer_.hold();
    click("pf-source.0");
    click("pf-add");
    update([&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        auto busy = recover_process_preset_save_into_editor(e, 1, cx);
        ASSERT_FALSE(busy.has_value());
        texts.push_back(busy.error());
    });
    writer_.release();
    wait_saved();
    // Dismissal and recovery share one update, so nothing can run between them and the second
    // refusal comes from an editor that has just been closed.
    update([&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
        dismiss_process_filter_editor(e, cx);
        auto closed = recover_process_preset_save_into_editor(e, 1, cx);
        ASSERT_FALSE(closed.has_value());
        texts.push_back(closed.error());
    });
    // The refusals are returned, not drawn, so they are judged directly as strings and not through
    // drawn_.
    for (const std::string& found : test::texts_outside_language(texts, GetParam()))
        ADD_FAILURE() << language_name(GetParam()) << " UI refuses the recovery with " << found;
}

INSTANTIATE_TEST_SUITE_P(Languages, OneLanguageProcessFilters, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& language) {
                             return language_name(language.param);
                         });

}  // namespace
}  // namespace qm

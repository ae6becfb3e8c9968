// The history window's side of its two editors over the list, with stand-in editors: the
// refusals of a window that has no editors, the open and close flags (and what the quit
// learns), the panel drawn over the list, the keys going to an open editor and never to the
// list, and what the window does with each outcome: Saved refreshes the category bar, reloads
// and shows its notice; the process filter editor's Saved shows the stored presets at once,
// Finished and Dismissed close it; its writer saves against the revision the window read, then
// the one it wrote.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/main_frame.h"
#include "ui/history/surface_navigation.h"
#include "ui/history/window_extras.h"
#include "uikit/div.h"

namespace qm::history_test {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

class SeamQuitEditor final : public QuitCategoryEditor {
public:
    bool name_composing() const override { return false; }
    void set_exit_lock(bool locked) override { locks.push_back(locked); }
    std::vector<bool> locks;
};

// Stand-ins for both editors: each records what it was asked and draws a focusable panel that
// records the keys it gets.
class SeamPages final : public CategoryEditorPage, public ProcessFilterEditorPage {
public:
    explicit SeamPages(App& app) : category_focus(app), process_focus(app) {}

    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, Window& window, App&) override {
        ++category_opens;
        if (refuse_category)
            return std::unexpected(*refuse_category);
        category_request = request;
        category_open = true;
        category_focus.focus(window);
        return OpenedCategoryEditor{quit_view, recovery_message};
    }
    std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme&, Window&,
                                                            App&) override {
        if (!category_open)
            return std::nullopt;
        return panel("seam-category-editor", category_focus, category_keys);
    }
    void category_editor_theme_changed(bool dark, Window&, App&) override {
        category_themes.push_back(dark);
    }
    void close_category_editor(App&) override {
        if (category_open)
            ++category_closes;
        category_open = false;
    }

    Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, Window& window, App&) override {
        process_request = request;
        process_open = true;
        process_focus.focus(window);
        return std::optional<std::string>();
    }
    std::optional<uikit::AnyElement> render_process_filter_editor(const EffectiveTheme&, Window&,
                                                                  App&) override {
        if (!process_open)
            return std::nullopt;
        return panel("seam-process-editor", process_focus, process_keys);
    }
    bool escape_process_filter_editor(App&) override {
        if (!process_open)
            return false;
        ++process_escapes;
        return true;
    }
    void close_process_filter_editor(App&) override {
        if (process_open)
            ++process_closes;
        process_open = false;
    }
    void set_process_filter_icon(std::string_view exe_name, std::shared_ptr<const uikit::Image>,
                                 bool, App&) override {
        icons_handed.emplace_back(exe_name);
    }

    // The editor's end as the real pages report it: the editor is dropped first.
    void end_category(CategoryEditorOutcome outcome, App& app) {
        category_open = false;
        category_request->on_end(outcome, app);
    }
    void process_event(ProcessFilterEditorOutcome outcome, App& app) {
        if (outcome.kind == ProcessFilterEditorOutcome::Kind::Dismissed)
            process_open = false;
        process_request->on_event(outcome, app);
    }

    uikit::FocusHandle category_focus;
    uikit::FocusHandle process_focus;
    std::shared_ptr<SeamQuitEditor> quit_view = std::make_shared<SeamQuitEditor>();
    std::optional<std::string> refuse_category;
    std::optional<std::string> recovery_message;
    std::optional<CategoryEditorRequest> category_request;
    std::optional<ProcessFilterEditorRequest> process_request;
    bool category_open = false;
    bool process_open = false;
    int category_opens = 0;
    int category_closes = 0;
    int process_closes = 0;
    std::vector<std::string> icons_handed;
    int process_escapes = 0;
    std::vector<bool> category_themes;
    std::vector<std::string> category_keys;
    std::vector<std::string> process_keys;

private:
    static uikit::AnyElement panel(std::string id, uikit::FocusHandle& focus,
                                   std::vector<std::string>& keys) {
        return uikit::div()
            .id(std::move(id))
            .w_full()
            .h(uikit::px(200))
            .track_focus(focus)
            .on_key_down([&keys](const uikit::KeyDownEvent& event, Window& window, App&) {
                keys.push_back(event.keystroke.key);
                window.stop_propagation();
            });
    }
};

class EditorSeamTest : public HistoryWindowTest {
protected:
    // Opens the window without the editors (their "not available" forms).
    void open_without_editors() { open_with(nullptr, nullptr, true); }
    // Opens the window with the stand-ins as its two editors.
    void open_with(const std::shared_ptr<SeamPages>& pages, bool live = true) {
        open_with(pages, pages, live);
    }
    void open_with(std::shared_ptr<CategoryEditorPage> category_editor,
                   std::shared_ptr<ProcessFilterEditorPage> process_filter_editor, bool live) {
        ClipboardPreviewOptions options = live ? live_options() : preview_options();
        // The favorites page shows (an empty page), so that the window can leave its list.
        options.favorites = std::make_shared<AcceptingFavorites>("seam-favorites");
        options.category_editor = std::move(category_editor);
        options.process_filter_editor = std::move(process_filter_editor);
        open_window(std::move(options));
        if (live)
            settle_start_up_loads();
    }
    std::shared_ptr<SeamPages> open_seam() {
        auto pages = std::make_shared<SeamPages>(app_);
        open_with(pages);
        return pages;
    }
    void customize_categories() {
        press_at(centre("category-more"));
        ASSERT_TRUE(element("more-customize-tabs"));
        press_at(centre("more-customize-tabs"));
        draw();
    }
    // Opens the process filter editor as "Add process filter…" does, over presets the window
    // reads with revision "r1". The window's periodic tick is slowed down first (and the tick
    // already armed waited out): it would run the editor's focus hand-off, which fails without a
    // desktop and hides the window, closing the editor at a moment that depends on the timer.
    // A test that needs a tick wakes it with a host event.
    void open_process_filter() {
        const std::uint64_t ticks = view().tick.timed_ticks;
        with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
            v.tick.idle_period = std::chrono::hours(1);
        });
        ASSERT_TRUE(settle([&] { return view().tick.timed_ticks > ticks; }));
        const Json reply{
            {"revision", "r1"},
            {"initialized", true},
            {"presets", Json::array({Json{{"id", "p1"},
                                          {"displayName", "Editors"},
                                          {"includeExeNames", Json::array({"code.exe"})}}})}};
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            v.extras.preset_reader = [reply]() -> Expected<Json, std::string> { return reply; };
            live_host().host.state->lock()->input_routing.history_window_visible = true;
            set_spa_overlay_open(v, true, w, cx);
        });
        ASSERT_TRUE(settle([&] { return view().modal_open; }))
            << "pending " << view().modal_pending << " refresh "
            << view().extras.overlay_refresh_pending << " error "
            << view().error_message.value_or("-");
    }
    void run_in_app(const std::function<void(App&)>& fn) {
        with_window([&](ClipboardPreview&, Window&, Context<ClipboardPreview>& cx) {
            cx.app().defer([fn](App& app) { fn(app); });
        });
        draw();
        draw();
    }
    InputRoutingState routing() {
        return live_->with_state([](HostState& s) { return s.input_routing; });
    }
    std::vector<std::string> tab_labels() {
        std::vector<std::string> labels;
        for (const CategoryTab& tab : list().config.category_tabs)
            labels.push_back(tab.label);
        return labels;
    }
};

TEST_F(EditorSeamTest, PagesWithoutTheEditorsRefuseWithTheirTexts) {
    open_without_editors();
    customize_categories();
    EXPECT_EQ(view().error_message, "The category editor is not available in the design preview.");
    EXPECT_FALSE(view().category_editor_open);
    EXPECT_EQ(view().quit.category_editor, nullptr);
    EXPECT_FALSE(element("category-editor-layer"));

    // The other openers, asked directly.
    auto category_editor = unavailable_category_editor_page();
    auto process_filter_editor = unavailable_process_filter_editor_page();
    with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        const auto process = process_filter_editor->open_process_filter_editor(
            ProcessFilterEditorRequest{}, w, cx.app());
        ASSERT_FALSE(process.has_value());
        EXPECT_EQ(process.error(), "The process filter editor is not available in this process.");
        const auto text_actions =
            v.windows.get<SettingsOpener>()->open_text_actions("textaction?create=1");
        ASSERT_FALSE(text_actions.has_value());
        EXPECT_EQ(text_actions.error(),
                  "The settings window is not available in the design preview.");
        EXPECT_FALSE(category_editor->render_category_editor(v.theme, w, cx.app()).has_value());
        EXPECT_FALSE(
            process_filter_editor->render_process_filter_editor(v.theme, w, cx.app()).has_value());
        EXPECT_FALSE(process_filter_editor->escape_process_filter_editor(cx.app()));
    });
    // In Chinese.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    const auto chinese = view().windows.get<SettingsOpener>()->open_text_actions("textaction");
    ASSERT_FALSE(chinese.has_value());
    EXPECT_EQ(chinese.error(), "设置窗口在设计预览中不可用。");
}

TEST_F(EditorSeamTest, ARefusingEditorLeavesTheWindowAsItWas) {
    auto pages = std::make_shared<SeamPages>(app_);
    pages->refuse_category = "no editor here";
    open_with(pages);
    customize_categories();
    EXPECT_EQ(view().error_message, "no editor here");
    EXPECT_FALSE(view().category_editor_open);
    EXPECT_EQ(view().quit.category_editor, nullptr);
    EXPECT_EQ(history_window_key_context(view()), "ClipPreview");
}

TEST_F(EditorSeamTest, TheCategoryEditorOpensOverTheListWithTheKeysAndSavedRefreshesTheBar) {
    auto pages = open_seam();
    pages->recovery_message = "kept save could not be loaded";
    focus_list();
    const std::string focus_before = list().list.selection.focus_id;
    const std::size_t rows_before = list().rows().size();
    customize_categories();

    ASSERT_EQ(pages->category_opens, 1);
    ASSERT_TRUE(pages->category_request.has_value());
    EXPECT_FALSE(pages->category_request->dark);
    EXPECT_TRUE(view().category_editor_open);
    EXPECT_EQ(view().quit.category_editor, pages->quit_view);
    EXPECT_EQ(view().error_message, "kept save could not be loaded");
    EXPECT_TRUE(element("category-editor-layer"));
    EXPECT_TRUE(element("seam-category-editor"));
    EXPECT_EQ(history_window_key_context(view()), "ClipCategoryEditor");
    EXPECT_TRUE(routing().clipboard_spa_overlay_open);
    save_picture("editor-seam-category-open.png");

    // Keys reach the editor and never the list: no movement, no deletion, no hiding.
    for (const char* key : {"down", "delete", "enter", "escape", "a"})
        press(key);
    EXPECT_EQ(pages->category_keys,
              (std::vector<std::string>{"down", "delete", "enter", "escape", "a"}));
    wait_until_loaded();
    EXPECT_EQ(list().list.selection.focus_id, focus_before);
    EXPECT_EQ(list().rows().size(), rows_before);
    EXPECT_EQ(view().query_text, "");
    EXPECT_TRUE(window_open());

    // The window's theme reaches the editor.
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        v.category_editor->category_editor_theme_changed(true, w, cx.app());
    });
    EXPECT_EQ(pages->category_themes, std::vector<bool>{true});

    // Saved: the stored list is read back into the bar without a restart.
    live_->with_state([](HostState& state) {
        state.clip_filter_items = {ClipFilterItemDto{.id = "0123456789abcdef0123456789abcdef",
                                                     .display_name = "Snippets",
                                                     .type = "text",
                                                     .item_type = 2}};
    });
    run_in_app([&](App& app) { pages->end_category(CategoryEditorOutcome::Saved, app); });
    EXPECT_FALSE(view().category_editor_open);
    EXPECT_EQ(view().quit.category_editor, nullptr);
    EXPECT_FALSE(element("category-editor-layer"));
    EXPECT_EQ(list().notice_text, "Category tabs saved");
    const std::vector<std::string> labels = tab_labels();
    EXPECT_NE(std::ranges::find(labels, "Snippets"), labels.end()) << labels.size();
    EXPECT_EQ(history_window_key_context(view()), "ClipPreview");
    EXPECT_TRUE(with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>&) {
        return view_has_focus(v, w);
    }));
    EXPECT_EQ(pages->category_closes, 0) << "the editor ended on its own";
}

TEST_F(EditorSeamTest, CancelledShowsNoNoticeAndLeavingTheListDropsAnOpenEditor) {
    auto pages = open_seam();
    customize_categories();
    ASSERT_TRUE(view().category_editor_open);
    run_in_app([&](App& app) { pages->end_category(CategoryEditorOutcome::Cancelled, app); });
    EXPECT_FALSE(view().category_editor_open);
    EXPECT_EQ(list().notice_text, std::nullopt);

    // Open again, then the window goes to its favorites page: the editor is dropped.
    customize_categories();
    ASSERT_TRUE(view().category_editor_open);
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        navigate_surface(v, "/favorites", w, cx);
    });
    draw();
    EXPECT_FALSE(view().category_editor_open);
    EXPECT_EQ(view().quit.category_editor, nullptr);
    EXPECT_EQ(pages->category_closes, 1);
}

TEST_F(EditorSeamTest, TheDesignPreviewOpensNoEditor) {
    auto pages = std::make_shared<SeamPages>(app_);
    open_with(pages, false);
    customize_categories();
    EXPECT_EQ(pages->category_opens, 0);
    EXPECT_FALSE(view().category_editor_open);
    EXPECT_EQ(list().notice_text, "Settings are unavailable in design preview");
}

TEST_F(EditorSeamTest, TheProcessFilterEditorTakesEscapeAndItsOutcomesReachTheBar) {
    auto pages = open_seam();
    auto saves = std::make_shared<std::vector<Json>>();
    with_window([&](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
        v.extras.preset_saver = [saves](const Json& request) -> Expected<Json, std::string> {
            saves->push_back(request);
            return Json{{"revision", "r" + std::to_string(saves->size() + 1)},
                        {"initialized", true},
                        {"presets", request.at("presets")}};
        };
    });
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        v.list->update(cx.app(), [](HistoryListView& list, Context<HistoryListView>&) {
            list.active_process_preset_id = "p1";
        });
    });
    ASSERT_NO_FATAL_FAILURE(open_process_filter());
    ASSERT_TRUE(pages->process_request.has_value());
    ASSERT_EQ(pages->process_request->presets.size(), 1u);
    EXPECT_EQ(pages->process_request->presets[0].id, "p1");
    EXPECT_EQ(pages->process_request->enabled_id, "p1");
    draw();
    EXPECT_TRUE(element("process-filter-layer"));
    EXPECT_TRUE(element("seam-process-editor"));
    save_picture("editor-seam-process-open.png");

    // Keys reach the editor; Escape is handed to it and the overlay stays until it answers.
    press("delete");
    press("escape");
    EXPECT_EQ(pages->process_keys, (std::vector<std::string>{"delete", "escape"}));
    // Escape reaching the window itself (no editor input focused).
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>&) {
        v.focus_handle.focus(w);
    });
    draw();
    press("escape");
    EXPECT_EQ(pages->process_escapes, 1);
    EXPECT_TRUE(view().modal_open);

    // The writer saves against the revision the window read, then against the one it wrote.
    const std::vector<ProcessPreset> two{
        ProcessPreset{"p1", "Editors", {"code.exe"}},
        ProcessPreset{"p2", "", {"term.exe"}},
    };
    ASSERT_TRUE(pages->process_request->writer(two).has_value());
    ASSERT_TRUE(pages->process_request->writer(two).has_value());
    ASSERT_EQ(saves->size(), 2u);
    EXPECT_EQ((*saves)[0].value("expectedRevision", ""), "r1");
    EXPECT_EQ((*saves)[1].value("expectedRevision", ""), "r2");

    // Saved: the bar shows the stored presets with the enabled one, the editor stays.
    ProcessFilterEditorOutcome saved;
    saved.kind = ProcessFilterEditorOutcome::Kind::Saved;
    saved.presets = two;
    saved.enabled_id = "p2";
    run_in_app([&](App& app) { pages->process_event(saved, app); });
    ASSERT_EQ(list().config.process_presets.size(), 2u);
    EXPECT_EQ(list().active_process_preset_id, "p2");
    EXPECT_TRUE(view().modal_open);

    // Finished: the window closes the editor and takes its keys back.
    ProcessFilterEditorOutcome finished;
    finished.kind = ProcessFilterEditorOutcome::Kind::Finished;
    run_in_app([&](App& app) { pages->process_event(finished, app); });
    EXPECT_FALSE(view().modal_open);
    EXPECT_EQ(pages->process_closes, 1);
    EXPECT_FALSE(element("process-filter-layer"));
    EXPECT_FALSE(routing().clipboard_spa_modal_open);
}

TEST_F(EditorSeamTest, ADismissedProcessFilterEditorClosesTheOverlay) {
    auto pages = open_seam();
    // Dismissed: the editor is gone already; the overlay closes.
    ASSERT_NO_FATAL_FAILURE(open_process_filter());
    ProcessFilterEditorOutcome dismissed;
    dismissed.kind = ProcessFilterEditorOutcome::Kind::Dismissed;
    run_in_app([&](App& app) { pages->process_event(dismissed, app); });
    EXPECT_FALSE(view().modal_open);
    EXPECT_EQ(pages->process_closes, 0) << "a dismissed editor is not closed again";
    EXPECT_FALSE(element("process-filter-layer"));
}

TEST_F(EditorSeamTest, AHiddenWindowDropsItsProcessFilterEditor) {
    auto pages = open_seam();
    ASSERT_NO_FATAL_FAILURE(open_process_filter());
    live_->with_state(
        [](HostState& state) { state.input_routing.history_window_visible = false; });
    live_->ui_events.send(runtime::UiEvent{"hostState", Json::object()});
    ASSERT_TRUE(settle([&] { return !view().modal_open; }));
    EXPECT_EQ(pages->process_closes, 1);
    EXPECT_FALSE(pages->process_open);
}

// The editor gets the icons the list holds when it opens, and each icon that arrives while it is
// open, once: the window's tick (slowed down here) hands nothing over again.
TEST_F(EditorSeamTest, TheProcessFilterEditorGetsEachIconOnce) {
    auto pages = open_seam();
    // At the window's icon size, so that no tick drops the icons as made for another size.
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        v.extras.icon_size_px = process_icon_size(w.scale_factor());
        v.list->update(cx.app(), [](HistoryListView& list, Context<HistoryListView>&) {
            list.process_icons.clear();
            list.process_icons["code.exe"] =
                ProcessIconEntry{std::make_shared<const uikit::Image>(std::vector<std::uint8_t>{0},
                                                                      uikit::ImageFormat::Png),
                                 false, false};
            list.process_icons["gone.exe"] = ProcessIconEntry{nullptr, false, true};
        });
    });
    ASSERT_NO_FATAL_FAILURE(open_process_filter());
    EXPECT_EQ(pages->icons_handed, (std::vector<std::string>{"code.exe"}));

    // A row of another process: its icon loads and reaches the open editor.
    RgbaImage pixels{2, 2, std::string(16, '\x7f')};
    const auto png = png_from_rgba(pixels);
    ASSERT_TRUE(png.has_value());
    const std::vector<std::uint8_t> bytes(png->begin(), png->end());
    with_window([&](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        v.extras.icon_source = [bytes](std::string_view, std::uint32_t) {
            return std::optional<std::vector<std::uint8_t>>(bytes);
        };
        v.list->update(cx.app(), [](HistoryListView& list, Context<HistoryListView>&) {
            HistoryRow row;
            row.item.id = "vim-row";
            row.item.source_process_name = "vim.exe";
            list.list.page.rows = {row};
            list.list.list_state.reset(1);
        });
    });
    auto step = [&] {
        with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            load_process_icons_step(v, w, cx);
        });
    };
    step();
    ASSERT_TRUE(settle([&] { return pages->icons_handed.size() == 2; }))
        << "modal " << view().modal_open << " icons " << list().process_icons.size() << " loads "
        << view().extras.icon_loads_in_flight.size() << " rows " << list().list.page.rows.size();
    EXPECT_EQ(pages->icons_handed, (std::vector<std::string>{"code.exe", "vim.exe"}));
    for (int i = 0; i < 3; ++i)
        step();
    draw();
    EXPECT_EQ(pages->icons_handed, (std::vector<std::string>{"code.exe", "vim.exe"}));
}

}  // namespace
}  // namespace qm::history_test

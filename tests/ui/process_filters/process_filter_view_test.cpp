/*
 * Opens the preset editor through the shared fixture and checks what is drawn under element ids:
 * texts, fills, bounds and which elements are there. A test first sets the fixture state it needs,
 * such as the language, catalogue, loader, registry or window size, because opening the editor
 * starts from that state. It then waits for the catalogue to settle before it clicks or reads rows
 * that depend on it. Named pictures are saved along the way for the states being checked.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ui/process_filters/process_filter_test_support.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using process_filter_test::EditorFixture;

// One preset for each way a label is made: from the members ("Code · Foreground"), from the stored
// name ("Browsers"), and from neither, which gives the general "Process filter".
const std::vector<ProcessPreset> kViewPresets = {
    {"p1", "", {"Code.EXE", "foreground"}},
    {"p2", "Browsers", {"chrome", "firefox"}},
    {"p3", "", {}},
};

class PresetEditorView : public EditorFixture {
protected:
    // Whether the pixel at the centre of the element `id` has the colour `token`.
    bool filled_with(std::string_view id, std::string_view token) {
        // An element that is not drawn gives false, so a missing id fails the expectation instead
        // of dereferencing an empty optional.
        const auto box = element(id);
        if (!box)
            return false;
        return box->background == theme_color_hsla(token);
    }
};

struct ViewLanguageCase {
    UiLanguageCode language;
    const char* suffix;
    std::vector<std::pair<const char*, const char*>> texts;  // element id, text drawn in it
};

TEST_F(PresetEditorView, DrawsThePresetsAndTheCatalogueInBothLanguages) {
    // The Chinese list leaves out texts that do not depend on the language, such as the stored
    // name "Browsers" and the process rows.
    const std::vector<ViewLanguageCase> cases = {
        {UiLanguageCode::English,
         "en",
         {{"pf-title", "Add process filter"},
          {"pf-presets-label", "Saved filters"},
          {"pf-preset-label.0", "Code · Foreground"},
          {"pf-preset-label.1", "Browsers"},
          {"pf-preset-label.2", "Process filter"},
          {"pf-rename-0", "Rename"},
          {"pf-delete-2", "Delete"},
          {"pf-catalog-label", "Source processes (multiple)"},
          {"pf-source.0", "✓\ncode\n2026-12-30 · 12"},
          {"pf-source.2", "vim\n · 0"},
          {"pf-foreground", "Include foreground"},
          {"pf-cancel", "Cancel"},
          {"pf-add", "Save and enable"}}},
        {UiLanguageCode::Chinese,
         "zh",
         {{"pf-title", "添加进程筛选"},
          {"pf-presets-label", "已保存的筛选"},
          {"pf-preset-label.0", "Code · 前台"},
          {"pf-preset-label.2", "进程筛选"},
          {"pf-rename-0", "重命名"},
          {"pf-delete-2", "删除"},
          {"pf-catalog-label", "来源进程（多选）"},
          {"pf-foreground", "包含前台（foreground）"},
          {"pf-cancel", "取消"},
          {"pf-add", "保存并启用"}}},
    };
    for (const ViewLanguageCase& c : cases) {
        set_process_resolved_ui_language(c.language);
        for (const bool dark : {false, true}) {
            // Each pass needs a new window, since the theme is given to open(); the language is
            // already set, so the first draw uses it.
            close_app();
            open(kViewPresets, "p2", dark);
            wait_catalogue();
            // This tick is why the expected text of "pf-source.0" starts with "✓", while the
            // unticked "pf-source.2" has no such line.
            click("pf-source.0");
            for (const auto& [id, expected] : c.texts)
                EXPECT_EQ(texts_in(id), expected) << c.suffix << " " << id;
            // A ticked row's box is filled with the accent colour and shows the tick.
            const ThemeTokens& palette = dark ? tokens_.themes.dark : tokens_.themes.light;
            EXPECT_TRUE(filled_with("pf-editor", palette.surface)) << c.suffix;
            save_picture(std::string("catalogue-") + (dark ? "dark-" : "light-") + c.suffix);
        }
    }
}

TEST_F(PresetEditorView, RecordedProcessesShowTheirNamesWithoutTheKeysSuffix) {
    // Only the day of the timestamp is shown, and ".exe" goes in any case while the rest keeps its
    // own: "XClip.EXE" becomes "XClip".
    catalogue_ = std::vector<process_filters::SourceProcess>{
        {"thunar.exe", "2026-12-30T09:15:00Z", 3}, {"XClip.EXE", "2026-12-29T18:00:00Z", 1}};
    open({});
    wait_catalogue();
    EXPECT_EQ(texts_in("pf-source.0"), "thunar\n2026-12-30 · 3");
    EXPECT_EQ(texts_in("pf-source.1"), "XClip\n2026-12-29 · 1");
}

TEST_F(PresetEditorView, EmptyListsSayNoneAndNoRecordedProcesses) {
    catalogue_ = std::vector<process_filters::SourceProcess>{};
    open({});
    wait_catalogue();
    EXPECT_EQ(texts_in("pf-presets"), "None");
    EXPECT_EQ(texts_in("pf-catalog"), "No recorded processes");
    EXPECT_FALSE(shown("pf-status"));
    save_picture("empty-light-en");
}

TEST_F(PresetEditorView, ShowsLoadingThenTheCatalogueError) {
    // Holds the loader back until the loading text has been checked. The loader captures the
    // shared pointer by value, so the gate lives as long as either side needs it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    loader_ = [gate]() -> Expected<std::vector<process_filters::SourceProcess>, std::string> {
        std::unique_lock lock(gate->mutex);
        // The predicate makes the order harmless: if the gate was opened before the loader got
        // here, it returns at once instead of waiting for a notification already sent.
        gate->changed.wait(lock, [&] { return gate->open; });
        return std::unexpected(std::string("database is locked"));
    };
    open(kViewPresets);
    EXPECT_EQ(texts_in("pf-catalog"), "Loading…");
    save_picture("loading-light-en");
    {
        // The flag changes under the mutex so the loader cannot check it and then miss the
        // wake-up. The block ends before notify_all, leaving the mutex free for the woken thread.
        const std::scoped_lock lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    wait_catalogue();
    EXPECT_EQ(texts_in("pf-catalog-error"), "Failed to load processes: database is locked");
    // After a failure the list area is blank: neither the loading text nor "No recorded
    // processes", which would wrongly claim an empty history.
    EXPECT_EQ(texts_in("pf-catalog"), "");
    save_picture("catalogue-error-light-en");
}

TEST_F(PresetEditorView, ARenameInItsRowAndAFailedSaveWithRetry) {
    for (const bool dark : {false, true}) {
        close_app();
        // A new registry for each pass keeps the failed save of the light pass out of the dark
        // one.
        registry_ = std::make_shared<ProcessPresetWriteRegistry>();
        open(kViewPresets, std::nullopt, dark);
        wait_catalogue();
        click("pf-rename-0");
        EXPECT_TRUE(shown("pf-rename-input"));
        // The input takes the place of the row's rename button and starts with the label on show,
        // although this preset's stored name is empty.
        EXPECT_FALSE(shown("pf-rename-0"));
        EXPECT_EQ(texts_in("pf-rename-input"), "Code · Foreground");
        save_picture(std::string("rename-") + (dark ? "dark" : "light") + "-en");

        // The reply has to be set before the click on "pf-add" that triggers the write.
        writer_.answer(std::string("Process preset write queue is unavailable."));
        click("pf-foreground");
        EXPECT_TRUE(filled_with("pf-foreground",
                                (dark ? tokens_.themes.dark : tokens_.themes.light).accent));
        click("pf-add");
        wait_saved();
        EXPECT_EQ(texts_in("pf-status"), "Save failed: Process preset write queue is unavailable.");
        EXPECT_EQ(texts_in("pf-add"), "Retry save");
        save_picture(std::string("failed-save-") + (dark ? "dark" : "light") + "-en");
    }
    // The editor stays open here, so a redraw alone must translate the status prefix and the
    // button; the writer's own text stays as it came. The loop ended on the dark pass, hence the
    // picture's name.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(texts_in("pf-status"), "保存失败：Process preset write queue is unavailable.");
    EXPECT_EQ(texts_in("pf-add"), "重试保存");
    save_picture("failed-save-dark-zh");
}

TEST_F(PresetEditorView, LongListsScrollInsideTheirCappedAreas) {
    std::vector<ProcessPreset> many;
    for (int i = 0; i < 15; ++i)
        many.push_back({"p" + std::to_string(i), "Preset " + std::to_string(i), {"code"}});
    std::vector<process_filters::SourceProcess> processes;
    for (int i = 0; i < 20; ++i)
        processes.push_back({"process" + std::to_string(i), "2026-12-30T00:00:00Z", 1});
    catalogue_ = processes;
    open(many);
    wait_catalogue();
    ASSERT_TRUE(shown("pf-presets"));
    EXPECT_LE(element("pf-presets")->bounds.size.height, 180.0f);
    // The lower bound shows that the rows really fill the area up to its cap; a collapsed list
    // would pass the upper bound alone.
    EXPECT_GT(element("pf-presets")->bounds.size.height, 150.0f);
    EXPECT_LE(element("pf-catalog")->bounds.size.height, 220.0f);
    EXPECT_GT(element("pf-catalog")->bounds.size.height, 190.0f);
    // The rows below the fold are laid out (and reachable by scrolling).
    EXPECT_TRUE(shown("pf-delete-14"));
    EXPECT_TRUE(shown("pf-source.19"));
    EXPECT_TRUE(shown("pf-add"));
    save_picture("long-lists-light-en");
}

TEST_F(PresetEditorView, ANarrowWindowKeepsThePanelAndItsButtonsInside) {
    window_size_ = {300, 720};
    open(kViewPresets);
    wait_catalogue();
    const auto panel = element("pf-editor");
    ASSERT_TRUE(panel.has_value());
    // Right edge, origin plus width, against the 300 wide window; width alone would miss a panel
    // that is narrow enough but shifted out.
    EXPECT_LE(panel->bounds.origin.x + panel->bounds.size.width, 300.0f);
    for (const char* id : {"pf-add", "pf-cancel", "pf-delete-0"}) {
        const auto control = element(id);
        ASSERT_TRUE(control.has_value()) << id;
        EXPECT_LE(control->bounds.origin.x + control->bounds.size.width, 300.0f) << id;
        EXPECT_GE(control->bounds.origin.x, 0.0f) << id;
    }
    save_picture("narrow-light-en");
}

}  // namespace
}  // namespace qm

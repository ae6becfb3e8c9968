// The panel window's render: its title, the empty state, the selection bar, the footer status
// and the drag hint.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/ui/panel/panel_settings_double.h"
#include "tests/ui/panel/panel_tiles_fixture.h"
#include "ui/panel/panel_window.h"
#include "ui/widgets/search_input.h"

namespace qm {
namespace {

// Draws the whole panel window in chosen states and checks the title, regions and texts that come
// out. Each test hands render() a change to the panel's fields, which is applied before the window
// is drawn; the results are then looked up in the drawn tree by element id. One panel serves all
// rows of a test, so a row sets again whatever an earlier row may have changed. The drag hint
// needs a second draw, because the Ctrl key reaches the window as an input event.
class PanelRender : public panel_test::PanelViewTest {
protected:
    void SetUp() override {
        // The language is process-wide state, so it is set for each test and not left to whatever
        // ran before. The texts expected below are the English ones.
        set_process_resolved_ui_language(UiLanguageCode::English);
        PanelViewTest::SetUp();
    }
    // Opens the window drawing the whole panel after `arrange`.
    void render(std::function<void(PanelWindow&)> arrange = {}) {
        // The argument may be left out, and calling an empty std::function would throw. A given
        // change runs before show(), so the drawing already sees it.
        if (arrange)
            with_panel([&](PanelWindow& p) {
                arrange(p);
                return 0;
            });
        show([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            // The field is made inside the drawing because it needs the app from the context. It
            // is kept on the panel, so later draws reuse the same one.
            if (!p.search_input)
                p.search_input = cx.app().make<widgets::SearchInput>(
                    [](uikit::Context<widgets::SearchInput>& in) {
                        return widgets::new_search_input(in.app());
                    });
            return p.render(w, cx);
        });
    }
    // None stands both for a missing element and for one without text. Tests that care about
    // absence ask element() itself.
    std::optional<std::string> text_of(std::string_view id) {
        const auto found = element(id);
        return found ? found->text : std::nullopt;
    }
};

TEST_F(PanelRender, TheTitleFallsBackToTheDefaultAndShowsTheSettingsPage) {
    const struct {
        const char* what;
        Json page;
        bool settings;
        std::string title;
    } cases[] = {
        {"page title", Json{{"title", "Snippets"}}, false, "Snippets"},
        {"empty title", Json{{"title", ""}}, false, "Favorite panel"},
        {"title not a string", Json{{"title", 3}}, false, "Favorite panel"},
        {"settings open", Json{{"title", "Snippets"}}, true, "Panel settings"},
    };
    for (const auto& c : cases) {
        render([&](PanelWindow& p) {
            p.page.page = c.page;
            // The forms are set or reset in every row, which keeps the rows independent of their
            // order. A single form in the list is enough for the settings page to count as open.
            if (c.settings)
                p.settings.forms = std::vector<std::shared_ptr<PanelSettingsForm>>{
                    std::make_shared<test::PlainSettingsForm>()};
            else
                p.settings.forms.reset();
        });
        // The title is read from the panel's own field after the draw, while the checks below look
        // at the drawn elements. With settings open the toolbar and footer are gone and the header
        // stays.
        EXPECT_EQ(panel().window_title, c.title) << c.what;
        EXPECT_EQ(element("panel-toolbar").has_value(), !c.settings) << c.what;
        EXPECT_EQ(element("panel-footer").has_value(), !c.settings) << c.what;
        EXPECT_TRUE(element("panel-header").has_value()) << c.what;
    }
}

TEST_F(PanelRender, TheEmptyStateSaysWhetherTheSearchFoundNothing) {
    render([](PanelWindow& p) { p.page.search_text = "zzz"; });
    EXPECT_EQ(text_of("panel-empty"), "No matches");
    render([](PanelWindow& p) { p.page.search_text.clear(); });
    EXPECT_EQ(text_of("panel-empty"), "No favorites");
    // A running load keeps the list instead.
    render([](PanelWindow& p) { p.page.page_loading = true; });
    // The search text is already clear here, so the difference from the draw before is the running
    // load.
    EXPECT_FALSE(element("panel-empty").has_value());
}

TEST_F(PanelRender, TheSelectionBarNeedsTwoSelectedItems) {
    // The sizes 0, 1 and 2 stand on both sides of the limit. The selection is replaced as a whole,
    // so nothing carries over from the row before.
    for (const auto& [selected, bar] :
         {std::pair{std::set<std::string>{}, false}, std::pair{std::set<std::string>{"a"}, false},
          std::pair{std::set<std::string>{"a", "b"}, true}}) {
        render([&](PanelWindow& p) { p.selection.selected = selected; });
        EXPECT_EQ(element("panel-selection-bar").has_value(), bar) << selected.size();
    }
}

TEST_F(PanelRender, TheFooterStatusPrefersTheCommandOverTheLoad) {
    const struct {
        bool command;
        bool loading;
        std::optional<std::string> status;
    } cases[] = {
        {false, false, std::nullopt},
        {false, true, "Loading…"},
        {true, false, "Working…"},
        {true, true, "Working…"},
    };
    for (const auto& c : cases) {
        render([&](PanelWindow& p) {
            p.command.in_flight = c.command;
            p.page.page_loading = c.loading;
        });
        const std::optional<std::string> status = text_of("panel-status");
        // Turning none into an empty text on both sides lets the idle row accept either no status
        // element or one without text.
        EXPECT_EQ(status.value_or(""), c.status.value_or("")) << c.command << c.loading;
    }
}

TEST_F(PanelRender, TheDragHintNamesWhatTheDropWouldDoAndWhere) {
    // The hint has to show the title "Work" looked up in this tree, not the folder id "F".
    const Json tree{{"items", {{"F", {{"title", "Work"}}}}}};
    const PanelDropTarget into_f{.folder = "F", .placement = DropPlacement::Into};
    const struct {
        const char* what;
        DragSource::Kind source;
        bool control;
        std::optional<PanelDropTarget> shown;
        std::string hint;
    } cases[] = {
        {"history item", DragSource::Kind::History, true, into_f, "Save favorite in Work"},
        {"favorite with Ctrl", DragSource::Kind::Favorite, true, into_f, "Copy to Work"},
        {"favorite", DragSource::Kind::Favorite, false, into_f, "Move to Work"},
        {"to the top level", DragSource::Kind::Favorite, false,
         PanelDropTarget{.placement = DropPlacement::Into}, "Move to Top level"},
        {"refused target", DragSource::Kind::Favorite, false, std::nullopt,
         "Cannot drop here; Esc cancels. Return to original order to reorder"},
    };
    // The history row has Ctrl held and still expects a save, so the kind of source outranks the
    // key. For a favorite, Ctrl turns the move into a copy. A target without a folder is named as
    // the top level.
    for (const auto& c : cases) {
        render([&](PanelWindow& p) {
            p.page.tree = tree;
            p.drag.handling = true;
            ContentDrag drag;
            drag.source.kind = c.source;
            p.drag.active_drag = drag;
            // The last hover target is folder "F" even in the row with no shown target. That row
            // expects the refusal text, so the hint must follow shown_target.
            p.drag.last_hover_target = into_f;
            p.drag.shown_target = c.shown;
        });
        // The event is sent in every row, so a row without Ctrl also undoes the key state left by
        // the one before. The draw after it makes the hint reflect the new modifiers.
        with_window([&](uikit::Window& w) {
            w.dispatch_input(uikit::ModifiersChangedEvent{{.control = c.control}}, app_);
        });
        draw_window();
        EXPECT_EQ(text_of("panel-drag-hint").value_or(""), c.hint) << c.what;
    }
}

}  // namespace
}  // namespace qm

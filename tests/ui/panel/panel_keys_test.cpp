// The panel's keys while its window holds the keyboard, the selected ids the key actions take and
// the window's close request.

#include "ui/panel/panel_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/favorites/service/host_favorites.h"
#include "core/host/host_handle.h"
#include "tests/ui/panel/panel_command_test_host.h"
#include "tests/ui/panel/panel_settings_double.h"
#include "ui/panel/panel_settings_page.h"

namespace qm {
namespace {

// The panel over a host whose favorites service is the process's own (it hides the panel).
class PanelKeys : public test::PanelCommandTest {
protected:
    // The set of services is copied before one is replaced, so the others stay those of the base
    // fixture. The constructor runs before SetUp, so everything set up there already sees the
    // replaced service.
    PanelKeys() {
        auto services = std::make_shared<HostServices>(*core.services);
        services->favorites = std::make_shared<const HostFavorites>(core, services);
        core.services = services;
    }
    void SetUp() override {
        test::PanelCommandTest::SetUp();
        root_with({"a", "b"});
        with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            // Leaves the given set as it is, so no descendants are added to it.
            p.command.handlers.collect_descendants = [](const Json&, const std::string&,
                                                        std::set<std::string>&) {};
            // The folder f sits between a and b, so a result in list order (a, f, b) differs from
            // one in alphabetical order (a, b, f).
            p.page.visible_items = {Json{{"id", "a"}}, Json{{"id", "f"}, {"isFolder", true}},
                                    Json{{"id", "b"}}};
        });
    }
    // Hands the key straight to the handler, past the window's own event dispatch, and returns the
    // handler's answer: true when the panel claimed the key, which does not mean that it acted on
    // it.
    bool press(std::string key, uikit::Modifiers modifiers = {}, bool held = false) {
        bool used = false;
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            used = handle_panel_key_down(
                p,
                uikit::KeyDownEvent{.keystroke = {.modifiers = modifiers, .key = std::move(key)},
                                    .is_held = held},
                w, cx);
        });
        return used;
    }
    void select(std::set<std::string> ids) {
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            p.selection.selected = std::move(ids);
        });
    }
    // Reads the host's record, not the view's: hiding the panel counts here only once the host
    // knows of it.
    bool panel_visible() { return core.panel->lock()->window_visible; }
};

TEST_F(PanelKeys, SelectedIdsFollowTheListOrderAndLeaveFoldersOutUnlessAsked) {
    // The selection is a std::set and iterates as a, b, f, gone. The results follow visible_items
    // instead, and "gone" drops out because no visible item has that id.
    select({"b", "f", "a", "gone"});
    EXPECT_EQ(selected_panel_ids(view(), false), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(selected_panel_ids(view(), true), (std::vector<std::string>{"a", "f", "b"}));
}

TEST_F(PanelKeys, KeysThatMustNotActChangeNothing) {
    const uikit::Modifiers none;
    const uikit::Modifiers shift{.shift = true};
    const uikit::Modifiers alt{.alt = true};
    // The field `used` is the expected answer of the handler. During a drag, and for a held Delete
    // or Enter, the key is claimed although nothing happens; with a dialog or the settings open,
    // and with Shift or Alt, it is left unclaimed.
    const struct {
        const char* what;
        std::function<void(PanelWindow&)> state;
        std::string key;
        uikit::Modifiers modifiers;
        bool held;
        bool used;
    } cases[] = {
        {"Escape during a drag", [](PanelWindow& p) { p.drag.handling = true; }, "escape", none,
         false, true},
        {"Delete during a drag", [](PanelWindow& p) { p.drag.handling = true; }, "delete", none,
         false, true},
        {"Enter during a drag", [](PanelWindow& p) { p.drag.handling = true; }, "enter", none,
         false, true},
        {"Down during a drag", [](PanelWindow& p) { p.drag.handling = true; }, "down", none, false,
         true},
        {"Escape with a dialog open",
         [](PanelWindow& p) { p.command.dialog = PanelDialog{PanelDialog::AddFolder{}}; }, "escape",
         none, false, false},
        {"Delete with a dialog open",
         [](PanelWindow& p) { p.command.dialog = PanelDialog{PanelDialog::AddFolder{}}; }, "delete",
         none, false, false},
        {"Escape with the settings open",
         [](PanelWindow& p) {
             // An empty list still counts as open settings: what matters is that the optional
             // holds a value, not how many forms are in it.
             p.settings.forms = std::vector<std::shared_ptr<PanelSettingsForm>>{};
         },
         "escape", none, false, false},
        {"Backspace with the settings open",
         [](PanelWindow& p) {
             p.settings.forms = std::vector<std::shared_ptr<PanelSettingsForm>>{};
         },
         "backspace", none, false, false},
        {"held Delete", [](PanelWindow&) {}, "delete", none, true, true},
        {"held Enter", [](PanelWindow&) {}, "enter", none, true, true},
        {"Shift+Delete", [](PanelWindow&) {}, "delete", shift, false, false},
        {"Alt+Up", [](PanelWindow&) {}, "up", alt, false, false},
    };
    for (const auto& c : cases) {
        // With a selected, a Delete or Enter that slipped through would have something to act on;
        // the cursor at 0 likewise gives Down a visible move to make.
        select({"a"});
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            c.state(p);
            p.selection.cursor = 0;
        });
        EXPECT_EQ(press(c.key, c.modifiers, c.held), c.used) << c.what;
        // Work started by mistake gets to finish here; without this the checks below could pass
        // before a wrong deletion reached the store.
        settle();
        EXPECT_TRUE(stored("a")) << c.what;
        EXPECT_TRUE(panel_visible()) << c.what;
        EXPECT_EQ(view().selection.cursor, 0u) << c.what;
        EXPECT_FALSE(view().command.in_flight) << c.what;
        // The cases share one panel, so every state a case may have set is cleared before the next
        // one. The selection and the cursor are set anew at the top of the loop.
        with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            p.drag.handling = false;
            p.command.dialog.reset();
            p.settings.forms.reset();
        });
    }
}

TEST_F(PanelKeys, EscapeHidesThePanelAndDeleteRemovesTheSelection) {
    select({"a"});
    // Delete comes before Escape because Escape hides the panel. The deletion needs settle()
    // before the store shows it, while the hiding is visible as soon as the key is handled.
    EXPECT_TRUE(press("delete"));
    settle();
    EXPECT_FALSE(stored("a"));
    EXPECT_TRUE(stored("b"));
    EXPECT_TRUE(press("escape"));
    EXPECT_FALSE(panel_visible());
}

TEST_F(PanelKeys, CtrlASelectsEveryVisibleItemAndCtrlCCopiesTheSelectedFavorites) {
    // Unlike the copy below, selecting all takes the folder f as well.
    EXPECT_TRUE(press("a", {.control = true}));
    EXPECT_EQ(view().selection.selected, (std::set<std::string>{"a", "f", "b"}));
    select({"b"});
    EXPECT_TRUE(press("c", {.control = true}));
    settle();
    EXPECT_EQ(clipboard_text(), "text of b");
}

TEST_F(PanelKeys, CtrlZUndoesTheLastOrganisationWithOrWithoutShift) {
    for (const uikit::Modifiers mods :
         {uikit::Modifiers{.control = true}, uikit::Modifiers{.control = true, .shift = true}}) {
        // The record is set in each round, since the first undo may have used it up.
        with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            p.drag.undo = PanelUndoRecord{"undo-1", "rev-1"};
        });
        EXPECT_TRUE(press("z", mods));
        // Either sign proves that the undo began: its command is still running, or the record is
        // already gone. The settle() after it keeps the first round's command from counting as the
        // second's.
        EXPECT_TRUE(view().command.in_flight || !view().drag.undo) << mods.shift;
        settle();
    }
}

TEST_F(PanelKeys, ACloseRequestHidesThePanelAndKeepsTheWindow) {
    // Starts as true, so the test fails if the handler never runs. The answer false tells the
    // window not to close.
    bool closes = true;
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        closes = handle_panel_close_request(p, w, cx);
    });
    EXPECT_FALSE(closes);
    EXPECT_FALSE(panel_visible());
}

TEST_F(PanelKeys, ACloseRequestWithTheSettingsOpenLeavesThemFirst) {
    auto forms = std::make_shared<test::ScriptedSettingsForms>();
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        // The forms' machinery has to be in place before the settings open.
        p.settings.machinery = forms;
        open_panel_settings(p, w, cx);
    });
    ASSERT_TRUE(view().settings.forms.has_value());
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        // The request is refused here too, but it only starts the leaving of the settings; the
        // panel is still visible right after it.
        EXPECT_FALSE(handle_panel_close_request(p, w, cx));
    });
    EXPECT_TRUE(panel_visible()) << "hidden before the settings left";
    // Runs foreground tasks until the leaving is over. Only then are the forms gone and the panel
    // hidden, both from the single request above.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().settings.leaving; }));
    EXPECT_FALSE(view().settings.forms.has_value());
    EXPECT_FALSE(panel_visible());
}

}  // namespace
}  // namespace qm

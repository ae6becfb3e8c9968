// The list settings dialog over a history list in an offscreen window: opening and closing by
// the button, Done and the backdrop, the filter panel giving way, the design preview's notice,
// the embedded form or its error, and appearance clicks that change the list at once and reach
// the source one write at a time.
#include "ui/history/list_settings_dialog.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/history/history_test_support.h"
#include "ui/history/filter_panel.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::InspectedElement;
using uikit::Point;
using uikit::Window;

// The settings window's form, reduced to a box that remembers what it was asked for.
class FakeForms final : public ListSettingsForms {
public:
    Expected<AnyElement, std::string> render_form(const std::string& config_id,
                                                  const std::vector<std::string>& keys,
                                                  const EffectiveTheme&, Window&, App&) override {
        // Records what was asked before returning, so a test can check the request after a draw. A
        // later render overwrites it, while open_settings below adds to its list.
        asked_config = config_id;
        asked_keys = keys;
        // The fixed height and the id let a test find the box and compare its position with the
        // controls.
        return AnyElement(
            uikit::div().id("fake-form").h(uikit::px(40)).child(uikit::text("the form")));
    }

    Expected<void, std::string> open_settings(const std::string& route) override {
        opened_routes.push_back(route);
        return {};
    }

    std::string asked_config;
    std::vector<std::string> asked_keys;
    std::vector<std::string> opened_routes;
};

// open() shows a list window on a source whose writes can be held back or made to fail. The tests
// then act through toggle() and click(), and read the result from the view, the drawn elements and
// the source's writes.
class ListSettingsDialogTest : public history_test::ListWindowTest<HistoryListView> {
protected:
    // live set to false gives the design preview, and null forms stand for a window without
    // settings forms. The height is fixed at 640, which the card position test relies on.
    void open(bool live = true, std::shared_ptr<ListSettingsForms> forms = nullptr,
              float width = 420) {
        source_ = std::make_shared<history_test::GatedWriteSource>(live);
        HistoryListConfig config;
        config.source = source_;
        config.tokens = tokens_;
        // Starts in the compact density, so a click on relaxed is a real change. The second key is
        // there to show that a patch leaves other settings alone.
        config.user_settings =
            Json{{"clipListExecuteMode", 2}, {"clipListLayoutDensity", "compact"}};
        config.category_tabs = {CategoryTab{"all", "All", "all", std::nullopt}};
        config.settings_forms = std::move(forms);
        auto opened = history_test::open_history_list_window(app_, std::move(config), {width, 640});
        // A failed assertion here returns from this helper, not from the test that called it.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
            view.reload_history_list(window, cx);
        });
        // Loaded rows are not enough, since the tests read element bounds. The condition draws on
        // each pass and waits until the first row is also on screen.
        ASSERT_TRUE(app_.foreground().run_until([&] {
            draw();
            return view().rows().size() == 3 && element("history-row-i0").has_value();
        }));
    }

    template <class F>
    void with_view(F&& fn) {
        auto done =
            window_.update(app_, [&](HistoryListView& view, Window& window,
                                     Context<HistoryListView>& cx) { fn(view, window, cx); });
        ASSERT_TRUE(done.has_value()) << done.error();
        // Draws after the change, so that element() reads the new frame and not the one from
        // before the update.
        draw();
    }
    void toggle() {
        with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
            toggle_list_settings(view, window, cx);
        });
    }
    bool shown(const std::string& id) { return element(id).has_value(); }
    // value() throws when the element is not shown, so a click on a missing button fails the test
    // instead of doing nothing.
    void click(const std::string& id) { press_at(element(id).value().bounds.center()); }
    // Runs the loop until the source has `count` writes.
    bool wait_for_writes(std::size_t count) {
        // At least that many. Tests that need the exact number check it afterwards.
        return app_.foreground().run_until([&] { return source_->writes().size() >= count; });
    }

    // Shared with the list's configuration, so a test can steer the source and read its writes
    // while the view uses it.
    std::shared_ptr<history_test::GatedWriteSource> source_;
};

TEST_F(ListSettingsDialogTest, PressingTheButtonTwiceOpensAndClosesIt) {
    auto forms = std::make_shared<FakeForms>();
    open(true, forms);
    EXPECT_FALSE(shown("list-settings"));

    toggle();
    ASSERT_TRUE(view().list_settings);
    for (const char* id :
         {"list-settings-backdrop", "list-settings", "list-settings-scroll", "fake-form",
          "appearance-compact", "list-settings-more", "list-settings-done"})
        EXPECT_TRUE(shown(id)) << id;
    EXPECT_EQ(forms->asked_config, "clip");
    // The order counts as well, since the vectors are compared element by element.
    EXPECT_EQ(forms->asked_keys, (std::vector<std::string>{
                                     "ClipListSeparatePinnedUi", "ClipListImageHoverPreviewEnabled",
                                     "ClipListImagePreviewMaxHeightPx", "EnableNoFocusMode",
                                     "DismissBehavior", "ClipListExecuteMode"}));
    // Above the footer at the window's left edge; the form comes before the controls.
    const InspectedElement card = *element("list-settings");
    const LayoutTokens& layout = tokens_.layout;
    // The card is placed by the layout tokens. Its bottom edge is the window height of 640 less
    // the footer and the content padding.
    EXPECT_FLOAT_EQ(card.bounds.left(), layout.content_padding_x + 4);
    EXPECT_FLOAT_EQ(card.bounds.bottom(), 640 - layout.footer_height - layout.content_padding_y);
    EXPECT_FLOAT_EQ(card.bounds.size.width, tokens_.settings.panel_width);
    EXPECT_LT(element("fake-form")->bounds.top(), element("appearance-compact")->bounds.top());
    // While the dialog is open the list must not react to navigation.
    EXPECT_TRUE(view().navigation_blocked());

    // Keep the controls alive past the close, to see that the view no longer listens.
    const uikit::Entity<AppearanceControls> controls = view().list_settings->controls;
    toggle();
    EXPECT_FALSE(view().list_settings);
    EXPECT_FALSE(shown("list-settings-backdrop"));
    EXPECT_FALSE(shown("fake-form"));
    EXPECT_EQ(forms.use_count(), 2);  // the test's and the list's own
    // The edit comes from controls that outlive the dialog. If the view were still subscribed, the
    // density would become relaxed and a write would follow; both checks below show that closing
    // ended the link.
    app_.update(controls, [](AppearanceControls& c, Context<AppearanceControls>& cx) {
        emit_appearance_edit(c, SetLayoutDensity{true}, cx);
    });
    draw();
    EXPECT_EQ(view().config.user_settings["clipListLayoutDensity"], "compact");
    EXPECT_TRUE(source_->writes().empty());
}

TEST_F(ListSettingsDialogTest, WithTheFilterPanelOpenOnePressClosesItAndOpensTheDialog) {
    open();
    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
        toggle_filter_panel(view, window, cx);
        // The menu flag is set directly, to have both the panel and the menu open before the
        // press.
        view.category_menu_open = true;
    });
    ASSERT_TRUE(view().filter_panel);
    toggle();
    EXPECT_FALSE(view().filter_panel);
    EXPECT_FALSE(view().category_menu_open);
    EXPECT_TRUE(view().list_settings);
    EXPECT_TRUE(shown("list-settings"));
}

TEST_F(ListSettingsDialogTest, TheDesignPreviewOnlyShowsTheNotice) {
    open(false);
    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
        toggle_filter_panel(view, window, cx);
        view.category_menu_open = true;
    });
    // The press still closes the panel and the menu, as it does in a live list, but ends in a
    // notice where the dialog would have opened.
    toggle();
    EXPECT_FALSE(view().list_settings);
    EXPECT_FALSE(view().filter_panel);
    EXPECT_FALSE(view().category_menu_open);
    EXPECT_EQ(view().notice_text, "Settings are unavailable in design preview");
    EXPECT_FALSE(shown("list-settings"));
}

TEST_F(ListSettingsDialogTest, AnAppearanceClickChangesTheListAndSendsThePatch) {
    open();
    toggle();
    // Taken as a number before the click, because a later lookup reads the new layout.
    const float compact_height = element("history-row-i0")->bounds.size.height;
    click("appearance-relaxed");

    // Merged into the settings in place, other keys kept; the rows re-read it at once.
    EXPECT_EQ(view().config.user_settings.dump(),
              R"({"clipListExecuteMode":2,"clipListLayoutDensity":"relaxed"})");
    EXPECT_GT(element("history-row-i0")->bounds.size.height, compact_height);
    // The controls hold an appearance of their own, which has to follow the settings, or the
    // dialog would show the old choice.
    EXPECT_TRUE(app_.read(view().list_settings->controls).appearance.relaxed);
    ASSERT_TRUE(wait_for_writes(1));
    // The patch holds just the changed key, while the settings above are compared as a whole.
    EXPECT_EQ(source_->writes()[0].dump(), R"({"clipListLayoutDensity":"relaxed"})");

    // An edit of the user's own appearance sends the slot and the whole object.
    click("appearance-custom");
    // The flush button belongs to the custom editor, so the custom slot has to be chosen first.
    // Each of the two clicks writes, which makes three writes with the earlier one and puts the
    // last at index 2.
    click("appearance-flush");
    ASSERT_TRUE(wait_for_writes(3));
    EXPECT_EQ(view().config.user_settings["clipListAppearanceSlot"], "custom");
    EXPECT_EQ(view().config.user_settings["clipListCustomAppearance"]["chrome"], "flush");
    EXPECT_EQ(source_->writes()[2]["clipListCustomAppearance"]["chrome"], "flush");
    EXPECT_FALSE(view().list.load_error);
}

TEST_F(ListSettingsDialogTest, WritesReachTheSourceOneAtATimeInTheOrderMade) {
    open();
    toggle();
    // Held before the first click, so that the first write stops inside the source and the later
    // changes pile up behind it.
    source_->gate.hold();
    source_->gate.wake_on_arrival(app_.poster());
    click("appearance-relaxed");
    // The first write must have reached the gate before more changes are made; otherwise the test
    // would not show that they wait for it.
    ASSERT_TRUE(app_.foreground().run_until([&] { return source_->gate.arrivals() == 1; }));
    click("appearance-compact");
    click("appearance-simple");
    // Every change is written, a later one of the same key too, in the order made.
    click("appearance-relaxed");
    // Let every queued task start while the first write is still held.
    ASSERT_TRUE(app_.foreground().run_until([&] { return app_.foreground().pending_work() == 0; }));
    source_->gate.release();
    ASSERT_TRUE(wait_for_writes(4));
    // With writes running side by side, a second one would have arrived while the first was held,
    // and the maximum would be 2.
    EXPECT_EQ(source_->gate.most_waiting(), 1u);
    const std::vector<Json> writes = source_->writes();
    ASSERT_EQ(writes.size(), 4u);
    // Four clicks give four writes. The last one repeats the first patch and is still sent,
    // because compact came in between and the source has to end on relaxed.
    EXPECT_EQ(writes[0], (Json{{"clipListLayoutDensity", "relaxed"}}));
    EXPECT_EQ(writes[1], (Json{{"clipListLayoutDensity", "compact"}}));
    EXPECT_EQ(writes[2], (Json{{"clipListAppearanceSlot", "simple"}}));
    EXPECT_EQ(writes[3], (Json{{"clipListLayoutDensity", "relaxed"}}));
}

TEST_F(ListSettingsDialogTest, AFailedWriteBecomesTheListsErrorLine) {
    open();
    toggle();
    // Set before the click, so the write it causes is the one that fails. The error arrives later,
    // which is why the test waits for it.
    source_->fail_with("Clip configuration is read-only.");
    click("appearance-simple");
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return view().list.load_error == "Clip configuration is read-only."; }));
    // The change stays on screen.
    EXPECT_EQ(view().config.user_settings["clipListAppearanceSlot"], "simple");
}

TEST_F(ListSettingsDialogTest, TheUnavailableFormsErrorStandsInTheFormsPlace) {
    open(true, nullptr);
    toggle();
    auto error = element("list-settings-form-error");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->text,
              "Settings forms are not available in this window; change them in the settings "
              "window.");
    // The appearance controls do not depend on the forms and remain usable next to the error.
    EXPECT_TRUE(shown("appearance-compact"));
}

TEST_F(ListSettingsDialogTest, DoneAndTheBackdropCloseItAPressOnTheCardDoesNot) {
    open(true, std::make_shared<FakeForms>());
    toggle();
    const InspectedElement card = *element("list-settings");
    // A point in the card with no control under it. The press must not fall through to the
    // backdrop behind, which would close the dialog.
    press_at({card.bounds.left() + 6, card.bounds.top() + 4});  // the header's padding
    EXPECT_TRUE(view().list_settings);
    click("list-settings-done");
    EXPECT_FALSE(view().list_settings);

    toggle();
    // The window is 420 px wide, so x = 410 is close to its right edge and clear of the card.
    press_at({410, 10});  // the backdrop, right of the card
    EXPECT_FALSE(view().list_settings);
    EXPECT_FALSE(shown("list-settings-backdrop"));
}

TEST_F(ListSettingsDialogTest, TheBodyScrollsWithinTheCard) {
    open(true, std::make_shared<FakeForms>());
    toggle();
    click("appearance-custom");  // the custom editor makes the body taller than the card
    const InspectedElement card = *element("list-settings");
    // The last toggle lies below the card's bottom edge at first, so it can be reached only by
    // scrolling.
    const float last_top = element("appearance-toggle-delete")->bounds.top();
    const float row_top = element("history-row-i0")->bounds.top();
    EXPECT_GT(last_top, card.bounds.bottom());
    // A negative vertical delta moves the content up. The wheel event is sent over the dialog's
    // body.
    send(uikit::ScrollWheelEvent{element("list-settings-scroll")->bounds.center(),
                                 {uikit::ScrollDelta::Kind::Pixels, {0, -400}},
                                 {}});
    EXPECT_LT(element("appearance-toggle-delete")->bounds.top(), last_top);
    EXPECT_LT(element("appearance-toggle-delete")->bounds.bottom(), card.bounds.bottom());
    // The list behind the dialog must not take the same wheel event, so its first row stays where
    // it was.
    EXPECT_FLOAT_EQ(element("history-row-i0")->bounds.top(), row_top);
}

TEST_F(ListSettingsDialogTest, ANarrowWindowKeepsTheCardWithin92Percent) {
    open(true, std::make_shared<FakeForms>(), 300);
    toggle();
    // 92 percent of 300 px is 276, less than the width from the tokens, so the limit applies here.
    // At 420 px the card has its full width.
    EXPECT_FLOAT_EQ(element("list-settings")->bounds.size.width, 276);
}

TEST_F(ListSettingsDialogTest, MoreSettingsOpensTheClipSettingsAndTheDialogStays) {
    auto forms = std::make_shared<FakeForms>();
    open(true, forms);
    toggle();
    click("list-settings-more");
    EXPECT_EQ(forms->opened_routes, (std::vector<std::string>{"/main/settings/clip"}));
    EXPECT_TRUE(shown("list-settings"));
    // The fake reports success, so the error line stays empty. The next test covers the other
    // outcome.
    EXPECT_FALSE(view().list.load_error.has_value());
}

TEST_F(ListSettingsDialogTest, MoreSettingsWithoutASettingsWindowSaysSoOnTheErrorLine) {
    open(true, nullptr);
    toggle();
    click("list-settings-more");
    // With null forms nothing can open the settings. The press must still answer, so the message
    // goes to the same error line that failed writes use.
    EXPECT_EQ(view().list.load_error, "This window cannot open the settings.");
    EXPECT_TRUE(shown("list-settings"));
}

}  // namespace
}  // namespace qm

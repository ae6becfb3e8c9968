// The management window as the history window opens it: opening and reuse, the data tab and
// data routes that go to the settings window, the close action, the home page's host commands
// and status, the page's command replies, the latest-log copy, the command reference's keys and
// copy buttons, the software information, and pictures of every page in both themes and
// languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/command_runner.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/host/host_core.h"
#include "core/surface/surface_queue.h"
#include "tests/ui/management/management_window_test_support.h"
#include "ui/management/management_page.h"
#include "ui/management/management_window.h"
#include "ui/native/native_host.h"
#include "uikit/clipboard.h"

namespace qm {
namespace {

using management_test::ManagementWindowFixture;
using uikit::Context;

class ManagementWindowTest : public ManagementWindowFixture {
protected:
    // Sets the handler before the test body calls start(). It reports success and only notes the
    // route, so a request for the settings window leaves a trace here and opens nothing.
    void SetUp() override {
        host_.fakes.surface_commands->on_show_management_window =
            [this](const HostCore&, std::string_view route, bool) -> Expected<void, std::string> {
            // Builds a string of its own from the view, which need not outlive the call.
            shown_routes_.emplace_back(route);
            return {};
        };
    }

    // In call order with repeats kept, so comparing the whole list also catches a request sent
    // twice.
    std::vector<std::string> shown_routes_;
    // The kinds of the host's surface queue, front first.
    std::vector<std::uint8_t> queued_kinds() {
        std::vector<std::uint8_t> kinds;
        for (const auto& entry : host_.core.state->lock()->surface_bookkeeping.surface_queue)
            kinds.push_back(entry.request.kind);
        return kinds;
    }
};

TEST_F(ManagementWindowTest, OpensOnTheRoutesPageAndReusesTheOneWindow) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    // The calls below dereference the opener's window, so the test stops here if there is none.
    ASSERT_TRUE(opener().management_open());
    EXPECT_EQ(page().page, "home");
    EXPECT_FALSE(page().embedded);
    const auto first = opener().window();
    EXPECT_TRUE(shows_text("Quillmarsh Management"));
    EXPECT_TRUE(element("management-close").has_value());
    EXPECT_TRUE(element("home-clip").has_value());

    // The help page clears the command search even when it held text.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        // The search input is an entity of its own, so its text is set in a nested update with its
        // own context and not through the page's.
        cx.app().update(p.command_search,
                        [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                            widgets::set_input_text(input, "menu", icx);
                        });
    });
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    // Equal ids show that the second request switched the page inside the window that was already
    // open.
    EXPECT_EQ(opener().window()->any().window_id(), first->any().window_id());
    EXPECT_EQ(page().page, "docs");
    EXPECT_EQ(app().read(page().command_search).text(), "");
    EXPECT_EQ(page().help.active_command, "paste");

    // A request with the history window's new look re-themes the page and its form.
    opener().set_history_dark(true);
    // The route is the one already on show, so the look is the only thing that can change.
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    EXPECT_TRUE(page().dark);
    // Asserted because the next line dereferences the form.
    ASSERT_NE(page().settings_form, nullptr);
    EXPECT_TRUE(page().settings_form->dark(app()));

    // The current page again refreshes nothing.
    const std::uint64_t generation = page().load_generation;
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    // The generation tells a current reply from a late one. Raising it for the page already on
    // show would turn replies still on their way into late ones, and they would be dropped.
    EXPECT_EQ(page().load_generation, generation);
    ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
    EXPECT_EQ(page().page, "lan");
    EXPECT_GT(page().load_generation, generation);
    EXPECT_TRUE(element("lan-page").has_value());
}

TEST_F(ManagementWindowTest, OpensAtTheSettingsSizeWithTheLookOfTheSettingsWindow) {
    start();
    // Works on a copy, so the fixture's tokens keep their own sizes. The four numbers all differ,
    // so a swapped width and height, or a minimum taken for the size, would fail.
    DesignTokens tokens = tokens_;
    tokens.settings.width = 900;
    tokens.settings.height = 800;
    tokens.settings.min_width = 560;
    tokens.settings.min_height = 420;
    // The options are checked as plain values; this test opens no window.
    const uikit::WindowOptions options = management_window_options(tokens);
    EXPECT_EQ(options.centered_size, (uikit::Size{900, 800}));
    EXPECT_EQ(options.min_size, std::optional<uikit::Size>(uikit::Size{560, 420}));
    EXPECT_FALSE(options.titlebar);
    EXPECT_EQ(options.kind, uikit::WindowKind::Normal);
    EXPECT_TRUE(options.is_movable);
    EXPECT_TRUE(options.is_resizable);
    EXPECT_TRUE(options.is_minimizable);
    EXPECT_EQ(options.background, uikit::WindowBackground::Opaque);
    EXPECT_TRUE(options.show);
    EXPECT_FALSE(options.focus);
    EXPECT_EQ(options.app_id, "quillmarsh-management");
    EXPECT_EQ(options.title, "Quillmarsh Management");
}

TEST_F(ManagementWindowTest, TheHistoryWindowsBackgroundPictureLiesUnderThePages) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    EXPECT_FALSE(element("window-background").has_value());
    // A single byte will do for the image: the test looks at whether the element is there and
    // where it lies, not at decoded pixels.
    const auto picture = std::make_shared<const LoadedBackground>(LoadedBackground{
        .path = "/tmp/management-picture.png",
        .image = uikit::Image(std::vector<std::uint8_t>{1}, uikit::ImageFormat::Png)});
    HostBatchFollow batch;
    // The batch holds a pointer, not a copy; tokens_ belongs to the fixture and outlives the
    // batch.
    batch.tokens = &tokens_;
    batch.background = picture;
    batch.background_settings.image = picture->path;
    opener().follow_history_batch(batch);
    ASSERT_TRUE(wait_until([&] { return element("window-background").has_value(); }));
    EXPECT_TRUE(page().over_picture);
    // Equal bounds mean the picture covers the whole window and not just the content beside the
    // tabs.
    EXPECT_EQ(element("window-background")->bounds, element("management-window")->bounds);
    // Without the picture again the page paints its own background.
    batch.background.reset();
    // The settings still name the picture's path after the reset above, so they are cleared too.
    // The tokens pointer stays set for the second call.
    batch.background_settings = {};
    opener().follow_history_batch(batch);
    ASSERT_TRUE(wait_until([&] { return !element("window-background").has_value(); }));
    EXPECT_FALSE(page().over_picture);
}

TEST_F(ManagementWindowTest, TheDataTabAndDataRoutesOpenTheSettingsWindowsDataPage) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    ASSERT_NO_FATAL_FAILURE(click("management:data"));
    EXPECT_EQ(page().page, "home");
    // open() also asserts that the opener accepted the request, although this window's page does
    // not change.
    ASSERT_NO_FATAL_FAILURE(open("data"));
    EXPECT_EQ(page().page, "home");
    // One entry comes from the tab click and one from open("data"). Both ways in must give the
    // same full route.
    EXPECT_EQ(shown_routes_, (std::vector<std::string>{"/main/settings/dataLocation",
                                                       "/main/settings/dataLocation"}));
}

TEST_F(ManagementWindowTest, TheSettingsButtonRunsTheGlobalSettingsVerbUnlessReadOnly) {
    // Atomic because the verb may run on a background job while this thread polls the count; the
    // string beside it has the mutex.
    std::atomic<int> runs = 0;
    std::string verb;
    std::mutex lock;
    host_.fakes.commands->on_run_verb =
        [&](const HostCore&, std::string_view line,
            const std::optional<RunContext>&) -> Expected<Json, std::string> {
        const std::lock_guard guard(lock);
        verb = line;
        // Raised after the text is stored, so a test that sees 1 finds the verb already there.
        ++runs;
        return Json::object();
    };
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    ASSERT_NO_FATAL_FAILURE(click("management-settings"));
    ASSERT_TRUE(wait_until([&] { return runs == 1; }));
    {
        // The inner block releases the mutex before the second click, whose handler would need it
        // if the verb ran again.
        const std::lock_guard guard(lock);
        EXPECT_EQ(verb, "setting global");
    }
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.read_only = true;
        cx.notify();
    });
    ASSERT_NO_FATAL_FAILURE(click("management-settings"));
    // A verb that must not run gives nothing to wait for. The test lets every background job
    // finish instead, so a wrongly started one would have raised the count by now.
    ASSERT_TRUE(app().foreground().run_until(
        [&] { return app().background().jobs_in_flight() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(runs, 1);
}

TEST_F(ManagementWindowTest, TheCloseButtonHidesTheMainSurfaceUnlessTheProgramExitsOnClose) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    // "exitApplication" in lower case is no exit behaviour.
    host_.core.state->lock()->ui_preferences.close_behavior = "exitApplication";
    ASSERT_NO_FATAL_FAILURE(click("management-close"));
    const std::vector<std::uint8_t> kinds = queued_kinds();
    // Searched for anywhere in the queue and not at its front, as the test makes no claim about
    // what else is queued.
    EXPECT_NE(std::ranges::find(kinds, static_cast<std::uint8_t>(SurfaceRequestKind::HideMain)),
              kinds.end());
    // The flag is already cleared while the window itself is still open: the close action marks
    // the surface hidden and leaves the closing to the hide request.
    EXPECT_FALSE(host_.core.state->lock()->input_routing.management_window_visible);
    // The hide request closes the window; the next request opens a new one on its route.
    opener().close_window();
    // Drawn once between the close and the check, so the opener is asked after the close has been
    // worked off.
    draw();
    EXPECT_FALSE(opener().management_open());
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    EXPECT_EQ(page().page, "docs");
}

TEST_F(ManagementWindowTest, AnotherManagementWindowClosingItselfLeavesThisOneOpenAndShown) {
    start();
    // With no window open the answer is false whatever the handle, so 7 is an arbitrary number.
    EXPECT_FALSE(opener().keep_after_other_closed(7)) << "no window is open";
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    // The native handle can be read only from the uikit::Window, which is reached inside an
    // update; it is copied out for the comparisons below.
    WindowHandle own = 0;
    (void)opener().window()->any().update(
        app(), [&](uikit::Window& w, uikit::App&) { own = host_window_handle(w); });
    // The settings window closed itself: its hide marked the main surface hidden.
    host_.core.state->lock()->input_routing.management_window_visible = false;
    // own + 1 is certain to differ from own, so it stands for some other window's handle.
    EXPECT_TRUE(opener().keep_after_other_closed(own + 1));
    draw();
    EXPECT_TRUE(opener().management_open());
    // Besides answering true, the call has set the flag again that the other window's hide had
    // cleared.
    EXPECT_TRUE(host_.core.state->lock()->input_routing.management_window_visible);
    // A hide naming this window is its own: it closes.
    EXPECT_FALSE(opener().keep_after_other_closed(own));
    // A false answer closes nothing by itself: the window stays open until the caller acts on it.
    EXPECT_TRUE(opener().management_open());
}

TEST_F(ManagementWindowTest, TheHomePageFollowsTheHostStatusAndSendsItsCommands) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    // Before the first status: disconnected, not ready, tray shown, minimise selected.
    EXPECT_TRUE(shows_text("Launcher link (Ulvoran): not connected · Command pipe: not ready"));
    // host_status is not yet an object at this point, so these labels come from the page's
    // defaults and not from the host.
    EXPECT_TRUE(shows_text("☑ Show tray icon"));
    EXPECT_TRUE(shows_text("Minimize to tray"));

    // The status loop reads the host's state.
    host_.core.state->lock()->ui_preferences.close_behavior =
        std::string(kCloseBehaviorExitApplication);
    ASSERT_TRUE(wait_until([&] {
        // is_object() has to come first: value() throws on a JSON value that is not an object, and
        // the status starts out that way.
        return page().host_status.is_object() &&
               page().host_status.value("closeBehavior", "") == "ExitApplication";
    }));

    // The tray toggle sends the opposite of what it shows; the reply refreshes the status at
    // once.
    ASSERT_NO_FATAL_FAILURE(click("toggle-tray"));
    ASSERT_TRUE(
        wait_until([&] { return page().host_status.value("showTrayIcon", true) == false; }));
    EXPECT_TRUE(shows_text("☐ Show tray icon"));
    // With the tray icon hidden the same choice is worded differently, since there is no tray to
    // minimize to.
    EXPECT_TRUE(shows_text("Keep running in the background"));

    // The button's key is still minimizeToTray although its label has changed. The click moves the
    // stored behaviour away from ExitApplication, set above.
    ASSERT_NO_FATAL_FAILURE(click("close:minimizeToTray"));
    ASSERT_TRUE(wait_until([&] {
        // An empty default never equals the constant, so a status without the key cannot end the
        // wait early.
        return page().host_status.value("closeBehavior", "") == kCloseBehaviorMinimizeToTray;
    }));
    save_picture("home-after-commands");
}

TEST_F(ManagementWindowTest, TheSuperMenuButtonsOpenTheirMenusAndARefusalIsTheNotice) {
    std::mutex lock;
    std::vector<std::string> opened;
    host_.fakes.super_menus->on_open_super_menu =
        [&](const HostCore&, std::string_view kind, std::string_view, std::uint64_t,
            std::uint64_t) -> Expected<Json, std::string> {
        const std::lock_guard guard(lock);
        // Noted before the refusal below, so the refused "favor" counts too and the list ends with
        // all seven kinds.
        opened.emplace_back(kind);
        if (kind == "favor")
            return std::unexpected(std::string("no favorites menu"));
        return Json{{"sessionId", 1}};
    };
    // Takes the lock anew for each poll. Holding it across the wait would block the handler that
    // the wait depends on.
    const auto opened_count = [&] {
        const std::lock_guard guard(lock);
        return opened.size();
    };
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    const std::vector<std::string> keys = {"super", "bookmarks", "file", "window",
                                           "text",  "clipboard", "favor"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(click("home-menu:" + keys[i]));
        // Waiting after each click fixes the order in `opened`. For i = 2 the wait ends at three
        // entries: super, bookmarks, file.
        ASSERT_TRUE(wait_until([&] { return opened_count() == i + 1; })) << keys[i];
    }
    {
        const std::lock_guard guard(lock);
        EXPECT_EQ(opened, keys);
    }
    // The refused menu's reply is the page's error notice.
    ASSERT_TRUE(wait_until([&] { return page().notice.has_value(); }));
    EXPECT_EQ(page().notice->tone, NoticeTone::Error);
    // Looks for the host's message inside the text, which leaves the page free to put words around
    // it.
    EXPECT_NE(page().notice->text.find("no favorites menu"), std::string::npos)
        << page().notice->text;
}

TEST_F(ManagementWindowTest, CommandRepliesSetTheNoticeOnlyForTheirOwnGeneration) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    struct Case {
        Json reply;
        bool same_generation;
        std::optional<std::string> notice;  // none: no notice
    };
    // Only a boolean false in "ok" is a failure: a missing key and the string "false" give no
    // notice. A failure whose "error" is missing or is not a string still gives one, with empty
    // text.
    const std::vector<Case> cases = {
        {Json{{"ok", false}, {"error", "boom"}}, true, "boom"},
        {Json{{"ok", false}, {"error", 5}}, true, ""},
        {Json{{"ok", false}}, true, ""},
        {Json{{"error", "no ok"}}, true, std::nullopt},
        {Json{{"ok", "false"}, {"error", "text ok"}}, true, std::nullopt},
        {Json{{"ok", true}}, true, std::nullopt},
        {Json{{"ok", false}, {"error", "late"}}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        with_page([&](ManagementPage& p, Context<ManagementPage>&) {
            p.notice.reset();
            // Reset to null for each case, so an object found afterwards shows that this reply
            // caused the status to be read.
            p.host_status = Json();
            // One less than the page's generation plays a reply to a request made before the
            // current load.
            apply_host_command_reply(p, c.reply,
                                     c.same_generation ? p.load_generation : p.load_generation - 1);
        });
        const ManagementPage& p = page();
        EXPECT_EQ(p.notice.has_value(), c.notice.has_value()) << c.reply.dump();
        // The check above reports a mismatch but does not stop the test, so both optionals are
        // tested before they are dereferenced.
        if (p.notice && c.notice) {
            EXPECT_EQ(p.notice->text, *c.notice) << c.reply.dump();
            EXPECT_EQ(p.notice->tone, NoticeTone::Error);
        }
        // The status is read again only for a reply of the page's generation.
        EXPECT_EQ(p.host_status.is_object(), c.same_generation) << c.reply.dump();
    }
    // An error notice shows on the notice line.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.notice = ManagementNotice{.tone = NoticeTone::Error, .text = "Something failed"};
        cx.notify();
    });
    EXPECT_TRUE(element("management-notice").has_value());
    EXPECT_TRUE(shows_text("Something failed"));
}

TEST_F(ManagementWindowTest, AnUnchangedStatusRedrawsOnlyWhileAClearCountsDown) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    const Json status = Json{{"host", "main"}, {"showTrayIcon", true}};
    const Json pending = Json{{"remainingMs", 4000}};
    struct Case {
        std::string_view what;
        // The stored pair is what the page holds beforehand and the other pair is what has just
        // been read. A null pending value means no clear is running.
        Json stored_status, stored_pending, status, pending;
        bool redraw;
    };
    // "counting down" brings in nothing new, just like "idle", yet must redraw because the
    // remaining time on show moves on. "clear ended" needs one more redraw to take the countdown
    // away.
    const std::vector<Case> cases = {
        {"idle", status, Json(), status, Json(), false},
        {"counting down", status, pending, status, pending, true},
        {"status changed", Json(), Json(), status, Json(), true},
        {"clear ended", status, pending, status, Json(), true},
    };
    for (const Case& c : cases) {
        with_page([&](ManagementPage& p, Context<ManagementPage>&) {
            p.host_status = c.stored_status;
            p.pending_clear = c.stored_pending;
            EXPECT_EQ(store_host_status(p, c.status, c.pending), c.redraw) << c.what;
            // The new values are stored whatever the answer was; the result only says whether to
            // redraw.
            EXPECT_EQ(p.host_status, c.status) << c.what;
            EXPECT_EQ(p.pending_clear, c.pending) << c.what;
        });
    }
}

TEST_F(ManagementWindowTest, ReadOnlyDropsHostCommandsAndTheLogCopy) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.read_only = true;
        cx.notify();
    });
    // Read before the clicks, so the comparison holds whatever the preference's default is.
    const bool before = host_.core.state->lock()->ui_preferences.show_tray_icon;
    ASSERT_NO_FATAL_FAILURE(click("toggle-tray"));
    ASSERT_NO_FATAL_FAILURE(click("home-copy-log"));
    // Read-only stops the tab switch as well, which is why the page is still "home" at the end.
    ASSERT_NO_FATAL_FAILURE(click("management:docs"));
    // Lets all background work finish first. Otherwise the checks could pass merely because a
    // wrongly started command had not yet taken effect.
    ASSERT_TRUE(app().foreground().run_until(
        [&] { return app().background().jobs_in_flight() == 0; }, std::chrono::seconds(5)));
    draw();
    EXPECT_EQ(host_.core.state->lock()->ui_preferences.show_tray_icon, before);
    EXPECT_FALSE(page().notice.has_value());
    EXPECT_EQ(page().page, "home");
}

TEST_F(ManagementWindowTest, TheLatestLogCopyReportsAMissingLogAndDropsALateResult) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/home"));
    // This click takes the real path through the host, whose data root is a fresh folder with no
    // log in it. The results further down are handed to the page directly.
    ASSERT_NO_FATAL_FAILURE(click("home-copy-log"));
    ASSERT_TRUE(wait_until([&] { return page().notice.has_value(); }));
    EXPECT_EQ(page().notice->tone, NoticeTone::Error);
    // Only the start is compared, because the folder that follows differs from run to run.
    EXPECT_TRUE(page().notice->text.starts_with("No log file was found. Folder: ")) << page().notice->text;

    // A result for an older generation copies nothing and leaves the notice alone.
    with_page([&](ManagementPage& p, Context<ManagementPage>& cx) {
        p.notice.reset();
        // The text would be a valid log; only the older generation makes the page drop it.
        apply_latest_log_export(p, Json{{"text", "late log"}}, p.load_generation - 1, cx.app());
    });
    EXPECT_FALSE(page().notice.has_value());
    // A result of the page's generation is copied and said so.
    with_page([&](ManagementPage& p, Context<ManagementPage>& cx) {
        apply_latest_log_export(p, Json{{"text", "the log"}}, p.load_generation, cx.app());
    });
    // The notice was reset above, so one found here comes from the second result.
    ASSERT_TRUE(page().notice.has_value());
    EXPECT_EQ(page().notice->text, "Latest log copied to the clipboard.");
    EXPECT_EQ(page().notice->tone, NoticeTone::Normal);
    EXPECT_EQ(app().clipboard().read_text().value_or(""), "the log");
}

TEST_F(ManagementWindowTest, TheCommandReferenceCyclesWithArrowKeysAndCopiesExampleLines) {
    start();
    ASSERT_NO_FATAL_FAILURE(open("/main/docs"));
    // The catalogue comes after the user guide: its section is brought into view first.
    ASSERT_NO_FATAL_FAILURE(click("help-toc:commands--常用命令一览"));
    // The jump to the section sets a scroll lock; the test goes on only after it has cleared, so
    // that the list is looked at in its final place.
    ASSERT_TRUE(wait_until([&] { return !page().help.scroll_lock_until.has_value(); }));
    ASSERT_TRUE(element("command:paste").has_value());
    EXPECT_TRUE(shows_text("Paste · paste"));

    ASSERT_NO_FATAL_FAILURE(click("command:menu"));
    EXPECT_EQ(page().help.active_command, "menu");
    // The steps run menu, panel, winp and then, past the end, paste. Going left from paste wraps
    // the other way and lands on winp again.
    press("right");
    EXPECT_EQ(page().help.active_command, "panel");
    press("right");
    press("right");  // past the last one: wraps to the first
    EXPECT_EQ(page().help.active_command, "paste");
    press("left");
    EXPECT_EQ(page().help.active_command, "winp");

    // A search that drops the active command shows the first match; clearing it shows the
    // active one again.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        // Set directly rather than by a click, so the start does not depend on where the key
        // presses ended.
        p.help.active_command = "menu";
        cx.app().update(p.command_search,
                        [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                            widgets::set_input_text(input, "paste", icx);
                        });
    });
    // "menu" does not match this search, so the first match is shown in its place while
    // active_command keeps its value.
    EXPECT_TRUE(shows_text("Paste · paste"));
    EXPECT_FALSE(element("command:menu").has_value());
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        cx.app().update(p.command_search,
                        [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                            widgets::set_input_text(input, "nothing like this", icx);
                        });
    });
    // With no match at all there is no command to fall back on, and the message takes the place of
    // the details.
    EXPECT_TRUE(shows_text("No matching commands."));
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        cx.app().update(p.command_search,
                        [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                            widgets::set_input_text(input, "", icx);
                        });
    });
    // active_command has outlived both searches, so the empty search brings "menu" back without a
    // new click.
    EXPECT_TRUE(shows_text("Super Menu · menu"));

    // Copy: the line on the clipboard, "Copied" on that row only, back after its time.
    ASSERT_NO_FATAL_FAILURE(click("copy:command:menu:0:1"));
    // The last two numbers of the key pick the example line: 0:1 gives "menu text" and 0:0,
    // further down, gives "menu window".
    EXPECT_EQ(app().clipboard().read_text().value_or(""), "menu text");
    EXPECT_EQ(page().help.copied_key, "command:menu:0:1");
    EXPECT_TRUE(shows_text("Copied"));
    ASSERT_NO_FATAL_FAILURE(click("copy:command:menu:0:0"));
    // One optional key holds the mark, so the second copy moves it to the new row even though the
    // first row's time is not up.
    EXPECT_EQ(page().help.copied_key, "command:menu:0:0");
    EXPECT_EQ(app().clipboard().read_text().value_or(""), "menu window");
    // The mark goes away by itself after a delay, so the wait is given its own limit of five
    // seconds.
    ASSERT_TRUE(
        wait_until([&] { return !page().help.copied_key.has_value(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(shows_text("Copied"));
}

// Uses plain TEST, as the formatter takes only a value and needs no host or window.
TEST(ManagementInfoValue, FormatsEachKindOfValue) {
    struct Case {
        Json value;
        std::string text;
    };
    // Null and the empty string both become a dash, so a row never looks blank. A string is shown
    // without its JSON quotes, while an array or object is shown as compact JSON.
    for (const Case& c : {Case{Json(), "—"}, Case{Json(""), "—"}, Case{Json(true), "Yes"},
                          Case{Json(false), "No"}, Case{Json("1.2.3"), "1.2.3"}, Case{Json(3), "3"},
                          Case{Json::array(), "[]"}, Case{Json{{"a", 1}}, R"({"a":1})"}}) {
        EXPECT_EQ(format_info_value(c.value), c.text) << c.value.dump();
    }
}

TEST_F(ManagementWindowTest, EveryPageInBothThemesAndLanguages) {
    struct Language {
        UiLanguageCode code;
        std::string_view name;
        std::string_view home_heading;
    };
    for (const Language& language : {Language{UiLanguageCode::English, "en", "Window behavior"},
                                     Language{UiLanguageCode::Chinese, "zh", "窗口行为"}}) {
        for (const bool dark : {false, true}) {
            // Language and theme are given to start(), so each pair gets a new app and opener: two
            // languages by two themes make four rounds.
            start(language.code, dark);
            for (const std::string_view route : {"/main/home", "/main/docs", "/main/lan"}) {
                ASSERT_NO_FATAL_FAILURE(open(route));
                ASSERT_TRUE(element("management-content").has_value()) << route;
                // Page, language and theme together keep the names apart, as in "docs-zh-dark".
                // Three routes in four rounds give twelve pictures.
                const std::string name = std::string(page().page) + "-" +
                                         std::string(language.name) + (dark ? "-dark" : "-light");
                save_picture(name);
            }
            // The route loop ends on the LAN page, and the heading checked next is on the home
            // page.
            ASSERT_NO_FATAL_FAILURE(open("/main/home"));
            EXPECT_TRUE(shows_text(language.home_heading)) << language.name;
            EXPECT_TRUE(shows_text(language.code == UiLanguageCode::Chinese
                                       ? "Quillmarsh 管理"
                                       : "Quillmarsh Management"));
        }
    }
}

}  // namespace
}  // namespace qm

// The LAN page's element tree in the management window (its first loads applied before each test
// sets the state it shows): the loading line, the header's status, devices count and switch, the
// notices, the conversation rail and the pane header, the opening keys of the overlays, Escape, and
// pictures of the page in both themes and languages (kept under <test root>/lan-page).

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/multiline_input.h"

namespace qm {
namespace {

// Drives the page by writing its state directly instead of going through the network: a test calls
// show(), sets fields inside with_page(), which also redraws, and then reads the drawn elements,
// their bounds, the page's own fields or a picture. Input goes through click(), press() and
// dispatch(), so the page's handlers run as they do for a user. Tests of failed sends also submit
// requests through the page's worker and wait for its records before they look at the rows. Nearly
// every test starts from fill_page() and changes only what it checks.
class LanPageLayoutTest : public management_test::LanPageWindowFixture {
protected:
    LanPageLayoutTest() : LanPageWindowFixture("lan-page") {}

    // Runs fn(LanManagementPage&) inside an update of the page and draws the window.
    template <class F>
    void with_page(F&& fn) {
        with_lan([&](LanManagementPage& page, uikit::Context<LanManagementPage>&) { fn(page); });
    }

    // A page with sharing on and running, three paired devices, the group and two devices.
    void fill_page(LanManagementPage& page) {
        // Only the status, peers, conversations and selection are replaced. Notice, messages,
        // composer files and the open flags keep their values, so a test that depends on them sets
        // them itself.
        page.status = Json{{"enabled", true}, {"running", true}, {"deviceAlias", "Studio"}};
        // Three of the four peers are paired, so a header that counted every peer would read 4
        // instead of the expected "Devices 3".
        page.peers = {Json{{"deviceId", "d1"}, {"alias", "Desk"}, {"paired", true}},
                      Json{{"deviceId", "d2"}, {"alias", "Laptop"}, {"paired", true}},
                      Json{{"deviceId", "d3"}, {"alias", "Phone"}, {"paired", true}},
                      Json{{"deviceId", "d4"}, {"alias", "Guest"}, {"paired", false}}};
        // The entries cover the rail's cases: a group with a positive unread count, an online
        // device with a last message, and a device with a count of -1 and no "online" key, which
        // the pane must treat as offline.
        page.conversations = {
            Json{{"id", "all"}, {"kind", "group"}, {"title", "All devices"}, {"unreadCount", 2}},
            Json{{"id", "d1"},
                 {"kind", "device"},
                 {"title", "Desk"},
                 {"online", true},
                 {"lastMessage", "see you"}},
            Json{{"id", "d2"}, {"kind", "device"}, {"title", "Laptop"}, {"unreadCount", -1}}};
        page.selected_conversation_id = "all";
    }

    // How often `text` occurs in the texts the window draws.
    std::size_t text_count(std::string_view text) {
        // Matches do not overlap, because each search resumes after the whole match: "aa" occurs
        // once in "aaa". The text must not be empty, since the search advances by its length.
        // Elements without text are skipped.
        std::size_t count = 0;
        for (const uikit::InspectedElement& e : elements()) {
            if (!e.text)
                continue;
            for (std::size_t at = e.text->find(text); at != std::string::npos;
                 at = e.text->find(text, at + text.size()))
                ++count;
        }
        return count;
    }
};

TEST_F(LanPageLayoutTest, BeforeTheFirstStatusOnlyTheLoadingLineShows) {
    ASSERT_NO_FATAL_FAILURE(show());
    // A null status stands for "not loaded yet". The drawer and the preview are set open on
    // purpose: the loading line has to win over both, so neither the header's button nor the
    // drawer's text may appear.
    with_page([](LanManagementPage& page) {
        page.status = Json();
        page.devices_drawer_open = true;
        page.preview = Json{{"id", "a1"}};
    });
    EXPECT_TRUE(shows_text("Loading LAN sharing status…"));
    EXPECT_FALSE(element("lan-devices").has_value());
    EXPECT_FALSE(shows_text("Devices and connection"));
}

TEST_F(LanPageLayoutTest, HeaderFollowsTheStatusAndThePairedDevices) {
    ASSERT_NO_FATAL_FAILURE(show());
    with_page([&](LanManagementPage& page) { fill_page(page); });
    EXPECT_TRUE(shows_text("Connected"));
    EXPECT_TRUE(shows_text("Devices 3"));
    EXPECT_TRUE(shows_text("Send to 3 devices"));
    EXPECT_TRUE(shows_text("On"));
    // Rail: the count, a row per conversation, unread counts only when positive.
    EXPECT_TRUE(element("lan-conversation:d2").has_value());
    EXPECT_TRUE(shows_text("see you"));
    EXPECT_TRUE(shows_text("Send to all paired devices"));
    save_picture("empty-conversation-light-en");

    // Enabled but not running is the error state, distinct from off. The peers are cleared in the
    // same step to check that an empty list gets its own wording and no "Devices 0".
    with_page([](LanManagementPage& page) {
        page.status = Json{{"enabled", true}, {"running", false}};
        page.peers.clear();
    });
    EXPECT_TRUE(shows_text("Connection error"));
    EXPECT_TRUE(shows_text("No available devices"));
    EXPECT_FALSE(shows_text("Devices 0"));

    // Any JSON value but an object is sharing off.
    with_page([](LanManagementPage& page) { page.status = Json::array({true}); });
    // The array is neither null nor an object, so the page must leave the loading state and still
    // not read it as enabled.
    EXPECT_TRUE(shows_text("Off"));
    EXPECT_TRUE(shows_text("Enable"));
    EXPECT_FALSE(shows_text("Loading LAN sharing status…"));
}

TEST_F(LanPageLayoutTest, NoticeAndStatusErrorShowOnce) {
    ASSERT_NO_FATAL_FAILURE(show());
    // The same text arrives by two ways, as the status's error and as the page's notice, and must
    // be drawn once. When the two differ, as in the next step, each gets its own line.
    with_page([&](LanManagementPage& page) {
        fill_page(page);
        page.status["error"] = "Port 29766 is in use";
        page.notice = "Port 29766 is in use";
    });
    EXPECT_EQ(text_count("Port 29766 is in use"), 1u);
    with_page([](LanManagementPage& page) { page.notice = "Pairing failed"; });
    EXPECT_EQ(text_count("Port 29766 is in use"), 1u);
    EXPECT_EQ(text_count("Pairing failed"), 1u);
    // An empty notice and a missing "error" key both mean there is nothing to show.
    with_page([](LanManagementPage& page) {
        page.notice = "";
        page.status.erase("error");
    });
    EXPECT_EQ(text_count("Pairing failed"), 0u);
}

TEST_F(LanPageLayoutTest, PaneHeaderFallsBackToTheFirstConversation) {
    ASSERT_NO_FATAL_FAILURE(show());
    // With the group erased, Desk is the first conversation, and the selected id "gone" matches
    // none. The pane falls back to Desk, but the rail highlights by the selected id alone, so
    // Desk's row has no background.
    with_page([&](LanManagementPage& page) {
        fill_page(page);
        page.conversations.erase(page.conversations.begin());
        page.selected_conversation_id = "gone";
    });
    EXPECT_TRUE(shows_text("Online"));  // the pane shows Desk, which is online
    const auto desk = element("lan-conversation:d1");
    ASSERT_TRUE(desk.has_value());
    EXPECT_FALSE(desk->background.has_value());  // no row is highlighted
    with_page([](LanManagementPage& page) { page.selected_conversation_id = "d2"; });
    const auto laptop = element("lan-conversation:d2");
    ASSERT_TRUE(laptop.has_value());
    EXPECT_TRUE(laptop->background.has_value());
    // Laptop has no "online" key, which counts as offline here.
    EXPECT_TRUE(shows_text("Offline · sends automatically when online"));

    // The selection still names "d2", yet with no conversations at all the pane has nothing to
    // fall back to and shows the title for all devices.
    with_page([](LanManagementPage& page) { page.conversations.clear(); });
    EXPECT_TRUE(shows_text("All devices"));
    EXPECT_TRUE(shows_text("Start sharing"));
}

TEST_F(LanPageLayoutTest, TheDrawersOpeningKeyRisesOncePerOpening) {
    ASSERT_NO_FATAL_FAILURE(show());
    with_page([&](LanManagementPage& page) { fill_page(page); });
    click("lan-devices");
    EXPECT_TRUE(lan().devices_drawer_open);
    // Further frames with the drawer still open must leave the key at 1; a key that rose with each
    // frame would restart the opening on every redraw.
    draw();
    draw();
    EXPECT_EQ(lan().drawer_animation_key, 1u);
    // Closing and reopening are two separate with_page() calls so that a frame is drawn with the
    // drawer closed in between. Done in one call, the page would never be drawn closed.
    with_page([](LanManagementPage& page) { page.devices_drawer_open = false; });
    with_page([](LanManagementPage& page) { page.devices_drawer_open = true; });
    draw();
    EXPECT_EQ(lan().drawer_animation_key, 2u);
    // The attach menu has its own key, which the drawer's openings must not touch.
    EXPECT_EQ(lan().attach_menu_animation_key, 0u);
}

TEST_F(LanPageLayoutTest, EscapeClosesThePreviewFirstThenTheOverlays) {
    ASSERT_NO_FATAL_FAILURE(show());
    // All three are open at once, so the order in which Escape closes them can be seen: the first
    // press takes only the preview.
    with_page([&](LanManagementPage& page) {
        fill_page(page);
        page.devices_drawer_open = true;
        page.attach_menu_open = true;
        page.preview = Json{{"id", "a1"}, {"name", "shot.png"}};
    });
    press("escape");
    EXPECT_FALSE(lan().preview.has_value());
    EXPECT_TRUE(lan().devices_drawer_open);
    // A held key (auto-repeat) does nothing.
    dispatch(uikit::KeyDownEvent{uikit::Keystroke{{}, "escape", std::nullopt}, true});
    EXPECT_TRUE(lan().devices_drawer_open);
    // A single fresh press closes the drawer and the attach menu together, not one after the
    // other.
    press("escape");
    EXPECT_FALSE(lan().devices_drawer_open);
    EXPECT_FALSE(lan().attach_menu_open);
}

TEST_F(LanPageLayoutTest, TheComposerEndsTheMessagePaneAndItsMenuOpensOverThePage) {
    ASSERT_NO_FATAL_FAILURE(show());
    with_page([&](LanManagementPage& page) { fill_page(page); });
    const auto rail = element("lan-conversations");
    const auto messages = element("lan-messages");
    const auto composer = element("lan-composer");
    ASSERT_TRUE(rail.has_value());
    ASSERT_TRUE(messages.has_value());
    ASSERT_TRUE(composer.has_value());
    // In the pane, under the message area, right of the rail, reaching the page's foot.
    EXPECT_GE(composer->bounds.origin.x, rail->bounds.origin.x + rail->bounds.size.width);
    EXPECT_GE(composer->bounds.origin.y, messages->bounds.origin.y + messages->bounds.size.height);
    EXPECT_FLOAT_EQ(composer->bounds.origin.y + composer->bounds.size.height,
                    page_bounds().bottom());
    // These must exist before any conversation has messages; the id is streamed so that a failure
    // names the missing one.
    for (const char* id : {"lan-attach", "lan-composer-input", "lan-send"})
        EXPECT_TRUE(element(id).has_value()) << id;
    EXPECT_FALSE(element("lan-composer-hint").has_value()) << "sharing is on";
    EXPECT_FALSE(element("lan-attach-layer").has_value());

    click("lan-attach");
    // An assertion that ends the test, because everything below measures the open menu.
    ASSERT_TRUE(lan().attach_menu_open);
    EXPECT_EQ(lan().attach_menu_animation_key, 1u);
    const auto layer = element("lan-attach-layer");
    const auto root = element("lan-page");
    ASSERT_TRUE(layer.has_value());
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(layer->bounds.size.width, root->bounds.size.width) << "the layer covers the page";
    EXPECT_EQ(layer->bounds.size.height, root->bounds.size.height);
    EXPECT_TRUE(element("lan-pick-image").has_value());
    EXPECT_TRUE(element("lan-pick-files").has_value());
    draw();
    EXPECT_EQ(lan().attach_menu_animation_key, 1u) << "a redraw while open is no new opening";

    // A press outside the card closes it; reopening raises the key again.
    click_at(in_page(4, 4));
    // The point is close to the page's corner: inside the layer, which spans the page, but clear
    // of the card.
    EXPECT_FALSE(lan().attach_menu_open);
    EXPECT_FALSE(element("lan-attach-layer").has_value());
    click("lan-attach");
    EXPECT_EQ(lan().attach_menu_animation_key, 2u);

    // A long file name stays on one line in its chip, cut at the chip's widest.
    const std::string long_name =
        "/home/me/a quarterly report with a very long name that cannot fit.pdf";
    // The menu was left open by the second click, so it is closed again before the chips are
    // measured. Each chip's element id carries the full path, not the shortened name that is
    // drawn.
    with_page([&](LanManagementPage& page) {
        page.attach_menu_open = false;
        page.composer_files = {long_name, "/home/me/b.txt"};
    });
    const auto long_chip = element("lan-file-chip:" + long_name);
    const auto short_chip = element("lan-file-chip:/home/me/b.txt");
    ASSERT_TRUE(long_chip.has_value());
    ASSERT_TRUE(short_chip.has_value());
    // The two bounds work together: at most 230 wide shows that the name is cut, and more than 200
    // shows that it is not cut sooner than it has to be. The equal heights below rule out a
    // wrapped second line.
    EXPECT_LE(long_chip->bounds.size.width, 230.0f);
    EXPECT_GT(long_chip->bounds.size.width, 200.0f) << "the name takes the room it may";
    EXPECT_FLOAT_EQ(long_chip->bounds.size.height, short_chip->bounds.size.height)
        << "one line, like a short name";
    EXPECT_TRUE(element("lan-file-remove:" + long_name).has_value());
    save_picture("composer-chips-light-en");

    // Sharing off: the hint shows and the attach button opens nothing.
    with_page([](LanManagementPage& page) {
        page.attach_menu_open = false;
        // "running" stays true, so the hint and the dead attach button depend on "enabled" alone.
        page.status["enabled"] = false;
    });
    EXPECT_TRUE(shows_text("Enable LAN sharing to send messages"));
    click("lan-attach");
    EXPECT_FALSE(lan().attach_menu_open);
}

TEST_F(LanPageLayoutTest, EscapeInTheComposerClosesNothingWhileItComposes) {
    ASSERT_NO_FATAL_FAILURE(show());
    with_page([&](LanManagementPage& page) {
        fill_page(page);
        refresh_page_inputs(page, *app_);  // as an applied status does: sharing on, writable
    });
    ASSERT_TRUE(lan().composer_input.has_value());
    // A copy of the entity handle, so later steps reach the same input without going through the
    // page again.
    const uikit::Entity<widgets::MultilineInput> composer = *lan().composer_input;
    // The composer has the focus and an input method composes in it; the overlays are open.
    const auto field = element("lan-composer-input");
    ASSERT_TRUE(field.has_value());
    // The click that gives focus comes before the overlays open. Once the attach menu is open its
    // layer covers the page, and a press there would close the menu instead of reaching the input.
    click_at(uikit::Point{field->bounds.origin.x + 10, field->bounds.origin.y + 10});
    with_page([&](LanManagementPage& page) {
        page.devices_drawer_open = true;
        page.attach_menu_open = true;
    });
    // Runs fn on the composer inside a window update, as the input method calls need both the
    // window and the input's context, and then draws so that the next key press meets the new
    // state.
    const auto edit = [&](auto fn) {
        (void)driven_window().update(app(), [&](uikit::Window& w, uikit::App& a) {
            composer.update(
                a, [&](widgets::MultilineInput& input,
                       uikit::Context<widgets::MultilineInput>& icx) { fn(input, w, icx); });
        });
        draw();
    };
    edit([](widgets::MultilineInput& input, uikit::Window& w,
            uikit::Context<widgets::MultilineInput>& icx) {
        // Puts "ni" in as marked text, which is what an input method does before the user picks a
        // result. No range is given for the replacement or for the selection.
        input.ime_replace_and_mark(std::nullopt, "ni", std::nullopt, w, icx);
    });
    ASSERT_TRUE(app_->read(composer).composing());
    press("escape");
    EXPECT_TRUE(lan().devices_drawer_open) << "the press belongs to the composition";
    EXPECT_TRUE(lan().attach_menu_open);
    // The press did not end the composition through the page either; the test still has to commit
    // it itself.
    EXPECT_TRUE(app_->read(composer).composing());

    // Committed, the next Escape in the composer closes the overlays.
    edit([](widgets::MultilineInput& input, uikit::Window& w,
            uikit::Context<widgets::MultilineInput>& icx) { input.ime_commit_marked(w, icx); });
    ASSERT_FALSE(app_->read(composer).composing());
    press("escape");
    EXPECT_FALSE(lan().devices_drawer_open);
    EXPECT_FALSE(lan().attach_menu_open);
    // Closing the overlays leaves the committed text in place.
    EXPECT_EQ(app_->read(composer).text(), "ni");
}

TEST_F(LanPageLayoutTest, RetryAndDiscardFadeWhileTheirRequestIsRetried) {
    // The dark palette sets buttons further apart from the page than the light one.
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English, true));
    with_page([&](LanManagementPage& page) { fill_page(page); });
    // Requests submitted through this handle show up as rows on the page, so the test can make
    // failures without clicking through a real send.
    const LanActionWorker worker = lan().worker;
    // Builds a request body that always fails with the given message. The message is captured by
    // value because the body runs later, after this call has returned.
    const auto fail = [](std::string message) {
        return [message]() -> LanReply { return std::unexpected(message); };
    };
    // A first submission passes false and 0; the retry below passes true and the sequence of the
    // failed request it repeats.
    const LanSubmission first = submit_lan_action(worker, lan_actions::SendClipItems{{"c1"}}, false,
                                                  0, fail("Desk is offline"));
    const LanSubmission second = submit_lan_action(worker, lan_actions::SendClipItems{{"c2"}},
                                                   false, 0, fail("Laptop is offline"));
    // Requests finish asynchronously, so both failures must be on record before one of them can be
    // retried.
    ASSERT_TRUE(wait_until([&] { return snapshot_failed_requests(worker).size() == 2; }));
    // The first one's retry stays in flight until the test lets it go.
    std::promise<void> gate;
    // A shared_future can be copied into the request body, where a plain future would make the
    // lambda move-only. Should an assertion end the test early, destroying the promise makes the
    // future ready and wait() returns, so the worker is not left blocked.
    std::shared_future<void> released = gate.get_future().share();
    const LanSubmission retry = submit_lan_action(worker, lan_actions::SendClipItems{{"c1"}}, true,
                                                  first.sequence, [released]() -> LanReply {
                                                      released.wait();
                                                      return Json();
                                                  });
    ASSERT_NE(retry.sequence, 0u);
    // The flight is looked up by the failed request's sequence, not by the retry's own. Without
    // this wait the picture could be taken before the buttons fade.
    ASSERT_TRUE(wait_until([&] { return is_retry_in_flight(worker, first.sequence); }));

    const ThemeTokens& palette = tokens_.themes.dark;
    const uikit::Rgba button = theme_color_rgba(palette.secondary);
    const uikit::Rgba ground = theme_color_rgba(palette.background);
    // The colour inside a button, just past its border and left of its label.
    const auto drawn = [&](const std::string& id) {
        // Uses EXPECT and an explicit return because ASSERT cannot be used in a lambda that
        // returns a value. A missing element gives a default colour after the failure is recorded.
        const auto found = element(id);
        const auto root = element("lan-page");
        EXPECT_TRUE(found.has_value() && root.has_value()) << id;
        if (!found || !root)
            return uikit::Rgba{};
        const uikit::RgbaImage shot = picture();
        // Bounds are in window units and the picture in pixels. With a picture twice as wide as
        // the viewport, a button starting at x = 100 is sampled at pixel (100 + 3) * 2 = 206.
        const float scale = static_cast<float>(shot.width) / viewport().width;
        return shot.color_at(static_cast<int>((found->bounds.origin.x + 3) * scale),
                             static_cast<int>(found->bounds.center().y * scale));
    };
    // The tolerance of 0.012 is about three steps of an 8-bit channel (3 / 255 = 0.0118), enough
    // for rounding in blending and scaling. Alpha is not compared.
    const auto near = [](uikit::Rgba seen, uikit::Rgba want) {
        return std::abs(seen.r - want.r) < 0.012f && std::abs(seen.g - want.g) < 0.012f &&
               std::abs(seen.b - want.b) < 0.012f;
    };
    // What a button at 45% opacity looks like over the page's background: a channel of 0.2 over
    // 0.1 gives 0.45 * 0.2 + 0.55 * 0.1 = 0.145.
    const auto faded = [&](uikit::Rgba c) {
        return uikit::Rgba{0.45f * c.r + 0.55f * ground.r, 0.45f * c.g + 0.55f * ground.g,
                           0.45f * c.b + 0.55f * ground.b, 1.0f};
    };
    // Fading moves a channel by 0.55 of its distance from the background, so at least one channel
    // must differ by about 0.022 (0.012 / 0.55). With a closer palette, the checks below would
    // pass whether or not the buttons fade.
    ASSERT_FALSE(near(button, faded(button))) << "the palette must tell the two apart";
    const std::string one = std::to_string(first.sequence);
    const std::string two = std::to_string(second.sequence);
    for (const std::string& id : {"lan-history-retry:" + one, "lan-history-discard:" + one})
        EXPECT_TRUE(near(drawn(id), faded(button))) << id << " while its retry runs";
    // The other failed request is the control: only the row whose own retry runs may fade.
    for (const std::string& id : {"lan-history-retry:" + two, "lan-history-discard:" + two})
        EXPECT_TRUE(near(drawn(id), button)) << id;
    save_picture("failed-clip-send-retrying-dark-en");

    // Lets the retry's body return its empty reply, which counts as success.
    gate.set_value();
    // The retry succeeded: its record goes, and the next frame drops its row.
    EXPECT_TRUE(wait_until([&] {
        return !is_retry_in_flight(worker, first.sequence) &&
               !element("lan-history-retry:" + one).has_value();
    }));
    // The second failure was never retried, so its record is removed by hand.
    discard_failed_request(worker, second.sequence);
}

TEST_F(LanPageLayoutTest, OnlyFailedClipItemSendsGetRetryAndDiscardRows) {
    ASSERT_NO_FATAL_FAILURE(show());
    with_page([&](LanManagementPage& page) { fill_page(page); });
    const LanActionWorker worker = lan().worker;
    const auto fail = [](std::string message) {
        return [message]() -> LanReply { return std::unexpected(message); };
    };
    const LanSubmission clips = submit_lan_action(worker, lan_actions::SendClipItems{{"c1", "c2"}},
                                                  false, 0, fail("Desk is offline"));
    // Despite its name this is a first submission, with false and 0. It serves as a failure of
    // another kind of action.
    const LanSubmission retry =
        submit_lan_action(worker, lan_actions::RetryMessage{"m1"}, false, 0, fail("gone"));
    ASSERT_NE(clips.sequence, 0u);
    ASSERT_NE(retry.sequence, 0u);
    // Both failures must be recorded before the draw; otherwise the missing row for the second
    // would prove nothing.
    ASSERT_TRUE(wait_until([&] { return snapshot_failed_requests(worker).size() == 2; }));
    draw();
    const std::string seq = std::to_string(clips.sequence);
    // The row's title joins the ids of the clip items, and the worker's error text is shown as
    // well.
    EXPECT_TRUE(shows_text("Send failed: c1, c2"));
    EXPECT_TRUE(shows_text("Desk is offline"));
    EXPECT_TRUE(element("lan-history-retry:" + seq).has_value());
    // A failure of another action is never drawn here.
    EXPECT_FALSE(element("lan-history-retry:" + std::to_string(retry.sequence)).has_value());
    EXPECT_FALSE(shows_text("gone"));
    save_picture("failed-clip-send-light-en");

    // Discarding from the row removes the record and the row at once, with no request sent again.
    click("lan-history-discard:" + seq);
    EXPECT_FALSE(element("lan-history-retry:" + seq).has_value());
    EXPECT_FALSE(shows_text("Desk is offline"));
    // This failure has no row and so no button to discard it; the record is removed through the
    // worker.
    discard_failed_request(worker, retry.sequence);
}

TEST_F(LanPageLayoutTest, PicturesInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
            // The page is shown anew for each of the four combinations, and the state is filled
            // again each time.
            ASSERT_NO_FATAL_FAILURE(show(language, dark));
            with_page([&](LanManagementPage& page) {
                fill_page(page);
                page.notice = language == UiLanguageCode::English ? "Pairing failed" : "配对失败";
                // One incoming text and one outgoing message with an attachment and two
                // deliveries, one at 6 of 10 bytes and one complete, so that the pictures hold
                // both a partial and a finished transfer.
                page.messages = {
                    Json{{"id", "m1"},
                         {"direction", "incoming"},
                         {"status", "received"},
                         {"text", "Hello from the desk"},
                         {"senderAlias", "Desk"},
                         {"createdAtUtc", "2026-05-01T08:30:00Z"}},
                    Json{{"id", "m2"},
                         {"direction", "outgoing"},
                         {"status", "sending"},
                         {"text", "Report attached"},
                         {"deliveries", Json::array({Json{{"status", "sending"},
                                                          {"targetAlias", "Desk"},
                                                          {"totalBytes", 10},
                                                          {"transferredBytes", 6}},
                                                     Json{{"status", "delivered"},
                                                          {"targetAlias", "Laptop"},
                                                          {"totalBytes", 10},
                                                          {"transferredBytes", 10}}})},
                         {"attachments", Json::array({Json{{"id", "a1"},
                                                           {"name", "report.pdf"},
                                                           {"mimeType", "application/pdf"},
                                                           {"sizeBytes", 52000}}})}}};
                // The list keeps its own item count, so it has to be reset to the new size
                // whenever the messages are replaced directly.
                page.message_list.reset(page.messages.size());
            });
            draw();
            EXPECT_TRUE(element("lan-message:m2").has_value());
            // The theme and language are part of the name, for example "page-dark-zh", so that the
            // four pictures do not overwrite one another.
            save_picture(std::string("page-") + (dark ? "dark" : "light") + "-" +
                         (language == UiLanguageCode::English ? "en" : "zh"));
        }
    }
}

}  // namespace
}  // namespace qm
